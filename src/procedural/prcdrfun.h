/*
 * prcdrfun.h: the procedural functions (if, while, loop-for-count, bind,
 * progn, return, break, switch) and the variables bound at the command
 * level.
 */
#ifndef VORLA_PRCDRFUN_H
#define VORLA_PRCDRFUN_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

struct symbolHashNode;

/* Set by return and break; every loop and body runner tests them after
   each action. BreakFlag is cleared by the loop it ends, ReturnFlag by the
   body runners of deffunctions, methods and handlers. */
extern int ReturnFlag;
extern int BreakFlag;

void ProceduralFunctionDefinitions(void);
void IfFunction(DATA_OBJECT_PTR returnValue);
void WhileFunction(DATA_OBJECT_PTR returnValue);
void LoopForCountFunction(DATA_OBJECT_PTR loopResult);
VORLA_INT GetLoopCount(void);
void BindFunction(DATA_OBJECT_PTR returnValue);
void PrognFunction(DATA_OBJECT_PTR returnValue);
void ReturnFunction(DATA_OBJECT_PTR result);
void BreakFunction(void);
void SwitchFunction(DATA_OBJECT_PTR result);
int GetBoundVariable(DATA_OBJECT *vPtr, struct symbolHashNode *varName);
void FlushBindList(void);
/* Puts in place a list of the variables bound at the command level and
   answers the list it replaces (batch* runs each of its commands with
   bindings of their own). */
DATA_OBJECT *SwapBindList(DATA_OBJECT *list);

VORLA_END_C

#endif
