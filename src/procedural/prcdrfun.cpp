/*
 * prcdrfun.cpp: the run-time side of the control structures: if, while,
 * loop-for-count with (get-loop-count), bind, progn, return, break and
 * switch. Each is registered with a special parser (prcdrpsr.cpp) that
 * lays out its arguments. This unit also keeps the variables that bind
 * assigns at the command level, flushed after every command.
 */
#include "prcdrfun.h"

#include <string.h>

#include <initializer_list>

#include "argacces.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "globldef.h"
#include "memory.h"
#include "multifld.h"
#include "prcdrpsr.h"
#include "symbol.h"
#include "utility.h"

extern "C" {

// Raised by ReturnFunction and left raised by the loops below, so that a return unwinds through
// all the control structures around it.
int ReturnFlag = FALSE;
// Raised by BreakFunction and lowered when a running loop ends, so a break leaves just the
// innermost loop.
int BreakFlag = FALSE;

}

namespace {

// One running loop-for-count, newest on top.
struct loopCounterStack {
  VORLA_INT loopCounter;
  struct loopCounterStack *nxt;
};

// Nested loops push on entry and pop on exit, so the order of the entries mirrors the nesting.
struct loopCounterStack *LoopCounterStack = NULL;

// Variables bound at the command level, in first-bound order; auxInfo
// holds the name symbol and the value is installed.
DATA_OBJECT *BindList = NULL;


// The value part of a record (type, value and the selected range), without
// its auxInfo and next.
inline void CopyValue(DATA_OBJECT_PTR destination, const DATA_OBJECT *source) {
  destination->type = source->type;
  destination->value = source->value;
  destination->begin = source->begin;
  destination->end = source->end;
}

// Only the symbol FALSE counts as false; 0, an empty string and an empty multifield all count as
// true.
inline bool IsFalseSymbol(DATA_OBJECT_PTR value) {
  return GetpType(value) == SYMBOL && GetpValue(value) == VORLAFalseSymbol;
}

}  // namespace

extern "C" {

// The NULL restrictions go with the special parsers, which lay out the arguments the functions
// below walk by position.
void ProceduralFunctionDefinitions(void) {
  DefineFunction2("if", 'u', PTIF IfFunction, "IfFunction", NULL);
  DefineFunction2("while", 'u', PTIF WhileFunction, "WhileFunction", NULL);
  DefineFunction2("loop-for-count", 'u', PTIF LoopForCountFunction, "LoopForCountFunction", NULL);
  DefineFunction2("(get-loop-count)", 'l', PTIF GetLoopCount, "GetLoopCount", NULL);
  DefineFunction2("bind", 'u', PTIF BindFunction, "BindFunction", NULL);
  DefineFunction2("progn", 'u', PTIF PrognFunction, "PrognFunction", NULL);
  DefineFunction2("return", 'u', PTIF ReturnFunction, "ReturnFunction", NULL);
  DefineFunction2("break", 'v', PTIF BreakFunction, "BreakFunction", NULL);
  DefineFunction2("switch", 'u', PTIF SwitchFunction, "SwitchFunction", NULL);

  ProceduralFunctionParsers();

  // An action group is a progn call: refusing sequence expansion here also
  // refuses a $?x standing as an action, which expanded would be evaluated
  // before the actions ahead of it.
  for (const char *name : {"progn", "if", "while", "loop-for-count", "return", "switch"})
    FuncSeqOvlFlags(name, FALSE, FALSE);
}

void IfFunction(DATA_OBJECT_PTR returnValue) {
  if (ArgRangeCheck("if", 2, 3) == -1) {
    SetFalseResult(returnValue);
    return;
  }
  struct expr *condition = CurrentExpression->argList;
  EvaluateExpression(condition, returnValue);
  // A return inside the condition has already left its value in returnValue, so neither branch may
  // run and overwrite it.
  if (BreakFlag || ReturnFlag) return;

  struct expr *thenGroup = condition->nextArg;
  struct expr *elseGroup = thenGroup->nextArg;
  if (IsFalseSymbol(returnValue)) {
    // Without an else group the result is FALSE.
    if (elseGroup != NULL) EvaluateExpression(elseGroup, returnValue);
    else SetFalseResult(returnValue);
    return;
  }
  EvaluateExpression(thenGroup, returnValue);
}

void WhileFunction(DATA_OBJECT_PTR returnValue) {
  struct expr *condition = CurrentExpression->argList;
  struct expr *body = (condition != NULL) ? condition->nextArg : NULL;
  DATA_OBJECT value;
  SetFalseResult(&value);

  // The depth is raised for the condition and body, and drops back to the caller's level each time
  // PeriodicCleanup runs.
  CurrentEvaluationDepth++;
  while (condition != NULL) {
    EvaluateExpression(condition, &value);
    // A false condition or a halt ends the loop before the body runs; value then holds the
    // condition's result, which is not returned.
    if (IsFalseSymbol(&value) || HaltExecution) break;
    if (BreakFlag || ReturnFlag) break;
    if (body != NULL) EvaluateExpression(body, &value);
    CurrentEvaluationDepth--;
    PeriodicCleanup(FALSE, TRUE);
    CurrentEvaluationDepth++;
    if (BreakFlag || ReturnFlag) break;
  }
  CurrentEvaluationDepth--;
  BreakFlag = FALSE;

  // Only a return hands a value out of the loop; after a break or a normal end the result is
  // FALSE.
  if (ReturnFlag) {
    CopyValue(returnValue, &value);
  } else {
    SetFalseResult(returnValue);
  }
}

void LoopForCountFunction(DATA_OBJECT_PTR loopResult) {
  // The entry is pushed before the bounds are evaluated, so a (get-loop-count) inside a bound
  // already counts this loop as depth 0.
  struct loopCounterStack *entry = get_struct(loopCounterStack);
  entry->loopCounter = 0;
  entry->nxt = LoopCounterStack;
  LoopCounterStack = entry;
  SetFalseResult(loopResult);

  DATA_OBJECT bound;
  bool ok = ArgTypeCheck("loop-for-count", 1, INTEGER, &bound) != FALSE;
  VORLA_INT end = 0;
  if (ok) {
    entry->loopCounter = DOToLong(bound);
    ok = ArgTypeCheck("loop-for-count", 2, INTEGER, &bound) != FALSE;
    if (ok) end = DOToLong(bound);
  }

  if (ok) {
    struct expr *body = CurrentExpression->argList->nextArg->nextArg;
    DATA_OBJECT value;
    SetFalseResult(&value);
    // Both bounds are included: 3 to 5 runs the body for 3, 4 and 5, and a start above the end
    // runs it not at all.
    while ((entry->loopCounter <= end) && (HaltExecution != TRUE)) {
      if (BreakFlag || ReturnFlag) break;
      CurrentEvaluationDepth++;
      if (body != NULL) EvaluateExpression(body, &value);
      CurrentEvaluationDepth--;
      PeriodicCleanup(FALSE, TRUE);
      if (BreakFlag || ReturnFlag) break;
      if (entry->loopCounter == VORLA_INT_MAX) break;  // the next count would wrap
      entry->loopCounter++;
    }
    BreakFlag = FALSE;
    if (ReturnFlag) CopyValue(loopResult, &value);
  }

  // Failed bounds reach this point too, so each push is matched by one pop. The stack moves to the
  // next entry before this one is freed.
  LoopCounterStack = entry->nxt;
  rtn_struct(loopCounterStack, entry);
}

// The argument is read directly as a number, without evaluation. Depth 0 is the innermost loop and
// 1 the loop around it; a depth beyond the stack gives 0.
VORLA_INT GetLoopCount(void) {
  struct expr *arg = CurrentExpression->argList;
  VORLA_INT depth = (arg != NULL) ? ValueToLong(arg->value) : 0;
  struct loopCounterStack *entry = LoopCounterStack;
  while ((depth > 0) && (entry != NULL)) {
    entry = entry->nxt;
    depth--;
  }
  return (entry != NULL) ? entry->loopCounter : 0;
}

// A target without values is unbound. The new value is evaluated before the old one is released,
// so it can still use the variable's present value.
void BindFunction(DATA_OBJECT_PTR returnValue) {
  struct expr *target = CurrentExpression->argList;
  SetFalseResult(returnValue);
  if (target == NULL) return;

  struct expr *values = target->nextArg;
  bool unbind = (values == NULL);
  DATA_OBJECT newValue;
  SetFalseResult(&newValue);
  if (!unbind) {
    // Several values become one multifield, while a single one keeps its own type.
    if (values->nextArg != NULL) StoreInMultifield(&newValue, values, TRUE);
    else EvaluateExpression(values, &newValue);
  }

  // A global target: an unbind gives the global its initial value again.
  if (target->type == DEFGLOBAL_PTR) {
    QSetDefglobalValue(static_cast<struct defglobal *>(target->value), &newValue, unbind);
    CopyValue(returnValue, &newValue);
    return;
  }

  if (target->type != SYMBOL) return;
  SYMBOL_HN *variableName = (SYMBOL_HN *) target->value;

  DATA_OBJECT *previous = NULL;
  DATA_OBJECT *entry = BindList;
  // Names are compared by symbol pointer. previous trails one entry behind, which is needed to
  // append a new variable or unlink an old one.
  while ((entry != NULL) && (entry->auxInfo != (void *) variableName)) {
    previous = entry;
    entry = entry->next;
  }

  if (entry != NULL) {
    ValueDeinstall(entry);
  } else {
    // Unbinding a variable that was never bound changes nothing and answers FALSE.
    if (unbind) return;
    entry = get_struct(dataObject);
    entry->auxInfo = variableName;
    entry->next = NULL;
    if (previous == NULL) BindList = entry;
    else previous->next = entry;
  }

  if (unbind) {
    if (previous == NULL) BindList = entry->next;
    else previous->next = entry->next;
    rtn_struct(dataObject, entry);
    return;
  }

  CopyValue(entry, &newValue);
  // The installed copy belongs to the list; BindFunction deinstalls it before the entry is
  // overwritten or freed.
  ValueInstall(entry);
  CopyValue(returnValue, &newValue);
}

// The copy handed out is not installed, and vPtr keeps its old content when the name is not bound.
int GetBoundVariable(DATA_OBJECT *vPtr, struct symbolHashNode *varName) {
  for (DATA_OBJECT *entry = BindList; entry != NULL; entry = entry->next) {
    if (entry->auxInfo == (void *) varName) {
      CopyValue(vPtr, entry);
      return TRUE;
    }
  }
  return FALSE;
}

void FlushBindList(void) {
  ReturnValues(BindList);
  BindList = NULL;
}

// Exchanges the whole list without touching any value, so a caller can run with a separate set of
// variables and then put the returned list back. Until then the returned list is the caller's to
// keep.
DATA_OBJECT *SwapBindList(DATA_OBJECT *list) {
  DATA_OBJECT *previous = BindList;
  BindList = list;
  return previous;
}

// Answers the value of the last action evaluated. A break or return skips the remaining actions
// but keeps the value, while a halt replaces it by FALSE.
void PrognFunction(DATA_OBJECT_PTR returnValue) {
  SetFalseResult(returnValue);
  for (struct expr *arg = CurrentExpression->argList; arg != NULL; arg = arg->nextArg) {
    if (HaltExecution) break;
    EvaluateExpression(arg, returnValue);
    if (BreakFlag || ReturnFlag) break;
  }
  if (HaltExecution) SetFalseResult(returnValue);
}

void ReturnFunction(DATA_OBJECT_PTR result) {
  if (CurrentExpression->argList != NULL) {
    EvaluateExpression(CurrentExpression->argList, result);
  } else {
    result->type = RVOID;
    result->value = VORLAFalseSymbol;
  }
  // Raised after the argument has been evaluated; raised earlier, it would stop any progn or loop
  // inside that argument too soon.
  ReturnFlag = TRUE;
}

// Nothing is skipped here: the enclosing control structures see the flag once this call comes
// back.
void BreakFunction(void) { BreakFlag = TRUE; }

void SwitchFunction(DATA_OBJECT_PTR result) {
  SetFalseResult(result);
  struct expr *switchExpression = CurrentExpression->argList;
  if (switchExpression == NULL) return;
  DATA_OBJECT switchValue;
  if (EvaluateExpression(switchExpression, &switchValue)) return;

  // Cases and their actions alternate in the argument list, hence the step of two.
  for (struct expr *theCase = switchExpression->nextArg; theCase != NULL;
       theCase = theCase->nextArg->nextArg) {
    struct expr *actions = theCase->nextArg;
    // A case without actions ends the switch; the loop step would otherwise follow a NULL pointer.
    if (actions == NULL) return;
    // An RVOID entry is the default and is taken as soon as it is reached, so cases placed after
    // it are never tried.
    if (theCase->type == RVOID) {
      EvaluateExpression(actions, result);
      return;
    }
    DATA_OBJECT caseValue;
    if (EvaluateExpression(theCase, &caseValue)) return;
    if (switchValue.type != caseValue.type) continue;
    // Multifields are compared by MultifieldDOsEqual, since equal ones may sit in different
    // segments or ranges. Other values need the same type and the same pointer, so 3 does not
    // match 3.0.
    bool equal = (caseValue.type == MULTIFIELD) ? (MultifieldDOsEqual(&switchValue, &caseValue) != FALSE)
                                                : (caseValue.value == switchValue.value);
    if (equal) {
      EvaluateExpression(actions, result);
      return;
    }
  }
}

}  // extern "C"
