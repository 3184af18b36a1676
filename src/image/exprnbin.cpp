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

long CheckedExpressions = 0;
long CheckedConstraintRecords = 0;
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
  node->type = (short) BinaryDecodeInt16(record);
  node->value = NodeValue(node->type, BinaryDecodeInt32(record + 2));
  node->argList = BloadExpressionPointer(BinaryDecodeInt32(record + 6));
  node->nextArg = BloadExpressionPointer(BinaryDecodeInt32(record + 10));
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
  int f0 = BinaryDecodeByte(record), f1 = BinaryDecodeByte(record + 1),
      f2 = BinaryDecodeByte(record + 2);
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
  c->restrictionList = BloadExpressionPointer(BinaryDecodeInt32(record + 3));
  c->minValue = BloadExpressionPointer(BinaryDecodeInt32(record + 7));
  c->maxValue = BloadExpressionPointer(BinaryDecodeInt32(record + 11));
  c->minFields = BloadExpressionPointer(BinaryDecodeInt32(record + 15));
  c->maxFields = BloadExpressionPointer(BinaryDecodeInt32(record + 19));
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

const MatchTestLayout MatchTestLayouts[] = {
    {FACT_PN_VAR1, 3, Runs::FactPattern, true, true, {{{16, 8}, None, false, false}, {None, None, false, false}}},
    {FACT_JN_VAR1, 4, Runs::JoinOrActions, true, true, {{{16, 8}, {2, 8}, false, false}, {None, None, false, false}}},
    {FACT_PN_VAR2, 1, Runs::FactPattern, true, false, {{{0, 8}, None, false, false}, {None, None, false, false}}},
    {FACT_JN_VAR2, 2, Runs::JoinOrActions, true, false, {{{8, 8}, {0, 8}, false, false}, {None, None, false, false}}},
    {FACT_PN_VAR3, 3, Runs::FactPattern, true, false, {{{16, 8}, None, false, false}, {None, None, false, false}}},
    {FACT_JN_VAR3, 4, Runs::JoinOrActions, true, false, {{{24, 8}, {16, 8}, false, false}, {None, None, false, false}}},
    {FACT_PN_CMP1, 2, Runs::FactPattern, true, false, {{{2, 7}, None, false, false}, {{9, 7}, None, false, false}}},
    {FACT_JN_CMP1, 4, Runs::Join, true, false, {{{2, 7}, None, false, true}, {{24, 7}, {16, 8}, true, false}}},
    {FACT_JN_CMP2, 6, Runs::Join, true, false, {{{2, 7}, None, false, true}, {{32, 7}, {23, 8}, true, false}}},
    {FACT_SLOT_LENGTH, 3, Runs::FactPattern, true, false, {{{16, 8}, None, false, false}, {None, None, false, false}}},
    {FACT_PN_CONSTANT1, 2, Runs::FactPattern, true, false, {{{1, 8}, None, false, false}, {None, None, false, false}}},
    {FACT_PN_CONSTANT2, 3, Runs::FactPattern, true, false, {{{16, 8}, None, false, false}, {None, None, false, false}}},
    {OBJ_GET_SLOT_PNVAR1, 5, Runs::ObjectPattern, false, false, {{None, None, false, false}, {None, None, false, false}}},
    {OBJ_GET_SLOT_PNVAR2, 5, Runs::ObjectPattern, false, false, {{None, None, false, false}, {None, None, false, false}}},
    {OBJ_GET_SLOT_JNVAR1, 5, Runs::JoinOrActions, false, false, {{None, {16, 8}, true, false}, {None, None, false, false}}},
    {OBJ_GET_SLOT_JNVAR2, 5, Runs::JoinOrActions, false, false, {{None, {32, 8}, true, false}, {None, None, false, false}}},
    {OBJ_SLOT_LENGTH, 2, Runs::ObjectPattern, false, false, {{None, None, false, false}, {None, None, false, false}}},
    {OBJ_PN_CONSTANT, 2, Runs::ObjectPattern, false, false, {{None, None, false, false}, {None, None, false, false}}},
    {OBJ_PN_CMP1, 4, Runs::ObjectPattern, false, false, {{None, None, false, false}, {None, None, false, false}}},
    {OBJ_JN_CMP1, 6, Runs::Join, false, false, {{None, {32, 8}, true, false}, {None, {40, 8}, true, false}}},
    {OBJ_PN_CMP2, 5, Runs::ObjectPattern, false, false, {{None, None, false, false}, {None, None, false, false}}},
    {OBJ_JN_CMP2, 7, Runs::Join, false, false, {{None, {32, 8}, true, false}, {None, {40, 8}, true, false}}},
    {OBJ_PN_CMP3, 6, Runs::ObjectPattern, false, false, {{None, None, false, false}, {None, None, false, false}}},
    {OBJ_JN_CMP3, 8, Runs::Join, false, false, {{None, {32, 8}, true, false}, {None, {40, 8}, true, false}}},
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
  if (layout.addressBit && PackedBits(bytes, 0, 1)) return true;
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
    case OBJ_PN_CONSTANT: return ArgumentCount(argList) >= ((bytes[1] & 0x02) ? 2 : 1);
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

/* An assert call names its deftemplate first and gives no more values
   than the deftemplate has slots (one for an implied deftemplate). */
bool AssertCallFits(long argList)
{
  int type;
  long value, args, next;
  if (!CheckedExpressionNode(argList, &type, &value, &args, &next)) return false;
  if (type != DEFTEMPLATE_PTR) return false;
  long slots = BloadCheckedTemplateSlots(value);
  if (slots == -2) return false;
  if (slots == -1) slots = 1;
  return ArgumentCount(next) <= slots;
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
    int type = BinaryDecodeInt16(record);
    long value = BinaryDecodeInt32(record + 2);
    long argList = BinaryDecodeInt32(record + 6);
    long nextArg = BinaryDecodeInt32(record + 10);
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
  *type = BinaryDecodeInt16(record);
  *value = BinaryDecodeInt32(record + 2);
  *argList = BinaryDecodeInt32(record + 6);
  *nextArg = BinaryDecodeInt32(record + 10);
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
  struct FunctionDefinition *assertFunction = FindFunction("assert");
  struct FunctionDefinition *switchFunction = FindFunction("switch");
  /* The call each node is an argument of, -1 for none; links only move
     forward, so one pass in order finds them. */
  std::vector<long> callOf((size_t) CheckedExpressions, -1);
  for (long i = 0; i < CheckedExpressions; i++) {
    int type = 0;
    long value = 0, argList = -1, nextArg = -1;
    CheckedExpressionNode(i, &type, &value, &argList, &nextArg);
    if (argList != -1) callOf[(size_t) argList] = i;
    if (nextArg != -1) callOf[(size_t) nextArg] = callOf[(size_t) i];
    /* A void node only marks the default of a switch, which never
       evaluates it. */
    if (type == RVOID) {
      int callType = 0;
      long call = callOf[(size_t) i], callValue = 0, a, n;
      if ((call == -1) || !CheckedExpressionNode(call, &callType, &callValue, &a, &n) ||
          (callType != FUNCTION_CALL) || (switchFunction == NULL) ||
          (BloadCheckedFunction(callValue) != switchFunction))
        return FALSE;
    }
    if ((type == FUNCTION_CALL) && (assertFunction != NULL) &&
        (BloadCheckedFunction(value) == assertFunction) && !AssertCallFits(argList))
      return FALSE;
    if (!BitMapLongEnough(type, value)) return FALSE;
    if (((type == HANDLER_GET) || (type == HANDLER_PUT)) && !SlotReferenceFits(value)) return FALSE;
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
    PrintWarningID("CSTRNBIN", 1, FALSE);
    PrintVORLA(WWARNING, "Constraints are not saved with a binary image\n");
    PrintVORLA(WWARNING, "  when dynamic constraint checking is disabled.\n");
    PrintVORLA(WWARNING, "  (except Fuzzy Value constraints are always saved)\n");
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
  long count = BinaryGetInt32(input);
  if (input->failed || (count < 0) ||
      ((size_t) count > BinaryInputRemaining(input) / BSAVE_CONSTRAINT_SIZE))
    return FALSE;
  const unsigned char *records = BinaryGetBytes(input, (size_t) count * BSAVE_CONSTRAINT_SIZE);
  for (long i = 0; i < count; i++) {
    for (int field = 0; field < 5; field++) {
      long index = BinaryDecodeInt32(records + i * BSAVE_CONSTRAINT_SIZE + 3 + 4 * field);
      if (!BloadCheckExpressionIndex(index) || !BloadCheckExpressionOutsideMatch(index)) return FALSE;
    }
  }
  CheckedConstraintRecords = count;
  return TRUE;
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
