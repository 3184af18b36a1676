/*
 * prdctfun.cpp: the predicate functions. The connectives and identity
 * tests evaluate their own arguments so that they can stop early; the
 * numeric comparisons fetch through GetNumericArgument; the type predicates
 * test the type code of their one evaluated argument.
 */
#include "prdctfun.h"

#include "argacces.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "multifld.h"
#include "symbol.h"

namespace {

// Only the symbol itself counts as false. The integer 0, an empty multifield and a string with the
// same text all count as true in the connectives.
inline bool IsFalseSymbol(const DATA_OBJECT &value) {
  return GetType(value) == SYMBOL && GetValue(value) == VORLAFalseSymbol;
}

// Two values are identical when their types agree and they hold the same
// atom or object; multifield ranges compare field by field.
bool Identical(const DATA_OBJECT &a, const DATA_OBJECT &b) {
  // Types are not converted, so the integer 3 and the float 3.0 are not identical, although the
  // numeric = finds them equal.
  if (GetType(a) != GetType(b)) return false;
  // Comparing addresses is enough for atoms because equal ones share one table entry.
  if (GetType(a) != MULTIFIELD) return GetValue(a) == GetValue(b);
  // Both ends are inclusive: begin 2 and end 4 make 3 fields, and an empty range has its end one
  // below its begin, giving 0. Two empty ranges skip the loop and are identical.
  long lengthA = a.end - a.begin + 1;
  long lengthB = b.end - b.begin + 1;
  if (lengthA != lengthB) return false;
  struct multifield *ma = (struct multifield *) GetValue(a);
  struct multifield *mb = (struct multifield *) GetValue(b);
  for (long i = 0; i < lengthA; i++) {
    // The index is added to each range's own begin, so equal pieces at different places in their
    // multifields still match.
    if (GetMFType(ma, a.begin + i) != GetMFType(mb, b.begin + i)) return false;
    if (GetMFValue(ma, a.begin + i) != GetMFValue(mb, b.begin + i)) return false;
  }
  return true;
}

// Each later argument is compared with the first only, so (neq 1 2 2) is TRUE although its last
// two agree. The first mismatch with wantEqual ends the test, and the arguments after it are not
// evaluated.
int IdentityTest(bool wantEqual) {
  struct expr *arg = CurrentExpression->argList;
  if (arg == NULL) return FALSE;
  DATA_OBJECT first;
  EvaluateExpression(arg, &first);
  for (arg = arg->nextArg; arg != NULL; arg = arg->nextArg) {
    DATA_OBJECT next;
    EvaluateExpression(arg, &next);
    if (Identical(first, next) != wantEqual) return FALSE;
  }
  return TRUE;
}

// One value per operator, so that NumericComparison can serve them all and tell the chained
// relations from the other two.
enum class Relation { LessOrEqual, GreaterOrEqual, Less, Greater, Equal, NotEqual };

// Written once for both number types. Holds picks the instance, and so decides whether the
// comparison is exact or made in floating point.
template <typename Number>
bool HoldsFor(Relation relation, Number x, Number y) {
  switch (relation) {
    case Relation::LessOrEqual: return x <= y;
    case Relation::GreaterOrEqual: return x >= y;
    case Relation::Less: return x < y;
    case Relation::Greater: return x > y;
    case Relation::Equal: return x == y;
    case Relation::NotEqual: return x != y;
  }
  return false;
}

// Whether the relation holds between two numbers: compared as integers when
// both are integers, else as doubles. Each relation is tested as itself, so
// a NaN (the result of (- (exp 1000) (exp 1000))) is unequal to every
// number, itself included, and neither smaller nor greater than any.
bool Holds(Relation relation, const DATA_OBJECT &a, const DATA_OBJECT &b) {
  // Two integers are never converted: large ones that differ could round to the same double and
  // wrongly compare as equal.
  if (GetType(a) == INTEGER && GetType(b) == INTEGER)
    return HoldsFor<VORLA_INT>(relation, DOToLong(a), DOToLong(b));
  double x = (GetType(a) == FLOAT) ? DOToDouble(a) : static_cast<double>(DOToLong(a));
  double y = (GetType(b) == FLOAT) ? DOToDouble(b) : static_cast<double>(DOToLong(b));
  return HoldsFor<double>(relation, x, y);
}

// Ordering relations chain (each argument against the one before it);
// = and <> compare every later argument with the first.
int NumericComparison(const char *functionName, Relation relation) {
  // (< 1 3 2) tests 1 < 3, then 3 < 2, and is FALSE. (<> 1 2 2) tests 1 against each 2 and is
  // TRUE, as the two later arguments are not compared with each other.
  bool chained = (relation != Relation::Equal && relation != Relation::NotEqual);
  struct expr *arg = CurrentExpression->argList;
  if (arg == NULL) return TRUE;
  DATA_OBJECT reference;
  // An argument that cannot be fetched as a number gives FALSE, so a caller cannot tell this from
  // a relation that does not hold.
  if (GetNumericArgument(arg, functionName, &reference, FALSE, 1) == FALSE) return FALSE;
  // The first argument was fetched as number 1, so the count passed along for the later ones
  // starts at 2.
  int position = 2;
  for (arg = arg->nextArg; arg != NULL; arg = arg->nextArg, position++) {
    DATA_OBJECT next;
    if (GetNumericArgument(arg, functionName, &next, FALSE, position) == FALSE) return FALSE;
    if (!Holds(relation, reference, next)) return FALSE;
    // Moving the reference is what makes the chain. For = and <> it stays on the first argument.
    if (chained) reference = next;
  }
  return TRUE;
}

// The shared shape of the type predicates: exactly one argument, then a
// test of its type code.
int TypeOfSingleArgument(const char *functionName, int *type) {
  // With a wrong argument count type is left unset, so the predicates must test the result before
  // they read it.
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) return FALSE;
  DATA_OBJECT arg;
  RtnUnknown(1, &arg);
  *type = GetType(arg);
  return TRUE;
}

// Serves oddp and evenp. Both answer FALSE when the count or type check fails, so one being FALSE
// does not prove the other TRUE.
int Parity(const char *functionName, bool wantOdd) {
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) return FALSE;
  DATA_OBJECT arg;
  if (ArgTypeCheck(functionName, 1, INTEGER, &arg) == FALSE) return FALSE;
  // The remainder of a negative odd number is negative, as in -3 % 2 == -1. Testing against 0
  // covers both signs, where a test for 1 would miss it.
  bool odd = (DOToLong(arg) % 2) != 0;
  return (odd == wantOdd) ? TRUE : FALSE;
}

}  // namespace

extern "C" {

// Some names share a function: != with <>, wordp with symbolp, sequencep with multifieldp. The
// shared function passes on one fixed name, so a check made for != is reported under <>.
void PredicateFunctionDefinitions(void) {
  DefineFunction2("not", 'b', PTIF NotFunction, "NotFunction", "11");
  DefineFunction2("and", 'b', PTIF AndFunction, "AndFunction", "2*");
  DefineFunction2("or", 'b', PTIF OrFunction, "OrFunction", "2*");
  DefineFunction2("eq", 'b', PTIF EqFunction, "EqFunction", "2*");
  DefineFunction2("neq", 'b', PTIF NeqFunction, "NeqFunction", "2*");
  DefineFunction2("<=", 'b', PTIF LessThanOrEqualFunction, "LessThanOrEqualFunction", "2*n");
  DefineFunction2(">=", 'b', PTIF GreaterThanOrEqualFunction, "GreaterThanOrEqualFunction", "2*n");
  DefineFunction2("<", 'b', PTIF LessThanFunction, "LessThanFunction", "2*n");
  DefineFunction2(">", 'b', PTIF GreaterThanFunction, "GreaterThanFunction", "2*n");
  DefineFunction2("=", 'b', PTIF NumericEqualFunction, "NumericEqualFunction", "2*n");
  DefineFunction2("<>", 'b', PTIF NumericNotEqualFunction, "NumericNotEqualFunction", "2*n");
  DefineFunction2("!=", 'b', PTIF NumericNotEqualFunction, "NumericNotEqualFunction", "2*n");
  DefineFunction2("symbolp", 'b', PTIF SymbolpFunction, "SymbolpFunction", "11");
  DefineFunction2("wordp", 'b', PTIF SymbolpFunction, "SymbolpFunction", "11");
  DefineFunction2("stringp", 'b', PTIF StringpFunction, "StringpFunction", "11");
  DefineFunction2("lexemep", 'b', PTIF LexemepFunction, "LexemepFunction", "11");
  DefineFunction2("numberp", 'b', PTIF NumberpFunction, "NumberpFunction", "11");
  DefineFunction2("integerp", 'b', PTIF IntegerpFunction, "IntegerpFunction", "11");
  DefineFunction2("floatp", 'b', PTIF FloatpFunction, "FloatpFunction", "11");
  DefineFunction2("oddp", 'b', PTIF OddpFunction, "OddpFunction", "11i");
  DefineFunction2("evenp", 'b', PTIF EvenpFunction, "EvenpFunction", "11i");
  DefineFunction2("multifieldp", 'b', PTIF MultifieldpFunction, "MultifieldpFunction", "11");
  DefineFunction2("sequencep", 'b', PTIF MultifieldpFunction, "MultifieldpFunction", "11");
  DefineFunction2("pointerp", 'b', PTIF PointerpFunction, "PointerpFunction", "11");
  DefineFunction2("fuzzyvaluep", 'b', PTIF FuzzyvaluepFunction, "FuzzyvaluepFunction", "11");
}

// Answers TRUE for the false symbol alone. An evaluation error gives FALSE, so a failed argument
// is not taken for a negated one.
int NotFunction(void) {
  struct expr *arg = CurrentExpression->argList;
  if (arg == NULL) return FALSE;
  DATA_OBJECT value;
  if (EvaluateExpression(arg, &value)) return FALSE;
  return IsFalseSymbol(value) ? TRUE : FALSE;
}

// Stops at the first false argument or evaluation error, so later arguments, and any side effects
// they have, are skipped. TRUE means that each argument was evaluated and none was false.
int AndFunction(void) {
  for (struct expr *arg = CurrentExpression->argList; arg != NULL; arg = arg->nextArg) {
    DATA_OBJECT value;
    if (EvaluateExpression(arg, &value)) return FALSE;
    if (IsFalseSymbol(value)) return FALSE;
  }
  return TRUE;
}

// Stops at the first argument that is not false. An evaluation error also ends it, with FALSE,
// even if a later argument would have been true.
int OrFunction(void) {
  for (struct expr *arg = CurrentExpression->argList; arg != NULL; arg = arg->nextArg) {
    DATA_OBJECT value;
    if (EvaluateExpression(arg, &value)) return FALSE;
    if (!IsFalseSymbol(value)) return TRUE;
  }
  return FALSE;
}

// Passing true asks that each later argument match the first; NeqFunction passes false to ask that
// each differ from it.
int EqFunction(void) { return IdentityTest(true); }

int NeqFunction(void) { return IdentityTest(false); }

int LessThanOrEqualFunction(void) { return NumericComparison("<=", Relation::LessOrEqual); }
int GreaterThanOrEqualFunction(void) { return NumericComparison(">=", Relation::GreaterOrEqual); }
int LessThanFunction(void) { return NumericComparison("<", Relation::Less); }
int GreaterThanFunction(void) { return NumericComparison(">", Relation::Greater); }
int NumericEqualFunction(void) { return NumericComparison("=", Relation::Equal); }
int NumericNotEqualFunction(void) { return NumericComparison("<>", Relation::NotEqual); }

// A string is not a symbol here, even when its text is the same. LexemepFunction accepts both.
int SymbolpFunction(void) {
  int type;
  if (!TypeOfSingleArgument("symbolp", &type)) return FALSE;
  return type == SYMBOL;
}

int StringpFunction(void) {
  int type;
  if (!TypeOfSingleArgument("stringp", &type)) return FALSE;
  return type == STRING;
}

int LexemepFunction(void) {
  int type;
  if (!TypeOfSingleArgument("lexemep", &type)) return FALSE;
  return type == SYMBOL || type == STRING;
}

// Goes by the type code alone, so a string that spells a number is not a number.
int NumberpFunction(void) {
  int type;
  if (!TypeOfSingleArgument("numberp", &type)) return FALSE;
  return type == INTEGER || type == FLOAT;
}

int IntegerpFunction(void) {
  int type;
  if (!TypeOfSingleArgument("integerp", &type)) return FALSE;
  return type == INTEGER;
}

int FloatpFunction(void) {
  int type;
  if (!TypeOfSingleArgument("floatp", &type)) return FALSE;
  return type == FLOAT;
}

int OddpFunction(void) { return Parity("oddp", true); }

int EvenpFunction(void) { return Parity("evenp", false); }

// An empty multifield has this type code as well, so the length plays no part.
int MultifieldpFunction(void) {
  int type;
  if (!TypeOfSingleArgument("multifieldp", &type)) return FALSE;
  return type == MULTIFIELD;
}

int PointerpFunction(void) {
  int type;
  if (!TypeOfSingleArgument("pointerp", &type)) return FALSE;
  return type == EXTERNAL_ADDRESS;
}

int FuzzyvaluepFunction(void) {
  int type;
  if (!TypeOfSingleArgument("fuzzyvaluep", &type)) return FALSE;
  return type == FUZZY_VALUE;
}

}  // extern "C"
