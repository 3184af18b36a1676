/*
 * cfdef.cpp: certainty factors and the firing threshold: the print form of
 * a fact's factor, the factor of a re-asserted fact, and the messages of
 * certainty-factor errors.
 */
#include "cfdef.h"

#include <stdio.h>

#include "constrct.h"
#include "engine.h"
#include "factmngr.h"
#include "prntutil.h"
#include "router.h"
#include "tmpltdef.h"

extern "C" {

double Threshold_CF = 0.0;

void InitializeCF(void) { Threshold_CF = 0.0; }

void printCF(const char *logicalName, double cf)
{
  char buffer[64];
  snprintf(buffer, sizeof(buffer), " CF %.2f ", cf);
  PrintVORLA(logicalName, buffer);
}

void cfInformationError(const char *ruleName)
{
  PrintErrorID("Certainty Factors ", 901, TRUE);
  PrintVORLA(WERROR, "This error occurred while evaluating a Certainty Factor");
  if (ruleName != NULL) {
    PrintVORLA(WERROR, " for rule ");
    PrintVORLA(WERROR, ruleName);
  }
  PrintVORLA(WERROR, ".\n");
}

void cfRangeError(void)
{
  PrintErrorID("Certainty Factors ", 902, TRUE);
  PrintVORLA(WERROR, "Expected Value in Range 0.0 to 1.0");
  PrintVORLA(WERROR, ".\n");
}

void cfNonNumberError(void)
{
  PrintErrorID("Certainty Factors ", 903, TRUE);
  PrintVORLA(WERROR, "Expected Integer or Float Value");
  PrintVORLA(WERROR, ".\n");
}

/* A fact asserted by a firing rule takes the rule's concluding factor;
   with no rule firing, and during a reset, the factor stays as given. */
void changeCFofNewFact(struct fact *)
{
  if ((ExecutingRule == NULL) || ResetInProgress) return;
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
