/*
 * rulelhs.h: the left-hand side of a rule, as the action parsers see it.
 */
#ifndef VORLA_RULELHS_H
#define VORLA_RULELHS_H

#include "setup.h"

struct symbolHashNode;

VORLA_BEGIN_C

/* The relation name that the pattern bound to the fact-address variable
   fixes (its relation field constrained by one constant symbol), or none. */
struct symbolHashNode *TemplateOfFactVariable(struct symbolHashNode *factVariable, void *theLHS);

VORLA_END_C

#endif
