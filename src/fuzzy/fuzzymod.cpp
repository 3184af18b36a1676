/*
 * fuzzymod.cpp: the list of fuzzy modifiers, the eleven built-in hedges,
 * the expansion of a set into short segments that the power hedges need so
 * that their curves are followed, the application of user modifiers
 * implemented by a deffunction or a language function, and the two
 * language functions that add and remove user modifiers. User modifiers go
 * away on clear; the built-ins stay.
 */
#include "fuzzymod.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "constrct.h"
#include "dffnxfun.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

extern "C" {
// Keeps the modifiers in one linked list, sorted by lower-case name, and applies them to sets in
// place. AddFuzzyModifier inserts, FindModifier looks up, and executeModifyFunction runs either
// the C function of a built-in or, through ApplyUserModifier, a function of the language. A NULL
// cFunction is what marks a user modifier, and removal and clear go by it alone. Hedges that bend
// straight lines call expandFuzzySet first. A deffunction in the list has its busy count raised on
// insertion and lowered when its entry is freed.
struct fuzzyModifier *FuzzyModifierList = NULL;
}

namespace {

/* A modifier's deffunction maps one membership to another: it takes
   exactly one argument. */
bool DeffunctionTakesOneArgument(struct deffunctionStruct *deffunction)
{
  return (deffunction->minNumberOfParameters == 1) && (deffunction->maxNumberOfParameters == 1);
}

/* A segment is cut into pieces whose membership change is at most this. */
constexpr double kExpansionStep = 0.1;
// A rise from 0 to 1 in steps of 0.1 takes 10 pieces. expandFuzzySet sizes its arrays by this
// number, so its cap on pieces must stay in line with it.
constexpr int kMostPieces = 10;

std::string Lowered(const char *name)
{
  std::string text(name);
  // tolower is undefined for negative values other than EOF, which a plain char can hold; hence
  // the cast.
  for (char &c : text) c = (char) tolower((unsigned char) c);
  return text;
}

void MapMemberships(struct fuzzy_value *fv, double (*map)(double))
{
  for (int i = 0; i < fv->n; i++) fv->y[i] = map(fv->y[i]);
}

// Mapping only the corner points would keep segments straight. On a line from (0,0) to (10,1),
// very must give about 0.25 at x = 5, which takes a point there.
void PowerOf(struct fuzzy_value *fv, double power)
{
  expandFuzzySet(fv);
  for (int i = 0; i < fv->n; i++) fv->y[i] = pow(fv->y[i], power);
}

// A complement is linear in the membership, so straight segments stay straight and no expansion is
// needed.
void NotModifier(struct fuzzy_value *fv) { fcompliment(fv); }
void VeryModifier(struct fuzzy_value *fv) { PowerOf(fv, 2.0); }
void ExtremelyModifier(struct fuzzy_value *fv) { PowerOf(fv, 3.0); }
// An exponent below 1 raises memberships, here 0.125 to about 0.5, while one above 1 lowers them.
void MoreOrLessModifier(struct fuzzy_value *fv) { PowerOf(fv, 0.3333333333333333); }
void SomewhatModifier(struct fuzzy_value *fv) { PowerOf(fv, 0.5); }
void PlusModifier(struct fuzzy_value *fv) { PowerOf(fv, 1.25); }

void NormModifier(struct fuzzy_value *fv)
{
  double largest = 0.0;
  for (int i = 0; i < fv->n; i++) {
    if (fv->y[i] > largest) largest = fv->y[i];
  }
  // An all-zero set has no usable factor, and one that already reaches 1.0 needs none. Otherwise a
  // peak of 0.5 gives factor 2 and turns 0.2 into 0.4.
  if ((largest <= 0.0) || (largest >= 1.0)) return;
  double factor = 1.0 / largest;
  for (int i = 0; i < fv->n; i++) fv->y[i] *= factor;
}

void IntensifyModifier(struct fuzzy_value *fv)
{
  expandFuzzySet(fv);
  MapMemberships(fv, [](double y) {
    // Pushes memberships away from 0.5: 0.4 becomes 0.32 and 0.6 becomes 0.68. Both branches give
    // 0.5 at 0.5, so the curve has no jump.
    return (y <= 0.5) ? 2.0 * y * y : 1.0 - 2.0 * (1.0 - y) * (1.0 - y);
  });
}

/* intensify(norm(plus(F) AND not(very(F)))); the set keeps its name. */
void SlightlyModifier(struct fuzzy_value *fv)
{
  // The copy must be taken before PlusModifier changes fv, since both halves of the formula start
  // from the original set.
  struct fuzzy_value *k = CopyFuzzyValue(fv);
  VeryModifier(k);
  NotModifier(k);
  PlusModifier(fv);
  struct fuzzy_value *r = fintersect(fv, k);
  NormModifier(r);
  IntensifyModifier(r);
  rtnFuzzyValue(k);
  // The caller holds fv itself, so the result's arrays are moved into it. maxn moves along because
  // FrtnArray is given the allocated size.
  FrtnArray(fv->x, fv->maxn);
  FrtnArray(fv->y, fv->maxn);
  fv->x = r->x;
  fv->y = r->y;
  fv->n = r->n;
  fv->maxn = r->maxn;
  // Detaches the arrays from r, so that releasing r does not free what fv now owns.
  r->x = r->y = NULL;
  r->maxn = 0;
  rtnFuzzyValue(r);
}

/* Points up to the peak (the first 1.0, else the last highest point seen
   from the left) become 0, the points after it their complement. */
void AboveModifier(struct fuzzy_value *fv)
{
  // Needs at least one point. The set (0,0) (5,1) (10,0) has its peak at index 1 and ends with
  // memberships 0, 0, 1.
  int peak = 0;
  double highest = fv->y[0];
  for (int i = 0; i < fv->n; i++) {
    if (fv->y[i] >= highest) {
      highest = fv->y[i];
      peak = i;
    }
    if (fv->y[i] == 1.0) break;
  }
  for (int i = 0; i < fv->n; i++) fv->y[i] = (i <= peak) ? 0.0 : 1.0 - fv->y[i];
}

// Mirror image of AboveModifier, scanned from the right: (0,0) (5,1) (10,0) ends with memberships
// 1, 0, 0. On a plateau at 1.0 the scan stops at its right end; on a lower one it goes on to the
// leftmost highest point.
void BelowModifier(struct fuzzy_value *fv)
{
  int peak = fv->n - 1;
  double highest = fv->y[peak];
  for (int i = fv->n - 1; i >= 0; i--) {
    if (fv->y[i] >= highest) {
      highest = fv->y[i];
      peak = i;
    }
    if (fv->y[i] == 1.0) break;
  }
  for (int i = 0; i < fv->n; i++) fv->y[i] = (i >= peak) ? 0.0 : 1.0 - fv->y[i];
}

// A NaN fails both comparisons and comes back unchanged, so the caller has to test for it
// separately.
double Clamped(double y)
{
  if (y > 1.0) return 1.0;
  if (y < 0.0) return 0.0;
  return y;
}

/* Maps every membership of the expanded set through the user's function,
   one FLOAT argument at a time. FALSE when a deffunction fails or answers
   something other than a FLOAT, or a language function reports an error. */
bool ApplyUserModifier(struct fuzzy_value *fv, struct FunctionDefinition *userFunction,
                       struct deffunctionStruct *deffunction)
{
  // Expansion and mapping work on fv directly, so after FALSE the set may be expanded and partly
  // mapped.
  expandFuzzySet(fv);
  struct expr *saved = CurrentExpression;
  struct expr *call = (userFunction != NULL) ? GenConstant(FUNCTION_CALL, userFunction)
                                             : GenConstant(DEFFUNCTION_CALL, deffunction);
  // Functions of the language read their arguments from CurrentExpression, not from C parameters.
  // The caller's expression must therefore be put back before returning.
  CurrentExpression = call;
  bool ok = true;
  int errorBefore = GetEvaluationError();
  for (int i = 0; ok && (i < fv->n); i++) {
    call->argList = GenConstant(FLOAT, AddDouble(fv->y[i]));
    double value = 0.0;
    if (userFunction != NULL) {
      value = reinterpret_cast<double (*)(void)>(
          reinterpret_cast<void (*)(void)>(userFunction->functionPointer))();
      // An evaluation error that was already set before the loop does not count against this
      // function.
      if (GetEvaluationError() && !errorBefore) ok = false;
    } else {
      DATA_OBJECT result;
      // result is inspected only after a successful call, as a failed one may not have filled it.
      bool answered = (*PrimitivesArray[DEFFUNCTION_CALL]->evaluateFunction)(deffunction, &result) &&
                      (result.type == FLOAT);
      if (answered) value = ValueToDouble(result.value);
      ok = answered;
    }
    /* A NaN has no place in 0..1, not even after clamping. */
    bool notANumber = ok && isnan(value);
    if (notANumber) ok = false;
    // A language function that raised an evaluation error gets no further message here; a NaN gets
    // one from either kind of function.
    if (notANumber || (!ok && (userFunction == NULL)))
      SyntaxErrorMessage("Fuzzy Modifier function must accept FLOAT arg and return FLOAT)");
    if (ok) fv->y[i] = Clamped(value);
    ReturnExpression(call->argList);
    // Unlinked after being freed, so that returning the call node below does not free the argument
    // again.
    call->argList = NULL;
  }
  ReturnExpression(call);
  CurrentExpression = saved;
  return ok;
}

void FreeModifier(struct fuzzyModifier *modifier)
{
  // Undoes the count taken in AddFuzzyModifier, under the same condition, so the two must change
  // together.
  if ((modifier->deffunction != NULL) && (PrimitivesArray[DEFFUNCTION_CALL] != NULL))
    (*PrimitivesArray[DEFFUNCTION_CALL]->decrementBusyCount)(modifier->deffunction);
  rm(modifier->name, strlen(modifier->name) + 1);
  rtn_struct(fuzzyModifier, modifier);
}

/* Clear hook: every user modifier goes; the built-ins stay. */
void ClearFuzzyModifiers(void)
{
  struct fuzzyModifier **link = &FuzzyModifierList;
  while (*link != NULL) {
    struct fuzzyModifier *modifier = *link;
    // After an unlink the link already leads to the next entry, so it advances only past entries
    // that stay.
    if (modifier->cFunction == NULL) {
      *link = modifier->next;
      FreeModifier(modifier);
    } else {
      link = &modifier->next;
    }
  }
}

}  // namespace

extern "C" {

void expandFuzzySet(struct fuzzy_value *fv)
{
  int n = fv->n;
  if (n < 2) return;
  // Worst case: each segment gains nine inner points. Three points make two segments, so 9 * 2 + 3
  // = 21 slots.
  int room = (kMostPieces - 1) * (n - 1) + n;
  double *x = FgetArray(room);
  double *y = FgetArray(room);
  int m = 0;
  x[m] = fv->x[0];
  y[m++] = fv->y[0];
  for (int i = 1; i < n; i++) {
    double x0 = fv->x[i - 1], y0 = fv->y[i - 1], x1 = fv->x[i], y1 = fv->y[i];
    // A vertical edge is passed over, as it has no width to spread inner points across.
    if (x0 != x1) {
      double rise = fabs(y1 - y0);
      // A rise of 0.25 makes 3 pieces. Taking off the tolerance keeps a rise of 0.3 at 3 pieces
      // even if rounding puts the quotient slightly above 3.
      int pieces = (int) ceil(rise / kExpansionStep - FUZZY_TOLERANCE);
      if (pieces > kMostPieces) pieces = kMostPieces;
      if (pieces > 1) {
        double xStep = (x1 - x0) / pieces;
        double yStep = ((y1 >= y0) ? rise : -rise) / pieces;
        double xj = x0, yj = y0;
        for (int j = 1; j < pieces; j++) {
          xj += xStep;
          yj += yStep;
          x[m] = xj;
          y[m++] = yj;
        }
      }
    }
    // The original corner is stored, not the running sum, so rounding in the steps does not move
    // it.
    x[m] = x1;
    y[m++] = y1;
  }
  FrtnArray(fv->x, fv->maxn);
  FrtnArray(fv->y, fv->maxn);
  fv->x = x;
  fv->y = y;
  fv->maxn = room;
  fv->n = m;
  CompactFuzzyValue(fv);
}

void initFuzzyModifierList(void)
{
  // The order of these calls is free, because AddFuzzyModifier sorts by name.
  AddFuzzyModifier("not", NotModifier, NULL, NULL);
  AddFuzzyModifier("very", VeryModifier, NULL, NULL);
  AddFuzzyModifier("more-or-less", MoreOrLessModifier, NULL, NULL);
  AddFuzzyModifier("somewhat", SomewhatModifier, NULL, NULL);
  AddFuzzyModifier("norm", NormModifier, NULL, NULL);
  AddFuzzyModifier("intensify", IntensifyModifier, NULL, NULL);
  AddFuzzyModifier("plus", PlusModifier, NULL, NULL);
  AddFuzzyModifier("slightly", SlightlyModifier, NULL, NULL);
  AddFuzzyModifier("extremely", ExtremelyModifier, NULL, NULL);
  AddFuzzyModifier("above", AboveModifier, NULL, NULL);
  AddFuzzyModifier("below", BelowModifier, NULL, NULL);
  AddClearFunction("FuzzyModifiers", ClearFuzzyModifiers, 2001);
}

/* Names are kept in lower case, since lookups lower the name they are
   asked for. */
int AddFuzzyModifier(const char *name, void (*cFunction)(struct fuzzy_value *),
                     struct FunctionDefinition *userFunction,
                     struct deffunctionStruct *deffunction)
{
  std::string lowered = Lowered(name);
  struct fuzzyModifier **link = &FuzzyModifierList;
  while ((*link != NULL) && (strcmp((*link)->name, lowered.c_str()) < 0)) link = &(*link)->next;
  // Names are unique across built-ins and user modifiers, so a built-in cannot be replaced. The
  // test comes before any allocation, so a refusal leaves nothing to undo.
  if ((*link != NULL) && (strcmp((*link)->name, lowered.c_str()) == 0)) return FALSE;
  struct fuzzyModifier *modifier = get_struct(fuzzyModifier);
  modifier->name = static_cast<char *>(gm2(lowered.size() + 1));
  memcpy(modifier->name, lowered.c_str(), lowered.size() + 1);
  modifier->cFunction = cFunction;
  modifier->userFunction = userFunction;
  modifier->deffunction = deffunction;
  modifier->next = *link;
  *link = modifier;
  // Holds the deffunction as busy for as long as the list points to it.
  if ((deffunction != NULL) && (PrimitivesArray[DEFFUNCTION_CALL] != NULL))
    (*PrimitivesArray[DEFFUNCTION_CALL]->incrementBusyCount)(deffunction);
  return TRUE;
}

void RemoveFuzzyModifier(const char *name)
{
  std::string lowered = Lowered(name);
  for (struct fuzzyModifier **link = &FuzzyModifierList; *link != NULL; link = &(*link)->next) {
    struct fuzzyModifier *modifier = *link;
    // Built-ins are passed over, and a name that matches no user modifier leaves the list
    // unchanged without a message.
    if ((modifier->cFunction == NULL) && (strcmp(modifier->name, lowered.c_str()) == 0)) {
      *link = modifier->next;
      FreeModifier(modifier);
      return;
    }
  }
}

struct fuzzyModifier *FindModifier(const char *name)
{
  std::string lowered = Lowered(name);
  // Returns the list's own entry, not a copy, so the pointer is good only until that modifier is
  // removed or cleared.
  for (struct fuzzyModifier *modifier = FuzzyModifierList; modifier != NULL; modifier = modifier->next) {
    if (strcmp(modifier->name, lowered.c_str()) == 0) return modifier;
  }
  return NULL;
}

// Changes fv in place; a caller that still needs the original must copy it first, as
// SlightlyModifier does.
int executeModifyFunction(struct fuzzy_value *fv, struct fuzzyModifier *modifier)
{
  if (modifier->cFunction != NULL) {
    (*modifier->cFunction)(fv);
    return TRUE;
  }
  return ApplyUserModifier(fv, modifier->userFunction, modifier->deffunction) ? TRUE : FALSE;
}

void AddFuzzyModifierFunction(void)
{
  DATA_OBJECT modifierName, functionName;
  if (ArgCountCheck("add-fuzzy-modifier", EXACTLY, 2) == -1) {
    SetEvaluationError(TRUE);
    return;
  }
  if (!ArgTypeCheck("add-fuzzy-modifier", 1, SYMBOL, &modifierName)) return;
  if (!ArgTypeCheck("add-fuzzy-modifier", 2, SYMBOL, &functionName)) return;
  const char *name = ValueToString(functionName.value);

  // A deffunction takes precedence over a language function of the same name.
  struct deffunctionStruct *deffunction = LookupDeffunctionInScope(name);
  struct FunctionDefinition *userFunction = NULL;
  if (deffunction != NULL) {
    if (!DeffunctionTakesOneArgument(deffunction)) {
      PrintVORLA(WERROR, "Function add-fuzzy-modifier (modifier function requires exactly 1 arg)");
      return;
    }
    struct expr *saved = CurrentExpression;
    // A trial call with 0.0 checks the answer type before anything is added. The deffunction
    // really runs, so its side effects happen here too.
    struct expr *call = GenConstant(DEFFUNCTION_CALL, deffunction);
    call->argList = GenConstant(FLOAT, AddDouble(0.0));
    CurrentExpression = call;
    DATA_OBJECT result;
    int ok = (*PrimitivesArray[DEFFUNCTION_CALL]->evaluateFunction)(deffunction, &result);
    CurrentExpression = saved;
    ReturnExpression(call);
    if (!ok || (result.type != FLOAT)) {
      PrintVORLA(WERROR, "Function add-fuzzy-modifier (modifier function must accept and return FLOAT)");
      return;
    }
  } else {
    userFunction = FindFunction(name);
    if (userFunction == NULL) {
      PrintVORLA(WERROR, "Function add-fuzzy-modifier (undefined modifier function)\n");
      return;
    }
    const char *restrictions = userFunction->restrictions;
    // These strings ask for exactly one argument of a floating-point or general number type, which
    // is what ApplyUserModifier passes.
    bool restrictionOk = (restrictions != NULL) &&
                         ((strcmp(restrictions, "11f") == 0) || (strcmp(restrictions, "11d") == 0) ||
                          (strcmp(restrictions, "11n") == 0));
    if (!restrictionOk || ((userFunction->returnType != 'f') && (userFunction->returnType != 'd'))) {
      PrintVORLA(WERROR, "Function add-fuzzy-modifier (incorrect function type in arg 2)\n");
      return;
    }
  }
  if (!AddFuzzyModifier(ValueToString(modifierName.value), NULL, userFunction, deffunction)) {
    PrintVORLA(WERROR, "add-fuzzy-modifier (modifier of same name already added\n");
    SetEvaluationError(TRUE);
  }
}

void RemoveFuzzyModifierFunction(void)
{
  DATA_OBJECT modifierName;
  if (ArgCountCheck("remove-fuzzy-modifier", EXACTLY, 1) == -1) return;
  if (!ArgTypeCheck("remove-fuzzy-modifier", 1, SYMBOL, &modifierName)) return;
  RemoveFuzzyModifier(ValueToString(modifierName.value));
}

}  // extern "C"
