/*
 * rowreuse.h: the rows kept across the replacement of a fact. When a
 * modify retracts the one fact of a positive join's right memory that no
 * test reads, and only negated joins whose tests compare facts lie below
 * it, the rows the new fact will make are the old ones with that one bind
 * changed. The retraction then keeps the rows aside instead of freeing
 * them (their activations go as usual), and the new fact's entry into the
 * join puts them back in the order a rebuild makes them, with the same
 * activations made in the same order. Anything else that changes an alpha
 * memory in between, or rows that no longer line up with the join's left
 * memory, lets the kept rows go and the join is driven as usual.
 */
#ifndef VORLA_ROWREUSE_H
#define VORLA_ROWREUSE_H

#include "setup.h"

struct joinNode;
struct alphaMatch;
struct partialMatch;
struct patternMatch;

VORLA_BEGIN_C

/* FALSE keeps no rows, for tests that compare the network with and
   without kept rows. */
extern int RowReuseEnabled;
/* Counts every change of an alpha memory (a row in or out, a memory
   emptied) and every join taken down: kept rows are put back only when
   nothing but the new fact's own row came in since they were kept. */
extern unsigned long long AlphaMemoryChanges;
/* The times kept rows were put back (for tests that must see it happen). */
extern unsigned long long RowsPutBack;
/* Set while rows are kept: the one test NetworkAssert makes. */
extern int RowsKept;

/* Brackets the retraction of a fact and the assertion of the fact that
   replaces it (a modify); the outermost end lets go of rows nobody took
   back. Only the old fact's rows are kept, and only at patterns whose
   tests read none of the slots the new fact changes. */
struct fact;
void BeginFactReplacement(struct fact *oldFact, struct fact *newFact);
void EndFactReplacement(void);
/* The entity NetworkRetract is withdrawing, and the end of its withdrawal
   (after which only the new fact's row may change an alpha memory). */
void RetractingEntity(struct patternMatch *matches);
void EntityRetracted(void);
/* Called by PosEntryRetract for a join whose right memory loses the alpha
   row: TRUE when the rows of the join and of the joins below were kept. */
int KeepRowsBelow(struct joinNode *join, struct alphaMatch *match, struct partialMatch *alphaRow);
/* Called by NetworkAssert for a right row entering a join: TRUE when the
   kept rows were put back, which is all the entry had to do. */
int PutKeptRowsBack(struct joinNode *join, struct partialMatch *rightRow);

VORLA_END_C

#endif
