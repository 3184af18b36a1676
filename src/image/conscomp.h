/*
 * conscomp.h: the constructs-to-c generator of C source.
 */
#ifndef VORLA_CONSCOMP_H
#define VORLA_CONSCOMP_H

#include "setup.h"

VORLA_BEGIN_C

void ConstructsToCCommandDefinition(void);

VORLA_END_C

#endif
