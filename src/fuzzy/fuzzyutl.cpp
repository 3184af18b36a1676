/*
 * fuzzyutl.cpp: installation of fuzzy-value atoms and the run-time
 * building of set expressions, in the form they have while the fuzzy
 * deftemplates are not built: no fuzzy value can yet belong to a
 * deftemplate, so installing a value is counting its atom, and a set
 * expression never finds the fuzzy deftemplate it needs.
 */
#include "fuzzyutl.h"

#include "router.h"
#include "symbol.h"

void InstallFuzzyValue(void *theValue)
{
  if (theValue == NULL) return;
  IncrementFuzzyValueCount(theValue);
}

void DeinstallFuzzyValue(void *theValue)
{
  if (theValue == NULL) return;
  DecrementFuzzyValueCount(theValue);
}

struct fuzzy_value *getConstantFuzzyValue(struct expr *, int *error)
{
  PrintVORLA(WERROR, "Standard Function (PI, S or Z) has no Fuzzy Deftemplate (possible internal error");
  *error = TRUE;
  return NULL;
}
