/*
 * strngfun.h: the string function family, eval and build.
 */
#ifndef VORLA_STRNGFUN_H
#define VORLA_STRNGFUN_H

#include "setup.h"

VORLA_BEGIN_C

void StringFunctionDefinitions(void);

VORLA_END_C

#endif
