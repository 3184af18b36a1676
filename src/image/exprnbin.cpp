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
/* The records of the expression section being checked. */
const unsigned char *CheckedExpressionRecords = NULL;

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

/* The nodes that read the fact or instance being matched or the partial
   match of a join: they evaluate only inside the networks of a rule. */
bool MatchAccessType(int type)
{
  return ((type >= FACT_PN_CMP1) && (type <= FACT_PN_CONSTANT2)) || (type == FUZZY_PN_TEST) ||
         ((type >= OBJ_GET_SLOT_PNVAR1) && (type <= OBJ_JN_CMP3));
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
  /* Any other installed type carries no value in an image. */
  return (type >= 0) && (type < MAXIMUM_PRIMITIVES) && (PrimitivesArray[type] != NULL);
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

/* Where the packed match tests keep the slots and the patterns they read,
   and how many bytes each test spans. A layout marked one-based counts
   patterns from 1. */
struct MatchTestLayout {
  int type;
  int bytes;
  PackedField slots[2];
  PackedField patterns[2];
  bool oneBased;
};

const MatchTestLayout MatchTestLayouts[] = {
    {FACT_PN_VAR1, 3, {{16, 8}, {0, 0}}, {{0, 0}, {0, 0}}, false},
    {FACT_JN_VAR1, 4, {{16, 8}, {0, 0}}, {{2, 8}, {0, 0}}, false},
    {FACT_PN_VAR2, 1, {{0, 8}, {0, 0}}, {{0, 0}, {0, 0}}, false},
    {FACT_JN_VAR2, 2, {{8, 8}, {0, 0}}, {{0, 8}, {0, 0}}, false},
    {FACT_PN_VAR3, 3, {{16, 8}, {0, 0}}, {{0, 0}, {0, 0}}, false},
    {FACT_JN_VAR3, 4, {{24, 8}, {0, 0}}, {{16, 8}, {0, 0}}, false},
    {FACT_PN_CMP1, 2, {{2, 7}, {9, 7}}, {{0, 0}, {0, 0}}, false},
    {FACT_JN_CMP1, 4, {{2, 7}, {24, 7}}, {{16, 8}, {0, 0}}, true},
    {FACT_JN_CMP2, 6, {{2, 7}, {32, 7}}, {{23, 8}, {0, 0}}, true},
    {FACT_SLOT_LENGTH, 3, {{16, 8}, {0, 0}}, {{0, 0}, {0, 0}}, false},
    {FACT_PN_CONSTANT1, 2, {{1, 8}, {0, 0}}, {{0, 0}, {0, 0}}, false},
    {FACT_PN_CONSTANT2, 3, {{16, 8}, {0, 0}}, {{0, 0}, {0, 0}}, false},
    /* Object tests name slots by slot-name id, which the class's slot map
       resolves; only their patterns are bounded here. */
    {OBJ_GET_SLOT_PNVAR1, 5, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},
    {OBJ_GET_SLOT_PNVAR2, 5, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},
    {OBJ_GET_SLOT_JNVAR1, 5, {{0, 0}, {0, 0}}, {{16, 8}, {0, 0}}, true},
    {OBJ_GET_SLOT_JNVAR2, 5, {{0, 0}, {0, 0}}, {{32, 8}, {0, 0}}, true},
    {OBJ_SLOT_LENGTH, 2, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},
    {OBJ_PN_CONSTANT, 2, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},
    {OBJ_PN_CMP1, 4, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},
    {OBJ_JN_CMP1, 6, {{0, 0}, {0, 0}}, {{32, 8}, {40, 8}}, true},
    {OBJ_PN_CMP2, 5, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},
    {OBJ_JN_CMP2, 7, {{0, 0}, {0, 0}}, {{32, 8}, {40, 8}}, true},
    {OBJ_PN_CMP3, 6, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, true},
    {OBJ_JN_CMP3, 8, {{0, 0}, {0, 0}}, {{32, 8}, {40, 8}}, true},
};

/* A match test spans the bytes it reads, reads slots below the most any
   deftemplate has and patterns no deeper than the deepest join. */
bool MatchTestFits(int type, long value, long mostSlots, long deepest)
{
  for (const MatchTestLayout &layout : MatchTestLayouts) {
    if (layout.type != type) continue;
    const unsigned char *bytes;
    if ((value < 0) || (CheckedBitMapBytes(value, &bytes) < layout.bytes)) return false;
    for (const PackedField &slot : layout.slots)
      if ((slot.width > 0) && ((long) PackedBits(bytes, slot.position, slot.width) >= mostSlots))
        return false;
    for (const PackedField &field : layout.patterns) {
      if (field.width == 0) continue;
      long pattern = (long) PackedBits(bytes, field.position, field.width);
      if (layout.oneBased) pattern--;
      if ((pattern < 0) || (pattern >= deepest)) return false;
    }
    return true;
  }
  return true;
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
  long values = 0;
  for (long at = next; at != -1; values++) {
    int t;
    long v, a;
    CheckedExpressionNode(at, &t, &v, &a, &at);
  }
  return values <= slots;
}

/* Visits every node reachable from the checked node at index, a valid one:
   links only move forward, so one pass in index order from the root sees
   them all. FALSE at the first node the visit refuses. */
template <typename Visit>
int EveryReachableNode(long index, Visit visit)
{
  std::vector<char> reached((size_t) (CheckedExpressions - index), 0);
  reached[0] = 1;
  for (long i = index; i < CheckedExpressions; i++) {
    if (!reached[(size_t) (i - index)]) continue;
    int type = 0;
    long value = 0, argList = -1, nextArg = -1;
    CheckedExpressionNode(i, &type, &value, &argList, &nextArg);
    if (!visit(type, value)) return FALSE;
    if (argList != -1) reached[(size_t) (argList - index)] = 1;
    if (nextArg != -1) reached[(size_t) (nextArg - index)] = 1;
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
  }
  CheckedExpressions = count;
  CheckedExpressionRecords = records;
  return TRUE;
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

int BloadCheckPatternTestSlots(long index, long slots)
{
  if (index == -1) return TRUE;
  if ((index < 0) || (index >= CheckedExpressions)) return FALSE;
  return EveryReachableNode(index, [slots](int type, long value) {
    for (const MatchTestLayout &layout : MatchTestLayouts) {
      if ((layout.type != type) || (type < FACT_PN_CMP1) || (type > FACT_PN_CONSTANT2)) continue;
      const unsigned char *bytes;
      if ((value < 0) || (CheckedBitMapBytes(value, &bytes) < layout.bytes)) return false;
      for (const PackedField &slot : layout.slots)
        if ((slot.width > 0) && (layout.patterns[0].width == 0) &&
            ((long) PackedBits(bytes, slot.position, slot.width) >= slots))
          return false;
    }
    return true;
  });
}

int BloadCheckExpressionReferences(void)
{
  long mostSlots = BloadCheckedMostTemplateSlots();
  long deepest = BloadCheckedDeepestJoin();
  struct FunctionDefinition *assertFunction = FindFunction("assert");
  for (long i = 0; i < CheckedExpressions; i++) {
    int type = 0;
    long value = 0, argList = -1, nextArg = -1;
    CheckedExpressionNode(i, &type, &value, &argList, &nextArg);
    if ((type == FUNCTION_CALL) && (assertFunction != NULL) &&
        (BloadCheckedFunction(value) == assertFunction) && !AssertCallFits(argList))
      return FALSE;
    if (!MatchTestFits(type, value, mostSlots, deepest)) return FALSE;
    if (((type == HANDLER_GET) || (type == HANDLER_PUT)) && !SlotReferenceFits(value)) return FALSE;
  }
  return TRUE;
}

int BloadCheckExpressionOutsideMatch(long index)
{
  if (index == -1) return TRUE;
  if ((CheckedExpressionRecords == NULL) || (index < 0) || (index >= CheckedExpressions)) return FALSE;
  return EveryReachableNode(index, [](int type, long) { return !MatchAccessType(type); });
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
      if (!BloadCheckExpressionIndex(index)) return FALSE;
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
