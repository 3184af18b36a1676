/*
 * immthpsr.h: the implicit methods of a generic function that takes the
 * name of a system function. They are built from the function's argument
 * restriction string, so that calls no user method covers still reach the
 * system function, and user methods order against them as usual.
 */
#ifndef VORLA_IMMTHPSR_H
#define VORLA_IMMTHPSR_H

#include "genrcfun.h"

VORLA_BEGIN_C

struct expr;

void AddImplicitMethods(DEFGENERIC *generic);
void BuildImplicitMethods(DEFGENERIC *generic, const char *restrictions, struct expr *actions);
RESTRICTION *RestrictionFromTypeLetter(int letter);

VORLA_END_C

#endif
