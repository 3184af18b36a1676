/*
 * exprnbin.h: the expression and constraint sections of a binary image.
 * Every expression of the knowledge base (the shared hashed expressions
 * first, then each item's own) is written as flat 14-byte records in
 * pre-order, so that a tree occupies consecutive records; constraint
 * records are 23 bytes and refer to hashed expressions by index.
 */
#ifndef VORLA_EXPRNBIN_H
#define VORLA_EXPRNBIN_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct expr;
struct binaryInput;
struct constraintRecord;

#define BSAVE_EXPRESSION_SIZE 14
#define BSAVE_CONSTRAINT_SIZE 23

extern struct expr *ExpressionArray;
extern long NumberOfExpressions;
extern struct constraintRecord *ConstraintArray;
extern long NumberOfConstraints;

/* Saving. */
void FindHashedExpressions(void);
void BsaveHashedExpressions(FILE *file);
void BsaveConstructExpressions(FILE *file);
void BsaveExpression(struct expr *testPtr, FILE *file);
void WriteNeededConstraints(FILE *file);
/* While the construct expressions are written in order: the index the next
   one gets in the expression section, counted past it; -1 for none. */
long BsaveExpressionIndex(struct expr *e);

/* Checking (changes nothing): each answers FALSE for a damaged section. */
int CheckExpressions(struct binaryInput *input);
int CheckConstraints(struct binaryInput *input);
long CheckedExpressionCount(void);
/* A node of the expression section being checked; FALSE for an index
   outside it. Valid until the checks end. */
int CheckedExpressionNode(long index, int *type, long *value, long *argList, long *nextArg);
long CheckedConstraintCount(void);
/* FALSE when the expression at index (with the arguments and the siblings
   that follow from it) holds a node that reads a match in progress: such a
   node is damage in anything evaluated outside a rule's networks. -1 is no
   expression. */
int BloadCheckExpressionOutsideMatch(long index);
/* After every item is checked: the nodes fit what they refer to (fact
   tests read slots and patterns that exist, assert calls give no more
   values than their deftemplates have slots). */
int BloadCheckExpressionReferences(void);
/* The tests of a pattern network node, from the expression at index, read
   slots below slots. */
int BloadCheckPatternTestSlots(long index, long slots);

/* Loading. */
int AllocateExpressions(struct binaryInput *input);
void RefreshExpressions(void);
int ReadNeededConstraints(struct binaryInput *input);
void ClearBloadedExpressions(void);
void ClearBloadedConstraints(void);

/* The loaded node at an index, NULL for -1. */
struct expr *BloadExpressionPointer(long index);
struct constraintRecord *BloadConstraintPointer(long index);

VORLA_END_C

#endif
