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

/* The packed fetches of a fact field, as bit positions (least significant
   bit first). Slot, field and pattern numbers are 0-based, 8 bits wide.
   Form 1 (FACT_PN_VAR1, 3 bytes; FACT_JN_VAR1, 4 bytes): the fact itself
   (address bit), a whole slot (whole-slot bit) or a field of a slot. */
#define FACT_FETCH_INDEX_WIDTH 8
#define FACT_VAR1_ADDRESS_BIT 0
#define FACT_VAR1_WHOLE_SLOT_BIT 1
#define FACT_VAR1_SLOT 16
#define FACT_PN_VAR1_FIELD 2
#define FACT_PN_VAR1_BYTES 3
#define FACT_JN_VAR1_PATTERN 2
#define FACT_JN_VAR1_FIELD 24
#define FACT_JN_VAR1_BYTES 4
/* Form 2 (FACT_PN_VAR2, 1 byte; FACT_JN_VAR2, 2 bytes): a whole
   single-field slot. */
#define FACT_PN_VAR2_SLOT 0
#define FACT_PN_VAR2_BYTES 1
#define FACT_JN_VAR2_PATTERN 0
#define FACT_JN_VAR2_SLOT 8
#define FACT_JN_VAR2_BYTES 2
/* Form 3 (FACT_PN_VAR3, 3 bytes; FACT_JN_VAR3, 4 bytes): a field or the
   middle of a multifield slot, fixed by the fields before it (start bit)
   and after it (end bit). */
#define FACT_VAR3_FROM_START_BIT 0
#define FACT_VAR3_FROM_END_BIT 1
#define FACT_VAR3_BEFORE 2
#define FACT_VAR3_AFTER 9
#define FACT_PN_VAR3_SLOT 16
#define FACT_PN_VAR3_BYTES 3
#define FACT_JN_VAR3_PATTERN 16
#define FACT_JN_VAR3_SLOT 24
#define FACT_JN_VAR3_BYTES 4
/* FACT_SLOT_LENGTH (3 bytes): the least length of a multifield slot, the
   bit that makes it the exact length, and the slot. */
#define FACT_SLOT_LENGTH_MINIMUM 0
#define FACT_SLOT_LENGTH_EXACT_BIT 8
#define FACT_SLOT_LENGTH_SLOT 16
#define FACT_SLOT_LENGTH_BYTES 3
/* FACT_PN_CONSTANT1 (2 bytes): a whole single-field slot against the
   constant argument; the pass bit answers equality. FACT_PN_CONSTANT2
   (3 bytes): a field of a multifield slot at an offset from its start
   (start bit) or its end. */
#define FACT_CONSTANT_PASS_BIT 0
#define FACT_PN_CONSTANT1_SLOT 1
#define FACT_PN_CONSTANT1_BYTES 2
#define FACT_PN_CONSTANT2_FROM_START_BIT 1
#define FACT_PN_CONSTANT2_OFFSET 2
#define FACT_PN_CONSTANT2_SLOT 16
#define FACT_PN_CONSTANT2_BYTES 3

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

#ifdef __cplusplus
/* A pattern network test that passes exactly when one field of the fact
   is a given constant: the test itself, or the first test of an and.
   NULL for any other test. */
struct expr *ConstantEqualityTest(struct expr *test);
/* The field of the fact that such a test compares with its constant. */
struct field *ConstantTestField(struct expr *test, struct fact *theFact);
#endif

#endif
