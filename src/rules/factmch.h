/*
 * factmch.h: driving a fact through its deftemplate's pattern network.
 */
#ifndef VORLA_FACTMCH_H
#define VORLA_FACTMCH_H

#include "setup.h"

struct fact;
struct factPatternNode;
struct multifieldMarker;

VORLA_BEGIN_C

void FactPatternMatch(struct fact *theFact, struct factPatternNode *patternPtr, int offset,
                      struct multifieldMarker *markers, struct multifieldMarker *endMark);
/* Every change to a fact pattern network (a node made or freed, an image's
   nodes loaded or released) forgets the indexes of runs of constant tests. */
void ForgetFactPatternIndexes(void);
/* Off, the walk visits every sibling (for tests that compare); the count of
   runs indexed so far. */
extern int KeyedRunsEnabled;
extern unsigned long long KeyedRunsIndexed;

VORLA_END_C

#endif
