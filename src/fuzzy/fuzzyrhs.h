/*
 * fuzzyrhs.h: fuzzy slots of asserted facts: the consequence of a firing
 * fuzzy rule, the merge with an equal existing fact, and their printing.
 */
#ifndef VORLA_FUZZYRHS_H
#define VORLA_FUZZYRHS_H

#include "setup.h"

struct fact;
struct fuzzy_value;

VORLA_BEGIN_C

void computeFuzzyConsequence(struct fact *newFact);
void changeValueOfFuzzySlots(struct fact *existingFact, struct fact *newFact);
void PrintFuzzyTemplateFact(const char *logicalName, struct fuzzy_value *fv, double cf);
void PrintFuzzySet(const char *logicalName, struct fuzzy_value *fv);
/* A number of a fuzzy point at the display precision, with ".0" added to
   a text that shows neither point nor exponent. */
void PrintFloatFuzzy(const char *logicalName, double number);

VORLA_END_C

#endif
