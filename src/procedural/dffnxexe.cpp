/*
 * dffnxexe.cpp: the call protocol of deffunctions: arguments evaluated
 * once into a parameter array, the entry and exit traces, the body run in
 * the deffunction's module with fresh local slots, and the return value
 * handed to the caller's depth.
 */
#include "dffnxexe.h"

#include "constrct.h"
#include "dffnxfun.h"
#include "expressn.h"
#include "moduldef.h"
#include "prccode.h"
#include "prcdrfun.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

namespace {

// Completes the kernel's messages about the running body with its name.
void DeffunctionErrorName() {
  PrintFormatted(WERROR, "deffunction %s.\n",
                 (ExecutingDeffunction != NULL) ? GetConstructNameString(ExecutingDeffunction) : "");
}

void TraceDeffunction(DEFFUNCTION *theDeffunction, const char *direction) {
  PrintVORLA(WTRACE, "DFN ");
  PrintVORLA(WTRACE, direction);
  struct defmodule *owner = theDeffunction->header.whichModule->theModule;
  if (owner != GetCurrentModule()) {
    PrintVORLA(WTRACE, GetDefmoduleName(owner));
    PrintVORLA(WTRACE, "::");
  }
  PrintVORLA(WTRACE, ValueToString(theDeffunction->header.name));
  PrintVORLA(WTRACE, " ED:");
  PrintLongInteger(WTRACE, CurrentEvaluationDepth);
  PrintProcParamArray(WTRACE);
}

}  // namespace

extern "C" {

void CallDeffunction(DEFFUNCTION *theDeffunction, struct expr *args, DATA_OBJECT *result) {
  SetFalseResult(result);
  EvaluationError = FALSE;
  if (HaltExecution) return;

  // The count is checked again here: a deffunction redefined with other
  // parameters keeps the callers parsed against the old ones.
  int argCount = (int) CountArguments(args);
  if (CheckDeffunctionCall(theDeffunction, argCount) == FALSE) {
    SetEvaluationError(TRUE);
    return;
  }

  int oldExecuting = ExecutingConstruct();
  SetExecutingConstruct(TRUE);
  DEFFUNCTION *previous = ExecutingDeffunction;
  ExecutingDeffunction = theDeffunction;
  CurrentEvaluationDepth++;
  theDeffunction->executing++;

  PushProcParameters(args, argCount, ValueToString(theDeffunction->header.name), "deffunction",
                     DeffunctionErrorName);
  if (EvaluationError) {
    theDeffunction->executing--;
    ExecutingDeffunction = previous;
    CurrentEvaluationDepth--;
  } else {
    if (theDeffunction->trace) TraceDeffunction(theDeffunction, ">> ");
    EvaluateProcActions(theDeffunction->header.whichModule->theModule, theDeffunction->code,
                        theDeffunction->numberOfLocalVars, result, DeffunctionErrorName);
    if (theDeffunction->trace) TraceDeffunction(theDeffunction, "<< ");
    ReturnFlag = FALSE;
    theDeffunction->executing--;
    PopProcParameters();
    ExecutingDeffunction = previous;
    CurrentEvaluationDepth--;
    PropagateReturnValue(result);
  }

  PeriodicCleanup(FALSE, TRUE);
  SetExecutingConstruct(oldExecuting);
}

}  // extern "C"
