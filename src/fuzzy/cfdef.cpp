/*
 * cfdef.cpp: certainty factors and the firing threshold.
 */
#include "cfdef.h"

extern "C" {

double Threshold_CF = 0.0;

void InitializeCF(void) { Threshold_CF = 0.0; }

}  // extern "C"
