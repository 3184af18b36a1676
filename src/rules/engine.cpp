/*
 * engine.cpp: the run engine and the focus stack. Run fires the first
 * activation of the module on top of the focus stack until the agenda is
 * exhausted, a limit is reached, or a halt, an error or a breakpoint stops
 * it; the run functions are called after every cycle. Also breakpoints,
 * the watch items "statistics" and "focus", and the run, halt, focus and
 * breakpoint functions.
 */
#include "engine.h"

#include <stdio.h>

#include "agenda.h"
#include "argacces.h"
#include "cfdecl.h"
#include "cfdef.h"
#include "drive.h"
#include "evaluatn.h"
#include "factmngr.h"
#include "insfun.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "network.h"
#include "prccode.h"
#include "prcdrfun.h"
#include "prntutil.h"
#include "retract.h"
#include "reteutil.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"
#include "watch.h"

extern "C" {

struct defrule *ExecutingRule = NULL;
struct activation *theCurrentActivation = NULL;
// Stop request for Run, raised by HaltCommand and by a breakpoint. The loop in Run tests it before
// each cycle, not during the actions, and Run clears it both on entry and on exit.
int HaltRules = FALSE;
struct joinNode *TheLogicalJoin = NULL;


}

namespace {

// Keeps Run from being entered again from a rule's actions or from a run function; the inner call
// returns 0 and leaves the state of the outer one alone.
bool RunInProgress = false;
// Top of the focus stack, a singly linked list. Entries are allocated in Focus and freed in
// RemoveFocus.
struct focusStackEntry *CurrentFocus = NULL;
// Raised by each push, removal and clearing of the stack; it goes back to FALSE only through
// SetFocusChanged.
int FocusChanged = FALSE;
// The run functions are called after each cycle, an idle one included. The start functions run
// once, after the first activation is chosen and before the first cycle; the stop functions run
// once when the loop has ended, ahead of the statistics.
struct callFunctionItem *ListOfRunFunctions = NULL;
struct callFunctionItem *ListOfRunStartFunctions = NULL;
struct callFunctionItem *ListOfRunStopFunctions = NULL;

void CallList(struct callFunctionItem *list)
{
  for (struct callFunctionItem *f = list; f != NULL; f = f->next) (*f->function)();
}

struct defmodule *RuleModuleOf(struct defrule *rule)
{
  return rule->header.whichModule->theModule;
}

// Finds the activation to fire by looking at the first agenda entry of the module on top, popping
// modules whose agenda is empty until one has work. With B on top of A and only A's agenda filled,
// B is popped and A's first activation returned. The activation stays on its agenda; Run detaches
// it.
struct activation *NextActivation()
{
  // An empty stack starts again from MAIN, so a run without any focus still finds MAIN's rules. If
  // MAIN has nothing to fire either, it is popped again and NULL is returned.
  if (CurrentFocus == NULL) Focus(FindDefmodule("MAIN"));
  while (CurrentFocus != NULL) {
    struct activation *act = CurrentFocus->theDefruleModule->agenda;
    if (act != NULL) return act;
    PopFocus();
  }
  return NULL;
}

/* Removes the first entry of the module from the stack. */
void *RemoveFocus(struct defmodule *theModule)
{
  if (CurrentFocus == NULL) return NULL;
  struct focusStackEntry *prev = NULL, *entry = CurrentFocus;
  while ((entry != NULL) && (entry->theModule != theModule)) {
    prev = entry;
    entry = entry->next;
  }
  // A module that is not on the stack changes nothing, and the answer is then the module on top,
  // not the one asked for.
  if (entry == NULL) return CurrentFocus->theModule;

  bool wasTop = (prev == NULL);
  if (wasTop) CurrentFocus = entry->next;
  else prev->next = entry->next;
  rtn_struct(focusStackEntry, entry);

  if (WatchFocus) {
    PrintVORLA(WTRACE, "<== Focus ");
    PrintVORLA(WTRACE, GetDefmoduleName(theModule));
    if (wasTop && (CurrentFocus != NULL)) {
      PrintVORLA(WTRACE, " to ");
      PrintVORLA(WTRACE, GetDefmoduleName(CurrentFocus->theModule));
    }
    PrintVORLA(WTRACE, "\n");
  }
  // The current module follows the top of the stack. Removing a lower entry leaves it alone, and
  // so does removing the last one, as there is no new top to switch to.
  if (wasTop && (CurrentFocus != NULL) && (CurrentFocus->theModule != GetCurrentModule()))
    SetCurrentModule(CurrentFocus->theModule);
  FocusChanged = TRUE;
  return theModule;
}

// Rounds the mean to the nearest whole number. There is one sample more than there are firings,
// because Run takes one before the first cycle: samples 4, 6 and 7 give a sum of 17 with fired 2,
// so 17 / 3 + 0.5 = 6.17 prints as 6. The format must take two long values, the mean first.
void PrintMeanLine(const char *format, double sum, long fired, long maximum)
{
  char buf[120];
  long mean = (long) ((sum / (double) (fired + 1)) + 0.5);
  snprintf(buf, sizeof(buf), format, mean, maximum);
  PrintVORLA(WDIALOG, buf);
}

// Raises or lowers the basis count of the facts and instances in the match, each through the
// function its own record supplies. The two calls must pair up around a firing.
void BasisCounts(struct partialMatch *basis, bool increment)
{
  unsigned n = basis->bcount;
  for (unsigned i = 0; i < n; i++) {
    if (!increment && (i == n - 1) && basis->counterf) break;
    struct alphaMatch *am = basis->binds[i].gm.theMatch;
    if ((am == NULL) || (am->matchingItem == NULL)) continue;
    struct patternEntityRecord *rec = am->matchingItem->theInfo;
    if (increment) (*rec->incrementBasisCount)(am->matchingItem);
    else (*rec->decrementBasisCount)(am->matchingItem);
  }
}

}  // namespace

extern "C" {

void InitializeEngine(void)
{
  AddWatchItem("statistics", 0, &WatchStatistics, 20, NULL, NULL);
  AddWatchItem("focus", 0, &WatchFocus, 0, NULL, NULL);
}

// Each cycle detaches the chosen activation, checks it against the certainty threshold, evaluates
// the rule's actions and asks NextActivation for the next. Returns the number of rules fired. A
// limit of -1 runs until the agenda is empty, -2 keeps cycling even then, 0 or more fires at most
// that many, and a value below -2 combines the two: -5 fires at most five and keeps cycling
// meanwhile.
long Run(long runLimit)
{
  if (RunInProgress) return 0;
  RunInProgress = true;

  long rulesFired = 0;
  long maxFacts = 0, maxInstances = 0, maxActivations = 0;
  double sumFacts = 0, sumInstances = 0, sumActivations = 0;
  double startTime = 0;
  if (WatchStatistics) {
    maxFacts = GetNumberOfFacts();
    sumFacts = (double) maxFacts;
    maxInstances = GetGlobalNumberOfInstances();
    sumInstances = (double) maxInstances;
    maxActivations = GetNumberOfActivations();
    sumActivations = (double) maxActivations;
    startTime = gentime();
  }

  // Only a call from the top level clears an earlier halt. Called from within an evaluation, Run
  // leaves a pending halt in force and the loop does not start.
  if (CurrentEvaluationDepth == 0) SetHaltExecution(FALSE);
  HaltRules = FALSE;

  // This first activation is not tested for a breakpoint, so a new run after a break fires the
  // rule it stopped at instead of stopping there again.
  struct activation *act = NextActivation();

  bool keepCycling = false;
  bool limited;
  long remaining;
  if (runLimit == -1) {
    limited = false;
    remaining = -1;
  } else if (runLimit == -2) {
    limited = false;
    remaining = -1;
    keepCycling = true;
  } else if (runLimit < -2) {
    limited = true;
    remaining = -runLimit;
    keepCycling = true;
  } else {
    limited = true;
    remaining = runLimit;
  }

  CallList(ListOfRunStartFunctions);

  // An empty agenda ends the loop unless keepCycling is set. With a limit of 0 the body is never
  // entered, and the limit message is still printed.
  while (!HaltExecution && !HaltRules && ((act != NULL) || keepCycling) &&
         (!limited || (remaining != 0))) {
    if (act != NULL) {
      // Off the agenda first, because the actions may change the agenda; the record itself is kept
      // until RemoveActivation.
      DetachActivation(act);
      const char *ruleName = ValueToString(act->theRule->header.name);
      struct partialMatch *basis = act->basis;
      ExecutingRule = act->theRule;
      struct defmodule *ruleModule = RuleModuleOf(ExecutingRule);

      bool dropped = false;
      if (Threshold_CF != 0.0) {
        act->stdConclCF = computeStdConclCF(act->CF, basis);
        // With a threshold of 0.5, an activation whose computed certainty is 0.4 is removed
        // without firing: it uses up none of the limit and is not counted, yet the run functions
        // are still called for this cycle.
        if (act->stdConclCF < Threshold_CF) {
          basis->binds[basis->bcount].gm.theValue = NULL;
          RemoveActivation(act, FALSE, FALSE);
          dropped = true;
        }
      }

      if (!dropped) {
        rulesFired++;
        if (remaining > 0) remaining--;

        if (ExecutingRule->watchFiring) {
          char buf[32];
          snprintf(buf, sizeof(buf), "FIRE %4ld ", rulesFired);
          PrintVORLA(WTRACE, buf);
          PrintVORLA(WTRACE, ruleName);
          PrintVORLA(WTRACE, ": ");
          PrintPartialMatch(WTRACE, basis);
          PrintVORLA(WTRACE, "\n");
        }

        basis->binds[basis->bcount].gm.theValue = NULL;
        // From here until the reset after the actions, the match is marked busy and its facts are
        // counted as in use, since the actions may retract the very facts that fired the rule and
        // still read their values through GlobalLHSBinds.
        basis->busy = TRUE;
        GlobalLHSBinds = basis;
        GlobalRHSBinds = NULL;
        BasisCounts(basis, true);

        TheLogicalJoin = ExecutingRule->logicalJoin;
        // Values made by the actions belong to a deeper evaluation level, which lets the cleanup
        // that follows the lowering of the depth collect them.
        CurrentEvaluationDepth++;
        SetEvaluationError(FALSE);
        ExecutingRule->executing = TRUE;
        ExecutingRule->min_of_maxmins = -1.0;
        theCurrentActivation = act;

        DATA_OBJECT result;
        EvaluateProcActions(ruleModule, ExecutingRule->actions, ExecutingRule->localVarCnt,
                            &result, NULL);

        ExecutingRule->executing = FALSE;
        SetEvaluationError(FALSE);
        CurrentEvaluationDepth--;
        TheLogicalJoin = NULL;

        // A plain halt is reported only when the rule's firings are watched; a halt of execution
        // is reported in either case.
        if (HaltExecution || (HaltRules && ExecutingRule->watchFiring)) {
          PrintErrorMessage("PRCCODE", 4, FALSE, "Execution halted during the actions of defrule %s.\n",
                            ruleName);
        }

        // Busy and the counts are released ahead of the flush and the cleanup, so that matches and
        // facts given up by the actions can be freed in the same cycle.
        basis->busy = FALSE;
        BasisCounts(basis, false);

        RemoveActivation(act, FALSE, FALSE);
        FlushGarbagePartialMatches();
        PeriodicCleanup(FALSE, TRUE);

        if (WatchStatistics) {
          long n = GetNumberOfFacts();
          if (n > maxFacts) maxFacts = n;
          sumFacts += (double) n;
          n = GetGlobalNumberOfInstances();
          if (n > maxInstances) maxInstances = n;
          sumInstances += (double) n;
          n = GetNumberOfActivations();
          if (n > maxActivations) maxActivations = n;
          sumActivations += (double) n;
        }
        if (GetSalienceEvaluation() == EVERY_CYCLE) RefreshAgenda(NULL);
      }

      CallList(ListOfRunFunctions);
      // A return in the actions gives up the focus of the rule's own module. RemoveFocus is used
      // rather than PopFocus because the actions may have pushed other modules on top: if a rule
      // of A focuses B and then returns, A goes and B stays.
      if (ReturnFlag) {
        RemoveFocus(ruleModule);
        ReturnFlag = FALSE;
      }
    } else {
      PeriodicCleanup(FALSE, TRUE);
      CallList(ListOfRunFunctions);
      ReturnFlag = FALSE;
    }

    act = NextActivation();
    if ((act != NULL) && act->theRule->afterBreakpoint) {
      HaltRules = TRUE;
      PrintVORLA(WDIALOG, "Breaking on rule ");
      PrintVORLA(WDIALOG, ValueToString(act->theRule->header.name));
      PrintVORLA(WDIALOG, ".\n");
    }
  }

  CallList(ListOfRunStopFunctions);

  if (limited && (remaining == 0)) PrintVORLA(WDIALOG, "rule firing limit reached\n");

  ExecutingRule = NULL;
  theCurrentActivation = NULL;
  HaltRules = FALSE;

  if (WatchStatistics) {
    double endTime = gentime();
    PrintLongInteger(WDIALOG, rulesFired);
    PrintVORLA(WDIALOG, " rules fired");
    if (endTime != startTime) {
      PrintVORLA(WDIALOG, "        Run time is ");
      PrintFloat(WDIALOG, endTime - startTime);
      PrintVORLA(WDIALOG, " seconds.\n");
      PrintFloat(WDIALOG, (double) rulesFired / (endTime - startTime));
      PrintVORLA(WDIALOG, " rules per second.\n");
    } else {
      PrintVORLA(WDIALOG, "\n");
    }
    PrintMeanLine("%ld mean number of facts (%ld maximum).\n", sumFacts, rulesFired, maxFacts);
    PrintMeanLine("%ld mean number of instances (%ld maximum).\n", sumInstances, rulesFired,
                  maxInstances);
    PrintMeanLine("%ld mean number of activations (%ld maximum).\n", sumActivations, rulesFired,
                  maxActivations);
  }

  // The actions may have left another module current, so the one in focus is made current again.
  if ((CurrentFocus != NULL) && (CurrentFocus->theModule != GetCurrentModule()))
    SetCurrentModule(CurrentFocus->theModule);

  RunInProgress = false;
  return rulesFired;
}

int AddRunFunction(const char *name, void (*functionPtr)(void), int priority)
{
  ListOfRunFunctions = AddFunctionToCallList(name, priority, functionPtr, ListOfRunFunctions);
  return TRUE;
}

int RemoveRunFunction(const char *name)
{
  int found;
  ListOfRunFunctions = RemoveFunctionFromCallList(name, ListOfRunFunctions, &found);
  return found;
}

int AddRunStartFunction(const char *name, void (*functionPtr)(void), int priority)
{
  ListOfRunStartFunctions =
      AddFunctionToCallList(name, priority, functionPtr, ListOfRunStartFunctions);
  return TRUE;
}

int RemoveRunStartFunction(const char *name)
{
  int found;
  ListOfRunStartFunctions = RemoveFunctionFromCallList(name, ListOfRunStartFunctions, &found);
  return found;
}

int AddRunStopFunction(const char *name, void (*functionPtr)(void), int priority)
{
  ListOfRunStopFunctions =
      AddFunctionToCallList(name, priority, functionPtr, ListOfRunStopFunctions);
  return TRUE;
}

int RemoveRunStopFunction(const char *name)
{
  int found;
  ListOfRunStopFunctions = RemoveFunctionFromCallList(name, ListOfRunStopFunctions, &found);
  return found;
}

// Makes theModule current and pushes it, unless it is already on top; an entry lower in the stack
// does not prevent the push. NULL is ignored, which NextActivation counts on when there is no
// MAIN.
void Focus(void *vModule)
{
  struct defmodule *theModule = (struct defmodule *) vModule;
  if (theModule == NULL) return;
  SetCurrentModule(theModule);
  if ((CurrentFocus != NULL) && (CurrentFocus->theModule == theModule)) return;

  if (WatchFocus) {
    PrintVORLA(WTRACE, "==> Focus ");
    PrintVORLA(WTRACE, GetDefmoduleName(theModule));
    if (CurrentFocus != NULL) {
      PrintVORLA(WTRACE, " from ");
      PrintVORLA(WTRACE, GetDefmoduleName(CurrentFocus->theModule));
    }
    PrintVORLA(WTRACE, "\n");
  }
  struct focusStackEntry *entry = get_struct(focusStackEntry);
  entry->theModule = theModule;
  entry->theDefruleModule = GetDefruleModuleItem(theModule);
  entry->next = CurrentFocus;
  CurrentFocus = entry;
  FocusChanged = TRUE;
}

void *PopFocus(void)
{
  if (CurrentFocus == NULL) return NULL;
  return RemoveFocus(CurrentFocus->theModule);
}

void ClearFocusStack(void)
{
  while (CurrentFocus != NULL) PopFocus();
  FocusChanged = TRUE;
}

void *GetNextFocus(void *theFocus)
{
  if (theFocus == NULL) return CurrentFocus;
  return ((struct focusStackEntry *) theFocus)->next;
}

void *WRGetFocus(void)
{
  if (CurrentFocus == NULL) return NULL;
  return CurrentFocus->theModule;
}

int GetFocusChanged(void) { return FocusChanged; }
void SetFocusChanged(int value) { FocusChanged = value; }

void ListFocusStack(const char *logicalName)
{
  for (struct focusStackEntry *e = CurrentFocus; e != NULL; e = e->next) {
    PrintVORLA(logicalName, GetDefmoduleName(e->theModule));
    PrintVORLA(logicalName, "\n");
  }
}

// Lists the module names from the top down, with one walk to size the multifield and one to fill
// it. An empty stack gives begin 0 and end -1, the form of an empty multifield.
void GetFocusStack(DATA_OBJECT *returnValue)
{
  long count = 0;
  for (struct focusStackEntry *e = CurrentFocus; e != NULL; e = e->next) count++;
  struct multifield *mf = CreateMultifield(count);
  long i = 0;
  for (struct focusStackEntry *e = CurrentFocus; e != NULL; e = e->next, i++) {
    SetMFType(mf, i, SYMBOL);
    SetMFValue(mf, i, AddSymbol(GetDefmoduleName(e->theModule)));
  }
  returnValue->type = MULTIFIELD;
  returnValue->value = mf;
  returnValue->begin = 0;
  returnValue->end = count - 1;
}

// A rule with several disjuncts is a chain of records, and Run tests the flag on the record of the
// activation, so each one has to be marked.
void SetBreak(void *theRule)
{
  for (struct defrule *d = (struct defrule *) theRule; d != NULL; d = d->disjunct)
    d->afterBreakpoint = TRUE;
}

int RemoveBreak(void *theRule)
{
  int any = FALSE;
  for (struct defrule *d = (struct defrule *) theRule; d != NULL; d = d->disjunct) {
    if (d->afterBreakpoint) any = TRUE;
    d->afterBreakpoint = FALSE;
  }
  return any;
}

void RemoveAllBreakpoints(void)
{
  // GetNextDefrule walks the current module, so each module is made current in turn and the
  // caller's is put back at the end.
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (void *r = GetNextDefrule(NULL); r != NULL; r = GetNextDefrule(r)) RemoveBreak(r);
  }
  RestoreCurrentModule();
}

int DefruleHasBreakpoint(void *theRule) { return ((struct defrule *) theRule)->afterBreakpoint; }

void ShowBreaks(const char *logicalName, void *theModule)
{
  ListItemsDriver(logicalName, theModule, NULL, NULL, GetNextDefrule, GetConstructNameString,
                  NULL, DefruleHasBreakpoint);
}

void RunCommand(void)
{
  long numArgs = ArgCountCheck("run", NO_MORE_THAN, 1);
  if (numArgs == -1) return;
  long runLimit = -1;
  if (numArgs == 1) {
    DATA_OBJECT arg;
    if (ArgTypeCheck("run", 1, INTEGER, &arg) == FALSE) return;
    runLimit = (long) DOToLong(arg);
  }
  Run(runLimit);
}

// The count check only reports a wrong call; the halt is requested all the same. Outside a run it
// has no lasting effect, as Run clears the flag on entry.
void HaltCommand(void)
{
  ArgCountCheck("halt", EXACTLY, 0);
  HaltRules = TRUE;
}

int FocusCommand(void)
{
  long numArgs = ArgCountCheck("focus", AT_LEAST, 1);
  if (numArgs == -1) return FALSE;
  // Pushed from last to first, so that the first argument ends on top: (focus A B) pushes B, then
  // A. An error stops the walk, but the modules already pushed stay.
  for (long i = numArgs; i >= 1; i--) {
    DATA_OBJECT arg;
    if (ArgTypeCheck("focus", i, SYMBOL, &arg) == FALSE) return FALSE;
    struct defmodule *m = FindDefmodule(DOToString(arg));
    if (m == NULL) {
      CantFindItemErrorMessage("defmodule", DOToString(arg));
      return FALSE;
    }
    Focus(m);
  }
  return TRUE;
}

void ClearFocusStackCommand(void)
{
  if (ArgCountCheck("clear-focus-stack", EXACTLY, 0) == -1) return;
  ClearFocusStack();
}

void GetFocusStackFunction(DATA_OBJECT *returnValue)
{
  if (ArgCountCheck("get-focus-stack", EXACTLY, 0) == -1) {
    SetMultifieldErrorValue(returnValue);
    return;
  }
  GetFocusStack(returnValue);
}

void *PopFocusFunction(void)
{
  ArgCountCheck("pop-focus", EXACTLY, 0);
  struct defmodule *m = (struct defmodule *) PopFocus();
  if (m == NULL) return VORLAFalseSymbol;
  return AddSymbol(GetDefmoduleName(m));
}

void *GetFocusFunction(void)
{
  ArgCountCheck("get-focus", EXACTLY, 0);
  struct defmodule *m = (struct defmodule *) WRGetFocus();
  if (m == NULL) return VORLAFalseSymbol;
  return AddSymbol(GetDefmoduleName(m));
}

void ListFocusStackCommand(void)
{
  if (ArgCountCheck("list-focus-stack", EXACTLY, 0) == -1) return;
  ListFocusStack(WDISPLAY);
}

void SetBreakCommand(void)
{
  if (ArgCountCheck("set-break", EXACTLY, 1) == -1) return;
  const char *name = GetConstructName("set-break", "rule name");
  if (name == NULL) return;
  void *rule = FindDefrule(name);
  if (rule == NULL) {
    CantFindItemErrorMessage("defrule", name);
    return;
  }
  SetBreak(rule);
}

void RemoveBreakCommand(void)
{
  long numArgs = ArgCountCheck("remove-break", NO_MORE_THAN, 1);
  if (numArgs == -1) return;
  if (numArgs == 0) {
    RemoveAllBreakpoints();
    return;
  }
  const char *name = GetConstructName("remove-break", "rule name");
  if (name == NULL) return;
  void *rule = FindDefrule(name);
  if (rule == NULL) {
    CantFindItemErrorMessage("defrule", name);
    return;
  }
  if (RemoveBreak(rule) == FALSE) {
    PrintVORLA(WERROR, "Rule ");
    PrintVORLA(WERROR, name);
    PrintVORLA(WERROR, " does not have a breakpoint set.\n");
  }
}

void ShowBreaksCommand(void)
{
  long numArgs = ArgCountCheck("show-breaks", NO_MORE_THAN, 1);
  if (numArgs == -1) return;
  struct defmodule *theModule;
  if (numArgs == 1) {
    int error;
    // The error flag decides whether the argument was good, not the returned pointer.
    theModule = GetModuleName("show-breaks", 1, &error);
    if (error) return;
  } else {
    theModule = GetCurrentModule();
  }
  ShowBreaks(WDISPLAY, theModule);
}

}  // extern "C"
