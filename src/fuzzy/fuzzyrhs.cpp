/*
 * fuzzyrhs.cpp: fuzzy slots of asserted facts. A fact's fuzzy slots change
 * only when a fuzzy rule concludes it, and only fuzzy deftemplates give a
 * fact fuzzy slots; until those exist a fact keeps its values, and the
 * printers write the points of a set as "(x y) " pairs.
 */
#include "fuzzyrhs.h"

#include <stdio.h>
#include <string.h>

#include "factmngr.h"
#include "fuzzydef.h"
#include "fuzzyval.h"
#include "prntutil.h"
#include "router.h"

namespace {

void PrintFloatFuzzy(const char *logicalName, double number)
{
  char format[16], buffer[64];
  snprintf(format, sizeof(format), "%%.%dg", FuzzyFloatPrecision);
  snprintf(buffer, sizeof(buffer), format, number);
  if ((strchr(buffer, '.') == NULL) && (strchr(buffer, 'e') == NULL)) strcat(buffer, ".0");
  PrintVORLA(logicalName, buffer);
}

}  // namespace

extern "C" {

void computeFuzzyConsequence(struct fact *) {}

void changeValueOfFuzzySlots(struct fact *, struct fact *) {}

void PrintFuzzyTemplateFact(const char *logicalName, struct fuzzy_value *fv, double cf)
{
  PrintVORLA(logicalName, " ");
  if (fv != NULL) PrintFuzzySet(logicalName, fv);
  PrintVORLA(logicalName, ")");
  char buffer[64];
  snprintf(buffer, sizeof(buffer), " CF %.2f ", cf);
  PrintVORLA(logicalName, buffer);
}

void PrintFuzzySet(const char *logicalName, struct fuzzy_value *fv)
{
  if (fv == NULL) return;
  for (int i = 0; i < fv->n; i++) {
    if ((i > 0) && (i % 5 == 0)) PrintVORLA(logicalName, "\n\t  ");
    PrintVORLA(logicalName, "(");
    PrintFloatFuzzy(logicalName, fv->x[i]);
    PrintVORLA(logicalName, " ");
    PrintFloatFuzzy(logicalName, fv->y[i]);
    PrintVORLA(logicalName, ") ");
  }
}

}  // extern "C"
