/*
 * objrtmch.h: how instance changes reach the object pattern network.
 */
#ifndef VORLA_OBJRTMCH_H
#define VORLA_OBJRTMCH_H

#include "object.h"

VORLA_BEGIN_C

/* Actions reported to the object pattern network. */
#define OBJECT_ASSERT 1
#define OBJECT_RETRACT 2
#define OBJECT_MODIFY 3

void ObjectNetworkAction(int type, INSTANCE_RECORD *ins, int slotNameID);
int SetDelayObjectPatternMatching(int value);
int GetDelayObjectPatternMatching(void);

VORLA_END_C

#endif
