/*
 * tmpltpsr.h: the parser of the deftemplate construct.
 */
#ifndef VORLA_TMPLTPSR_H
#define VORLA_TMPLTPSR_H

#include "setup.h"

/* Declares the deftemplate parser from the whole construct down to the attributes of one slot,
   with a shared token passed between the levels. */
struct token;
struct templateSlot;
struct symbolHashNode;

VORLA_BEGIN_C

int ParseDeftemplate(const char *readSource);
/* Needs its first token already read; NULL can mean an empty list as well as an error. */
struct templateSlot *ParseTemplateSlots(const char *readSource, struct token *inputToken);
struct templateSlot *ParseOneTemplateSlot(const char *readSource, struct token *inputToken,
                                          struct templateSlot *slotList);
struct templateSlot *ParseTemplateSlotAttributes(const char *readSource,
                                                 struct symbolHashNode *slotName,
                                                 int multislot, struct token *inputToken);

VORLA_END_C

#endif
