/*
 * rulelhs.h: the parser of a rule's left-hand side: the declaration, the
 * connected CEs, test CEs, pattern-address bindings and pattern CEs, whose
 * kind the pattern-parser registry finds. The result is reordered into
 * disjuncts at once.
 */
#ifndef VORLA_RULELHS_H
#define VORLA_RULELHS_H

#include "setup.h"

struct lhsParseNode;
struct token;
struct expr;
struct patternParser;
struct symbolHashNode;

VORLA_BEGIN_C

/* Results of the declaration of the rule being parsed. */
extern int GlobalSalience;
extern struct expr *SalienceExpression;
extern int GlobalAutoFocus;
extern double GlobalCF;
extern struct expr *CFExpression;

struct lhsParseNode *ParseRuleLHS(const char *readSource, struct token *theToken,
                                  const char *ruleName);
void PropagatePatternType(struct lhsParseNode *theLHS, struct patternParser *theParser);
/* The relation name that the pattern bound to the fact-address variable
   fixes (its relation field constrained by one constant symbol), or none. */
struct symbolHashNode *TemplateOfFactVariable(struct symbolHashNode *factVariable, void *theLHS);

VORLA_END_C

#endif
