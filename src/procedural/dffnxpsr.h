/*
 * dffnxpsr.h: the deffunction construct parser.
 */
#ifndef VORLA_DFFNXPSR_H
#define VORLA_DFFNXPSR_H

#include "setup.h"

VORLA_BEGIN_C

/* Parses (deffunction <name> [<comment>] (<parameter>*) <action>*) after
   its keyword; FALSE on success, TRUE after an error. */
int ParseDeffunction(const char *readSource);

VORLA_END_C

#endif
