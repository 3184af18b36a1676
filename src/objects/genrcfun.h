/*
 * genrcfun.h: generic functions and their methods.
 */
#ifndef VORLA_GENRCFUN_H
#define VORLA_GENRCFUN_H

#include "setup.h"

VORLA_BEGIN_C

struct defgenericStruct;
typedef struct defgenericStruct DEFGENERIC;

/* Switches of the watch items "generic-functions" and "methods". */
extern int WatchGenerics;
extern int WatchMethods;

void SetupGenericFunctions(void);
DEFGENERIC *LookupDefgenericInScope(const char *name);

VORLA_END_C

#endif
