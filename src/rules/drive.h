/*
 * drive.h: the join network drive: entering rows into joins, join tests,
 * and the state the network tests read while a join test runs.
 */
#ifndef VORLA_DRIVE_H
#define VORLA_DRIVE_H

#include "setup.h"

#include "memindex.h"
#include "network.h"
#include "reteutil.h"

struct partialMatch;
struct joinNode;
struct expr;

#define LHS 0
#define RHS 1

VORLA_BEGIN_C

/* Set while a fact or instance is driven through the networks: no assert
   or retract may start then. */
extern int JoinOperationInProgress;
extern struct partialMatch *GlobalLHSBinds;
extern struct partialMatch *GlobalRHSBinds;
extern struct joinNode *GlobalJoin;

void NetworkAssert(struct partialMatch *binds, struct joinNode *join, int enterDirection);
int EvaluateJoinExpression(struct expr *joinExpr, struct partialMatch *lbinds,
                           struct partialMatch *rbinds, struct joinNode *joinPtr);
void PNLDrive(struct joinNode *join, struct partialMatch *binds);
/* The number of the last entry of a pseudo row into a beta memory: a
   memory is a stack, so its pseudo rows' order is their numbers
   descending. */
extern unsigned long long BetaRowEntries;
/* Enters a row in front of a join's beta memory and in its indexes. */
static inline void JoinPushRow(struct joinNode *join, struct partialMatch *row)
{
  if (row->notOriginf) *RowEntry(row) = ++BetaRowEntries;
  row->next = join->beta;
  *RowBack(row) = NULL;
  if (join->beta != NULL) *RowBack(join->beta) = row;
  join->beta = row;
  if (BetaMemoryIndexed(join->betaIndexUsers)) IndexBetaInsert(join, row);
}

VORLA_END_C

#endif
