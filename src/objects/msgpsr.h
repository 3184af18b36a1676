/*
 * msgpsr.h: message-handler definitions and the default accessors of slots.
 */
#ifndef VORLA_MSGPSR_H
#define VORLA_MSGPSR_H

#include "object.h"

VORLA_BEGIN_C

void CreateGetAndPutHandlers(SLOT_DESC *sd);

/* A system handler may be neither redefined nor deleted. */
void SystemHandlerError(void);

VORLA_END_C

#endif
