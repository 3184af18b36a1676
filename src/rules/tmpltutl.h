/*
 * tmpltutl.h: slot look-up, the slot error messages shared by the fact
 * code, the static and dynamic checks of slot values against slot
 * constraints, scope updates and the printing of template facts.
 */
#ifndef VORLA_TMPLTUTL_H
#define VORLA_TMPLTUTL_H

#include "setup.h"

struct deftemplate;
struct templateSlot;
struct symbolHashNode;
struct expr;
struct fact;

VORLA_BEGIN_C

struct templateSlot *FindSlot(struct deftemplate *theDeftemplate, struct symbolHashNode *name,
                              long *whichOne);
long FindSlotPosition(struct deftemplate *theDeftemplate, struct symbolHashNode *name);
struct templateSlot *GetNthSlot(struct deftemplate *theDeftemplate, long index);
void UpdateDeftemplateScope(void);
void CheckTemplateFact(struct fact *theFact);
int CheckRHSSlotTypes(struct expr *rhsSlots, struct templateSlot *slotPtr, const char *thePlace);
void PrintTemplateFact(const char *logicalName, struct fact *theFact);
void InvalidDeftemplateSlotMessage(const char *slotName, const char *deftemplateName);
void SingleFieldSlotCardinalityError(const char *slotName);
void MultiIntoSingleFieldSlotError(struct templateSlot *theSlot, struct deftemplate *theDeftemplate);

VORLA_END_C

#endif
