/*
 * factbin.h: the fact pattern network in a binary image.
 */
#ifndef VORLA_FACTBIN_H
#define VORLA_FACTBIN_H

#include "setup.h"

VORLA_BEGIN_C

void FactBinarySetup(void);

VORLA_END_C

#endif
