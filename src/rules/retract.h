/*
 * retract.h: retraction of an entity's matches through the networks, and
 * the freeing of partial matches with the garbage lists of rows that could
 * not be freed at once.
 */
#ifndef VORLA_RETRACT_H
#define VORLA_RETRACT_H

#include "setup.h"

struct patternMatch;
struct partialMatch;
struct alphaMatch;
struct joinNode;

VORLA_BEGIN_C

extern struct partialMatch *GarbagePartialMatches;
extern struct alphaMatch *GarbageAlphaMatches;

void NetworkRetract(struct patternMatch *listOfMatchedPatterns);
void PosEntryRetract(struct joinNode *join, struct alphaMatch *theAlphaNode,
                     struct partialMatch *theMatch, int position, int duringRetract);
void NegEntryRetract(struct joinNode *theJoin, struct partialMatch *theMatch, int duringRetract);
void ReturnPartialMatch(struct partialMatch *waste);
/* Lets go of a row taken out of its memory, as a retraction does. */
void DiscardRow(struct partialMatch *row);
/* TRUE while rows unblocked by a retraction wait to be driven on. */
int RetractDrivesPending(void);
void FlushGarbagePartialMatches(void);

VORLA_END_C

#endif
