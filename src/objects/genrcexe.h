/*
 * genrcexe.h: running a call of a generic function: the arguments are
 * evaluated once, the first applicable method in precedence order runs,
 * and method bodies may pass the call on to the next applicable methods.
 */
#ifndef VORLA_GENRCEXE_H
#define VORLA_GENRCEXE_H

#include "genrcfun.h"

VORLA_BEGIN_C

struct expr;

/* The generic function and method of the innermost dispatch; none outside. */
extern DEFGENERIC *CurrentGeneric;
extern DEFMETHOD *CurrentMethod;
/* Dispatches begun and not yet ended, counting those still evaluating their
   arguments (which do not make their generic function current yet). */
extern long GenericDispatchDepth;
/* The parameter value whose restriction query is being evaluated. */
extern DATA_OBJECT *GenericCurrentArgument;

void InstallGenericCallRecord(void);
void GenericDispatch(DEFGENERIC *generic, DEFMETHOD *prevmeth, DEFMETHOD *meth, struct expr *params,
                     DATA_OBJECT *result);
int IsMethodApplicable(DEFMETHOD *meth);
DEFMETHOD *NextApplicableMethod(DEFGENERIC *generic, DEFMETHOD *after);
void UnboundMethodErr(void);

int NextMethodP(void);
void CallNextMethod(DATA_OBJECT *result);
void CallSpecificMethod(DATA_OBJECT *result);
void OverrideNextMethod(DATA_OBJECT *result);
void GetGenericCurrentArgument(DATA_OBJECT *result);

VORLA_END_C

#endif
