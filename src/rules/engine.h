/*
 * engine.h: the run engine and the focus stack: firing activations, the
 * run functions, breakpoints and the focus commands.
 */
#ifndef VORLA_ENGINE_H
#define VORLA_ENGINE_H

#include "setup.h"
#include "evaluatn.h"

struct defrule;
struct activation;
struct joinNode;
struct defmodule;
struct defruleModule;

/* One level of the focus stack. A module may appear at several depths, because Focus refuses a
   second entry only directly on top of the first. */
struct focusStackEntry {
  struct defmodule *theModule;
  /* Looked up once at the push, so that each search for an activation reads the module's agenda
     directly. */
  struct defruleModule *theDefruleModule;
  struct focusStackEntry *next;
};

VORLA_BEGIN_C

/* The rule disjunct whose actions are running; none between firings. */
extern struct defrule *ExecutingRule;
extern struct activation *theCurrentActivation;
extern int HaltRules;
extern struct joinNode *TheLogicalJoin;

void InitializeEngine(void);
long Run(long runLimit);
int AddRunFunction(const char *name, void (*functionPtr)(void), int priority);
int RemoveRunFunction(const char *name);
int AddRunStartFunction(const char *name, void (*functionPtr)(void), int priority);
int RemoveRunStartFunction(const char *name);
int AddRunStopFunction(const char *name, void (*functionPtr)(void), int priority);
int RemoveRunStopFunction(const char *name);
void Focus(void *theModule);
void *PopFocus(void);
void ClearFocusStack(void);
/* Pass NULL for the top entry, then each result to go further down. The result is a
   focusStackEntry, not a module as from WRGetFocus, and it is freed once its entry is popped. */
void *GetNextFocus(void *theFocus);
void *WRGetFocus(void);
int GetFocusChanged(void);
void SetFocusChanged(int value);
void ListFocusStack(const char *logicalName);
void GetFocusStack(DATA_OBJECT *returnValue);
/* Pass the first disjunct of the rule: SetBreak and RemoveBreak walk forward from the record they
   are given. */
void SetBreak(void *theRule);
int RemoveBreak(void *theRule);
void RemoveAllBreakpoints(void);
int DefruleHasBreakpoint(void *theRule);
void ShowBreaks(const char *logicalName, void *theModule);

void RunCommand(void);
void HaltCommand(void);
int FocusCommand(void);
void ClearFocusStackCommand(void);
void GetFocusStackFunction(DATA_OBJECT *returnValue);
void *PopFocusFunction(void);
void *GetFocusFunction(void);
void ListFocusStackCommand(void);
void SetBreakCommand(void);
void RemoveBreakCommand(void);
void ShowBreaksCommand(void);

VORLA_END_C

#endif
