/*
 * fuzzyrhs.cpp: fuzzy slots of asserted facts: the merge of a new fuzzy
 * fact into an equal existing one (each fuzzy slot becomes the union of
 * the two values) and the printing of fuzzy sets and fuzzy facts. The
 * consequence a firing fuzzy rule imposes on the facts it asserts needs
 * the run engine's firing strength; until rules fire, an asserted fact
 * keeps its values.
 */
#include "fuzzyrhs.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "cfdef.h"
#include "factmngr.h"
#include "fuzzydef.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "router.h"
#include "symbol.h"

namespace {

bool Unnamed(const struct fuzzy_value *fv) { return (fv->name == NULL) || (strcmp(fv->name, "???") == 0); }

}  // namespace

extern "C" {

void computeFuzzyConsequence(struct fact *) {}

void changeValueOfFuzzySlots(struct fact *existingFact, struct fact *newFact)
{
  struct field *existing = existingFact->theProposition.theFields;
  struct field *fresh = newFact->theProposition.theFields;
  long length = existingFact->theProposition.multifieldLength;
  for (long i = 0; i < length; i++) {
    if ((existing[i].type != FUZZY_VALUE) || (fresh[i].type != FUZZY_VALUE)) continue;
    if (existing[i].value == fresh[i].value) continue;
    struct fuzzy_value *e = ValueToFuzzyValue(existing[i].value);
    struct fuzzy_value *n = ValueToFuzzyValue(fresh[i].value);
    struct fuzzy_value *u = funion(e, n);
    if (Unnamed(e) || Unnamed(n)) {
      SetFuzzyValueName(u, "???");
    } else {
      std::string name = std::string("[ ") + e->name + " ] OR [ " + n->name + " ]";
      SetFuzzyValueName(u, name.c_str());
    }
    fresh[i].value = AddFuzzyValue(u);
    rtnFuzzyValue(u);
  }
}

void PrintFuzzyTemplateFact(const char *logicalName, struct fuzzy_value *fv, double cf)
{
  PrintVORLA(logicalName, " ");
  if (saveFactsInProgress && Unnamed(fv)) {
    PrintFuzzySet(logicalName, fv);
    PrintVORLA(logicalName, " )\n");
    printCF(logicalName, cf);
    return;
  }
  PrintVORLA(logicalName, (fv->name != NULL) ? fv->name : "???");
  PrintVORLA(logicalName, ")");
  printCF(logicalName, cf);
  if (saveFactsInProgress) return;
  PrintVORLA(logicalName, "\n\t( ");
  PrintFuzzySet(logicalName, fv);
  PrintVORLA(logicalName, " )\n");
}

void PrintFloatFuzzy(const char *logicalName, double number)
{
  char format[16], text[64];
  snprintf(format, sizeof(format), "%%.%dg", FuzzyFloatPrecision);
  snprintf(text, sizeof(text), format, number);
  if ((strchr(text, '.') == NULL) && (strchr(text, 'e') == NULL)) strcat(text, ".0");
  PrintVORLA(logicalName, text);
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
