/*
 * clsltpsr.h: the slot definitions of a defclass and their facets.
 */
#ifndef VORLA_CLSLTPSR_H
#define VORLA_CLSLTPSR_H

#include "object.h"

VORLA_BEGIN_C

/* The slots of a class being parsed, in parse order. */
struct tempSlotLink {
  SLOT_DESC *desc;
  struct tempSlotLink *next;
};
typedef struct tempSlotLink TEMP_SLOT_LINK;

TEMP_SLOT_LINK *ParseSlot(const char *readSource, TEMP_SLOT_LINK *slist, CLASS_LINK_LIST *preclist,
                          int multiSlot, int fieldSpecified);
void DeleteSlots(TEMP_SLOT_LINK *slots);

VORLA_END_C

#endif
