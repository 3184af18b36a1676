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
/* TRUE when the checked constraint record at index allows fuzzy values;
   FALSE for -1 (no constraints). */
int CheckedConstraintAllowsFuzzyValues(long index);
/* TRUE when the node at index starts an expression: no other node has it
   for an argument or a sibling. */
int BloadCheckExpressionRoot(long index);
/* What the nodes of an expression may read when it runs. A pattern node's
   tests read the fact or instance being matched; a join's tests read the
   patterns of its partial match and the one it brings in; a rule's actions
   read the patterns of its partial match; a handler's body reads the slots
   of ?self; nothing else reads any of these. */
#define BLOAD_READS_NOTHING 0
#define BLOAD_READS_PATTERN 1
#define BLOAD_READS_JOIN 2
#define BLOAD_READS_ACTIONS 3
#define BLOAD_READS_HANDLER 4
/* What a pattern holds: the slot count of a fact pattern's deftemplate (one
   for an implied deftemplate), or one of these. */
#define BLOAD_OBJECT_PATTERN (-1L)
#define BLOAD_NO_PATTERN (-2L)
struct bloadReads {
  int kind;
  /* For a pattern node: what it matches. */
  long slots;
  /* For a join or actions: the patterns of the partial match, the last
     the one a join brings in, BLOAD_NO_PATTERN where nothing can be read
     (a negated pattern, a group joined from the right). */
  long depth;
  int fromRight;
  const long *positions;
};
/* FALSE when a node of the expression at index (with the arguments and the
   siblings that follow from it) reads what is not there where it runs;
   -1 is no expression. */
int BloadCheckExpressionReads(long index, const struct bloadReads *reads);
/* The same for an expression that reads no match and no slot of ?self. */
int BloadCheckExpressionOutsideMatch(long index);
/* After every item is checked: the nodes fit what they refer to (bit maps
   span what their evaluators read, assert calls give no more values than
   their deftemplates have slots, slot references name a class and a slot
   name of the image). */
int BloadCheckExpressionReferences(void);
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
