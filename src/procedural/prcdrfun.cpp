/*
 * prcdrfun.cpp: the procedural functions and the variables bound by bind at
 * the command level. Only progn is registered so far: the function parsers
 * of bind, if, while, loop-for-count, return, break and switch join this
 * family with the procedural constructs. Until bind exists, nothing is
 * ever bound at the command level and the bind list stays empty.
 */
#include "prcdrfun.h"

#include "argacces.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "symbol.h"

extern "C" {

int ReturnFlag = FALSE;
int BreakFlag = FALSE;

}

namespace {

// A variable bound at the command level; its value is installed.
struct BoundVariable {
  struct symbolHashNode *name;
  DATA_OBJECT value;
  BoundVariable *next;
};

BoundVariable *BindList = nullptr;

}  // namespace

extern "C" {

void ProceduralFunctionDefinitions(void) {
  DefineFunction2("progn", 'u', PTIF PrognFunction, "PrognFunction", NULL);
}

// Evaluates the arguments in order and answers the value of the last; an
// error or a return stops the walk.
void PrognFunction(DATA_OBJECT_PTR returnValue) {
  SetpType(returnValue, SYMBOL);
  SetpValue(returnValue, VORLAFalseSymbol);
  for (struct expr *arg = CurrentExpression->argList; arg != NULL; arg = arg->nextArg) {
    EvaluateExpression(arg, returnValue);
    if (HaltExecution || ReturnFlag || BreakFlag) break;
  }
}

int GetBoundVariable(DATA_OBJECT *vPtr, struct symbolHashNode *varName) {
  for (BoundVariable *bind = BindList; bind != nullptr; bind = bind->next) {
    if (bind->name == varName) {
      vPtr->type = bind->value.type;
      vPtr->value = bind->value.value;
      vPtr->begin = bind->value.begin;
      vPtr->end = bind->value.end;
      return TRUE;
    }
  }
  return FALSE;
}

void FlushBindList(void) {
  while (BindList != nullptr) {
    BoundVariable *next = BindList->next;
    ValueDeinstall(&BindList->value);
    delete BindList;
    BindList = next;
  }
}

}  // extern "C"
