/*
 * reteutil.cpp: the rows of alpha and beta memories (allocated with exactly
 * the slots they need), their copies and merges, alpha matches and their
 * multifield markers, and the network walks behind error reports, the
 * matches command and the image writers.
 */
#include "reteutil.h"

#include <string.h>

#include <vector>

#include "evaluatn.h"
#include "factmngr.h"
#include "incrrset.h"
#include "memindex.h"
#include "memory.h"
#include "moduldef.h"
#include "network.h"
#include "prntutil.h"
#include "retract.h"
#include "router.h"
#include "rowreuse.h"
#include "ruledef.h"
#include "symbol.h"
#include "sysdep.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORLA_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLA_POOL_ASAN 1
#endif
#endif
#ifdef VORLA_POOL_ASAN
#include <sanitizer/asan_interface.h>
/* Blocks lying free in a row pool are poisoned, so that the sanitizer build
   still reports a row used after it was given back. */
#define VORLA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VORLA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VORLA_POISON(p, n) ((void) 0)
#define VORLA_UNPOISON(p, n) ((void) 0)
#endif

/* The chunks of a pool hand out blocks of one size in address order; a
   returned block goes on the free list, and once every block is back the
   pool starts again at its first chunk. */
struct rowPool {
  size_t blockBytes = 0;
  struct Chunk {
    char *start;
    size_t bytes;
  };
  std::vector<Chunk> chunks;
  size_t current = 0;
  char *bump = nullptr;
  char *limit = nullptr;
  void *freeList = nullptr;
  size_t live = 0;
  bool released = false;
  /* Set once a row of the join had to come from the engine's pools. */
  bool mixed = false;
  /* Blocks of the pool waiting on the garbage list. */
  size_t garbage = 0;
  /* Memories dropped whole since the last flush of the garbage: their rows
     stay untouched, and counted in live, until then. */
  struct Dropped {
    struct partialMatch *rows;
    size_t count;
  };
  std::vector<Dropped> drops;
  size_t dropped = 0;
};

namespace {

constexpr size_t FIRST_CHUNK = 2048;

std::vector<struct rowPool *> PoolsWithDrops;
constexpr size_t LARGEST_CHUNK = 256 * 1024;

void DestroyPool(struct rowPool *pool)
{
  for (const rowPool::Chunk &c : pool->chunks) {
    VORLA_UNPOISON(c.start, c.bytes);
    genlongfree(c.start, c.bytes);
  }
  delete pool;
}

/* The pool's next chunk, started when the current one has no room left
   for a block; a new chunk when every chunk is in use. */
__attribute__((noinline)) void NextChunk(struct rowPool *pool, size_t bytes)
{
  pool->current = pool->chunks.empty() ? 0 : pool->current + 1;
  if (pool->current == pool->chunks.size()) {
    size_t size = pool->chunks.empty() ? FIRST_CHUNK : pool->chunks.back().bytes * 2;
    if (size > LARGEST_CHUNK) size = LARGEST_CHUNK;
    if (size < bytes * 4) size = bytes * 4;
    char *start = (char *) genlongalloc(size);
    VORLA_POISON(start, size);
    pool->chunks.push_back({start, size});
  }
  pool->bump = pool->chunks[pool->current].start;
  pool->limit = pool->bump + pool->chunks[pool->current].bytes;
}

/* A block of the pool's size, NULL when the pool holds blocks of another
   size (the caller then uses the engine's pools). Made in line: the
   common case is a move of the bump pointer. */
inline __attribute__((always_inline)) void *PoolGet(struct rowPool *pool, size_t bytes)
{
  if (__builtin_expect(pool->blockBytes != bytes, 0)) {
    if (pool->blockBytes != 0) return NULL;
    pool->blockBytes = bytes;
  }
  pool->live++;
  if (pool->freeList != nullptr) {
    void *block = pool->freeList;
    VORLA_UNPOISON(block, bytes);
    pool->freeList = *(void **) block;
    return block;
  }
  if (__builtin_expect((size_t) (pool->limit - pool->bump) < bytes, 0)) NextChunk(pool, bytes);
  void *block = pool->bump;
  pool->bump += bytes;
  VORLA_UNPOISON(block, bytes);
  return block;
}

/* Every block is back: the pool starts again at its first chunk, or goes
   when its join is gone. */
void Restart(struct rowPool *pool)
{
  if (pool->released) {
    DestroyPool(pool);
    return;
  }
  for (const rowPool::Chunk &c : pool->chunks) {
    VORLA_POISON(c.start, c.bytes);
    (void) c;
  }
  pool->freeList = nullptr;
  pool->current = 0;
  pool->bump = pool->chunks[0].start;
  pool->limit = pool->bump + pool->chunks[0].bytes;
}

void PoolReturn(struct rowPool *pool, void *block)
{
  VORLA_POISON(block, pool->blockBytes);
  if (--pool->live == 0) {
    Restart(pool);
    return;
  }
  VORLA_UNPOISON(block, sizeof(void *));
  *(void **) block = pool->freeList;
  VORLA_POISON(block, sizeof(void *));
  pool->freeList = block;
}

inline size_t RowPrefix(bool pseudo) { return pseudo ? PSEUDO_ROW_PREFIX : ROW_PREFIX; }

/* A row's block: a pseudo row holds its entry number and its own pseudo
   alpha match, an alpha row its alpha match. */
inline size_t RowBytes(unsigned slots, bool pseudo, bool ownAlpha)
{
  return RowPrefix(pseudo) + PartialMatchSize(slots) + (ownAlpha ? sizeof(struct alphaMatch) : 0);
}

inline struct rowPool *PoolOfJoin(struct joinNode *join)
{
  struct betaMemoryHead *head = (struct betaMemoryHead *) join->betaIndexUsers;
  if ((head != NULL) && (head->rows != NULL)) return head->rows;
  return JoinRowPool(join);
}

/* The bits of a row's flag word, read off a record once, so that a new
   row's flags are stored in one write. */
struct RowHeaderBits {
  unsigned beta, activation, dependents, pseudo, bcountShift;
};

unsigned FlagWord(void (*set)(struct partialMatch *))
{
  struct partialMatch pm;
  unsigned word = 0;
  memcpy(&pm, &word, sizeof(word));
  (*set)(&pm);
  memcpy(&word, &pm, sizeof(word));
  return word;
}

RowHeaderBits ReadHeaderBits()
{
  RowHeaderBits bits;
  bits.beta = FlagWord([](struct partialMatch *pm) { pm->betaMemory = TRUE; });
  bits.activation = FlagWord([](struct partialMatch *pm) { pm->activationf = TRUE; });
  bits.dependents = FlagWord([](struct partialMatch *pm) { pm->dependentsf = TRUE; });
  bits.pseudo = FlagWord([](struct partialMatch *pm) { pm->notOriginf = TRUE; });
  unsigned one = FlagWord([](struct partialMatch *pm) { pm->bcount = 1; });
  bits.bcountShift = (unsigned) __builtin_ctz(one);
  return bits;
}

const RowHeaderBits HeaderBits = ReadHeaderBits();

/* Copies the binds of a row: rows hold a handful, too few for a block
   copy to pay for its start, so up to eight go by a jump into a straight
   run of moves, and the rest one by one. */
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
inline __attribute__((always_inline)) void CopyBinds(struct genericMatch *to, const struct genericMatch *from, unsigned n)
{
  switch (n) {
    case 8: to[7] = from[7]; [[fallthrough]];
    case 7: to[6] = from[6]; [[fallthrough]];
    case 6: to[5] = from[5]; [[fallthrough]];
    case 5: to[4] = from[4]; [[fallthrough]];
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    case 1: to[0] = from[0]; [[fallthrough]];
    case 0: return;
    default:
      for (unsigned i = 0; i < n; i++) to[i] = from[i];
  }
}

/* A row with its flags set and its activation and dependents slots empty;
   the binds are the caller's to fill. The flags are set up apart and
   stored at once. */
inline struct partialMatch *NewRow(unsigned bcount, int a, int d, struct rowPool *pool = NULL,
                                   bool pseudo = false)
{
  unsigned slots = bcount + (a ? 1 : 0) + (d ? 1 : 0);
  size_t bytes = RowBytes(slots, pseudo, pseudo);
  char *block = (pool == NULL) ? NULL : (char *) PoolGet(pool, bytes);
  if (block == NULL) {
    if (pool != NULL) pool->mixed = true;
    pool = NULL;
    block = (char *) VorlaPoolGet(bytes);
  }
  struct partialMatch *pm = (struct partialMatch *) (block + RowPrefix(pseudo));
  *RowPoolOf(pm) = pool;
  *RowBack(pm) = NULL;
  unsigned head = HeaderBits.beta | (a ? HeaderBits.activation : 0u) |
                  (d ? HeaderBits.dependents : 0u) | (pseudo ? HeaderBits.pseudo : 0u) |
                  (bcount << HeaderBits.bcountShift);
  memcpy(pm, &head, sizeof(head));
  pm->next = NULL;
  if (a) pm->binds[bcount].gm.theValue = NULL;
  if (d) pm->binds[bcount + (a ? 1 : 0)].gm.theValue = NULL;
  return pm;
}

void MarkJoinsDown(struct joinNode *join, const char *indent)
{
  for (; join != NULL; join = join->rightDriveNode) {
    if (join->marked) continue;
    join->marked = TRUE;
    if (join->ruleToActivate != NULL) {
      PrintVORLA(WERROR, indent);
      PrintVORLA(WERROR, ValueToString(join->ruleToActivate->header.name));
      PrintVORLA(WERROR, "\n");
    } else {
      MarkJoinsDown(join->nextLevel, indent);
    }
  }
}

}  // namespace

extern "C" {

size_t PartialMatchSize(unsigned slots)
{
  if (slots == 0) slots = 1;
  return sizeof(struct partialMatch) + (slots - 1) * sizeof(struct genericMatch);
}

struct rowPool *RowPoolCreate(void) { return new rowPool(); }

void RowPoolRelease(struct rowPool *pool)
{
  if (pool == NULL) return;
  if (pool->live == 0) DestroyPool(pool);
  else pool->released = true;
}

void RowPoolGarbage(struct partialMatch *row, int entering)
{
  struct rowPool *pool = *RowPoolOf(row);
  if (pool == NULL) return;
  if (entering) pool->garbage++;
  else pool->garbage--;
}

void RowPoolGarbageCount(struct rowPool *pool, long rows)
{
  if (pool != NULL) pool->garbage += rows;
}

int RowPoolDropMemory(struct joinNode *join)
{
  struct partialMatch *rows = join->beta;
  struct rowPool *pool = (rows == NULL) ? NULL : *RowPoolOf(rows);
  if ((pool == NULL) || pool->mixed) return FALSE;
  /* Between two operations every block of the pool is a row of the memory
     or a row on the garbage list. */
  size_t count = pool->live - pool->garbage - pool->dropped;
#ifdef VORLA_POOL_ASAN
  size_t walked = 0;
  for (struct partialMatch *pm = rows; pm != NULL; pm = pm->next) walked++;
  if (walked != count) {
    VORLASystemFault("RETEUTIL", 1, 5);
  }
#endif
  if (pool->drops.empty()) PoolsWithDrops.push_back(pool);
  pool->drops.push_back({rows, count});
  pool->dropped += count;
  join->beta = NULL;
  return TRUE;
}

void RowPoolFlushDrops(void)
{
  for (struct rowPool *pool : PoolsWithDrops) {
    if (pool->live == pool->dropped) {
      /* Nothing else lives in the pool: it starts again without a look at
         the dropped rows. */
      pool->drops.clear();
      pool->dropped = 0;
      pool->live = 0;
      Restart(pool);
      continue;
    }
    std::vector<rowPool::Dropped> drops;
    drops.swap(pool->drops);
    pool->dropped = 0;
    for (const rowPool::Dropped &d : drops) {
      for (struct partialMatch *pm = d.rows; pm != NULL;) {
        struct partialMatch *next = pm->next;
        PoolReturn(pool, (char *) pm - RowPrefix(pm->notOriginf));
        pm = next;
      }
    }
  }
  PoolsWithDrops.clear();
}

void FreeRowBlock(struct partialMatch *row)
{
  struct rowPool *pool = *RowPoolOf(row);
  char *block = (char *) row - RowPrefix(row->notOriginf);
  if (pool != NULL) {
    PoolReturn(pool, block);
    return;
  }
  unsigned slots = row->bcount + row->activationf + row->dependentsf;
  VorlaPoolReturn(block, RowBytes(slots, row->notOriginf, row->notOriginf || !row->betaMemory));
}

struct partialMatch *CopyPartialMatch(struct partialMatch *list, int a, int d)
{
  struct partialMatch *pm = NewRow(list->bcount, a, d);
  CopyBinds(pm->binds, list->binds, list->bcount);
  return pm;
}

struct partialMatch *MergePartialMatches(struct partialMatch *list1, struct partialMatch *list2,
                                         int a, int d)
{
  struct partialMatch *pm = NewRow(list1->bcount + list2->bcount, a, d);
  CopyBinds(pm->binds, list1->binds, list1->bcount);
  CopyBinds(pm->binds + list1->bcount, list2->binds, list2->bcount);
  return pm;
}

struct partialMatch *AddSingleMatch(struct partialMatch *list, void *value, int a, int d)
{
  struct partialMatch *pm = NewRow(list->bcount + 1, a, d);
  CopyBinds(pm->binds, list->binds, list->bcount);
  pm->binds[list->bcount].gm.theValue = value;
  return pm;
}

struct partialMatch *MergeJoinRows(struct joinNode *join, struct partialMatch *lhs,
                                   struct partialMatch *rhs)
{
  struct partialMatch *pm = NewRow(lhs->bcount + rhs->bcount, join->ruleToActivate != NULL,
                                   join->logicalJoin, PoolOfJoin(join));
  CopyBinds(pm->binds, lhs->binds, lhs->bcount);
  CopyBinds(pm->binds + lhs->bcount, rhs->binds, rhs->bcount);
  return pm;
}

struct partialMatch *CopyJoinRow(struct joinNode *join, struct partialMatch *rhs)
{
  struct partialMatch *pm = NewRow(rhs->bcount, join->ruleToActivate != NULL, join->logicalJoin,
                                   PoolOfJoin(join));
  CopyBinds(pm->binds, rhs->binds, rhs->bcount);
  return pm;
}

struct partialMatch *NewPseudoRow(struct joinNode *join, struct partialMatch *lhs)
{
  struct partialMatch *pm = NewRow(lhs->bcount + 1, join->ruleToActivate != NULL,
                                   join->logicalJoin, PoolOfJoin(join), true);
  CopyBinds(pm->binds, lhs->binds, lhs->bcount);
  pm->binds[lhs->bcount].gm.theValue = NULL;
  pm->counterf = TRUE;
  return pm;
}

struct partialMatch *CloneJoinRow(struct joinNode *join, struct partialMatch *row)
{
  struct partialMatch *pm = NewRow(row->bcount, row->activationf, row->dependentsf, PoolOfJoin(join),
                                   row->notOriginf);
  CopyBinds(pm->binds, row->binds, row->bcount);
  pm->counterf = row->counterf;
  if (row->notOriginf && !row->counterf) pm->binds[pm->bcount - 1].gm.theMatch = PseudoRowAlpha(pm);
  return pm;
}

struct alphaMatch *PseudoRowAlpha(struct partialMatch *row)
{
  struct alphaMatch *am = (struct alphaMatch *) ((char *) row +
      PartialMatchSize(row->bcount + row->activationf + row->dependentsf));
  am->matchingItem = NULL;
  am->markers = NULL;
  am->next = NULL;
  return am;
}

int IsRowOwnAlpha(struct partialMatch *row, struct alphaMatch *match)
{
  return (row->notOriginf || !row->betaMemory) &&
         ((char *) match == (char *) row + PartialMatchSize(row->bcount + row->activationf +
                                                            row->dependentsf));
}

struct multifieldMarker *CopyMultifieldMarkers(struct multifieldMarker *theMarkers)
{
  struct multifieldMarker *head = NULL, *last = NULL;
  for (; theMarkers != NULL; theMarkers = theMarkers->next) {
    struct multifieldMarker *m = get_struct(multifieldMarker);
    *m = *theMarkers;
    m->next = NULL;
    if (last == NULL) head = m;
    else last->next = m;
    last = m;
  }
  return head;
}

void ReturnMarkers(struct multifieldMarker *waste)
{
  while (waste != NULL) {
    struct multifieldMarker *next = waste->next;
    rtn_struct(multifieldMarker, waste);
    waste = next;
  }
}

struct partialMatch *CreateAlphaMatch(void *theEntity, struct multifieldMarker *markers,
                                      struct patternNodeHeader *theHeader)
{
  /* The alpha match lies in the row's block, after its one slot. */
  char *block = (char *) VorlaPoolGet(RowBytes(1, false, true));
  struct partialMatch *pm = (struct partialMatch *) (block + ROW_PREFIX);
  *RowPoolOf(pm) = NULL;
  pm->betaMemory = FALSE;
  pm->busy = FALSE;
  pm->activationf = FALSE;
  pm->dependentsf = FALSE;
  pm->notOriginf = FALSE;
  pm->counterf = FALSE;
  pm->bcount = 1;
  pm->next = NULL;
  *RowBack(pm) = theHeader->endOfQueue;
  struct alphaMatch *am = (struct alphaMatch *) ((char *) pm + PartialMatchSize(1));
  am->matchingItem = (struct patternEntity *) theEntity;
  am->markers = (markers == NULL) ? NULL : CopyMultifieldMarkers(markers);
  am->next = NULL;
  pm->binds[0].gm.theMatch = am;

  if (theHeader->endOfQueue == NULL) theHeader->alphaMemory = pm;
  else theHeader->endOfQueue->next = pm;
  theHeader->endOfQueue = pm;
  AlphaMemoryChanges++;
  IndexAlphaInsert(theHeader, pm);
  return pm;
}

struct alphaMatch *NewPseudoAlphaMatch(void)
{
  struct alphaMatch *am = get_struct(alphaMatch);
  am->matchingItem = NULL;
  am->markers = NULL;
  am->next = NULL;
  return am;
}

struct partialMatch *NewPseudoFactPartialMatch(void)
{
  struct partialMatch *pm = NewRow(0, FALSE, FALSE, NULL, true);
  pm->binds[0].gm.theMatch = PseudoRowAlpha(pm);
  return pm;
}

void InitializePatternHeader(struct patternNodeHeader *theHeader)
{
  AlphaMemoryChanges++;
  theHeader->alphaMemory = NULL;
  theHeader->endOfQueue = NULL;
  theHeader->entryJoin = NULL;
  theHeader->singlefieldNode = FALSE;
  theHeader->multifieldNode = FALSE;
  theHeader->stopNode = FALSE;
  theHeader->initialize = GetIncrementalReset() ? TRUE : FALSE;
  theHeader->marked = FALSE;
  theHeader->beginSlot = FALSE;
  theHeader->endSlot = FALSE;
}

void FlushAlphaBetaMemory(struct partialMatch *pfl)
{
  while (pfl != NULL) {
    struct partialMatch *next = pfl->next;
    if ((pfl->notOriginf && !pfl->counterf) || !pfl->betaMemory) {
      pfl->next = GarbagePartialMatches;
      GarbagePartialMatches = pfl;
      RowPoolGarbage(pfl, TRUE);
    } else {
      ReturnPartialMatch(pfl);
    }
    pfl = next;
  }
}

void PrintPartialMatch(const char *logicalName, struct partialMatch *list)
{
  for (unsigned i = 0; i < list->bcount; i++) {
    struct alphaMatch *am = list->binds[i].gm.theMatch;
    if ((am != NULL) && (am->matchingItem != NULL)) {
      struct patternEntity *e = am->matchingItem;
      (*e->theInfo->base.shortPrintFunction)(logicalName, e);
    }
    if (i + 1 < list->bcount) PrintVORLA(logicalName, ",");
  }
}

int GetPatternNumberFromJoin(struct joinNode *joinPtr)
{
  int whichOne = 0;
  while (joinPtr != NULL) {
    if (joinPtr->joinFromTheRight) {
      joinPtr = (struct joinNode *) joinPtr->rightSideEntryStructure;
    } else {
      whichOne++;
      joinPtr = joinPtr->lastLevel;
    }
  }
  return whichOne;
}

void TraceErrorToRule(struct joinNode *joinPtr, const char *indentSpaces)
{
  MarkRuleNetwork(0);
  MarkJoinsDown(joinPtr, indentSpaces);
}

void MarkRuleNetwork(int value)
{
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (struct defrule *r = (struct defrule *) GetNextDefrule(NULL); r != NULL;
         r = (struct defrule *) GetNextDefrule(r)) {
      for (struct defrule *d = r; d != NULL; d = d->disjunct) {
        struct joinNode *j = d->lastJoin;
        while (j != NULL) {
          j->marked = value ? TRUE : FALSE;
          if (j->joinFromTheRight) j = (struct joinNode *) j->rightSideEntryStructure;
          else j = j->lastLevel;
        }
      }
    }
  }
  RestoreCurrentModule();
}

void TagRuleNetwork(long *moduleCount, long *ruleCount, long *joinCount)
{
  *moduleCount = 0;
  *ruleCount = 0;
  *joinCount = 0;
  MarkRuleNetwork(0);
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    (*moduleCount)++;
    SetCurrentModule(m);
    for (struct defrule *r = (struct defrule *) GetNextDefrule(NULL); r != NULL;
         r = (struct defrule *) GetNextDefrule(r)) {
      for (struct defrule *d = r; d != NULL; d = d->disjunct) {
        d->header.bsaveID = *ruleCount;
        (*ruleCount)++;
        struct joinNode *j = d->lastJoin;
        while (j != NULL) {
          if (!j->marked) {
            j->marked = TRUE;
            j->bsaveID = *joinCount;
            (*joinCount)++;
          }
          if (j->joinFromTheRight) j = (struct joinNode *) j->rightSideEntryStructure;
          else j = j->lastLevel;
        }
      }
    }
  }
}

}  // extern "C"
