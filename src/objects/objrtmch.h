/*
 * objrtmch.h: how instance changes reach the object pattern network:
 * directly, or through the queue of changes kept while matching is delayed.
 */
#ifndef VORLA_OBJRTMCH_H
#define VORLA_OBJRTMCH_H

#include "object.h"
#include "objrtbld.h"

struct multifieldMarker;
struct objectPatternNode;
struct patternNodeHeader;

VORLA_BEGIN_C

/* Actions reported to the object pattern network. */
#define OBJECT_ASSERT 1
#define OBJECT_RETRACT 2
#define OBJECT_MODIFY 3

/* The matching context the network tests read. */
extern INSTANCE_RECORD *CurrentPatternObject;
extern INSTANCE_SLOT *CurrentPatternObjectSlot;
extern long CurrentObjectSlotLength;
extern struct multifieldMarker *CurrentPatternObjectMarks;
extern unsigned int ObjectMatchStamp;

void ObjectNetworkAction(int type, INSTANCE_RECORD *ins, int slotNameID);
int SetDelayObjectPatternMatching(int value);
int GetDelayObjectPatternMatching(void);
void ObjectMatchDelay(DATA_OBJECT *result);
/* Takes out an instance's links to an alpha node that is going away. */
void RemoveAlphaLinksOfInstance(INSTANCE_RECORD *ins, struct patternNodeHeader *theHeader);

VORLA_END_C

#endif
