/*
 * classinf.h: class and slot information as multifield values.
 */
#ifndef VORLA_CLASSINF_H
#define VORLA_CLASSINF_H

#include "object.h"

/* Declares queries that describe a class or one of its slots through a dataObject the caller
   supplies. Those taking a class pointer get the class, slot name or inherit flag as C arguments;
   those named Command or Cmd take only the result, and SetupObjectSystem registers them as
   language functions. */
VORLA_BEGIN_C

struct dataObject;

void *ClassInfoFnxArgs(const char *fnx, int *inhp);

void ClassSlots(void *cls, struct dataObject *result, int inhp);
void ClassSuperclasses(void *cls, struct dataObject *result, int inhp);
void ClassSubclasses(void *cls, struct dataObject *result, int inhp);
void GetDefmessageHandlerList(void *cls, struct dataObject *result, int inhp);
void SlotFacets(void *cls, const char *sname, struct dataObject *result);
void SlotSources(void *cls, const char *sname, struct dataObject *result);
void SlotTypes(void *cls, const char *sname, struct dataObject *result);
void SlotAllowedValues(void *cls, const char *sname, struct dataObject *result);
void SlotRange(void *cls, const char *sname, struct dataObject *result);
void SlotCardinality(void *cls, const char *sname, struct dataObject *result);

/* These signatures carry no call arguments. A function registered with "12w", such as class-slots,
   has to fetch its one or two arguments itself. */
void ClassSlotsCommand(struct dataObject *result);
void ClassSuperclassesCommand(struct dataObject *result);
void ClassSubclassesCommand(struct dataObject *result);
void GetDefmessageHandlersListCmd(struct dataObject *result);
void SlotFacetsCommand(struct dataObject *result);
void SlotSourcesCommand(struct dataObject *result);
void SlotTypesCommand(struct dataObject *result);
void SlotAllowedValuesCommand(struct dataObject *result);
void SlotRangeCommand(struct dataObject *result);
void SlotCardinalityCommand(struct dataObject *result);

VORLA_END_C

#endif
