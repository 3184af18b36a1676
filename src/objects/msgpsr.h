/*
 * msgpsr.h: the defmessage-handler construct and the default accessors of
 * slots.
 */
#ifndef VORLA_MSGPSR_H
#define VORLA_MSGPSR_H

#include "object.h"

VORLA_BEGIN_C

int ParseDefmessageHandler(const char *readSource);
void CreateGetAndPutHandlers(SLOT_DESC *sd);
int CheckParameterSlotReference(const char *pname);
int ReplaceSlotReadReference(struct expr *theExp, void *userData);
int ReplaceSlotWriteReference(struct expr *theExp, void *userData);
SLOT_DESC *CheckSelfSlotReference(DEFCLASS *theDefclass, int tokenType, void *slotName,
                                  int writeFlag, struct expr *writeExpr);
void MakeSlotAccessReference(struct expr *theExp, int type, SLOT_DESC *sd);

/* A system handler may be neither redefined nor deleted. */
void SystemHandlerError(void);

VORLA_END_C

#endif
