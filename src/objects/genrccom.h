/*
 * genrccom.h: start-up of generic functions (construct kinds, module item,
 * call type, language functions, watch items, save hooks) and the generic
 * function commands.
 */
#ifndef VORLA_GENRCCOM_H
#define VORLA_GENRCCOM_H

#include "genrcfun.h"

/* Declares two layers over the same work: entry points that take at most a result slot, and
   counterparts that get the module, generic function or method index directly.
   SetupGenericFunctions stands apart from both. */
VORLA_BEGIN_C

struct symbolHashNode;

/* Returns nothing, so a caller has no status to test. */
void SetupGenericFunctions(void);

void UndefgenericCommand(void);
void UndefmethodCommand(void);
void PPDefgenericCommand(void);
void ListDefgenericsCommand(void);
void PPDefmethodCommand(void);
void ListDefmethodsCommand(void);
void PreviewGeneric(void);
void GetDefgenericListFunction(DATA_OBJECT *result);
void GetDefmethodListCommand(DATA_OBJECT *result);
void GetMethodRestrictionsCommand(DATA_OBJECT *result);
void *GetDefgenericModuleCommand(void);

void ListDefgenerics(const char *logicalName, struct defmodule *theModule);
void GetDefgenericList(DATA_OBJECT *result, struct defmodule *theModule);
void ListDefmethods(const char *logicalName, DEFGENERIC *generic);
void GetDefmethodList(DEFGENERIC *generic, DATA_OBJECT *result);
void GetMethodRestrictions(DEFGENERIC *generic, unsigned index, DATA_OBJECT *result);

/* Both watch callbacks take the same code and argument expressions; this one also takes the new
   state, the other a logical name. */
int MethodWatchAccess(int code, int newState, struct expr *argExprs);
int MethodWatchPrint(const char *logicalName, int code, struct expr *argExprs);

VORLA_END_C

#endif
