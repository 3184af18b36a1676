/*
 * cstrnops.h: intersection and union of constraint records, and removal
 * of a literal value from a record's allowed values.
 */
#ifndef VORLA_CSTRNOPS_H
#define VORLA_CSTRNOPS_H

#include "setup.h"
#include "constrnt.h"

VORLA_BEGIN_C

struct constraintRecord *IntersectConstraints(struct constraintRecord *c1,
                                              struct constraintRecord *c2);
struct constraintRecord *UnionConstraints(struct constraintRecord *c1,
                                          struct constraintRecord *c2);
void RemoveConstantFromConstraint(int theType, void *theValue,
                                  struct constraintRecord *theConstraint);

VORLA_END_C

#endif
