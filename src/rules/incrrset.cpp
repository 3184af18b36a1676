/*
 * incrrset.cpp: incremental reset. A rule added while facts and instances
 * exist has its new joins primed from the memories of the older network
 * parts they hang from, and every existing entity driven through its new
 * pattern nodes, so that it gets the activations it would have had if it
 * had existed all along.
 */
#include "incrrset.h"

#include "agenda.h"
#include "argacces.h"
#include "drive.h"
#include "evaluatn.h"
#include "moduldef.h"
#include "network.h"
#include "pattern.h"
#include "prntutil.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"

extern "C" {

int IncrementalResetInProgress = FALSE;

}

namespace {

// Changed only while no module holds a rule; both setters below check this first.
int IncrementalResetFlag = TRUE;

// Steps towards the top of the join network. For a join fed from the right,
// rightSideEntryStructure is another join and not a pattern node, so the walk goes on through it.
struct joinNode *Upward(struct joinNode *j)
{
  if (j->joinFromTheRight) return (struct joinNode *) j->rightSideEntryStructure;
  return j->lastLevel;
}

void MarkPatterns(struct defrule *rule, int value)
{
  for (struct defrule *d = rule; d != NULL; d = d->disjunct) {
    for (struct joinNode *j = d->lastJoin; j != NULL; j = Upward(j)) {
      // Joins without the initialize flag were there before the rule and are left alone. When
      // clearing, this also skips a join already cleared through another disjunct.
      if (!j->initialize) continue;
      if (j->joinFromTheRight) {
        if (!value) j->initialize = FALSE;
        continue;
      }
      struct patternParser *p = GetPatternParser(j->rhsType);
      if ((p != NULL) && (p->markIRPattern != NULL))
        (*p->markIRPattern)((struct patternNodeHeader *) j->rightSideEntryStructure, value);
      if (!value) j->initialize = FALSE;
    }
  }
}

void PrimeJoin(struct joinNode *j)
{
  if (j->firstJoin) {
    struct patternNodeHeader *h = (struct patternNodeHeader *) j->rightSideEntryStructure;
    for (struct partialMatch *pm = h->alphaMemory; pm != NULL; pm = pm->next)
      NetworkAssert(pm, j, RHS);
    return;
  }
  // A join that already has rows must not be primed again, or the rows of the join above would
  // enter it twice.
  if (j->beta != NULL) return;
  for (struct partialMatch *pm = j->lastLevel->beta; pm != NULL; pm = pm->next)
    NetworkAssert(pm, j, LHS);
}

bool AnyRules()
{
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    struct defruleModule *dm = GetDefruleModuleItem(m);
    if ((dm != NULL) && (dm->header.firstItem != NULL)) return true;
  }
  return false;
}

}  // namespace

extern "C" {

void IncrementalReset(void *vRule)
{
  struct defrule *rule = (struct defrule *) vRule;
  if (!IncrementalResetFlag) return;

  MarkPatterns(rule, TRUE);
  IncrementalResetInProgress = TRUE;

  for (struct defrule *d = rule; d != NULL; d = d->disjunct) {
    for (struct joinNode *j = d->lastJoin; j != NULL; j = Upward(j)) {
      if (j->initialize) {
        // Only the border between old and new parts is primed. A new first join on an old pattern
        // node replays that node's alpha memory; on a new node it waits for the entities to be
        // driven through below. A lower new join replays the beta memory of an old parent, while
        // under a new parent it is not primed here.
        if (j->firstJoin) {
          struct patternNodeHeader *h = (struct patternNodeHeader *) j->rightSideEntryStructure;
          if (!h->initialize) PrimeJoin(j);
        } else if (!j->lastLevel->initialize) {
          PrimeJoin(j);
        }
      } else if (j->ruleToActivate == d) {
        for (struct partialMatch *pm = j->beta; pm != NULL; pm = pm->next)
          AddActivation(d, pm);
      }
    }
  }

  for (struct patternParser *p = ListOfPatternParsers; p != NULL; p = p->next)
    if (p->incrementalReset != NULL) (*p->incrementalReset)();

  IncrementalResetInProgress = FALSE;
  // The marks are cleared last because priming reads them to tell new parts from old ones, and the
  // entity pass runs while they are still set.
  MarkPatterns(rule, FALSE);
}

int GetIncrementalReset(void) { return IncrementalResetFlag; }

int SetIncrementalReset(int value)
{
  // Here -1 means refused; otherwise the previous setting is returned.
  if (AnyRules()) return -1;
  int old = IncrementalResetFlag;
  IncrementalResetFlag = value;
  return old;
}

int GetIncrementalResetCommand(void)
{
  ArgCountCheck("get-incremental-reset", EXACTLY, 0);
  return IncrementalResetFlag;
}

int SetIncrementalResetCommand(void)
{
  int old = IncrementalResetFlag;
  if (ArgCountCheck("set-incremental-reset", EXACTLY, 1) == -1) return old;
  DATA_OBJECT arg;
  RtnUnknown(1, &arg);
  if (AnyRules()) {
    PrintErrorMessage("INCRRSET", 1, FALSE, "The incremental reset behavior cannot be changed with rules loaded.\n");
    SetEvaluationError(TRUE);
    return old;
  }
  // Only the symbol FALSE turns the setting off. Any other value turns it on, even the integer 0.
  IncrementalResetFlag = ((arg.type == SYMBOL) && (arg.value == VORLAFalseSymbol)) ? FALSE : TRUE;
  return old;
}

}  // extern "C"
