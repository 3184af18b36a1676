/*
 * fuzzycom.h: the fuzzy extension's language functions: access to fuzzy
 * values and their linguistic variables, set operations, the modifier
 * functions, the settings, defuzzification and the plot.
 */
#ifndef VORLA_FUZZYCOM_H
#define VORLA_FUZZYCOM_H

#include "setup.h"

VORLA_BEGIN_C

void DeffuzzyCommands(void);

VORLA_END_C

#endif
