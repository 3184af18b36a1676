/*
 * genrcbin.cpp: generic functions in a binary image. Data block: one
 * module item header per module, then the generic functions (construct
 * header image, first method, method count), all their methods in order,
 * the restrictions of every method and the class references of every
 * restriction. Method bodies and restriction queries are expressions of
 * this item's own: all bodies first, then all queries.
 */
#include "genrcbin.h"

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "constructbin.h"
#include "constrct.h"
#include "expressn.h"
#include "exprnbin.h"
#include "genrcfun.h"
#include "memory.h"
#include "moduldef.h"
#include "objbin.h"

/* A defgeneric record: the construct header, its first method record (-1
   for none) and its method count. */
constexpr BinaryField GENERIC_METHODS = BinaryFieldAfter(BSAVE_CONSTRUCT_HEADER_FIELD, BINARY_INT32_WIDTH);
constexpr BinaryField GENERIC_METHOD_COUNT = BinaryFieldAfter(GENERIC_METHODS, BINARY_INT16_WIDTH);
// With no padding, the construct header takes bytes 0 to 11, the first method number starts at 12
// and the count at 16, so the record ends at 18.
constexpr long GENERIC_RECORD_SIZE = (long) GENERIC_METHOD_COUNT.End();
static_assert(GENERIC_RECORD_SIZE == 18, "the defgeneric record is 18 bytes");

/* A method record: its index, its restriction count and argument range,
   its local variable count, its system flag, its first restriction record
   (-1 for none) and the expression index of its actions. */
constexpr BinaryField METHOD_INDEX{0, BINARY_INT16_WIDTH};
constexpr BinaryField METHOD_RESTRICTION_COUNT = BinaryFieldAfter(METHOD_INDEX, BINARY_INT16_WIDTH);
constexpr BinaryField METHOD_MINIMUM = BinaryFieldAfter(METHOD_RESTRICTION_COUNT, BINARY_INT16_WIDTH);
constexpr BinaryField METHOD_MAXIMUM = BinaryFieldAfter(METHOD_MINIMUM, BINARY_INT16_WIDTH);
constexpr BinaryField METHOD_LOCALS = BinaryFieldAfter(METHOD_MAXIMUM, BINARY_INT16_WIDTH);
constexpr BinaryField METHOD_SYSTEM = BinaryFieldAfter(METHOD_LOCALS, BINARY_INT16_WIDTH);
constexpr BinaryField METHOD_RESTRICTIONS = BinaryFieldAfter(METHOD_SYSTEM, BINARY_INT32_WIDTH);
constexpr BinaryField METHOD_ACTIONS = BinaryFieldAfter(METHOD_RESTRICTIONS, BINARY_INT32_WIDTH);
// Six 16-bit fields fill bytes 0 to 11, the restriction number starts at 12 and the action index
// at 16, which gives 20.
constexpr long METHOD_RECORD_SIZE = (long) METHOD_ACTIONS.End();
static_assert(METHOD_RECORD_SIZE == 20, "the method record is 20 bytes");

/* A restriction record: its first type record (-1 for none), the
   expression index of its query and its type count. */
constexpr BinaryField RESTRICTION_TYPES{0, BINARY_INT32_WIDTH};
constexpr BinaryField RESTRICTION_QUERY = BinaryFieldAfter(RESTRICTION_TYPES, BINARY_INT32_WIDTH);
constexpr BinaryField RESTRICTION_TYPE_COUNT = BinaryFieldAfter(RESTRICTION_QUERY, BINARY_INT16_WIDTH);
constexpr long RESTRICTION_RECORD_SIZE = (long) RESTRICTION_TYPE_COUNT.End();
static_assert(RESTRICTION_RECORD_SIZE == 10, "the restriction record is 10 bytes");

/* A type record: the defclass of the type. */
constexpr BinaryField TYPE_CLASS{0, BINARY_INT32_WIDTH};
constexpr long TYPE_RECORD_SIZE = (long) TYPE_CLASS.End();
static_assert(TYPE_RECORD_SIZE == 4, "the type record is 4 bytes");

namespace {

// One total per record kind, listed in the order in which the records follow each other in the
// data block.
struct Counts {
  long modules = 0, generics = 0, methods = 0, restrictions = 0, types = 0;
};

// FindGenerics fills Saved for the two block writers, and CheckStorage fills Checked for
// CheckGenerics. BloadStorage fills Loaded, which must survive until the image is cleared, because
// it bounds GenericElement and gives the sizes to free.
Counts Saved, Checked, Loaded;
// Ties each count to the size of its record. Writing, reading and size checks all use this table,
// so a new record kind needs a row here as well as a field in Counts.
const StorageCounts<Counts, 5> Storage = {{{&Counts::modules, BSAVE_MODULE_ITEM_HEADER_SIZE},
                                           {&Counts::generics, GENERIC_RECORD_SIZE},
                                           {&Counts::methods, METHOD_RECORD_SIZE},
                                           {&Counts::restrictions, RESTRICTION_RECORD_SIZE},
                                           {&Counts::types, TYPE_RECORD_SIZE}}};
// The loaded records live in these five arrays and point from one into another: a generic function
// to its methods, a method to its restrictions, a restriction to its classes. None of the
// pointed-to runs is allocated separately.
DEFGENERIC_MODULE *ModuleArray = NULL;
DEFGENERIC *GenericArray = NULL;
DEFMETHOD *MethodArray = NULL;
RESTRICTION *RestrictionArray = NULL;
void **TypeArray = NULL;
// Created by SetupGenericsBload, which must run before CheckStorage stores the checked count
// through this pointer.
struct BinaryArray *GenericItems = NULL;

// The save passes share this walk and the two built on it. Running totals work as record numbers
// only because every pass meets the same elements in the same order.
template <typename Action>
void ForEachGeneric(Action action)
{
  ForEachModuleConstruct<DEFGENERIC>(DefgenericModuleIndex, action);
}

template <typename Action>
void ForEachMethod(Action action)
{
  ForEachGeneric([&](DEFGENERIC *generic) {
    // Methods are visited by array position, whatever their index fields say.
    for (unsigned m = 0; m < generic->mcnt; m++) action(&generic->methods[m]);
  });
}

// Restrictions come grouped by method, in ForEachMethod order, so the run of one method is
// unbroken in the file.
template <typename Action>
void ForEachRestriction(Action action)
{
  ForEachMethod([&](DEFMETHOD *method) {
    for (int r = 0; r < method->restrictionCount; r++) action(&method->restrictions[r]);
  });
}

// Counts the records and marks what the method bodies and queries refer to. The expression total
// grows here by the size of the same expressions that BsaveExpressions writes.
void FindGenerics(void)
{
  // The totals of an earlier save may still be here, so counting starts afresh.
  Saved = Counts();
  ForEachModuleItemHeader(DefgenericModuleIndex, [](struct defmoduleItemHeader *) { Saved.modules++; });
  ForEachGeneric([](DEFGENERIC *generic) {
    // The postfix increment gives the generic functions the numbers 0, 1, 2 and so on, and leaves
    // the total in the counter.
    MarkConstructHeaderNeededItems(&generic->header, Saved.generics++);
    Saved.methods += generic->mcnt;
    for (unsigned m = 0; m < generic->mcnt; m++) {
      DEFMETHOD *method = &generic->methods[m];
      ExpressionCount += ExpressionSize(method->actions);
      MarkNeededItems(method->actions);
      Saved.restrictions += method->restrictionCount;
      for (int r = 0; r < method->restrictionCount; r++) {
        RESTRICTION *restriction = &method->restrictions[r];
        ExpressionCount += ExpressionSize(restriction->query);
        MarkNeededItems(restriction->query);
        Saved.types += restriction->tcnt;
      }
    }
  });
}

void BsaveExpressions(FILE *file)
{
  // BsaveGenerics asks for the expression indexes in this same order, bodies and then queries, so
  // the two functions must be changed together.
  ForEachMethod([file](DEFMETHOD *method) { BsaveExpression(method->actions, file); });
  ForEachRestriction([file](RESTRICTION *restriction) { BsaveExpression(restriction->query, file); });
}

void BsaveStorage(FILE *file) { Storage.Put(file, Saved); }

// Writes the block in the order in which CheckGenerics and BloadGenerics read it. Each level is a
// separate pass, because a record stores only the number where its run begins in the next array.
void BsaveGenerics(FILE *file)
{
  BinaryPutInt32(file, Storage.BlockSize(Saved));
  BsaveModuleItemHeaders(file, DefgenericModuleIndex);
  // Number of the first method of the next generic function. Method counts of 2, 0 (with no array)
  // and 3 store 0, -1 and 2.
  long running = 0;
  ForEachGeneric([file, &running](DEFGENERIC *generic) {
    struct bsaveConstructHeader image;
    AssignBsaveConstructHeaderVals(&image, &generic->header);
    BinaryPutConstructHeader(file, &image);
    // The pointer decides on -1, while the check accepts -1 only with a count of zero. A generic
    // function without methods must therefore have a NULL array here.
    BinaryPutInt32(file, (generic->methods == NULL) ? -1L : running);
    BinaryPutUInt16(file, generic->mcnt);
    running += generic->mcnt;
  });
  // The total restarts because it now numbers restrictions instead of methods.
  running = 0;
  ForEachMethod([file, &running](DEFMETHOD *method) {
    BinaryPutInt16(file, method->index);
    BinaryPutInt16(file, method->restrictionCount);
    BinaryPutInt16(file, method->minRestrictions);
    BinaryPutInt16(file, method->maxRestrictions);
    BinaryPutInt16(file, method->localVarCount);
    // Any nonzero flag is stored as 1, since CheckMethod refuses values other than 0 and 1.
    BinaryPutInt16(file, method->system ? 1 : 0);
    BinaryPutInt32(file, (method->restrictions == NULL) ? -1L : running);
    BinaryPutInt32(file, BsaveExpressionIndex(method->actions));
    running += method->restrictionCount;
  });
  running = 0;
  ForEachRestriction([file, &running](RESTRICTION *restriction) {
    BinaryPutInt32(file, (restriction->types == NULL) ? -1L : running);
    BinaryPutInt32(file, BsaveExpressionIndex(restriction->query));
    BinaryPutUInt16(file, restriction->tcnt);
    running += restriction->tcnt;
  });
  // This pass must follow the order of the one above, whose running total has already fixed where
  // each run of classes begins.
  ForEachRestriction([file](RESTRICTION *restriction) {
    for (unsigned t = 0; t < restriction->tcnt; t++)
      BinaryPutInt32(file, DefclassBinaryIndex((struct defclass *) restriction->types[t]));
  });
}

// Reads the storage block and leaves its counts for CheckGenerics. A size of zero is valid only if
// nothing follows it; then all counts stay zero.
int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  long size = BinaryGetInt32(input);
  Checked = Counts();
  // Cleared before the first return, so that a failed or empty block does not leave the count of
  // an earlier image in place.
  GenericItems->checkedCount = 0;
  if (input->failed) return FALSE;
  if (size == 0) return BinaryInputRemaining(input) == 0;
  if ((size != Storage.size) || !Storage.GetCounts(input, &Checked)) return FALSE;
  GenericItems->checkedCount = Checked.generics;
  return TRUE;
}

/* Records of one kind that each of the records before them owns a run of:
   every run starts where the previous one ended (-1 for an empty run) and
   together they cover the whole array. */
struct RunCheck {
  // The number at which the next non-empty run must begin, and so also the total length taken so
  // far.
  long next = 0;
  // The calls (0, 4), (-1, 0) and (4, 1) succeed in turn and leave next at 5. Calling them in
  // another order fails, so records must be passed in array order.
  bool Take(long first, long length)
  {
    // Restriction counts are decoded as signed values, so a negative length can arrive here.
    if (length < 0) return false;
    if (length == 0) return first == -1;
    if (first != next) return false;
    next += length;
    return true;
  }
};

// Checks one method record and takes its restrictions from the caller's run, which is why the
// methods must come in record order.
bool CheckMethod(const unsigned char *record, RunCheck *restrictions)
{
  int restrictionCount = BinaryDecodeInt16(record, METHOD_RESTRICTION_COUNT);
  // A maximum of -1 means no upper limit. Two plain parameters need minimum 2, maximum 2 and 2
  // restrictions; two plain ones and a wildcard need 2, -1 and 3.
  int minimum = BinaryDecodeInt16(record, METHOD_MINIMUM), maximum = BinaryDecodeInt16(record, METHOD_MAXIMUM);
  int system = BinaryDecodeInt16(record, METHOD_SYSTEM);
  long actions = BinaryDecodeInt32(record, METHOD_ACTIONS);
  if ((BinaryDecodeInt16(record, METHOD_INDEX) < 1) || (minimum < 0) || (BinaryDecodeInt16(record, METHOD_LOCALS) < 0))
    return false;
  /* A wildcard parameter is the last restriction, which then serves every
     argument after the others. */
  if ((maximum == -1) ? (restrictionCount != minimum + 1)
                      : ((maximum != minimum) || (restrictionCount != minimum)))
    return false;
  if ((system != 0) && (system != 1)) return false;
  if (!restrictions->Take(BinaryDecodeInt32(record, METHOD_RESTRICTIONS), restrictionCount)) return false;
  if (!BloadCheckExpressionIndex(actions) || !BloadCheckExpressionOutsideMatch(actions)) return false;
  /* A system method hands its arguments to the call its body is. */
  if (system == 1) {
    int type;
    long value, argList, nextArg;
    if (!CheckedExpressionNode(actions, &type, &value, &argList, &nextArg) || (type != FUNCTION_CALL)) return false;
  }
  return true;
}

// Tests the numbers in the records, because the Refresh functions turn them into pointers without
// a range test of their own. It works on Checked, so CheckStorage must have run first.
int CheckGenerics(void)
{
  struct binaryInput *input = BloadInput();
  if (!Storage.CheckBlock(Checked)) return FALSE;
  // Generic functions hang from module headers, so without any header the other four counts must
  // be zero too.
  if (Checked.modules == 0) return (Checked.generics == 0) && (Checked.methods == 0) &&
                                   (Checked.restrictions == 0) && (Checked.types == 0);
  // Each call takes the next stretch of input, so these five must stay in the order in which
  // BsaveGenerics writes.
  const unsigned char *modules = BinaryGetBytes(input, (size_t) Checked.modules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *generics = BinaryGetBytes(input, (size_t) Checked.generics * GENERIC_RECORD_SIZE);
  const unsigned char *methods = BinaryGetBytes(input, (size_t) Checked.methods * METHOD_RECORD_SIZE);
  const unsigned char *restrictions =
      BinaryGetBytes(input, (size_t) Checked.restrictions * RESTRICTION_RECORD_SIZE);
  const unsigned char *types = BinaryGetBytes(input, (size_t) Checked.types * TYPE_RECORD_SIZE);
  // One test serves all five reads, and no record is decoded before it.
  if (input->failed) return FALSE;
  if (!BloadCheckConstructLists(modules, Checked.modules, generics, Checked.generics, GENERIC_RECORD_SIZE))
    return FALSE;

  RunCheck methodRuns, restrictionRuns, typeRuns;
  for (long g = 0; g < Checked.generics; g++) {
    const unsigned char *record = generics + (size_t) g * GENERIC_RECORD_SIZE;
    long first = BinaryDecodeInt32(record, GENERIC_METHODS);
    // Read as unsigned to match the writer. A signed read would turn 40000 into -25536, which Take
    // refuses.
    long count = BinaryDecodeUInt16(record, GENERIC_METHOD_COUNT);
    if (!methodRuns.Take(first, count)) return FALSE;
    /* Methods are found by their index: two alike would never end a walk. */
    for (long m = 0; m < count; m++) {
      int index = BinaryDecodeInt16(methods + (size_t) (first + m) * METHOD_RECORD_SIZE, METHOD_INDEX);
      for (long n = 0; n < m; n++)
        if (BinaryDecodeInt16(methods + (size_t) (first + n) * METHOD_RECORD_SIZE, METHOD_INDEX) == index)
          return FALSE;
    }
  }
  if (methodRuns.next != Checked.methods) return FALSE;
  for (long m = 0; m < Checked.methods; m++) {
    if (!CheckMethod(methods + (size_t) m * METHOD_RECORD_SIZE, &restrictionRuns)) return FALSE;
  }
  // A smaller total would leave restrictions that no method owns, and a larger one would let a
  // method point past the array.
  if (restrictionRuns.next != Checked.restrictions) return FALSE;
  for (long r = 0; r < Checked.restrictions; r++) {
    const unsigned char *record = restrictions + (size_t) r * RESTRICTION_RECORD_SIZE;
    if (!typeRuns.Take(BinaryDecodeInt32(record, RESTRICTION_TYPES),
                       BinaryDecodeUInt16(record, RESTRICTION_TYPE_COUNT)))
      return FALSE;
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(record, RESTRICTION_QUERY)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(record, RESTRICTION_QUERY)))
      return FALSE;
  }
  if (typeRuns.next != Checked.types) return FALSE;
  /* A restriction names classes, never none: listings and dispatch use
     each one. */
  for (long t = 0; t < Checked.types; t++) {
    long classIndex = BinaryDecodeInt32(types + (size_t) t * TYPE_RECORD_SIZE, TYPE_CLASS);
    if ((classIndex < 0) || !BloadCheckIndex(DefclassBinaryArray, classIndex)) return FALSE;
  }
  return TRUE;
}

// All arrays are allocated before any record is refreshed, since a record takes addresses in
// arrays that are filled only later.
void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  Loaded = Counts();
  // Loaded stays at zero here, so BloadGenerics stops after the block size and GenericElement
  // finds nothing.
  if (BinaryGetInt32(input) == 0) return;
  Storage.GetCounts(input, &Loaded);
  ModuleArray = (DEFGENERIC_MODULE *) BloadAllocate(sizeof(DEFGENERIC_MODULE) * (size_t) Loaded.modules);
  GenericArray = (DEFGENERIC *) BloadAllocate(sizeof(DEFGENERIC) * (size_t) Loaded.generics);
  MethodArray = (DEFMETHOD *) BloadAllocate(sizeof(DEFMETHOD) * (size_t) Loaded.methods);
  RestrictionArray = (RESTRICTION *) BloadAllocate(sizeof(RESTRICTION) * (size_t) Loaded.restrictions);
  TypeArray = (void **) BloadAllocate(sizeof(void *) * (size_t) Loaded.types);
}

void RefreshModule(const unsigned char *record, long index)
{
  RefreshModuleItemHeader(record, ModuleArray, index, GenericArray);
}

// Rebuilds one generic function in its slot. The methods it points to are not filled yet; only
// their address is taken.
void RefreshGeneric(const unsigned char *record, long index)
{
  DEFGENERIC *generic = &GenericArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &generic->header, sizeof(DEFGENERIC_MODULE), ModuleArray, sizeof(DEFGENERIC),
                        GenericArray);
  // Run-time state is not in the record. The busy count starts at zero, and tracing follows the
  // watch setting in force at load time.
  generic->busy = 0;
  generic->trace = WatchGenerics ? 1 : 0;
  long first = BinaryDecodeInt32(record, GENERIC_METHODS);
  generic->methods = (first == -1) ? NULL : &MethodArray[first];
  generic->mcnt = (unsigned short) BinaryDecodeUInt16(record, GENERIC_METHOD_COUNT);
  generic->new_index = 0;
}

// Turns stored numbers back into pointers. A first restriction of 4 with a count of 2 makes the
// method own RestrictionArray[4] and [5], while -1 gives NULL.
void RefreshMethod(const unsigned char *record, long index)
{
  DEFMETHOD *method = &MethodArray[index];
  method->index = (unsigned short) BinaryDecodeInt16(record, METHOD_INDEX);
  method->busy = 0;
  method->trace = WatchMethods ? 1 : 0;
  method->restrictionCount = BinaryDecodeInt16(record, METHOD_RESTRICTION_COUNT);
  method->minRestrictions = BinaryDecodeInt16(record, METHOD_MINIMUM);
  method->maxRestrictions = BinaryDecodeInt16(record, METHOD_MAXIMUM);
  method->localVarCount = BinaryDecodeInt16(record, METHOD_LOCALS);
  method->system = BinaryDecodeInt16(record, METHOD_SYSTEM) ? 1 : 0;
  long first = BinaryDecodeInt32(record, METHOD_RESTRICTIONS);
  method->restrictions = (first == -1) ? NULL : &RestrictionArray[first];
  method->actions = BloadExpressionPointer(BinaryDecodeInt32(record, METHOD_ACTIONS));
  // The record has no field for ppForm, so it must be set here.
  method->ppForm = NULL;
}

// The class pointers behind types are filled in afterwards by RefreshType, so they must not be
// followed here.
void RefreshRestriction(const unsigned char *record, long index)
{
  RESTRICTION *restriction = &RestrictionArray[index];
  long first = BinaryDecodeInt32(record, RESTRICTION_TYPES);
  restriction->types = (first == -1) ? NULL : &TypeArray[first];
  restriction->query = BloadExpressionPointer(BinaryDecodeInt32(record, RESTRICTION_QUERY));
  restriction->tcnt = (unsigned short) BinaryDecodeUInt16(record, RESTRICTION_TYPE_COUNT);
}

void RefreshType(const unsigned char *record, long index)
{
  // The array only borrows the classes; clearing this part frees the array and leaves the classes
  // alone.
  TypeArray[index] = DefclassBinaryPointer(BinaryDecodeInt32(record, TYPE_CLASS));
}

void BloadGenerics(void)
{
  // The block size is read only to step over it, as the counts are already in Loaded.
  BinaryGetInt32(BloadInput());
  if (Loaded.modules == 0) return;
  BloadandRefresh(Loaded.modules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  BloadandRefresh(Loaded.generics, GENERIC_RECORD_SIZE, RefreshGeneric);
  BloadandRefresh(Loaded.methods, METHOD_RECORD_SIZE, RefreshMethod);
  BloadandRefresh(Loaded.restrictions, RESTRICTION_RECORD_SIZE, RefreshRestriction);
  BloadandRefresh(Loaded.types, TYPE_RECORD_SIZE, RefreshType);
}

// Headers are unmarked while GenericArray still exists, and the counts are reset last because they
// give the sizes to free.
void ClearBloadedGenerics(void)
{
  for (long g = 0; (GenericArray != NULL) && (g < Loaded.generics); g++)
    UnmarkConstructHeader(&GenericArray[g].header);
  BloadFree(ModuleArray, sizeof(DEFGENERIC_MODULE) * (size_t) Loaded.modules);
  BloadFree(GenericArray, sizeof(DEFGENERIC) * (size_t) Loaded.generics);
  BloadFree(MethodArray, sizeof(DEFMETHOD) * (size_t) Loaded.methods);
  BloadFree(RestrictionArray, sizeof(RESTRICTION) * (size_t) Loaded.restrictions);
  BloadFree(TypeArray, sizeof(void *) * (size_t) Loaded.types);
  ModuleArray = NULL;
  GenericArray = NULL;
  MethodArray = NULL;
  RestrictionArray = NULL;
  TypeArray = NULL;
  Loaded = Counts();
}

// With three generic functions loaded, 0 to 2 give an element, and -1 or 3 gives NULL.
void *GenericElement(long index)
{
  return ((index >= 0) && (index < Loaded.generics)) ? &GenericArray[index] : NULL;
}

// The reverse of GenericElement, used to store a generic function in an expression as its number.
long GenericIndex(void *value) { return ((DEFGENERIC *) value)->header.bsaveID; }

}  // namespace

extern "C" {

void SetupGenericsBload(void)
{
  AddCheckedBinaryItem("generic functions", 0, FindGenerics, BsaveExpressions, BsaveStorage, BsaveGenerics,
                       BloadStorage, BloadGenerics, ClearBloadedGenerics, CheckStorage, CheckGenerics, FALSE);
  // The array must be registered before the next call, which passes GenericItems on to tie
  // GENERIC_CALL nodes to it.
  GenericItems = AddBinaryArray("generic functions", GenericElement);
  AddBinaryExpressionType(GENERIC_CALL, GenericItems, GenericIndex, FALSE);
}

void *BloadDefgenericModuleReference(int moduleIndex)
{
  return LoadedModuleItemHeader(ModuleArray, Loaded.modules, moduleIndex);
}

}  // extern "C"
