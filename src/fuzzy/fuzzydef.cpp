/*
 * fuzzydef.cpp: start-up of the fuzzy extension: its language functions,
 * the standard-shape tables, the modifier list and the three global
 * settings, which survive reset and clear.
 */
#include "fuzzydef.h"

#include "fuzzycom.h"
#include "fuzzylv.h"
#include "fuzzymod.h"

extern "C" {

int FuzzyInferenceType = MAX_MIN_INFERENCE;
int FuzzyFloatPrecision = 4;
double FuzzyAlphaValue = 0.0;

void InitializeFuzzy(void)
{
  DeffuzzyCommands();
  Init_S_Z_PI_yvalues();
  initFuzzyModifierList();
  FuzzyInferenceType = MAX_MIN_INFERENCE;
  FuzzyFloatPrecision = 4;
  FuzzyAlphaValue = 0.0;
}

}  // extern "C"
