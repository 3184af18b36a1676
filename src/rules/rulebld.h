/*
 * rulebld.h: join construction for rule disjuncts.
 */
#ifndef VORLA_RULEBLD_H
#define VORLA_RULEBLD_H

#include "setup.h"

/* Declares the join builder for a rule disjunct and its depth check, which returns TRUE on
   failure. */
struct joinNode;
struct lhsParseNode;

VORLA_BEGIN_C

struct joinNode *ConstructJoins(int logicalJoin, struct lhsParseNode *patternList);
int CheckJoinDepths(struct lhsParseNode *patternList);

VORLA_END_C

#endif
