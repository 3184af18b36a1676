/*
 * cfdecl.cpp: the certainty-factor entry of a rule's declaration and the
 * concluding certainty factor of an activation (the rule's factor times the
 * weakest fact of its basis).
 */
#include "cfdecl.h"

#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "network.h"
#include "miscfun.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "factmngr.h"
#include "cfdef.h"

extern "C" {

// Evaluates a rule's certainty factor as soon as it is read, and scales that factor by the weakest
// fact when an activation's conclusion is wanted. The parser answers the expression as well as its
// number, so after any refusal past the first the expression still goes back to the caller. A
// refusal sets *error and pairs it with the neutral factor 1.0; success leaves *error untouched,
// so the caller has to clear it beforehand.
struct expr *ParseDeclareUncertainty(const char *readSource, const char *ruleName, int *error,
                                     double *cfValue)
{
  SavePPBuffer(" ");
  struct expr *cfExpression = ParseAtomOrExpression(readSource, NULL);
  if (cfExpression == NULL) {
    *error = TRUE;
    *cfValue = 1.0;
    return NULL;
  }
  if (MisplacedExpansion(cfExpression)) {
    *error = TRUE;
    *cfValue = 1.0;
    return cfExpression;
  }
  SetEvaluationError(FALSE);
  DATA_OBJECT value;
  if (EvaluateExpression(cfExpression, &value)) {
    cfInformationError(ruleName);
    *error = TRUE;
    *cfValue = 1.0;
    return cfExpression;
  }
  double number;
  if (value.type == INTEGER) number = (double) ValueToLong(value.value);
  else if (value.type == FLOAT) number = ValueToDouble(value.value);
  else {
    cfNonNumberError();
    *error = TRUE;
    *cfValue = 1.0;
    return cfExpression;
  }
  if (cfOutOfRange(number)) {
    cfRangeError();
    *error = TRUE;
    *cfValue = 1.0;
    return cfExpression;
  }
  *cfValue = number;
  return cfExpression;
}

// A factor of 0.8 over facts of 0.9 and 0.5 gives 0.8 * 0.5 = 0.4. Binds without a fact are
// skipped, and as smallest starts at 1.0, a basis without facts answers the factor itself.
double computeStdConclCF(double factor, struct partialMatch *basis)
{
  double smallest = 1.0;
  for (unsigned i = 0; i < basis->bcount; i++) {
    struct alphaMatch *am = basis->binds[i].gm.theMatch;
    if ((am == NULL) || (am->matchingItem == NULL)) continue;
    if (am->matchingItem->theInfo != &FactInfo) continue;
    struct fact *f = (struct fact *) am->matchingItem;
    if (f->factCF < smallest) smallest = f->factCF;
  }
  return factor * smallest;
}

}  // extern "C"
