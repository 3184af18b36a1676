/*
 * network.h: the records of the match network shared by the pattern
 * networks, the join network, the agenda and the image writers: the head of
 * every terminal pattern node (alpha memory, entry join), the rows of alpha
 * and beta memories, the multifield markers that bind stretches of
 * multifield slots, the links from an entity to its alpha rows, and the join
 * node. Generated C source initialises these records positionally, so the
 * field order is fixed.
 */
#ifndef VORLA_NETWORK_H
#define VORLA_NETWORK_H

#include "setup.h"

struct patternEntity;
struct defrule;
struct expr;

VORLA_BEGIN_C

/* One bound stretch of a multifield slot: field index inside the slot,
   slot, and the inclusive 0-based range (end = start - 1 when empty). */
struct multifieldMarker {
  unsigned short whichField;
  union {
    void *whichSlot;
    unsigned short whichSlotNumber;
  } where;
  long startPosition;
  long endPosition;
  struct multifieldMarker *next;
};

/* The match of one entity against one pattern. */
struct alphaMatch {
  struct patternEntity *matchingItem;
  struct multifieldMarker *markers;
  struct alphaMatch *next;
};

struct genericMatch {
  union {
    void *theValue;
    struct alphaMatch *theMatch;
  } gm;
};

/* One row of an alpha or beta memory. bcount binds, then an activation
   slot when activationf, then a dependents slot when dependentsf. */
struct partialMatch {
  unsigned int betaMemory : 1;
  unsigned int busy : 1;
  unsigned int activationf : 1;
  unsigned int dependentsf : 1;
  unsigned int notOriginf : 1;
  unsigned int counterf : 1;
  unsigned int bcount : 9;
  struct partialMatch *next;
  struct genericMatch binds[1];
};

/* Link from an entity to one of its alpha-memory rows. */
struct patternMatch {
  struct patternMatch *next;
  struct partialMatch *theMatch;
  struct patternNodeHeader *matchingPattern;
};

struct joinNode;

/* The head of every terminal node of a pattern network. */
struct patternNodeHeader {
  struct partialMatch *alphaMemory;
  struct partialMatch *endOfQueue;
  struct joinNode *entryJoin;
  unsigned int singlefieldNode : 1;
  unsigned int multifieldNode : 1;
  unsigned int stopNode : 1;
  unsigned int initialize : 1;
  unsigned int marked : 1;
  unsigned int beginSlot : 1;
  unsigned int endSlot : 1;
};

/* A node of the join network. */
struct joinNode {
  unsigned int firstJoin : 1;
  unsigned int logicalJoin : 1;
  unsigned int joinFromTheRight : 1;
  unsigned int patternIsNegated : 1;
  unsigned int initialize : 1;
  unsigned int marked : 1;
  unsigned int rhsType : 3;
  unsigned int depth : 7;
  long bsaveID;
  struct partialMatch *beta;
  struct expr *networkTest;
  void *rightSideEntryStructure;
  struct joinNode *nextLevel;
  struct joinNode *lastLevel;
  struct joinNode *rightDriveNode;
  struct joinNode *rightMatchNode;
  struct defrule *ruleToActivate;
  /* Hashed indexes of the memories this join scans, and of the indexes
     other joins keep over this join's beta memory; derived from the
     network, never stored. */
  struct joinIndex *hashIndex;
  void *betaIndexUsers;
};

/* Partial-match slot access. */
#define get_nth_pm_value(thePM, thePos) ((thePM)->binds[thePos].gm.theValue)
#define get_nth_pm_match(thePM, thePos) ((thePM)->binds[thePos].gm.theMatch)
#define set_nth_pm_value(thePM, thePos, theVal) ((thePM)->binds[thePos].gm.theValue = (void *) (theVal))
#define set_nth_pm_match(thePM, thePos, theVal) ((thePM)->binds[thePos].gm.theMatch = (theVal))

VORLA_END_C

#endif
