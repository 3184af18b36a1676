/*
 * rowreuse.cpp: rows kept across the replacement of a fact (see
 * rowreuse.h). A counter fact modified in every cycle of a search, joined
 * without a test and followed only by negated patterns, would otherwise
 * have every row below its join freed and built again, with every key
 * hashed and looked up again, to find what was there before.
 *
 * Why the kept rows are what a rebuild makes: the join has no test and its
 * right memory holds one row, so it has one row per unblocked row of its
 * left memory; a negated join below makes one pseudo row per row entering
 * it, blocked by the first consistent row of its right memory in memory
 * order (a blocker that leaves hands the row to the next consistent one,
 * and new right rows come last), so the outcome depends only on the left
 * row's facts and the right memory's rows, which no change has touched
 * while no alpha memory changed; and no test below reads the replaced
 * fact. The rows are matched to the left memory bind by bind before any is
 * put back, so a left memory changed meanwhile lets them all go.
 */
#include "rowreuse.h"

#include <vector>

#include "agenda.h"
#include "drive.h"
#include "expressn.h"
#include "factbld.h"
#include "factmngr.h"
#include "factrete.h"
#include "incrrset.h"
#include "memindex.h"
#include "network.h"
#include "pattern.h"
#include "retract.h"
#include "reteutil.h"
#include "ruledef.h"
#include "symbol.h"

namespace {

int ReplacementDepth = 0;
struct patternMatch *Withdrawing = NULL;
struct fact *ReplacedFact = NULL;
struct fact *ReplacingFact = NULL;

/* Whether the new fact can come back into the memory of a fact pattern
   that the old fact's row leaves: no test on the way to it reads a slot
   the new fact holds another value in. A wrong guess costs only the
   keeping. */
bool MayComeBack(struct patternNodeHeader *header)
{
  struct multifield *was = &ReplacedFact->theProposition, *is = &ReplacingFact->theProposition;
  for (struct factPatternNode *n = (struct factPatternNode *) header; n != NULL; n = n->lastLevel) {
    if (n->networkTest == NULL) continue;
    unsigned slot = n->whichSlot;
    if ((slot >= (unsigned) was->multifieldLength) || (slot >= (unsigned) is->multifieldLength)) return false;
    if ((was->theFields[slot].type != is->theFields[slot].type) ||
        (was->theFields[slot].value != is->theFields[slot].value))
      return false;
  }
  return true;
}

/* The kept rows: per join of the chain (the positive join first), the rows
   of its memory in memory order. */
struct KeptRows {
  std::vector<struct joinNode *> chain;
  std::vector<std::vector<struct partialMatch *>> rows;
  /* AlphaMemoryChanges once the retraction is over; 0 until then. */
  unsigned long long changes = 0;
  bool sealed = false;
} Kept;

/* Scratch of a put-back: per join, the kept rows in the order they go
   back. */
std::vector<std::vector<struct partialMatch *>> Aligned;
std::vector<struct partialMatch *> Parents;

/* A test of a negated join below the kept join: none, or comparisons of
   fact fields (free of side effects) none of which reads the kept join's
   fact. */
bool ComparesOtherFacts(struct expr *test, unsigned keptPosition)
{
  if (test == NULL) return true;
  auto one = [keptPosition](struct expr *item) {
    const unsigned char *b;
    unsigned pattern;
    if (item->type == FACT_JN_CMP1) {
      b = (const unsigned char *) ValueToBitMap(item->value);
      pattern = FactTestBits(b, FACT_JN_CMP1_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH);
    } else if (item->type == FACT_JN_CMP2) {
      b = (const unsigned char *) ValueToBitMap(item->value);
      pattern = FactTestBits(b, FACT_JN_CMP2_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH);
    } else {
      return false;
    }
    return pattern - 1 != keptPosition;
  };
  if ((test->type == FUNCTION_CALL) && (test->value == (void *) PTR_AND)) {
    for (struct expr *item = test->argList; item != NULL; item = item->nextArg)
      if (!one(item)) return false;
    return true;
  }
  return one(test);
}

/* The joins whose rows are kept when the top join's one right row is
   replaced, into chain; FALSE when the shape does not allow it. */
bool KeptChain(struct joinNode *top, std::vector<struct joinNode *> *chain)
{
  chain->clear();
  if (top->patternIsNegated || top->joinFromTheRight || top->firstJoin || (top->networkTest != NULL) ||
      (top->depth < 2) || (top->lastLevel == NULL))
    return false;
  unsigned position = top->depth - 1;
  for (struct joinNode *j = top;;) {
    if (j->logicalJoin) return false;
    chain->push_back(j);
    struct joinNode *next = j->nextLevel;
    if (next == NULL) return true;
    if ((next->rightDriveNode != NULL) || next->joinFromTheRight || !next->patternIsNegated ||
        next->firstJoin || !ComparesOtherFacts(next->networkTest, position))
      return false;
    j = next;
  }
}

/* Counts kept rows onto (+1) or off (-1) their pools' garbage, a run of
   rows of one pool at a time. */
class GarbageCount {
 public:
  explicit GarbageCount(long sign) : sign_(sign) {}
  ~GarbageCount() { Flush(); }
  GarbageCount(const GarbageCount &) = delete;
  GarbageCount &operator=(const GarbageCount &) = delete;
  void Add(struct partialMatch *row)
  {
    struct rowPool *pool = *RowPoolOf(row);
    if (pool != pool_) {
      Flush();
      pool_ = pool;
    }
    rows_++;
  }
  void Flush()
  {
    if (rows_ != 0) RowPoolGarbageCount(pool_, sign_ * rows_);
    rows_ = 0;
  }

 private:
  long sign_;
  struct rowPool *pool_ = NULL;
  long rows_ = 0;
};

inline void RemoveRowActivation(struct partialMatch *pm)
{
  if (pm->activationf) {
    struct activation *act = (struct activation *) pm->binds[pm->bcount].gm.theValue;
    if (act != NULL) RemoveActivation(act, TRUE, TRUE);
  }
}

/* Lets every kept row go, as the retraction would have. */
void DropKept()
{
  for (std::vector<struct partialMatch *> &level : Kept.rows) {
    for (struct partialMatch *pm : level) {
      RowPoolGarbage(pm, FALSE);
      DiscardRow(pm);
    }
    level.clear();
  }
  Kept.chain.clear();
  Kept.sealed = false;
  RowsKept = FALSE;
}

/* Orders the kept rows of one join after their parents: each parent has
   exactly one kept row whose first binds are the parent's, and the rows
   lie in the parents' order or the reverse. FALSE otherwise. */
bool Align(const std::vector<struct partialMatch *> &parents, const std::vector<struct partialMatch *> &kept,
           unsigned binds, std::vector<struct partialMatch *> *out)
{
  out->clear();
  size_t n = parents.size();
  if (kept.size() != n) return false;
  auto same = [binds](struct partialMatch *parent, struct partialMatch *row) {
    for (unsigned i = 0; i < binds; i++)
      if (parent->binds[i].gm.theValue != row->binds[i].gm.theValue) return false;
    return true;
  };
  /* The walks are bound by loading rows: the ones eight ahead are fetched
     while these are compared. */
  constexpr size_t AHEAD = 8;
  bool forward = true;
  for (size_t i = 0; i < n; i++) {
    if (i + AHEAD < n) {
      __builtin_prefetch(parents[i + AHEAD]);
      __builtin_prefetch(kept[i + AHEAD]);
    }
    if (!same(parents[i], kept[i])) {
      forward = false;
      break;
    }
  }
  if (!forward) {
    for (size_t i = 0; i < n; i++) {
      if (i + AHEAD < n) {
        __builtin_prefetch(parents[i + AHEAD]);
        __builtin_prefetch(kept[n - 1 - i - AHEAD]);
      }
      if (!same(parents[i], kept[n - 1 - i])) return false;
    }
    out->assign(kept.rbegin(), kept.rend());
  } else {
    *out = kept;
  }
  return true;
}

/* Whether a row of the chain passes on to the join below. */
inline bool PassesOn(struct partialMatch *pm) { return !pm->notOriginf || !pm->counterf; }

/* Lines the kept rows up with the top join's left memory; FALSE, with
   nothing changed, when they do not line up. */
bool AlignKept()
{
  struct joinNode *top = Kept.chain[0];
  Parents.clear();
  for (struct partialMatch *pm = top->lastLevel->beta; pm != NULL; pm = pm->next) {
    if ((pm->next != NULL) && (pm->next->next != NULL)) __builtin_prefetch(pm->next->next);
    if (!pm->counterf) Parents.push_back(pm);
  }
  Aligned.resize(Kept.chain.size());
  if (!Align(Parents, Kept.rows[0], top->depth - 1, &Aligned[0])) return false;
  for (size_t k = 1; k < Kept.chain.size(); k++) {
    Parents.clear();
    for (struct partialMatch *pm : Aligned[k - 1])
      if (PassesOn(pm)) Parents.push_back(pm);
    /* A busy row (the basis of the rule firing) stays as it is: one with
       rows below it cannot be replaced by a copy. */
    for (struct partialMatch *pm : Parents)
      if (pm->busy) return false;
    unsigned binds = Parents.empty() ? 0 : Parents[0]->bcount;
    if (!Align(Parents, Kept.rows[k], binds, &Aligned[k])) return false;
  }
  return true;
}

/* Puts one kept row back into its join, as the drive would make it: the
   new bind, the row in front of the memory, its blocker entered or its
   activation made. A busy row is replaced by a copy. */
struct partialMatch *PutBack(struct joinNode *join, struct partialMatch *pm, unsigned position,
                             struct alphaMatch *match, GarbageCount *garbage)
{
  garbage->Add(pm);
  if (pm->busy) {
    struct partialMatch *copy = CloneJoinRow(join, pm);
    DiscardRow(pm);
    pm = copy;
  }
  pm->binds[position].gm.theMatch = match;
  if (pm->activationf) pm->binds[pm->bcount].gm.theValue = NULL;
  JoinPushRow(join, pm);
  if (pm->notOriginf && pm->counterf) {
    IndexBlockerSet(join, pm, (struct partialMatch *) pm->binds[pm->bcount - 1].gm.theValue);
    return pm;
  }
  /* An unblocked pseudo row still holds its own pseudo alpha match, as
     it was when it was kept. */
  if (join->ruleToActivate != NULL) AddActivation(join->ruleToActivate, pm);
  return pm;
}

}  // namespace

extern "C" {

int RowReuseEnabled = TRUE;
unsigned long long AlphaMemoryChanges = 1;
int RowsKept = FALSE;
unsigned long long RowsPutBack = 0;

void BeginFactReplacement(struct fact *oldFact, struct fact *newFact)
{
  if (ReplacementDepth++ > 0) return;
  ReplacedFact = oldFact;
  ReplacingFact = newFact;
}

void EndFactReplacement(void)
{
  if (--ReplacementDepth > 0) return;
  ReplacementDepth = 0;
  ReplacedFact = NULL;
  ReplacingFact = NULL;
  if (RowsKept) DropKept();
}

void RetractingEntity(struct patternMatch *matches) { Withdrawing = matches; }

void EntityRetracted(void)
{
  Withdrawing = NULL;
  if (RowsKept && !Kept.sealed) {
    Kept.sealed = true;
    Kept.changes = AlphaMemoryChanges;
  }
}

int KeepRowsBelow(struct joinNode *join, struct alphaMatch *match, struct partialMatch *alphaRow)
{
  if ((ReplacementDepth == 0) || RowsKept || !RowReuseEnabled || IncrementalResetInProgress ||
      (Withdrawing == NULL) || RetractDrivesPending())
    return FALSE;
  struct patternNodeHeader *right = (struct patternNodeHeader *) join->rightSideEntryStructure;
  if ((right->alphaMemory != alphaRow) || (alphaRow->next != NULL)) return FALSE;
  if ((match->matchingItem != (struct patternEntity *) ReplacedFact) || !MayComeBack(right)) return FALSE;
  if (!KeptChain(join, &Kept.chain)) return FALSE;
  /* The entity must leave no memory the negated joins read. */
  for (struct patternMatch *m = Withdrawing; m != NULL; m = m->next)
    for (size_t k = 1; k < Kept.chain.size(); k++)
      if (m->matchingPattern == (struct patternNodeHeader *) Kept.chain[k]->rightSideEntryStructure) {
        Kept.chain.clear();
        return FALSE;
      }

  Kept.rows.resize(Kept.chain.size());
  GarbageCount garbage(1);
  for (size_t k = 0; k < Kept.chain.size(); k++) {
    struct joinNode *j = Kept.chain[k];
    std::vector<struct partialMatch *> &level = Kept.rows[k];
    level.clear();
    for (struct partialMatch *pm = j->beta; pm != NULL; pm = pm->next) {
      struct partialMatch *next = pm->next;
      if (next != NULL) {
        if (next->next != NULL) __builtin_prefetch(next->next);
        if (next->activationf) __builtin_prefetch(next->binds[next->bcount].gm.theValue);
      }
      RemoveRowActivation(pm);
      level.push_back(pm);
      garbage.Add(pm);
    }
    j->beta = NULL;
    IndexBetaFlush(j);
  }
  Kept.sealed = false;
  RowsKept = TRUE;
  return TRUE;
}

int PutKeptRowsBack(struct joinNode *join, struct partialMatch *rightRow)
{
  if (join != Kept.chain[0]) return FALSE;
  struct patternNodeHeader *right = (struct patternNodeHeader *) join->rightSideEntryStructure;
  static std::vector<struct joinNode *> chain;
  bool usable = Kept.sealed && (AlphaMemoryChanges == Kept.changes + 1) && !IncrementalResetInProgress &&
                (right->alphaMemory == rightRow) && (rightRow->next == NULL) && KeptChain(join, &chain) &&
                (chain == Kept.chain);
  if (usable)
    for (struct joinNode *j : Kept.chain)
      if (j->beta != NULL) usable = false;
  if (!usable || !AlignKept()) {
    DropKept();
    return FALSE;
  }
  RowsKept = FALSE;
  RowsPutBack++;
  unsigned position = join->depth - 1;
  struct alphaMatch *match = rightRow->binds[0].gm.theMatch;
  std::vector<size_t> next(Kept.chain.size(), 0);
  GarbageCount garbage(-1);
  constexpr size_t AHEAD = 4;
  for (size_t i = 0; i < Aligned[0].size(); i++) {
    if (i + AHEAD < Aligned[0].size()) __builtin_prefetch(Aligned[0][i + AHEAD], 1);
    struct partialMatch *pm = PutBack(Kept.chain[0], Aligned[0][i], position, match, &garbage);
    for (size_t k = 1; (k < Kept.chain.size()) && PassesOn(pm); k++) {
      if (next[k] + AHEAD < Aligned[k].size()) __builtin_prefetch(Aligned[k][next[k] + AHEAD], 1);
      pm = PutBack(Kept.chain[k], Aligned[k][next[k]++], position, match, &garbage);
    }
  }
  garbage.Flush();
  for (std::vector<struct partialMatch *> &level : Kept.rows) level.clear();
  for (std::vector<struct partialMatch *> &level : Aligned) level.clear();
  Kept.chain.clear();
  Kept.sealed = false;
  return TRUE;
}

}  // extern "C"
