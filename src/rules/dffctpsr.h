/*
 * dffctpsr.h: the parser of the deffacts construct.
 */
#ifndef VORLA_DFFCTPSR_H
#define VORLA_DFFCTPSR_H

#include "setup.h"

VORLA_BEGIN_C

int ParseDeffacts(const char *readSource);

VORLA_END_C

#endif
