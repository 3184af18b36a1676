/*
 * reteutil.cpp: the rows of alpha and beta memories (allocated with exactly
 * the slots they need), their copies and merges, alpha matches and their
 * multifield markers, and the network walks behind error reports, the
 * matches command and the image writers.
 */
#include "reteutil.h"

#include <string.h>

#include "evaluatn.h"
#include "factmngr.h"
#include "incrrset.h"
#include "memindex.h"
#include "memory.h"
#include "moduldef.h"
#include "network.h"
#include "retract.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"

namespace {

struct partialMatch *NewRow(unsigned bcount, int a, int d)
{
  unsigned slots = bcount + (a ? 1 : 0) + (d ? 1 : 0);
  char *block = (char *) VorlaPoolGet(PartialMatchSize(slots) + ROW_PREFIX);
  struct partialMatch *pm = (struct partialMatch *) (block + ROW_PREFIX);
  *RowBack(pm) = NULL;
  pm->betaMemory = TRUE;
  pm->busy = FALSE;
  pm->activationf = a ? TRUE : FALSE;
  pm->dependentsf = d ? TRUE : FALSE;
  pm->notOriginf = FALSE;
  pm->counterf = FALSE;
  pm->bcount = bcount;
  pm->next = NULL;
  if (a) pm->binds[bcount].gm.theValue = NULL;
  if (d) pm->binds[bcount + (a ? 1 : 0)].gm.theValue = NULL;
  return pm;
}

void MarkJoinsDown(struct joinNode *join, const char *indent)
{
  for (; join != NULL; join = join->rightDriveNode) {
    if (join->marked) continue;
    join->marked = TRUE;
    if (join->ruleToActivate != NULL) {
      PrintVORLA(WERROR, indent);
      PrintVORLA(WERROR, ValueToString(join->ruleToActivate->header.name));
      PrintVORLA(WERROR, "\n");
    } else {
      MarkJoinsDown(join->nextLevel, indent);
    }
  }
}

}  // namespace

extern "C" {

size_t PartialMatchSize(unsigned slots)
{
  if (slots == 0) slots = 1;
  return sizeof(struct partialMatch) + (slots - 1) * sizeof(struct genericMatch);
}

struct partialMatch *CopyPartialMatch(struct partialMatch *list, int a, int d)
{
  struct partialMatch *pm = NewRow(list->bcount, a, d);
  memcpy(pm->binds, list->binds, list->bcount * sizeof(struct genericMatch));
  return pm;
}

struct partialMatch *MergePartialMatches(struct partialMatch *list1, struct partialMatch *list2,
                                         int a, int d)
{
  struct partialMatch *pm = NewRow(list1->bcount + list2->bcount, a, d);
  memcpy(pm->binds, list1->binds, list1->bcount * sizeof(struct genericMatch));
  memcpy(pm->binds + list1->bcount, list2->binds, list2->bcount * sizeof(struct genericMatch));
  return pm;
}

struct partialMatch *AddSingleMatch(struct partialMatch *list, void *value, int a, int d)
{
  struct partialMatch *pm = NewRow(list->bcount + 1, a, d);
  memcpy(pm->binds, list->binds, list->bcount * sizeof(struct genericMatch));
  pm->binds[list->bcount].gm.theValue = value;
  return pm;
}

struct multifieldMarker *CopyMultifieldMarkers(struct multifieldMarker *theMarkers)
{
  struct multifieldMarker *head = NULL, *last = NULL;
  for (; theMarkers != NULL; theMarkers = theMarkers->next) {
    struct multifieldMarker *m = get_struct(multifieldMarker);
    *m = *theMarkers;
    m->next = NULL;
    if (last == NULL) head = m;
    else last->next = m;
    last = m;
  }
  return head;
}

void ReturnMarkers(struct multifieldMarker *waste)
{
  while (waste != NULL) {
    struct multifieldMarker *next = waste->next;
    rtn_struct(multifieldMarker, waste);
    waste = next;
  }
}

struct partialMatch *CreateAlphaMatch(void *theEntity, struct multifieldMarker *markers,
                                      struct patternNodeHeader *theHeader)
{
  char *block = (char *) VorlaPoolGet(PartialMatchSize(1) + ROW_PREFIX);
  struct partialMatch *pm = (struct partialMatch *) (block + ROW_PREFIX);
  pm->betaMemory = FALSE;
  pm->busy = FALSE;
  pm->activationf = FALSE;
  pm->dependentsf = FALSE;
  pm->notOriginf = FALSE;
  pm->counterf = FALSE;
  pm->bcount = 1;
  pm->next = NULL;
  *RowBack(pm) = theHeader->endOfQueue;
  struct alphaMatch *am = get_struct(alphaMatch);
  am->matchingItem = (struct patternEntity *) theEntity;
  am->markers = (markers == NULL) ? NULL : CopyMultifieldMarkers(markers);
  am->next = NULL;
  pm->binds[0].gm.theMatch = am;

  if (theHeader->endOfQueue == NULL) theHeader->alphaMemory = pm;
  else theHeader->endOfQueue->next = pm;
  theHeader->endOfQueue = pm;
  IndexAlphaInsert(theHeader, pm);
  return pm;
}

struct alphaMatch *NewPseudoAlphaMatch(void)
{
  struct alphaMatch *am = get_struct(alphaMatch);
  am->matchingItem = NULL;
  am->markers = NULL;
  am->next = NULL;
  return am;
}

struct partialMatch *NewPseudoFactPartialMatch(void)
{
  struct partialMatch *pm = NewRow(0, FALSE, FALSE);
  pm->notOriginf = TRUE;
  pm->binds[0].gm.theMatch = NewPseudoAlphaMatch();
  return pm;
}

void InitializePatternHeader(struct patternNodeHeader *theHeader)
{
  theHeader->alphaMemory = NULL;
  theHeader->endOfQueue = NULL;
  theHeader->entryJoin = NULL;
  theHeader->singlefieldNode = FALSE;
  theHeader->multifieldNode = FALSE;
  theHeader->stopNode = FALSE;
  theHeader->initialize = GetIncrementalReset() ? TRUE : FALSE;
  theHeader->marked = FALSE;
  theHeader->beginSlot = FALSE;
  theHeader->endSlot = FALSE;
}

void FlushAlphaBetaMemory(struct partialMatch *pfl)
{
  while (pfl != NULL) {
    struct partialMatch *next = pfl->next;
    if ((pfl->notOriginf && !pfl->counterf) || !pfl->betaMemory) {
      pfl->next = GarbagePartialMatches;
      GarbagePartialMatches = pfl;
    } else {
      ReturnPartialMatch(pfl);
    }
    pfl = next;
  }
}

void PrintPartialMatch(const char *logicalName, struct partialMatch *list)
{
  for (unsigned i = 0; i < list->bcount; i++) {
    struct alphaMatch *am = list->binds[i].gm.theMatch;
    if ((am != NULL) && (am->matchingItem != NULL)) {
      struct patternEntity *e = am->matchingItem;
      (*e->theInfo->base.shortPrintFunction)(logicalName, e);
    }
    if (i + 1 < list->bcount) PrintVORLA(logicalName, ",");
  }
}

int GetPatternNumberFromJoin(struct joinNode *joinPtr)
{
  int whichOne = 0;
  while (joinPtr != NULL) {
    if (joinPtr->joinFromTheRight) {
      joinPtr = (struct joinNode *) joinPtr->rightSideEntryStructure;
    } else {
      whichOne++;
      joinPtr = joinPtr->lastLevel;
    }
  }
  return whichOne;
}

void TraceErrorToRule(struct joinNode *joinPtr, const char *indentSpaces)
{
  MarkRuleNetwork(0);
  MarkJoinsDown(joinPtr, indentSpaces);
}

void MarkRuleNetwork(int value)
{
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (struct defrule *r = (struct defrule *) GetNextDefrule(NULL); r != NULL;
         r = (struct defrule *) GetNextDefrule(r)) {
      for (struct defrule *d = r; d != NULL; d = d->disjunct) {
        struct joinNode *j = d->lastJoin;
        while (j != NULL) {
          j->marked = value ? TRUE : FALSE;
          if (j->joinFromTheRight) j = (struct joinNode *) j->rightSideEntryStructure;
          else j = j->lastLevel;
        }
      }
    }
  }
  RestoreCurrentModule();
}

void TagRuleNetwork(long *moduleCount, long *ruleCount, long *joinCount)
{
  *moduleCount = 0;
  *ruleCount = 0;
  *joinCount = 0;
  MarkRuleNetwork(0);
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    (*moduleCount)++;
    SetCurrentModule(m);
    for (struct defrule *r = (struct defrule *) GetNextDefrule(NULL); r != NULL;
         r = (struct defrule *) GetNextDefrule(r)) {
      for (struct defrule *d = r; d != NULL; d = d->disjunct) {
        d->header.bsaveID = *ruleCount;
        (*ruleCount)++;
        struct joinNode *j = d->lastJoin;
        while (j != NULL) {
          if (!j->marked) {
            j->marked = TRUE;
            j->bsaveID = *joinCount;
            (*joinCount)++;
          }
          if (j->joinFromTheRight) j = (struct joinNode *) j->rightSideEntryStructure;
          else j = j->lastLevel;
        }
      }
    }
  }
}

}  // extern "C"
