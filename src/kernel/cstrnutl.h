/*
 * cstrnutl.h: making, copying and filling constraint records, comparing
 * numeric bounds, and deriving the record of the values an expression,
 * a function's return type or an argument restriction letter admits.
 */
#ifndef VORLA_CSTRNUTL_H
#define VORLA_CSTRNUTL_H

#include "setup.h"
#include "constrnt.h"

struct expr;
struct FunctionDefinition;

/* Results of CompareNumbers. */
#define LESS_THAN    0
#define GREATER_THAN 1
#define EQUAL        2

VORLA_BEGIN_C

struct constraintRecord *GetConstraintRecord(void);
void SetAnyAllowedFlags(struct constraintRecord *theConstraint, int justOne);
void SetAnyRestrictionFlags(struct constraintRecord *theConstraint, int justOne);
struct constraintRecord *CopyConstraintRecord(struct constraintRecord *source);
int SetConstraintType(int theType, struct constraintRecord *theConstraint);
int CompareNumbers(int type1, void *vptr1, int type2, void *vptr2);
struct constraintRecord *ExpressionToConstraintRecord(struct expr *theExpression);
struct constraintRecord *FunctionCallToConstraintRecord(void *theFunction);
struct constraintRecord *ArgumentTypeToConstraintRecord(int theRestriction);

VORLA_END_C

#endif
