/*
 * factrete.h: the primitive kinds of fact patterns and fact actions: the
 * compact fetches, comparisons, constant and length tests that the fact
 * pattern network and the join network evaluate, the packing of values
 * into a multifield slot, and the fuzzy pattern test.
 */
#ifndef VORLA_FACTRETE_H
#define VORLA_FACTRETE_H

#include "setup.h"
#include "evaluatn.h"
#include "factmngr.h"
#include "network.h"
#include "symbol.h"

struct multifieldMarker;
struct fact;

#define FACT_PN_CMP1 22
#define FACT_JN_CMP1 23
#define FACT_JN_CMP2 24
#define FACT_SLOT_LENGTH 25
#define FACT_PN_VAR1 26
#define FACT_PN_VAR2 27
#define FACT_PN_VAR3 28
#define FACT_JN_VAR1 29
#define FACT_JN_VAR2 30
#define FACT_JN_VAR3 31
#define FACT_PN_CONSTANT1 32
#define FACT_PN_CONSTANT2 33
/* Packs its argument values into one multifield slot value. */
#define FACT_STORE_MULTIFIELD 34
#define FUZZY_PN_TEST 69

/* TRUE for the compact fetches and tests of fact patterns (FACT_PN_CMP1
   through FACT_PN_CONSTANT2): they read the facts being matched and change
   nothing, so a join may evaluate them in any order or not at all. */
#define IsFactNetworkTestType(type) (((type) >= FACT_PN_CMP1) && ((type) <= FACT_PN_CONSTANT2))

/* The packed comparisons of two fact fields, as bit positions and widths
   (least significant bit first) of their bitmap records. All three open
   with the bit answered when the fields are equal, the bit answered when
   they differ, and the slot of the fact being matched (the right one). */
#define FACT_CMP_PASS_BIT 0
#define FACT_CMP_FAIL_BIT 1
#define FACT_CMP_SLOT 2
#define FACT_CMP_SLOT_WIDTH 7
/* FACT_PN_CMP1 (2 bytes): the other slot of the same fact. */
#define FACT_PN_CMP1_OTHER_SLOT 9
#define FACT_PN_CMP1_BYTES 2
/* FACT_JN_CMP1 (4 bytes): two whole single-field slots; the left fact's
   pattern number (1-based, 8 bits) and its slot. */
#define FACT_JN_CMP1_LEFT_PATTERN 16
#define FACT_JN_CMP1_LEFT_SLOT 24
#define FACT_JN_CMP1_BYTES 4
/* FACT_JN_CMP2 (6 bytes): two fields at fixed positions of multifield
   slots, each an offset counted from the start (its bit set) or the end. */
#define FACT_JN_CMP2_FROM_START 9
#define FACT_JN_CMP2_OFFSET 16
#define FACT_JN_CMP2_LEFT_PATTERN 23
#define FACT_JN_CMP2_LEFT_SLOT 32
#define FACT_JN_CMP2_LEFT_FROM_START 39
#define FACT_JN_CMP2_LEFT_OFFSET 40
#define FACT_JN_CMP2_BYTES 6
#define FACT_CMP_OFFSET_WIDTH 7
#define FACT_CMP_PATTERN_WIDTH 8

/* The arguments the pattern network hands to the fuzzy pattern test. */
struct fuzzyPatternArgs {
  void *patternValue;
  unsigned slot;
};

VORLA_BEGIN_C

/* Compares the fuzzy set of a pattern with that of a fact's slot; set by
   the fuzzy extension. */
extern int (*FuzzyPatternMatchFunction)(void *patternValue, void *factValue);

/* The fact being matched in the pattern network and its markers. */
extern struct fact *CurrentPatternFact;
extern struct multifieldMarker *CurrentPatternMarks;

void InitializeFactReteFunctions(void);
BOOLEAN FactStoreMultifield(void *theValue, DATA_OBJECT *theResult);
long AdjustFieldPosition(struct multifieldMarker *markList, int whichField, int whichSlot,
                         long *extent);
BOOLEAN FactPNGetVar1(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactPNGetVar2(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactPNGetVar3(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactJNGetVar1(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactJNGetVar2(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactJNGetVar3(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactPNCompVars1(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactJNCompVars1(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactJNCompVars2(void *theValue, DATA_OBJECT *theResult);

/* A field of at most eight bits of a packed test, least significant bit
   first. */
static inline unsigned FactTestBits(const unsigned char *b, int position, int width)
{
  int byte = position >> 3, shift = position & 7;
  unsigned value = b[byte];
  if (shift + width > 8) value |= (unsigned) b[byte + 1] << 8;
  return (value >> shift) & ((1u << width) - 1);
}

/* FactJNCompVars1 on the rows of a join of the given depth, without going
   through the evaluator: what a join test made of that one comparison
   answers. */
static inline int FactJoinCompare1(void *theValue, struct partialMatch *lhs,
                                   struct partialMatch *rhs, unsigned depth)
{
  const unsigned char *b = (const unsigned char *) ValueToBitMap(theValue);
  struct fact *first = (struct fact *) rhs->binds[0].gm.theMatch->matchingItem;
  unsigned pattern = FactTestBits(b, FACT_JN_CMP1_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH) - 1;
  struct alphaMatch *am = (depth == pattern + 1) ? rhs->binds[0].gm.theMatch
                                                 : lhs->binds[pattern].gm.theMatch;
  struct fact *second = (struct fact *) am->matchingItem;
  struct field *f1 = &first->theProposition.theFields[FactTestBits(b, FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH)];
  struct field *f2 = &second->theProposition.theFields[FactTestBits(b, FACT_JN_CMP1_LEFT_SLOT, FACT_CMP_SLOT_WIDTH)];
  int equal = (f1->type == f2->type) && (f1->value == f2->value);
  return (equal ? FactTestBits(b, FACT_CMP_PASS_BIT, 1) : FactTestBits(b, FACT_CMP_FAIL_BIT, 1)) != 0;
}
BOOLEAN FactSlotLength(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactPNConstant1(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactPNConstant2(void *theValue, DATA_OBJECT *theResult);
BOOLEAN FactFuzzyValuePNFunction(void *theValue, DATA_OBJECT *theResult);

VORLA_END_C

#endif
