/*
 * expressn.h: expression trees, the form in which every piece of executable
 * or testable code is held (commands, rule actions and tests, deffunction
 * bodies, slot defaults, network tests). A tree is a node with its argList
 * children chained through nextArg. Constructs keep their code packed: one
 * contiguous array of nodes in pre-order. Identical packed expressions are
 * shared through the 503-bucket table of hashed expressions.
 */
#ifndef VORLA_EXPRESSN_H
#define VORLA_EXPRESSN_H

#include "setup.h"

VORLA_BEGIN_C

struct FunctionDefinition;

/* One expression node. The meaning of value depends on type: an atom for
   constants, the FunctionDefinition of a function call, the construct of a
   generic or deffunction call, the name symbol of a variable, a bit-map atom
   for the procedure primitives, a DATA_OBJECT for a multifield constant. */
struct expr
  {
   short type;
   void *value;
   struct expr *argList;
   struct expr *nextArg;
  };

typedef struct expr EXPRESSION;

/* One entry of the hashed-expression table. */
struct exprHashNode
  {
   unsigned hashValue;
   long count;
   struct expr *exp;
   struct exprHashNode *next;
   long bsaveID;
  };

typedef struct exprHashNode EXPRESSION_HN;

#define EXPRESSION_HASH_SIZE 503

/* Bucket heads of the hashed-expression table (EXPRESSION_HASH_SIZE of
   them), created by InitExpressionData. */
extern struct exprHashNode **ExpressionHashTable;

/* The records of "and", "or", "eq", "neq" and "not", looked up once at
   start-up for the code that builds such calls itself. */
extern struct FunctionDefinition *PTR_AND;
extern struct FunctionDefinition *PTR_OR;
extern struct FunctionDefinition *PTR_EQ;
extern struct FunctionDefinition *PTR_NEQ;
extern struct FunctionDefinition *PTR_NOT;

/* Initialisation. */
void InitExpressionData(void);
void InitExpressionPointers(void);

/* Building and freeing. */
struct expr *GenConstant(int type, void *value);
struct expr *CopyExpression(struct expr *original);
struct expr *AppendExpressions(struct expr *first, struct expr *second);
struct expr *CombineExpressions(struct expr *first, struct expr *second);
void ReturnExpression(struct expr *chain);
struct expr *PackExpression(struct expr *original);
void ReturnPackedExpression(struct expr *packed);
void ExpressionInstall(struct expr *chain);
void ExpressionDeinstall(struct expr *chain);

/* Inspecting. */
long CountArguments(struct expr *chain);
long ExpressionSize(struct expr *chain);
int IdenticalExpression(struct expr *first, struct expr *second);
int ConstantExpression(struct expr *chain);
int ConstantType(int type);
int ExpressionContainsVariables(struct expr *chain, int globalsAreVariables);
int CheckArgumentAgainstRestriction(struct expr *argument, int restrictionLetter);
void PrintExpression(const char *logicalName, struct expr *chain);

/* Hashed expressions. */
struct expr *AddHashedExpression(struct expr *original);
void RemoveHashedExpression(struct expr *packed);
long HashedExpressionIndex(struct expr *packed);
/* The shared copy of an expression equal to original, or none when no such
   copy is held (nothing is added). Two shared copies are equal only when
   they are the same copy. */
struct expr *FindSharedExpression(struct expr *original);

VORLA_END_C

#endif
