/*
 * fuzzyutl.h: what the kernel's evaluator calls in the fuzzy extension for
 * fuzzy values: taking and giving up a use of a fuzzy-value atom, and
 * building the fuzzy set of a set expression whose parameters are only
 * known at run time (expression types 70 to 73).
 */
#ifndef VORLA_FUZZYUTL_H
#define VORLA_FUZZYUTL_H

#include "setup.h"

VORLA_BEGIN_C

struct expr;
struct fuzzy_value;

void InstallFuzzyValue(void *theValue);
void DeinstallFuzzyValue(void *theValue);
struct fuzzy_value *getConstantFuzzyValue(struct expr *theExpression, int *error);

VORLA_END_C

#endif
