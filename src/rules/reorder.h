/*
 * reorder.h: the nodes of a parsed rule left-hand side (also the fields,
 * constraints and node-form expressions of patterns), and the rewriting of
 * a parsed left-hand side into disjuncts of flat pattern lists: or-lifting,
 * not-and groups marked by depths, folded tests, initial patterns, CE
 * numbers and pattern indices.
 */
#ifndef VORLA_REORDER_H
#define VORLA_REORDER_H

#include "setup.h"

struct expr;
struct constraintRecord;
struct patternParser;
struct symbolHashNode;

VORLA_BEGIN_C

#define PATTERN_CE 80
#define AND_CE 81
#define OR_CE 82
#define NOT_CE 83
#define TEST_CE 84
#define EXISTS_CE 86
#define FORALL_CE 87

/* Counters are kept at full width so that no count wraps. */
struct lhsParseNode {
  short type;
  void *value;
  unsigned int negated : 1;
  unsigned int logical : 1;
  unsigned int multifieldSlot : 1;
  unsigned int bindingVariable : 1;
  unsigned int derivedConstraints : 1;
  unsigned int userCE : 1;
  unsigned int marked : 1;
  unsigned int withinMultifieldSlot : 1;
  int whichCE;
  int multifieldsBefore;
  int multifieldsAfter;
  int singlefieldsBefore;
  int singlefieldsAfter;
  struct constraintRecord *constraints;
  struct lhsParseNode *referringNode;
  struct patternParser *patternType;
  int pattern;
  int index;
  struct symbolHashNode *slot;
  int slotNumber;
  int beginNandDepth;
  int endNandDepth;
  struct expr *networkTest;
  struct lhsParseNode *expression;
  void *userData;
  struct lhsParseNode *right;
  struct lhsParseNode *bottom;
};

struct lhsParseNode *GetLHSParseNode(void);
void ReturnLHSParseNodes(struct lhsParseNode *node);
void CopyLHSParseNode(struct lhsParseNode *dest, struct lhsParseNode *src, int duplicate);
struct lhsParseNode *CopyLHSParseNodes(struct lhsParseNode *node);
struct lhsParseNode *ExpressionToLHSParseNodes(struct expr *expr);
struct expr *LHSParseNodesToExpression(struct lhsParseNode *node);
struct lhsParseNode *ReorderPatterns(struct lhsParseNode *lhs, int *anyChange);
struct lhsParseNode *AddInitialPatterns(struct lhsParseNode *tree);

VORLA_END_C

#endif
