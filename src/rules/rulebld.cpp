/*
 * rulebld.cpp: builds the join chain of one rule disjunct, one join per
 * pattern CE and one join from the right per closing not-and group,
 * sharing the joins of an existing rule whose left-hand side begins alike
 * wherever sharing cannot change what that rule sees. With the watch item
 * "compilations" on, "+j" marks a new join and "=j" a shared one.
 */
#include "rulebld.h"

#include "constrct.h"
#include "expressn.h"
#include "incrrset.h"
#include "memindex.h"
#include "memory.h"
#include "network.h"
#include "pattern.h"
#include "prntutil.h"
#include "reorder.h"
#include "reteutil.h"
#include "router.h"

namespace {

// Turns the parsed pattern list of one rule disjunct into a path of joins and hands back its last
// join. ConstructJoins folds the test CEs into patterns, checks the depth limit, then asks
// FindShareableJoin for each CE and falls back to CreateNewJoin. Once a join had to be made, the
// rest of the path is new as well. returnJoins keeps, per nand level, the join a group hangs from,
// so that the closing join can be linked back to it.
bool Tracing() { return GetCompilationsWatch() && GetPrintWhileLoading(); }

// Folds each test CE into the nearest earlier non-negated pattern of the same nand depth and
// unlinks its node. CEs of another depth and negated ones are stepped over, so a test behind a
// negated pattern still reaches the positive pattern before it.
void AttachTestCEsToPatternCEs(struct lhsParseNode *list)
{
  for (struct lhsParseNode *pattern = list; pattern != NULL; pattern = pattern->bottom) {
    if ((pattern->type != PATTERN_CE) || pattern->negated) continue;
    struct lhsParseNode *prev = pattern;
    struct lhsParseNode *ce = pattern->bottom;
    while (ce != NULL) {
      if ((ce->beginNandDepth != pattern->beginNandDepth) || ce->negated) {
        prev = ce;
        ce = ce->bottom;
        continue;
      }
      if (ce->type == PATTERN_CE) break;
      if (ce->type != TEST_CE) {
        VORLASystemFault("BUILD", 1, 4);
      }
      pattern->networkTest = CombineExpressions(pattern->networkTest, ce->networkTest);
      ce->networkTest = NULL;
      prev->bottom = ce->bottom;
      // The removed test may have been what closed the group, so its predecessor takes over the
      // closing depth: a pattern with depths 2 and 2 followed by a test with 2 and 1 ends up with
      // 2 and 1.
      prev->endNandDepth = ce->endNandDepth;
      ce->bottom = NULL;
      ReturnLHSParseNodes(ce);
      ce = prev->bottom;
    }
  }
}

struct joinNode *CreateNewJoin(struct expr *test, struct joinNode *lhs, void *rhs, bool fromRight,
                               bool negated)
{
  if (Tracing()) PrintVORLA(WDIALOG, "+j");
  struct joinNode *j = get_struct(joinNode);
  j->firstJoin = FALSE;
  j->logicalJoin = FALSE;
  j->joinFromTheRight = fromRight ? TRUE : FALSE;
  j->patternIsNegated = negated ? TRUE : FALSE;
  j->initialize = GetIncrementalReset() ? TRUE : FALSE;
  j->marked = FALSE;
  j->rhsType = 0;
  j->bsaveID = 0;
  j->beta = NULL;
  j->networkTest = AddHashedExpression(test);
  j->nextLevel = NULL;
  j->lastLevel = lhs;
  j->rightDriveNode = NULL;
  j->rightMatchNode = NULL;
  j->ruleToActivate = NULL;
  if (lhs == NULL) {
    j->firstJoin = TRUE;
    j->depth = 1;
  } else {
    j->depth = lhs->depth + 1;
    j->rightDriveNode = lhs->nextLevel;
    lhs->nextLevel = j;
  }
  j->rightSideEntryStructure = rhs;
  // A closing join takes over the single nextLevel of the group's last join. A pattern join goes
  // to the head of the pattern's entry list instead.
  if (fromRight) {
    ((struct joinNode *) rhs)->nextLevel = j;
  } else {
    struct patternNodeHeader *h = (struct patternNodeHeader *) rhs;
    j->rightMatchNode = h->entryJoin;
    h->entryJoin = j;
  }
  JoinIndexCreate(j);
  return j;
}

// Returns the candidate itself even when the check walked on through closing joins; ConstructJoins
// follows nextLevel again to reach the last of them.
struct joinNode *FindShareableJoin(struct joinNode *candidates, void *stopNode, bool firstJoin,
                                   bool negated, bool isLogical, struct expr *test, int endDepth,
                                   int currentDepth, bool lastIteration,
                                   struct joinNode **returnJoins)
{
  for (; candidates != NULL;
       candidates = firstJoin ? candidates->rightMatchNode : candidates->rightDriveNode) {
    struct joinNode *j = candidates;
    if (j->rightSideEntryStructure != stopNode) continue;
    if ((j->firstJoin != (unsigned) firstJoin) || (j->patternIsNegated != (unsigned) negated)) continue;
    if (isLogical && !j->logicalJoin && (j->beta != NULL)) continue;
    if (!IdenticalExpression(j->networkTest, test)) continue;
    bool ok = true;
    // Every group this CE closes must already have its join from the right, leading back to the
    // same join before the group. Closing from depth 3 to 1 compares with returnJoins[2], then
    // returnJoins[1].
    for (int d = currentDepth; d > endDepth; d--) {
      struct joinNode *n = j->nextLevel;
      if ((n == NULL) || !n->joinFromTheRight || (n->lastLevel != returnJoins[d - 1])) {
        ok = false;
        break;
      }
      j = n;
    }
    if (!ok) continue;
    if (lastIteration) {
      // A rule can only end at a join that activates no other rule, since ruleToActivate holds
      // just one, and that has no rows yet.
      if ((j->ruleToActivate != NULL) || (j->beta != NULL)) continue;
    } else if ((j->nextLevel != NULL) && j->nextLevel->joinFromTheRight &&
               (j->nextLevel->rightSideEntryStructure == (void *) j)) {
      // This join ends a group and its nextLevel already leads to the closing join, so no further
      // pattern can be hung below it.
      continue;
    }
    return candidates;
  }
  return NULL;
}

}  // namespace

extern "C" {

int CheckJoinDepths(struct lhsParseNode *patternList)
{
  /* Depth of the last join at each nand level, simulated before anything
     is built. */
  int depthAtLevel[MAXIMUM_JOIN_DEPTH + 2] = {0};
  int last = 0, level = 1;
  for (struct lhsParseNode *ce = patternList; ce != NULL; ce = ce->bottom) {
    if (ce->type != PATTERN_CE) continue;
    while (level < ce->beginNandDepth) {
      if (level > MAXIMUM_JOIN_DEPTH) break;
      depthAtLevel[level] = last;
      level++;
    }
    last++;
    while ((ce->endNandDepth < level) && (level > 1)) {
      level--;
      // The closing join lies one below the join before the group, however long the group is:
      // after one pattern, a group of two reaches depth 3 and closes at depth 2.
      last = depthAtLevel[level] + 1;
    }
    if ((last > MAXIMUM_JOIN_DEPTH) || (level > MAXIMUM_JOIN_DEPTH)) {
      PrintErrorMessage("RULEBLD", 1, TRUE, "The rule needs joins deeper than the limit of %ld.\n",
                        (long) MAXIMUM_JOIN_DEPTH);
      return TRUE;
    }
  }
  return FALSE;
}

// Returns NULL with no join built when the depth check fails, though the test CEs have been folded
// into patternList by then. A join it returns, new or shared, has no ruleToActivate yet.
struct joinNode *ConstructJoins(int logicalJoin, struct lhsParseNode *patternList)
{
  AttachTestCEsToPatternCEs(patternList);
  if (CheckJoinDepths(patternList)) return NULL;

  struct joinNode *lastJoin = NULL;
  bool firstJoin = true, reuse = true;
  int joinNumber = 1, currentDepth = 1;
  struct joinNode *returnJoins[MAXIMUM_JOIN_DEPTH + 2] = {NULL};

  for (struct lhsParseNode *ce = patternList; ce != NULL; ce = ce->bottom) {
    bool lastIteration = (ce->bottom == NULL);
    while (currentDepth < ce->beginNandDepth) {
      returnJoins[currentDepth] = lastJoin;
      currentDepth++;
    }
    struct patternNodeHeader *stop = (*ce->patternType->addPattern)(ce);
    bool isLogical = (joinNumber == logicalJoin);
    struct joinNode *candidates = firstJoin ? stop->entryJoin : lastJoin->nextLevel;

    struct joinNode *shared = NULL;
    if (reuse)
      shared = FindShareableJoin(candidates, stop, firstJoin, ce->negated, isLogical,
                                 ce->networkTest, ce->endNandDepth, currentDepth, lastIteration,
                                 returnJoins);
    if (shared != NULL) {
      if (Tracing()) PrintVORLA(WDIALOG, "=j");
      lastJoin = shared;
    } else {
      reuse = false;
      lastJoin = CreateNewJoin(ce->networkTest, lastJoin, stop, false, ce->negated);
      lastJoin->rhsType = (unsigned) ce->patternType->position;
    }

    while (ce->endNandDepth < currentDepth) {
      currentDepth--;
      if (lastJoin->nextLevel == NULL) reuse = false;
      if (reuse) {
        if (Tracing()) PrintVORLA(WDIALOG, "=j");
        lastJoin = lastJoin->nextLevel;
      } else {
        // The group's last join is the right input and the join saved before the group the left
        // one. That is NULL when the group opens the rule, which makes this a first join of depth
        // 1.
        lastJoin = CreateNewJoin(NULL, returnJoins[currentDepth], lastJoin, true, false);
      }
    }
    joinNumber++;
    firstJoin = false;
  }

  if (Tracing()) PrintVORLA(WDIALOG, "\n");
  return lastJoin;
}

}  // extern "C"
