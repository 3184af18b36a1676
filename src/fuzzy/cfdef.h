/*
 * cfdef.h: certainty factors of facts and rules and the firing threshold.
 */
#ifndef VORLA_CFDEF_H
#define VORLA_CFDEF_H

#include "setup.h"

struct fact;

VORLA_BEGIN_C

/* A rule fires only when its concluding certainty factor reaches the
   threshold; 0.0 means no threshold. */
extern double Threshold_CF;

void InitializeCF(void);

void printCF(const char *logicalName, double cf);
void cfInformationError(const char *ruleName);
void cfRangeError(void);
void cfNonNumberError(void);
void changeCFofNewFact(struct fact *newFact);
void changeCFofExistingFact(struct fact *newFact, struct fact *existingFact);
void changeCFofNewVsExistingFact(struct fact *newFact, struct fact *existingFact);

VORLA_END_C

#endif
