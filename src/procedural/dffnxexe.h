/*
 * dffnxexe.h: running a deffunction call.
 */
#ifndef VORLA_DFFNXEXE_H
#define VORLA_DFFNXEXE_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

struct expr;
struct deffunctionStruct;

/* Evaluates the arguments into a parameter array, runs the body in the
   deffunction's module and leaves its value in result (FALSE after an
   error). */
void CallDeffunction(struct deffunctionStruct *theDeffunction, struct expr *args, DATA_OBJECT *result);

VORLA_END_C

#endif
