/*
 * globlbsc.h: the construct commands of defglobals and their hooks.
 */
#ifndef VORLA_GLOBLBSC_H
#define VORLA_GLOBLBSC_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

struct symbolHashNode;

/* Registers the save and reset hooks, the construct commands and the
   watch item "globals". */
void DefglobalBasicCommands(void);
void GetDefglobalListFunction(DATA_OBJECT_PTR result);
void UndefglobalCommand(void);
void *DefglobalModuleFunction(void);
void ListDefglobalsCommand(void);
void PPDefglobalCommand(void);
void ListDefglobals(const char *logicalName, void *theModule);
void GetDefglobalList(DATA_OBJECT_PTR result, void *theModule);
int PPDefglobal(const char *name, const char *logicalName);

VORLA_END_C

#endif
