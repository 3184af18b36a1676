/*
 * insmoddp.h: modify-instance, duplicate-instance and their message and
 * active forms, with the system handlers of USER that do the work.
 */
#ifndef VORLA_INSMODDP_H
#define VORLA_INSMODDP_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

void SetupInstanceModDupCommands(void);
void ModifyInstance(struct dataObject *result);
void MsgModifyInstance(struct dataObject *result);
void DuplicateInstance(struct dataObject *result);
void MsgDuplicateInstance(struct dataObject *result);
void InactiveModifyInstance(struct dataObject *result);
void InactiveMsgModifyInstance(struct dataObject *result);
void InactiveDuplicateInstance(struct dataObject *result);
void InactiveMsgDuplicateInstance(struct dataObject *result);
void DirectModifyMsgHandler(struct dataObject *result);
void MsgModifyMsgHandler(struct dataObject *result);
void DirectDuplicateMsgHandler(struct dataObject *result);
void MsgDuplicateMsgHandler(struct dataObject *result);
/* TRUE when every handler of message msg applicable to cls is a system
   handler (a default accessor): such a handler never refuses a value. */
int OnlySystemHandlers(DEFCLASS *cls, SYMBOL_HN *msg);

VORLA_END_C

#endif
