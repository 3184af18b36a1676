/*
 * classcom.h: finding classes by name, module and scope; the defclass
 * construct commands (undefine, pretty-print, list, module, watch, save)
 * and the class predicates.
 */
#ifndef VORLA_CLASSCOM_H
#define VORLA_CLASSCOM_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

DEFCLASS *FindDefclass(const char *classAndModuleName);
DEFCLASS *LookupDefclassByMdlOrScope(const char *classAndModuleName);
DEFCLASS *LookupDefclassInScope(const char *className);
DEFCLASS *LookupDefclassAnywhere(struct defmodule *theModule, const char *className);
int DefclassInScope(DEFCLASS *cls, struct defmodule *theModule);
DEFCLASS *GetNextDefclass(void *cls);
int IsDefclassDeletable(void *cls);
int Undefclass(void *cls);
void ListDefclasses(const char *logicalName, struct defmodule *theModule);
void GetDefclassList(struct dataObject *returnValue, struct defmodule *theModule);
int HasSuperclass(DEFCLASS *c1, DEFCLASS *c2);
SYMBOL_HN *CheckClassAndSlot(const char *func, DEFCLASS **cls);
void SaveDefclasses(const char *logicalName);

int GetDefclassWatchInstances(void *cls);
void SetDefclassWatchInstances(int newState, void *cls);
int GetDefclassWatchSlots(void *cls);
void SetDefclassWatchSlots(int newState, void *cls);
int DefclassWatchAccess(int code, int newState, struct expr *argExprs);
int DefclassWatchPrint(const char *logicalName, int code, struct expr *argExprs);

int SuperclassP(void *firstClass, void *secondClass);
int SubclassP(void *firstClass, void *secondClass);
int ClassAbstractP(void *cls);
int ClassReactiveP(void *cls);

/* The class named by argument `position` of the current call, or none after
   the error of the kind's argument check or ClassExistError. */
DEFCLASS *CheckClassArgument(const char *func, long position);

void UndefclassCommand(void);
void PPDefclassCommand(void);
void ListDefclassesCommand(void);
void GetDefclassListFunction(struct dataObject *returnValue);
SYMBOL_HN *GetDefclassModuleCommand(void);
int SuperclassPCommand(void);
int SubclassPCommand(void);
int ClassExistPCommand(void);
int ClassAbstractPCommand(void);
int ClassReactivePCommand(void);
int MessageHandlerExistPCommand(void);

VORLA_END_C

#endif
