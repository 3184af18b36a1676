/*
 * factbld.h: the "facts" pattern kind and its pattern networks: one
 * discrimination tree of factPatternNode records per deftemplate, shared by
 * the fact patterns of every rule.
 */
#ifndef VORLA_FACTBLD_H
#define VORLA_FACTBLD_H

#include "setup.h"
#include "network.h"

struct expr;
struct lhsParseNode;

struct factPatternNode {
  struct patternNodeHeader header;
  long bsaveID;
  unsigned int whichField : 8;
  unsigned int whichSlot : 8;
  unsigned int leaveFields : 8;
  struct expr *networkTest;
  struct factPatternNode *nextLevel;
  struct factPatternNode *lastLevel;
  struct factPatternNode *leftNode;
  struct factPatternNode *rightNode;
};

VORLA_BEGIN_C

void InitializeFactPatterns(void);
struct patternNodeHeader *AddFactPattern(struct lhsParseNode *thePattern);
void RemoveFactPattern(struct patternNodeHeader *thePattern);
void MarkFactPatternForIncrementalReset(struct patternNodeHeader *thePattern, int value);
void FactsIncrementalReset(void);

VORLA_END_C

#endif
