/*
 * msgcom.h: set-up of the message-handler half of the object system and the
 * listing of handlers along a class list.
 */
#ifndef VORLA_MSGCOM_H
#define VORLA_MSGCOM_H

#include "object.h"

VORLA_BEGIN_C

void SetupMessageHandlers(void);
long DisplayHandlersInLinks(const char *logicalName, CLASS_LINK_LIST *theList, unsigned theIndex);

VORLA_END_C

#endif
