/*
 * fuzzydef.h: start-up of the fuzzy extension and its global settings.
 */
#ifndef VORLA_FUZZYDEF_H
#define VORLA_FUZZYDEF_H

#include "setup.h"

VORLA_BEGIN_C

/* Inference type: 1 max-min, 0 max-prod. */
extern int FuzzyInferenceType;
/* Digits after the point when fuzzy sets are printed. */
extern int FuzzyFloatPrecision;
/* Membership values at or below this alpha cut count as 0. */
extern double FuzzyAlphaValue;

void InitializeFuzzy(void);

VORLA_END_C

#endif
