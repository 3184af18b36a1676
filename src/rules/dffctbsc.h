/*
 * dffctbsc.h: the deffacts commands and the reset, clear and save hooks of
 * the kind.
 */
#ifndef VORLA_DFFCTBSC_H
#define VORLA_DFFCTBSC_H

#include "setup.h"
#include "evaluatn.h"

struct symbolHashNode;

VORLA_BEGIN_C

void DeffactsBasicCommands(void);
void GetDeffactsListFunction(DATA_OBJECT *returnValue);
void GetDeffactsList(DATA_OBJECT *returnValue, void *theModule);
void UndeffactsCommand(void);
void *DeffactsModuleFunction(void);
void ListDeffactsCommand(void);
void ListDeffacts(const char *logicalName, void *theModule);
void PPDeffactsCommand(void);
int PPDeffacts(const char *deffactsName, const char *logicalName);

VORLA_END_C

#endif
