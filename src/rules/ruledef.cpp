/*
 * ruledef.cpp: the defrule construct kind and module item, the start-up of
 * the run engine and the agenda, and the deletion of rules: their
 * activations leave the agenda, their joins are detached from the bottom up
 * as long as no other rule uses them, and pattern nodes left without joins
 * leave their pattern network.
 */
#include "ruledef.h"
#include "rulebin.h"
#include "rulecmp.h"

#include "agenda.h"
#include "bload.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrccom.h"
#include "drive.h"
#include "engine.h"
#include "expressn.h"
#include "memindex.h"
#include "memory.h"
#include "moduldef.h"
#include "network.h"
#include "pattern.h"
#include "retract.h"
#include "reteutil.h"
#include "rulecom.h"
#include "symbol.h"

#include <string.h>

extern "C" {

// Registers the rule construct with its callbacks and takes rules apart again. InitializeDefrules
// starts the engine and agenda, records the module item index used by module lookup and rule
// iteration, and fills DefruleConstruct, which name lookup and Undefrule pass on.
// IsDefruleDeletable tells whether a rule may go, and ReturnDefrule walks a whole chain of
// disjuncts, handing the network part of each to DetachJoins. The watch switches and
// DeletedRuleDebugFlags are shared globals.
struct construct *DefruleConstruct = NULL;
int DefruleModuleIndex = 0;
int DeletedRuleDebugFlags = 0;
int WatchRules = FALSE;
int WatchActivations = FALSE;
int WatchStatistics = FALSE;
int WatchFocus = FALSE;

}

namespace {

void *AllocateModule(void)
{
  struct defruleModule *dm = get_struct(defruleModule);
  dm->header.theModule = NULL;
  dm->header.firstItem = NULL;
  dm->header.lastItem = NULL;
  dm->agenda = NULL;
  return dm;
}

void ReturnModule(struct defmodule *, void *theItem)
{
  FreeConstructHeaderModule((struct defmoduleItemHeader *) theItem, DefruleConstruct);
  rtn_struct(defruleModule, theItem);
}

// Starts at the join that completes this disjunct and climbs towards the top of the network,
// ending at the first join that something else still needs. A disjunct without a last join has
// nothing to detach.
void DetachJoins(struct defrule *rule)
{
  struct joinNode *join = rule->lastJoin;
  rule->lastJoin = NULL;
  if (join == NULL) return;
  join->ruleToActivate = NULL;
  // Another rule continues from this join, so it stays in the network as an inner join and only
  // loses its link to the deleted rule.
  if (join->nextLevel != NULL) return;

  while (join != NULL) {
    struct joinNode *lastLevel = join->lastLevel;
    // When joinFromTheRight is set, rightSideEntryStructure holds another join; otherwise it holds
    // a pattern node header. The flag must be tested before either cast.
    struct joinNode *rightFeeder =
        join->joinFromTheRight ? (struct joinNode *) join->rightSideEntryStructure : NULL;

    if (!join->joinFromTheRight) {
      struct patternNodeHeader *header = (struct patternNodeHeader *) join->rightSideEntryStructure;
      struct joinNode *prev = NULL;
      // Joins entered from one pattern are chained through rightMatchNode, while joins driven by
      // one upper join are chained through rightDriveNode. A join can sit in both lists.
      for (struct joinNode *j = header->entryJoin; j != NULL; j = j->rightMatchNode) {
        if (j == join) {
          if (prev == NULL) header->entryJoin = j->rightMatchNode;
          else prev->rightMatchNode = j->rightMatchNode;
          break;
        }
        prev = j;
      }
      if (header->entryJoin == NULL) DetachPattern(join->rhsType, header);
    }

    FlushAlphaBetaMemory(join->beta);
    join->beta = NULL;
    JoinIndexDestroy(join);
    RemoveHashedExpression(join->networkTest);
    rtn_struct(joinNode, join);

    if (lastLevel == NULL) return;

    struct joinNode *prev = NULL;
    for (struct joinNode *j = lastLevel->nextLevel; j != NULL; j = j->rightDriveNode) {
      if (j == join) {
        if (prev == NULL) lastLevel->nextLevel = j->rightDriveNode;
        else prev->rightDriveNode = j->rightDriveNode;
        break;
      }
      prev = j;
    }

    struct joinNode *nextJoin;
    // A join fed by another join continues the climb on that right-hand branch; otherwise the
    // climb goes to the join one level up.
    if (rightFeeder != NULL) {
      rightFeeder->nextLevel = NULL;
      nextJoin = rightFeeder;
    } else {
      nextJoin = lastLevel;
    }

    // The next join is kept if it still completes a rule or still drives a further join;
    // everything above it is then in use as well.
    if ((nextJoin->ruleToActivate != NULL) || (nextJoin->nextLevel != NULL)) return;
    join = nextJoin;
  }
}

}  // namespace

extern "C" {

int Undefrule(void *theDefrule) { return Undefconstruct(theDefrule, DefruleConstruct); }

// The index from RegisterModuleItem must be stored before GetDefruleModuleItem or GetNextDefrule
// is used. ReturnModule and FindDefrule read DefruleConstruct only when called, so they can be
// registered before it is set at the end, provided neither runs in between.
void InitializeDefrules(void)
{
  InitializeEngine();
  InitializeAgenda();
  DefruleModuleIndex = RegisterModuleItem("defrule", AllocateModule, ReturnModule, BloadDefruleModuleReference,
                                          DefruleCModuleReference, FindDefrule);
  DefruleCompilerSetup();
  DefruleBinarySetup();
  AddReservedPatternSymbol("and", NULL);
  AddReservedPatternSymbol("not", NULL);
  AddReservedPatternSymbol("or", NULL);
  AddReservedPatternSymbol("test", NULL);
  AddReservedPatternSymbol("logical", NULL);
  AddReservedPatternSymbol("exists", NULL);
  AddReservedPatternSymbol("forall", NULL);
  DefruleBasicCommands();
  DefruleCommands();
  DefruleConstruct =
      AddConstruct("defrule", "defrules", ParseDefrule, FindDefrule, GetConstructNamePointer,
                   GetConstructPPForm, GetConstructModuleItem, GetNextDefrule, SetNextConstruct,
                   IsDefruleDeletable, Undefrule, ReturnDefrule);
}

struct defruleModule *GetDefruleModuleItem(void *theModule)
{
  return (struct defruleModule *) GetConstructModuleItemByIndex(theModule, DefruleModuleIndex);
}

void *FindDefrule(const char *name) { return FindNamedConstruct(name, DefruleConstruct); }

void *GetNextDefrule(void *theDefrule)
{
  return GetNextConstructItem(theDefrule, DefruleModuleIndex);
}

// Rules from a binary image or compiled into the program cannot be deleted one by one. One
// executing disjunct blocks the whole rule, and so does a join operation in progress, because
// deletion would change the network being walked.
int IsDefruleDeletable(void *vRule)
{
  if (Bloaded() || CompiledConstruct(vRule)) return FALSE;
  for (struct defrule *d = (struct defrule *) vRule; d != NULL; d = d->disjunct)
    if (d->executing) return FALSE;
  if (JoinOperationInProgress) return FALSE;
  return TRUE;
}

void ReturnDefrule(void *vRule)
{
  struct defrule *rule = (struct defrule *) vRule;
  if (rule == NULL) return;

  // The debug settings are saved from the first disjunct before it is freed, one bit each: a rule
  // with a breakpoint and watched firings leaves 1 | 4 = 5.
  DeletedRuleDebugFlags = 0;
  if (rule->afterBreakpoint) DeletedRuleDebugFlags |= 1;
  if (rule->watchActivation) DeletedRuleDebugFlags |= 2;
  if (rule->watchFiring) DeletedRuleDebugFlags |= 4;

  ClearRuleFromAgenda(rule);

  bool first = true;
  while (rule != NULL) {
    struct defrule *next = rule->disjunct;
    DetachJoins(rule);
    // Dynamic salience and certainty expressions are released through the first disjunct only;
    // these pointers are not followed on later disjuncts. The actions, by contrast, are released
    // for each disjunct.
    if (first) {
      if (rule->dynamicSalience != NULL) {
        ExpressionDeinstall(rule->dynamicSalience);
        ReturnPackedExpression(rule->dynamicSalience);
      }
      if (rule->dynamicCF != NULL) {
        ExpressionDeinstall(rule->dynamicCF);
        ReturnPackedExpression(rule->dynamicCF);
      }
      first = false;
    }
    DeinstallConstructHeader(rule);
    if (rule->actions != NULL) {
      ExpressionDeinstall(rule->actions);
      ReturnPackedExpression(rule->actions);
    }
    // The size is computed from numberOfFuzzySlots, so that count must still match the array as it
    // was allocated.
    if (rule->pattern_fv_arrayPtr != NULL)
      genfree(rule->pattern_fv_arrayPtr, sizeof(struct fzSlotLocator) * rule->numberOfFuzzySlots);
    rtn_struct(defrule, rule);
    rule = next;
  }

  // Garbage partial matches are flushed here only when no rule is executing.
  if (ExecutingRule == NULL) FlushGarbagePartialMatches();
}

}  // extern "C"
