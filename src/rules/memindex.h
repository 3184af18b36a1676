/*
 * memindex.h: hashed indexes over alpha and beta memories. A join whose
 * test begins with equality comparisons of fact fields gets two indexes:
 * one over its right memory keyed by the right fact's fields, one over its
 * left memory keyed by the left facts' fields. Each bucket keeps its rows
 * in the memory's own order, so a scan of a bucket meets the consistent
 * rows in the order a scan of the whole memory would. The memories stay
 * the lists they are; the indexes only narrow the scans.
 */
#ifndef VORLA_MEMINDEX_H
#define VORLA_MEMINDEX_H

#include "setup.h"

struct joinNode;
struct partialMatch;
struct alphaMatch;
struct expr;
struct patternNodeHeader;

VORLA_BEGIN_C

/* The rows of a memory that may be consistent with a row entering a join:
   a bucket in memory order, or none when the join has no index. */
struct memoryBucket {
  struct partialMatch *const *rows;
  long count;
  int reversed;
  /* The test the candidates need: the join's, or what is left of it when
     the index already vouches for the key parts (NULL: nothing left). */
  struct expr *test;
};

/* Joins of instance patterns: the value of an instance slot by slot-name
   id, registered by the object system (the equality of two whole instance
   slots keys an index; objrtgen.h owns its type and record). */
extern void *(*ObjectJoinSlotValue)(void *instance, unsigned slotId, int *type);

/* FALSE turns the indexes off, for tests that compare the network with and
   without them: a join built while it is FALSE gets no index, and a beta
   memory index is not built while it is FALSE, so every join scans whole
   memories. Set it before the rules are defined and keep it while they are. */
extern int JoinIndexesEnabled;

void JoinIndexCreate(struct joinNode *join);
void JoinIndexDestroy(struct joinNode *join);
void IndexAlphaInsert(struct patternNodeHeader *header, struct partialMatch *row);
void IndexAlphaRemove(struct patternNodeHeader *header, struct partialMatch *row);
void IndexAlphaFlush(struct patternNodeHeader *header);
void IndexBetaInsert(struct joinNode *owner, struct partialMatch *row);
void IndexBetaRemove(struct joinNode *owner, struct partialMatch *row);
void IndexBetaFlush(struct joinNode *owner);
/* Candidates for a left row entering the join (from its right memory) or
   for a right row entering it (from its left memory); FALSE when the join
   has no index and the whole memory must be scanned. */
int JoinRightCandidates(struct joinNode *join, struct partialMatch *leftRow,
                        struct memoryBucket *bucket);
/* Starts fetching what JoinRightCandidates will read for a left row whose
   left binds are those of the row given, and keeps the key it hashed:
   TRUE when it did, and the next call, JoinRightProbedCandidates for a row
   with those left binds, then answers from that key. */
int JoinRightPrefetch(struct joinNode *join, struct partialMatch *leftRow);
int JoinRightProbedCandidates(struct joinNode *join, struct partialMatch *leftRow,
                              struct memoryBucket *bucket);
/* The rows of a positive join's beta memory whose last bind is the alpha
   match, oldest first; FALSE when the join keeps pseudo rows or its memory
   is empty. */
int BetaRowsOfRightMatch(struct joinNode *owner, struct alphaMatch *match,
                         struct memoryBucket *bucket);
/* The rows of a beta memory whose bind at an earlier position than the
   join's own is the alpha match, oldest first; FALSE when the memory is
   empty, is fed from the right, or the position is the join's own. */
int BetaRowsOfBind(struct joinNode *owner, int position, struct alphaMatch *match,
                   struct memoryBucket *bucket);
/* The rows of a negated or right-fed join blocked by one right row: the
   row is entered under its blocker when blocked, and leaves with the
   blocker's retraction (DropBlockedRows) or its own removal. BlockedRows
   answers them in no set order, FALSE when there are none. */
void IndexBlockerSet(struct joinNode *owner, struct partialMatch *row, struct partialMatch *blocker);
int BlockedRows(struct joinNode *owner, struct partialMatch *blocker, struct memoryBucket *bucket);
void DropBlockedRows(struct joinNode *owner, struct partialMatch *blocker);
int JoinLeftCandidates(struct joinNode *join, struct partialMatch *rightRow,
                       struct memoryBucket *bucket);
/* A right row entering a join whose left memory is walked whole (its index
   not kept yet): when the join's key is made of whole slots of facts, the
   right row's key values, against which each left row is checked by its
   own key values instead of the key's comparisons. */
struct keyProbe {
  struct joinIndex *ix;
  int parts;
  unsigned short type[3];
  void *value[3];
  /* What is left of the test once the key values agree (NULL: nothing). */
  struct expr *residual;
};
int JoinKeyProbe(struct joinNode *join, struct partialMatch *rightRow, struct keyProbe *probe);
/* 1 when the left row carries the probe's key values, 0 when it carries
   others, -1 when it cannot be read so (the whole test decides). */
int KeyProbeMatch(const struct keyProbe *probe, struct partialMatch *leftRow);
/* The pool of the rows of a join's beta memory, made at the first call;
   JoinIndexDestroy releases it. */
struct rowPool *JoinRowPool(struct joinNode *join);

/* What a join's betaIndexUsers points to begins with this head: the pool
   of the memory's rows (NULL until JoinRowPool made it) and whether some
   index over the memory is kept now, without which IndexBetaInsert and
   IndexBetaRemove have nothing to do. */
struct betaMemoryHead {
  struct rowPool *rows;
  int indexed;
};
static inline int BetaMemoryIndexed(void *betaIndexUsers)
{
  return (betaIndexUsers != NULL) && ((struct betaMemoryHead *) betaIndexUsers)->indexed;
}

VORLA_END_C

#endif
