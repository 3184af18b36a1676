/*
 * reteutil.h: building, copying, printing and discarding partial matches,
 * alpha matches and multifield markers, and the walks over the join network
 * that error reports, the rule commands and the image writers use.
 */
#ifndef VORLA_RETEUTIL_H
#define VORLA_RETEUTIL_H

#include "setup.h"

struct partialMatch;
struct alphaMatch;
struct multifieldMarker;
struct patternNodeHeader;
struct patternEntity;
struct joinNode;

VORLA_BEGIN_C

/* Limits of the packed fields of rows and joins. */
#define MAXIMUM_BIND_COUNT 511
#define MAXIMUM_JOIN_DEPTH 127

size_t PartialMatchSize(unsigned slots);
/* Every row of a memory carries, just before the record, a link to the
   row before it in its memory (NULL for the first), so that a retraction
   unlinks a row at once instead of walking the memory. */
/* Before the link, the row pool the row came from (NULL: the engine's
   pools). */
/* Before that, a pseudo row (notOriginf) keeps the number of its entry
   into its memory: a memory is a stack, so its order is that number
   descending. */
#define ROW_PREFIX (2 * sizeof(struct partialMatch *))
#define PSEUDO_ROW_PREFIX (3 * sizeof(struct partialMatch *))
struct rowPool;
static inline struct partialMatch **RowBack(struct partialMatch *row)
{
  return ((struct partialMatch **) row) - 1;
}
static inline struct rowPool **RowPoolOf(struct partialMatch *row)
{
  return ((struct rowPool **) row) - 2;
}
static inline unsigned long long *RowEntry(struct partialMatch *row)
{
  return ((unsigned long long *) row) - 3;
}
/* The rows of one join's beta memory come from a pool of the join's own:
   they are all of one size, handed out from chunks in the order they are
   made and reused from the start once the memory has given every row
   back, so that the walks over a memory read memory in sequence. A
   released pool (its join is gone) is freed with its last row. */
struct rowPool *RowPoolCreate(void);
void RowPoolRelease(struct rowPool *pool);
/* The rows of a join: a row built on a left row and a right row, a copy of
   a right row (first join), and a pseudo row of a negated or right-fed
   join (the left row and one more bind, blocked until the join says
   otherwise). A pseudo row holds its own pseudo alpha match after its
   slots (PseudoRowAlpha), set up empty each time the row comes to life. */
struct partialMatch *MergeJoinRows(struct joinNode *join, struct partialMatch *lhs,
                                   struct partialMatch *rhs);
struct partialMatch *CopyJoinRow(struct joinNode *join, struct partialMatch *rhs);
struct partialMatch *NewPseudoRow(struct joinNode *join, struct partialMatch *lhs);
struct alphaMatch *PseudoRowAlpha(struct partialMatch *row);
/* A copy of a row of a join's memory, from the join's pool, with the same
   binds and the same blocked or unblocked state. */
struct partialMatch *CloneJoinRow(struct joinNode *join, struct partialMatch *row);
/* TRUE when the alpha match is the one a pseudo row or an alpha row holds
   in itself (an alpha row's alpha match lies after its one slot). */
int IsRowOwnAlpha(struct partialMatch *row, struct alphaMatch *match);
/* Counts a row of a pool onto (TRUE) or off (FALSE) the garbage list. */
void RowPoolGarbage(struct partialMatch *row, int entering);
/* The same for a number of rows of one pool at once (negative: off). */
void RowPoolGarbageCount(struct rowPool *pool, long rows);
/* Takes every row out of a join's memory at once, when every one of them
   goes and none needs anything done as it goes (no activation, logical
   support, index entry or row fed from it to the right): the rows are
   left as they are until the garbage is flushed, when RowPoolFlushDrops
   gives them back. FALSE, with the memory as it was, when the rows are not
   all the pool's. */
int RowPoolDropMemory(struct joinNode *join);
void RowPoolFlushDrops(void);
/* Gives a row's block back to its pool or to the engine's pools. */
void FreeRowBlock(struct partialMatch *row);
struct partialMatch *CopyPartialMatch(struct partialMatch *list, int addActivationSlot,
                                      int addDependencySlot);
struct partialMatch *MergePartialMatches(struct partialMatch *list1, struct partialMatch *list2,
                                         int addActivationSlot, int addDependencySlot);
struct partialMatch *AddSingleMatch(struct partialMatch *list, void *value,
                                    int addActivationSlot, int addDependencySlot);
struct partialMatch *CreateAlphaMatch(void *theEntity, struct multifieldMarker *markers,
                                      struct patternNodeHeader *theHeader);
struct multifieldMarker *CopyMultifieldMarkers(struct multifieldMarker *theMarkers);
struct partialMatch *NewPseudoFactPartialMatch(void);
struct alphaMatch *NewPseudoAlphaMatch(void);
void InitializePatternHeader(struct patternNodeHeader *theHeader);
void FlushAlphaBetaMemory(struct partialMatch *pfl);
void PrintPartialMatch(const char *logicalName, struct partialMatch *list);
int GetPatternNumberFromJoin(struct joinNode *joinPtr);
void TraceErrorToRule(struct joinNode *joinPtr, const char *indentSpaces);
void MarkRuleNetwork(int value);
void TagRuleNetwork(long *moduleCount, long *ruleCount, long *joinCount);
void ReturnMarkers(struct multifieldMarker *waste);

VORLA_END_C

#endif
