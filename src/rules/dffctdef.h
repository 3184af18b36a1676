/*
 * dffctdef.h: the deffacts construct.
 */
#ifndef VORLA_DFFCTDEF_H
#define VORLA_DFFCTDEF_H

#include "setup.h"

VORLA_BEGIN_C

void InitializeDeffacts(void);

VORLA_END_C

#endif
