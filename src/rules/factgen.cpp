/*
 * factgen.cpp: the generators of the compact fact tests: fetches of slots
 * and multifield elements, comparisons of two fields, constant tests and
 * multifield slot length tests, in the pattern network and in the join
 * network. Each test is an expression node whose type selects its
 * evaluator and whose value is an interned bit string holding the test's
 * arguments; the bit layouts are stored as they are in images.
 */
#include "factgen.h"

#include <string.h>

#include "expressn.h"
#include "factrete.h"
#include "pattern.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"
#include "symbol.h"

extern "C" {

// Packs the arguments of each fact test into a bit string and wraps it in an expression node. A
// parse node is first sorted by how its field can be located: a whole slot, a fixed offset from
// one end of a multifield slot, or neither. SetBits then fills a zeroed buffer, Checked guards the
// width of most packed numbers, and BitTest interns the result. Comparisons that fit no packed
// layout become a PTR_EQ or PTR_NEQ call over two arguments. This flag is shared by all the
// generators: an oversized number sets it while generation carries on, and nothing here clears it,
// so callers have to look at it afterwards.
int FactNetworkOverflow = FALSE;

}

namespace {

// Bits are only ORed in, never cleared, so the buffer must start zeroed and a position must not be
// filled twice with different values. The lowest bit of the value goes first and fields may cross
// bytes: value 5 with width 3 at position 6 sets bit 6 of byte 0 and bit 0 of byte 1. Value bits
// beyond the width are dropped silently, which is why variable numbers pass through Checked first.
void SetBits(unsigned char *bytes, int position, int width, unsigned long value)
{
  for (int i = 0; i < width; i++) {
    int bit = position + i;
    if (value & (1UL << i)) bytes[bit / 8] |= (unsigned char) (1U << (bit % 8));
  }
}

/* A packed field that cannot hold its value refuses the rule. */
unsigned long Checked(long value, int width, const char *what)
{
  // Width 8 gives a limit of 255. The width must stay below the number of value bits in a long for
  // this shift to be valid.
  long limit = (1L << width) - 1;
  if ((value < 0) || (value > limit)) {
    // Only the first overflow is reported; later ones, while the flag is still set, just return 0.
    if (!FactNetworkOverflow) {
      PrintErrorMessage("FACTGEN", 1, TRUE, "The %s of a pattern exceeds the limit of %ld.\n",
                        what, (long) limit);
    }
    FactNetworkOverflow = TRUE;
    // Zero lets the caller finish packing and return a well-formed node, but its contents are
    // meaningless once the flag is set.
    return 0;
  }
  return (unsigned long) value;
}

// Only the first size bytes are interned, so a caller may use a four byte buffer for a shorter
// layout. The size must match the layout that belongs to the type.
struct expr *BitTest(int type, const unsigned char *bytes, unsigned size)
{
  return GenConstant(type, AddBitMap(bytes, size));
}

bool IsSingle(int type) { return (type == SINGLEFIELD_VARIABLE) || (type == SINGLEFIELD_WILDCARD); }
bool IsMulti(int type) { return (type == MULTIFIELD_VARIABLE) || (type == MULTIFIELD_WILDCARD); }

/* Form 2: a whole single-field slot; form 3: a field fixed from one end;
   form 1: anything else. */
int FetchForm(struct lhsParseNode *node, bool replaceGetfield)
{
  if (!node->withinMultifieldSlot && (replaceGetfield || (node->slotNumber > 0))) return 2;
  /* A pattern address is fetched as the fact itself. */
  if (!node->withinMultifieldSlot) return 1;
  // A single field has a fixed offset from the start if no multifield precedes it, or from the end
  // if exactly one precedes and none follows. In ($?x a ?y) the field ?y lies 0 from the end and a
  // lies 1 from it. In ($?x a $?y) the place of a varies, so it falls through to form 1.
  if (IsSingle(node->type) &&
      ((node->multifieldsBefore == 0) ||
       ((node->multifieldsBefore == 1) && (node->multifieldsAfter == 0))))
    return 3;
  // A multifield that is the only one in its slot is bounded by fixed counts on both sides.
  if (IsMulti(node->type) && (node->multifieldsBefore == 0) && (node->multifieldsAfter == 0))
    return 3;
  return 1;
}

// Writes only the end bits and offsets; the caller adds the slot and, in the join network, the
// pattern. One end bit marks a single field, both together mark a span.
void FillForm3(unsigned char *b, struct lhsParseNode *node)
{
  if (IsSingle(node->type)) {
    if (node->multifieldsBefore == 0) {
      SetBits(b, FACT_VAR3_FROM_START_BIT, 1, 1);
      SetBits(b, FACT_VAR3_BEFORE, FACT_CMP_OFFSET_WIDTH,
              Checked(node->singlefieldsBefore, FACT_CMP_OFFSET_WIDTH, "offset of a field"));
    } else {
      SetBits(b, FACT_VAR3_FROM_END_BIT, 1, 1);
      SetBits(b, FACT_VAR3_AFTER, FACT_CMP_OFFSET_WIDTH,
              Checked(node->singlefieldsAfter, FACT_CMP_OFFSET_WIDTH, "offset of a field"));
    }
  } else {
    // For $?x in (a $?x b c) this stores 1 field before and 2 after, with both end bits set.
    SetBits(b, FACT_VAR3_FROM_START_BIT, 1, 1);
    SetBits(b, FACT_VAR3_FROM_END_BIT, 1, 1);
    SetBits(b, FACT_VAR3_BEFORE, FACT_CMP_OFFSET_WIDTH,
            Checked(node->singlefieldsBefore, FACT_CMP_OFFSET_WIDTH, "offset of a field"));
    SetBits(b, FACT_VAR3_AFTER, FACT_CMP_OFFSET_WIDTH,
            Checked(node->singlefieldsAfter, FACT_CMP_OFFSET_WIDTH, "offset of a field"));
  }
}

/* A packed 0-based slot, field or pattern number. */
void SetIndex(unsigned char *b, int position, long value, const char *what)
{
  SetBits(b, position, FACT_FETCH_INDEX_WIDTH, Checked(value, FACT_FETCH_INDEX_WIDTH, what));
}

// The bit position of the field number is a parameter because the pattern and join layouts differ
// there. A slot number of zero or less selects the fact address, and an index of zero or less the
// whole slot; the numbers left unset stay zero. Slot and index count from 1 in the node and from 0
// in the bits.
void FillForm1(unsigned char *b, struct lhsParseNode *node, int fieldBit)
{
  if (node->slotNumber <= 0) {
    SetBits(b, FACT_VAR1_ADDRESS_BIT, 1, 1);
  } else if (node->index <= 0) {
    SetBits(b, FACT_VAR1_WHOLE_SLOT_BIT, 1, 1);
    SetIndex(b, FACT_VAR1_SLOT, node->slotNumber - 1, "slot index");
  } else {
    SetIndex(b, FACT_VAR1_SLOT, node->slotNumber - 1, "slot index");
    SetIndex(b, fieldBit, node->index - 1, "field index");
  }
}

// Fetches from the fact being matched, so no pattern number is packed. The flag replaceGetfield
// only affects the choice of form, making every node outside a multifield slot take form 2.
struct expr *PNFetch(struct lhsParseNode *node, bool replaceGetfield)
{
  unsigned char b[4] = {0, 0, 0, 0};
  switch (FetchForm(node, replaceGetfield)) {
    case 2:
      SetIndex(b, FACT_PN_VAR2_SLOT, node->slotNumber - 1, "slot index");
      return BitTest(FACT_PN_VAR2, b, FACT_PN_VAR2_BYTES);
    case 3:
      FillForm3(b, node);
      SetIndex(b, FACT_PN_VAR3_SLOT, node->slotNumber - 1, "slot index");
      return BitTest(FACT_PN_VAR3, b, FACT_PN_VAR3_BYTES);
    default:
      FillForm1(b, node, FACT_PN_VAR1_FIELD);
      return BitTest(FACT_PN_VAR1, b, FACT_PN_VAR1_BYTES);
  }
}

struct expr *JNFetch(struct lhsParseNode *node)
{
  unsigned char b[4] = {0, 0, 0, 0};
  // Fetches store the pattern number less one, whereas the packed join comparisons store it
  // unchanged. Keep the two conventions apart when changing either layout.
  unsigned long pattern = Checked(node->pattern - 1, FACT_FETCH_INDEX_WIDTH, "pattern number");
  switch (FetchForm(node, false)) {
    case 2:
      SetBits(b, FACT_JN_VAR2_PATTERN, FACT_FETCH_INDEX_WIDTH, pattern);
      SetIndex(b, FACT_JN_VAR2_SLOT, node->slotNumber - 1, "slot index");
      return BitTest(FACT_JN_VAR2, b, FACT_JN_VAR2_BYTES);
    case 3:
      FillForm3(b, node);
      SetBits(b, FACT_JN_VAR3_PATTERN, FACT_FETCH_INDEX_WIDTH, pattern);
      SetIndex(b, FACT_JN_VAR3_SLOT, node->slotNumber - 1, "slot index");
      return BitTest(FACT_JN_VAR3, b, FACT_JN_VAR3_BYTES);
    default:
      FillForm1(b, node, FACT_JN_VAR1_FIELD);
      SetBits(b, FACT_JN_VAR1_PATTERN, FACT_FETCH_INDEX_WIDTH, pattern);
      return BitTest(FACT_JN_VAR1, b, FACT_JN_VAR1_BYTES);
  }
}

// Overwrites the target in place and leaves its nextArg alone, so it keeps its position in an
// argument list. The made node is given back here and must not be used afterwards. Both callers
// pass fetch nodes to which no arguments were attached.
void Rewrite(struct expr *target, struct expr *made)
{
  target->type = made->type;
  target->value = made->value;
  target->argList = made->argList;
  ReturnExpression(made);
}

// The slot number test keeps out pattern addresses, which have no slot to compare.
bool WholeSingleSlot(struct lhsParseNode *n)
{
  return !n->withinMultifieldSlot && (n->slotNumber > 0);
}

// Despite the name, this also accepts fields fixed from the start. It is the same position rule
// that FetchForm applies to single fields, but without looking at the node type, so constants can
// use it too.
bool FixedFromEnd(struct lhsParseNode *n)
{
  return (n->multifieldsBefore == 0) || ((n->multifieldsBefore == 1) && (n->multifieldsAfter == 0));
}

}  // namespace

extern "C" {

// Runs Checked purely for its effect on the flag and discards the numbers; no test is built. The
// result is the shared flag, so it is also true if an overflow was recorded before this call.
int CheckFactPatternLimits(struct lhsParseNode *ces)
{
  for (struct lhsParseNode *ce = ces; ce != NULL; ce = ce->bottom) {
    // Fact patterns are recognised by their constant generator, so patterns of other kinds are
    // skipped.
    if ((ce->type != PATTERN_CE) || (ce->patternType == NULL) ||
        (ce->patternType->genPNConstant != FactGenPNConstant))
      continue;
    for (struct lhsParseNode *f = ce->right; f != NULL; f = f->right) {
      struct lhsParseNode *fields = f->multifieldSlot ? f->bottom : f;
      // Fields of a multifield slot are chained through right below the slot node; for any other
      // slot the loop runs once, on the node itself.
      for (struct lhsParseNode *n = fields; n != NULL; n = f->multifieldSlot ? n->right : NULL) {
        // The index is checked unreduced, so 255 is the highest accepted, although FillForm1 packs
        // it less one. Indexes of zero or less are skipped because Checked refuses negative
        // numbers.
        if (n->index > 0) Checked(n->index, 8, "field index");
        Checked((n->slotNumber > 0) ? n->slotNumber - 1 : 0, 8, "slot index");
        Checked(n->singlefieldsAfter, 8, "number of fields after a field");
      }
    }
  }
  return FactNetworkOverflow;
}

// Chooses among a whole slot test, a fixed offset test and a general call. In the packed forms
// negation is expressed by leaving the pass bit clear, and the constant becomes the node's only
// argument.
struct expr *FactGenPNConstant(struct lhsParseNode *node)
{
  unsigned char b[4] = {0, 0, 0, 0};
  struct expr *test;
  if (!node->withinMultifieldSlot) {
    SetBits(b, FACT_CONSTANT_PASS_BIT, 1, node->negated ? 0 : 1);
    SetIndex(b, FACT_PN_CONSTANT1_SLOT, node->slotNumber - 1, "slot index");
    test = BitTest(FACT_PN_CONSTANT1, b, FACT_PN_CONSTANT1_BYTES);
  } else if (FixedFromEnd(node)) {
    SetBits(b, FACT_CONSTANT_PASS_BIT, 1, node->negated ? 0 : 1);
    if (node->multifieldsBefore == 0) {
      SetBits(b, FACT_PN_CONSTANT2_FROM_START_BIT, 1, 1);
      SetIndex(b, FACT_PN_CONSTANT2_OFFSET, node->singlefieldsBefore, "offset of a field");
    } else {
      SetIndex(b, FACT_PN_CONSTANT2_OFFSET, node->singlefieldsAfter, "offset of a field");
    }
    SetIndex(b, FACT_PN_CONSTANT2_SLOT, node->slotNumber - 1, "slot index");
    test = BitTest(FACT_PN_CONSTANT2, b, FACT_PN_CONSTANT2_BYTES);
  } else {
    short saveType = node->type;
    node->type = SINGLEFIELD_VARIABLE;
    struct expr *fetch = FactGenGetfield(node);
    // The type has to be restored before the next statement, which builds the constant from it.
    node->type = saveType;
    fetch->nextArg = GenConstant(node->type, node->value);
    test = GenConstant(FUNCTION_CALL, node->negated ? PTR_NEQ : PTR_EQ);
    test->argList = fetch;
    // Returns early because the shared ending would replace the argument list holding the fetch
    // and the constant.
    return test;
  }
  test->argList = GenConstant(node->type, node->value);
  return test;
}

struct expr *FactGenGetfield(struct lhsParseNode *node) { return PNFetch(node, false); }

struct expr *FactGenGetvar(struct lhsParseNode *node) { return JNFetch(node); }

void FactReplaceGetfield(struct expr *theItem, struct lhsParseNode *node)
{
  Rewrite(theItem, PNFetch(node, true));
}

void FactReplaceGetvar(struct expr *theItem, struct lhsParseNode *node)
{
  Rewrite(theItem, JNFetch(node));
}

namespace {

/* The opening of a packed comparison: the bit answered by the outcome the
   test wants and the slot of the fact being matched. */
void SetComparisonHead(unsigned char *b, struct lhsParseNode *self)
{
  SetBits(b, self->negated ? FACT_CMP_FAIL_BIT : FACT_CMP_PASS_BIT, 1, 1);
  SetBits(b, FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH,
          Checked(self->slotNumber - 1, FACT_CMP_SLOT_WIDTH, "slot index"));
}

/* A field at a fixed position of a multifield slot: its offset from the
   start (with the from-start bit) when nothing variable comes before it,
   else from the end. */
void SetFieldPosition(unsigned char *b, int fromStartBit, int offsetBit, struct lhsParseNode *n)
{
  if (n->multifieldsBefore == 0) {
    SetBits(b, fromStartBit, 1, 1);
    SetBits(b, offsetBit, FACT_CMP_OFFSET_WIDTH,
            Checked(n->singlefieldsBefore, FACT_CMP_OFFSET_WIDTH, "offset of a field"));
  } else {
    SetBits(b, offsetBit, FACT_CMP_OFFSET_WIDTH,
            Checked(n->singlefieldsAfter, FACT_CMP_OFFSET_WIDTH, "offset of a field"));
  }
}

}  // namespace

// Both fields belong to the same fact, so the packed form needs two slot numbers and no pattern.
// Any other pairing becomes a call whose two arguments are fetches linked through nextArg, with
// negation choosing the function.
struct expr *FactPNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring)
{
  if (WholeSingleSlot(self) && WholeSingleSlot(referring)) {
    unsigned char b[FACT_PN_CMP1_BYTES] = {0, 0};
    SetComparisonHead(b, self);
    SetBits(b, FACT_PN_CMP1_OTHER_SLOT, FACT_CMP_SLOT_WIDTH,
            Checked(referring->slotNumber - 1, FACT_CMP_SLOT_WIDTH, "slot index"));
    return BitTest(FACT_PN_CMP1, b, FACT_PN_CMP1_BYTES);
  }
  struct expr *a = FactGenGetfield(self);
  a->nextArg = FactGenGetfield(referring);
  struct expr *call = GenConstant(FUNCTION_CALL, self->negated ? PTR_NEQ : PTR_EQ);
  call->argList = a;
  return call;
}

// Tries the narrowest layout first: two whole slots, then two single fields at fixed positions,
// then a call over two join fetches. In the packed layouts self supplies the slot of the fact
// being matched, and referring supplies the pattern and slot on the left.
struct expr *FactJNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring)
{
  if (WholeSingleSlot(self) && WholeSingleSlot(referring)) {
    unsigned char b[FACT_JN_CMP1_BYTES] = {0, 0, 0, 0};
    SetComparisonHead(b, self);
    SetBits(b, FACT_JN_CMP1_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH,
            Checked(referring->pattern, FACT_CMP_PATTERN_WIDTH, "pattern number"));
    // A negative index stores slot 0 directly, without going through Checked.
    SetBits(b, FACT_JN_CMP1_LEFT_SLOT, FACT_CMP_SLOT_WIDTH,
            (referring->index < 0) ? 0
                                   : Checked(referring->slotNumber - 1, FACT_CMP_SLOT_WIDTH, "slot index"));
    return BitTest(FACT_JN_CMP1, b, FACT_JN_CMP1_BYTES);
  }
  // Nothing here asks whether a node lies within a multifield slot, so a whole slot can be paired
  // with a multifield element. The rule for referring is looser than FixedFromEnd: several
  // multifields may precede it if none follows, since its offset from the end is still fixed.
  if ((self->type == SINGLEFIELD_VARIABLE) && (self->slotNumber > 0) && FixedFromEnd(self) &&
      (referring->type == SINGLEFIELD_VARIABLE) && (referring->slotNumber > 0) &&
      ((referring->multifieldsBefore == 0) || (referring->multifieldsAfter == 0))) {
    unsigned char b[FACT_JN_CMP2_BYTES] = {0, 0, 0, 0, 0, 0};
    SetComparisonHead(b, self);
    SetFieldPosition(b, FACT_JN_CMP2_FROM_START, FACT_JN_CMP2_OFFSET, self);
    SetBits(b, FACT_JN_CMP2_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH,
            Checked(referring->pattern, FACT_CMP_PATTERN_WIDTH, "pattern number"));
    SetBits(b, FACT_JN_CMP2_LEFT_SLOT, FACT_CMP_SLOT_WIDTH,
            (referring->index < 0) ? 0
                                   : Checked(referring->slotNumber - 1, FACT_CMP_SLOT_WIDTH, "slot index"));
    SetFieldPosition(b, FACT_JN_CMP2_LEFT_FROM_START, FACT_JN_CMP2_LEFT_OFFSET, referring);
    return BitTest(FACT_JN_CMP2, b, FACT_JN_CMP2_BYTES);
  }
  struct expr *a = FactGenGetvar(self);
  a->nextArg = FactGenGetvar(referring);
  struct expr *call = GenConstant(FUNCTION_CALL, self->negated ? PTR_NEQ : PTR_EQ);
  call->argList = a;
  return call;
}

// Counts only the node and what follows it, so the length describes the whole slot only when the
// node is its first field. A single field followed by two more gives a minimum of 3, exact if no
// multifield follows. A leading multifield followed by two single fields gives a minimum of 2, not
// exact.
struct expr *FactGenCheckLength(struct lhsParseNode *node)
{
  // A multifield with no single fields after it would have a minimum of 0, which any length meets,
  // so callers must accept NULL as meaning no test.
  if (!IsSingle(node->type) && (node->singlefieldsAfter == 0)) return NULL;
  unsigned char b[FACT_SLOT_LENGTH_BYTES] = {0, 0, 0};
  long minLength = IsSingle(node->type) ? node->singlefieldsAfter + 1 : node->singlefieldsAfter;
  SetIndex(b, FACT_SLOT_LENGTH_MINIMUM, minLength, "minimum length of a multifield slot");
  if (!IsMulti(node->type) && (node->multifieldsAfter == 0))
    SetBits(b, FACT_SLOT_LENGTH_EXACT_BIT, 1, 1);
  SetIndex(b, FACT_SLOT_LENGTH_SLOT, node->slotNumber - 1, "slot index");
  return BitTest(FACT_SLOT_LENGTH, b, FACT_SLOT_LENGTH_BYTES);
}

// The minimum stays at zero from the cleared buffer; together with the exact bit that describes an
// empty slot.
struct expr *FactGenCheckZeroLength(int slotNumber)
{
  unsigned char b[FACT_SLOT_LENGTH_BYTES] = {0, 0, 0};
  SetBits(b, FACT_SLOT_LENGTH_EXACT_BIT, 1, 1);
  SetIndex(b, FACT_SLOT_LENGTH_SLOT, slotNumber - 1, "slot index");
  return BitTest(FACT_SLOT_LENGTH, b, FACT_SLOT_LENGTH_BYTES);
}

}  // extern "C"
