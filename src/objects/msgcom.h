/*
 * msgcom.h: set-up of the message-handler half of the object system, the
 * handler commands and the watch items "messages" and "message-handlers".
 */
#ifndef VORLA_MSGCOM_H
#define VORLA_MSGCOM_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

extern SYMBOL_HN *INIT_SYMBOL;
extern SYMBOL_HN *DELETE_SYMBOL;
extern SYMBOL_HN *SELF_SYMBOL;

void SetupMessageHandlers(void);
long DisplayHandlersInLinks(const char *logicalName, CLASS_LINK_LIST *theList, unsigned theIndex);

void UndefmessageHandlerCommand(void);
void PPDefmessageHandlerCommand(void);
void ListDefmessageHandlersCommand(void);
void PreviewSendCommand(void);
void ListDefmessageHandlers(const char *logicalName, void *cls, int inhp);
void PreviewSend(const char *logicalName, void *cls, const char *msgname);

VORLA_END_C

#endif
