/*
 * cfdef.h: certainty factors of facts and rules and the firing threshold.
 */
#ifndef VORLA_CFDEF_H
#define VORLA_CFDEF_H

#include "setup.h"

VORLA_BEGIN_C

/* A rule fires only when its concluding certainty factor reaches the
   threshold; 0.0 means no threshold. */
extern double Threshold_CF;

void InitializeCF(void);

VORLA_END_C

#endif
