/*
 * msgpass.h: message dispatch. A message runs the applicable-handler chain
 * of its destination's class: arounds, befores, primaries and afters.
 */
#ifndef VORLA_MSGPASS_H
#define VORLA_MSGPASS_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

extern SYMBOL_HN *CurrentMessageName;
extern HANDLER_CHAIN_LINK *CurrentCore;
extern HANDLER_CHAIN_LINK *NextHandlerLink;
extern HANDLER_CHAIN_LINK *MessageChainHead;

int DirectMessage(SYMBOL_HN *msg, INSTANCE_RECORD *ins, struct dataObject *resultbuf,
                  struct expr *remargs);
void Send(struct dataObject *idata, const char *msg, const char *args, struct dataObject *result);
void SendCommand(struct dataObject *result);
struct dataObject *GetNthMessageArgument(int n);
int CheckHandlerArgCount(void);
void WatchMessage(const char *logicalName, const char *tstring);
void WatchHandler(const char *logicalName, HANDLER_CHAIN_LINK *hndl, const char *tstring);
void DestroyHandlerLinks(HANDLER_CHAIN_LINK *mhead);
HANDLER_CHAIN_LINK *BuildHandlerChain(DEFCLASS *cls, SYMBOL_HN *mname);
void FindApplicableOfName(DEFCLASS *cls, HANDLER_CHAIN_LINK *tops[4], HANDLER_CHAIN_LINK *bots[4],
                          SYMBOL_HN *mname);
HANDLER_CHAIN_LINK *JoinHandlerLinks(HANDLER_CHAIN_LINK *tops[4], HANDLER_CHAIN_LINK *bots[4],
                                     SYMBOL_HN *mname);

void CallNextHandler(struct dataObject *result);
int NextHandlerAvailable(void);
void DynamicHandlerGetSlot(struct dataObject *result);
void DynamicHandlerPutSlot(struct dataObject *result);

/* The entity records of the direct slot references. */
void InstallSlotAccessPrimitives(void);

/* MSGFUN 3 for a slot of an instance no value may be written to; sets the
   evaluation error. */
void InstanceWriteDenied(INSTANCE_SLOT *sp, INSTANCE_RECORD *ins);

VORLA_END_C

#endif
