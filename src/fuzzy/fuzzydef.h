/*
 * fuzzydef.h: start-up of the fuzzy extension and its three global
 * settings.
 */
#ifndef VORLA_FUZZYDEF_H
#define VORLA_FUZZYDEF_H

#include "setup.h"

VORLA_BEGIN_C

#define MAX_MIN_INFERENCE  1
#define MAX_PROD_INFERENCE 2

/* How fuzzy consequences follow the firing strength: cut (max-min) or
   scaled (max-prod). */
extern int FuzzyInferenceType;
/* Significant digits of printed fuzzy-set points, 2 to 16. */
extern int FuzzyFloatPrecision;
/* Alpha cut of fuzzy pattern matching, 0.0 to 1.0. */
extern double FuzzyAlphaValue;

void InitializeFuzzy(void);

VORLA_END_C

#endif
