/*
 * generate.h: test generation for pattern fields: pattern-network tests on
 * the field, join-network tests on the pattern.
 */
#ifndef VORLA_GENERATE_H
#define VORLA_GENERATE_H

#include "setup.h"

struct lhsParseNode;
struct expr;

VORLA_BEGIN_C

void FieldConversion(struct lhsParseNode *theField, struct lhsParseNode *thePattern);
struct expr *GetvarReplace(struct lhsParseNode *nodeList);

VORLA_END_C

#endif
