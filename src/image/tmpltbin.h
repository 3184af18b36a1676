/*
 * tmpltbin.h: the deftemplate part of a binary image: deftemplates with
 * their slots, and the linguistic variables and primary terms of fuzzy
 * deftemplates.
 */
#ifndef VORLA_TMPLTBIN_H
#define VORLA_TMPLTBIN_H

#include "setup.h"

VORLA_BEGIN_C

struct deftemplate;
struct factPatternNode;

void DeftemplateBinarySetup(void);
void *BloadDeftemplateModuleReference(int moduleIndex);

extern struct deftemplate *DeftemplateArray;

/* The index of a deftemplate's pattern network top node in an image, set
   by the fact pattern network's item; without it a deftemplate with a
   network cannot be saved. */
extern long (*DeftemplatePatternNetworkIndex)(struct factPatternNode *topNode);

/* While an image is checked: the slot count of its deftemplate index, -1
   for an implied deftemplate and -2 for an index out of range. */
long BloadCheckedTemplateSlots(long index);
/* While an image is checked: what slot `slot` (from 0) of the deftemplate
   at index holds, BLOAD_NO_SLOT where it has no such slot. A fuzzy slot is
   the slot of a fuzzy deftemplate or one whose constraints allow fuzzy
   values. */
#define BLOAD_NO_SLOT 0
#define BLOAD_SINGLE_SLOT 1
#define BLOAD_MULTISLOT 2
#define BLOAD_FUZZY_SLOT 3
int BloadCheckedTemplateSlotKind(long index, long slot);
/* While an image is checked: how many deftemplates it has, and the index
   of the top node of one's pattern network (-1 for none). */
long BloadCheckedTemplateCount(void);
long BloadCheckedTemplateTopNode(long index);

VORLA_END_C

#endif
