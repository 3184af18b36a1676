/*
 * rulecom.cpp: the commands and hooks of the defrule construct: the shared
 * construct commands, the reset, clear and save hooks, the watch item
 * "rules" with the access routines behind "rules" and "activations", the
 * matches command, and the registration of the run engine, focus,
 * breakpoint, dependency, incremental-reset and strategy functions.
 */
#include "rulecom.h"

#include "agenda.h"
#include "argacces.h"
#include "constrct.h"
#include "crstrtgy.h"
#include "cstrccom.h"
#include "engine.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "incrrset.h"
#include "lgcldpnd.h"
#include "moduldef.h"
#include "network.h"
#include "reteutil.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"
#include "watch.h"
#include "prntutil.h"
#include "memory.h"

namespace {

// Hands DefruleConstruct to the shared construct routines to list, print, delete, save and watch
// rules, and walks a rule's joins itself for the matches command. A rule is a chain of disjuncts,
// so the watch accessors and Matches follow the disjunct links. Reset and clear both zero
// CurrentEntityTimeTag, empty the focus stack and then focus MAIN; clear splits this between its
// ready hook and its clear hook. The stack has to be emptied first, or MAIN would be thrown out
// with the old entries.
void DefruleResetFunction(void)
{
  CurrentEntityTimeTag = 0;
  ClearFocusStack();
  Focus(FindDefmodule("MAIN"));
}

void SaveDefrules(const char *logicalName) { SaveConstruct(logicalName, DefruleConstruct); }

// Returns FALSE to refuse the clear. The test for an executing rule comes first, so a clear
// refused for that reason leaves the focus stack and the time tag as they were.
int ClearDefrulesReady(void)
{
  if (ExecutingRule != NULL) return FALSE;
  ClearFocusStack();
  if (GetCurrentModule() == NULL) return FALSE;
  CurrentEntityTimeTag = 0;
  return TRUE;
}

void ClearDefrules(void) { Focus(FindDefmodule("MAIN")); }

// Tells whether a row was printed, which lets the caller write None otherwise. With skipCounters,
// rows with counterf set, the blocked ones, are left out, so a memory holding nothing but blocked
// rows also gives FALSE.
bool PrintMemory(struct partialMatch *list, bool skipCounters)
{
  bool printed = false;
  for (; list != NULL; list = list->next) {
    if (GetHaltExecution()) return printed;
    if (skipCounters && list->counterf) continue;
    PrintPartialMatch(WDISPLAY, list);
    PrintVORLA(WDISPLAY, "\n");
    printed = true;
  }
  return printed;
}

}  // namespace

extern "C" {

// One disjunct with the flag set is enough: a rule of three disjuncts of which only the second is
// watched reports TRUE.
int GetDefruleWatchActivations(void *rule)
{
  for (struct defrule *d = (struct defrule *) rule; d != NULL; d = d->disjunct)
    if (d->watchActivation) return TRUE;
  return FALSE;
}

int GetDefruleWatchFirings(void *rule)
{
  for (struct defrule *d = (struct defrule *) rule; d != NULL; d = d->disjunct)
    if (d->watchFiring) return TRUE;
  return FALSE;
}

// Sets all disjuncts alike, so the getter's answer afterwards holds for the whole rule. Any
// nonzero newState, such as 2, is stored as TRUE.
void SetDefruleWatchActivations(int newState, void *rule)
{
  for (struct defrule *d = (struct defrule *) rule; d != NULL; d = d->disjunct)
    d->watchActivation = newState ? TRUE : FALSE;
}

void SetDefruleWatchFirings(int newState, void *rule)
{
  for (struct defrule *d = (struct defrule *) rule; d != NULL; d = d->disjunct)
    d->watchFiring = newState ? TRUE : FALSE;
}

// Code 1 selects the activations flag, any other code the firings flag. The watch item "rules" is
// registered below with code 0 and so takes the second path.
int DefruleWatchAccess(int code, int newState, struct expr *argExprs)
{
  if (code == 1)
    return ConstructSetWatchAccess(DefruleConstruct, newState, argExprs,
                                   GetDefruleWatchActivations, SetDefruleWatchActivations);
  return ConstructSetWatchAccess(DefruleConstruct, newState, argExprs, GetDefruleWatchFirings,
                                 SetDefruleWatchFirings);
}

// Has to read code the same way as DefruleWatchAccess, or a watch item would list one flag and set
// the other.
int DefruleWatchPrint(const char *logicalName, int code, struct expr *argExprs)
{
  if (code == 1)
    return ConstructPrintWatchAccess(DefruleConstruct, logicalName, argExprs,
                                     GetDefruleWatchActivations, SetDefruleWatchActivations);
  return ConstructPrintWatchAccess(DefruleConstruct, logicalName, argExprs,
                                   GetDefruleWatchFirings, SetDefruleWatchFirings);
}

void GetDefruleListFunction(DATA_OBJECT *result)
{
  GetConstructListFunction("get-defrule-list", result, DefruleConstruct);
}

void GetDefruleList(DATA_OBJECT *result, void *theModule)
{
  GetConstructList(result, DefruleConstruct, theModule);
}

void UndefruleCommand(void) { UndefconstructCommand("undefrule", DefruleConstruct); }

void *DefruleModuleFunction(void)
{
  return GetConstructModuleCommand("defrule-module", DefruleConstruct);
}

void RulesCommand(void) { ListConstructCommand("rules", DefruleConstruct); }
void ListDefrulesCommand(void) { ListConstructCommand("list-defrules", DefruleConstruct); }
void PPDefruleCommand(void) { PPConstructCommand("ppdefrule", DefruleConstruct); }

int PPDefrule(const char *name, const char *logicalName)
{
  return PPConstruct(name, logicalName, DefruleConstruct);
}

void ListDefrules(const char *logicalName, void *theModule)
{
  ListConstruct(DefruleConstruct, logicalName, theModule);
}

void DefruleBasicCommands(void)
{
  AddResetFunction("defrule", DefruleResetFunction, 70);
  AddSaveFunction("defrule", SaveDefrules, 0);
  AddClearReadyFunction("defrule", ClearDefrulesReady, 0);
  AddClearFunction("defrule", ClearDefrules, 0);
  AddWatchItem("rules", 0, &WatchRules, 70, DefruleWatchAccess, DefruleWatchPrint);

  // The return code has to agree with the C function behind it: 'm' goes with a function that
  // fills the DATA_OBJECT passed in, 'v' with one that returns nothing, 'w' with one that returns
  // a pointer.
  DefineFunction2("get-defrule-list", 'm', PTIF GetDefruleListFunction, "GetDefruleListFunction",
                  "01w");
  DefineFunction2("undefrule", 'v', PTIF UndefruleCommand, "UndefruleCommand", "11w");
  DefineFunction2("defrule-module", 'w', PTIF DefruleModuleFunction, "DefruleModuleFunction",
                  "11w");
  DefineFunction2("rules", 'v', PTIF RulesCommand, "RulesCommand", "01w");
  DefineFunction2("list-defrules", 'v', PTIF ListDefrulesCommand, "ListDefrulesCommand", "01w");
  DefineFunction2("ppdefrule", 'v', PTIF PPDefruleCommand, "PPDefruleCommand", "11w");
}

void DefruleCommands(void)
{
  DefineFunction2("run", 'v', PTIF RunCommand, "RunCommand", "*1i");
  DefineFunction2("halt", 'v', PTIF HaltCommand, "HaltCommand", "00");
  DefineFunction2("focus", 'b', PTIF FocusCommand, "FocusCommand", "1*w");
  DefineFunction2("clear-focus-stack", 'v', PTIF ClearFocusStackCommand, "ClearFocusStackCommand",
                  "00");
  DefineFunction2("get-focus-stack", 'm', PTIF GetFocusStackFunction, "GetFocusStackFunction",
                  "00");
  DefineFunction2("pop-focus", 'w', PTIF PopFocusFunction, "PopFocusFunction", "00");
  DefineFunction2("get-focus", 'w', PTIF GetFocusFunction, "GetFocusFunction", "00");
  DefineFunction2("set-break", 'v', PTIF SetBreakCommand, "SetBreakCommand", "11w");
  DefineFunction2("remove-break", 'v', PTIF RemoveBreakCommand, "RemoveBreakCommand", "*1w");
  DefineFunction2("show-breaks", 'v', PTIF ShowBreaksCommand, "ShowBreaksCommand", "01w");
  DefineFunction2("matches", 'v', PTIF MatchesCommand, "MatchesCommand", "11w");
  DefineFunction2("list-focus-stack", 'v', PTIF ListFocusStackCommand, "ListFocusStackCommand",
                  "00");
  DefineFunction2("dependencies", 'v', PTIF DependenciesCommand, "DependenciesCommand", "11h");
  DefineFunction2("dependents", 'v', PTIF DependentsCommand, "DependentsCommand", "11h");
  DefineFunction2("get-incremental-reset", 'b', PTIF GetIncrementalResetCommand,
                  "GetIncrementalResetCommand", "00");
  DefineFunction2("set-incremental-reset", 'b', PTIF SetIncrementalResetCommand,
                  "SetIncrementalResetCommand", "11");
  DefineFunction2("get-strategy", 'w', PTIF GetStrategyCommand, "GetStrategyCommand", "00");
  DefineFunction2("set-strategy", 'w', PTIF SetStrategyCommand, "SetStrategyCommand", "11w");
}

// Ends without a message of its own when no name was obtained; a name that matches no rule gets
// the error message.
void MatchesCommand(void)
{
  const char *name = GetConstructName("matches", "rule name");
  if (name == NULL) return;
  void *rule = FindDefrule(name);
  if (rule == NULL) {
    CantFindItemErrorMessage("defrule", name);
    return;
  }
  Matches(rule);
}

// Prints, for each disjunct, the alpha memory of every pattern and then the beta memories down the
// main join path, and after all disjuncts the activations once. It returns TRUE on every path,
// also when halted midway, so the result does not tell whether the listing is complete.
int Matches(void *theRule)
{
  struct defrule *rule = (struct defrule *) theRule;
  for (struct defrule *d = rule; d != NULL; d = d->disjunct) {
    int patterns = GetPatternNumberFromJoin(d->lastJoin);
    // Slot 0 stays unused so that the index equals the pattern number, hence the extra element.
    struct patternNodeHeader **alpha =
        (struct patternNodeHeader **) genalloc(sizeof(void *) * (size_t) (patterns + 1));
    int p = patterns;
    // Fills alpha from the last pattern back to the first. At a join from the right the walk
    // enters the group through its last join; the group's first join has the join before the group
    // as its lastLevel, which leads out again. For a pattern followed by a group of two, the
    // closing join leads to patterns 3, 2 and 1 in turn.
    for (struct joinNode *j = d->lastJoin; j != NULL;) {
      if (j->joinFromTheRight) {
        j = (struct joinNode *) j->rightSideEntryStructure;
        continue;
      }
      if (p > 0) alpha[p--] = (struct patternNodeHeader *) j->rightSideEntryStructure;
      j = j->lastLevel;
    }

    for (int i = 1; i <= patterns; i++) {
      if (GetHaltExecution()) {
        // The array must be released before this early return, with the same size it was allocated
        // with.
        genfree(alpha, sizeof(void *) * (size_t) (patterns + 1));
        return TRUE;
      }
      PrintVORLA(WDISPLAY, "Matches for Pattern ");
      PrintLongInteger(WDISPLAY, (long) i);
      PrintVORLA(WDISPLAY, "\n");
      if (!PrintMemory(alpha[i]->alphaMemory, false)) PrintVORLA(WDISPLAY, " None\n");
    }
    genfree(alpha, sizeof(void *) * (size_t) (patterns + 1));

    int depth = d->lastJoin->depth;
    struct joinNode **chain =
        (struct joinNode **) genalloc(sizeof(void *) * (size_t) (depth + 1));
    // Only lastLevel is followed here, so a group appears as its closing join and its inner joins
    // are left out. Depth drops by one per step, which fills each slot from depth down to 1.
    for (struct joinNode *j = d->lastJoin; j != NULL; j = j->lastLevel)
      if ((int) j->depth <= depth) chain[j->depth] = j;
    // Here k is a join depth, not a pattern number: a group of two patterns after the first counts
    // as one step, at k = 2. A disjunct whose last join has depth 1 prints no such section.
    for (int k = 2; k <= depth; k++) {
      if (GetHaltExecution()) {
        genfree(chain, sizeof(void *) * (size_t) (depth + 1));
        return TRUE;
      }
      PrintVORLA(WDISPLAY, "Partial matches for CEs 1 - ");
      PrintLongInteger(WDISPLAY, (long) k);
      PrintVORLA(WDISPLAY, "\n");
      if (!PrintMemory(chain[k]->beta, true)) PrintVORLA(WDISPLAY, " None\n");
    }
    genfree(chain, sizeof(void *) * (size_t) (depth + 1));
  }

  if (GetHaltExecution()) return TRUE;
  PrintVORLA(WDISPLAY, "Activations\n");
  bool any = false;
  for (struct activation *act = (struct activation *) GetNextActivation(NULL); act != NULL;
       act = act->next) {
    if (GetHaltExecution()) return TRUE;
    // Compares the name, not the defrule structure, so one pass over the activations finds those
    // of every disjunct carrying that name.
    if (act->theRule->header.name == rule->header.name) {
      PrintPartialMatch(WDISPLAY, act->basis);
      PrintVORLA(WDISPLAY, "\n");
      any = true;
    }
  }
  if (!any) PrintVORLA(WDISPLAY, " None\n");
  return TRUE;
}

}  // extern "C"
