/*
 * cfdef.h: certainty factors of facts and rules and the firing threshold.
 */
#ifndef VORLA_CFDEF_H
#define VORLA_CFDEF_H

#include "setup.h"

struct defrule;
struct fact;
struct fuzzy_value;
struct partialMatch;

VORLA_BEGIN_C

/* A rule fires only when its concluding certainty factor reaches the
   threshold; 0.0 means no threshold. */
extern double Threshold_CF;

void InitializeCF(void);
/* The language functions get-cf, threshold (set-threshold) and
   get-threshold. */
double GetCFFunction(void);
void SetThresholdFunction(void);
double GetThresholdFunction(void);

void printCF(const char *logicalName, double cf);
void cfInformationError(const char *ruleName);
void cfRangeError(void);
/* TRUE when a certainty factor or threshold lies outside 0.0..1.0; a NaN
   lies outside. */
int cfOutOfRange(double cf);
void cfNonNumberError(void);
/* The height of the intersection of a and b; one minus that of the
   complement of a with b; and their similarity, which weighs the first by
   the second. */
double possibility(struct fuzzy_value *a, struct fuzzy_value *b);
double necessity(struct fuzzy_value *a, struct fuzzy_value *b);
double similarity(struct fuzzy_value *a, struct fuzzy_value *b);
/* The rule's factor times the smallest similarity-weighted factor of the
   facts matched by its fuzzy patterns. */
double computeFuzzyCrispConclCF(struct defrule *rule, struct partialMatch *basis);

void changeCFofNewFact(struct fact *newFact);
void changeCFofExistingFact(struct fact *newFact, struct fact *existingFact);
void changeCFofNewVsExistingFact(struct fact *newFact, struct fact *existingFact);

VORLA_END_C

#endif
