/*
 * globlpsr.h: the defglobal construct parser and the resolution of global
 * variable references in parsed code.
 */
#ifndef VORLA_GLOBLPSR_H
#define VORLA_GLOBLPSR_H

#include "setup.h"
#include "expressn.h"

VORLA_BEGIN_C

/* Parses (defglobal [<module>] ?*name* = <expression> ...) after its
   keyword; TRUE when any definition failed (those before it stay). */
int ParseDefglobal(const char *readSource);
/* Turns a ?*name* node into a pointer at the visible defglobal; FALSE
   after reporting an unknown or ambiguous name. */
int ReplaceGlobalVariable(struct expr *theExpr);
/* GLOBLPSR1: a global variable referenced but not defined. */
void GlobalReferenceErrorMessage(const char *variableName);

VORLA_END_C

#endif
