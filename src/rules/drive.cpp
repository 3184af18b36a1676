/*
 * drive.cpp: the join network drive. A row enters a join from the left
 * (from the join above) or from the right (from a pattern's alpha memory or
 * from the beta memory of the join that ends a not-and group); the join's
 * test runs against the rows of the other side, consistent pairs are merged
 * into the join's beta memory and passed down, and the last join of a rule
 * hands each complete match to the agenda. Negated and right-fed joins keep
 * pseudo rows that stay blocked while some right row is consistent with
 * them.
 */
#include "drive.h"

#include <stddef.h>

#include <type_traits>

#include "agenda.h"
#include "evaluatn.h"
#include "expressn.h"
#include "factmngr.h"
#include "factrete.h"
#include "incrrset.h"
#include "lgcldpnd.h"
#include "memindex.h"
#include "network.h"
#include "prntutil.h"
#include "retract.h"
#include "rowreuse.h"
#include "reteutil.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"

extern "C" {

int JoinOperationInProgress = FALSE;
unsigned long long BetaRowEntries = 0;
struct partialMatch *GlobalLHSBinds = NULL;
struct partialMatch *GlobalRHSBinds = NULL;
struct joinNode *GlobalJoin = NULL;

}

namespace {

/* The state a join test runs in: the rows and join the test's fetches read,
   and, for a negated join, the left row counting one bind less (its last
   bind is the pseudo one). The destructor puts all of it back on every way
   out of the test. */
class JoinTestScope {
 public:
  JoinTestScope(struct partialMatch *lbinds, struct partialMatch *rbinds, struct joinNode *join)
      : oldLHS_(GlobalLHSBinds), oldRHS_(GlobalRHSBinds), oldJoin_(GlobalJoin),
        lowered_((join->patternIsNegated && (lbinds != NULL)) ? lbinds : NULL)
  {
    GlobalLHSBinds = lbinds;
    GlobalRHSBinds = rbinds;
    GlobalJoin = join;
    if (lowered_ != NULL) lowered_->bcount--;
  }
  ~JoinTestScope()
  {
    if (lowered_ != NULL) lowered_->bcount++;
    GlobalLHSBinds = oldLHS_;
    GlobalRHSBinds = oldRHS_;
    GlobalJoin = oldJoin_;
  }
  JoinTestScope(const JoinTestScope &) = delete;
  JoinTestScope &operator=(const JoinTestScope &) = delete;

  /* A nested and/or lowers the count itself: the full count while it runs. */
  class Nested {
   public:
    explicit Nested(const JoinTestScope &outer) : row_(outer.lowered_)
    {
      if (row_ != NULL) row_->bcount++;
    }
    ~Nested()
    {
      if (row_ != NULL) row_->bcount--;
    }
    Nested(const Nested &) = delete;
    Nested &operator=(const Nested &) = delete;

   private:
    struct partialMatch *row_;
  };

 private:
  struct partialMatch *oldLHS_, *oldRHS_;
  struct joinNode *oldJoin_;
  struct partialMatch *lowered_;
};

inline bool NegOrRight(struct joinNode *j) { return j->patternIsNegated || j->joinFromTheRight; }

/* Where the slot values of a fact begin: what a join test of facts reads. */
constexpr size_t FACT_FIELDS = offsetof(struct fact, theProposition) + offsetof(struct multifield, theFields);

void PassOn(struct joinNode *join, struct partialMatch *row)
{
  struct joinNode *next = join->nextLevel;
  if (next == NULL) return;
  if (next->joinFromTheRight && (next->rightSideEntryStructure == (void *) join)) {
    NetworkAssert(row, next, RHS);
    return;
  }
  for (; next != NULL; next = next->rightDriveNode) NetworkAssert(row, next, LHS);
}

void JoinErrorMessage(struct joinNode *join)
{
  PrintErrorMessage("DRIVE", 1, TRUE, "This error occurred in the join network\n   Problem resides in join #%ld in rule(s):\n",
                    (long) join->depth);
  TraceErrorToRule(join, "      ");
  PrintVORLA(WERROR, "\n");
}

void PositiveDrive(struct partialMatch *lhs, struct partialMatch *rhs, struct joinNode *join)
{
  struct partialMatch *merged = MergeJoinRows(join, lhs, rhs);
  JoinPushRow(join, merged);
  if (join->ruleToActivate != NULL) AddActivation(join->ruleToActivate, merged);
  PassOn(join, merged);
}

/* Same alpha matches in the first bcount - 1 binds of the left row as in
   the right row: the comparison of a right-fed join without test. */
bool SameBinds(struct partialMatch *lhs, struct partialMatch *rhs)
{
  if (lhs->bcount == 0) return true;
  for (unsigned i = 0; i < (unsigned) (lhs->bcount - 1); i++) {
    if (i >= rhs->bcount) return false;
    if (lhs->binds[i].gm.theMatch != rhs->binds[i].gm.theMatch) return false;
  }
  return true;
}

void BlockPseudoRow(struct joinNode *join, struct partialMatch *pseudo, struct partialMatch *blocker)
{
  if (pseudo->counterf) return;
  pseudo->counterf = TRUE;
  if (pseudo->activationf) {
    struct activation *act =
        (struct activation *) pseudo->binds[pseudo->bcount].gm.theValue;
    if (act != NULL) RemoveActivation(act, TRUE, TRUE);
  }
  struct joinNode *next = join->nextLevel;
  if (next != NULL) {
    if (next->joinFromTheRight && (next->rightSideEntryStructure == (void *) join)) {
      NegEntryRetract(next, pseudo, FALSE);
    } else {
      struct alphaMatch *lastBind = pseudo->binds[pseudo->bcount - 1].gm.theMatch;
      for (; next != NULL; next = next->rightDriveNode)
        PosEntryRetract(next, lastBind, pseudo, join->depth - 1, FALSE);
    }
  }
  if (pseudo->dependentsf) RemoveLogicalSupport(pseudo);
  struct alphaMatch *pseudoAlpha = pseudo->binds[pseudo->bcount - 1].gm.theMatch;
  if ((pseudoAlpha != NULL) && !IsRowOwnAlpha(pseudo, pseudoAlpha)) {
    pseudoAlpha->next = GarbageAlphaMatches;
    GarbageAlphaMatches = pseudoAlpha;
  }
  pseudo->binds[pseudo->bcount - 1].gm.theValue = (void *) blocker;
  IndexBlockerSet(join, pseudo, blocker);
}

/* A new pseudo row of a negated join whose right memory is indexed: the
   first row of its bucket that passes the test blocks it; with none, it
   comes to life and goes on. What the whole scan below does for it, with
   the bucket hashed when the row was made. */
void BlockOrDrive(struct joinNode *join, struct partialMatch *pseudo)
{
  struct memoryBucket bucket;
  JoinRightProbedCandidates(join, pseudo, &bucket);
  struct expr *test = bucket.test;
  for (long i = 0; i < bucket.count; i++) {
    struct partialMatch *other = bucket.rows[i];
    int result;
    if (test == NULL) {
      result = TRUE;
    } else if (test->type == FACT_JN_CMP1) {
      result = FactJoinCompare1(test->value, pseudo, other, join->depth);
    } else {
      result = EvaluateJoinExpression(test, pseudo, other, join);
      if (EvaluationError) {
        result = TRUE;
        SetEvaluationError(FALSE);
      }
    }
    if (result) {
      pseudo->binds[pseudo->bcount - 1].gm.theValue = (void *) other;
      IndexBlockerSet(join, pseudo, other);
      return;
    }
  }
  PNLDrive(join, pseudo);
}

void FirstJoinDrive(struct partialMatch *rhs, struct joinNode *join)
{
  if (join->networkTest != NULL) {
    int result = EvaluateJoinExpression(join->networkTest, NULL, rhs, join);
    EvaluationError = FALSE;
    if (!result) return;
  }
  if (join->patternIsNegated) {
    VORLASystemFault("DRIVE", 2, 5);
  }
  struct partialMatch *copy = CopyJoinRow(join, rhs);
  JoinPushRow(join, copy);
  if (join->ruleToActivate != NULL) AddActivation(join->ruleToActivate, copy);
  for (struct joinNode *next = join->nextLevel; next != NULL; next = next->rightDriveNode)
    NetworkAssert(copy, next, LHS);
}

}  // namespace

extern "C" {

void NetworkAssert(struct partialMatch *binds, struct joinNode *join, int enterDirection)
{
  if (IncrementalResetInProgress && !join->initialize) return;
  if (__builtin_expect(RowsKept, 0) && (enterDirection == RHS) && PutKeptRowsBack(join, binds)) return;

  bool probed = false;
  if ((enterDirection == LHS) && NegOrRight(join)) {
    /* The bucket the pseudo row looks up arrives while the row is made; its
       key is hashed once, from the left row. */
    if (!join->joinFromTheRight) probed = JoinRightPrefetch(join, binds);
    struct partialMatch *pseudo = NewPseudoRow(join, binds);
    JoinPushRow(join, pseudo);
    binds = pseudo;
    if (probed) {
      BlockOrDrive(join, pseudo);
      return;
    }
  } else if ((enterDirection == LHS) && (join->networkTest == NULL) && !join->firstJoin) {
    /* A positive join without a test: every right row joins. */
    struct partialMatch *other = ((struct patternNodeHeader *) join->rightSideEntryStructure)->alphaMemory;
    while (other != NULL) {
      struct partialMatch *nextOther = other->next;
      PositiveDrive(binds, other, join);
      other = nextOther;
    }
    return;
  }

  if (join->firstJoin) {
    FirstJoinDrive(binds, join);
    return;
  }

  struct partialMatch *compare;
  if (enterDirection == LHS) {
    if (join->joinFromTheRight)
      compare = ((struct joinNode *) join->rightSideEntryStructure)->beta;
    else
      compare = ((struct patternNodeHeader *) join->rightSideEntryStructure)->alphaMemory;
  } else if (enterDirection == RHS) {
    if (NegOrRight(join)) compare = join->beta;
    else compare = join->lastLevel->beta;
  } else {
    VORLASystemFault("DRIVE", 1, 5);
    return;
  }

  bool negOrRight = NegOrRight(join);
  struct expr *test = join->networkTest;
  /* A right row walking a whole left memory of a keyed join checks each
     left row's key values against its own before any test runs. */
  struct keyProbe probe;
  /* Visits one row of the other side; TRUE ends the scan. With probing,
     the row's key values are checked against the probe first. */
  auto visitRow = [&](struct partialMatch *other, auto probing) __attribute__((always_inline)) -> bool {
    struct partialMatch *lhs, *rhs;
    if (enterDirection == RHS) {
      if (other->counterf) return false;
      lhs = other;
      rhs = binds;
    } else {
      lhs = binds;
      rhs = other;
    }

    struct expr *rowTest = test;
    if constexpr (decltype(probing)::value) {
      int same = KeyProbeMatch(&probe, lhs);
      if (same == 0) return false;
      if (same > 0) rowTest = probe.residual;
    }
    int result;
    if ((rowTest != NULL) && (rowTest->type == FACT_JN_CMP1)) {
      result = FactJoinCompare1(rowTest->value, lhs, rhs, join->depth);
    } else if (rowTest != NULL) {
      result = EvaluateJoinExpression(rowTest, lhs, rhs, join);
      if (EvaluationError) {
        if (join->patternIsNegated) result = TRUE;
        SetEvaluationError(FALSE);
      }
    } else if (join->joinFromTheRight) {
      result = SameBinds(lhs, rhs);
    } else {
      result = TRUE;
    }

    if (result) {
      if (!negOrRight) {
        PositiveDrive(lhs, rhs, join);
      } else if (enterDirection == RHS) {
        BlockPseudoRow(join, other, binds);
      } else {
        binds->binds[binds->bcount - 1].gm.theValue = (void *) other;
        IndexBlockerSet(join, binds, other);
        return true;
      }
    }
    return false;
  };
  auto visit = [&](struct partialMatch *other) __attribute__((always_inline)) -> bool {
    return visitRow(other, std::false_type{});
  };

  struct memoryBucket bucket;
  bool indexed;
  if (enterDirection != LHS) indexed = JoinLeftCandidates(join, binds, &bucket);
  else if (probed) indexed = JoinRightProbedCandidates(join, binds, &bucket);
  else indexed = !join->joinFromTheRight && JoinRightCandidates(join, binds, &bucket);
  if (indexed) {
    test = bucket.test;
    if (bucket.reversed) {
      for (long i = bucket.count - 1; i >= 0; i--)
        if (visit(bucket.rows[i])) break;
    } else if ((enterDirection == LHS) && (test != NULL)) {
      /* Rows of an alpha memory whose facts the test reads: the row two
         ahead has arrived by now, so its fact is fetched while this one is
         tested, as is the row four ahead. */
      struct partialMatch *const *rows = bucket.rows;
      for (long i = 0; i < bucket.count; i++) {
        if (i + 4 < bucket.count) __builtin_prefetch(rows[i + 4]);
        if (i + 2 < bucket.count) {
          struct alphaMatch *am = rows[i + 2]->binds[0].gm.theMatch;
          if (am != NULL) {
            __builtin_prefetch((char *) am->matchingItem + FACT_FIELDS);
            __builtin_prefetch((char *) am->matchingItem + FACT_FIELDS + 64);
          }
        }
        if (visit(rows[i])) break;
      }
    } else {
      for (long i = 0; i < bucket.count; i++)
        if (visit(bucket.rows[i])) break;
    }
  } else {
    if ((enterDirection != LHS) && (join->hashIndex != NULL) && JoinKeyProbe(join, binds, &probe)) {
      for (struct partialMatch *other = compare; other != NULL;) {
        struct partialMatch *nextOther = other->next;
        if (visitRow(other, std::true_type{})) break;
        other = nextOther;
      }
    } else {
      for (struct partialMatch *other = compare; other != NULL;) {
        struct partialMatch *nextOther = other->next;
        if (visit(other)) break;
        other = nextOther;
      }
    }
  }

  if (negOrRight && (enterDirection == LHS) &&
      (binds->binds[binds->bcount - 1].gm.theValue == NULL))
    PNLDrive(join, binds);
}

void PNLDrive(struct joinNode *join, struct partialMatch *binds)
{
  binds->binds[binds->bcount - 1].gm.theMatch = PseudoRowAlpha(binds);
  binds->counterf = FALSE;
  if (join->ruleToActivate != NULL) AddActivation(join->ruleToActivate, binds);
  PassOn(join, binds);
}

int EvaluateJoinExpression(struct expr *joinExpr, struct partialMatch *lbinds,
                           struct partialMatch *rbinds, struct joinNode *joinPtr)
{
  if (joinExpr == NULL) return TRUE;

  JoinTestScope scope(lbinds, rbinds, joinPtr);

  bool andLogic = true;
  struct expr *item = joinExpr;
  bool single = true;
  if ((joinExpr->type == FUNCTION_CALL) && (joinExpr->value == (void *) PTR_AND)) {
    item = joinExpr->argList;
    single = false;
  } else if ((joinExpr->type == FUNCTION_CALL) && (joinExpr->value == (void *) PTR_OR)) {
    item = joinExpr->argList;
    andLogic = false;
    single = false;
  }

  int result = TRUE;
  for (; item != NULL; item = single ? NULL : item->nextArg) {
    struct entityRecord *rec = (item->type < MAXIMUM_PRIMITIVES) ? PrimitivesArray[item->type] : NULL;
    if ((rec != NULL) && (rec->evaluateFunction != NULL)) {
      DATA_OBJECT theResult;
      struct expr *oldExpr = CurrentExpression;
      CurrentExpression = item;
      result = (*rec->evaluateFunction)(item->value, &theResult);
      CurrentExpression = oldExpr;
    } else if ((item->type == FUNCTION_CALL) &&
               ((item->value == (void *) PTR_OR) || (item->value == (void *) PTR_AND))) {
      {
        /* The nested call lowers the count again for a negated join. */
        JoinTestScope::Nested nested(scope);
        result = EvaluateJoinExpression(item, lbinds, rbinds, joinPtr);
      }
      if (EvaluationError) return FALSE;
    } else {
      DATA_OBJECT theResult;
      EvaluateExpression(item, &theResult);
      if (EvaluationError) {
        JoinErrorMessage(joinPtr);
        return FALSE;
      }
      result = !((theResult.type == SYMBOL) && (theResult.value == VORLAFalseSymbol));
    }
    if (andLogic && !result) break;
    if (!andLogic && result) break;
  }

  return result;
}

}  // extern "C"
