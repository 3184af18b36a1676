/*
 * iofun.h: the input and output function family.
 */
#ifndef VORLA_IOFUN_H
#define VORLA_IOFUN_H

#include "setup.h"

VORLA_BEGIN_C

void IOFunctionDefinitions(void);

VORLA_END_C

#endif
