/*
 * fuzzydef.cpp: start-up of the fuzzy extension and its three global
 * settings, which survive reset and clear.
 */
#include "fuzzydef.h"

extern "C" {

int FuzzyInferenceType = 1;
int FuzzyFloatPrecision = 4;
double FuzzyAlphaValue = 0.0;

void InitializeFuzzy(void) {
  FuzzyInferenceType = 1;
  FuzzyFloatPrecision = 4;
  FuzzyAlphaValue = 0.0;
}

}  // extern "C"
