/*
 * fuzzypsr.h: fuzzy values as they are written in the language: linguistic
 * expressions over the primary terms of a linguistic variable, standard
 * sets (S a c), (Z a c), (PI w b), and sets of points; and the run-time
 * building of set descriptions whose parameters are only known when they
 * are evaluated (expression types 70 to 73).
 */
#ifndef VORLA_FUZZYPSR_H
#define VORLA_FUZZYPSR_H

#include "setup.h"

VORLA_BEGIN_C

struct expr;
struct fuzzy_value;

struct fuzzy_value *getConstantFuzzyValue(struct expr *theExpression, int *error);

VORLA_END_C

#endif
