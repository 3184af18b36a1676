/*
 * default.h: slot defaults: the value derived from a slot's constraint
 * record when no default is declared (or ?DERIVE is), and the parser of
 * the default and default-dynamic slot attributes.
 */
#ifndef VORLA_DEFAULT_H
#define VORLA_DEFAULT_H

#include "setup.h"
#include "constrnt.h"

struct expr;
struct dataObject;

VORLA_BEGIN_C

void DeriveDefaultFromConstraints(struct constraintRecord *constraints,
                                  struct dataObject *theDefault,
                                  int multifield);
struct expr *ParseDefault(const char *readSource, int multifield, int dynamic,
                          int evalStatic, int *noneSpecified,
                          int *deriveSpecified, int *error);

VORLA_END_C

#endif
