/*
 * defuzzy.h: turning fuzzy values back into crisp numbers (centre of
 * gravity and mean of maxima) and the character plot of fuzzy values.
 */
#ifndef VORLA_DEFUZZY_H
#define VORLA_DEFUZZY_H

#include "setup.h"

VORLA_BEGIN_C

struct fuzzy_value;

/* FALSE when the last centre-of-gravity defuzzification had no area to
   work on and answered the middle of the universe. */
extern int DefuzzifyValueValid;

/* Defuzzification of a set over the universe [from, to]. */
double MomentDefuzzify(struct fuzzy_value *fv, double from, double to);
double MaximumDefuzzify(struct fuzzy_value *fv, double from, double to);

/* The language functions. */
double MomentDefuzzifyFunction(void);
double MaximumDefuzzifyFunction(void);
int IsDefuzzifyValueValidFunction(void);
void PlotFuzzyValueFunction(void);

VORLA_END_C

#endif
