/*
 * objrtgen.cpp: generation and evaluation of the compact object pattern
 * tests. Pattern-network tests read the instance being filtered (and the
 * multifield stretches bound so far); join-network tests read the instances
 * of the rows being joined, or the basis of the firing rule in its actions.
 *
 * Records are little-endian: slot-name ids take 15 bits, offsets 7 bits,
 * pattern numbers and field indices a byte. A value that does not fit
 * refuses the rule rather than wrap.
 */
#include "objrtgen.h"

#include <string.h>

#include "classfun.h"
#include "drive.h"
#include "evaluatn.h"
#include "expressn.h"
#include "factgen.h"
#include "memindex.h"
#include "multifld.h"
#include "network.h"
#include "objrtmch.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"
#include "symbol.h"

extern "C" {

// Turns object pattern nodes into compact byte records and evaluates those records later, while
// instances are filtered or joined. The generators choose a record form from where a field stands
// in its slot; the evaluators take the same bytes apart, so a change of layout or flag meaning
// must be made on both sides. Pattern forms read the current pattern object and its markers, while
// join forms carry pattern numbers that are resolved to instances through the global binds.
// InstallObjectPrimitives ties each record type to its evaluator and has to run before such a test
// is evaluated. This flag is raised when a value doesn't fit its record, together with the fact
// network's flag.
int ObjectNetworkOverflow = FALSE;

}

namespace {

/* ---------------------------------------------------------------- packing */

unsigned Checked(long value, long limit, const char *what)
{
  // Both ends are inclusive: with a limit of 127, the value 127 passes, while 128 and -1 are
  // refused.
  if ((value < 0) || (value > limit)) {
    // The message is printed only while the shared flag is still clear, so several oversized
    // values in one rule don't each print an error. An overflow already flagged elsewhere silences
    // it too.
    if (!FactNetworkOverflow) {
      PrintErrorMessage("OBJRTGEN", 1, TRUE, "The %s of an object pattern exceeds the limit of %ld.\n",
                        what, (long) limit);
    }
    FactNetworkOverflow = TRUE;
    ObjectNetworkOverflow = TRUE;
    // Generation carries on with 0 in place of the value, so the record built from it is well
    // formed but meaningless. The overflow flags, not the return value, tell that the rule must be
    // refused.
    return 0;
  }
  return (unsigned) value;
}

unsigned SlotId(struct lhsParseNode *n) { return Checked(n->slotNumber, OBJ_MAX_SLOT_ID, "slot-name id"); }
unsigned Offset(long v) { return Checked(v, OBJ_MAX_OFFSET, "field offset"); }
unsigned PatternNo(struct lhsParseNode *n) { return Checked(n->pattern, OBJ_MAX_BYTE, "pattern number"); }

inline void PutWord(unsigned char *b, unsigned value15, bool flag) { ObjectTestPutWord(b, value15, flag); }
inline unsigned Word15(const unsigned char *b) { return ObjectTestWord(b); }
inline bool Bit15(const unsigned char *b) { return ObjectTestWordFlag(b) != 0; }

struct expr *BitTest(int type, const unsigned char *bytes, unsigned size)
{
  return GenConstant(type, AddBitMap(bytes, size));
}

inline const unsigned char *Rec(void *theValue) { return (const unsigned char *) ValueToBitMap(theValue); }

bool IsSingle(int t) { return (t == SINGLEFIELD_VARIABLE) || (t == SINGLEFIELD_WILDCARD); }
bool IsMulti(int t) { return (t == MULTIFIELD_VARIABLE) || (t == MULTIFIELD_WILDCARD); }

struct expr *NewCall(struct FunctionDefinition *fn, struct expr *args)
{
  struct expr *call = GenConstant(FUNCTION_CALL, fn);
  call->argList = args;
  return call;
}

/* The fixed-position fetch (form 2) b holds, with the pattern number in
   the join form. */
struct expr *FixedPositionFetch(bool join, struct lhsParseNode *n, unsigned char *b)
{
  // Patterns are numbered from 1 here; the evaluator subtracts 1 to index the binds. The pattern
  // form needs no number because it reads the current pattern object.
  if (join) b[OBJ_GET_SLOT_JNVAR2_PATTERN] = (unsigned char) PatternNo(n);
  return BitTest(join ? OBJ_GET_SLOT_JNVAR2 : OBJ_GET_SLOT_PNVAR2, b, OBJ_GET_SLOT_BYTES);
}

/* A fetch of the value a variable occurrence stands for. */
struct expr *MakeSlotValueFetch(bool join, struct lhsParseNode *n)
{
  // All bytes start at zero since the branches below fill only what their form uses, and the whole
  // array goes into the bitmap. A byte left unset would make equal fetches differ.
  unsigned char b[OBJ_GET_SLOT_BYTES] = {0, 0, 0, 0, 0};
  unsigned char *slot = b + OBJ_GET_SLOT_ID;
  // True when the node is the only field in its slot. A lone single-field variable inside a
  // multifield slot still must not take the whole slot, as that would yield a multifield instead
  // of its one field; it falls to the offset form with offset 0.
  bool noneAround = (n->singlefieldsBefore == 0) && (n->singlefieldsAfter == 0) &&
                    (n->multifieldsBefore == 0) && (n->multifieldsAfter == 0);
  // A negative slot number marks a node that stands for the instance itself, so no slot id is
  // written. The evaluator must therefore test the instance bit before it reads the id.
  if (n->slotNumber < 0) {
    b[OBJ_GET_SLOT_VAR1_FLAGS] = ObjectTestFlagMask(OBJ_GET_SLOT_VAR1_INSTANCE_BIT);
  } else if (noneAround && (!n->withinMultifieldSlot || IsMulti(n->type))) {
    PutWord(slot, SlotId(n), false);
    b[OBJ_GET_SLOT_VAR1_FLAGS] = ObjectTestFlagMask(OBJ_GET_SLOT_VAR1_WHOLE_SLOT_BIT);
  } else if (IsSingle(n->type) && (n->multifieldsBefore == 0)) {
    // Form 2 tells its three cases apart by two flags: the slot word's flag means counted from the
    // start, the first offset byte's flag means counted from the end, and both together mean a
    // stretch. Here only the first is set: in (a b ?x $?y) the variable has two fields before it,
    // giving offset 2.
    PutWord(slot, SlotId(n), true);
    b[OBJ_GET_SLOT_VAR2_BEFORE] = ObjectTestFieldByte(Offset(n->singlefieldsBefore), false);
    return FixedPositionFetch(join, n, b);
  } else if (IsSingle(n->type) && (n->multifieldsAfter == 0)) {
    // With a multifield ahead but none behind, the position is fixed only from the end. In ($?x ?y
    // c) the variable ?y has one field after it, so the second offset byte holds 1.
    PutWord(slot, SlotId(n), false);
    b[OBJ_GET_SLOT_VAR2_BEFORE] = ObjectTestFieldByte(0, true);
    b[OBJ_GET_SLOT_VAR2_AFTER] = ObjectTestFieldByte(Offset(n->singlefieldsAfter), false);
    return FixedPositionFetch(join, n, b);
  } else if (IsMulti(n->type) && (n->multifieldsBefore == 0) && (n->multifieldsAfter == 0)) {
    // The only multifield of the slot takes whatever the single fields around it leave, so the
    // counts before and after are enough to find it without markers.
    PutWord(slot, SlotId(n), true);
    b[OBJ_GET_SLOT_VAR2_BEFORE] = ObjectTestFieldByte(Offset(n->singlefieldsBefore), true);
    b[OBJ_GET_SLOT_VAR2_AFTER] = ObjectTestFieldByte(Offset(n->singlefieldsAfter), false);
    return FixedPositionFetch(join, n, b);
  } else {
    // Other multifields make the position depend on the match, so only the field index is kept and
    // the markers supply the lengths at run time.
    PutWord(slot, SlotId(n), false);
    b[OBJ_GET_SLOT_VAR1_FIELD] = (unsigned char) Checked(n->index, OBJ_MAX_BYTE, "field index");
  }
  if (join) b[OBJ_GET_SLOT_JNVAR1_PATTERN] = (unsigned char) PatternNo(n);
  return BitTest(join ? OBJ_GET_SLOT_JNVAR1 : OBJ_GET_SLOT_PNVAR1, b, OBJ_GET_SLOT_BYTES);
}

// Tells whether the compact comparisons can address this node: a single value in an ordinary slot,
// at a place known from one end. The is-a and name pseudo slots are excluded because the
// comparison evaluators look up real slots only.
bool IsFixedPositionReference(struct lhsParseNode *n)
{
  if (IsMulti(n->type) || (n->slotNumber < 0) || (n->slotNumber == ISA_ID) ||
      (n->slotNumber == NAME_ID))
    return false;
  if (!n->withinMultifieldSlot) return true;
  if (n->multifieldSlot) return false;
  // One side free of multifields is enough to count from; a field with multifields on both sides
  // has no fixed offset.
  return !((n->multifieldsBefore > 0) && (n->multifieldsAfter > 0));
}

/* Offset byte of a field of a multifield slot: 7 bits and the
   from-beginning flag. */
unsigned char FieldOffsetByte(struct lhsParseNode *n, bool *fromBeginning)
{
  *fromBeginning = (n->multifieldsBefore == 0);
  // Counting from the start is preferred when both ends would do. In ($?x b ?y) the field ?y is
  // counted from the end with offset 0.
  unsigned off = Offset(*fromBeginning ? n->singlefieldsBefore : n->singlefieldsAfter);
  return (unsigned char) off;
}

struct expr *MakeSlotComparisonTest(bool join, struct lhsParseNode *self, struct lhsParseNode *ref)
{
  if (IsFixedPositionReference(self) && IsFixedPositionReference(ref)) {
    // The record stores the answer for equal values and the answer for different ones. A plain
    // occurrence has pass 1 and fail 0; a negated one such as ~?x has pass 0 and fail 1, so one
    // evaluator serves both.
    bool pass = !self->negated, fail = self->negated;
    bool selfIn = self->withinMultifieldSlot, refIn = ref->withinMultifieldSlot;
    // Sized for the largest comparison record; each form hands only its own length to BitTest.
    unsigned char b[OBJ_JN_CMP3_BYTES] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (!selfIn && !refIn) {
      PutWord(b + OBJ_JN_CMP1_RIGHT_SLOT, SlotId(self), pass);
      PutWord(b + OBJ_JN_CMP1_LEFT_SLOT, SlotId(ref), fail);
      if (!join) return BitTest(OBJ_PN_CMP1, b, OBJ_PN_CMP1_BYTES);
      b[OBJ_JN_CMP1_RIGHT_PATTERN] = (unsigned char) PatternNo(self);
      b[OBJ_JN_CMP1_LEFT_PATTERN] = (unsigned char) PatternNo(ref);
      return BitTest(OBJ_JN_CMP1, b, OBJ_JN_CMP1_BYTES);
    }
    if (selfIn && refIn) {
      bool fb1, fb2;
      unsigned char o1 = FieldOffsetByte(self, &fb1), o2 = FieldOffsetByte(ref, &fb2);
      PutWord(b + OBJ_CMP3_RIGHT_SLOT, SlotId(self), pass);
      PutWord(b + OBJ_CMP3_LEFT_SLOT, SlotId(ref), fail);
      if (!join) {
        b[OBJ_PN_CMP3_RIGHT_FIELD] = ObjectTestFieldByte(o1, fb1);
        b[OBJ_PN_CMP3_LEFT_FIELD] = ObjectTestFieldByte(o2, fb2);
        return BitTest(OBJ_PN_CMP3, b, OBJ_PN_CMP3_BYTES);
      }
      b[OBJ_JN_CMP3_RIGHT_PATTERN] = (unsigned char) PatternNo(self);
      b[OBJ_JN_CMP3_LEFT_PATTERN] = (unsigned char) PatternNo(ref);
      b[OBJ_JN_CMP3_RIGHT_FIELD] = ObjectTestFieldByte(o1, fb1);
      b[OBJ_JN_CMP3_LEFT_FIELD] = ObjectTestFieldByte(o2, fb2);
      return BitTest(OBJ_JN_CMP3, b, OBJ_JN_CMP3_BYTES);
    }
    // Equality is symmetric, so the two nodes can be put in multifield, single-field order
    // whichever of them is self. Negation was taken from self beforehand and isn't affected by the
    // swap.
    struct lhsParseNode *mf = selfIn ? self : ref, *sf = selfIn ? ref : self;
    bool fb;
    unsigned char o = FieldOffsetByte(mf, &fb);
    if (!join) {
      PutWord(b + OBJ_CMP2_MULTI_SLOT, SlotId(mf), pass);
      PutWord(b + OBJ_CMP2_SINGLE_SLOT, SlotId(sf), fail);
      b[OBJ_PN_CMP2_FIELD] = ObjectTestFieldByte(o, fb);
      return BitTest(OBJ_PN_CMP2, b, OBJ_PN_CMP2_BYTES);
    }
    PutWord(b + OBJ_CMP2_MULTI_SLOT, SlotId(mf), pass);
    // The join form swaps two bits compared with the pattern form above: the from-start bit goes
    // into the single slot's word and the fail bit into the field byte. JNCmp2 reads them back in
    // just this arrangement.
    PutWord(b + OBJ_CMP2_SINGLE_SLOT, SlotId(sf), fb);
    b[OBJ_JN_CMP2_MULTI_PATTERN] = (unsigned char) PatternNo(mf);
    b[OBJ_JN_CMP2_SINGLE_PATTERN] = (unsigned char) PatternNo(sf);
    b[OBJ_JN_CMP2_FIELD] = ObjectTestFieldByte(o, fail);
    return BitTest(OBJ_JN_CMP2, b, OBJ_JN_CMP2_BYTES);
  }
  // General fallback: both values are fetched and compared by a function call. It covers
  // multifields, instance addresses, is-a, name and fields lying between multifields.
  struct expr *a = MakeSlotValueFetch(join, self);
  a->nextArg = MakeSlotValueFetch(join, ref);
  return NewCall(self->negated ? PTR_NEQ : PTR_EQ, a);
}

// Overwrites the node in place so that pointers to it stay good, and leaves its nextArg alone so
// it keeps its place in an argument list. The emptied node is then returned.
void Rewrite(struct expr *target, struct expr *made)
{
  target->type = made->type;
  target->value = made->value;
  target->argList = made->argList;
  ReturnExpression(made);
}

/* ------------------------------------------------------------- run time */

BOOLEAN SetTruth(DATA_OBJECT *result, bool value)
{
  result->type = SYMBOL;
  result->value = value ? VORLATrueSymbol : VORLAFalseSymbol;
  return value ? TRUE : FALSE;
}

void SetSlotWhole(INSTANCE_SLOT *sp, DATA_OBJECT *result)
{
  result->type = (unsigned short) sp->type;
  result->value = sp->value;
  if (sp->type == MULTIFIELD) {
    // Bounds are 0-based and inclusive: a value of three fields gets begin 0 and end 2.
    result->begin = 0;
    result->end = GetMFLength(sp->value) - 1;
  }
}

long SlotLength(INSTANCE_SLOT *sp)
{
  return (sp->type == MULTIFIELD) ? (long) GetMFLength(sp->value) : 1;
}

/* Field i (0-based) of a slot; a single-field slot is its own field 0. */
void SlotFieldAt(INSTANCE_SLOT *sp, long i, int *type, void **value)
{
  if (sp->type == MULTIFIELD) {
    // A position outside the value reads as the symbol FALSE rather than past the fields, which
    // matters for from-end positions that turn negative when the slot is shorter than the offset.
    if ((i < 0) || (i >= (long) GetMFLength(sp->value))) {
      *type = SYMBOL;
      *value = VORLAFalseSymbol;
      return;
    }
    *type = GetMFType(sp->value, i);
    *value = GetMFValue(sp->value, i);
  } else {
    *type = (int) sp->type;
    *value = sp->value;
  }
}

// The value for a slot that can't be found is the symbol FALSE, the same as the other slot readers
// here give.
void SetNil(DATA_OBJECT *result)
{
  result->type = SYMBOL;
  result->value = VORLAFalseSymbol;
}

void FieldOfMultifieldSlot(INSTANCE_RECORD *ins, unsigned slotId, bool fromBeginning,
                           unsigned offset, int *type, void **value)
{
  INSTANCE_SLOT *sp = ObjectSlotById(ins, slotId);
  if (sp == NULL) {
    *type = SYMBOL;
    *value = VORLAFalseSymbol;
    return;
  }
  // From the end, offset 0 is the last field: with five fields and offset 1 the position is 5 - 1
  // - 1 = 3, the fourth field.
  long pos = fromBeginning ? (long) offset : SlotLength(sp) - (long) offset - 1;
  SlotFieldAt(sp, pos, type, value);
}

void SingleSlotValue(INSTANCE_RECORD *ins, unsigned slotId, int *type, void **value)
{
  INSTANCE_SLOT *sp = ObjectSlotById(ins, slotId);
  if (sp == NULL) {
    *type = SYMBOL;
    *value = VORLAFalseSymbol;
    return;
  }
  *type = (int) sp->type;
  *value = sp->value;
}

// Finds the field that a pattern index (1-based) stands for once the multifields before it are
// expanded. Markers of one slot must be adjacent in the list, since the scan stops at the first
// marker of another slot. Names are matched by pointer.
void LocateMarkedField(struct multifieldMarker *markers, INSTANCE_SLOT *sp, unsigned fieldIndex,
                       DATA_OBJECT *result)
{
  void *slotName = sp->desc->slotName->name;
  while ((markers != NULL) && (markers->where.whichSlot != slotName)) markers = markers->next;
  long position = (long) fieldIndex, length = -1;
  for (; (markers != NULL) && (markers->where.whichSlot == slotName); markers = markers->next) {
    if (markers->whichField < fieldIndex) {
      // A multifield of k fields takes up one pattern index, so it shifts later fields by k - 1,
      // which is end minus start. For ($?x ?y $?z) with two fields in $?x, index 2 becomes
      // position 2 + 1 = 3. An empty stretch has its end one below its start and shifts by -1.
      position += markers->endPosition - markers->startPosition;
    } else if (markers->whichField == fieldIndex) {
      length = markers->endPosition - markers->startPosition + 1;
      break;
    }
  }
  // No marker had this index, so it is a single field. The test uses -1 as the unset value because
  // 0 is a proper length for an empty multifield.
  if (length < 0) {
    int t;
    void *v;
    SlotFieldAt(sp, position - 1, &t, &v);
    result->type = (unsigned short) t;
    result->value = v;
    return;
  }
  result->type = MULTIFIELD;
  result->value = sp->value;
  // Converts the 1-based position to 0-based inclusive bounds: position 4 with length 1 gives 3 to
  // 3, and with length 0 gives 3 to 2, an empty stretch.
  result->begin = position - 1;
  result->end = position + length - 2;
}

void FetchSlotValueByMarkers(DATA_OBJECT *result, INSTANCE_RECORD *ins,
                             struct multifieldMarker *markers, const unsigned char *b)
{
  // This must come first: in an instance fetch the slot id bytes were left at zero and don't name
  // a slot.
  if (ObjectTestFlag(b[OBJ_GET_SLOT_VAR1_FLAGS], OBJ_GET_SLOT_VAR1_INSTANCE_BIT)) {
    result->type = INSTANCE_ADDRESS;
    result->value = ins;
    return;
  }
  unsigned id = Word15(b + OBJ_GET_SLOT_ID);
  // The is-a and name ids are answered from the instance itself, before the slot lookup and before
  // the whole-slot bit, which is also set for such nodes when they stand alone.
  if (id == ISA_ID) {
    result->type = SYMBOL;
    result->value = ins->cls->header.name;
    return;
  }
  if (id == NAME_ID) {
    result->type = INSTANCE_NAME;
    result->value = ins->name;
    return;
  }
  INSTANCE_SLOT *sp = ObjectSlotById(ins, id);
  if (sp == NULL) {
    SetNil(result);
    return;
  }
  if (ObjectTestFlag(b[OBJ_GET_SLOT_VAR1_FLAGS], OBJ_GET_SLOT_VAR1_WHOLE_SLOT_BIT)) {
    SetSlotWhole(sp, result);
    return;
  }
  LocateMarkedField(markers, sp, b[OBJ_GET_SLOT_VAR1_FIELD], result);
}

void FetchSlotValueByOffset(DATA_OBJECT *result, INSTANCE_RECORD *ins, const unsigned char *b)
{
  INSTANCE_SLOT *sp = ObjectSlotById(ins, Word15(b + OBJ_GET_SLOT_ID));
  if (sp == NULL) {
    SetNil(result);
    return;
  }
  bool fromBeginning = Bit15(b + OBJ_GET_SLOT_ID);
  bool fromEnd = ObjectTestFieldFlag(b[OBJ_GET_SLOT_VAR2_BEFORE]) != 0;
  unsigned begin = ObjectTestFieldOffset(b[OBJ_GET_SLOT_VAR2_BEFORE]);
  unsigned end = ObjectTestFieldOffset(b[OBJ_GET_SLOT_VAR2_AFTER]);
  // Both flags mean a multifield stretch, running from begin to length - end - 1. With six fields,
  // begin 1 and end 2 the bounds are 1 to 3.
  if (fromBeginning && fromEnd) {
    result->type = MULTIFIELD;
    if (sp->type == MULTIFIELD) {
      result->value = sp->value;
      result->begin = (long) begin;
      result->end = (long) GetMFLength(sp->value) - (long) end - 1;
    } else {
      /* A single value standing for a multifield stretch. */
      struct multifield *mf = (struct multifield *) CreateMultifield(1L);
      SetMFType(mf, 0, sp->type);
      SetMFValue(mf, 0, sp->value);
      result->value = mf;
      result->begin = 0;
      result->end = 0;
    }
    return;
  }
  int t;
  void *v;
  // Only one of the two offsets counts for a single field, as chosen by the slot word's flag. From
  // the end, four fields with offset 1 give position 2.
  SlotFieldAt(sp, fromBeginning ? (long) begin : SlotLength(sp) - (long) end - 1, &t, &v);
  result->type = (unsigned short) t;
  result->value = v;
}

/* The instance of the pattern whose number (1-based) is the record's byte
   at patternAt. */
inline INSTANCE_RECORD *PatternInstance(const unsigned char *b, int patternAt)
{
  return FindBoundInstance((unsigned) b[patternAt] - 1, NULL);
}

BOOLEAN PNGetVar1(void *theValue, DATA_OBJECT *result)
{
  FetchSlotValueByMarkers(result, CurrentPatternObject, CurrentPatternObjectMarks, Rec(theValue));
  return TRUE;
}

BOOLEAN PNGetVar2(void *theValue, DATA_OBJECT *result)
{
  FetchSlotValueByOffset(result, CurrentPatternObject, Rec(theValue));
  return TRUE;
}

BOOLEAN JNGetVar1(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  struct multifieldMarker *markers;
  // The markers come from the same match as the instance, since the lengths of its multifields
  // belong to that one match.
  INSTANCE_RECORD *ins = FindBoundInstance((unsigned) b[OBJ_GET_SLOT_JNVAR1_PATTERN] - 1, &markers);
  FetchSlotValueByMarkers(result, ins, markers, b);
  return TRUE;
}

BOOLEAN JNGetVar2(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  INSTANCE_RECORD *ins = PatternInstance(b, OBJ_GET_SLOT_JNVAR2_PATTERN);
  FetchSlotValueByOffset(result, ins, b);
  return TRUE;
}

// Passes when the current slot has at least the recorded minimum of fields, or exactly that many
// if the word's flag is set. A minimum of 2 accepts lengths 2 and 3 without the flag, but only 2
// with it.
BOOLEAN SlotLengthTest(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  long minimum = (long) Word15(b + OBJ_SLOT_LENGTH_MINIMUM);
  if (CurrentObjectSlotLength < minimum) return SetTruth(result, false);
  if (Bit15(b + OBJ_SLOT_LENGTH_MINIMUM) && (CurrentObjectSlotLength > minimum)) return SetTruth(result, false);
  return SetTruth(result, true);
}

BOOLEAN PNConstantTest(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  unsigned char flags = b[OBJ_PN_CONSTANT_FLAGS];
  bool pass = ObjectConstantTestPassBit(b) != 0;
  bool fail = ObjectTestFlag(flags, OBJ_PN_CONSTANT_FAIL_BIT) != 0;
  // In the fetch form the list holds the fetch and then the constant; otherwise it holds the
  // constant alone.
  struct expr *arg = CurrentExpression->argList;
  int t;
  void *v;
  if (ObjectTestFlag(flags, OBJ_PN_CONSTANT_FETCH_BIT)) {
    DATA_OBJECT fetched;
    // Evaluating the argument can move CurrentExpression, so it is put back before the test goes
    // on.
    struct expr *save = CurrentExpression;
    EvaluateExpression(arg, &fetched);
    CurrentExpression = save;
    arg = arg->nextArg;
    // A multifield can't equal a single constant, so it gets the answer for unequal values, which
    // is true for a negated test.
    if (fetched.type == MULTIFIELD) return SetTruth(result, fail);
    t = fetched.type;
    v = fetched.value;
  } else if ((CurrentPatternObjectSlot != NULL) && (CurrentPatternObjectSlot->type == MULTIFIELD)) {
    unsigned off = ObjectTestFieldOffset(b[OBJ_PN_CONSTANT_FIELD]);
    long pos = ObjectTestFlag(flags, OBJ_PN_CONSTANT_FROM_START_BIT) ? (long) off
                                                                     : CurrentObjectSlotLength - (long) off - 1;
    SlotFieldAt(CurrentPatternObjectSlot, pos, &t, &v);
  } else if (CurrentPatternObjectSlot != NULL) {
    t = (int) CurrentPatternObjectSlot->type;
    v = CurrentPatternObjectSlot->value;
  } else {
    // Without a current slot there is nothing to compare, and the outcome is that of unequal
    // values.
    return SetTruth(result, fail);
  }
  // Type and value pointer must both match; contents are not examined, so this relies on equal
  // atoms sharing one pointer.
  bool equal = (t == arg->type) && (v == arg->value);
  return SetTruth(result, equal ? pass : fail);
}

// Shared by the comparisons that keep the pass and fail answers in the flags of their two slot
// words. JNCmp2 keeps its fail bit elsewhere and can't use it.
BOOLEAN Compare(DATA_OBJECT *result, const unsigned char *b, int t1, void *v1, int t2, void *v2)
{
  bool equal = (t1 == t2) && (v1 == v2);
  return SetTruth(result, equal ? Bit15(b + OBJ_CMP_PASS_WORD) : Bit15(b + OBJ_CMP_FAIL_WORD));
}

/* The field of a multifield slot of ins that a comparison names by the
   slot word at slotAt and the field byte at fieldAt. */
inline void NamedField(INSTANCE_RECORD *ins, const unsigned char *b, int slotAt, int fieldAt, int *type,
                       void **value)
{
  FieldOfMultifieldSlot(ins, Word15(b + slotAt), ObjectTestFieldFlag(b[fieldAt]),
                        ObjectTestFieldOffset(b[fieldAt]), type, value);
}

BOOLEAN PNCmp1(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  int t1, t2;
  void *v1, *v2;
  SingleSlotValue(CurrentPatternObject, Word15(b + OBJ_JN_CMP1_RIGHT_SLOT), &t1, &v1);
  SingleSlotValue(CurrentPatternObject, Word15(b + OBJ_JN_CMP1_LEFT_SLOT), &t2, &v2);
  return Compare(result, b, t1, v1, t2, v2);
}

BOOLEAN JNCmp1(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  int t1, t2;
  void *v1, *v2;
  SingleSlotValue(PatternInstance(b, OBJ_JN_CMP1_RIGHT_PATTERN), Word15(b + OBJ_JN_CMP1_RIGHT_SLOT), &t1, &v1);
  SingleSlotValue(PatternInstance(b, OBJ_JN_CMP1_LEFT_PATTERN), Word15(b + OBJ_JN_CMP1_LEFT_SLOT), &t2, &v2);
  return Compare(result, b, t1, v1, t2, v2);
}

BOOLEAN PNCmp2(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  int t1, t2;
  void *v1, *v2;
  NamedField(CurrentPatternObject, b, OBJ_CMP2_MULTI_SLOT, OBJ_PN_CMP2_FIELD, &t1, &v1);
  SingleSlotValue(CurrentPatternObject, Word15(b + OBJ_CMP2_SINGLE_SLOT), &t2, &v2);
  return Compare(result, b, t1, v1, t2, v2);
}

/* Here the field's from-start bit is the single-field slot word's flag and
   the field byte's flag is the bit answered when the values differ. */
BOOLEAN JNCmp2(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  int t1, t2;
  void *v1, *v2;
  // Passing the single slot word's flag as the from-start argument is deliberate, and is why
  // NamedField, which takes it from the field byte, isn't used here.
  FieldOfMultifieldSlot(PatternInstance(b, OBJ_JN_CMP2_MULTI_PATTERN), Word15(b + OBJ_CMP2_MULTI_SLOT),
                        Bit15(b + OBJ_CMP2_SINGLE_SLOT), ObjectTestFieldOffset(b[OBJ_JN_CMP2_FIELD]), &t1, &v1);
  SingleSlotValue(PatternInstance(b, OBJ_JN_CMP2_SINGLE_PATTERN), Word15(b + OBJ_CMP2_SINGLE_SLOT), &t2, &v2);
  bool equal = (t1 == t2) && (v1 == v2);
  return SetTruth(result, equal ? Bit15(b + OBJ_CMP2_MULTI_SLOT)
                                : (ObjectTestFieldFlag(b[OBJ_JN_CMP2_FIELD]) != 0));
}

BOOLEAN PNCmp3(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  int t1, t2;
  void *v1, *v2;
  NamedField(CurrentPatternObject, b, OBJ_CMP3_RIGHT_SLOT, OBJ_PN_CMP3_RIGHT_FIELD, &t1, &v1);
  NamedField(CurrentPatternObject, b, OBJ_CMP3_LEFT_SLOT, OBJ_PN_CMP3_LEFT_FIELD, &t2, &v2);
  return Compare(result, b, t1, v1, t2, v2);
}

BOOLEAN JNCmp3(void *theValue, DATA_OBJECT *result)
{
  const unsigned char *b = Rec(theValue);
  int t1, t2;
  void *v1, *v2;
  NamedField(PatternInstance(b, OBJ_JN_CMP3_RIGHT_PATTERN), b, OBJ_CMP3_RIGHT_SLOT, OBJ_JN_CMP3_RIGHT_FIELD, &t1,
             &v1);
  NamedField(PatternInstance(b, OBJ_JN_CMP3_LEFT_PATTERN), b, OBJ_CMP3_LEFT_SLOT, OBJ_JN_CMP3_LEFT_FIELD, &t2, &v2);
  return Compare(result, b, t1, v1, t2, v2);
}

void NoPrint(const char *, void *) {}

// The initializer is positional, so its order has to follow struct entityRecord. Value fetches and
// the length test get complexity 0, constant tests and comparisons 1.
#define OBJ_RECORD(NAME, TYPE, EVAL, COMPLEXITY)                                                 \
  struct entityRecord NAME = {TYPE, 0, 1, COMPLEXITY, NoPrint, NoPrint, NULL, EVAL, NULL, NULL, \
                              NULL, NULL, NULL, NULL, NULL}

OBJ_RECORD(ObjectGVInfo1, OBJ_GET_SLOT_PNVAR1, PNGetVar1, 0);
OBJ_RECORD(ObjectGVInfo2, OBJ_GET_SLOT_PNVAR2, PNGetVar2, 0);
OBJ_RECORD(ObjectGVInfo3, OBJ_GET_SLOT_JNVAR1, JNGetVar1, 0);
OBJ_RECORD(ObjectGVInfo4, OBJ_GET_SLOT_JNVAR2, JNGetVar2, 0);
OBJ_RECORD(ObjectLengthInfo, OBJ_SLOT_LENGTH, SlotLengthTest, 0);
OBJ_RECORD(ObjectConstantInfo, OBJ_PN_CONSTANT, PNConstantTest, 1);
OBJ_RECORD(ObjectCmp1Info, OBJ_PN_CMP1, PNCmp1, 1);
// The numbers in these record names don't match those of the evaluators: odd ones are pattern
// forms and even ones join forms, so ObjectCmp2Info runs JNCmp1 and ObjectCmp3Info runs PNCmp2.
OBJ_RECORD(ObjectCmp2Info, OBJ_JN_CMP1, JNCmp1, 1);
OBJ_RECORD(ObjectCmp3Info, OBJ_PN_CMP2, PNCmp2, 1);
OBJ_RECORD(ObjectCmp4Info, OBJ_JN_CMP2, JNCmp2, 1);
OBJ_RECORD(ObjectCmp5Info, OBJ_PN_CMP3, PNCmp3, 1);
OBJ_RECORD(ObjectCmp6Info, OBJ_JN_CMP3, JNCmp3, 1);

}  // namespace

extern "C" {

INSTANCE_SLOT *ObjectSlotById(INSTANCE_RECORD *ins, unsigned slotId)
{
  DEFCLASS *cls = ins->cls;
  /* A deleted instance whose matches are still being withdrawn. */
  if (ins->slotAddresses == NULL) return NULL;
  // Checks the id against the class's largest one before it is used as an index; the bound itself
  // is a legal id.
  if ((slotId > cls->maxSlotNameId) || (cls->slotIndexByName == NULL)) return NULL;
  unsigned idx = cls->slotIndexByName[slotId];
  // Table entries are 1-based so that 0 can mean the class has no such slot; entry 3 refers to
  // slotAddresses[2].
  if (idx == 0) return NULL;
  // Outside join operations a basis value, where one has been stored, takes precedence over the
  // slot's present value. During a join the present value is always used.
  if ((ins->basisSlots != NULL) && !JoinOperationInProgress && (ins->basisSlots[idx - 1].value != NULL))
    return &ins->basisSlots[idx - 1];
  return ins->slotAddresses[idx - 1];
}

// Takes a 0-based pattern index and, if asked, also hands back the markers of that match. A caller
// must pass the index of a pattern that is already bound, because the match is used without a
// check.
INSTANCE_RECORD *FindBoundInstance(unsigned patternIndex, struct multifieldMarker **markers)
{
  struct alphaMatch *am;
  // While a join is evaluated, the newest pattern's match isn't in the left binds yet but alone in
  // the right ones. At join depth 3, index 2 reads the right binds and indices 0 and 1 the left.
  if ((GlobalRHSBinds != NULL) && (GlobalJoin != NULL) && (GlobalJoin->depth == patternIndex + 1))
    am = GlobalRHSBinds->binds[0].gm.theMatch;
  else
    am = GlobalLHSBinds->binds[patternIndex].gm.theMatch;
  if (markers != NULL) *markers = am->markers;
  return (INSTANCE_RECORD *) am->matchingItem;
}

void *ObjectJoinSlotValueOf(void *ins, unsigned slotId, int *type)
{
  int t;
  void *v;
  SingleSlotValue((INSTANCE_RECORD *) ins, slotId, &t, &v);
  *type = t;
  return v;
}

void InstallObjectPrimitives(void)
{
  // Hands the slot reader over through a function pointer, so code outside can get slot values
  // without knowing the instance layout. A slot that isn't found reads as the symbol FALSE.
  ObjectJoinSlotValue = ObjectJoinSlotValueOf;
  InstallPrimitive(&ObjectGVInfo3, OBJ_GET_SLOT_JNVAR1);
  InstallPrimitive(&ObjectGVInfo4, OBJ_GET_SLOT_JNVAR2);
  InstallPrimitive(&ObjectGVInfo1, OBJ_GET_SLOT_PNVAR1);
  InstallPrimitive(&ObjectGVInfo2, OBJ_GET_SLOT_PNVAR2);
  InstallPrimitive(&ObjectConstantInfo, OBJ_PN_CONSTANT);
  InstallPrimitive(&ObjectLengthInfo, OBJ_SLOT_LENGTH);
  InstallPrimitive(&ObjectCmp1Info, OBJ_PN_CMP1);
  InstallPrimitive(&ObjectCmp3Info, OBJ_PN_CMP2);
  InstallPrimitive(&ObjectCmp5Info, OBJ_PN_CMP3);
  InstallPrimitive(&ObjectCmp2Info, OBJ_JN_CMP1);
  InstallPrimitive(&ObjectCmp4Info, OBJ_JN_CMP2);
  InstallPrimitive(&ObjectCmp6Info, OBJ_JN_CMP3);
}

void ReplaceGetJNObjectValue(struct expr *theItem, struct lhsParseNode *theNode)
{
  Rewrite(theItem, MakeSlotValueFetch(true, theNode));
}

struct expr *GenGetJNObjectValue(struct lhsParseNode *theNode) { return MakeSlotValueFetch(true, theNode); }

struct expr *ObjectJNVariableComparison(struct lhsParseNode *selfNode, struct lhsParseNode *referringNode)
{
  return MakeSlotComparisonTest(true, selfNode, referringNode);
}

void ReplaceGetPNObjectValue(struct expr *theItem, struct lhsParseNode *theNode)
{
  Rewrite(theItem, MakeSlotValueFetch(false, theNode));
}

struct expr *GenGetPNObjectValue(struct lhsParseNode *theNode) { return MakeSlotValueFetch(false, theNode); }

struct expr *ObjectPNVariableComparison(struct lhsParseNode *selfNode, struct lhsParseNode *referringNode)
{
  return MakeSlotComparisonTest(false, selfNode, referringNode);
}

struct expr *GenObjectPNConstantCompare(struct lhsParseNode *theNode)
{
  unsigned char b[OBJ_PN_CONSTANT_BYTES] = {0, 0};
  bool pass = !theNode->negated;
  if (!pass) b[OBJ_PN_CONSTANT_FLAGS] |= ObjectTestFlagMask(OBJ_PN_CONSTANT_FAIL_BIT);
  // Is-a, name and fields between multifields can't be read by a fixed offset, so their value has
  // to be computed by a nested fetch.
  bool general = (theNode->slotNumber == ISA_ID) || (theNode->slotNumber == NAME_ID) ||
                 (theNode->withinMultifieldSlot && (theNode->multifieldsBefore > 0) &&
                  (theNode->multifieldsAfter > 0));
  struct expr *arguments = GenConstant(theNode->type, theNode->value);
  unsigned offset = 0;
  if (general) {
    b[OBJ_PN_CONSTANT_FLAGS] |= ObjectTestFlagMask(OBJ_PN_CONSTANT_FETCH_BIT);
  } else if (!theNode->withinMultifieldSlot) {
    b[OBJ_PN_CONSTANT_FLAGS] |= ObjectTestFlagMask(OBJ_PN_CONSTANT_FROM_START_BIT);
  } else if (theNode->multifieldsBefore == 0) {
    b[OBJ_PN_CONSTANT_FLAGS] |= ObjectTestFlagMask(OBJ_PN_CONSTANT_FROM_START_BIT);
    offset = Offset(theNode->singlefieldsBefore);
  } else {
    offset = Offset(theNode->singlefieldsAfter);
  }
  // The pass bit shares the byte with the offset, while the fail bit sits in the flags byte. For a
  // negated constant in third place, offset is 2, pass 0 and fail 1.
  b[OBJ_PN_CONSTANT_FIELD] = ObjectTestFieldByte(offset, pass);
  if (general) {
    /* The slot's value is fetched in full and compared with the constant. */
    short saveType = theNode->type;
    // The fetch form is chosen by node type, and a constant's type is neither single-field nor
    // multifield. The node poses as a variable for that call only, then gets its type back.
    theNode->type = SINGLEFIELD_VARIABLE;
    struct expr *fetch = MakeSlotValueFetch(false, theNode);
    theNode->type = saveType;
    // The fetch goes in front of the constant because the evaluator takes the first argument as
    // the fetch and the next as the constant.
    fetch->nextArg = arguments;
    arguments = fetch;
  }
  struct expr *test = BitTest(OBJ_PN_CONSTANT, b, OBJ_PN_CONSTANT_BYTES);
  test->argList = arguments;
  return test;
}

void GenObjectLengthTest(struct lhsParseNode *theNode)
{
  // A multifield with no single field after it accepts any length, so a test would never reject
  // anything.
  if (IsMulti(theNode->type) && (theNode->singlefieldsAfter == 0)) return;
  // Counts this node and the single fields after it. For (?x ?y $?z) seen from ?x that is 1 + 1 =
  // 2 as a minimum; for (?x ?y) it is exactly 2, as no multifield follows. From $?x in ($?x ?y) it
  // is a minimum of 1.
  long minimum = theNode->singlefieldsAfter + (IsSingle(theNode->type) ? 1 : 0);
  bool exactly = IsSingle(theNode->type) && (theNode->multifieldsAfter == 0);
  unsigned char b[OBJ_SLOT_LENGTH_BYTES] = {0, 0};
  PutWord(b + OBJ_SLOT_LENGTH_MINIMUM, Checked(minimum, OBJ_MAX_LENGTH, "number of fields"), exactly);
  // The length test is combined ahead of the tests already on the node, so that it stands before
  // those that read fields.
  theNode->networkTest =
      CombineExpressions(BitTest(OBJ_SLOT_LENGTH, b, OBJ_SLOT_LENGTH_BYTES), theNode->networkTest);
}

void GenObjectZeroLengthTest(struct lhsParseNode *theNode)
{
  unsigned char b[OBJ_SLOT_LENGTH_BYTES] = {0, 0};
  // Minimum 0 with the exact flag lets only an empty slot through; without the flag every length
  // would pass.
  PutWord(b + OBJ_SLOT_LENGTH_MINIMUM, 0, true);
  theNode->networkTest =
      CombineExpressions(BitTest(OBJ_SLOT_LENGTH, b, OBJ_SLOT_LENGTH_BYTES), theNode->networkTest);
}

}  // extern "C"
