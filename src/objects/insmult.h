/*
 * insmult.h: the functions that edit a multifield slot: slot-replace$,
 * slot-insert$ and slot-delete$ through the slot's put- message, and their
 * direct forms on ?self inside a handler.
 */
#ifndef VORLA_INSMULT_H
#define VORLA_INSMULT_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

void SetupInstanceMultifieldCommands(void);
void MVSlotReplaceCommand(struct dataObject *result);
void MVSlotInsertCommand(struct dataObject *result);
void MVSlotDeleteCommand(struct dataObject *result);
int DirectMVReplaceCommand(void);
int DirectMVInsertCommand(void);
int DirectMVDeleteCommand(void);

VORLA_END_C

#endif
