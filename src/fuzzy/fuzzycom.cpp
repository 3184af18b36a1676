/*
 * fuzzycom.cpp: the fuzzy extension's language functions: the universe and
 * point accessors, membership at a point, union, intersection and
 * modification of fuzzy values, the fuzzy value of a fact slot, the
 * create-fuzzy-value function with its parser, and the three settings.
 * Every function checks its arguments again at run time, names itself in
 * its messages and answers its neutral value when it refuses.
 */
#include "fuzzycom.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "defuzzy.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "fuzzydef.h"
#include "fuzzylv.h"
#include "fuzzymod.h"
#include "fuzzypsr.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

/* Room of the get-fs text: this much per point, and this much more. */
constexpr size_t kPointText = 33;
// A point such as "(0.500, 1.000) " takes 15 characters, so ordinary points stay well under their
// share and only very large coordinates use it up.
constexpr size_t kExtraText = 50;

// The neutral answer of the accessors that return a symbol.
void *EmptySymbol() { return AddSymbol(""); }

/* The fact an INTEGER index or a FACT_ADDRESS designates, or none after a
   message naming the kind of item looked for. */
struct fact *ArgumentFact(struct dataObject *argument, const char *functionName, long position,
                          const char *kind)
{
  // An address is taken as it stands, without a search of the fact list.
  if (argument->type == FACT_ADDRESS) return static_cast<struct fact *>(argument->value);
  // Everything that is not an address is read as an integer here, so callers must have checked the
  // type before.
  long index = (long) ValueToLong(argument->value);
  if (index < 0) {
    ExpectedTypeError1(functionName, position, "fact-index must be positive");
    return NULL;
  }
  // The index is matched by walking the fact list from its start, so the cost grows with the
  // number of facts; an address avoids it.
  for (struct fact *walk = static_cast<struct fact *>(GetNextFact(NULL)); walk != NULL;
       walk = static_cast<struct fact *>(GetNextFact(walk))) {
    if (walk->factIndex == index) return walk;
  }
  char name[48];
  snprintf(name, sizeof(name), "f-%ld", index);
  CantFindItemErrorMessage(kind, name);
  return NULL;
}

// Accepts only a fact whose deftemplate is itself a fuzzy one. A fact that merely has a fuzzy slot
// among others is refused here and is reached through get-fuzzy-slot instead.
struct deftemplate *FuzzyTemplateOfFact(struct fact *theFact, bool report)
{
  struct deftemplate *owner = theFact->whichDeftemplate;
  if ((owner != NULL) && (owner->fuzzyTemplate != NULL)) return owner;
  if (report) {
    char name[64];
    snprintf(name, sizeof(name), "f-%ld (or NOT a fuzzy fact)", theFact->factIndex);
    CantFindItemErrorMessage("fact", name);
  }
  return NULL;
}

/* The deftemplate a name designates from the current module, or none
   (after the ambiguity message when it is visible more than once). */
struct deftemplate *NamedDeftemplate(const char *name, bool *ambiguous)
{
  *ambiguous = false;
  // A name with a module separator says where to look, so it is searched directly and cannot come
  // out ambiguous here.
  if (FindModuleSeparator(name) != 0) return static_cast<struct deftemplate *>(FindDeftemplate(name));
  int count = 0;
  void *found = FindImportedConstruct("deftemplate", NULL, name, &count, TRUE, NULL);
  // The flag tells the caller that a message has already been printed. A NULL with the flag false
  // means the name was not found, and reporting that is left to the caller.
  if (count > 1) {
    AmbiguousReferenceErrorMessage("deftemplate", name);
    *ambiguous = true;
    return NULL;
  }
  return static_cast<struct deftemplate *>(found);
}

/* The fuzzy value of the only argument of a one-argument accessor. */
struct fuzzy_value *OnlyFuzzyArgument(const char *functionName)
{
  // Unlike FuzzyValueArg, which only prints its message, this also raises the evaluation error, so
  // accessors built on it need only choose a neutral answer for NULL.
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) {
    SetEvaluationError(TRUE);
    return NULL;
  }
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  struct fuzzy_value *fv = FuzzyValueArg(&argument, functionName, 1);
  if (fv == NULL) SetEvaluationError(TRUE);
  return fv;
}

// The counterpart of OnlyFuzzyArgument for functions that need just the universe; it therefore
// also takes the name of a fuzzy deftemplate, with no fuzzy value at hand.
struct fuzzyLv *OnlyLvArgument(const char *functionName)
{
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) {
    SetEvaluationError(TRUE);
    return NULL;
  }
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  struct fuzzyLv *lv = FuzzyLvArg(&argument, functionName, 1);
  if (lv == NULL) SetEvaluationError(TRUE);
  return lv;
}

/* "(x, y) " for every point; a text that outgrows its room ends with
   " ... " after a message. */
std::string PointsText(struct fuzzy_value *fv)
{
  // The room is a limit on the text, not a buffer size, since the string grows by itself. Three
  // points may use 3 * 33 + 50 = 149 characters.
  size_t room = kPointText * (size_t) fv->n + kExtraText;
  std::string text;
  char point[768];
  for (int i = 0; i < fv->n; i++) {
    int length = snprintf(point, sizeof(point), "(%.3f, %.3f) ", fv->x[i], fv->y[i]);
    // Two limits apply: the text before point i may not exceed 33 * i characters, and the text
    // with this point and a terminator has to fit the whole room. Either one ends the list early,
    // so a cut text holds only the leading points.
    if ((text.size() > kPointText * (size_t) i) || (text.size() + (size_t) length + 1 > room)) {
      text += " ... ";
      PrintVORLA(WERROR, "Internal Problem *****\nString space exceeded in fs_to_string (FUZZYCOM)\n");
      break;
    }
    text += point;
  }
  return text;
}

// Serves both get-fs-x and get-fs-y, so the two share their checks and differ only in the message
// and the array read.
double PointCoordinate(const char *functionName, bool wantX)
{
  if (ArgCountCheck(functionName, EXACTLY, 2) == -1) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  struct fuzzy_value *fv = FuzzyValueArg(&argument, functionName, 1);
  if (fv == NULL) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  if (!ArgTypeCheck(functionName, 2, INTEGER_OR_FLOAT, &argument)) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  // A float index is cut towards zero: 1.9 reads point 1, and -0.5 becomes 0 and passes the range
  // check.
  long index = (argument.type == INTEGER) ? (long) ValueToLong(argument.value)
                                          : (long) ValueToDouble(argument.value);
  // Points count from 0, so a set of three points accepts 0, 1 and 2.
  if ((index < 0) || (index >= fv->n)) {
    PrintVORLA(WERROR, wantX ? "Function get-fs-x, index out of range\n" : "Function get-fs-y, index out of range\n");
    SetEvaluationError(TRUE);
    return 0.0;
  }
  return wantX ? fv->x[index] : fv->y[index];
}

/* The two FUZZY_VALUE arguments of union and intersection; the second must
   belong to the first's deftemplate. */
bool SetOperands(const char *functionName, struct fuzzy_value **first, struct fuzzy_value **second)
{
  if (ArgCountCheck(functionName, EXACTLY, 2) == -1) {
    SetEvaluationError(TRUE);
    return false;
  }
  DATA_OBJECT a, b;
  // The second argument is looked at only when the first has the right type, so one call reports
  // at most one wrong type.
  if (!ArgTypeCheck(functionName, 1, FUZZY_VALUE, &a) || !ArgTypeCheck(functionName, 2, FUZZY_VALUE, &b)) {
    SetEvaluationError(TRUE);
    return false;
  }
  *first = ValueToFuzzyValue(a.value);
  *second = ValueToFuzzyValue(b.value);
  // The points of two deftemplates may lie on different universes, so their x values could not be
  // compared. The outputs are already written at this point and mean nothing when the answer is
  // false.
  if ((*second)->whichDeftemplate != (*first)->whichDeftemplate) {
    ExpectedTypeError1(functionName, 2, "fuzzy value (with same fuzzy template as arg #1)");
    SetEvaluationError(TRUE);
    return false;
  }
  return true;
}

/* Names a union or intersection "[ a ] OR [ b ]" or "[ a ] AND [ b ]". */
void NameCombination(struct fuzzy_value *result, struct fuzzy_value *a, struct fuzzy_value *b,
                     const char *keyword)
{
  // Operand names go in as they are, so combinations nest: "[ [ a ] OR [ b ] ] AND [ c ]". An
  // operand without a name leaves its brackets empty.
  std::string name = "[ ";
  name += (a->name != NULL) ? a->name : "";
  name += " ] ";
  name += keyword;
  name += " [ ";
  name += (b->name != NULL) ? b->name : "";
  name += " ]";
  SetFuzzyValueName(result, name.c_str());
}

}  // namespace

extern "C" {

// The letter after each name has to agree with the C function's return type: d for double, w for a
// symbol, F for a fuzzy value, v for none. The leading digits of the last string give the least
// and greatest argument count and should stay in step with the count each function checks for
// itself.
void DeffuzzyCommands(void)
{
  DefineFunction2("moment-defuzzify", 'd', PTIF MomentDefuzzifyFunction, "MomentDefuzzifyFunction", "11Z");
  DefineFunction2("maximum-defuzzify", 'd', PTIF MaximumDefuzzifyFunction, "MaximumDefuzzifyFunction", "11Z");
  DefineFunction2("get-u", 'w', PTIF GetUFunction, "GetUFunction", "11Z");
  DefineFunction2("get-u-from", 'd', PTIF GetUFromFunction, "GetUFromFunction", "11Z");
  DefineFunction2("get-u-to", 'd', PTIF GetUToFunction, "GetUToFunction", "11Z");
  DefineFunction2("get-u-units", 'w', PTIF GetUUnitsFunction, "GetUUnitsFunction", "11Z");
  DefineFunction2("get-fs", 'w', PTIF GetFsFunction, "GetFsFunction", "11Z");
  DefineFunction2("get-fs-lv", 'w', PTIF GetFsLvFunction, "GetFsLvFunction", "11Z");
  DefineFunction2("get-fs-template", 'w', PTIF GetFsTemplateFunction, "GetFsTemplateFunction", "11Z");
  DefineFunction2("get-fs-value", 'd', PTIF GetFsValueFunction, "GetFsValueFunction", "22*Zn");
  DefineFunction2("get-fs-length", 'i', PTIF GetFsLengthFunction, "GetFsLengthFunction", "11Z");
  DefineFunction2("get-fs-x", 'd', PTIF GetFsXFunction, "GetFsXFunction", "22*Zi");
  DefineFunction2("get-fs-y", 'd', PTIF GetFsYFunction, "GetFsYFunction", "22*Zi");
  DefineFunction2("add-fuzzy-modifier", 'v', PTIF AddFuzzyModifierFunction, "AddFuzzyModifierFunction", "22*ww");
  DefineFunction2("remove-fuzzy-modifier", 'v', PTIF RemoveFuzzyModifierFunction, "RemoveFuzzyModifierFunction", "11*w");
  DefineFunction2("set-fuzzy-inference-type", 'v', PTIF SetFuzzyInferenceTypeFunction, "SetFuzzyInferenceTypeFunction", "11*w");
  DefineFunction2("get-fuzzy-inference-type", 'w', PTIF GetFuzzyInferenceTypeFunction, "GetFuzzyInferenceTypeFunction", "00");
  DefineFunction2("set-fuzzy-display-precision", 'v', PTIF SetFuzzyDisplayPrecisionFunction, "SetFuzzyDisplayPrecisionFunction", "11*l");
  DefineFunction2("get-fuzzy-display-precision", 'l', PTIF GetFuzzyDisplayPrecisionFunction, "GetFuzzyDisplayPrecisionFunction", "00");
  DefineFunction2("plot-fuzzy-value", 'v', PTIF PlotFuzzyValueFunction, "PlotFuzzyValueFunction", "5*ZkkggZ");
  DefineFunction2("set-alpha-value", 'v', PTIF SetAlphaValueFunction, "SetAlphaValueFunction", "11n");
  DefineFunction2("get-alpha-value", 'd', PTIF GetAlphaValueFunction, "GetAlphaValueFunction", "00");
  DefineFunction2("get-fuzzy-slot", 'F', PTIF GetFuzzySlotFunction, "GetFuzzySlotFunction", "12*zw");
  // No argument pattern is given here because the text after the name is no ordinary argument
  // list; the parser registered below reads it.
  DefineFunction2("create-fuzzy-value", 'F', PTIF CreateFuzzyValueFunction, "CreateFuzzyValueFunction", NULL);
  DefineFunction2("fuzzy-union", 'F', PTIF FuzzyUnionFunction, "FuzzyUnionFunction", "22*FF");
  DefineFunction2("fuzzy-intersection", 'F', PTIF FuzzyIntersectionFunction, "FuzzyIntersectionFunction", "22*FF");
  DefineFunction2("fuzzy-modify", 'F', PTIF FuzzyModifyFunction, "FuzzyModifyFunction", "22*Fw");
  DefineFunction2("is-defuzzify-value-valid", 'b', PTIF IsDefuzzifyValueValidFunction, "IsDefuzzifyValueValidFunction", "00");
  AddFunctionParser("create-fuzzy-value", ParseCreateFuzzyValue);
}

// The answer is the fact's or argument's own value, not a copy, so callers may read it but must
// copy it before changing it, as fuzzy-modify does. NULL comes after a message, but raising the
// evaluation error is left to the caller.
struct fuzzy_value *FuzzyValueArg(struct dataObject *argument, const char *functionName, long position)
{
  if ((argument->type == INTEGER) || (argument->type == FACT_ADDRESS)) {
    struct fact *theFact = ArgumentFact(argument, functionName, position, "fuzzy fact");
    if ((theFact == NULL) || (FuzzyTemplateOfFact(theFact, true) == NULL)) return NULL;
    // A fact of a fuzzy deftemplate keeps its set in field 0; the test above makes sure that this
    // is such a fact.
    return ValueToFuzzyValue(theFact->theProposition.theFields[0].value);
  }
  if (argument->type == FUZZY_VALUE) return ValueToFuzzyValue(argument->value);
  ExpectedTypeError1(functionName, position, "fact-index/fact-address of fuzzy fact or FUZZY_VALUE");
  return NULL;
}

// Two routes lead to a universe: a fuzzy value or fact goes through its deftemplate, a symbol is
// looked up as a deftemplate name. As with FuzzyValueArg, the caller raises the evaluation error.
struct fuzzyLv *FuzzyLvArg(struct dataObject *argument, const char *functionName, long position)
{
  static const char *const kExpected =
      "fact-index/fact-address of \nfuzzy fact, fuzzy deftemplate name, or FUZZY_VALUE\n"
      "(fuzzy deftemplate name may be out of scope)";
  if ((argument->type == INTEGER) || (argument->type == FACT_ADDRESS) || (argument->type == FUZZY_VALUE)) {
    struct fuzzy_value *fv = FuzzyValueArg(argument, functionName, position);
    if ((fv == NULL) || (fv->whichDeftemplate == NULL)) return NULL;
    return fv->whichDeftemplate->fuzzyTemplate;
  }
  if (argument->type == SYMBOL) {
    const char *name = ValueToString(argument->value);
    bool ambiguous;
    struct deftemplate *owner = NamedDeftemplate(name, &ambiguous);
    // NamedDeftemplate has already reported the ambiguity; a second message would only repeat the
    // refusal.
    if (ambiguous) return NULL;
    if (owner == NULL) {
      ExpectedTypeError1(functionName, position, kExpected);
      return NULL;
    }
    // The name exists but belongs to an ordinary deftemplate, which has no universe; this gets a
    // message different from that for an unknown name.
    if (owner->fuzzyTemplate == NULL) {
      CantFindItemErrorMessage("fuzzy fact", name);
      return NULL;
    }
    return owner->fuzzyTemplate;
  }
  ExpectedTypeError1(functionName, position, kExpected);
  return NULL;
}

// A universe from 0 to 100 with units C reads "0.00 - 100.00 C"; without units the text ends after
// the upper bound.
void *GetUFunction(void)
{
  struct fuzzyLv *lv = OnlyLvArgument("get-u");
  if (lv == NULL) return EmptySymbol();
  /* a bound of 1e308 takes over 300 characters, and units may be long */
  char bounds[768];
  snprintf(bounds, sizeof(bounds), "%.2f - %.2f", lv->from, lv->to);
  std::string text = bounds;
  if (lv->units != NULL) text += std::string(" ") + ValueToString(lv->units);
  return AddSymbol(text.c_str());
}

double GetUFromFunction(void)
{
  // The 0.0 after a refusal can also be a genuine bound; only the evaluation error tells the two
  // apart.
  struct fuzzyLv *lv = OnlyLvArgument("get-u-from");
  return (lv != NULL) ? lv->from : 0.0;
}

double GetUToFunction(void)
{
  struct fuzzyLv *lv = OnlyLvArgument("get-u-to");
  return (lv != NULL) ? lv->to : 0.0;
}

void *GetUUnitsFunction(void)
{
  struct fuzzyLv *lv = OnlyLvArgument("get-u-units");
  // Missing units are no error: the empty symbol is answered without a message, while a refused
  // argument has already raised the evaluation error.
  if ((lv == NULL) || (lv->units == NULL)) return EmptySymbol();
  return AddSymbol(ValueToString(lv->units));
}

void *GetFsFunction(void)
{
  struct fuzzy_value *fv = OnlyFuzzyArgument("get-fs");
  if (fv == NULL) return EmptySymbol();
  return AddSymbol(PointsText(fv).c_str());
}

void *GetFsLvFunction(void)
{
  struct fuzzy_value *fv = OnlyFuzzyArgument("get-fs-lv");
  if (fv == NULL) return EmptySymbol();
  return AddSymbol((fv->name != NULL) ? fv->name : "");
}

void *GetFsTemplateFunction(void)
{
  struct fuzzy_value *fv = OnlyFuzzyArgument("get-fs-template");
  if ((fv == NULL) || (fv->whichDeftemplate == NULL)) return EmptySymbol();
  return AddSymbol(GetDeftemplateName(fv->whichDeftemplate));
}

// Finds the pair of points around u and interpolates between them, once the flat parts outside the
// points and the points themselves have been dealt with. The order matters: each test removes a
// case that the final division could not handle.
double GetFsValueFunction(void)
{
  if (ArgCountCheck("get-fs-value", EXACTLY, 2) == -1) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  struct fuzzy_value *fv = FuzzyValueArg(&argument, "get-fs-value", 1);
  // The argument variable is reused for the second argument, which is possible because fv has
  // already been taken out of it.
  if ((fv == NULL) || (fv->whichDeftemplate == NULL) || !ArgTypeCheck("get-fs-value", 2, INTEGER_OR_FLOAT, &argument)) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  double u = (argument.type == INTEGER) ? (double) ValueToLong(argument.value) : ValueToDouble(argument.value);
  struct fuzzyLv *lv = fv->whichDeftemplate->fuzzyTemplate;
  // Written as a negated range test so that a NaN, for which both comparisons are false, is
  // refused too.
  if (!((u >= lv->from) && (u <= lv->to))) {
    PrintVORLA(WERROR, "Function get-fs-value, x value out of range\n");
    SetEvaluationError(TRUE);
    return 0.0;
  }
  int n = fv->n;
  // Beyond its outermost points the set stays constant, so the nearest point's height applies; a
  // single point gives one height everywhere.
  if ((n == 1) || (u < fv->x[0])) return fv->y[0];
  if (u > fv->x[n - 1]) return fv->y[n - 1];
  // The tests above leave x[0] <= u <= x[n - 1], so some neighbouring pair encloses u. The search
  // stops at the first such pair.
  int i = 1;
  while ((i < n) && !((fv->x[i - 1] <= u) && (u <= fv->x[i]))) i++;
  // With ordinary numbers a pair has been found by now; this keeps x[n] from being read if a
  // coordinate does not compare at all.
  if (i == n) {
    PrintVORLA(WERROR, "Function get-fs-value, internal problem, see system manager\n");
    SetEvaluationError(TRUE);
    return 0.0;
  }
  if ((u == fv->x[i - 1]) || (u == fv->x[i])) {
    /* on a vertical step the upper end counts */
    int k = (u == fv->x[i - 1]) ? i - 1 : i;
    // For (0, 0), (2, 0), (2, 1), (4, 0) and u = 2, k starts at 1, the first point on that x. The
    // scan covers points 1 and 2 and answers 1.
    double top = fv->y[k];
    for (; (k < n) && (fv->x[k] == u); k++) {
      if (fv->y[k] > top) top = fv->y[k];
    }
    return top;
  }
  // Here u lies strictly between two different x values, so the divisor is not zero. Between (2,
  // 0) and (6, 1), u = 3 gives 0 + 1 * 1 / 4 = 0.25.
  return fv->y[i - 1] + (fv->y[i] - fv->y[i - 1]) * (u - fv->x[i - 1]) / (fv->x[i] - fv->x[i - 1]);
}

int GetFsLengthFunction(void)
{
  struct fuzzy_value *fv = OnlyFuzzyArgument("get-fs-length");
  return (fv != NULL) ? fv->n : 0;
}

double GetFsXFunction(void) { return PointCoordinate("get-fs-x", true); }

double GetFsYFunction(void) { return PointCoordinate("get-fs-y", false); }

void SetFuzzyInferenceTypeFunction(void)
{
  DATA_OBJECT argument;
  if (ArgCountCheck("set-fuzzy-inference-type", EXACTLY, 1) == -1) return;
  if (!ArgTypeCheck("set-fuzzy-inference-type", 1, SYMBOL, &argument)) return;
  const char *name = ValueToString(argument.value);
  // Only the all-lower and all-upper spellings are known: "Max-Min" is refused, and a refused name
  // leaves the setting as it was.
  if ((strcmp(name, "max-min") == 0) || (strcmp(name, "MAX-MIN") == 0)) FuzzyInferenceType = MAX_MIN_INFERENCE;
  else if ((strcmp(name, "max-prod") == 0) || (strcmp(name, "MAX-PROD") == 0)) FuzzyInferenceType = MAX_PROD_INFERENCE;
  else PrintVORLA(WERROR, "Function set-fuzzy-inference-type (argument must be max-min or max-prod)\n");
}

void *GetFuzzyInferenceTypeFunction(void)
{
  return AddSymbol((FuzzyInferenceType == MAX_MIN_INFERENCE) ? "max-min" : "max-prod");
}

void SetFuzzyDisplayPrecisionFunction(void)
{
  DATA_OBJECT argument;
  if (ArgCountCheck("set-fuzzy-display-precision", EXACTLY, 1) == -1) return;
  if (!ArgTypeCheck("set-fuzzy-display-precision", 1, INTEGER, &argument)) return;
  long precision = (long) ValueToLong(argument.value);
  // Out-of-range precisions are clamped to 2..16 without a message: 20 becomes 16, and 1, 0 or a
  // negative number becomes 2. Clamping comes before the cast to int, so a huge value cannot be
  // cut to a wrong one.
  if (precision > 16) precision = 16;
  if (precision <= 1) precision = 2;
  FuzzyFloatPrecision = (int) precision;
}

VORLA_INT GetFuzzyDisplayPrecisionFunction(void) { return FuzzyFloatPrecision; }

void SetAlphaValueFunction(void)
{
  DATA_OBJECT argument;
  if (ArgCountCheck("set-alpha-value", EXACTLY, 1) == -1) return;
  if (!ArgTypeCheck("set-alpha-value", 1, INTEGER_OR_FLOAT, &argument)) return;
  double alpha = (argument.type == INTEGER) ? (double) ValueToLong(argument.value) : ValueToDouble(argument.value);
  // Both ends are allowed. Anything else, a NaN included, falls through to the message and leaves
  // the old alpha in force.
  if ((alpha >= 0.0) && (alpha <= 1.0)) {
    FuzzyAlphaValue = alpha;
    return;
  }
  PrintErrorMessage("Alpha Value ", 909, TRUE, "Expected Value in Range 0.0 to 1.0.\n");
}

double GetAlphaValueFunction(void)
{
  // A wrong argument count raises the evaluation error, yet the current setting is still the
  // answer.
  if (ArgCountCheck("get-alpha-value", EXACTLY, 0) == -1) SetEvaluationError(TRUE);
  return FuzzyAlphaValue;
}

// Goes through the named slot of a fact instead of field 0, so it also reaches fuzzy slots of
// ordinary deftemplates. Its refusals answer NULL without raising the evaluation error here,
// unlike those of create-fuzzy-value and fuzzy-modify.
struct fuzzy_value *GetFuzzySlotFunction(void)
{
  long count = ArgCountCheck("get-fuzzy-slot", AT_LEAST, 1);
  if (count == -1) return NULL;
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  if ((argument.type != INTEGER) && (argument.type != FACT_ADDRESS)) {
    ExpectedTypeError1("get-fuzzy-slot", 1, "fact-index/fact-address of fuzzy fact");
    return NULL;
  }
  struct fact *theFact = ArgumentFact(&argument, "get-fuzzy-slot", 1, "fact");
  if (theFact == NULL) return NULL;
  const char *slotName = NULL;
  if (count > 1) {
    DATA_OBJECT slot;
    if (!ArgTypeCheck("get-fuzzy-slot", 2, SYMBOL, &slot)) return NULL;
    slotName = ValueToString(slot.value);
  }
  DATA_OBJECT value;
  char quoted[512];
  // The quoted name serves only the messages, so a very long name is cut there while the lookup
  // uses the full one.
  snprintf(quoted, sizeof(quoted), "'%s'", (slotName != NULL) ? slotName : "");
  if (!GetFactSlot(theFact, slotName, &value)) {
    CantFindItemErrorMessage("fact slot", (slotName != NULL) ? quoted : "(no slot name specified)");
    return NULL;
  }
  // The slot exists but holds something else; the two messages separate a named slot from a fact
  // asked for without a slot name.
  if (value.type != FUZZY_VALUE) {
    if (slotName != NULL) CantFindItemErrorMessage("fuzzy slot (not Fuzzy Value)", quoted);
    else CantFindItemErrorMessage("fuzzy slot (not Fuzzy Deftemplate fact)", "");
    return NULL;
  }
  // The copy keeps the result independent of the fact, which goes on owning its own value.
  return CopyFuzzyValue(ValueToFuzzyValue(value.value));
}

// The work of building the set lies in ParseCreateFuzzyValue and the evaluation of the argument it
// attached. This checks the outcome and answers a copy, so each call yields a set of its own.
struct fuzzy_value *CreateFuzzyValueFunction(void)
{
  if (ArgCountCheck("create-fuzzy-value", EXACTLY, 1) == -1) {
    SetEvaluationError(TRUE);
    return NULL;
  }
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  if (argument.type != FUZZY_VALUE) {
    ExpectedTypeError1("create-fuzzy-value", 1, "fuzzy value");
    SetEvaluationError(TRUE);
    return NULL;
  }
  return CopyFuzzyValue(ValueToFuzzyValue(argument.value));
}

struct fuzzy_value *FuzzyUnionFunction(void)
{
  struct fuzzy_value *a, *b;
  if (!SetOperands("fuzzy-union", &a, &b)) return NULL;
  // The operands stay as they are; the combined set is a separate value, which is then given a
  // name made from theirs.
  struct fuzzy_value *result = funion(a, b);
  NameCombination(result, a, b, "OR");
  return result;
}

struct fuzzy_value *FuzzyIntersectionFunction(void)
{
  struct fuzzy_value *a, *b;
  if (!SetOperands("fuzzy-intersection", &a, &b)) return NULL;
  struct fuzzy_value *result = fintersect(a, b);
  NameCombination(result, a, b, "AND");
  return result;
}

struct fuzzy_value *FuzzyModifyFunction(void)
{
  if (ArgCountCheck("fuzzy-modify", EXACTLY, 2) == -1) {
    SetEvaluationError(TRUE);
    return NULL;
  }
  DATA_OBJECT value, name;
  if (!ArgTypeCheck("fuzzy-modify", 1, FUZZY_VALUE, &value)) {
    SetEvaluationError(TRUE);
    return NULL;
  }
  RtnUnknown(2, &name);
  if (name.type != SYMBOL) {
    ExpectedTypeError1("fuzzy-modify", 2, "symbol");
    SetEvaluationError(TRUE);
    return NULL;
  }
  // The modifier is looked up before anything is copied, so an unknown name leaves nothing to
  // release.
  struct fuzzyModifier *modifier = FindModifier(ValueToString(name.value));
  if (modifier == NULL) {
    ExpectedTypeError1("fuzzy-modify", 2, "symbol AND a modifier name");
    SetEvaluationError(TRUE);
    return NULL;
  }
  // ModifyFuzzyValue changes the set it is given, and the argument may belong to a fact or a
  // variable, so it works on a copy.
  struct fuzzy_value *result = CopyFuzzyValue(ValueToFuzzyValue(value.value));
  if (!ModifyFuzzyValue(modifier, result)) {
    /* a failing user modifier leaves no half-mapped set behind */
    rtnFuzzyValue(result);
    SetEvaluationError(TRUE);
    return NULL;
  }
  return result;
}

// Replaces the usual argument parsing: reads a deftemplate name, then lets the fuzzy-fact parser
// read the description for that template. The template is resolved here, so an unknown name is
// refused when the call is read, not when it runs. Every refusal releases callNode and answers
// NULL, so the caller must not use the node afterwards.
struct expr *ParseCreateFuzzyValue(struct expr *callNode, const char *readSource)
{
  struct token token;
  SavePPBuffer(" ");
  GetToken(readSource, &token);
  if (token.type != SYMBOL) {
    SyntaxErrorMessage("function create-fuzzy-value (1st argument must be a symbol)");
    ReturnExpression(callNode);
    return NULL;
  }
  const char *name = ValueToString(token.value);
  bool ambiguous;
  struct deftemplate *owner = NamedDeftemplate(name, &ambiguous);
  if (ambiguous) {
    ReturnExpression(callNode);
    return NULL;
  }
  // An ordinary deftemplate is refused like a missing one, since the description can only be read
  // against a fuzzy template's universe and terms.
  if ((owner == NULL) || (owner->fuzzyTemplate == NULL)) {
    CantFindItemErrorMessage("fuzzy deftemplate", name);
    ReturnExpression(callNode);
    return NULL;
  }
  int error = FALSE;
  struct expr *description = ParseAssertFuzzyFact(readSource, &token, &error, FALSE, owner, TRUE);
  // An error may come with an expression already built. It is not yet attached to callNode, so
  // both have to be released, and neither is released twice.
  if (error || (description == NULL)) {
    ReturnExpression(description);
    ReturnExpression(callNode);
    return NULL;
  }
  // Attached only on success; from here on the description belongs to the call node and becomes
  // the single argument that CreateFuzzyValueFunction evaluates.
  callNode->argList = description;
  return callNode;
}

}  // extern "C"
