/*
 * insmngr.h: making, initializing and deleting instances.
 */
#ifndef VORLA_INSMNGR_H
#define VORLA_INSMNGR_H

#include "object.h"

/* Shares the building blocks of instance creation with the rest of the object code. The duplicate
   handlers call BuildInstance for the copy, QuashInstance to drop it after a failure and
   GetFullInstanceName for their answer, while the call parser reports abstract classes through the
   error routine declared last. */
VORLA_BEGIN_C

struct dataObject;

void InactiveMakeInstance(struct dataObject *result);
void MakeInstanceCommand(struct dataObject *result);
void InactiveInitializeInstance(struct dataObject *result);
void InitializeInstanceCommand(struct dataObject *result);
void InitSlotsCommand(struct dataObject *result);

INSTANCE_RECORD *BuildInstance(SYMBOL_HN *iname, DEFCLASS *cls, int initMessage);
int QuashInstance(INSTANCE_RECORD *ins);
SYMBOL_HN *GetFullInstanceName(INSTANCE_RECORD *ins);
int RunInstanceInitialization(INSTANCE_RECORD *ins, struct expr *ovrexp);
int ApplySlotOverrides(INSTANCE_RECORD *ins, struct expr *ovrexp);
void ApplySlotDefaults(INSTANCE_RECORD *ins);

/* Error INSMNGR 3, also raised when a call is parsed. */
void AbstractClassInstanceError(const char *cname);

VORLA_END_C

#endif
