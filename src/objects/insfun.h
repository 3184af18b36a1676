/*
 * insfun.h: instance records, the instance table and slot access.
 */
#ifndef VORLA_INSFUN_H
#define VORLA_INSFUN_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

long GetGlobalNumberOfInstances(void);
void *FindInstanceBySymbol(struct symbolHashNode *moduleAndInstanceName);
int FindInstanceTemplateSlot(DEFCLASS *cls, SYMBOL_HN *sname);
int EvaluateAndStoreInDataObject(int mfp, struct expr *theExp, struct dataObject *val);
int ValidSlotValue(struct dataObject *val, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand);
void SlotExistError(const char *sname, const char *func);
void PrintSlot(const char *logicalName, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand);
void DestroyAllInstances(void);
void CleanupInstances(void);

VORLA_END_C

#endif
