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
/* GLOBLPSR1: a global variable referenced but not defined. */
void GlobalReferenceErrorMessage(const char *variableName);

VORLA_END_C

#endif
