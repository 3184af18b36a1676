/*
 * analysis.h: variable analysis of rule disjuncts, constraint checks of
 * their patterns and actions, and the fuzzy slot tests.
 */
#ifndef VORLA_ANALYSIS_H
#define VORLA_ANALYSIS_H

#include "setup.h"

/* Incomplete types are enough here because the prototypes only pass pointers; code that reads a
   member needs the full definition. */
struct lhsParseNode;
struct expr;
struct symbolHashNode;

VORLA_BEGIN_C

int VariableAnalysis(struct lhsParseNode *patternPtr);
/* count is a non-const pointer, so a running value can pass between caller and callee beside the
   int result. */
int FuzzySlotAnalysis(struct lhsParseNode *patternPtr, int *count);
int ProcessConnectedConstraints(struct lhsParseNode *theNode, struct lhsParseNode *multifieldHeader,
                                struct lhsParseNode *patternHead);
struct lhsParseNode *GetExpressionVarConstraints(struct lhsParseNode *theExpression);
struct lhsParseNode *DeriveVariableConstraints(struct lhsParseNode *theNode);
/* Returns nothing, so callers must track failure themselves. The int arguments convert to one
   another silently: the compiler won't catch a swapped order. */
void ConstraintReferenceErrorMessage(struct symbolHashNode *theVariable,
                                     struct lhsParseNode *theExpression, int whichArgument,
                                     int whichCE, struct symbolHashNode *slotName,
                                     int theField);
int CheckRHSForConstraintErrors(struct expr *expressionList, struct lhsParseNode *theLHS);

VORLA_END_C

#endif
