/*
 * fuzzyrhs.cpp: fuzzy slots of asserted facts: the consequence a firing
 * fuzzy rule imposes on the facts it asserts (each fuzzy slot cut at, or
 * scaled to, the rule's firing strength), the merge of a new fuzzy fact
 * into an equal existing one (each fuzzy slot becomes the union of the two
 * values) and the printing of fuzzy sets and fuzzy facts.
 */
#include "fuzzyrhs.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "cfdef.h"
#include "drive.h"
#include "engine.h"
#include "factmngr.h"
#include "network.h"
#include "ruledef.h"
#include "fuzzydef.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

namespace {

bool Unnamed(const struct fuzzy_value *fv) { return (fv->name == NULL) || (strcmp(fv->name, "???") == 0); }

/* The fuzzy value a fact holds in a slot, or none when the slot does not
   exist or holds no fuzzy value. */
struct fuzzy_value *SlotFuzzyValue(struct fact *theFact, unsigned slot)
{
  if ((long) slot >= theFact->theProposition.multifieldLength) return NULL;
  struct field *f = &theFact->theProposition.theFields[slot];
  if (f->type != FUZZY_VALUE) return NULL;
  return ValueToFuzzyValue(f->value);
}

/* The firing strength of the executing rule: the smallest height of the
   match over every fuzzy slot of its patterns whose match holds a fact. A
   locator's pattern number is the position of its match in the basis. */
double computeMinOfMaxmins(struct defrule *rule, struct partialMatch *basis)
{
  double smallest = 1.0;
  if (basis == NULL) return smallest;
  struct fzSlotLocator *loc = rule->pattern_fv_arrayPtr;
  unsigned count = rule->numberOfFuzzySlots, k = 0;
  for (unsigned i = 0; (i < basis->bcount) && (k < count); i++) {
    struct alphaMatch *am = basis->binds[i].gm.theMatch;
    struct fact *theFact = NULL;
    if ((am != NULL) && (am->matchingItem != NULL) && (am->matchingItem->theInfo == &FactInfo))
      theFact = (struct fact *) am->matchingItem;
    for (; (k < count) && (loc[k].patternNum <= i); k++) {
      if ((theFact == NULL) || (loc[k].patternNum != i)) continue;
      struct fuzzy_value *factValue = SlotFuzzyValue(theFact, loc[k].slotNum);
      if ((factValue == NULL) || (loc[k].fvhnPtr == NULL)) continue;
      double height = max_of_min(factValue, loc[k].fvhnPtr->contents);
      if (height < smallest) smallest = height;
    }
  }
  return smallest;
}

}  // namespace

extern "C" {

void computeFuzzyConsequence(struct fact *newFact)
{
  struct defrule *rule = ExecutingRule;
  if ((rule == NULL) || !rule->executing || (rule->lhsRuleType != FUZZY_LHS)) return;
  if (rule->min_of_maxmins == -1.0) rule->min_of_maxmins = computeMinOfMaxmins(rule, GlobalLHSBinds);
  double strength = rule->min_of_maxmins;
  if (strength == 1.0) return;

  struct field *fields = newFact->theProposition.theFields;
  for (long i = 0; i < newFact->theProposition.multifieldLength; i++) {
    if (fields[i].type != FUZZY_VALUE) continue;
    struct fuzzy_value *fv = ValueToFuzzyValue(fields[i].value);
    struct fuzzy_value *result = (FuzzyInferenceType == MAX_MIN_INFERENCE)
                                     ? horizontal_intersection(fv, strength)
                                     : max_prod_scale(fv, strength);
    SetFuzzyValueName(result, "???");
    fields[i].value = AddFuzzyValue(result);
    rtnFuzzyValue(result);
  }
}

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
  /* A fuzzy set written to a fact file reads back as the same points; the
     listing precision would round a set cut during inference. */
  if (ExactFloatPrinting) {
    PrintFloat(logicalName, number);
    return;
  }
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
