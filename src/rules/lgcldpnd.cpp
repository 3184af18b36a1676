/*
 * lgcldpnd.cpp: logical support. A fact or instance made while a rule with
 * logical CEs fires is linked both ways with the row of the rule's logical
 * join that supported it; when the row leaves the network the entity loses
 * that support, and entities left without any are queued and deleted once
 * the current network operation is over. Also the dependencies and
 * dependents functions.
 */
#include "lgcldpnd.h"

#include "argacces.h"
#include "drive.h"
#include "engine.h"
#include "evaluatn.h"
#include "factmngr.h"
#include "insfun.h"
#include "memory.h"
#include "network.h"
#include "pattern.h"
#include "prntutil.h"
#include "reteutil.h"
#include "router.h"
#include "symbol.h"

namespace {

// Entities waiting for deletion. Each link was taken over from a row's list and stands for one
// busy count held on its entity.
struct dependencyLink *UnsupportedQueue = NULL;
bool ProcessingQueue = false;

// The list head lies in the bind just after the row's matches, or one further when an activation
// takes that place. With bcount 3 it is binds[3], or binds[4] if activationf is set. The row must
// have been allocated with this extra bind; dependentsf tells whether it was.
struct dependencyLink **DependentsSlot(struct partialMatch *pm)
{
  return (struct dependencyLink **) &pm->binds[pm->bcount + (pm->activationf ? 1 : 0)].gm.theValue;
}

/* Removes every link of the list whose item is the given one. */
void DetachItem(struct dependencyLink **list, void *item)
{
  // The walk holds the address of the pointer to the current link, so the head needs no special
  // case. After a removal it stays put, because that pointer already leads to the next link.
  while (*list != NULL) {
    if ((*list)->item == item) {
      struct dependencyLink *gone = *list;
      *list = gone->next;
      rtn_struct(dependencyLink, gone);
    } else {
      list = &(*list)->next;
    }
  }
}

bool SameAlphaMatches(struct partialMatch *row, struct partialMatch *basis)
{
  // The row may be shorter than the basis, since the logical join covers only the leading
  // patterns. A row (a, b) fits a basis (a, b, c), compared by the identity of the alpha matches.
  if (row->bcount > basis->bcount) return false;
  for (unsigned i = 0; i < row->bcount; i++)
    if (row->binds[i].gm.theMatch != basis->binds[i].gm.theMatch) return false;
  return true;
}

// Accepts a fact or instance address, a fact index, or an instance name. NULL means that the
// argument was not usable, and the commands then do nothing more.
struct patternEntity *EntityArgument(const char *functionName)
{
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) return NULL;
  DATA_OBJECT arg;
  RtnUnknown(1, &arg);
  if (arg.type == FACT_ADDRESS || arg.type == INSTANCE_ADDRESS)
    return (struct patternEntity *) arg.value;
  if (arg.type == INTEGER) {
    long index = (long) ValueToLong(arg.value);
    struct fact *f = FindIndexedFact(index);
    if (f == NULL) {
      char buf[40];
      snprintf(buf, sizeof(buf), "f-%ld", index);
      CantFindItemErrorMessage("fact", buf);
      return NULL;
    }
    return &f->factHeader;
  }
  if ((arg.type == SYMBOL) || (arg.type == INSTANCE_NAME)) {
    void *ins = FindInstanceBySymbol((SYMBOL_HN *) arg.value);
    if (ins == NULL) {
      CantFindItemErrorMessage("instance", ValueToString(arg.value));
      return NULL;
    }
    return (struct patternEntity *) ins;
  }
  ExpectedTypeError2(functionName, 1);
  return NULL;
}

}  // namespace

extern "C" {

// Returns FALSE only when the supporting row has already left the logical join's memory, in which
// case no link is made. An entity whose dependents list is empty counts as unconditionally
// supported.
int AddLogicalDependencies(struct patternEntity *theEntity, int existingEntity)
{
  if (TheLogicalJoin == NULL) {
    // Asserting an existing entity again without logical conditions makes its support
    // unconditional, so its old links must go or a later retraction could still delete it.
    if (existingEntity) RemoveEntityDependencies(theEntity);
    return TRUE;
  }
  // The entity already stands unconditionally, and a link would make it depend on the row.
  if (existingEntity && (theEntity->dependents == NULL)) return TRUE;

  struct partialMatch *row;
  for (row = TheLogicalJoin->beta; row != NULL; row = row->next)
    if (SameAlphaMatches(row, GlobalLHSBinds)) break;
  if (row == NULL) return FALSE;

  // Two links are made, one in the row's list and one in the entity's, so that either side can
  // find and detach the other when it goes away.
  struct dependencyLink *link = get_struct(dependencyLink);
  link->item = theEntity;
  link->next = *DependentsSlot(row);
  *DependentsSlot(row) = link;

  link = get_struct(dependencyLink);
  link->item = row;
  link->next = theEntity->dependents;
  theEntity->dependents = link;
  return TRUE;
}

void RemoveEntityDependencies(struct patternEntity *theEntity)
{
  struct dependencyLink *link = theEntity->dependents;
  while (link != NULL) {
    struct dependencyLink *next = link->next;
    struct partialMatch *row = (struct partialMatch *) link->item;
    DetachItem(DependentsSlot(row), theEntity);
    rtn_struct(dependencyLink, link);
    link = next;
  }
  theEntity->dependents = NULL;
}

// Cuts the links without queueing anything. An entity that loses its last link here stays and
// counts as unconditionally supported from then on, unlike in RemoveLogicalSupport.
void RemovePMDependencies(struct partialMatch *theBinds)
{
  struct dependencyLink **slot = DependentsSlot(theBinds);
  struct dependencyLink *link = *slot;
  while (link != NULL) {
    struct dependencyLink *next = link->next;
    struct patternEntity *e = (struct patternEntity *) link->item;
    DetachItem(&e->dependents, theBinds);
    rtn_struct(dependencyLink, link);
    link = next;
  }
  *slot = NULL;
}

void RemoveLogicalSupport(struct partialMatch *theBinds)
{
  if (!theBinds->dependentsf) return;
  struct dependencyLink **slot = DependentsSlot(theBinds);
  struct dependencyLink *link = *slot;
  while (link != NULL) {
    struct dependencyLink *next = link->next;
    struct patternEntity *e = (struct patternEntity *) link->item;
    DetachItem(&e->dependents, theBinds);
    // An entity with another supporting row survives. Otherwise the link is reused as the queue
    // entry, and the busy count keeps the entity in place until ForceLogicalRetractions reaches
    // it.
    if (e->dependents != NULL) {
      rtn_struct(dependencyLink, link);
    } else {
      (*e->theInfo->base.incrementBusyCount)(e);
      link->next = UnsupportedQueue;
      UnsupportedQueue = link;
    }
    link = next;
  }
  *slot = NULL;
}

void ForceLogicalRetractions(void)
{
  // Deleting an entity can take away the support of others and lead back here. The nested call
  // returns at once, and the outer loop picks up whatever was queued meanwhile.
  if (ProcessingQueue) return;
  ProcessingQueue = true;
  while (UnsupportedQueue != NULL) {
    struct dependencyLink *link = UnsupportedQueue;
    // The entry is unlinked before the delete function runs, since that may push new entries onto
    // the queue.
    UnsupportedQueue = link->next;
    struct patternEntity *e = (struct patternEntity *) link->item;
    rtn_struct(dependencyLink, link);
    (*e->theInfo->base.decrementBusyCount)(e);
    (*e->theInfo->base.deleteFunction)(e);
  }
  ProcessingQueue = false;
}

void Dependencies(struct patternEntity *theEntity)
{
  struct dependencyLink *link = theEntity->dependents;
  if (link == NULL) {
    PrintVORLA(WDISPLAY, "None\n");
    return;
  }
  for (; link != NULL; link = link->next) {
    if (GetHaltExecution()) return;
    PrintPartialMatch(WDISPLAY, (struct partialMatch *) link->item);
    PrintVORLA(WDISPLAY, "\n");
  }
}

// There is no direct way from an entity to what it supports, so this scans all entities and looks
// for the given one in their supporting rows. Only direct dependents are found; the search does
// not go on from them.
void Dependents(struct patternEntity *theEntity)
{
  struct patternParser *parser = NULL;
  struct patternEntity *entity = NULL;
  bool found = false;
  while (GetNextPatternEntity(&parser, &entity)) {
    if (GetHaltExecution()) return;
    for (struct dependencyLink *link = entity->dependents; link != NULL; link = link->next) {
      struct partialMatch *row = (struct partialMatch *) link->item;
      bool uses = false;
      for (unsigned i = 0; i < row->bcount; i++) {
        struct alphaMatch *am = row->binds[i].gm.theMatch;
        // A bind can be without an alpha match, so NULL is checked before the matched item is
        // compared.
        if ((am != NULL) && (am->matchingItem == theEntity)) {
          uses = true;
          break;
        }
      }
      if (uses) {
        if (found) PrintVORLA(WDISPLAY, ",");
        (*entity->theInfo->base.shortPrintFunction)(WDISPLAY, entity);
        found = true;
        // One matching row is enough; going on could print the same entity again for another row.
        break;
      }
    }
  }
  PrintVORLA(WDISPLAY, found ? "\n" : "None\n");
}

void DependenciesCommand(void)
{
  struct patternEntity *e = EntityArgument("dependencies");
  if (e != NULL) Dependencies(e);
}

void DependentsCommand(void)
{
  struct patternEntity *e = EntityArgument("dependents");
  if (e != NULL) Dependents(e);
}

}  // extern "C"
