/*
 * multifun.h: the multifield function family.
 */
#ifndef VORLA_MULTIFUN_H
#define VORLA_MULTIFUN_H

#include "setup.h"

VORLA_BEGIN_C

void MultifieldFunctionDefinitions(void);

VORLA_END_C

#endif
