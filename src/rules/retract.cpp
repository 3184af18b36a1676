/*
 * retract.cpp: withdrawing an entity from the join network. Every alpha row
 * of the entity leaves its memory together with every partial match built
 * on it and their activations and logical support; pseudo rows that the
 * entity blocked look for another blocker or come back to life, and are
 * driven on only once the whole entity has left. Rows still referenced wait
 * on garbage lists until the firing or the operation is over.
 */
#include "retract.h"

#include <algorithm>
#include <vector>

#include "agenda.h"
#include "drive.h"
#include "engine.h"
#include "evaluatn.h"
#include "expressn.h"
#include "factrete.h"
#include "lgcldpnd.h"
#include "memindex.h"
#include "memory.h"
#include "network.h"
#include "prntutil.h"
#include "reteutil.h"
#include "router.h"
#include "rowreuse.h"

extern "C" {

struct partialMatch *GarbagePartialMatches = NULL;
struct alphaMatch *GarbageAlphaMatches = NULL;

}

namespace {

struct deferredDrive {
  struct partialMatch *matchToDrive;
  struct joinNode *joinsToDrive;
  struct deferredDrive *next;
};

struct deferredDrive *DriveRetractionList = NULL;

/* Tells a PosEntryRetract called on the joins below that every row of
   their memories is built on the retracted alpha match. */
bool SubtreeDies = false;

inline bool UnblockedPseudo(struct partialMatch *pm) { return pm->notOriginf && !pm->counterf; }

/* Whether a row is built on the alpha match at position (a pseudo row
   blocked by it at its own join is not). */
inline bool BuiltOn(struct partialMatch *pm, struct alphaMatch *x, int position)
{
  return (position < (int) pm->bcount) && (pm->binds[position].gm.theMatch == x) &&
         !(pm->counterf && (pm->bcount == (unsigned) (position + 1)));
}

inline void RemoveRowActivation(struct partialMatch *pm)
{
  if (pm->activationf) {
    struct activation *act = (struct activation *) pm->binds[pm->bcount].gm.theValue;
    if (act != NULL) RemoveActivation(act, TRUE, TRUE);
  }
}

/* Appends a kept row to the memory being rebuilt, with its back link. */
inline void KeepRow(struct partialMatch *pm, struct partialMatch **head, struct partialMatch **keptTail)
{
  pm->next = NULL;
  *RowBack(pm) = *keptTail;
  if (*keptTail == NULL) *head = pm;
  else (*keptTail)->next = pm;
  *keptTail = pm;
}

/* Takes out of a memory every row whose bind at position is the alpha
   match; answers the new head, with the removed rows and the last row kept. */
struct partialMatch *RemovalStep(struct partialMatch *list, struct alphaMatch *x, int position,
                                 struct partialMatch **removed, struct partialMatch **lastKept,
                                 struct patternNodeHeader *alphaOwner, struct joinNode *betaOwner)
{
  struct partialMatch *head = NULL, *keptTail = NULL, *remTail = NULL;
  *removed = NULL;
  for (struct partialMatch *pm = list; pm != NULL;) {
    struct partialMatch *next = pm->next;
    /* The walk is bound by loading rows: start on the next one now. */
    if (next != NULL) __builtin_prefetch(next);
    if (BuiltOn(pm, x, position)) {
      RemoveRowActivation(pm);
      pm->next = NULL;
      if (remTail == NULL) *removed = pm;
      else remTail->next = pm;
      remTail = pm;
    } else {
      KeepRow(pm, &head, &keptTail);
    }
    pm = next;
  }
  if (lastKept != NULL) *lastKept = keptTail;

  /* A memory that lost every row drops its buckets at once. */
  if (head == NULL) {
    if (alphaOwner != NULL) IndexAlphaFlush(alphaOwner);
    else IndexBetaFlush(betaOwner);
  } else {
    if ((alphaOwner != NULL) || BetaMemoryIndexed(betaOwner->betaIndexUsers)) {
      for (struct partialMatch *pm = *removed; pm != NULL; pm = pm->next) {
        if (alphaOwner != NULL) IndexAlphaRemove(alphaOwner, pm);
        else IndexBetaRemove(betaOwner, pm);
      }
    }
  }
  return head;
}

/* A pseudo row that came back to life during this retraction and is then
   taken out by it must not be driven on afterwards. */
void CancelDeferredDrive(struct partialMatch *row)
{
  for (struct deferredDrive **link = &DriveRetractionList; *link != NULL;) {
    struct deferredDrive *d = *link;
    if (d->matchToDrive == row) {
      *link = d->next;
      rtn_struct(deferredDrive, d);
    } else {
      link = &d->next;
    }
  }
}

/* Lets go of a row taken out of its memory: an unblocked pseudo row (which
   a deferred drive may still name) and every row while freeRows is off go
   on the garbage list, others are freed at once. */
inline void DeleteRow(struct partialMatch *row, bool freeRows)
{
  if ((DriveRetractionList != NULL) && UnblockedPseudo(row)) CancelDeferredDrive(row);
  if (row->dependentsf) RemoveLogicalSupport(row);
  if (!freeRows || UnblockedPseudo(row)) {
    row->next = GarbagePartialMatches;
    GarbagePartialMatches = row;
    RowPoolGarbage(row, TRUE);
  } else {
    ReturnPartialMatch(row);
  }
}

void DeletionStep(struct partialMatch *removed, bool freeRows)
{
  while (removed != NULL) {
    struct partialMatch *next = removed->next;
    DeleteRow(removed, freeRows);
    removed = next;
  }
}

/* Takes out of a memory that no index is kept over every row whose bind at
   position is the alpha match, and frees each at once (as DeletionStep
   would after the walk); TRUE when it took some. */
bool RemoveAndDelete(struct joinNode *join, struct alphaMatch *x, int position)
{
  struct partialMatch *keptTail = NULL, *head = NULL;
  bool took = false;
  for (struct partialMatch *pm = join->beta; pm != NULL;) {
    struct partialMatch *next = pm->next;
    /* The next row arrived while this one was handled: fetch the one after
       it and the next row's activation. */
    if (next != NULL) {
      if (next->next != NULL) __builtin_prefetch(next->next);
      if (next->activationf) __builtin_prefetch(next->binds[next->bcount].gm.theValue);
    }
    if (BuiltOn(pm, x, position)) {
      took = true;
      RemoveRowActivation(pm);
      pm->next = NULL;
      DeleteRow(pm, true);
    } else {
      KeepRow(pm, &head, &keptTail);
    }
    pm = next;
  }
  join->beta = head;
  if (head == NULL) IndexBetaFlush(join);
  return took;
}

/* Takes out of a join's memory the rows built on one alpha match, found by
   an index instead of a walk, in the order a walk would meet them (newest
   first), keeping those a walk would keep; answers them as a list. */
struct partialMatch *RemoveIndexedRows(struct joinNode *join, const struct memoryBucket &bucket,
                                       int position)
{
  static std::vector<struct partialMatch *> rows;
  rows.clear();
  for (long i = bucket.count - 1; i >= 0; i--) {
    struct partialMatch *pm = bucket.rows[i];
    if ((position >= (int) pm->bcount) || (pm->counterf && (pm->bcount == (unsigned) (position + 1))))
      continue;
    rows.push_back(pm);
  }
  struct partialMatch *removed = NULL, *tail = NULL;
  for (struct partialMatch *pm : rows) {
    RemoveRowActivation(pm);
    struct partialMatch *before = *RowBack(pm), *after = pm->next;
    if (before == NULL) join->beta = after;
    else before->next = after;
    if (after != NULL) *RowBack(after) = before;
    pm->next = NULL;
    if (tail == NULL) removed = pm;
    else tail->next = pm;
    tail = pm;
  }
  if (join->beta == NULL) {
    IndexBetaFlush(join);
  } else {
    if (BetaMemoryIndexed(join->betaIndexUsers))
      for (struct partialMatch *pm = removed; pm != NULL; pm = pm->next) IndexBetaRemove(join, pm);
  }
  return removed;
}

/* Takes the row of an entity out of its alpha memory. */
void UnlinkAlphaRow(struct patternNodeHeader *header, struct partialMatch *row)
{
  struct partialMatch *before = *RowBack(row), *after = row->next;
  if (before == NULL) header->alphaMemory = after;
  else before->next = after;
  if (after == NULL) header->endOfQueue = before;
  else *RowBack(after) = before;
  row->next = NULL;
  AlphaMemoryChanges++;
  if (header->alphaMemory == NULL) IndexAlphaFlush(header);
  else IndexAlphaRemove(header, row);
}

bool ConsistentBlocker(struct joinNode *join, struct partialMatch *row, struct partialMatch *cand,
                       struct expr *test)
{
  if ((test != NULL) && (test->type == FACT_JN_CMP1))
    return FactJoinCompare1(test->value, row, cand, join->depth) != FALSE;
  if (test != NULL) {
    int result = EvaluateJoinExpression(test, row, cand, join);
    if (EvaluationError) {
      EvaluationError = FALSE;
      return true;
    }
    return result != FALSE;
  }
  if (join->joinFromTheRight) {
    for (unsigned i = 0; i + 1 < row->bcount; i++) {
      if (i >= cand->bcount) return false;
      if (row->binds[i].gm.theMatch != cand->binds[i].gm.theMatch) return false;
    }
    return true;
  }
  return true;
}

}  // namespace

extern "C" {

void NetworkRetract(struct patternMatch *listOfMatchedPatterns)
{
  RetractingEntity(listOfMatchedPatterns);
  for (struct patternMatch *m = listOfMatchedPatterns; m != NULL; m = m->next) {
    struct alphaMatch *x = m->theMatch->binds[0].gm.theMatch;
    for (struct joinNode *j = m->matchingPattern->entryJoin; j != NULL; j = j->rightMatchNode) {
      if (!j->patternIsNegated) PosEntryRetract(j, x, m->theMatch, (int) j->depth - 1, TRUE);
    }
  }

  RetractingEntity(NULL);
  while (listOfMatchedPatterns != NULL) {
    struct patternMatch *m = listOfMatchedPatterns;
    for (struct joinNode *j = m->matchingPattern->entryJoin; j != NULL; j = j->rightMatchNode) {
      if (j->patternIsNegated) {
        if (j->firstJoin) {
          VORLASystemFault("RETRACT", 3, 5);
        }
        NegEntryRetract(j, m->theMatch, TRUE);
      }
    }
    UnlinkAlphaRow(m->matchingPattern, m->theMatch);
    DeletionStep(m->theMatch, false);
    listOfMatchedPatterns = m->next;
    rtn_struct(patternMatch, m);
  }
  EntityRetracted();

  while (DriveRetractionList != NULL) {
    struct deferredDrive *d = DriveRetractionList;
    DriveRetractionList = d->next;
    for (struct joinNode *j = d->joinsToDrive; j != NULL; j = j->rightDriveNode)
      NetworkAssert(d->matchToDrive, j, LHS);
    rtn_struct(deferredDrive, d);
  }
}

void PosEntryRetract(struct joinNode *join, struct alphaMatch *theAlphaNode,
                     struct partialMatch *theMatch, int position, int duringRetract)
{
  /* Set by the call above when every row of this memory is built on the
     alpha match; read once, so that nothing this call starts sees it. */
  bool whole = SubtreeDies;
  SubtreeDies = false;
  if (join->beta == NULL) return;
  if ((position == (int) join->depth - 1) && duringRetract &&
      KeepRowsBelow(join, theAlphaNode, theMatch))
    return;
  struct partialMatch *removed;
  struct memoryBucket bucket;
  struct joinNode *next = join->nextLevel;
  bool rightFed = (next != NULL) && next->joinFromTheRight &&
                  (next->rightSideEntryStructure == (void *) join);
  /* The only row of a first join is the alpha match's: every row below is
     built on it. */
  bool downDies = whole || (join->firstJoin && (position == 0) && (join->beta->next == NULL) &&
                            (join->beta->binds[0].gm.theMatch == theAlphaNode));
  auto down = [&](struct joinNode *j) {
    SubtreeDies = downDies;
    PosEntryRetract(j, theAlphaNode, theMatch, position, duringRetract);
    SubtreeDies = false;
  };
  if (whole && (position == 0) && (join->depth > 1) && (join->ruleToActivate == NULL) &&
      !join->logicalJoin && !join->joinFromTheRight && !rightFed &&
      (DriveRetractionList == NULL) && RowPoolDropMemory(join)) {
    IndexBetaFlush(join);
    for (; next != NULL; next = next->rightDriveNode) down(next);
    return;
  }
  if ((position == (int) join->depth - 1) && BetaRowsOfRightMatch(join, theAlphaNode, &bucket)) {
    removed = RemoveIndexedRows(join, bucket, position);
  } else if (BetaRowsOfBind(join, position, theAlphaNode, &bucket)) {
    removed = RemoveIndexedRows(join, bucket, position);
  } else if (!rightFed && !BetaMemoryIndexed(join->betaIndexUsers)) {
    /* Nothing needs the removed rows once they are out: they go at once. */
    if (!RemoveAndDelete(join, theAlphaNode, position)) return;
    for (; next != NULL; next = next->rightDriveNode) down(next);
    return;
  } else {
    join->beta = RemovalStep(join->beta, theAlphaNode, position, &removed, NULL, NULL, join);
  }
  if (removed == NULL) return;
  if (next == NULL) {
    DeletionStep(removed, true);
  } else if (rightFed) {
    for (struct partialMatch *r = removed; r != NULL; r = r->next)
      NegEntryRetract(next, r, duringRetract);
    DeletionStep(removed, true);
  } else {
    DeletionStep(removed, true);
    for (; next != NULL; next = next->rightDriveNode) down(next);
  }
}

void NegEntryRetract(struct joinNode *theJoin, struct partialMatch *theMatch, int duringRetract)
{
  /* The rows the match blocked, in memory order (newest first). */
  std::vector<struct partialMatch *> blocked;
  struct memoryBucket bucket;
  if (!BlockedRows(theJoin, theMatch, &bucket)) return;
  blocked.assign(bucket.rows, bucket.rows + bucket.count);
  DropBlockedRows(theJoin, theMatch);
  std::sort(blocked.begin(), blocked.end(), [](struct partialMatch *a, struct partialMatch *b) {
    return *RowEntry(a) > *RowEntry(b);
  });
  for (struct partialMatch *row : blocked) {
    row->binds[row->bcount - 1].gm.theValue = NULL;

    /* The new blocker is the first consistent right row after the one that
       leaves: with an index, the first after it in its bucket, which holds
       every row of the memory that can be consistent, in memory order. */
    struct partialMatch *cand = NULL;
    bool searched = false;
    struct memoryBucket candidates;
    if (!theJoin->joinFromTheRight && JoinRightCandidates(theJoin, row, &candidates)) {
      long at = 0;
      while ((at < candidates.count) && (candidates.rows[at] != theMatch)) at++;
      if (at < candidates.count) {
        searched = true;
        for (long i = at + 1; i < candidates.count; i++) {
          struct partialMatch *c = candidates.rows[i];
          if (c->counterf) continue;
          if (ConsistentBlocker(theJoin, row, c, candidates.test)) {
            cand = c;
            break;
          }
        }
      }
    }
    if (!searched) {
      if (theJoin->joinFromTheRight)
        cand = ((struct joinNode *) theJoin->rightSideEntryStructure)->beta;
      else
        cand = theMatch->next;
      for (; cand != NULL; cand = cand->next) {
        if (cand->counterf) continue;
        if (ConsistentBlocker(theJoin, row, cand, theJoin->networkTest)) break;
      }
    }
    if (cand != NULL) {
      row->binds[row->bcount - 1].gm.theValue = (void *) cand;
      IndexBlockerSet(theJoin, row, cand);
      continue;
    }

    row->counterf = FALSE;
    row->binds[row->bcount - 1].gm.theMatch = PseudoRowAlpha(row);
    if (theJoin->ruleToActivate != NULL) AddActivation(theJoin->ruleToActivate, row);
    struct joinNode *next = theJoin->nextLevel;
    if (next == NULL) continue;
    if (next->joinFromTheRight && (next->rightSideEntryStructure == (void *) theJoin)) {
      NetworkAssert(row, next, RHS);
    } else if (duringRetract) {
      struct deferredDrive *d = get_struct(deferredDrive);
      d->matchToDrive = row;
      d->joinsToDrive = next;
      d->next = DriveRetractionList;
      DriveRetractionList = d;
    } else {
      for (; next != NULL; next = next->rightDriveNode) NetworkAssert(row, next, LHS);
    }
  }
}

void DiscardRow(struct partialMatch *row) { DeleteRow(row, true); }

int RetractDrivesPending(void) { return DriveRetractionList != NULL; }

void ReturnPartialMatch(struct partialMatch *waste)
{
  if (waste->busy) {
    waste->next = GarbagePartialMatches;
    GarbagePartialMatches = waste;
    RowPoolGarbage(waste, TRUE);
    return;
  }
  if (!waste->betaMemory) {
    struct alphaMatch *am = waste->binds[0].gm.theMatch;
    if (am != NULL) {
      ReturnMarkers(am->markers);
      if (!IsRowOwnAlpha(waste, am)) rtn_struct(alphaMatch, am);
    }
  }
  if (waste->dependentsf) RemovePMDependencies(waste);
  FreeRowBlock(waste);
}

void FlushGarbagePartialMatches(void)
{
  while (GarbageAlphaMatches != NULL) {
    struct alphaMatch *am = GarbageAlphaMatches;
    GarbageAlphaMatches = am->next;
    rtn_struct(alphaMatch, am);
  }
  while (GarbagePartialMatches != NULL) {
    struct partialMatch *pm = GarbagePartialMatches;
    GarbagePartialMatches = pm->next;
    if (pm->next != NULL) __builtin_prefetch(pm->next);
    RowPoolGarbage(pm, FALSE);
    if (UnblockedPseudo(pm) && (pm->bcount > 0) && (pm->binds[pm->bcount - 1].gm.theMatch != NULL) &&
        !IsRowOwnAlpha(pm, pm->binds[pm->bcount - 1].gm.theMatch)) {
      rtn_struct(alphaMatch, pm->binds[pm->bcount - 1].gm.theMatch);
      pm->binds[pm->bcount - 1].gm.theMatch = NULL;
    }
    pm->busy = FALSE;
    ReturnPartialMatch(pm);
  }
  RowPoolFlushDrops();
}

}  // extern "C"
