/*
 * factgen.h: generators of the compact fact tests used by the "facts"
 * pattern kind.
 */
#ifndef VORLA_FACTGEN_H
#define VORLA_FACTGEN_H

#include "setup.h"

struct lhsParseNode;
struct expr;

VORLA_BEGIN_C

/* Set when a generated test could not hold one of its values; the rule
   being built is refused. */
extern int FactNetworkOverflow;

/* TRUE, after a message, when a fact pattern of the list cannot be held by
   the pattern network's packed fields. */
int CheckFactPatternLimits(struct lhsParseNode *ces);
struct expr *FactGenPNConstant(struct lhsParseNode *node);
struct expr *FactGenGetfield(struct lhsParseNode *node);
struct expr *FactGenGetvar(struct lhsParseNode *node);
void FactReplaceGetfield(struct expr *theItem, struct lhsParseNode *node);
void FactReplaceGetvar(struct expr *theItem, struct lhsParseNode *node);
struct expr *FactPNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring);
struct expr *FactJNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring);
struct expr *FactGenCheckLength(struct lhsParseNode *node);
struct expr *FactGenCheckZeroLength(int slotNumber);

VORLA_END_C

#endif
