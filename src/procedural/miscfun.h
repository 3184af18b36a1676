/*
 * miscfun.h: the miscellaneous function family (time, system, random, seed and
 * the memory functions among others).
 */
#ifndef VORLA_MISCFUN_H
#define VORLA_MISCFUN_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

void MiscFunctionDefinitions(void);
void CreateFunction(DATA_OBJECT_PTR returnValue);

VORLA_END_C

#endif
