/*
 * cfdef.cpp: certainty factors and the firing threshold: the factor a firing
 * rule gives the facts it asserts (the weakest matched fact times the rule's
 * factor, weighted for crisp conclusions of fuzzy rules by the similarity of
 * the matched fuzzy values), the factor of a re-asserted fact, the print form
 * of a fact's factor, the messages of certainty-factor errors and the
 * functions get-cf, threshold, set-threshold and get-threshold.
 */
#include "cfdef.h"

#include <stdio.h>

#include <charconv>

#include "agenda.h"
#include "argacces.h"
#include "cfdecl.h"
#include "constrct.h"
#include "engine.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "network.h"
#include "prntutil.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

/* The fact a bind of a basis matched, or none (a negated pattern, an
   instance). */
struct fact *BoundFact(struct partialMatch *basis, unsigned i)
{
  struct alphaMatch *am = basis->binds[i].gm.theMatch;
  if ((am == NULL) || (am->matchingItem == NULL)) return NULL;
  if (am->matchingItem->theInfo != &FactInfo) return NULL;
  return (struct fact *) am->matchingItem;
}

}  // namespace

extern "C" {

double GetCFFunction(void)
{
  if (ArgCountCheck("get-cf", EXACTLY, 1) == -1) {
    SetEvaluationError(TRUE);
    return 0.0;
  }
  DATA_OBJECT item;
  RtnUnknown(1, &item);
  if (GetEvaluationError()) return 0.0;
  struct fact *theFact = NULL;
  if (item.type == INTEGER) {
    long index = ValueToLong(item.value);
    if (index < 0) {
      ExpectedTypeError1("get-cf", 1, "fact-index must be positive");
      SetEvaluationError(TRUE);
      return 0.0;
    }
    for (void *f = GetNextFact(NULL); f != NULL; f = GetNextFact(f)) {
      if (((struct fact *) f)->factIndex == index) {
        theFact = (struct fact *) f;
        break;
      }
    }
    if (theFact == NULL) {
      char text[32];
      snprintf(text, sizeof(text), "f-%ld", index);
      CantFindItemErrorMessage("fact", text);
      SetEvaluationError(TRUE);
      return 0.0;
    }
  } else if (item.type == FACT_ADDRESS) {
    theFact = (struct fact *) item.value;
  } else {
    ExpectedTypeError1("get-cf", 1, "fact-index or fact-address");
    SetEvaluationError(TRUE);
    return 0.0;
  }
  return theFact->factCF;
}

/* threshold and set-threshold: both report under the name set-threshold. */
void SetThresholdFunction(void)
{
  DATA_OBJECT value;
  if (ArgCountCheck("set-threshold", EXACTLY, 1) == -1) {
    SetEvaluationError(TRUE);
    return;
  }
  if (ArgTypeCheck("set-threshold", 1, INTEGER_OR_FLOAT, &value) == FALSE) {
    SetEvaluationError(TRUE);
    return;
  }
  double number = (value.type == INTEGER) ? (double) ValueToLong(value.value)
                                          : ValueToDouble(value.value);
  if (cfOutOfRange(number)) {
    cfRangeError();
    SetEvaluationError(TRUE);
    return;
  }
  Threshold_CF = number;
}

double GetThresholdFunction(void)
{
  if (RtnArgCount() != 0) SetEvaluationError(TRUE);
  return Threshold_CF;
}

double Threshold_CF = 0.0;

void InitializeCF(void)
{
  Threshold_CF = 0.0;
  DefineFunction2("get-cf", 'd', PTIF GetCFFunction, "GetCFFunction", "11z");
  DefineFunction2("threshold", 'v', PTIF SetThresholdFunction, "SetThresholdFunction", "11n");
  DefineFunction2("set-threshold", 'v', PTIF SetThresholdFunction, "SetThresholdFunction", "11n");
  DefineFunction2("get-threshold", 'd', PTIF GetThresholdFunction, "GetThresholdFunction", "00");
}

double possibility(struct fuzzy_value *a, struct fuzzy_value *b) { return max_of_min(a, b); }

double necessity(struct fuzzy_value *a, struct fuzzy_value *b)
{
  struct fuzzy_value *complement = CopyFuzzyValue(a);
  fcompliment(complement);
  double result = 1.0 - possibility(complement, b);
  rtnFuzzyValue(complement);
  return result;
}

double similarity(struct fuzzy_value *a, struct fuzzy_value *b)
{
  double n = necessity(a, b);
  double p = possibility(a, b);
  return (n > 0.5) ? p : (n + 0.5) * p;
}

double computeFuzzyCrispConclCF(struct defrule *rule, struct partialMatch *basis)
{
  double smallest = 1.0;
  struct fzSlotLocator *loc = rule->pattern_fv_arrayPtr;
  unsigned count = rule->numberOfFuzzySlots, k = 0;
  for (unsigned i = 0; (i < basis->bcount) && (k < count); i++) {
    struct fact *theFact = BoundFact(basis, i);
    for (; (k < count) && (loc[k].patternNum <= i); k++) {
      if ((theFact == NULL) || (loc[k].patternNum != i) || (loc[k].fvhnPtr == NULL)) continue;
      if ((long) loc[k].slotNum >= theFact->theProposition.multifieldLength) continue;
      struct field *slot = &theFact->theProposition.theFields[loc[k].slotNum];
      if (slot->type != FUZZY_VALUE) continue;
      double s = similarity(loc[k].fvhnPtr->contents, ValueToFuzzyValue(slot->value));
      if (s * theFact->factCF < smallest) smallest = s * theFact->factCF;
    }
  }
  return smallest * rule->CF;
}

void printCF(const char *logicalName, double cf)
{
  /* The text of " CF %.2f ": std::to_chars in fixed notation with a
     precision writes exactly printf's digits, without its long arithmetic
     (every fact a listing or a save shows prints one). */
  char buffer[400] = " CF ";
  std::to_chars_result written = std::to_chars(buffer + 4, buffer + sizeof(buffer) - 2, cf,
                                               std::chars_format::fixed, 2);
  written.ptr[0] = ' ';
  written.ptr[1] = '\0';
  PrintVORLA(logicalName, buffer);
}

void cfInformationError(const char *ruleName)
{
  PrintErrorMessage("Certainty Factors ", 901, TRUE, "This error occurred while evaluating a Certainty Factor");
  if (ruleName != NULL) {
    PrintFormatted(WERROR, " for rule %s", ruleName);
  }
  PrintVORLA(WERROR, ".\n");
}

int cfOutOfRange(double cf) { return ((cf >= 0.0) && (cf <= 1.0)) ? FALSE : TRUE; }

void cfRangeError(void)
{
  PrintErrorMessage("Certainty Factors ", 902, TRUE, "Expected Value in Range 0.0 to 1.0.\n");
}

void cfNonNumberError(void)
{
  PrintErrorMessage("Certainty Factors ", 903, TRUE, "Expected Integer or Float Value.\n");
}

/* A fact asserted by a firing rule is scaled by the rule's concluding
   factor, computed once per firing and kept in the activation; with no rule
   firing, and during a reset, the factor stays as given. */
void changeCFofNewFact(struct fact *newFact)
{
  struct defrule *rule = ExecutingRule;
  struct activation *act = theCurrentActivation;
  if ((rule == NULL) || !rule->executing || ResetInProgress || (act == NULL)) return;
  double factor;
  if (newFact->whichDeftemplate->hasFuzzySlots || (rule->lhsRuleType != FUZZY_LHS)) {
    if (act->stdConclCF < 0.0) act->stdConclCF = computeStdConclCF(act->CF, act->basis);
    factor = act->stdConclCF;
  } else {
    if (act->fuzzyCrispConclCF < 0.0) act->fuzzyCrispConclCF = computeFuzzyCrispConclCF(rule, act->basis);
    factor = act->fuzzyCrispConclCF;
  }
  newFact->factCF *= factor;
}

void changeCFofExistingFact(struct fact *newFact, struct fact *existingFact)
{
  if (existingFact->factCF >= newFact->factCF) return;
  existingFact->factCF = newFact->factCF;
  SetFactListChanged(TRUE);
  if (existingFact->whichDeftemplate->watch) {
    PrintVORLA(WTRACE, "~CF ");
    PrintFactWithIdentifier(WTRACE, existingFact);
    PrintVORLA(WTRACE, "\n");
  }
}

void changeCFofNewVsExistingFact(struct fact *newFact, struct fact *existingFact)
{
  if (existingFact->factCF > newFact->factCF) newFact->factCF = existingFact->factCF;
}

}  // extern "C"
