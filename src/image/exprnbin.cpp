/*
 * exprnbin.cpp: expressions and constraint records in a binary image.
 * A node's value is written as the index of what it refers to: an atom of
 * the atom section, a function of the function table, or a record of a
 * kind's array for the node types the kinds register.
 */
#include "exprnbin.h"

#include "atombin.h"
#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "constrnt.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "factrete.h"
#include "objbin.h"
#include "object.h"
#include "objrtgen.h"
#include "insquery.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"
#include "rulebin.h"
#include "symbol.h"
#include "tmpltbin.h"
#include "tmpltdef.h"

#include <cstring>
#include <vector>

namespace {

/* An expression node record: its type, the index of its value, its first
   argument and its next sibling (-1 for none). */
constexpr BinaryField EXPRESSION_TYPE{0, BINARY_INT16_WIDTH};
constexpr BinaryField EXPRESSION_VALUE = BinaryFieldAfter(EXPRESSION_TYPE, BINARY_INT32_WIDTH);
constexpr BinaryField EXPRESSION_ARGUMENTS = BinaryFieldAfter(EXPRESSION_VALUE, BINARY_INT32_WIDTH);
constexpr BinaryField EXPRESSION_NEXT = BinaryFieldAfter(EXPRESSION_ARGUMENTS, BINARY_INT32_WIDTH);
constexpr long BSAVE_EXPRESSION_SIZE = (long) EXPRESSION_NEXT.End();
static_assert(BSAVE_EXPRESSION_SIZE == 14, "the expression node record is 14 bytes");

/* A constraint record: three bytes of flags (ConstraintFlags), then the
   expression indexes of its restriction list, value range and field count
   range, one after the other. */
constexpr BinaryField CONSTRAINT_FLAGS_0{0, BINARY_BYTE_WIDTH};
constexpr BinaryField CONSTRAINT_FLAGS_1 = BinaryFieldAfter(CONSTRAINT_FLAGS_0, BINARY_BYTE_WIDTH);
constexpr BinaryField CONSTRAINT_FLAGS_2 = BinaryFieldAfter(CONSTRAINT_FLAGS_1, BINARY_BYTE_WIDTH);
constexpr BinaryField CONSTRAINT_RESTRICTIONS = BinaryFieldAfter(CONSTRAINT_FLAGS_2, BINARY_INT32_WIDTH);
constexpr BinaryField CONSTRAINT_MIN_VALUE = BinaryFieldAfter(CONSTRAINT_RESTRICTIONS, BINARY_INT32_WIDTH);
constexpr BinaryField CONSTRAINT_MAX_VALUE = BinaryFieldAfter(CONSTRAINT_MIN_VALUE, BINARY_INT32_WIDTH);
constexpr BinaryField CONSTRAINT_MIN_FIELDS = BinaryFieldAfter(CONSTRAINT_MAX_VALUE, BINARY_INT32_WIDTH);
constexpr BinaryField CONSTRAINT_MAX_FIELDS = BinaryFieldAfter(CONSTRAINT_MIN_FIELDS, BINARY_INT32_WIDTH);
constexpr long BSAVE_CONSTRAINT_SIZE = (long) CONSTRAINT_MAX_FIELDS.End();
static_assert(BSAVE_CONSTRAINT_SIZE == 23, "the constraint record is 23 bytes");
/* The expressions of a constraint, in record order. */
constexpr BinaryField CONSTRAINT_EXPRESSIONS[] = {CONSTRAINT_RESTRICTIONS, CONSTRAINT_MIN_VALUE,
                                                  CONSTRAINT_MAX_VALUE, CONSTRAINT_MIN_FIELDS,
                                                  CONSTRAINT_MAX_FIELDS};

long CheckedExpressions = 0;
long CheckedConstraintRecords = 0;
const unsigned char *CheckedConstraintBytes = NULL;
/* The records of the expression section being checked, and which of them
   are an argument or a sibling of another. */
const unsigned char *CheckedExpressionRecords = NULL;
std::vector<char> CheckedLinkedNodes;

bool IsBitMapType(int type)
{
  return (type >= 0) && (type < MAXIMUM_PRIMITIVES) && (PrimitivesArray[type] != NULL) &&
         PrimitivesArray[type]->bitMap;
}

long BitMapIndex(void *atom)
{
  return (atom == NULL) ? -1L : (long) ((BITMAP_HN *) atom)->atomIndex;
}

long NodeValueIndex(struct expr *node)
{
  switch (node->type) {
    case FLOAT: return (long) ((FLOAT_HN *) node->value)->atomIndex;
    case INTEGER: return (long) ((INTEGER_HN *) node->value)->atomIndex;
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
    case GLOBAL_VARIABLE: return (long) ((SYMBOL_HN *) node->value)->atomIndex;
    case FUZZY_VALUE: return (long) ((FUZZY_VALUE_HN *) node->value)->atomIndex;
    case FUNCTION_CALL: return ((struct FunctionDefinition *) node->value)->bsaveIndex;
    case EXTERNAL_ADDRESS:
    case FACT_ADDRESS:
    case RVOID: return -1L;
    default: break;
  }
  if (BinaryExpressionTypeArray(node->type) != NULL) {
    return (node->value == NULL) ? -1L : BinaryExpressionTypeIndex(node->type, node->value);
  }
  if (IsBitMapType(node->type)) return BitMapIndex(node->value);
  return -1L;
}

bool IndexBelow(long index, long count) { return (index >= 0) && (index < count); }

bool ValueIndexValid(int type, long value)
{
  switch (type) {
    case FLOAT: return IndexBelow(value, CheckedAtomCount(BINARY_FLOATS));
    case INTEGER: return IndexBelow(value, CheckedAtomCount(BINARY_INTEGERS));
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
    case GLOBAL_VARIABLE: return IndexBelow(value, CheckedAtomCount(BINARY_SYMBOLS));
    case FUZZY_VALUE: return IndexBelow(value, CheckedAtomCount(BINARY_FUZZY_VALUES));
    case FUNCTION_CALL: return BloadCheckFunctionIndex(value) && (value >= 0);
    case EXTERNAL_ADDRESS:
    case FACT_ADDRESS:
    case RVOID: return true;
    default: break;
  }
  if (BinaryExpressionTypeArray(type) != NULL) return BloadCheckExpressionTypeIndex(type, value);
  if (IsBitMapType(type)) return (value == -1) || IndexBelow(value, CheckedAtomCount(BINARY_BITMAPS));
  /* These node kinds carry no value in an image: what they work on are
     their arguments. */
  switch (type) {
    case FACT_STORE_MULTIFIELD:
    case FUZZY_PN_TEST:
    case SINGLETON_EXPRESSION:
    case S_FUNCTION:
    case Z_FUNCTION:
    case PI_FUNCTION: return value == -1;
    default: return false;
  }
}

void *NodeValue(int type, long value)
{
  switch (type) {
    case FLOAT: IncrementFloatCount(FloatArray[value]); return FloatArray[value];
    case INTEGER: IncrementIntegerCount(IntegerArray[value]); return IntegerArray[value];
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
    case GLOBAL_VARIABLE: IncrementSymbolCount(SymbolArray[value]); return SymbolArray[value];
    case FUZZY_VALUE:
      IncrementFuzzyValueCount(FuzzyValueArray[value]);
      return FuzzyValueArray[value];
    case FUNCTION_CALL: return FunctionArray[value];
    case FACT_ADDRESS: IncrementFactCount(&DummyFact); return &DummyFact;
    case EXTERNAL_ADDRESS:
    case RVOID: return NULL;
    default: break;
  }
  struct BinaryArray *theArray = BinaryExpressionTypeArray(type);
  if (theArray != NULL) return BloadArrayElement(theArray, value);
  if (IsBitMapType(type) && (value >= 0)) {
    IncrementBitMapCount(BitMapArray[value]);
    return BitMapArray[value];
  }
  return NULL;
}

void ReleaseNodeValue(struct expr *node)
{
  if (node->value == NULL) return;
  switch (node->type) {
    case FLOAT: DecrementFloatCount(node->value); return;
    case INTEGER: DecrementIntegerCount(node->value); return;
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
    case GLOBAL_VARIABLE: DecrementSymbolCount(node->value); return;
    case FUZZY_VALUE: DecrementFuzzyValueCount(node->value); return;
    case FACT_ADDRESS: DecrementFactCount(node->value); return;
    default: break;
  }
  if ((BinaryExpressionTypeArray(node->type) == NULL) && IsBitMapType(node->type))
    DecrementBitMapCount(node->value);
}

void WriteExpressionNodes(struct expr *testPtr, FILE *file)
{
  for (; testPtr != NULL; testPtr = testPtr->nextArg) {
    long index = ExpressionCount++;
    BinaryPutInt16(file, testPtr->type);
    BinaryPutInt32(file, NodeValueIndex(testPtr));
    BinaryPutInt32(file, (testPtr->argList == NULL) ? -1L : index + 1);
    BinaryPutInt32(file, (testPtr->nextArg == NULL)
                             ? -1L
                             : index + 1 + ExpressionSize(testPtr->argList));
    WriteExpressionNodes(testPtr->argList, file);
  }
}

void RefreshExpression(const unsigned char *record, long index)
{
  struct expr *node = &ExpressionArray[index];
  node->type = (short) BinaryDecodeInt16(record, EXPRESSION_TYPE);
  node->value = NodeValue(node->type, BinaryDecodeInt32(record, EXPRESSION_VALUE));
  node->argList = BloadExpressionPointer(BinaryDecodeInt32(record, EXPRESSION_ARGUMENTS));
  node->nextArg = BloadExpressionPointer(BinaryDecodeInt32(record, EXPRESSION_NEXT));
}

/* ---- constraints ---- */

void ForEachConstraint(void (*action)(struct constraintRecord *, void *), void *context)
{
  if (ConstraintHashtable == NULL) return;
  for (int i = 0; i < SIZE_CONSTRAINT_HASH; i++) {
    for (struct constraintRecord *c = ConstraintHashtable[i]; c != NULL; c = c->next)
      (*action)(c, context);
  }
}

int ConstraintFlags(const struct constraintRecord *c, int which)
{
  if (which == 0) {
    return c->anyAllowed | (c->symbolsAllowed << 1) | (c->stringsAllowed << 2) |
           (c->floatsAllowed << 3) | (c->integersAllowed << 4) | (c->instanceNamesAllowed << 5) |
           (c->instanceAddressesAllowed << 6) | (c->externalAddressesAllowed << 7);
  }
  if (which == 1) {
    return c->factAddressesAllowed | (c->fuzzyValuesAllowed << 1) |
           (c->fuzzyValueRestriction << 2) | (c->anyRestriction << 3) |
           (c->symbolRestriction << 4) | (c->stringRestriction << 5) | (c->floatRestriction << 7);
  }
  return c->integerRestriction | (c->instanceNameRestriction << 1) |
         (c->multifieldsAllowed << 2) | (c->singlefieldsAllowed << 3);
}

void RefreshConstraint(const unsigned char *record, long index)
{
  struct constraintRecord *c = &ConstraintArray[index];
  int f0 = BinaryDecodeByte(record, CONSTRAINT_FLAGS_0), f1 = BinaryDecodeByte(record, CONSTRAINT_FLAGS_1),
      f2 = BinaryDecodeByte(record, CONSTRAINT_FLAGS_2);
  c->anyAllowed = f0 & 1;
  c->symbolsAllowed = (f0 >> 1) & 1;
  c->stringsAllowed = (f0 >> 2) & 1;
  c->floatsAllowed = (f0 >> 3) & 1;
  c->integersAllowed = (f0 >> 4) & 1;
  c->instanceNamesAllowed = (f0 >> 5) & 1;
  c->instanceAddressesAllowed = (f0 >> 6) & 1;
  c->externalAddressesAllowed = (f0 >> 7) & 1;
  c->factAddressesAllowed = f1 & 1;
  c->fuzzyValuesAllowed = (f1 >> 1) & 1;
  c->fuzzyValueRestriction = (f1 >> 2) & 1;
  c->anyRestriction = (f1 >> 3) & 1;
  c->symbolRestriction = (f1 >> 4) & 1;
  c->stringRestriction = (f1 >> 5) & 1;
  c->floatRestriction = (f1 >> 7) & 1;
  c->integerRestriction = f2 & 1;
  c->instanceNameRestriction = (f2 >> 1) & 1;
  c->multifieldsAllowed = (f2 >> 2) & 1;
  c->singlefieldsAllowed = (f2 >> 3) & 1;
  c->bsaveIndex = 0;
  c->restrictionList = BloadExpressionPointer(BinaryDecodeInt32(record, CONSTRAINT_RESTRICTIONS));
  c->minValue = BloadExpressionPointer(BinaryDecodeInt32(record, CONSTRAINT_MIN_VALUE));
  c->maxValue = BloadExpressionPointer(BinaryDecodeInt32(record, CONSTRAINT_MAX_VALUE));
  c->minFields = BloadExpressionPointer(BinaryDecodeInt32(record, CONSTRAINT_MIN_FIELDS));
  c->maxFields = BloadExpressionPointer(BinaryDecodeInt32(record, CONSTRAINT_MAX_FIELDS));
  c->multifield = NULL;
  c->next = NULL;
  c->bucket = -1;
  c->count = 1;
}

/* A field of a packed match test, least significant bit first, read the
   way the match network reads it. */
unsigned long PackedBits(const unsigned char *b, int position, int width)
{
  int byte = position >> 3, shift = position & 7;
  unsigned value = b[byte];
  if (shift + width > 8) value |= (unsigned) b[byte + 1] << 8;
  return (value >> shift) & ((1u << width) - 1);
}

struct PackedField {
  int position, width;
};

/* Where a node that reads a match may run. */
enum class Runs { FactPattern, ObjectPattern, Join, JoinOrActions };

/* One read of a packed match test: a slot (fact tests number slots; object
   tests name them by slot-name id, which the class's slot map resolves)
   of a pattern. A read with no pattern field reads the fact or instance
   being matched by a pattern node, or, marked own, the pattern a join
   brings in from the right. A one-based field counts patterns from 1. */
struct PackedRead {
  PackedField slot;
  PackedField pattern;
  bool oneBased;
  bool own;
};

/* The packed match tests: the bytes each spans, where it may run, what it
   reads. A test with an address bit set reads the whole fact, no slot. */
struct MatchTestLayout {
  int type;
  int bytes;
  Runs runs;
  bool fact;
  bool addressBit;
  PackedRead reads[2];
};

constexpr PackedField None = {0, 0};
/* The second read of a test that reads one, or both of a test that reads
   only what its pattern node matches. */
constexpr PackedRead NoRead = {None, None, false, false};
/* A read of an object test: the pattern (1-based) whose number is the
   byte at the offset given, which must match instances (slot-name ids are
   not checked against the pattern). */
constexpr PackedRead ObjectPatternRead(int patternByte) { return {None, {patternByte * 8, 8}, true, false}; }

const MatchTestLayout MatchTestLayouts[] = {
    {FACT_PN_VAR1, FACT_PN_VAR1_BYTES, Runs::FactPattern, true, true,
     {{{FACT_VAR1_SLOT, FACT_FETCH_INDEX_WIDTH}, None, false, false}, NoRead}},
    {FACT_JN_VAR1, FACT_JN_VAR1_BYTES, Runs::JoinOrActions, true, true,
     {{{FACT_VAR1_SLOT, FACT_FETCH_INDEX_WIDTH}, {FACT_JN_VAR1_PATTERN, FACT_FETCH_INDEX_WIDTH}, false, false}, NoRead}},
    {FACT_PN_VAR2, FACT_PN_VAR2_BYTES, Runs::FactPattern, true, false,
     {{{FACT_PN_VAR2_SLOT, FACT_FETCH_INDEX_WIDTH}, None, false, false}, NoRead}},
    {FACT_JN_VAR2, FACT_JN_VAR2_BYTES, Runs::JoinOrActions, true, false,
     {{{FACT_JN_VAR2_SLOT, FACT_FETCH_INDEX_WIDTH}, {FACT_JN_VAR2_PATTERN, FACT_FETCH_INDEX_WIDTH}, false, false}, NoRead}},
    {FACT_PN_VAR3, FACT_PN_VAR3_BYTES, Runs::FactPattern, true, false,
     {{{FACT_PN_VAR3_SLOT, FACT_FETCH_INDEX_WIDTH}, None, false, false}, NoRead}},
    {FACT_JN_VAR3, FACT_JN_VAR3_BYTES, Runs::JoinOrActions, true, false,
     {{{FACT_JN_VAR3_SLOT, FACT_FETCH_INDEX_WIDTH}, {FACT_JN_VAR3_PATTERN, FACT_FETCH_INDEX_WIDTH}, false, false}, NoRead}},
    {FACT_PN_CMP1, FACT_PN_CMP1_BYTES, Runs::FactPattern, true, false,
     {{{FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH}, None, false, false},
      {{FACT_PN_CMP1_OTHER_SLOT, FACT_CMP_SLOT_WIDTH}, None, false, false}}},
    {FACT_JN_CMP1, FACT_JN_CMP1_BYTES, Runs::Join, true, false,
     {{{FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH}, None, false, true},
      {{FACT_JN_CMP1_LEFT_SLOT, FACT_CMP_SLOT_WIDTH}, {FACT_JN_CMP1_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH}, true, false}}},
    {FACT_JN_CMP2, FACT_JN_CMP2_BYTES, Runs::Join, true, false,
     {{{FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH}, None, false, true},
      {{FACT_JN_CMP2_LEFT_SLOT, FACT_CMP_SLOT_WIDTH}, {FACT_JN_CMP2_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH}, true, false}}},
    {FACT_SLOT_LENGTH, FACT_SLOT_LENGTH_BYTES, Runs::FactPattern, true, false,
     {{{FACT_SLOT_LENGTH_SLOT, FACT_FETCH_INDEX_WIDTH}, None, false, false}, NoRead}},
    {FACT_PN_CONSTANT1, FACT_PN_CONSTANT1_BYTES, Runs::FactPattern, true, false,
     {{{FACT_PN_CONSTANT1_SLOT, FACT_FETCH_INDEX_WIDTH}, None, false, false}, NoRead}},
    {FACT_PN_CONSTANT2, FACT_PN_CONSTANT2_BYTES, Runs::FactPattern, true, false,
     {{{FACT_PN_CONSTANT2_SLOT, FACT_FETCH_INDEX_WIDTH}, None, false, false}, NoRead}},
    {OBJ_GET_SLOT_PNVAR1, OBJ_GET_SLOT_BYTES, Runs::ObjectPattern, false, false, {NoRead, NoRead}},
    {OBJ_GET_SLOT_PNVAR2, OBJ_GET_SLOT_BYTES, Runs::ObjectPattern, false, false, {NoRead, NoRead}},
    {OBJ_GET_SLOT_JNVAR1, OBJ_GET_SLOT_BYTES, Runs::JoinOrActions, false, false,
     {ObjectPatternRead(OBJ_GET_SLOT_JNVAR1_PATTERN), NoRead}},
    {OBJ_GET_SLOT_JNVAR2, OBJ_GET_SLOT_BYTES, Runs::JoinOrActions, false, false,
     {ObjectPatternRead(OBJ_GET_SLOT_JNVAR2_PATTERN), NoRead}},
    {OBJ_SLOT_LENGTH, OBJ_SLOT_LENGTH_BYTES, Runs::ObjectPattern, false, false, {NoRead, NoRead}},
    {OBJ_PN_CONSTANT, OBJ_PN_CONSTANT_BYTES, Runs::ObjectPattern, false, false, {NoRead, NoRead}},
    {OBJ_PN_CMP1, OBJ_PN_CMP1_BYTES, Runs::ObjectPattern, false, false, {NoRead, NoRead}},
    {OBJ_JN_CMP1, OBJ_JN_CMP1_BYTES, Runs::Join, false, false,
     {ObjectPatternRead(OBJ_JN_CMP1_RIGHT_PATTERN), ObjectPatternRead(OBJ_JN_CMP1_LEFT_PATTERN)}},
    {OBJ_PN_CMP2, OBJ_PN_CMP2_BYTES, Runs::ObjectPattern, false, false, {NoRead, NoRead}},
    {OBJ_JN_CMP2, OBJ_JN_CMP2_BYTES, Runs::Join, false, false,
     {ObjectPatternRead(OBJ_JN_CMP2_MULTI_PATTERN), ObjectPatternRead(OBJ_JN_CMP2_SINGLE_PATTERN)}},
    {OBJ_PN_CMP3, OBJ_PN_CMP3_BYTES, Runs::ObjectPattern, false, false, {NoRead, NoRead}},
    {OBJ_JN_CMP3, OBJ_JN_CMP3_BYTES, Runs::Join, false, false,
     {ObjectPatternRead(OBJ_JN_CMP3_RIGHT_PATTERN), ObjectPatternRead(OBJ_JN_CMP3_LEFT_PATTERN)}},
};

const MatchTestLayout *LayoutOf(int type)
{
  for (const MatchTestLayout &layout : MatchTestLayouts)
    if (layout.type == type) return &layout;
  return NULL;
}

/* The bytes the evaluator reads from the bit map of the other node kinds
   that keep one. */
struct BitMapNeed {
  int type;
  int bytes;
};

const BitMapNeed BitMapNeeds[] = {
    {PARAMETER_REFERENCE, 2}, {WILDCARD_PARAMETER_REFERENCE, 2}, {LOCAL_VARIABLE_GET, 4},
    {LOCAL_VARIABLE_BIND, 2}, {HANDLER_GET, 4},                  {HANDLER_PUT, 4},
};

/* The bit map of a node spans what its evaluator reads. */
bool BitMapLongEnough(int type, long value)
{
  int needed = 0;
  if (const MatchTestLayout *layout = LayoutOf(type)) needed = layout->bytes;
  for (const BitMapNeed &need : BitMapNeeds)
    if (need.type == type) needed = need.bytes;
  if (needed == 0) return true;
  const unsigned char *bytes;
  return (value >= 0) && (CheckedBitMapBytes(value, &bytes) >= needed);
}

/* A read of a match test fits where it runs: the pattern it names is one
   the partial match holds, of the test's kind, and a fact slot is one that
   pattern's deftemplate has. */
bool ReadFits(const MatchTestLayout &layout, const PackedRead &read, const unsigned char *bytes,
              const struct bloadReads *reads)
{
  long slotsOfPattern;
  if (read.pattern.width > 0) {
    long pattern = (long) PackedBits(bytes, read.pattern.position, read.pattern.width);
    if (read.oneBased) pattern--;
    if ((pattern < 0) || (pattern >= reads->depth)) return false;
    slotsOfPattern = reads->positions[pattern];
  } else if (read.own) {
    slotsOfPattern = reads->positions[reads->depth - 1];
    if (reads->fromRight) return false;
  } else {
    slotsOfPattern = reads->slots;
  }
  if (slotsOfPattern == BLOAD_NO_PATTERN) return false;
  if (!layout.fact) return (read.pattern.width == 0) || (slotsOfPattern == BLOAD_OBJECT_PATTERN);
  if (slotsOfPattern < 0) return false;
  if (layout.addressBit && PackedBits(bytes, FACT_VAR1_ADDRESS_BIT, 1)) return true;
  if (read.slot.width == 0) return true;
  return (long) PackedBits(bytes, read.slot.position, read.slot.width) < slotsOfPattern;
}

long ArgumentCount(long argList)
{
  long count = 0;
  for (long at = argList; at != -1; count++) {
    int type;
    long value, args;
    if (!CheckedExpressionNode(at, &type, &value, &args, &at)) break;
  }
  return count;
}

/* The constant tests compare with their argument; an object's constant
   test of a value it fetches first fetches it with an argument before. */
bool ConstantArgumentsPresent(int type, const unsigned char *bytes, long argList)
{
  switch (type) {
    case FACT_PN_CONSTANT1:
    case FACT_PN_CONSTANT2: return ArgumentCount(argList) >= 1;
    case OBJ_PN_CONSTANT:
      return ArgumentCount(argList) >=
             (ObjectTestFlag(bytes[OBJ_PN_CONSTANT_FLAGS], OBJ_PN_CONSTANT_FETCH_BIT) ? 2 : 1);
    default: return true;
  }
}

/* A packed match test may run where the expression holding it runs and
   reads only what is there. */
bool MatchTestFits(const MatchTestLayout &layout, long value, long argList, const struct bloadReads *reads)
{
  switch (layout.runs) {
    case Runs::FactPattern:
      if ((reads->kind != BLOAD_READS_PATTERN) || (reads->slots < 0)) return false;
      break;
    case Runs::ObjectPattern:
      if ((reads->kind != BLOAD_READS_PATTERN) || (reads->slots != BLOAD_OBJECT_PATTERN)) return false;
      break;
    case Runs::Join:
      if (reads->kind != BLOAD_READS_JOIN) return false;
      break;
    case Runs::JoinOrActions:
      if ((reads->kind != BLOAD_READS_JOIN) && (reads->kind != BLOAD_READS_ACTIONS)) return false;
      break;
  }
  const unsigned char *bytes;
  if ((value < 0) || (CheckedBitMapBytes(value, &bytes) < layout.bytes)) return false;
  if (!ConstantArgumentsPresent(layout.type, bytes, argList)) return false;
  for (const PackedRead &read : layout.reads) {
    if ((read.slot.width == 0) && (read.pattern.width == 0) && !read.own) continue;
    if (!ReadFits(layout, read, bytes, reads)) return false;
  }
  return true;
}

/* A fuzzy pattern test holds the fuzzy value and the index of a slot of
   the deftemplate being matched. */
bool FuzzyTestFits(long argList, const struct bloadReads *reads)
{
  if ((reads->kind != BLOAD_READS_PATTERN) || (reads->slots < 0)) return false;
  int type;
  long value, args, next;
  if (!CheckedExpressionNode(argList, &type, &value, &args, &next) || (type != FUZZY_VALUE)) return false;
  if (!CheckedExpressionNode(next, &type, &value, &args, &next) || (type != INTEGER)) return false;
  long slot;
  return CheckedIntegerValue(value, &slot) && (slot >= 0) && (slot < reads->slots);
}

/* A direct slot reference of a handler names a class and a slot name of
   the image. */
bool SlotReferenceFits(long value)
{
  const unsigned char *bytes;
  if ((value < 0) || (CheckedBitMapBytes(value, &bytes) < 4)) return false;
  unsigned short ids[2];
  memcpy(ids, bytes, sizeof(ids));
  return BloadCheckedClassId(ids[0]) && BloadCheckedSlotNameId(ids[1]);
}

/* One node of the expression section being checked. */
struct CheckedNode {
  int type = 0;
  long value = 0, argList = -1, nextArg = -1;
};

CheckedNode NodeAt(long index)
{
  CheckedNode node;
  CheckedExpressionNode(index, &node.type, &node.value, &node.argList, &node.nextArg);
  return node;
}

/* The arguments of a call, in order. */
std::vector<long> ArgumentsOf(long argList)
{
  std::vector<long> arguments;
  for (long at = argList; (at >= 0) && (at < CheckedExpressions); at = NodeAt(at).nextArg)
    arguments.push_back(at);
  return arguments;
}

bool IntegerConstant(long index, long *value)
{
  CheckedNode node = NodeAt(index);
  return (node.type == INTEGER) && CheckedIntegerValue(node.value, value);
}

/* Where each node of the section is evaluated: the call it is an argument
   of and its place there, and the innermost instance-set query whose
   members are bound while it runs (the query and action of a query call,
   not its class restrictions, which run before the query starts). */
struct CallContext {
  /* Indices fit in 32 bits (the section's count is an int32), and a
     place past the leading arguments of a query call is kept as 255, so
     that the checks take about the memory of the section they check. */
  std::vector<int32_t> callOf;
  std::vector<unsigned char> position;
  std::vector<int32_t> activeQuery;
  /* For a query call: how many arguments come before its class
     restrictions (0 for any other node), and its member count. */
  std::vector<unsigned char> queryLeading;
  std::vector<int32_t> queryMembers;
};

using CallFits = bool (*)(CallContext &context, long call, const std::vector<long> &args);

/* A node that computes its value when it runs, as opposed to a constant or
   to a node no evaluation gives a field for. */
bool ComputesValue(int type)
{
  if ((type == FUNCTION_CALL) || (type == SINGLEFIELD_VARIABLE) || (type == GLOBAL_VARIABLE)) return true;
  if ((type < 0) || (type >= MAXIMUM_PRIMITIVES) || (PrimitivesArray[type] == NULL)) return false;
  return !PrimitivesArray[type]->copyToEvaluate && (PrimitivesArray[type]->evaluateFunction != NULL);
}

/* The value an assert call gives a slot is of the slot's kind: a
   multislot's values are packed in one node, a fuzzy slot takes a fuzzy
   value or a set description, a single slot one field; a computed value
   fits any slot but a multislot. */
bool SlotValueFits(int kind, const CheckedNode &value)
{
  switch (value.type) {
    case FACT_STORE_MULTIFIELD: return kind == BLOAD_MULTISLOT;
    case FUZZY_VALUE:
    case SINGLETON_EXPRESSION:
    case S_FUNCTION:
    case Z_FUNCTION:
    case PI_FUNCTION: return kind == BLOAD_FUZZY_SLOT;
    case FLOAT:
    case INTEGER:
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME: return kind == BLOAD_SINGLE_SLOT;
    case MULTIFIELD:
    case MULTIFIELD_VARIABLE:
    case MULTIFIELD_GLOBAL_VARIABLE: return false;
    default: break;
  }
  return (kind != BLOAD_MULTISLOT) && (kind != BLOAD_NO_SLOT) && ComputesValue(value.type);
}

/* An assert call names its deftemplate first, then gives one value for
   every slot in slot order (an implied deftemplate: none, or its fields
   packed in one node); the fact is made with the deftemplate's slot count
   and filled from them. */
bool AssertCallFits(CallContext &, long, const std::vector<long> &args)
{
  if (args.empty()) return false;
  CheckedNode head = NodeAt(args[0]);
  if (head.type != DEFTEMPLATE_PTR) return false;
  long slots = BloadCheckedTemplateSlots(head.value);
  long values = (long) args.size() - 1;
  if (slots == -2) return false;
  if (slots == -1) return (values == 0) || ((values == 1) && (NodeAt(args[1]).type == FACT_STORE_MULTIFIELD));
  if (values != slots) return false;
  for (long k = 0; k < values; k++) {
    if (!SlotValueFits(BloadCheckedTemplateSlotKind(head.value, k), NodeAt(args[(size_t) k + 1])))
      return false;
  }
  return true;
}

/* modify and duplicate: the fact, then each slot given by its name or, in
   a rule that fixes the deftemplate, by its position. */
bool FactOverridesFit(CallContext &, long, const std::vector<long> &args)
{
  if (args.empty()) return false;
  for (size_t k = 1; k < args.size(); k++) {
    int type = NodeAt(args[k]).type;
    if ((type != SYMBOL) && (type != INTEGER)) return false;
  }
  return true;
}

bool IsQueryDelimiter(long index)
{
  CheckedNode node = NodeAt(index);
  if (node.type != SYMBOL) return false;
  const char *text = CheckedSymbolText(node.value);
  return (text != NULL) && (QUERY_DELIMETER_SYMBOL != NULL) &&
         (strcmp(text, ValueToString(QUERY_DELIMETER_SYMBOL)) == 0);
}

/* An instance-set query: its query (and action), then the class
   restrictions of each member, each member's ended by the delimiter. The
   member count is kept in 16 bits at run time. */
template <long Leading>
bool QueryCallFits(CallContext &context, long call, const std::vector<long> &args)
{
  if ((long) args.size() <= Leading) return false;
  long members = 0;
  bool open = false;
  for (size_t k = (size_t) Leading; k < args.size(); k++) {
    if (!IsQueryDelimiter(args[k])) {
      open = true;
      continue;
    }
    if (!open) return false;
    members++;
    open = false;
  }
  if (open || (members == 0) || (members > 0xFFFF)) return false;
  context.queryLeading[(size_t) call] = (unsigned char) Leading;
  context.queryMembers[(size_t) call] = (int32_t) members;
  return true;
}

/* A member reference of a query: how many queries out from the innermost
   one running, and the member's index there (then the slot name for a
   slot reference). The query it names encloses it and has the member. */
template <size_t Arguments>
bool QueryReferenceFits(CallContext &context, long call, const std::vector<long> &args)
{
  long depth, member;
  if ((args.size() != Arguments) || !IntegerConstant(args[0], &depth) || !IntegerConstant(args[1], &member) ||
      (depth < 0))
    return false;
  long query = context.activeQuery[(size_t) call];
  for (; (depth > 0) && (query != -1); depth--) query = context.activeQuery[(size_t) query];
  return (query != -1) && (member >= 0) && (member < context.queryMembers[(size_t) query]);
}

/* The field, index and count helpers of progn$ and loop-for-count take the
   number of loops out as an integer, or nothing. */
bool DepthArgumentFits(CallContext &, long, const std::vector<long> &args)
{
  long depth;
  return args.empty() || ((args.size() == 1) && IntegerConstant(args[0], &depth));
}

/* A call with a sequence expansion holds the call it makes. */
bool ExpansionCallFits(CallContext &, long, const std::vector<long> &args)
{
  if (args.size() != 1) return false;
  int type = NodeAt(args[0]).type;
  return (type == FUNCTION_CALL) || (type == DEFFUNCTION_CALL) || (type == GENERIC_CALL);
}

/* The instance calls: the instance (with the class for make-instance, the
   new name for duplicate-instance), then the slot overrides, each a slot
   name and the node holding its values. */
template <size_t Leading>
bool InstanceCallFits(CallContext &, long, const std::vector<long> &args)
{
  return (args.size() >= Leading) && (((args.size() - Leading) % 2) == 0);
}

/* The calls whose arguments only their parsers build, with what their
   run time takes for granted about them. The other calls with a parser of
   their own (if, while, loop-for-count, bind, progn, return, break,
   switch, progn$, create-fuzzy-value, object-pattern-match-delay) test
   what they are given as they run. */
struct ParsedCall {
  const char *name;
  CallFits fits;
};
const ParsedCall ParsedCalls[] = {
    {"assert", AssertCallFits},
    {"modify", FactOverridesFit},
    {"duplicate", FactOverridesFit},
    {"any-instancep", QueryCallFits<1>},
    {"find-instance", QueryCallFits<1>},
    {"find-all-instances", QueryCallFits<1>},
    {"do-for-instance", QueryCallFits<2>},
    {"do-for-all-instances", QueryCallFits<2>},
    {"delayed-do-for-all-instances", QueryCallFits<2>},
    {"(query-instance)", QueryReferenceFits<2>},
    {"(query-instance-slot)", QueryReferenceFits<3>},
    {"(get-progn$-field)", DepthArgumentFits},
    {"(get-progn$-index)", DepthArgumentFits},
    {"(get-loop-count)", DepthArgumentFits},
    {"(expansion-call)", ExpansionCallFits},
    {"make-instance", InstanceCallFits<2>},
    {"active-make-instance", InstanceCallFits<2>},
    {"initialize-instance", InstanceCallFits<1>},
    {"active-initialize-instance", InstanceCallFits<1>},
    {"modify-instance", InstanceCallFits<1>},
    {"active-modify-instance", InstanceCallFits<1>},
    {"message-modify-instance", InstanceCallFits<1>},
    {"active-message-modify-instance", InstanceCallFits<1>},
    {"duplicate-instance", InstanceCallFits<2>},
    {"active-duplicate-instance", InstanceCallFits<2>},
    {"message-duplicate-instance", InstanceCallFits<2>},
    {"active-message-duplicate-instance", InstanceCallFits<2>},
};

/* A fuzzy set description names its fuzzy deftemplate, then gives a
   standard set's two parameters, or a singleton set's pair count and its
   pairs. */
bool FuzzySetFits(int type, const std::vector<long> &args)
{
  if (args.empty() || (NodeAt(args[0]).type != DEFTEMPLATE_PTR)) return false;
  if (type != SINGLETON_EXPRESSION) return args.size() == 3;
  long pairs;
  return (args.size() >= 2) && IntegerConstant(args[1], &pairs) && (pairs >= 1) &&
         ((long long) args.size() - 2 == 2LL * pairs);
}

/* Visits every node reachable from the checked node at index, a valid one.
   Links only move forward and no node has two (the section's check makes
   sure), so a walk that follows them sees each node once and ends. FALSE
   at the first node the visit refuses. */
template <typename Visit>
int EveryReachableNode(long index, Visit visit)
{
  static std::vector<long> pending;
  pending.assign(1, index);
  while (!pending.empty()) {
    long i = pending.back();
    pending.pop_back();
    int type = 0;
    long value = 0, argList = -1, nextArg = -1;
    CheckedExpressionNode(i, &type, &value, &argList, &nextArg);
    if (!visit(type, value, argList)) return FALSE;
    if (nextArg != -1) pending.push_back(nextArg);
    if (argList != -1) pending.push_back(argList);
  }
  return TRUE;
}

}  // namespace

extern "C" {

struct expr *ExpressionArray = NULL;
long NumberOfExpressions = 0;
struct constraintRecord *ConstraintArray = NULL;
long NumberOfConstraints = 0;

void FindHashedExpressions(void)
{
  if (ExpressionHashTable == NULL) return;
  for (int i = 0; i < EXPRESSION_HASH_SIZE; i++) {
    for (struct exprHashNode *entry = ExpressionHashTable[i]; entry != NULL; entry = entry->next) {
      MarkNeededItems(entry->exp);
      entry->bsaveID = ExpressionCount;
      ExpressionCount += ExpressionSize(entry->exp);
    }
  }
}

void BsaveHashedExpressions(FILE *file)
{
  if (ExpressionHashTable == NULL) return;
  for (int i = 0; i < EXPRESSION_HASH_SIZE; i++) {
    for (struct exprHashNode *entry = ExpressionHashTable[i]; entry != NULL; entry = entry->next)
      BsaveExpression(entry->exp, file);
  }
}

void BsaveConstructExpressions(FILE *file)
{
  for (struct BinaryItem *item = ListOfBinaryItems; item != NULL; item = item->next) {
    if (item->expressionFunction != NULL) (*item->expressionFunction)(file);
  }
}

void BsaveExpression(struct expr *testPtr, FILE *file) { WriteExpressionNodes(testPtr, file); }

long BsaveExpressionIndex(struct expr *e)
{
  if (e == NULL) return -1;
  long index = ExpressionCount;
  ExpressionCount += ExpressionSize(e);
  return index;
}

int CheckExpressions(struct binaryInput *input)
{
  CheckedExpressions = 0;
  CheckedExpressionRecords = NULL;
  long count = BinaryGetInt32(input);
  if (input->failed || (count < 0) ||
      ((size_t) count > BinaryInputRemaining(input) / BSAVE_EXPRESSION_SIZE))
    return FALSE;
  const unsigned char *records = BinaryGetBytes(input, (size_t) count * BSAVE_EXPRESSION_SIZE);
  std::vector<char> linked((size_t) count, 0);
  for (long i = 0; i < count; i++) {
    const unsigned char *record = records + i * BSAVE_EXPRESSION_SIZE;
    int type = BinaryDecodeInt16(record, EXPRESSION_TYPE);
    long value = BinaryDecodeInt32(record, EXPRESSION_VALUE);
    long argList = BinaryDecodeInt32(record, EXPRESSION_ARGUMENTS);
    long nextArg = BinaryDecodeInt32(record, EXPRESSION_NEXT);
    if (!ValueIndexValid(type, value)) return FALSE;
    /* Arguments follow their node and siblings come later, so every walk
       of the loaded nodes moves forward and ends. */
    if ((argList != -1) && ((argList != i + 1) || (argList >= count))) return FALSE;
    if ((nextArg != -1) && ((nextArg <= i) || (nextArg >= count))) return FALSE;
    /* Each expression is a tree: no node is reached by two links. */
    for (long link : {argList, nextArg}) {
      if (link == -1) continue;
      if (linked[(size_t) link]) return FALSE;
      linked[(size_t) link] = 1;
    }
  }
  CheckedLinkedNodes.swap(linked);
  CheckedExpressions = count;
  CheckedExpressionRecords = records;
  return TRUE;
}

int BloadCheckExpressionRoot(long index)
{
  return (CheckedExpressionRecords != NULL) && (index >= 0) && (index < CheckedExpressions) &&
         !CheckedLinkedNodes[(size_t) index];
}

int CheckedExpressionNode(long index, int *type, long *value, long *argList, long *nextArg)
{
  if ((CheckedExpressionRecords == NULL) || (index < 0) || (index >= CheckedExpressions)) return FALSE;
  const unsigned char *record = CheckedExpressionRecords + index * BSAVE_EXPRESSION_SIZE;
  *type = BinaryDecodeInt16(record, EXPRESSION_TYPE);
  *value = BinaryDecodeInt32(record, EXPRESSION_VALUE);
  *argList = BinaryDecodeInt32(record, EXPRESSION_ARGUMENTS);
  *nextArg = BinaryDecodeInt32(record, EXPRESSION_NEXT);
  return TRUE;
}

int BloadCheckExpressionReads(long index, const struct bloadReads *reads)
{
  if (index == -1) return TRUE;
  if ((CheckedExpressionRecords == NULL) || (index < 0) || (index >= CheckedExpressions)) return FALSE;
  return EveryReachableNode(index, [reads](int type, long value, long argList) {
    if (const MatchTestLayout *layout = LayoutOf(type)) return MatchTestFits(*layout, value, argList, reads);
    if (type == FUZZY_PN_TEST) return FuzzyTestFits(argList, reads);
    if ((type == HANDLER_GET) || (type == HANDLER_PUT)) return reads->kind == BLOAD_READS_HANDLER;
    return true;
  });
}

int BloadCheckExpressionReferences(void)
{
  struct FunctionDefinition *switchFunction = FindFunction("switch");
  struct FunctionDefinition *assertFunction = FindFunction("assert");
  std::vector<std::pair<struct FunctionDefinition *, CallFits>> parsedCalls;
  for (const ParsedCall &call : ParsedCalls) {
    struct FunctionDefinition *function = FindFunction(call.name);
    if (function != NULL) parsedCalls.emplace_back(function, call.fits);
  }
  /* Links only move forward, so one pass in order finds where each node
     runs before the node is reached. */
  CallContext context;
  size_t count = (size_t) CheckedExpressions;
  context.callOf.assign(count, -1);
  context.position.assign(count, 0);
  context.activeQuery.assign(count, -1);
  context.queryLeading.assign(count, 0);
  context.queryMembers.assign(count, 0);
  for (long i = 0; i < CheckedExpressions; i++) {
    CheckedNode node = NodeAt(i);
    long call = context.callOf[(size_t) i];
    if (node.argList != -1) context.callOf[(size_t) node.argList] = (int32_t) i;
    if (node.nextArg != -1) {
      unsigned char place = context.position[(size_t) i];
      context.callOf[(size_t) node.nextArg] = (int32_t) call;
      context.position[(size_t) node.nextArg] = (place == 255) ? place : (unsigned char) (place + 1);
    }
    if (call != -1) {
      bool bindsMembers = context.position[(size_t) i] < context.queryLeading[(size_t) call];
      context.activeQuery[(size_t) i] = bindsMembers ? (int32_t) call : context.activeQuery[(size_t) call];
    }
    /* A void node only marks the default of a switch, which never
       evaluates it. */
    if (node.type == RVOID) {
      CheckedNode caller = (call == -1) ? CheckedNode() : NodeAt(call);
      if ((call == -1) || (caller.type != FUNCTION_CALL) || (switchFunction == NULL) ||
          (BloadCheckedFunction(caller.value) != switchFunction))
        return FALSE;
    }
    if (node.type == FUNCTION_CALL) {
      struct FunctionDefinition *function = BloadCheckedFunction(node.value);
      for (const auto &parsed : parsedCalls) {
        if ((parsed.first == function) && !parsed.second(context, i, ArgumentsOf(node.argList))) return FALSE;
      }
    }
    /* A packing node makes the fields of a multislot for the fact an
       assert makes, which owns them: it is an assert's slot value and
       nothing else. */
    if (node.type == FACT_STORE_MULTIFIELD) {
      CheckedNode caller = (call == -1) ? CheckedNode() : NodeAt(call);
      if ((call == -1) || (caller.type != FUNCTION_CALL) || (assertFunction == NULL) ||
          (BloadCheckedFunction(caller.value) != assertFunction) || (context.position[(size_t) i] == 0))
        return FALSE;
    }
    if ((node.type >= SINGLETON_EXPRESSION) && (node.type <= PI_FUNCTION) &&
        !FuzzySetFits(node.type, ArgumentsOf(node.argList)))
      return FALSE;
    if (!BitMapLongEnough(node.type, node.value)) return FALSE;
    if (((node.type == HANDLER_GET) || (node.type == HANDLER_PUT)) && !SlotReferenceFits(node.value))
      return FALSE;
  }
  return TRUE;
}

int BloadCheckExpressionOutsideMatch(long index)
{
  struct bloadReads nothing = {BLOAD_READS_NOTHING, BLOAD_NO_PATTERN, 0, FALSE, NULL};
  return BloadCheckExpressionReads(index, &nothing);
}

long CheckedExpressionCount(void) { return CheckedExpressions; }
long CheckedConstraintCount(void) { return CheckedConstraintRecords; }

int AllocateExpressions(struct binaryInput *input)
{
  NumberOfExpressions = BinaryGetInt32(input);
  if (NumberOfExpressions == 0) {
    ExpressionArray = NULL;
    return TRUE;
  }
  ExpressionArray =
      (struct expr *) BloadAllocate(sizeof(struct expr) * (size_t) NumberOfExpressions);
  if (ExpressionArray == NULL) {
    NumberOfExpressions = 0;
    return FALSE;
  }
  for (long i = 0; i < NumberOfExpressions; i++) {
    ExpressionArray[i].type = RVOID;
    ExpressionArray[i].value = NULL;
    ExpressionArray[i].argList = NULL;
    ExpressionArray[i].nextArg = NULL;
  }
  return TRUE;
}

void RefreshExpressions(void)
{
  if (ExpressionArray == NULL) return;
  BloadandRefresh(NumberOfExpressions, BSAVE_EXPRESSION_SIZE, RefreshExpression);
}

void ClearBloadedExpressions(void)
{
  if (ExpressionArray == NULL) return;
  for (long i = 0; i < NumberOfExpressions; i++) ReleaseNodeValue(&ExpressionArray[i]);
  BloadFree(ExpressionArray, sizeof(struct expr) * (size_t) NumberOfExpressions);
  ExpressionArray = NULL;
  NumberOfExpressions = 0;
}

struct expr *BloadExpressionPointer(long index)
{
  return ((index < 0) || (index >= NumberOfExpressions)) ? NULL : &ExpressionArray[index];
}

/* With dynamic constraint checking off only the constraints that allow
   fuzzy values are kept: a fuzzy slot needs its record to read its
   values. */
void WriteNeededConstraints(FILE *file)
{
  struct Tally {
    long all = 0, fuzzy = 0;
    bool fuzzyOnly = false;
  } tally;
  ForEachConstraint(
      [](struct constraintRecord *c, void *context) {
        Tally *t = (Tally *) context;
        c->bsaveIndex = t->all++;
        if (c->fuzzyValuesAllowed) t->fuzzy++;
      },
      &tally);

  long saved = tally.all;
  if (!GetDynamicConstraintChecking() && (tally.all > 0)) {
    tally.fuzzyOnly = true;
    saved = 0;
    ForEachConstraint(
        [](struct constraintRecord *c, void *context) {
          long *next = (long *) context;
          c->bsaveIndex = c->fuzzyValuesAllowed ? (*next)++ : -1L;
        },
        &saved);
    PrintWarningMessage("CSTRNBIN", 1, FALSE, "Constraints are not saved with a binary image\n  when dynamic constraint checking is disabled.\n  (except Fuzzy Value constraints are always saved)\n");
  }

  BinaryPutInt32(file, saved);
  ForEachConstraint(
      [](struct constraintRecord *c, void *context) {
        FILE *out = (FILE *) context;
        if (c->bsaveIndex < 0) return;
        BinaryPutByte(out, ConstraintFlags(c, 0));
        BinaryPutByte(out, ConstraintFlags(c, 1));
        BinaryPutByte(out, ConstraintFlags(c, 2));
        BinaryPutInt32(out, HashedExpressionIndex(c->restrictionList));
        BinaryPutInt32(out, HashedExpressionIndex(c->minValue));
        BinaryPutInt32(out, HashedExpressionIndex(c->maxValue));
        BinaryPutInt32(out, HashedExpressionIndex(c->minFields));
        BinaryPutInt32(out, HashedExpressionIndex(c->maxFields));
      },
      file);
}

int CheckConstraints(struct binaryInput *input)
{
  CheckedConstraintRecords = 0;
  CheckedConstraintBytes = NULL;
  long count = BinaryGetInt32(input);
  if (input->failed || (count < 0) ||
      ((size_t) count > BinaryInputRemaining(input) / BSAVE_CONSTRAINT_SIZE))
    return FALSE;
  const unsigned char *records = BinaryGetBytes(input, (size_t) count * BSAVE_CONSTRAINT_SIZE);
  for (long i = 0; i < count; i++) {
    for (BinaryField field : CONSTRAINT_EXPRESSIONS) {
      long index = BinaryDecodeInt32(records + i * BSAVE_CONSTRAINT_SIZE, field);
      if (!BloadCheckExpressionIndex(index) || !BloadCheckExpressionOutsideMatch(index)) return FALSE;
    }
  }
  CheckedConstraintRecords = count;
  CheckedConstraintBytes = records;
  return TRUE;
}

int CheckedConstraintAllowsFuzzyValues(long index)
{
  if ((CheckedConstraintBytes == NULL) || (index < 0) || (index >= CheckedConstraintRecords)) return FALSE;
  return (BinaryDecodeByte(CheckedConstraintBytes + index * BSAVE_CONSTRAINT_SIZE, CONSTRAINT_FLAGS_1) >> 1) & 1;
}

int ReadNeededConstraints(struct binaryInput *input)
{
  NumberOfConstraints = BinaryGetInt32(input);
  if (NumberOfConstraints == 0) return TRUE;
  ConstraintArray = (struct constraintRecord *) BloadAllocate(sizeof(struct constraintRecord) *
                                                               (size_t) NumberOfConstraints);
  if (ConstraintArray == NULL) {
    NumberOfConstraints = 0;
    return FALSE;
  }
  BloadandRefresh(NumberOfConstraints, BSAVE_CONSTRAINT_SIZE, RefreshConstraint);
  return TRUE;
}

void ClearBloadedConstraints(void)
{
  if (ConstraintArray != NULL)
    BloadFree(ConstraintArray, sizeof(struct constraintRecord) * (size_t) NumberOfConstraints);
  ConstraintArray = NULL;
  NumberOfConstraints = 0;
}

struct constraintRecord *BloadConstraintPointer(long index)
{
  return ((index < 0) || (index >= NumberOfConstraints)) ? NULL : &ConstraintArray[index];
}

}  // extern "C"
