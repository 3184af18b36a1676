/*
 * cstrnchk.h: checking values, data objects and expressions against a
 * constraint record, the violation codes, and the one message in which
 * every constraint violation is reported.
 */
#ifndef VORLA_CSTRNCHK_H
#define VORLA_CSTRNCHK_H

#include "setup.h"
#include "constrnt.h"

struct expr;
struct dataObject;

#define NO_VIOLATION                    0
#define TYPE_VIOLATION                  1
#define RANGE_VIOLATION                 2
#define ALLOWED_VALUES_VIOLATION        3
#define FUNCTION_RETURN_TYPE_VIOLATION  4
#define CARDINALITY_VIOLATION           5

VORLA_BEGIN_C

int ConstraintCheckValue(int theType, void *theValue,
                         struct constraintRecord *theConstraints);
int ConstraintCheckDataObject(struct dataObject *theData,
                              struct constraintRecord *theConstraints);
int ConstraintCheckExpressionChain(struct expr *theExpression,
                                   struct constraintRecord *theConstraints);
int ConstraintCheckExpression(struct expr *theExpression,
                              struct constraintRecord *theConstraints);
int CheckCardinalityConstraint(long number, struct constraintRecord *theConstraints);
int CheckAllowedValuesConstraint(int theType, void *vPtr,
                                 struct constraintRecord *theConstraints);
int UnmatchableConstraint(struct constraintRecord *theConstraint);
void ConstraintViolationErrorMessage(const char *theWhat, const char *thePlace,
                                     int command, int thePattern,
                                     const char *theSlot, int theField,
                                     int violationType,
                                     struct constraintRecord *theConstraint,
                                     int printPrelude);

VORLA_END_C

#ifdef __cplusplus
#include <string>

/* The text of a violation that follows the item violating it: where it was
   found (place or pattern), what it does not satisfy, the slot or field,
   and ".\n". A message that names the item itself prints CSTRNCHK 1 with
   this text (no place, no pattern) in one call. */
std::string ConstraintViolationText(const char *thePlace, int command, int thePattern,
                                    const char *theSlot, int theField, int violationType,
                                    struct constraintRecord *theConstraint);
#endif

#endif
