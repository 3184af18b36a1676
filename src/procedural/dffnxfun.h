/*
 * dffnxfun.h: deffunctions: user-defined functions written in the rule language.
 */
#ifndef VORLA_DFFNXFUN_H
#define VORLA_DFFNXFUN_H

#include "setup.h"

VORLA_BEGIN_C

struct deffunctionStruct;
typedef struct deffunctionStruct DEFFUNCTION;

/* Switch of the watch item "deffunctions". */
extern int WatchDeffunctions;

void SetupDeffunctions(void);
DEFFUNCTION *LookupDeffunctionInScope(const char *name);
int CheckDeffunctionCall(DEFFUNCTION *theDeffunction, int argCount);

VORLA_END_C

#endif
