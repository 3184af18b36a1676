/*
 * globlpsr.h: parsing of global-variable references and of the defglobal
 * construct.
 */
#ifndef VORLA_GLOBLPSR_H
#define VORLA_GLOBLPSR_H

#include "setup.h"
#include "expressn.h"

VORLA_BEGIN_C

int ReplaceGlobalVariable(struct expr *theExpr);

VORLA_END_C

#endif
