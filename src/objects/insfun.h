/*
 * insfun.h: instance records, the instance table and lists, the garbage
 * list of deleted instances still referred to, lookup by name, and the one
 * road by which slot values are stored.
 */
#ifndef VORLA_INSFUN_H
#define VORLA_INSFUN_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

/* The instance table's starting size; it grows with the instances. */
#define INSTANCE_TABLE_HASH_SIZE 683

struct igarbage {
  INSTANCE_RECORD *ins;
  struct igarbage *next;
};
typedef struct igarbage IGARBAGE;

extern struct patternEntityRecord InstanceInfo;
extern INSTANCE_RECORD DummyInstance;
extern INSTANCE_RECORD **InstanceTable;
extern INSTANCE_RECORD *InstanceList;
extern INSTANCE_RECORD *InstanceListBottom;
extern long GlobalNumberOfInstances;
extern int ChangesToInstances;
extern IGARBAGE *InstanceGarbageList;
extern int MaintainGarbageInstances;
extern int WithinInit;
extern int MkInsMsgPass;

void IncrementInstanceCount(void *ins);
void DecrementInstanceCount(void *ins);
void InitializeInstanceTable(void);
size_t HashInstance(SYMBOL_HN *cname);
/* The instance table counts the records linked into it and doubles once
   they outnumber its buckets. */
void InstanceLinked(void);
void InstanceUnlinked(void);
long GetGlobalNumberOfInstances(void);
INSTANCE_RECORD *FindInstanceBySymbol(SYMBOL_HN *moduleAndInstanceName);
INSTANCE_RECORD *FindInstanceInModule(SYMBOL_HN *instanceName, struct defmodule *theModule,
                                      struct defmodule *currentModule, int searchImports);
int FindInstanceTemplateSlot(DEFCLASS *cls, SYMBOL_HN *sname);
INSTANCE_SLOT *FindInstanceSlot(INSTANCE_RECORD *ins, SYMBOL_HN *sname);
int EvaluateAndStoreInDataObject(int mfp, struct expr *theExp, struct dataObject *val);
int ValidSlotValue(struct dataObject *val, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand);
int PutSlotValue(INSTANCE_RECORD *ins, INSTANCE_SLOT *sp, struct dataObject *val, const char *theCommand);
int DirectPutSlotValue(INSTANCE_RECORD *ins, INSTANCE_SLOT *sp, struct dataObject *val);
INSTANCE_RECORD *CheckInstance(const char *func);
void NoInstanceError(const char *iname, const char *func);
void SlotExistError(const char *sname, const char *func);
void StaleInstanceAddress(const char *func);
int GetInstancesChanged(void);
void SetInstancesChanged(int changed);
void PrintSlot(const char *logicalName, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand);
void PrintInstanceNameAndClass(const char *logicalName, INSTANCE_RECORD *ins, int linefeedFlag);
void RemoveInstanceData(INSTANCE_RECORD *ins);
void CleanupInstances(void);
void DestroyAllInstances(void);

void PrintInstanceBracketForm(const char *logicalName, void *ins);
void PrintInstanceAddressForm(const char *logicalName, void *ins);
void RetainInstanceBasis(void *ins);
void ReleaseInstanceBasis(void *ins);
void AssertInstanceEntity(void *ins);

VORLA_END_C

#ifdef __cplusplus
#include <string>

#include "utility.h"
/* What PrintSlot prints: the slot, of the instance or else of the class
   defining it, and where it was found (the command, or the handler
   executing). */
std::string SlotText(SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand);
/* What PrintInstanceNameAndClass prints: "[full-name] of class-name". */
std::string InstanceNameAndClassText(INSTANCE_RECORD *ins);
/* How often the garbage list of deleted instances is walked. */
extern GarbageWalkPace InstanceGarbagePace;
#endif

#endif
