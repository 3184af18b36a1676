/*
 * defuzzy.cpp: defuzzification and the fuzzy-set plot. The centre of
 * gravity sums the exact moments of the rectangles, triangles and
 * trapezoids under the membership line over the whole universe, the
 * constant parts left and right of the points included; the mean of
 * maxima averages the ends of the plateaus and the peaks at the largest
 * membership. The plot draws values of one linguistic variable on a grid
 * of 21 membership levels by 51 columns.
 */
#include "defuzzy.h"
#include "iofun.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "argacces.h"
#include "constrct.h"
#include "evaluatn.h"
#include "fuzzycom.h"
#include "fuzzylv.h"
#include "fuzzyval.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "tmpltdef.h"

extern "C" {
// Turns a fuzzy set, held as points joined by straight lines and constant beyond them, into one
// number, and draws sets as characters. The language functions fetch a fuzzy value and its
// universe, then hand both to a method that works only on points and bounds. Both methods raise
// this shared flag on entry and only the moment method lowers it, so it describes the latest run
// and has to be read before the next. The plot gathers the marks of several sets in one grid and
// prints it at the end.
int DefuzzifyValueValid = TRUE;
}

namespace {

constexpr double kHalf = 0.5;
constexpr double kTwoThirds = 0.6666666666666666;
constexpr double kOneThird = 0.3333333333333333;

// Adding half the distance avoids the sum from + to, which could overflow for two huge bounds of
// the same sign.
double Middle(double from, double to) { return from + (to - from) * kHalf; }

// Each piece adds its centroid weighted by its area, so moment / area is the centre of all pieces
// together, in whatever order they came.
struct Moment {
  double moment = 0.0;
  double area = 0.0;
  void Add(double centroid, double pieceArea)
  {
    moment += centroid * pieceArea;
    area += pieceArea;
  }
};

/* The piece under the segment (x1, y1) -> (x2, y2). */
void SegmentMoment(Moment &sum, double x1, double y1, double x2, double y2)
{
  // A vertical step has no width and a zero stretch no height, so neither adds area. Leaving here
  // also keeps y1 + y2 from being zero in the last division.
  if (((y1 == 0.0) && (y2 == 0.0)) || (x1 == x2)) return;
  double width = x2 - x1;
  // From (0, 1) to (3, 3) the trapezoid branch gives the centroid 3 * 2/3 * (0.5 + 3) / 4 = 1.75
  // and the area 1.5 * 4 = 6.
  if (y1 == y2) sum.Add((x1 + x2) * kHalf, width * y1);
  else if (y1 == 0.0) sum.Add(x1 + width * kTwoThirds, width * kHalf * y2);
  else if (y2 == 0.0) sum.Add(x1 + width * kOneThird, width * kHalf * y1);
  else sum.Add(x1 + width * kTwoThirds * (kHalf * y1 + y2) / (y1 + y2), width * kHalf * (y1 + y2));
}

/* The universe of a value's linguistic variable. */
bool Universe(struct fuzzy_value *fv, double *from, double *to)
{
  struct deftemplate *owner = fv->whichDeftemplate;
  if ((owner == NULL) || (owner->fuzzyTemplate == NULL)) return false;
  *from = owner->fuzzyTemplate->from;
  *to = owner->fuzzyTemplate->to;
  return true;
}

// On a refusal the method does not run, so DefuzzifyValueValid keeps what the previous run left in
// it.
double Defuzzify(const char *functionName, double (*method)(struct fuzzy_value *, double, double))
{
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  struct fuzzy_value *fv = FuzzyValueArg(&argument, functionName, 1);
  double from, to;
  if ((fv == NULL) || !Universe(fv, &from, &to)) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  return method(fv, from, to);
}

/* The character plot: grid row r stands for membership 1 - r/20, column j
   for low + j * step. */
class Plot {
 public:
  // Fifty steps give 51 columns, so both limits have a column of their own. Each row ends in a
  // terminator because Print writes it as a string.
  Plot(double low, double high) : low_(low), high_(high), step_((high - low) / 50.0)
  {
    for (auto &row : grid_) {
      memset(row, ' ', kColumns);
      row[kColumns] = '\0';
    }
  }

  void Draw(struct fuzzy_value *fv, double from, double to, char mark);
  void Print(const char *logicalName, double from, double to) const;

 private:
  static constexpr int kRows = 21;
  static constexpr int kColumns = 51;

  // Rounding by floor also sends values just left of the plot below zero: -0.7 becomes -1 and is
  // clipped, where a plain cast would yield column 0.
  static int NearestInt(double v) { return (int) floor(v + 0.5); }
  static int Level(double y) { return NearestInt(20.0 * y); }
  int Column(double x) const { return NearestInt((x - low_) / step_); }
  void MarkLevel(int column, int level)
  {
    if ((column < 0) || (column >= kColumns) || (level < 0) || (level >= kRows)) return;
    grid_[20 - level][column] = mark_;
  }
  void Mark(int column, double y) { MarkLevel(column, Level(y)); }
  /* Every level from `from` towards `towards`, the last one included or
     not. */
  void MarkRun(int column, int from, int towards, bool includeLast)
  {
    // From 3 towards 6 this marks 3, 4 and 5, and 6 only with includeLast; equal ends give one
    // mark or none.
    int direction = (towards >= from) ? 1 : -1;
    for (int level = from;; level += direction) {
      if ((level == towards) && !includeLast) break;
      MarkLevel(column, level);
      if (level == towards) break;
    }
  }

  double low_;
  double high_;
  double step_;
  char mark_ = ' ';
  char grid_[kRows][kColumns + 1];
};

void Plot::Draw(struct fuzzy_value *fv, double from, double to, char mark)
{
  mark_ = mark;
  // One extra point at each end of the universe repeats the outermost height, so the constant
  // parts become ordinary segments. The set must have at least one point.
  int m = fv->n + 2;
  std::vector<double> ex(m), ey(m);
  ex[0] = from;
  ey[0] = fv->y[0];
  for (int i = 0; i < fv->n; i++) {
    ex[i + 1] = fv->x[i];
    ey[i + 1] = fv->y[i];
  }
  ex[m - 1] = to;
  ey[m - 1] = fv->y[fv->n - 1];

  // s is the segment the previous column ended in; x only grows, so the search resumes there.
  int j = 0, s = 0;
  double x = low_, previous = 0.0, v = 0.0;
  while ((x <= high_) && (j <= 50)) {
    int k = s;
    for (int i = s; i <= m - 2; i++) {
      k = i;
      if (x == ex[i]) {
        v = ey[i];
        Mark(j, v);
        // Two points on one x are a vertical step: every level between them is marked, and the
        // walk goes on to the last point on that x.
        if (ex[i + 1] == x) {
          MarkRun(j, Level(ey[i + 1]), Level(v), true);
          continue;
        }
        break;
      }
      if ((ex[i] < x) && (x < ex[i + 1])) break;
    }
    double lo, hi;
    // The points are equal here only when x has reached the end of the universe and the last point
    // lies there too; interpolating would divide by zero.
    if (ex[k] != ex[k + 1]) {
      v = ey[k] + (x - ex[k]) * (ey[k + 1] - ey[k]) / (ex[k + 1] - ex[k]);
      Mark(j, v);
      lo = fmin(v, previous);
      hi = fmax(v, previous);
    } else {
      lo = fmin(fmin(v, previous), ey[k + 1]);
      hi = fmax(fmax(v, previous), ey[k + 1]);
    }
    // Points passed since the previous column may lie between columns. With 0.2 in both columns, a
    // peak of 1.0 between them falls outside lo..hi and gets its own mark, without which it would
    // vanish.
    for (int i = k; i >= s + 1; i--) {
      if (ex[i] < low_) break;
      if ((ey[i] > hi) || (ey[i] < lo)) Mark(Column(ex[i]), ey[i]);
      if (ex[i] == ex[i - 1]) MarkRun(Column(ex[i]), Level(ey[i]), Level(ey[i - 1]), false);
    }
    s = k;
    previous = v;
    x += step_;
    j++;
  }
}

void Plot::Print(const char *logicalName, double from, double to) const
{
  /* a bound of 1e308 takes over 300 characters */
  char text[1024];
  PrintVORLA(logicalName, "\n\n");
  for (int r = 0; r < kRows; r++) {
    snprintf(text, sizeof(text), "%5.2f", 1.0 - r / 20.0);
    PrintVORLA(logicalName, text);
    PrintVORLA(logicalName, grid_[r]);
    PrintVORLA(logicalName, "\n");
  }
  PrintVORLA(logicalName, "     ");
  // Ten groups of five cover 50 columns and the closing bar the 51st; the five spaces before them
  // match the width of the row labels.
  for (int t = 0; t < 10; t++) PrintVORLA(logicalName, "|----");
  PrintVORLA(logicalName, "|\n ");
  for (int t = 0; t <= 50; t += 10) {
    snprintf(text, sizeof(text), "%7.2f   ", low_ + t * step_);
    PrintVORLA(logicalName, text);
  }
  snprintf(text, sizeof(text), "\n\nUniverse of Discourse:  From %6.2f  to  %6.2f\n\n", from, to);
  PrintVORLA(logicalName, text);
}

}  // namespace

extern "C" {

// For (2, 1), (4, 0) over 0..10, the left rectangle has centre 1 and area 2, the triangle centre
// 2.667 and area 1, so the answer is 4.667 / 3 = 1.556.
double MomentDefuzzify(struct fuzzy_value *fv, double from, double to)
{
  DefuzzifyValueValid = TRUE;
  int n = fv->n;
  // A single point means a constant set, whose centre is the middle of the universe; only a zero
  // height makes that answer invalid.
  if (n <= 1) {
    if ((n < 1) || (fv->y[0] == 0.0)) DefuzzifyValueValid = FALSE;
    return Middle(from, to);
  }
  Moment sum;
  if ((fv->y[0] != 0.0) && (fv->x[0] != from)) sum.Add((fv->x[0] + from) * kHalf, (fv->x[0] - from) * fv->y[0]);
  for (int i = 1; i < n; i++) SegmentMoment(sum, fv->x[i - 1], fv->y[i - 1], fv->x[i], fv->y[i]);
  if ((fv->y[n - 1] != 0.0) && (fv->x[n - 1] < to))
    sum.Add((fv->x[n - 1] + to) * kHalf, (to - fv->x[n - 1]) * fv->y[n - 1]);
  if (sum.area == 0.0) {
    DefuzzifyValueValid = FALSE;
    return Middle(from, to);
  }
  return sum.moment / sum.area;
}

// For (2, 0), (4, 1), (6, 1), (8, 0) the ends 4 and 6 are listed and the mean is 5. Each listed x
// counts once, whatever the width of its plateau.
double MaximumDefuzzify(struct fuzzy_value *fv, double from, double to)
{
  DefuzzifyValueValid = TRUE;
  int n = fv->n;
  double top = 0.0;
  for (int i = 0; i < n; i++) {
    if (fv->y[i] > top) top = fv->y[i];
  }
  // Leaving for a single point also protects the reads of y[1] and y[n - 2] below.
  if ((top == 0.0) || (n == 1)) return Middle(from, to);
  double total = 0.0;
  int listed = 0;
  auto list = [&](double x) {
    total += x;
    listed++;
  };
  // A set that starts at the top has its plateau from the universe's edge. x[0] is the other end
  // only if the next point drops; otherwise a later point or the right edge closes it.
  if (fv->y[0] == top) {
    list(from);
    if ((fv->x[0] != from) && (fv->y[1] != top)) list(fv->x[0]);
  }
  for (int i = 1; i < n - 1; i++) {
    if ((fv->y[i] == top) && ((fv->y[i - 1] != top) || (fv->y[i + 1] != top))) list(fv->x[i]);
  }
  if (fv->y[n - 1] == top) {
    if ((fv->x[n - 1] != to) && (fv->y[n - 2] != top)) list(fv->x[n - 1]);
    list(to);
  }
  return total / listed;
}

double MomentDefuzzifyFunction(void) { return Defuzzify("moment-defuzzify", MomentDefuzzify); }

double MaximumDefuzzifyFunction(void) { return Defuzzify("maximum-defuzzify", MaximumDefuzzify); }

int IsDefuzzifyValueValidFunction(void)
{
  if (ArgCountCheck("is-defuzzify-value-valid", EXACTLY, 0) == -1) SetEvaluationError(TRUE);
  return DefuzzifyValueValid;
}

void PlotFuzzyValueFunction(void)
{
  long count = ArgCountCheck("plot-fuzzy-value", AT_LEAST, 5);
  if (count == -1) return;
  const char *logicalName = GetLogicalName(1, "stdout");
  if (logicalName == NULL) {
    IllegalLogicalNameMessage("plot-fuzzy-value");
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return;
  }
  if (QueryRouters(logicalName) == FALSE) {
    UnrecognizedRouterMessage(logicalName);
    return;
  }
  DATA_OBJECT argument;
  if (!ArgTypeCheck("plot-fuzzy-value", 2, SYMBOL_OR_STRING, &argument)) return;
  const char *marks = ValueToString(argument.value);
  size_t markCount = strlen(marks);
  if (markCount == 0) {
    PrintVORLA(WERROR, "ERROR: Function plot_fuzzy_value (argument 3 must be a character)\n");
    return;
  }

  // The fifth argument is fetched before the limits because its universe supplies their defaults
  // and bounds.
  RtnUnknown(5, &argument);
  struct fuzzy_value *first = FuzzyValueArg(&argument, "plot-fuzzy-value", 5);
  double from, to;
  if ((first == NULL) || !Universe(first, &from, &to)) return;
  double low = from, high = to;
  RtnUnknown(3, &argument);
  // A limit that is no number, or does not lie above the lower bound, leaves the plot starting at
  // the universe's edge; the high limit mirrors this.
  if ((argument.type == INTEGER) || (argument.type == FLOAT)) {
    double value = (argument.type == INTEGER) ? (double) ValueToLong(argument.value) : ValueToDouble(argument.value);
    if (value > from) low = value;
  }
  RtnUnknown(4, &argument);
  if ((argument.type == INTEGER) || (argument.type == FLOAT)) {
    double value = (argument.type == INTEGER) ? (double) ValueToLong(argument.value) : ValueToDouble(argument.value);
    if (value < to) high = value;
  }
  if (low >= high) {
    PrintVORLA(WERROR, "ERROR: Function plot_fuzzy_value (low limit for plot >= high limit)\n");
    return;
  }

  Plot plot(low, high);
  struct deftemplate *owner = first->whichDeftemplate;
  PrintVORLA(logicalName, "\nFuzzy Value: ");
  PrintVORLA(logicalName, GetDeftemplateName(owner));
  PrintVORLA(logicalName, "\nLinguistic Value: ");
  // The first value is fetched again here. A non-fuzzy argument ends the call without a grid,
  // while a value of another deftemplate stops the loop and the sets drawn so far are printed.
  for (long position = 5; position <= count; position++) {
    RtnUnknown(position, &argument);
    struct fuzzy_value *fv = FuzzyValueArg(&argument, "plot-fuzzy-value", position);
    if (fv == NULL) return;
    if (fv->whichDeftemplate != owner) {
      PrintVORLA(WERROR, "ERROR: Function plot_fuzzy_value (all fuzzy values must have same fuzzy deftemplate)\n");
      break;
    }
    size_t index = (size_t) (position - 5);
    // The last mark serves all further values: "*+" with three values draws *, + and +. Later sets
    // overwrite earlier marks in the same cell.
    char mark = marks[(index < markCount) ? index : markCount - 1];
    char label[8];
    if (position > 5) PrintVORLA(logicalName, ",  ");
    PrintVORLA(logicalName, (fv->name != NULL) ? fv->name : "");
    snprintf(label, sizeof(label), " (%c)", mark);
    PrintVORLA(logicalName, label);
    plot.Draw(fv, from, to, mark);
  }
  plot.Print(logicalName, from, to);
}

}  // extern "C"
