/*
 * fuzzyutl.cpp: fuzzy-set geometry. Every operation works on the points of
 * piecewise-linear membership functions and returns a new set that the
 * caller owns (fcompliment alone works in place). Intersection and union
 * share one sweep that walks both sets' segments from left to right at
 * once, taking an x where either set steps as a whole; the sets built
 * point by point are kept free of redundant points by the append rules of
 * StoreThePoint and of the level cut.
 *
 * Coordinates are compared exactly except where a tolerance is named.
 */
#include "fuzzyutl.h"

#include <math.h>
#include <string.h>

#include "fuzzyval.h"
#include "router.h"

namespace {

constexpr double kParallelTolerance = 1e-12;
/* Operands spread wider than kWideSpan have their x differences scaled by
   kWideScale inside the cross products of the sweep. */
constexpr double kWideSpan = 0x1p1000;
constexpr double kWideScale = 0x1p-8;
/* A result with more spare slots than this is compacted. */
constexpr int kSpareSlots = 5;

struct Point {
  double x;
  double y;
};

bool SamePoint(Point a, Point b) { return (a.x == b.x) && (a.y == b.y); }

/* Two cross products that say on which side of a segment a point lies are
   one when they differ by rounding only: points that lie on one line in
   the input must be found on it, or the sweep drops a vertex. */
bool SameSide(double s, double t)
{
  return fabs(s - t) <= kParallelTolerance * fmax(1.0, fmax(fabs(s), fabs(t)));
}

/* The sweep may store more points than its starting capacity, and so may
   the cut: the arrays double whenever they are full. */
void MakeRoom(struct fuzzy_value *r)
{
  if (r->n < r->maxn) return;
  int bigger = (r->maxn > 0) ? 2 * r->maxn : 4;
  double *x = FgetArray(bigger);
  double *y = FgetArray(bigger);
  if (r->n > 0) {
    memcpy(x, r->x, sizeof(double) * (size_t) r->n);
    memcpy(y, r->y, sizeof(double) * (size_t) r->n);
  }
  FrtnArray(r->x, r->maxn);
  FrtnArray(r->y, r->maxn);
  r->x = x;
  r->y = y;
  r->maxn = bigger;
}

void Append(struct fuzzy_value *r, double x, double y)
{
  MakeRoom(r);
  r->x[r->n] = x;
  r->y[r->n] = y;
  r->n++;
}

void CompactWhenSpare(struct fuzzy_value *r)
{
  if (r->maxn - r->n > kSpareSlots) CompactFuzzyValue(r);
}

double LargestY(struct fuzzy_value *f)
{
  double largest = f->y[0];
  for (int i = 1; i < f->n; i++) {
    if (f->y[i] > largest) largest = f->y[i];
  }
  return largest;
}

bool AnyPositive(const double *y, int n)
{
  for (int i = 0; i < n; i++) {
    if (y[i] > 0.0) return true;
  }
  return false;
}

bool AnyNonzero(const double *y, int n)
{
  for (int i = 0; i < n; i++) {
    if (y[i] != 0.0) return true;
  }
  return false;
}

/* Appends a point of a set built point by point, keeping the set's normal
   form: y clamped, x never decreasing, no repeated points, only the ends of
   a monotone vertical run and of a horizontal run. */
void StoreThePoint(struct fuzzy_value *r, double x, double y)
{
  if (y < 0.0) y = 0.0;
  if (y > 1.0) y = 1.0;
  int n = r->n;
  if ((n > 0) && (x < r->x[n - 1])) {
    if (r->x[n - 1] - x > FUZZY_TOLERANCE) {
      PrintVORLA(WERROR, "[FUZZYUTL] Attempt to insert point with smaller x value in 'STORE_THE_POINT'\n           WARNING: Possible internal error\n");
      return;
    }
    x = r->x[n - 1];
  }
  if ((n > 0) && (fabs(x - r->x[n - 1]) < FUZZY_TOLERANCE) &&
      (fabs(y - r->y[n - 1]) < FUZZY_TOLERANCE))
    return;
  if ((n > 2) && (x == r->x[n - 1]) && (x == r->x[n - 2])) {
    double before = r->y[n - 2], last = r->y[n - 1];
    if (((before > last) && (last > y)) || ((before < last) && (last < y)) ||
        ((n > 3) && (r->x[n - 4] == x))) {
      r->y[n - 1] = y;
      DropRepeatedLastPoint(r);
      return;
    }
  }
  if ((n == 1) && (r->y[0] == y)) {
    r->x[0] = x;
    return;
  }
  if ((n > 2) && (r->y[n - 1] == y) && (r->y[n - 2] == y)) {
    r->x[n - 1] = x;
    return;
  }
  Append(r, x, y);
}

/* Intersection of segment a->b with segment c->d: 0 none, 1 a crossing
   written to *p, 2 collinear. The x differences of the cross products are
   multiplied by scale (a power of two, so the ratios are exact), which
   keeps a difference of two such products finite on the widest universes. */
int LineSegmentIntersection(Point a, Point b, Point c, Point d, double scale, Point *p)
{
  double abX = (b.x - a.x) * scale, cdX = (d.x - c.x) * scale, caX = (a.x - c.x) * scale;
  double denominator = abX * (d.y - c.y) - (b.y - a.y) * cdX;
  double rNumerator = (a.y - c.y) * cdX - caX * (d.y - c.y);
  if (fabs(denominator) < kParallelTolerance) return (rNumerator == 0.0) ? 2 : 0;
  double r = rNumerator / denominator;
  if ((r < 0.0) || (r > 1.0)) return 0;
  double sNumerator = (a.y - c.y) * abX - caX * (b.y - a.y);
  if (sNumerator != 0.0) {
    if ((sNumerator > 0.0) != (denominator > 0.0)) return 0;
    if ((sNumerator > 0.0) ? (sNumerator > denominator) : (sNumerator < denominator)) return 0;
  }
  if (b.x == a.x) p->x = a.x;
  else if (d.x == c.x) p->x = c.x;
  else p->x = a.x + r * (b.x - a.x);
  if (c.y == d.y) p->y = c.y;
  else if (a.y == b.y) p->y = a.y;
  else p->y = a.y + r * (b.y - a.y);
  return 1;
}

/* What a set takes on one x: the membership arriving from the left and the
   one leaving to the right, and the lowest and highest of its points there
   (its one value where it has no point on that x). */
struct Reach {
  double left;
  double right;
  double low;
  double high;
  bool throughX;  // no point on x: the set goes straight through it

  /* The value a set holds on a step's x when taken together with another
     set: a plain step holds its upper value there, as a crisp interval
     holds its ends; a run that dips below both of its sides (only a run
     of three or more distinct points can) also holds its lowest point. */
  double Bottom() const { return (low < fmin(left, right)) ? low : high; }
};

/* One operand's place in the sweep: the index of its next unread point and
   the segment last -> current under consideration. */
struct Cursor {
  struct fuzzy_value *set;
  int k;
  Point last;
  Point current;

  bool Exhausted() const { return k >= set->n; }
  Point At(int i) const { return Point{set->x[i], set->y[i]}; }
  /* The index after i, passing over exact repeats of point i: a segment of
     length zero carries no membership and has no direction. */
  int Next(int i) const
  {
    int j = i + 1;
    while ((j < set->n) && SamePoint(At(j), At(i))) j++;
    return j;
  }
  /* TRUE when the segment under consideration is a step of the set itself,
     two of its points on one x. */
  bool OnStep() const
  {
    return (k > 0) && (k < set->n) && (last.x == current.x) && (set->x[k - 1] == current.x);
  }
  /* The membership at x, which the segment under consideration spans. */
  double ValueAt(double x) const
  {
    if ((x <= last.x) || (last.y == current.y)) return last.y;
    if (x >= current.x) return current.y;
    return last.y + (current.y - last.y) * ((x - last.x) / (current.x - last.x));
  }
  /* Reads what the set takes on x, where the segment under consideration
     ends or which it spans, and moves the cursor past its points on x (a
     segment that spans x stays as it is). */
  Reach Cross(double x, double xmax)
  {
    if ((k >= set->n) || (current.x != x)) {
      double v = ValueAt(x);
      return Reach{v, v, v, v, true};
    }
    double left = (last.x == x) ? last.y : current.y;
    Reach r{left, left, left, left, false};
    for (; (k < set->n) && (set->x[k] == x); k++) {
      r.right = set->y[k];
      r.low = fmin(r.low, r.right);
      r.high = fmax(r.high, r.right);
    }
    last = Point{x, r.right};
    current = (k < set->n) ? At(k) : Point{xmax, r.right};
    return r;
  }
  /* An exhausted operand goes on horizontally at its last y up to xmax. */
  void Advance(double xmax)
  {
    if (k >= set->n) {
      k = set->n + 1;
      return;
    }
    k = Next(k);
    last = current;
    if (k < set->n) current = At(k);
    else current.x = xmax;
  }
};

/* The sweep shared by intersection (union FALSE) and union. With result
   NULL only the height is wanted and no point is stored. */
class Sweep {
 public:
  Sweep(struct fuzzy_value *a, struct fuzzy_value *b, bool isUnion, struct fuzzy_value *result)
      : a_{a, 0, {}, {}}, b_{b, 0, {}, {}}, union_(isUnion), result_(result)
  {
    xmax_ = fmax(a->x[a->n - 1], b->x[b->n - 1]);
    /* A difference of two x values of the universe is finite; a sum of two
       products of such a difference with a y difference may not be, once
       the universe is wider than half the largest double. */
    double width = xmax_ - fmin(a->x[0], b->x[0]);
    if (!(width <= kWideSpan)) scale_ = kWideScale;
  }

  double Run();

 private:
  void Store(Point p)
  {
    if (result_ != NULL) StoreThePoint(result_, p.x, p.y);
  }
  /* Raises the height to y; TRUE when a height-only sweep may stop, since
     the operand whose point was counted can no longer rise above it. */
  bool Count(double y, bool exhausted)
  {
    if (y > height_) height_ = y;
    return (result_ == NULL) && exhausted;
  }
  /* The lower (intersection) or higher (union) of the current points. */
  Point Chosen(bool aWhenEqual) const
  {
    double ya = a_.current.y, yb = b_.current.y;
    if (ya == yb) return aWhenEqual ? a_.current : b_.current;
    if (union_) return (ya > yb) ? a_.current : b_.current;
    return (ya < yb) ? a_.current : b_.current;
  }
  /* Advances both operands, counting the smaller current y for the height;
     TRUE when a height-only sweep may stop because the operand holding that
     y (either, when the two are equal) is exhausted. */
  bool AdvanceBothCounting(bool counted)
  {
    double ya = a_.current.y, yb = b_.current.y;
    a_.Advance(xmax_);
    b_.Advance(xmax_);
    if (!counted) return false;
    bool exhausted = (ya == yb) ? (a_.Exhausted() || b_.Exhausted())
                                : ((ya < yb) ? a_.Exhausted() : b_.Exhausted());
    return Count(fmin(ya, yb), exhausted);
  }
  bool Step();
  void Finish();

  Cursor a_;
  Cursor b_;
  bool union_;
  struct fuzzy_value *result_;
  double xmax_ = 0.0;
  double scale_ = 1.0;
  double height_ = 0.0;
};

double Sweep::Run()
{
  struct fuzzy_value *a = a_.set, *b = b_.set;
  if (a->x[0] == b->x[0]) {
    a_.last = a_.At(0);
    b_.last = b_.At(0);
    a_.k = a_.Next(0);
    b_.k = b_.Next(0);
  } else if (a->x[0] < b->x[0]) {
    a_.last = a_.At(0);
    b_.last = Point{a->x[0], b->y[0]};
    a_.k = a_.Next(0);
    b_.k = 0;
  } else {
    b_.last = b_.At(0);
    a_.last = Point{b->x[0], a->y[0]};
    b_.k = b_.Next(0);
    a_.k = 0;
  }
  a_.current = (a_.k < a->n) ? a_.At(a_.k) : Point{xmax_, a_.last.y};
  b_.current = (b_.k < b->n) ? b_.At(b_.k) : Point{xmax_, b_.last.y};

  Point start;
  if (union_) start = (b_.last.y > a_.last.y) ? b_.last : a_.last;
  else start = (b_.last.y < a_.last.y) ? b_.last : a_.last;
  Store(start);
  height_ = start.y;

  /* Every pass advances an operand or moves both last points to a crossing,
     after which the next pass advances; the bound stops the sweep should a
     set that is not well formed ever reach it. */
  long passes = 0, bound = 4L * (a->n + b->n) + 8;
  while (((a_.k < a->n) || (b_.k < b->n)) && (passes++ < bound)) {
    if ((result_ == NULL) && (height_ == 1.0)) return height_;
    if (Step()) continue;
    Point &la = a_.last, &lb = b_.last;
    Point &ca = a_.current, &cb = b_.current;
    bool intersection = !union_;

    if (SamePoint(la, lb) && (ca.x == cb.x)) {
      Store(Chosen(!union_));
      if (AdvanceBothCounting(intersection)) return height_;
      continue;
    }
    if (SamePoint(la, lb)) {
      double sigmaA, sigmaB;
      if (ca.x == la.x) {
        sigmaA = (ca.y > la.y) ? 1.0 : -1.0;
        sigmaB = 0.0;
      } else if (cb.x == lb.x) {
        sigmaA = 0.0;
        sigmaB = (cb.y > lb.y) ? 1.0 : -1.0;
      } else {
        sigmaA = (ca.y - la.y) * ((cb.x - lb.x) * scale_);
        sigmaB = (cb.y - lb.y) * ((ca.x - la.x) * scale_);
      }
      bool level = SameSide(sigmaA, sigmaB);
      if (ca.x < cb.x) {
        if (level) lb = ca;
        bool chosen = level || (union_ ? (sigmaA > sigmaB) : (sigmaA < sigmaB));
        Point p = ca;
        if (chosen) Store(p);
        a_.Advance(xmax_);
        if (chosen && intersection && Count(p.y, a_.Exhausted())) return height_;
      } else {
        if (level) la = cb;
        bool chosen = level || (union_ ? (sigmaB > sigmaA) : (sigmaB < sigmaA));
        Point p = cb;
        if (chosen) Store(p);
        b_.Advance(xmax_);
        if (chosen && intersection && Count(p.y, b_.Exhausted())) return height_;
      }
      continue;
    }
    if (SamePoint(ca, cb)) {
      Point p = cb;
      Store(p);
      a_.Advance(xmax_);
      b_.Advance(xmax_);
      if (intersection && Count(p.y, a_.Exhausted() || b_.Exhausted())) return height_;
      continue;
    }
    Point cross;
    int meeting = LineSegmentIntersection(la, ca, lb, cb, scale_, &cross);
    if (meeting == 1) {
      la = lb = cross;
      bool exhausted = false;
      if (SamePoint(ca, cross)) {
        a_.Advance(xmax_);
        exhausted = exhausted || a_.Exhausted();
      }
      if (SamePoint(cb, cross)) {
        b_.Advance(xmax_);
        exhausted = exhausted || b_.Exhausted();
      }
      Store(cross);
      if (intersection && Count(cross.y, exhausted)) return height_;
      continue;
    }
    if (ca.x == cb.x) {
      Store(Chosen(!union_));
      if (AdvanceBothCounting(intersection)) return height_;
      continue;
    }
    if (ca.x < cb.x) {
      double tauA = 0.0, tauB = 0.0;
      if (meeting != 2) {
        tauA = (ca.y - lb.y) * ((cb.x - lb.x) * scale_);
        tauB = (cb.y - lb.y) * ((ca.x - lb.x) * scale_);
      }
      bool level = SameSide(tauA, tauB);
      bool chosen = level || (union_ ? (tauA > tauB) : (tauA < tauB));
      Point p = ca;
      if (chosen) Store(p);
      if (level) lb = ca;
      a_.Advance(xmax_);
      if (chosen && intersection && Count(p.y, a_.Exhausted())) return height_;
    } else {
      double tauB = 0.0, tauA = 0.0;
      if (meeting != 2) {
        tauB = (cb.y - la.y) * ((ca.x - la.x) * scale_);
        tauA = (ca.y - la.y) * ((cb.x - la.x) * scale_);
      }
      bool level = SameSide(tauA, tauB);
      bool chosen = level || (union_ ? (tauB > tauA) : (tauB < tauA));
      Point p = cb;
      if (chosen) Store(p);
      if (level) la = cb;
      b_.Advance(xmax_);
      if (chosen && intersection && Count(p.y, b_.Exhausted())) return height_;
    }
  }
  Finish();
  return height_;
}

/* Where either operand steps, taking the two sets segment by segment would
   pair each piece of one run with whatever piece of the other the cursors
   happen to hold; the result on that x is instead worked out from what
   each set takes there. Its sides are the lower (intersection) or higher
   (union) sides of the two; it reaches up to the lower or higher of their
   tops and down to the lower or higher of their bottoms (for intersection
   that is the lower of their lowest points, so that opposite steps meet at
   the top of their common span), written as the fewest points: the left
   side, the top and the bottom where they lie beyond both sides (by the
   point tolerance at least), the right side. TRUE when a step was taken. */
bool Sweep::Step()
{
  bool onA = a_.OnStep(), onB = b_.OnStep();
  if (!onA && !onB) return false;
  double x = onA ? a_.current.x : b_.current.x;
  if (onA && onB) x = fmin(x, b_.current.x);
  Reach ra = a_.Cross(x, xmax_), rb = b_.Cross(x, xmax_);
  auto pick = [this](double s, double t) { return union_ ? fmax(s, t) : fmin(s, t); };
  double left = pick(ra.left, rb.left), right = pick(ra.right, rb.right);
  double top = pick(ra.high, rb.high), bottom = pick(ra.Bottom(), rb.Bottom());
  bool upward = (top - fmax(left, right) >= FUZZY_TOLERANCE);
  bool downward = (fmin(left, right) - bottom >= FUZZY_TOLERANCE);
  if (!union_) Count(fmax(top, fmax(left, right)), false);
  /* A result that only follows a set going straight through x, the other
     set's step lying wholly beyond it, has no vertex there. */
  if (!upward && !downward && (left == right)) {
    const Reach &other = ra.throughX ? rb : ra;
    if ((ra.throughX || rb.throughX) && (other.left != left) && (other.right != left)) return true;
  }
  Store(Point{x, left});
  if (upward) Store(Point{x, top});
  if (downward) Store(Point{x, bottom});
  Store(Point{x, right});
  return true;
}

void Sweep::Finish()
{
  Point final = Chosen(false);
  if (!union_) Count(final.y, false);
  struct fuzzy_value *r = result_;
  if (r == NULL) return;
  if (final.y != r->y[r->n - 1]) {
    if ((r->n > 1) && (r->x[r->n - 1] == final.x) && (r->x[r->n - 2] == final.x)) {
      r->y[r->n - 1] = final.y;
    } else {
      Append(r, final.x, final.y);
    }
  }
  while ((r->n > 1) && (r->y[r->n - 1] == r->y[r->n - 2])) r->n--;
  CompactWhenSpare(r);
}

int SweepCapacity(int nA, int nB) { return (3 * nA - 1) / 2 + (3 * nB - 1) / 2 + 1; }

/* The points of first, then those of second (its first point left out when
   it repeats first's last point exactly). */
struct fuzzy_value *Concatenate(struct fuzzy_value *first, struct fuzzy_value *second,
                                struct deftemplate *whichDeftemplate)
{
  struct fuzzy_value *r = NewFuzzyValue(whichDeftemplate, first->n + second->n);
  for (int i = 0; i < first->n; i++) Append(r, first->x[i], first->y[i]);
  int from = ((second->x[0] == first->x[first->n - 1]) && (second->y[0] == first->y[first->n - 1])) ? 1 : 0;
  for (int i = from; i < second->n; i++) Append(r, second->x[i], second->y[i]);
  return r;
}

/* Adds a point of a level cut or raise, keeping the cut's normal form. */
void AddCutPoint(struct fuzzy_value *r, double x, double y)
{
  int m = r->n;
  if ((m > 0) && FZ_EQUAL(x, r->x[m - 1]) && FZ_EQUAL(y, r->y[m - 1])) return;
  bool overwrite = ((m == 1) && (r->y[0] == y)) ||
                   ((m > 2) && (r->y[m - 1] == y) && (r->y[m - 2] == y)) ||
                   ((m > 2) && (r->x[m - 1] == x) && (r->x[m - 2] == x));
  if (overwrite) {
    r->x[m - 1] = x;
    r->y[m - 1] = y;
  } else {
    Append(r, x, y);
  }
  m = r->n;
  if ((m > 2) && (r->x[m - 1] == x) && (r->x[m - 2] == x) && (r->x[m - 3] == x)) {
    double y0 = r->y[m - 3], y1 = r->y[m - 2], y2 = r->y[m - 1];
    if (((y0 < y1) && (y1 < y2)) || ((y0 > y1) && (y1 > y2)) || ((m > 3) && (r->x[m - 4] == x))) {
      r->x[m - 2] = r->x[m - 1];
      r->y[m - 2] = r->y[m - 1];
      r->n--;
    }
  }
  DropRepeatedLastPoint(r);
}

struct fuzzy_value *HorizontalUnionOrIntersection(struct fuzzy_value *f, double v, bool isUnion)
{
  if ((isUnion && (v == 0.0)) || (!isUnion && (v == 1.0))) return CopyFuzzyValue(f);
  int n = f->n;
  struct fuzzy_value *r = NewFuzzyValue(f->whichDeftemplate, (3 * n - 1) / 2);
  auto survives = [&](double y) { return isUnion ? (y >= v) : (y <= v); };
  if (survives(f->y[0])) AddCutPoint(r, f->x[0], f->y[0]);
  for (int i = 1; i < n; i++) {
    double y0 = f->y[i - 1], y1 = f->y[i];
    if (((y0 < v) && (v < y1)) || ((y0 > v) && (v > y1))) {
      double x0 = f->x[i - 1], x1 = f->x[i];
      AddCutPoint(r, x0 + (x1 - x0) * (v - y0) / (y1 - y0), v);
    }
    if (survives(y1)) AddCutPoint(r, f->x[i], y1);
  }
  if ((r->n > 2) && (r->y[r->n - 1] == r->y[r->n - 2])) r->n--;
  if (r->n == 0) Append(r, f->x[0], v);
  CompactWhenSpare(r);
  return r;
}

}  // namespace

extern "C" {

int FZ_EQUAL(double a, double b) { return fabs(a - b) < FUZZY_TOLERANCE; }

int nonintersectiontest(double *xA, double *yA, double *xB, double *yB, int nA, int nB)
{
  if ((nA > 1) && (nB > 1)) {
    for (int turn = 0; turn < 2; turn++) {
      /* first turn: B ends where A starts; second: the other way round */
      double *x1 = turn ? xB : xA, *y1 = turn ? yB : yA;
      double *x2 = turn ? xA : xB, *y2 = turn ? yA : yB;
      int n1 = turn ? nB : nA, n2 = turn ? nA : nB;
      double start = x1[0], end = x2[n2 - 1];
      if ((y2[n2 - 1] == 0.0) && (end < start) && (y1[0] == 0.0)) return TRUE;
      if ((end == start) && (y1[0] == 0.0) && (y2[n2 - 1] == 0.0)) {
        bool firstRises = false, secondFalls = false;
        for (int i = 1; (i < n1) && (x1[i] == start); i++) {
          if (y1[i] != 0.0) firstRises = true;
        }
        for (int i = n2 - 2; (i >= 0) && (x2[i] == end); i--) {
          if (y2[i] != 0.0) secondFalls = true;
        }
        if (!(firstRises && secondFalls)) return TRUE;
      }
    }
  }
  if (!AnyPositive(yA, nA) || !AnyPositive(yB, nB)) return TRUE;
  return FALSE;
}

double maxmin_intersect(struct fuzzy_value *f1, struct fuzzy_value *f2, int wantSet,
                        struct fuzzy_value **result)
{
  if (wantSet) *result = NULL;
  if ((f1->n == 1) && (f2->n == 1)) {
    if (wantSet) *result = CopyFuzzyValue((f1->y[0] < f2->y[0]) ? f1 : f2);
    return fmin(f1->y[0], f2->y[0]);
  }
  if ((f1->n == 1) || (f2->n == 1)) {
    struct fuzzy_value *single = (f1->n == 1) ? f1 : f2;
    struct fuzzy_value *other = (f1->n == 1) ? f2 : f1;
    double level = single->y[0], top = LargestY(other);
    if (level > top) {
      if (wantSet) *result = CopyFuzzyValue(other);
      return top;
    }
    if (wantSet) *result = HorizontalUnionOrIntersection(other, level, false);
    return level;
  }
  if (nonintersectiontest(f1->x, f1->y, f2->x, f2->y, f1->n, f2->n)) {
    if (wantSet) {
      *result = NewFuzzyValue(f1->whichDeftemplate, 1);
      Append(*result, f1->x[0], 0.0);
    }
    return 0.0;
  }
  struct fuzzy_value *r = NULL;
  if (wantSet) r = NewFuzzyValue(f1->whichDeftemplate, SweepCapacity(f1->n, f2->n));
  double height = Sweep(f1, f2, false, r).Run();
  if (wantSet) *result = r;
  return height;
}

double max_of_min(struct fuzzy_value *f1, struct fuzzy_value *f2)
{
  return maxmin_intersect(f1, f2, FALSE, NULL);
}

struct fuzzy_value *fintersect(struct fuzzy_value *f1, struct fuzzy_value *f2)
{
  struct fuzzy_value *result = NULL;
  maxmin_intersect(f1, f2, TRUE, &result);
  return result;
}

struct fuzzy_value *funion(struct fuzzy_value *f1, struct fuzzy_value *f2)
{
  if ((f1->n == 1) && (f2->n == 1)) return CopyFuzzyValue((f2->y[0] > f1->y[0]) ? f2 : f1);
  if (f1->n == 1) return HorizontalUnionOrIntersection(f2, f1->y[0], true);
  if (f2->n == 1) return HorizontalUnionOrIntersection(f1, f2->y[0], true);
  if (nonintersectiontest(f1->x, f1->y, f2->x, f2->y, f1->n, f2->n)) {
    if (!AnyNonzero(f1->y, f1->n)) return CopyFuzzyValue(f2);
    if (!AnyNonzero(f2->y, f2->n)) return CopyFuzzyValue(f1);
    if (f1->x[f1->n - 1] <= f2->x[0]) return Concatenate(f1, f2, f1->whichDeftemplate);
    return Concatenate(f2, f1, f1->whichDeftemplate);
  }
  struct fuzzy_value *r = NewFuzzyValue(f1->whichDeftemplate, SweepCapacity(f1->n, f2->n));
  Sweep(f1, f2, true, r).Run();
  return r;
}

void fcompliment(struct fuzzy_value *fv)
{
  for (int i = 0; i < fv->n; i++) fv->y[i] = 1.0 - fv->y[i];
}

struct fuzzy_value *horizontal_union(struct fuzzy_value *f, double level)
{
  return HorizontalUnionOrIntersection(f, level, true);
}

struct fuzzy_value *horizontal_intersection(struct fuzzy_value *f, double level)
{
  return HorizontalUnionOrIntersection(f, level, false);
}

struct fuzzy_value *max_prod_scale(struct fuzzy_value *f, double level)
{
  struct fuzzy_value *r = CopyFuzzyValue(f);
  double top = LargestY(f);
  if (top > level) {
    double factor = level / top;
    for (int i = 0; i < r->n; i++) r->y[i] *= factor;
  }
  return r;
}

}  // extern "C"
