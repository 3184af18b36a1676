/*
 * prcdrfun.h: the procedural functions (bind, progn, if, while, loop-for-count,
 * return, break, switch) and the variables bound at the command level.
 */
#ifndef VORLA_PRCDRFUN_H
#define VORLA_PRCDRFUN_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

struct symbolHashNode;

/* Set by return and break; the loops and bodies that consume them clear
   them, and the run engine reads ReturnFlag after every firing. */
extern int ReturnFlag;
extern int BreakFlag;

void ProceduralFunctionDefinitions(void);
void PrognFunction(DATA_OBJECT_PTR returnValue);
int GetBoundVariable(DATA_OBJECT *vPtr, struct symbolHashNode *varName);
void FlushBindList(void);

VORLA_END_C

#endif
