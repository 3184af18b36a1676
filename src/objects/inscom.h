/*
 * inscom.h: the instance commands and the public operations on instances.
 */
#ifndef VORLA_INSCOM_H
#define VORLA_INSCOM_H

#include "object.h"

/* Declares two layers over instance records: operations that take instances and classes as void
   pointers, so callers need not know the record types, and command functions that take no
   parameters or only a result to fill in. */
VORLA_BEGIN_C

struct dataObject;

void SetupInstances(void);
int DeleteInstance(void *ins);
int UnmakeInstance(void *ins);
void *MakeInstance(const char *mkstr);
void *CreateRawInstance(void *cls, const char *iname);
void *FindInstance(struct defmodule *theModule, const char *iname, int searchImports);
int ValidInstanceAddress(void *ins);
void DirectGetSlot(void *ins, const char *sname, struct dataObject *result);
int DirectPutSlot(void *ins, const char *sname, struct dataObject *val);
const char *GetInstanceName(void *ins);
void *GetInstanceClass(void *ins);
void *GetNextInstance(void *ins);
/* The walk starts with NULL and ends when NULL comes back; the saves in insfile.cpp use it this
   way when they are given no class list. Pass the current instance to get the one after it. */
void *GetNextInstanceInScope(void *ins);
void *GetNextInstanceInClass(void *cls, void *ins);
void GetInstancePPForm(char *buf, size_t buflen, void *ins);
void Instances(const char *logicalName, struct defmodule *theModule, const char *className, int inheritFlag);

int DeleteInstanceCommand(void);
int UnmakeInstanceCommand(void);
void InstancesCommand(void);
void PPInstanceCommand(void);
void SymbolToInstanceName(struct dataObject *result);
void *InstanceNameToSymbol(void);
void InstanceAddressCommand(struct dataObject *result);
int InstanceAddressPCommand(void);
int InstanceNamePCommand(void);
void InstanceNameCommand(struct dataObject *result);
int InstancePCommand(void);
int InstanceExistPCommand(void);
void ClassCommand(struct dataObject *result);

VORLA_END_C

#endif
