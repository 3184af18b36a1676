/*
 * factrete.cpp: the evaluators of the compact fact tests. The pattern
 * network ones read the fact being matched and its multifield markers; the
 * join network ones read the rows of the join test now running (or, in a
 * rule's actions, the basis of the firing). Values are compared by type and
 * atom identity.
 */
#include "factrete.h"

#include "drive.h"
#include "factmngr.h"
#include "multifld.h"
#include "network.h"
#include "symbol.h"
#include "fuzzydef.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "expressn.h"

extern "C" {

// Evaluates the packed tests and fetches that rule patterns compile to, unpacking each argument
// from a bitmap by bit position. Pattern network evaluators work on the two globals below, which
// must be set to the fact being matched and its multifield markers before an evaluation. Join
// evaluators find their fact through the global left and right rows instead. Both families then
// share the same helpers, which turn a slot and position into a value and answer with the symbol
// FALSE when the position lies outside the slot. The entity records tie each kind number to its
// evaluator, and one initialization function installs them.
struct fact *CurrentPatternFact = NULL;
struct multifieldMarker *CurrentPatternMarks = NULL;
// While this is NULL, FactFuzzyValuePNFunction does its own comparison against FuzzyAlphaValue;
// once set, it decides alone.
int (*FuzzyPatternMatchFunction)(void *patternValue, void *factValue) = NULL;

}

namespace {

/* A field of at most eight bits, least significant bit first; it spans at
   most two bytes of the packed test, and the second is read only when the
   field reaches into it. */
inline unsigned long Bits(const unsigned char *b, int position, int width)
{
  // For example, position 2 with width 8 takes bits 2 to 7 of byte 0 and the two low bits of byte
  // 1, while position 9 with width 7 lies wholly in byte 1.
  return FactTestBits(b, position, width);
}

inline const unsigned char *Args(void *theValue)
{
  return (const unsigned char *) ValueToBitMap(theValue);
}

inline struct field *SlotField(struct fact *f, unsigned slot)
{
  return &f->theProposition.theFields[slot];
}

/* The fact and markers of a pattern in the join network. */
struct fact *JoinFact(unsigned pattern, struct multifieldMarker **markers)
{
  // Depth counts from 1 and pattern from 0. In a join of depth 3, pattern 2 is the fact arriving
  // on the right, held in binds[0] of the right row, while patterns 0 and 1 are entries 0 and 1 of
  // the left row. With no right row or no current join, every pattern is looked up in the left
  // row.
  struct alphaMatch *am;
  if ((GlobalRHSBinds != NULL) && (GlobalJoin != NULL) && (GlobalJoin->depth == pattern + 1))
    am = GlobalRHSBinds->binds[0].gm.theMatch;
  else
    am = GlobalLHSBinds->binds[pattern].gm.theMatch;
  if (markers != NULL) *markers = am->markers;
  return (struct fact *) am->matchingItem;
}

/* What a field reads outside its multifield: FALSE. A network built from
   rules never reads there, since the length tests of its patterns come
   first; a damaged binary image could. */
void SetNoField(DATA_OBJECT *result)
{
  result->type = SYMBOL;
  result->value = VORLAFalseSymbol;
}

struct field *NoField(void)
{
  // One static field serves all callers and is refilled on each call, because the FALSE symbol is
  // known only at run time. Two missing fields therefore compare equal, and a missing field also
  // equals one that holds the symbol FALSE.
  static struct field none;
  none.type = SYMBOL;
  none.value = VORLAFalseSymbol;
  return &none;
}

void SetWholeSlot(struct field *fld, DATA_OBJECT *result)
{
  result->type = fld->type;
  result->value = fld->value;
  // The bounds are 0-based and inclusive, so an empty multifield gives begin 0 and end -1. For
  // other types begin and end are left untouched.
  if (fld->type == MULTIFIELD) {
    result->begin = 0;
    result->end = GetMFLength(fld->value) - 1;
  }
}

// Tries the cases from the most general to the most specific: the fact address, the whole slot, a
// slot that holds a single value (the field number is then ignored), and last a field inside a
// multifield, whose pattern position must first be translated through the markers.
void GetVar1(struct fact *f, struct multifieldMarker *markers, bool isFactAddress,
             bool isWholeSlot, unsigned whichField, unsigned whichSlot, DATA_OBJECT *result)
{
  if (isFactAddress) {
    result->type = FACT_ADDRESS;
    result->value = f;
    return;
  }
  struct field *fld = SlotField(f, whichSlot);
  if (isWholeSlot) {
    SetWholeSlot(fld, result);
    return;
  }
  if (fld->type != MULTIFIELD) {
    result->type = fld->type;
    result->value = fld->value;
    return;
  }
  // An extent of -1 means one single field. AdjustFieldPosition replaces it only when the
  // requested field is itself a multifield variable with a marker, and then it holds the number of
  // values bound, which may be 0.
  long extent = -1;
  long actual = AdjustFieldPosition(markers, (int) whichField, (int) whichSlot, &extent);
  struct multifield *mf = (struct multifield *) fld->value;
  long length = GetMFLength(mf);
  // A single field needs one value at its position, a multifield needs its whole extent. An empty
  // binding at the very end passes: with length 4, position 4 and extent 0, the range becomes 4 to
  // 3.
  if ((actual < 0) || (actual + ((extent == -1) ? 1 : extent) > length)) {
    SetNoField(result);
    return;
  }
  if (extent == -1) {
    result->type = GetMFType(mf, actual);
    result->value = GetMFValue(mf, actual);
  } else {
    result->type = MULTIFIELD;
    result->value = mf;
    result->begin = actual;
    result->end = actual + extent - 1;
  }
}

// Needs no markers, since the position is fixed by counting fields from the ends of the slot. With
// both bits set it yields the middle part, otherwise one field counted from the start or from the
// end.
void GetVar3(struct fact *f, bool fromStart, bool fromEnd, unsigned startOffset,
             unsigned endOffset, unsigned whichSlot, DATA_OBJECT *result)
{
  struct field *fld = SlotField(f, whichSlot);
  if (fld->type != MULTIFIELD) {
    result->type = fld->type;
    result->value = fld->value;
    return;
  }
  struct multifield *mf = (struct multifield *) fld->value;
  long length = GetMFLength(mf);
  if (fromStart && fromEnd) {
    // With 6 values, 1 field before and 2 after, end is 6 - 3 = 3 and the range is 1 to 3. With 3
    // values end is 0 and the range 1 to 0 is a valid empty middle; with 2 values end is -1 and
    // the fields before and after would overlap, so there is no field.
    long end = length - ((long) endOffset + 1);
    if ((long) startOffset > end + 1) {
      SetNoField(result);
      return;
    }
    result->type = MULTIFIELD;
    result->value = mf;
    result->begin = (long) startOffset;
    result->end = end;
    return;
  }
  // An end offset of 0 is the last value: length 5 gives index 4.
  long i = fromStart ? (long) startOffset : length - ((long) endOffset + 1);
  if ((i < 0) || (i >= length)) {
    SetNoField(result);
    return;
  }
  result->type = GetMFType(mf, i);
  result->value = GetMFValue(mf, i);
}

inline bool FieldsEqual(struct field *a, struct field *b)
{
  // Pointer comparison is enough only as long as equal atoms share one table entry. The integer 3
  // and the float 3.0 differ by type, and the contents of multifields are not looked into.
  return (a->type == b->type) && (a->value == b->value);
}

/* A slot value, or its element counted from the start or the end. */
struct field *ElementOf(struct fact *f, unsigned slot, bool fromStart, unsigned offset)
{
  // A slot that holds a single value is returned as it is, whatever the offset. The pointer leads
  // into the fact itself, or to the shared field of NoField when the offset is out of range.
  struct field *fld = SlotField(f, slot);
  if (fld->type != MULTIFIELD) return fld;
  struct multifield *mf = (struct multifield *) fld->value;
  long length = GetMFLength(mf);
  long i = fromStart ? (long) offset : length - ((long) offset + 1);
  if ((i < 0) || (i >= length)) return NoField();
  return GetMFPtr(mf, i);
}

/* The field a constant test (of either form) compares with its constant. */
inline struct field *ConstantField(unsigned short type, const unsigned char *b, struct fact *f)
{
  // The type selects the bitmap layout, so it must be the type of the node that the bitmap came
  // from. The evaluators and ConstantTestField both come through here and so read the same field
  // for the same test.
  if (type == FACT_PN_CONSTANT1) return SlotField(f, Bits(b, FACT_PN_CONSTANT1_SLOT, FACT_FETCH_INDEX_WIDTH));
  return ElementOf(f, Bits(b, FACT_PN_CONSTANT2_SLOT, FACT_FETCH_INDEX_WIDTH), Bits(b, FACT_PN_CONSTANT2_FROM_START_BIT, 1),
                   Bits(b, FACT_PN_CONSTANT2_OFFSET, FACT_FETCH_INDEX_WIDTH));
}

void NoPrint(const char *, void *) {}

inline BOOLEAN SetTruth(DATA_OBJECT *result, bool truth)
{
  // The answer is given twice, as a symbol in the result and as the return value, so the two
  // cannot disagree.
  result->type = SYMBOL;
  result->value = truth ? VORLATrueSymbol : VORLAFalseSymbol;
  return truth ? TRUE : FALSE;
}

// The initializer is positional and must follow the member order of entityRecord. BITMAP is 1 for
// the kinds whose value is a packed bitmap atom; COMPLEXITY is 0 for the fetches and the length
// test and 1 for the comparisons.
#define FACT_RECORD(NAME, TYPE, EVAL, BITMAP, COMPLEXITY)                                   \
  struct entityRecord NAME = {TYPE, 0, BITMAP, COMPLEXITY, NoPrint, NoPrint, NULL, EVAL, \
                              NULL, NULL, NULL, NULL, NULL, NULL, NULL}

FACT_RECORD(FactJNGV1Info, FACT_JN_VAR1, FactJNGetVar1, 1, 0);
FACT_RECORD(FactJNGV2Info, FACT_JN_VAR2, FactJNGetVar2, 1, 0);
FACT_RECORD(FactJNGV3Info, FACT_JN_VAR3, FactJNGetVar3, 1, 0);
FACT_RECORD(FactPNGV1Info, FACT_PN_VAR1, FactPNGetVar1, 1, 0);
FACT_RECORD(FactPNGV2Info, FACT_PN_VAR2, FactPNGetVar2, 1, 0);
FACT_RECORD(FactPNGV3Info, FACT_PN_VAR3, FactPNGetVar3, 1, 0);
FACT_RECORD(FactJNCV1Info, FACT_JN_CMP1, FactJNCompVars1, 1, 1);
FACT_RECORD(FactJNCV2Info, FACT_JN_CMP2, FactJNCompVars2, 1, 1);
FACT_RECORD(FactPNCV1Info, FACT_PN_CMP1, FactPNCompVars1, 1, 1);
FACT_RECORD(FactSlotLengthInfo, FACT_SLOT_LENGTH, FactSlotLength, 1, 0);
FACT_RECORD(FactPNConstant1Info, FACT_PN_CONSTANT1, FactPNConstant1, 1, 1);
FACT_RECORD(FactPNConstant2Info, FACT_PN_CONSTANT2, FactPNConstant2, 1, 1);
// The value of this kind is a pointer to a fuzzyPatternArgs pair and not a bitmap, hence the 0.
FACT_RECORD(FactPNFuzzyValue, FUZZY_PN_TEST, FactFuzzyValuePNFunction, 0, 1);

// Marked as a bitmap kind because GetRHSPattern gives the node a one-byte bitmap as its value,
// although the evaluator does not read it.
struct entityRecord FactStoreMFInfo = {FACT_STORE_MULTIFIELD, 0, 1, 0, NULL, NULL, NULL,
                                       FactStoreMultifield, NULL, NULL, NULL, NULL, NULL,
                                       NULL, NULL};

}  // namespace

extern "C" {

// Each number here repeats the type inside its record; a new kind needs a record and an entry here
// that agree.
void InitializeFactReteFunctions(void)
{
  InstallPrimitive(&FactInfo.base, FACT_ADDRESS);
  InstallPrimitive(&FactJNGV1Info, FACT_JN_VAR1);
  InstallPrimitive(&FactJNGV2Info, FACT_JN_VAR2);
  InstallPrimitive(&FactJNGV3Info, FACT_JN_VAR3);
  InstallPrimitive(&FactPNGV1Info, FACT_PN_VAR1);
  InstallPrimitive(&FactPNGV2Info, FACT_PN_VAR2);
  InstallPrimitive(&FactPNGV3Info, FACT_PN_VAR3);
  InstallPrimitive(&FactJNCV1Info, FACT_JN_CMP1);
  InstallPrimitive(&FactJNCV2Info, FACT_JN_CMP2);
  InstallPrimitive(&FactPNCV1Info, FACT_PN_CMP1);
  InstallPrimitive(&FactStoreMFInfo, FACT_STORE_MULTIFIELD);
  InstallPrimitive(&FactSlotLengthInfo, FACT_SLOT_LENGTH);
  InstallPrimitive(&FactPNConstant1Info, FACT_PN_CONSTANT1);
  InstallPrimitive(&FactPNConstant2Info, FACT_PN_CONSTANT2);
  InstallPrimitive(&FactPNFuzzyValue, FUZZY_PN_TEST);
}

// Translates a field number of the pattern into an index in the slot's actual values. Each earlier
// multifield of the same slot counts as one field in the pattern but covers end - start + 1
// values, so it shifts later fields by end - start. If field 1 covers values 1 to 3, field 3 is
// found at 3 + 2 = 5. A marker that covers nothing has its end one below its start and shifts by
// -1. The extent is written only when the requested field has a marker of its own.
long AdjustFieldPosition(struct multifieldMarker *markList, int whichField, int whichSlot,
                         long *extent)
{
  long actual = whichField;
  for (; markList != NULL; markList = markList->next) {
    if (markList->where.whichSlotNumber != (unsigned short) whichSlot) continue;
    if (markList->whichField == whichField) {
      *extent = (markList->endPosition - markList->startPosition) + 1;
      return actual;
    }
    // Stopping here relies on the markers of one slot being listed in rising field order; an
    // earlier field listed later would be missed.
    if (markList->whichField > whichField) return actual;
    actual += markList->endPosition - markList->startPosition;
  }
  return actual;
}

// Returns TRUE whatever value is fetched; the value itself is in the result.
BOOLEAN FactPNGetVar1(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  GetVar1(CurrentPatternFact, CurrentPatternMarks, Bits(b, FACT_VAR1_ADDRESS_BIT, 1),
          Bits(b, FACT_VAR1_WHOLE_SLOT_BIT, 1), Bits(b, FACT_PN_VAR1_FIELD, FACT_FETCH_INDEX_WIDTH),
          Bits(b, FACT_VAR1_SLOT, FACT_FETCH_INDEX_WIDTH), theResult);
  return TRUE;
}

// The join layout is not the pattern layout with a byte added: bits 2 to 9 hold the pattern number
// here, and the field number moves to bit 24. The markers must come from the same match as the
// fact, which is why JoinFact hands out both.
BOOLEAN FactJNGetVar1(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  struct multifieldMarker *markers;
  struct fact *f = JoinFact(Bits(b, FACT_JN_VAR1_PATTERN, FACT_FETCH_INDEX_WIDTH), &markers);
  GetVar1(f, markers, Bits(b, FACT_VAR1_ADDRESS_BIT, 1), Bits(b, FACT_VAR1_WHOLE_SLOT_BIT, 1),
          Bits(b, FACT_JN_VAR1_FIELD, FACT_FETCH_INDEX_WIDTH),
          Bits(b, FACT_VAR1_SLOT, FACT_FETCH_INDEX_WIDTH), theResult);
  return TRUE;
}

BOOLEAN FactPNGetVar2(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  SetWholeSlot(SlotField(CurrentPatternFact, Bits(b, FACT_PN_VAR2_SLOT, FACT_FETCH_INDEX_WIDTH)),
               theResult);
  return TRUE;
}

BOOLEAN FactJNGetVar2(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  struct fact *f = JoinFact(Bits(b, FACT_JN_VAR2_PATTERN, FACT_FETCH_INDEX_WIDTH), NULL);
  SetWholeSlot(SlotField(f, Bits(b, FACT_JN_VAR2_SLOT, FACT_FETCH_INDEX_WIDTH)), theResult);
  return TRUE;
}

// The offsets before and after are 7 bits wide, so neither can exceed 127.
BOOLEAN FactPNGetVar3(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  GetVar3(CurrentPatternFact, Bits(b, FACT_VAR3_FROM_START_BIT, 1),
          Bits(b, FACT_VAR3_FROM_END_BIT, 1), Bits(b, FACT_VAR3_BEFORE, FACT_CMP_OFFSET_WIDTH),
          Bits(b, FACT_VAR3_AFTER, FACT_CMP_OFFSET_WIDTH),
          Bits(b, FACT_PN_VAR3_SLOT, FACT_FETCH_INDEX_WIDTH), theResult);
  return TRUE;
}

BOOLEAN FactJNGetVar3(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  struct fact *f = JoinFact(Bits(b, FACT_JN_VAR3_PATTERN, FACT_FETCH_INDEX_WIDTH), NULL);
  GetVar3(f, Bits(b, FACT_VAR3_FROM_START_BIT, 1), Bits(b, FACT_VAR3_FROM_END_BIT, 1),
          Bits(b, FACT_VAR3_BEFORE, FACT_CMP_OFFSET_WIDTH),
          Bits(b, FACT_VAR3_AFTER, FACT_CMP_OFFSET_WIDTH),
          Bits(b, FACT_JN_VAR3_SLOT, FACT_FETCH_INDEX_WIDTH), theResult);
  return TRUE;
}

// The bitmap carries one answer for equal fields and one for different fields. Pass 1 with fail 0
// tests for equality, pass 0 with fail 1 for inequality.
BOOLEAN FactPNCompVars1(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  bool equal = FieldsEqual(SlotField(CurrentPatternFact, Bits(b, FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH)),
                           SlotField(CurrentPatternFact,
                                     Bits(b, FACT_PN_CMP1_OTHER_SLOT, FACT_CMP_SLOT_WIDTH)));
  BOOLEAN rv = (BOOLEAN) (equal ? Bits(b, FACT_CMP_PASS_BIT, 1) : Bits(b, FACT_CMP_FAIL_BIT, 1));
  theResult->type = SYMBOL;
  theResult->value = rv ? VORLATrueSymbol : VORLAFalseSymbol;
  return rv;
}

// The packed pattern number counts from 1, hence the subtraction. In a join of depth 2 a packed 2
// becomes pattern 1, which is the right fact itself, so two slots of one fact are compared. A
// right row must be present, since it is read without a check. FactJoinCompare1 in the header
// gives the same answer without the globals, so the two must change together.
BOOLEAN FactJNCompVars1(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  struct fact *first = (struct fact *) GlobalRHSBinds->binds[0].gm.theMatch->matchingItem;
  struct fact *second = JoinFact(Bits(b, FACT_JN_CMP1_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH) - 1, NULL);
  bool equal = FieldsEqual(SlotField(first, Bits(b, FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH)),
                           SlotField(second, Bits(b, FACT_JN_CMP1_LEFT_SLOT, FACT_CMP_SLOT_WIDTH)));
  return SetTruth(theResult, (equal ? Bits(b, FACT_CMP_PASS_BIT, 1) : Bits(b, FACT_CMP_FAIL_BIT, 1)) != 0);
}

BOOLEAN FactJNCompVars2(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  struct fact *first = (struct fact *) GlobalRHSBinds->binds[0].gm.theMatch->matchingItem;
  struct fact *second = JoinFact(Bits(b, FACT_JN_CMP2_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH) - 1, NULL);
  // Each side has its own start bit and offset, so the first field of one slot can be compared
  // with the last of another.
  struct field *f1 = ElementOf(first, Bits(b, FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH),
                               Bits(b, FACT_JN_CMP2_FROM_START, 1),
                               Bits(b, FACT_JN_CMP2_OFFSET, FACT_CMP_OFFSET_WIDTH));
  struct field *f2 = ElementOf(second, Bits(b, FACT_JN_CMP2_LEFT_SLOT, FACT_CMP_SLOT_WIDTH),
                               Bits(b, FACT_JN_CMP2_LEFT_FROM_START, 1),
                               Bits(b, FACT_JN_CMP2_LEFT_OFFSET, FACT_CMP_OFFSET_WIDTH));
  bool equal = FieldsEqual(f1, f2);
  return SetTruth(theResult, (equal ? Bits(b, FACT_CMP_PASS_BIT, 1) : Bits(b, FACT_CMP_FAIL_BIT, 1)) != 0);
}

// Checks whether the slot has enough values for the fields of the pattern, given the multifields
// already bound. With a minimum of 2 and one marker covering 3 values, 5 are needed; the exact bit
// also refuses 6. The result starts as FALSE, so the early returns need not set it.
BOOLEAN FactSlotLength(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  theResult->type = SYMBOL;
  theResult->value = VORLAFalseSymbol;
  unsigned slot = Bits(b, FACT_SLOT_LENGTH_SLOT, FACT_FETCH_INDEX_WIDTH);
  long extra = 0;
  for (struct multifieldMarker *m = CurrentPatternMarks; m != NULL; m = m->next)
    if (m->where.whichSlotNumber == (unsigned short) slot)
      extra += (m->endPosition - m->startPosition) + 1;
  struct field *fld = SlotField(CurrentPatternFact, slot);
  if (fld->type != MULTIFIELD) return FALSE;
  long length = GetMFLength(fld->value);
  long needed = (long) Bits(b, FACT_SLOT_LENGTH_MINIMUM, FACT_FETCH_INDEX_WIDTH) + extra;
  if (length < needed) return FALSE;
  if (Bits(b, FACT_SLOT_LENGTH_EXACT_BIT, 1) && (length > needed)) return FALSE;
  theResult->value = VORLATrueSymbol;
  return TRUE;
}

BOOLEAN FactPNConstant1(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  struct field *fld = ConstantField(FACT_PN_CONSTANT1, b, CurrentPatternFact);
  // The constant is taken unevaluated from the first argument of the running node, so
  // CurrentExpression must be this test when the function is called.
  struct expr *constant = CurrentExpression->argList;
  bool equal = (fld->type == constant->type) && (fld->value == constant->value);
  // Unlike the variable comparisons, one bit is enough: when set, equality passes; when clear,
  // difference passes.
  return SetTruth(theResult, equal == (Bits(b, FACT_CONSTANT_PASS_BIT, 1) != 0));
}

BOOLEAN FactPNConstant2(void *theValue, DATA_OBJECT *theResult)
{
  const unsigned char *b = Args(theValue);
  struct field *fld = ConstantField(FACT_PN_CONSTANT2, b, CurrentPatternFact);
  struct expr *constant = CurrentExpression->argList;
  bool equal = (fld->type == constant->type) && (fld->value == constant->value);
  return SetTruth(theResult, equal == (Bits(b, FACT_CONSTANT_PASS_BIT, 1) != 0));
}

}  // extern "C"

struct expr *ConstantEqualityTest(struct expr *test)
{
  // Only the first test of an and is looked at. A match on it says nothing about the remaining
  // tests, which still have to be evaluated.
  if ((test != NULL) && (test->type == FUNCTION_CALL) && (test->value == (void *) PTR_AND)) test = test->argList;
  if ((test == NULL) || ((test->type != FACT_PN_CONSTANT1) && (test->type != FACT_PN_CONSTANT2)) ||
      (test->argList == NULL))
    return NULL;
  // With the pass bit clear the test accepts everything except the constant, so it does not single
  // out one value.
  return (Bits(Args(test->value), FACT_CONSTANT_PASS_BIT, 1) != 0) ? test : NULL;
}

struct field *ConstantTestField(struct expr *test, struct fact *theFact)
{
  // Expects a node returned by ConstantEqualityTest; any type other than FACT_PN_CONSTANT1 would
  // be unpacked with the layout of the second form.
  return ConstantField(test->type, Args(test->value), theFact);
}

extern "C" {

BOOLEAN FactStoreMultifield(void *, DATA_OBJECT *theResult)
{
  // The values to pack are the arguments of the running node, the field expressions that
  // GetRHSPattern hung under it.
  StoreInMultifield(theResult, CurrentExpression->argList, FALSE);
  return TRUE;
}

/* The pair {pattern fuzzy value atom, slot index} is assembled by the
   pattern network. With no pattern value the test succeeds; the
   comparison of two fuzzy sets is the fuzzy extension's. */
BOOLEAN FactFuzzyValuePNFunction(void *theValue, DATA_OBJECT *theResult)
{
  struct fuzzyPatternArgs *pair = (struct fuzzyPatternArgs *) theValue;
  theResult->type = SYMBOL;
  theResult->value = VORLAFalseSymbol;
  if ((pair == NULL) || (pair->patternValue == NULL)) {
    theResult->value = VORLATrueSymbol;
    return TRUE;
  }
  struct field *fld = SlotField(CurrentPatternFact, pair->slot);
  if (fld->type != FUZZY_VALUE) return FALSE;
  struct fuzzy_value *factValue = ValueToFuzzyValue(fld->value);
  struct fuzzy_value *patternValue = ValueToFuzzyValue(pair->patternValue);
  if (patternValue == NULL) {
    theResult->value = VORLATrueSymbol;
    return TRUE;
  }
  // The hook receives the two atoms, not the fuzzy values unpacked above.
  if (FuzzyPatternMatchFunction != NULL) {
    if (!(*FuzzyPatternMatchFunction)(pair->patternValue, fld->value)) return FALSE;
  } else if (FuzzyAlphaValue == 0.0) {
    // A zero threshold needs its own branch: an overlap of 0.0 is not below 0.0, so the general
    // comparison would let disjoint sets match. Here the overlap must be above zero.
    if (nonintersectiontest(factValue->x, factValue->y, patternValue->x, patternValue->y,
                            factValue->n, patternValue->n))
      return FALSE;
    // With a threshold of 0.3, an overlap of 0.25 fails and one of exactly 0.3 passes.
    if (max_of_min(patternValue, factValue) == 0.0) return FALSE;
  } else if (max_of_min(patternValue, factValue) < FuzzyAlphaValue) {
    return FALSE;
  }
  theResult->value = VORLATrueSymbol;
  return TRUE;
}

}  // extern "C"
