/*
 * agenda.cpp: activations and the per-module agendas. Every complete match
 * of a rule disjunct becomes an activation with its salience, time tag,
 * random number and certainty factor, placed by the current strategy; this
 * unit removes, detaches, lists and reorders activations, evaluates dynamic
 * salience and certainty factors, and registers the agenda commands.
 */
#include "agenda.h"

#include <stdio.h>
#include <string.h>

#include "argacces.h"
#include "cfdef.h"
#include "constrct.h"
#include "crstrtgy.h"
#include "engine.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "network.h"
#include "prntutil.h"
#include "retract.h"
#include "reteutil.h"
#include "router.h"
#include "ruledef.h"
#include "rulecom.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"
#include "watch.h"

namespace {

// AddActivation hands this out and then raises it, so of two activations the later one carries the
// larger tag. After a clear the first activation gets tag 0 again.
unsigned long CurrentTimetag = 0;
// Counts existing records, not agenda entries: AddActivation raises it and RemoveActivation lowers
// it, while DetachActivation leaves it alone because the record lives on.
long NumberOfActivations = 0;
// Raised when an activation is removed from, detached from or moved within an agenda. Nothing in
// this unit lowers it on its own; that is left to callers of SetAgendaChanged.
int AgendaChanged = FALSE;
int SalienceEvaluation = WHEN_DEFINED;
int CFEvaluation = WHEN_DEFINED;

// The agenda list hangs off the rule's module record, so the rule of an activation is enough to
// find the list it belongs to.
struct defruleModule *RuleModule(struct defrule *rule)
{
  return (struct defruleModule *) rule->header.whichModule;
}

// Both evaluation modes share these names. Any value outside the three modes gives "unknown", and
// the certainty factor commands pass -1 to get exactly that.
const char *SalienceEvaluationName(int value)
{
  switch (value) {
    case WHEN_DEFINED: return "when-defined";
    case WHEN_ACTIVATED: return "when-activated";
    case EVERY_CYCLE: return "every-cycle";
    default: return "unknown";
  }
}

void AgendaClearFunction(void) { CurrentTimetag = 0; }

/* Re-evaluates a rule's dynamic certainty factor in when-activated mode. */
void EvaluateDynamicCF(struct defrule *rule)
{
  // In every other mode, and for a rule without a dynamic expression, rule->CF stays as it is and
  // AddActivation copies that value.
  if ((rule->dynamicCF == NULL) || (CFEvaluation != WHEN_ACTIVATED)) return;
  // Clears an error left by an earlier evaluation, so that the flag afterwards reflects this
  // expression.
  SetEvaluationError(FALSE);
  DATA_OBJECT value;
  if (EvaluateExpression(rule->dynamicCF, &value)) {
    SetEvaluationError(TRUE);
    cfInformationError(ValueToString(rule->header.name));
    return;
  }
  double number;
  // An integer result is accepted and widened, so 1 is stored as 1.0; anything but INTEGER or
  // FLOAT is reported as an error.
  if (value.type == INTEGER) number = (double) ValueToLong(value.value);
  else if (value.type == FLOAT) number = ValueToDouble(value.value);
  else {
    cfNonNumberError();
    SetEvaluationError(TRUE);
    cfInformationError(ValueToString(rule->header.name));
    return;
  }
  if (cfOutOfRange(number)) {
    cfRangeError();
    cfInformationError(ValueToString(rule->header.name));
    SetEvaluationError(TRUE);
    return;
  }
  // Reached only after all checks pass, so a failed evaluation leaves the rule with its previous
  // certainty factor.
  rule->CF = number;
}

}  // namespace

extern "C" {

// The command functions are declared here because InitializeAgenda takes their addresses before
// their definitions and agenda.h does not list them.
void AgendaCommand(void);
void RefreshCommand(void);
void RefreshAgendaCommand(void);
void *GetSalienceEvaluationCommand(void);
void *SetSalienceEvaluationCommand(void);
void *GetCFEvaluationCommand(void);
void *SetCFEvaluationCommand(void);

void InitializeAgenda(void)
{
  AddClearFunction("agenda", AgendaClearFunction, 0);
  AddWatchItem("activations", 1, &WatchActivations, 40, DefruleWatchAccess, DefruleWatchPrint);

  // The two digits of the last argument are the least and greatest argument counts; "01" matches
  // the NO_MORE_THAN 1 check in AgendaCommand.
  DefineFunction2("agenda", 'v', PTIF AgendaCommand, "AgendaCommand", "01w");
  DefineFunction2("refresh", 'v', PTIF RefreshCommand, "RefreshCommand", "11w");
  DefineFunction2("refresh-agenda", 'v', PTIF RefreshAgendaCommand, "RefreshAgendaCommand", "01w");
  DefineFunction2("get-salience-evaluation", 'w', PTIF GetSalienceEvaluationCommand,
                  "GetSalienceEvaluationCommand", "00");
  DefineFunction2("set-salience-evaluation", 'w', PTIF SetSalienceEvaluationCommand,
                  "SetSalienceEvaluationCommand", "11w");
  DefineFunction2("get-CF-evaluation", 'w', PTIF GetCFEvaluationCommand, "GetCFEvaluationCommand",
                  "00");
  DefineFunction2("set-CF-evaluation", 'w', PTIF SetCFEvaluationCommand, "SetCFEvaluationCommand",
                  "11w");
}

// A NULL rule name is allowed and simply drops the "for rule" part of the message.
void SalienceInformationError(const char *ruleName)
{
  PrintErrorMessage("AGENDA", 3, TRUE, "This error occurred while evaluating the salience%s%s.\n",
                    (ruleName != NULL) ? " for rule " : "", (ruleName != NULL) ? ruleName : "");
}

void SalienceRangeError(void)
{
  PrintErrorMessage("AGENDA", 2, TRUE, "Salience value out of range %ld to %ld.\n", (long) MIN_SALIENCE,
                    (long) MAX_SALIENCE);
}

void SalienceNonIntegerError(void)
{
  PrintErrorMessage("AGENDA", 1, TRUE, "Salience value must be an integer value.\n");
}

// Returns a usable salience in every case: each failure reports its error and falls back to the
// salience stored in the rule. A successful result is written back to the rule, so it becomes the
// fallback for the next failure.
int EvaluateSalience(void *vRule)
{
  struct defrule *rule = (struct defrule *) vRule;
  // when-defined mode trusts the stored number. The other two modes both evaluate the expression
  // here.
  if ((SalienceEvaluation == WHEN_DEFINED) || (rule->dynamicSalience == NULL))
    return rule->salience;

  SetEvaluationError(FALSE);
  DATA_OBJECT value;
  if (EvaluateExpression(rule->dynamicSalience, &value)) {
    SalienceInformationError(ValueToString(rule->header.name));
    return rule->salience;
  }
  if (value.type != INTEGER) {
    SalienceNonIntegerError();
    SalienceInformationError(ValueToString(rule->header.name));
    SetEvaluationError(TRUE);
    return rule->salience;
  }
  VORLA_INT n = ValueToLong(value.value);
  // Both limits are included: 10000 is accepted, while 10001 is reported and the old salience
  // kept.
  if ((n < MIN_SALIENCE) || (n > MAX_SALIENCE)) {
    SalienceRangeError();
    SetEvaluationError(TRUE);
    SalienceInformationError(ValueToString(rule->header.name));
    return rule->salience;
  }
  // The narrowing cast cannot lose digits, as the range check has limited n to -10000 through
  // 10000.
  rule->salience = (int) n;
  return rule->salience;
}

// Builds the activation of one match and files it in the agenda of the rule's module. The match
// and the activation point at each other until RemoveActivation clears the link.
void AddActivation(void *vRule, void *vBinds)
{
  struct defrule *rule = (struct defrule *) vRule;
  struct partialMatch *binds = (struct partialMatch *) vBinds;
  // Must come before the allocation, since the bytes it asks for are added to the size of the
  // record.
  size_t keyRoom = PrepareLexKey(binds);

  // Has to run before the record is filled, because act->CF is copied from rule->CF below.
  EvaluateDynamicCF(rule);

  if (rule->autoFocus) Focus(RuleModule(rule)->header.theModule);

  struct activation *act = (struct activation *) VorlaPoolGet(sizeof(struct activation) + keyRoom);
  // Kept because RemoveActivation must return the block with the same size it was allocated with.
  act->keyRoom = (unsigned int) keyRoom;
  act->theRule = rule;
  act->basis = binds;
  act->timetag = CurrentTimetag++;
  act->salience = EvaluateSalience(rule);
  act->sortedBasis = NULL;
  act->randomID = genrand();
  act->CF = rule->CF;
  act->stdConclCF = -1.0;
  act->fuzzyCrispConclCF = -1.0;
  act->prev = NULL;
  act->next = NULL;

  NumberOfActivations++;
  // The slot just past the last binding holds the back link. With bcount 3 the bindings are 0 to 2
  // and the link is in binds[3]; Refresh takes NULL there to mean that the match has no
  // activation.
  binds->binds[binds->bcount].gm.theValue = (void *) act;

  if (rule->watchActivation) {
    PrintVORLA(WTRACE, "==> Activation ");
    PrintActivation(WTRACE, act);
    PrintVORLA(WTRACE, "\n");
  }

  // Comes last because the strategy compares fields such as salience and time tag, which must be
  // set by then.
  PlaceActivation(&(RuleModule(rule)->agenda), act);
}

void PrintActivation(const char *logicalName, void *vActivation)
{
  struct activation *act = (struct activation *) vActivation;
  char buf[32];
  snprintf(buf, sizeof(buf), "%-6d ", act->salience);
  PrintVORLA(logicalName, buf);
  PrintVORLA(logicalName, ValueToString(act->theRule->header.name));
  PrintVORLA(logicalName, ": ");
  PrintPartialMatch(logicalName, act->basis);
}

// With updateAgenda FALSE the list, the trace and the changed flag are left alone, which suits a
// record already taken out by DetachActivation. With updateLinks FALSE the match keeps its pointer
// to the freed record, so that is for matches that are not read through that link again.
void RemoveActivation(void *vActivation, int updateAgenda, int updateLinks)
{
  struct activation *act = (struct activation *) vActivation;
  if (updateAgenda) {
    UnplaceActivation(&RuleModule(act->theRule)->agenda, act);
    if (act->theRule->watchActivation) {
      PrintVORLA(WTRACE, "<== Activation ");
      PrintActivation(WTRACE, act);
      PrintVORLA(WTRACE, "\n");
    }
    AgendaChanged = TRUE;
  }
  if (updateLinks && (act->basis != NULL))
    act->basis->binds[act->basis->bcount].gm.theValue = NULL;

  NumberOfActivations--;
  // The sort key must go before the record, as ReturnLexKey still reads the activation.
  if (act->sortedBasis != NULL) ReturnLexKey(act);
  VorlaPoolReturn(act, sizeof(struct activation) + act->keyRoom);
}

// Unlinks without freeing: the count and the back link from the match stay, and the caller still
// has to release the record through RemoveActivation with updateAgenda FALSE.
int DetachActivation(void *vActivation)
{
  struct activation *act = (struct activation *) vActivation;
  if (act == NULL) {
    VORLASystemError("AGENDA", 1);
    return FALSE;
  }
  UnplaceActivation(&RuleModule(act->theRule)->agenda, act);
  act->prev = NULL;
  act->next = NULL;
  AgendaChanged = TRUE;
  return TRUE;
}

int MoveActivationToTop(void *vActivation)
{
  struct activation *act = (struct activation *) vActivation;
  struct defruleModule *dm = RuleModule(act->theRule);
  // Besides skipping needless work, this guarantees that act->prev is not NULL in the unlinking
  // below.
  if (dm->agenda == act) return FALSE;
  // Putting an activation first by hand breaks the strategy's order, so an index built on that
  // order can no longer be used.
  InvalidateAgendaIndex(&dm->agenda);
  act->prev->next = act->next;
  if (act->next != NULL) act->next->prev = act->prev;
  act->prev = NULL;
  act->next = dm->agenda;
  dm->agenda->prev = act;
  dm->agenda = act;
  AgendaChanged = TRUE;
  return TRUE;
}

// NULL stands for every activation of the agenda that GetNextActivation(NULL) starts from, not for
// those of all modules.
int DeleteActivation(void *vActivation)
{
  if (vActivation == NULL) RemoveAllActivations();
  else RemoveActivation(vActivation, TRUE, TRUE);
  return TRUE;
}

void RemoveAllActivations(void)
{
  struct activation *act = (struct activation *) GetNextActivation(NULL);
  while (act != NULL) {
    // Saved first, because RemoveActivation frees the record that holds the link.
    struct activation *next = act->next;
    RemoveActivation(act, TRUE, TRUE);
    act = next;
  }
}

// Walks the agenda once and compares each entry with the given rule and the disjuncts after it.
// Disjuncts before the given one are not covered, so pass the first to clear the whole rule.
void ClearRuleFromAgenda(void *vRule)
{
  struct defrule *rule = (struct defrule *) vRule;
  struct defruleModule *dm = RuleModule(rule);
  struct activation *act = dm->agenda;
  while (act != NULL) {
    struct activation *next = act->next;
    for (struct defrule *d = rule; d != NULL; d = d->disjunct) {
      if (act->theRule == d) {
        RemoveActivation(act, TRUE, TRUE);
        break;
      }
    }
    act = next;
  }
}

void *GetNextActivation(void *vActivation)
{
  if (vActivation == NULL) {
    struct defruleModule *dm = GetDefruleModuleItem(NULL);
    if (dm == NULL) return NULL;
    return dm->agenda;
  }
  return ((struct activation *) vActivation)->next;
}

char *GetActivationName(void *vActivation)
{
  return ValueToString(((struct activation *) vActivation)->theRule->header.name);
}

void GetActivationPPForm(char *buffer, size_t bufferLength, void *vActivation)
{
  OpenStringDestination("ActPPForm", buffer, bufferLength);
  PrintActivation("ActPPForm", vActivation);
  CloseStringDestination("ActPPForm");
}

// Changes the number but not the position in the list; the entry moves when ReorderAgenda places
// it again.
int SetActivationSalience(void *vActivation, int value)
{
  struct activation *act = (struct activation *) vActivation;
  int old = act->salience;
  if (value != old) InvalidateAgendaIndex(&RuleModule(act->theRule)->agenda);
  act->salience = value;
  return old;
}

long GetNumberOfActivations(void) { return NumberOfActivations; }
int GetAgendaChanged(void) { return AgendaChanged; }
void SetAgendaChanged(int value) { AgendaChanged = value; }

// Takes each agenda apart and places its activations one by one, so the current strategy decides
// the order afresh. NULL means all modules.
void ReorderAgenda(void *vModule)
{
  struct defmodule *only = (struct defmodule *) vModule;
  // With a module given, the step expression yields NULL and the loop runs once.
  for (struct defmodule *m = (only == NULL) ? ListOfDefmodules : only; m != NULL;
       m = (only == NULL) ? m->next : NULL) {
    struct defruleModule *dm = GetDefruleModuleItem(m);
    struct activation *act = dm->agenda;
    // The list is emptied first so that PlaceActivation compares each entry only with those
    // already placed again.
    dm->agenda = NULL;
    while (act != NULL) {
      struct activation *next = act->next;
      act->prev = NULL;
      act->next = NULL;
      PlaceActivation(&dm->agenda, act);
      act = next;
    }
  }
}

int Refresh(void *vRule)
{
  for (struct defrule *d = (struct defrule *) vRule; d != NULL; d = d->disjunct) {
    for (struct partialMatch *pm = d->lastJoin->beta; pm != NULL; pm = pm->next) {
      // A match whose activation is still on the agenda has a non-NULL link and is skipped, so
      // refreshing twice adds no duplicates.
      if (pm->activationf && !pm->counterf && (pm->binds[pm->bcount].gm.theValue == NULL))
        AddActivation(d, pm);
    }
  }
  return TRUE;
}

void RefreshAgenda(void *vModule)
{
  struct defmodule *only = (struct defmodule *) vModule;
  SaveCurrentModule();
  int oldMode = SalienceEvaluation;
  // In when-defined mode EvaluateSalience would return the stored number without evaluating
  // anything. The mode is forced for the length of the walk and put back afterwards.
  SalienceEvaluation = WHEN_ACTIVATED;
  for (struct defmodule *m = (only == NULL) ? ListOfDefmodules : only; m != NULL;
       m = (only == NULL) ? m->next : NULL) {
    // Names inside a salience expression are to be resolved from the module whose agenda is being
    // refreshed.
    SetCurrentModule(m);
    struct defruleModule *dm = GetDefruleModuleItem(m);
    // The saliences are written directly below, bypassing SetActivationSalience, so the index has
    // to be dropped here.
    InvalidateAgendaIndex(&dm->agenda);
    for (struct activation *act = dm->agenda; act != NULL; act = act->next)
      act->salience = EvaluateSalience(act->theRule);
    // Waits until the whole list has its new saliences; placing earlier would mix old and new
    // numbers in the comparisons.
    ReorderAgenda(m);
  }
  SalienceEvaluation = oldMode;
  RestoreCurrentModule();
}

int GetSalienceEvaluation(void) { return SalienceEvaluation; }
int SetSalienceEvaluation(int value)
{
  int old = SalienceEvaluation;
  SalienceEvaluation = value;
  return old;
}
int GetCFEvaluation(void) { return CFEvaluation; }
int SetCFEvaluation(int value)
{
  int old = CFEvaluation;
  CFEvaluation = value;
  return old;
}

void Agenda(const char *logicalName, void *vModule)
{
  // The driver steps through the entries with GetNextActivation and prints each with
  // PrintActivation.
  ListItemsDriver(logicalName, vModule, "activation", "activations", GetNextActivation, NULL,
                  PrintActivation, NULL);
}

void AgendaCommand(void)
{
  if (ArgCountCheck("agenda", NO_MORE_THAN, 1) == -1) return;
  struct defmodule *theModule;
  if (RtnArgCount() == 1) {
    int error;
    theModule = GetModuleName("agenda", 1, &error);
    if (error) return;
  } else {
    theModule = GetCurrentModule();
  }
  Agenda(WDISPLAY, theModule);
}

void RefreshCommand(void)
{
  const char *name = GetConstructName("refresh", "rule name");
  if (name == NULL) return;
  void *rule = FindDefrule(name);
  if (rule == NULL) {
    CantFindItemErrorMessage("defrule", name);
    return;
  }
  Refresh(rule);
}

void RefreshAgendaCommand(void)
{
  long numArgs = ArgCountCheck("refresh-agenda", NO_MORE_THAN, 1);
  if (numArgs == -1) return;
  struct defmodule *theModule;
  if (numArgs == 1) {
    int error;
    theModule = GetModuleName("refresh-agenda", 1, &error);
    if (error) return;
  } else {
    theModule = GetCurrentModule();
  }
  RefreshAgenda(theModule);
}

void *GetSalienceEvaluationCommand(void)
{
  ArgCountCheck("get-salience-evaluation", EXACTLY, 0);
  return AddSymbol(SalienceEvaluationName(SalienceEvaluation));
}

void *SetSalienceEvaluationCommand(void)
{
  // Taken before any change, because the command returns the previous mode, also when its argument
  // is rejected.
  void *old = AddSymbol(SalienceEvaluationName(SalienceEvaluation));
  if (ArgCountCheck("set-salience-evaluation", EXACTLY, 1) == -1) return old;
  DATA_OBJECT arg;
  if (ArgTypeCheck("set-salience-evaluation", 1, SYMBOL, &arg) == FALSE) return old;
  const char *text = DOToString(arg);
  if (strcmp(text, "when-defined") == 0) SalienceEvaluation = WHEN_DEFINED;
  else if (strcmp(text, "when-activated") == 0) SalienceEvaluation = WHEN_ACTIVATED;
  else if (strcmp(text, "every-cycle") == 0) SalienceEvaluation = EVERY_CYCLE;
  else
    ExpectedTypeError1("set-salience-evaluation", 1,
                       "symbol with value when-defined, when-activated, or every-cycle");
  return old;
}

void *GetCFEvaluationCommand(void)
{
  ArgCountCheck("get-CF-evaluation", EXACTLY, 0);
  return AddSymbol(SalienceEvaluationName(CFEvaluation == WHEN_DEFINED ? WHEN_DEFINED
                                          : (CFEvaluation == WHEN_ACTIVATED ? WHEN_ACTIVATED
                                                                            : -1)));
}

void *SetCFEvaluationCommand(void)
{
  // every-cycle is no mode for certainty factors, so it is shown as "unknown" if SetCFEvaluation
  // was given that value.
  void *old = AddSymbol(SalienceEvaluationName(CFEvaluation == EVERY_CYCLE ? -1 : CFEvaluation));
  if (ArgCountCheck("set-CF-evaluation", EXACTLY, 1) == -1) return old;
  DATA_OBJECT arg;
  if (ArgTypeCheck("set-CF-evaluation", 1, SYMBOL, &arg) == FALSE) return old;
  const char *text = DOToString(arg);
  if (strcmp(text, "when-defined") == 0) CFEvaluation = WHEN_DEFINED;
  else if (strcmp(text, "when-activated") == 0) CFEvaluation = WHEN_ACTIVATED;
  else
    ExpectedTypeError1("set-CF-evaluation", 1, "symbol with value when-defined or when-activated");
  return old;
}

}  // extern "C"
