/*
 * mfprogn.h: progn$, the loop that runs a group of actions once for each
 * field of a multifield, with its two hidden companions that read the
 * current field and its position.
 */
#ifndef VORLA_MFPROGN_H
#define VORLA_MFPROGN_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

struct expr;

void MultifieldPrognFunction(DATA_OBJECT_PTR result);
void GetMvPrognField(DATA_OBJECT_PTR result);
VORLA_INT GetMvPrognIndex(void);
/* The special parser of progn$: references to the field variable in the
   body become calls of the hidden functions. */
struct expr *MultifieldPrognParser(struct expr *top, const char *readSource);

VORLA_END_C

#endif
