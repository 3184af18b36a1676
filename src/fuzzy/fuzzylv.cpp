/*
 * fuzzylv.cpp: linguistic variables: the standard S, Z and PI shapes, the
 * point store shared by the term and set parsers, the building of sets
 * whose description is evaluated at run time (expression types 70 to 73),
 * and the install operations of fuzzy-value atoms, through which a fuzzy
 * deftemplate stays busy while values of it are held.
 */
#include "fuzzylv.h"

#include <math.h>
#include <string.h>

#include "evaluatn.h"
#include "expressn.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "router.h"
#include "setup.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

// Turns set descriptions into fuzzy values and counts their holders. getConstantFuzzyValue takes a
// node whose first argument is the owning deftemplate and passes it to StandardSet for curves or
// SingletonSet for point lists. Both evaluate the numbers that follow, check them against the
// owner's universe, pull slight overshoots back to its edge and return a new set, or NULL after a
// message. Curves copy the shared S, Z and PI tables, so Init_S_Z_PI_yvalues must run before the
// first is built. Installing or deinstalling a value moves the atom's count and its deftemplate's
// busyCount together.
constexpr int kTermGrowth = 10;
// A list of 10 pairs that shrinks to 4 points leaves 6 unused slots and is compacted; one that
// shrinks to 5 points is left as it is.
constexpr int kSpareSlots = 5;

void Complain(int *error, const char *text)
{
  PrintVORLA(WERROR, text);
  *error = TRUE;
}

/* One coordinate or parameter: an INTEGER or FLOAT value, else a message. */
bool EvaluateNumber(struct expr *argument, double *number, int *error)
{
  DATA_OBJECT result;
  EvaluateExpression(argument, &result);
  if (result.type == INTEGER) *number = (double) ValueToLong(result.value);
  else if (result.type == FLOAT) *number = ValueToDouble(result.value);
  else {
    // *number stays unset on this path, so callers must test the result before they use it.
    Complain(error, "Fuzzy set value (expecting FLOAT value)\n");
    return false;
  }
  return true;
}

// The two numbers mean width and centre for PI_FUNCTION, but start and end of the slope for S and
// Z.
struct fuzzy_value *StandardSet(struct expr *node, struct deftemplate *owner, struct fuzzyLv *lv,
                                int *error)
{
  struct expr *first = node->argList->nextArg;
  double p1, p2;
  if ((first == NULL) || (first->nextArg == NULL)) {
    Complain(error, "Fuzzy set value (expecting FLOAT value)\n");
    return NULL;
  }
  if (!EvaluateNumber(first, &p1, error) || !EvaluateNumber(first->nextArg, &p2, error)) return NULL;
  double tolerance = FuzzyRangeTolerance(lv);
  if (node->type == PI_FUNCTION) {
    double width = p1, centre = p2;
    // The negated form also refuses a NaN, for which every ordered comparison is false.
    if (!(width >= 0.0)) {
      Complain(error, "PI function 1st parameter must be >= 0\n");
      return NULL;
    }
    if (!((centre >= lv->from) && (centre <= lv->to))) {
      Complain(error, "PI function produces x values out of range\n");
      return NULL;
    }
    // An overshoot within the tolerance narrows the set on both sides, since one width serves
    // both. In a universe 0 to 100, centre 5 with width 5.000000001 reaches about -1e-9, so the
    // width becomes 5. The upper check below then works with the narrowed width.
    if (centre - width < lv->from) {
      if (!(lv->from - (centre - width) <= tolerance)) {
        Complain(error, "PI function produces x values too small\n");
        return NULL;
      }
      width = centre - lv->from;
    }
    if (centre + width > lv->to) {
      if (!((centre + width) - lv->to <= tolerance)) {
        Complain(error, "PI function produces x values too large\n");
        return NULL;
      }
      width = lv->to - centre;
    }
    p1 = width;
    p2 = centre;
  } else {
    if (!(p1 >= lv->from)) {
      if (!(lv->from - p1 <= tolerance)) {
        Complain(error, "S or Z function 1st parameter out of range (too small)\n");
        return NULL;
      }
      p1 = lv->from;
    }
    if (p1 > lv->to) {
      if (p1 - lv->to > tolerance) {
        Complain(error, "S or Z function 1st parameter out of range (too large)\n");
        return NULL;
      }
      p1 = lv->to;
    }
    // p1 lies inside the universe by now, so this test also gives p2 its lower bound and only the
    // upper one is left to check.
    if (!(p2 >= p1)) {
      Complain(error, "S or Z function 2nd parameter must be >= 1st parameter\n");
      return NULL;
    }
    if (p2 > lv->to) {
      if (p2 - lv->to > tolerance) {
        Complain(error, "S or Z function 2nd parameter out of range (too large)\n");
        return NULL;
      }
      p2 = lv->to;
    }
  }
  struct fuzzy_value *fv = (node->type == PI_FUNCTION)
                               ? Get_S_Z_or_PI_FuzzyValue(0.0, p1, p2, PI_FUNCTION)
                               : Get_S_Z_or_PI_FuzzyValue(p1, 0.0, p2, node->type);
  // The shape builder knows no deftemplate. Setting the pointer does not touch busyCount; that is
  // left to InstallFuzzyValue.
  fv->whichDeftemplate = owner;
  return fv;
}

// Expects a pair count and then x and y expressions in turn. *error must be FALSE on entry,
// because the cleanup at the end takes a set flag as a failure and releases the set.
struct fuzzy_value *SingletonSet(struct expr *node, struct deftemplate *owner, struct fuzzyLv *lv,
                                 int *error)
{
  struct expr *countNode = node->argList->nextArg;
  DATA_OBJECT count;
  if (countNode != NULL) EvaluateExpression(countNode, &count);
  if ((countNode == NULL) || (count.type != INTEGER) || (ValueToLong(count.value) < 1)) {
    Complain(error, "Fuzzy set internal evaluation (expecting int value)\n");
    return NULL;
  }
  long pairs = ValueToLong(count.value);
  struct fuzzy_value *fv = NewFuzzyValue(owner, (int) pairs);
  SetFuzzyValueName(fv, "???");
  double tolerance = FuzzyRangeTolerance(lv);
  double previous = 0.0;
  long given = 0;
  struct expr *walk = countNode->nextArg;
  for (; walk != NULL; walk = walk->nextArg->nextArg, given++) {
    double x, y;
    if (!EvaluateNumber(walk, &x, error)) break;
    if (!(x <= lv->to)) {
      if (!(x - lv->to <= tolerance)) {
        Complain(error, "X coordinate of Fuzzy Set out of range (too large)\n");
        break;
      }
      x = lv->to;
    }
    if (x < lv->from) {
      if (lv->from - x > tolerance) {
        Complain(error, "X coordinate of Fuzzy Set out of range (too small)\n");
        break;
      }
      x = lv->from;
    }
    // Equal x values pass, as a vertical edge needs them. A step back of at most FUZZY_TOLERANCE
    // is lifted to the previous x, so the stored points never run backwards.
    if ((given > 0) && (x < previous)) {
      if (previous - x > FUZZY_TOLERANCE) {
        Complain(error, "(x,y) pairs should be in increasing x order in Fuzzy Set\n");
        PrintVORLA(WERROR, "      and successive x values must not be the same\n");
        break;
      }
      x = previous;
    }
    // This test must come before the loop advances, because the advance goes through
    // walk->nextArg.
    if (walk->nextArg == NULL) {
      Complain(error, "Y coordinate of fuzzy set missing (possible internal error)\n");
      break;
    }
    if (!EvaluateNumber(walk->nextArg, &y, error)) break;
    if (!(y >= 0.0)) {
      if (!(y >= -FUZZY_TOLERANCE)) {
        Complain(error, "Fuzzy membership value (y coordinate) must be >= 0.0\n");
        break;
      }
      y = 0.0;
    }
    if (y > 1.0) {
      if (y > 1.0 + FUZZY_TOLERANCE) {
        Complain(error, "Fuzzy membership value (y coordinate) must be <= 1.0\n");
        break;
      }
      y = 1.0;
    }
    StoreTermPoint(fv, x, y);
    previous = x;
  }
  if (!*error && (given != pairs)) Complain(error, "Fuzzy set - incorrect number of (x,y) pairs - internal error\n");
  if (*error) {
    rtnFuzzyValue(fv);
    return NULL;
  }
  // A flat end keeps only its first point: (0,0) (5,1) (10,1) is stored as three points and leaves
  // here as (0,0) (5,1).
  if ((fv->n > 2) && (fv->y[fv->n - 1] == fv->y[fv->n - 2])) fv->n--;
  if (fv->maxn - fv->n > kSpareSlots) CompactFuzzyValue(fv);
  return fv;
}

}  // namespace

extern "C" {

double S_array[9];
double Z_array[9];
double PI_array[9];

// The two parabolas meet at 0.5 when b is midway between a and c. With a = c one of the constant
// branches always answers for ordinary numbers, so there is no division by zero.
double sFunction(double x, double a, double b, double c)
{
  if (x <= a) return 0.0;
  if (x <= b) return 2.0 * (x - a) * (x - a) / ((c - a) * (c - a));
  if (x >= c) return 1.0;
  return 1.0 - 2.0 * (x - c) * (x - c) / ((c - a) * (c - a));
}

// S_array must be filled first, as Z_array is its mirror image. PI_array climbs in four steps, 0,
// 0.125, 0.5, 0.875, 1, and falls the same way.
void Init_S_Z_PI_yvalues(void)
{
  for (int i = 0; i < 9; i++) S_array[i] = sFunction(i / 8.0, 0.0, 0.5, 1.0);
  for (int i = 0; i < 9; i++) Z_array[i] = S_array[8 - i];
  PI_array[0] = PI_array[8] = 0.0;
  PI_array[4] = 1.0;
  for (int i = 1; i <= 3; i++) PI_array[i] = PI_array[8 - i] = sFunction(i / 4.0, 0.0, 0.5, 1.0);
}

struct fuzzy_value *Get_S_Z_or_PI_FuzzyValue(double alpha, double beta, double gamma, int kind)
{
  struct fuzzy_value *fv;
  if (kind == PI_FUNCTION) {
    // Zero width puts all three points at the centre, a spike instead of a curve.
    if (beta == 0.0) {
      fv = NewFuzzyValue(NULL, 3);
      fv->n = 3;
      for (int i = 0; i < 3; i++) fv->x[i] = gamma;
      fv->y[1] = 1.0;
    } else {
      fv = NewFuzzyValue(NULL, 9);
      fv->n = 9;
      // The ends and the centre are computed without the division, so they match the given values
      // as closely as possible. Width 4 and centre 10 give x = 6, 7, up to 14, with membership 0.5
      // at 8 and 12.
      for (int i = 0; i < 9; i++) {
        if (i == 0) fv->x[i] = gamma - beta;
        else if (i < 4) fv->x[i] = gamma - beta + i * beta / 4.0;
        else if (i == 4) fv->x[i] = gamma;
        else if (i < 8) fv->x[i] = gamma + (i - 4) * beta / 4.0;
        else fv->x[i] = gamma + beta;
        fv->y[i] = PI_array[i];
      }
    }
  } else {
    const double *shape = (kind == S_FUNCTION) ? S_array : Z_array;
    // Equal ends leave no slope to sample, so the set is one vertical step: 0 to 1 for S, 1 to 0
    // for Z.
    if (alpha == gamma) {
      fv = NewFuzzyValue(NULL, 2);
      fv->n = 2;
      fv->x[0] = fv->x[1] = alpha;
      fv->y[0] = shape[0];
      fv->y[1] = shape[8];
    } else {
      fv = NewFuzzyValue(NULL, 9);
      fv->n = 9;
      for (int i = 0; i < 9; i++) {
        fv->x[i] = (i == 8) ? gamma : alpha + i * (gamma - alpha) / 8.0;
        fv->y[i] = shape[i];
      }
    }
  }
  SetFuzzyValueName(fv, "???");
  return fv;
}

int FuzzyUniverseUsable(double from, double to)
{
  // A NaN fails the first comparison. Bounds of -1e308 and 1e308 pass it, but their difference
  // overflows to infinity and is refused.
  return ((from <= to) && isfinite(to - from)) ? TRUE : FALSE;
}

double FuzzyRangeTolerance(struct fuzzyLv *lv)
{
  // Scaling keeps the tolerance small beside a narrow universe: 0 to 0.001 gets 1e-11. A universe
  // of width 0 gets 0, so only its exact value is accepted.
  double width = lv->to - lv->from;
  return (width < 1.0) ? FUZZY_TOLERANCE * width : FUZZY_TOLERANCE;
}

void StoreTermPoint(struct fuzzy_value *fv, double x, double y)
{
  int n = fv->n;
  if ((n > 0) && FZ_EQUAL(x, fv->x[n - 1]) && FZ_EQUAL(y, fv->y[n - 1])) return;
  // The last point is taken off so that the new one replaces it. A run at the very start keeps
  // just its latest point: (0,0) followed by (3,0) leaves only (3,0).
  if (((n > 2) && (fv->y[n - 1] == y) && (fv->y[n - 2] == y)) || ((n == 1) && (fv->y[0] == y))) n = --fv->n;
  if (n == fv->maxn) {
    int bigger = fv->maxn + kTermGrowth;
    double *xs = FgetArray(bigger);
    double *ys = FgetArray(bigger);
    if (n > 0) {
      memcpy(xs, fv->x, sizeof(double) * (size_t) n);
      memcpy(ys, fv->y, sizeof(double) * (size_t) n);
    }
    FrtnArray(fv->x, fv->maxn);
    FrtnArray(fv->y, fv->maxn);
    fv->x = xs;
    fv->y = ys;
    fv->maxn = bigger;
  }
  fv->x[n] = x;
  fv->y[n] = y;
  n = ++fv->n;
  // Of three points at one x the middle goes if it lies strictly between the others: 0, 0.4, 1
  // becomes 0, 1. A spike 0, 1, 0 stays. A fourth point at that x overwrites the third, which can
  // make the last two equal, as when 0, 1, 0, 1 becomes 0, 1, 1; hence the call to
  // DropRepeatedLastPoint.
  if ((n > 2) && (fv->x[n - 1] == fv->x[n - 2]) && (fv->x[n - 2] == fv->x[n - 3])) {
    double low = fv->y[n - 3], middle = fv->y[n - 2], high = fv->y[n - 1];
    bool between = ((low < middle) && (middle < high)) || ((low > middle) && (middle > high));
    bool four = (n > 3) && (fv->x[n - 4] == fv->x[n - 1]);
    if (between || four) {
      fv->x[n - 2] = fv->x[n - 1];
      fv->y[n - 2] = fv->y[n - 1];
      fv->n--;
      DropRepeatedLastPoint(fv);
    }
  }
}

struct fuzzy_value *getConstantFuzzyValue(struct expr *theExpression, int *error)
{
  int type = theExpression->type;
  // Other expression types give NULL with *error untouched, so a caller can tell "not a set
  // description" from a failure. The range test needs the four type codes to stay consecutive.
  if ((type < SINGLETON_EXPRESSION) || (type > PI_FUNCTION)) return NULL;
  struct expr *owner = theExpression->argList;
  struct deftemplate *deftemplate =
      ((owner != NULL) && (owner->type == DEFTEMPLATE_PTR)) ? static_cast<struct deftemplate *>(owner->value) : NULL;
  if ((deftemplate == NULL) || (deftemplate->fuzzyTemplate == NULL)) {
    Complain(error, "Standard Function (PI, S or Z) has no Fuzzy Deftemplate (possible internal error");
    return NULL;
  }
  if (type == SINGLETON_EXPRESSION) return SingletonSet(theExpression, deftemplate, deftemplate->fuzzyTemplate, error);
  return StandardSet(theExpression, deftemplate, deftemplate->fuzzyTemplate, error);
}

void InstallFuzzyValue(void *theValue)
{
  if (theValue == NULL) return;
  struct deftemplate *owner = ValueToFuzzyValue(theValue)->whichDeftemplate;
  if (owner != NULL) owner->busyCount++;
  IncrementFuzzyValueCount(theValue);
}

void DeinstallFuzzyValue(void *theValue)
{
  if (theValue == NULL) return;
  // The owner is read and released first, so that the atom is not touched again after its own
  // count has dropped.
  struct deftemplate *owner = ValueToFuzzyValue(theValue)->whichDeftemplate;
  if (owner != NULL) owner->busyCount--;
  DecrementFuzzyValueCount(theValue);
}

}  // extern "C"
