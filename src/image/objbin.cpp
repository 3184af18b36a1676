/*
 * objbin.cpp: the classes in a binary image. Storage block: eight counts
 * (modules, classes, class links, slot names, slots, template entries,
 * slot-map entries, handlers) and the number of class ids. Data block: one
 * module item header per module, then the class records, the class links
 * (each class's superclasses, subclasses and precedence list), the slot
 * names other than is-a and name, the slots, the instance templates, the
 * slot maps, the handlers and the handler orders, each kind walked class by
 * class. A class's lists, slots, template, map and handlers are runs of
 * consecutive records, so a class names only where each run starts.
 *
 * Slot defaults and handler bodies are expressions of this item: a static
 * default is written as the expression of its value and evaluated again
 * when the image is read.
 */
#include "objbin.h"

#include <string.h>

#include <vector>

#include "atombin.h"
#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "constructbin.h"
#include "classfun.h"
#include "classini.h"
#include "constrct.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnbin.h"
#include "extnfunc.h"
#include "insfun.h"
#include "memory.h"
#include "moduldef.h"
#include "msgfun.h"
#include "object.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

namespace {

/* A defclass record: the construct header, its flags and id, then the
   count and first record of its superclass, subclass and precedence link
   runs, its slot counts, the highest id of its slot names, its handler
   count, the first records of its slot, template, map and handler runs,
   and its scope. */
constexpr BinaryField CLASS_FLAGS = BinaryFieldAfter(BSAVE_CONSTRUCT_HEADER_FIELD, BINARY_BYTE_WIDTH);
// Fields are packed without padding, so wider values may start at odd offsets. Records must
// therefore be read through the field decoders and cannot be laid over a C struct.
constexpr BinaryField CLASS_ID = BinaryFieldAfter(CLASS_FLAGS, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_SUPER_COUNT = BinaryFieldAfter(CLASS_ID, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_SUPER_FIRST = BinaryFieldAfter(CLASS_SUPER_COUNT, BINARY_INT32_WIDTH);
constexpr BinaryField CLASS_SUB_COUNT = BinaryFieldAfter(CLASS_SUPER_FIRST, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_SUB_FIRST = BinaryFieldAfter(CLASS_SUB_COUNT, BINARY_INT32_WIDTH);
constexpr BinaryField CLASS_PRECEDENCE_COUNT = BinaryFieldAfter(CLASS_SUB_FIRST, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_PRECEDENCE_FIRST = BinaryFieldAfter(CLASS_PRECEDENCE_COUNT, BINARY_INT32_WIDTH);
constexpr BinaryField CLASS_SLOT_COUNT = BinaryFieldAfter(CLASS_PRECEDENCE_FIRST, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_LOCAL_SLOT_COUNT = BinaryFieldAfter(CLASS_SLOT_COUNT, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_TEMPLATE_COUNT = BinaryFieldAfter(CLASS_LOCAL_SLOT_COUNT, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_MAX_SLOT_NAME_ID = BinaryFieldAfter(CLASS_TEMPLATE_COUNT, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_HANDLER_COUNT = BinaryFieldAfter(CLASS_MAX_SLOT_NAME_ID, BINARY_INT16_WIDTH);
constexpr BinaryField CLASS_SLOT_FIRST = BinaryFieldAfter(CLASS_HANDLER_COUNT, BINARY_INT32_WIDTH);
constexpr BinaryField CLASS_TEMPLATE_FIRST = BinaryFieldAfter(CLASS_SLOT_FIRST, BINARY_INT32_WIDTH);
constexpr BinaryField CLASS_MAP_FIRST = BinaryFieldAfter(CLASS_TEMPLATE_FIRST, BINARY_INT32_WIDTH);
constexpr BinaryField CLASS_HANDLER_FIRST = BinaryFieldAfter(CLASS_MAP_FIRST, BINARY_INT32_WIDTH);
constexpr BinaryField CLASS_SCOPE = BinaryFieldAfter(CLASS_HANDLER_FIRST, BINARY_INT32_WIDTH);
constexpr long CLASS_RECORD_SIZE = (long) CLASS_SCOPE.End();
// The construct header ends at byte 12. Flags take 1, the id 2, three pairs of count and start 18,
// five further counts 10, four run starts 16 and the scope 4, which makes 12 + 51 = 63.
static_assert(CLASS_RECORD_SIZE == 63, "the defclass record is 63 bytes");

/* A slot name record: its id, its hash bucket, its name and the name of
   its put handler. */
constexpr BinaryField SLOT_NAME_ID{0, BINARY_INT16_WIDTH};
// The fields lie at offsets 0, 2, 4 and 8.
constexpr BinaryField SLOT_NAME_BUCKET = BinaryFieldAfter(SLOT_NAME_ID, BINARY_INT16_WIDTH);
constexpr BinaryField SLOT_NAME_NAME = BinaryFieldAfter(SLOT_NAME_BUCKET, BINARY_INT32_WIDTH);
constexpr BinaryField SLOT_NAME_PUT_HANDLER = BinaryFieldAfter(SLOT_NAME_NAME, BINARY_INT32_WIDTH);
constexpr long SLOT_NAME_RECORD_SIZE = (long) SLOT_NAME_PUT_HANDLER.End();
static_assert(SLOT_NAME_RECORD_SIZE == 12, "the slot name record is 12 bytes");

/* A slot record: its flags, its owner class, its slot name record, its
   default expression, its constraint and its override message. */
constexpr BinaryField SLOT_FLAGS{0, BINARY_INT16_WIDTH};
// The fields lie at offsets 0, 2, 6, 10, 14 and 18, the order in which BsaveClasses writes them.
constexpr BinaryField SLOT_OWNER = BinaryFieldAfter(SLOT_FLAGS, BINARY_INT32_WIDTH);
constexpr BinaryField SLOT_NAME_REF = BinaryFieldAfter(SLOT_OWNER, BINARY_INT32_WIDTH);
constexpr BinaryField SLOT_DEFAULT = BinaryFieldAfter(SLOT_NAME_REF, BINARY_INT32_WIDTH);
constexpr BinaryField SLOT_CONSTRAINT = BinaryFieldAfter(SLOT_DEFAULT, BINARY_INT32_WIDTH);
constexpr BinaryField SLOT_OVERRIDE = BinaryFieldAfter(SLOT_CONSTRAINT, BINARY_INT32_WIDTH);
constexpr long SLOT_RECORD_SIZE = (long) SLOT_OVERRIDE.End();
static_assert(SLOT_RECORD_SIZE == 22, "the slot record is 22 bytes");

/* A message handler record: its system flag with its type above it, its
   argument range and local variable count, its name, its class and the
   expression index of its actions. */
constexpr BinaryField HANDLER_FLAGS{0, BINARY_BYTE_WIDTH};
// The flags take one byte, so the fields after them lie at 1, 3, 5, 7, 11 and 15.
constexpr BinaryField HANDLER_MINIMUM = BinaryFieldAfter(HANDLER_FLAGS, BINARY_INT16_WIDTH);
constexpr BinaryField HANDLER_MAXIMUM = BinaryFieldAfter(HANDLER_MINIMUM, BINARY_INT16_WIDTH);
constexpr BinaryField HANDLER_LOCALS = BinaryFieldAfter(HANDLER_MAXIMUM, BINARY_INT16_WIDTH);
constexpr BinaryField HANDLER_NAME = BinaryFieldAfter(HANDLER_LOCALS, BINARY_INT32_WIDTH);
constexpr BinaryField HANDLER_CLASS = BinaryFieldAfter(HANDLER_NAME, BINARY_INT32_WIDTH);
constexpr BinaryField HANDLER_ACTIONS = BinaryFieldAfter(HANDLER_CLASS, BINARY_INT32_WIDTH);
constexpr long HANDLER_RECORD_SIZE = (long) HANDLER_ACTIONS.End();
static_assert(HANDLER_RECORD_SIZE == 19, "the message handler record is 19 bytes");

/* One-field records: a class link, a template slot, a map entry and a
   handler order entry. */
constexpr long LINK_RECORD_SIZE = (long) BINARY_INT32_WIDTH;
constexpr long TEMPLATE_RECORD_SIZE = (long) BINARY_INT32_WIDTH;
// A map entry is a template position plus one, with 0 for a slot name the class lacks.
constexpr long MAP_RECORD_SIZE = (long) BINARY_INT16_WIDTH;
constexpr long ORDER_RECORD_SIZE = (long) BINARY_INT16_WIDTH;

/* The classes of the primitive types come first in every image. */
#define PRIMITIVE_CLASSES 10

/* A handler's body reads the slots of ?self and no match. */
const struct bloadReads HandlerBodyReads = {BLOAD_READS_HANDLER, BLOAD_NO_PATTERN, 0, FALSE, NULL};

// The members start at zero, so assigning Counts() is how each pass resets its totals.
struct Counts {
  long modules = 0, classes = 0, links = 0, slotNames = 0, slots = 0, templates = 0, maps = 0,
       handlers = 0, maxClassID = 0;
};

// FindClasses fills Saved, CheckStorage fills Checked and BloadStorage fills Loaded. Keeping them
// apart means that checking or saving an image does not change the sizes with which the loaded
// arrays will be released.
Counts Saved, Checked, Loaded;
/* Every handler has a record and an order entry; the largest class id
   counts no records of its own. */
const StorageCounts<Counts, 9> Storage = {{{&Counts::modules, BSAVE_MODULE_ITEM_HEADER_SIZE},
                                           {&Counts::classes, CLASS_RECORD_SIZE},
                                           {&Counts::links, LINK_RECORD_SIZE},
                                           {&Counts::slotNames, SLOT_NAME_RECORD_SIZE},
                                           {&Counts::slots, SLOT_RECORD_SIZE},
                                           {&Counts::templates, TEMPLATE_RECORD_SIZE},
                                           {&Counts::maps, MAP_RECORD_SIZE},
                                           {&Counts::handlers, HANDLER_RECORD_SIZE + ORDER_RECORD_SIZE},
                                           {&Counts::maxClassID, 0}}};

// One array for each kind of record. The pointers in a loaded class lead into these arrays, so its
// lists, slots and handlers must not be freed one by one; ClearBloadedClasses releases the arrays
// as a whole.
DEFCLASS_MODULE *ModuleArray = NULL;
DEFCLASS *ClassArray = NULL;
DEFCLASS **LinkArray = NULL;
SLOT_NAME *SlotNameArray = NULL;
SLOT_DESC *SlotArray = NULL;
SLOT_DESC **TemplateArray = NULL;
unsigned short *MapArray = NULL;
HANDLER *HandlerArray = NULL;
unsigned short *OrderArray = NULL;
// Remembers which id table this load installed, so that a clear resets ClassIDMap only while it
// still is that table.
DEFCLASS **LoadedClassIDMap = NULL;
/* TRUE once the is-a and name entries were put back into the slot-name
   table for the loaded classes. */
bool SystemSlotNamesMade = false;

// The saving passes over the classes all use this walk. Its order gives the classes their indexes
// and places the runs, so the classes must not change between FindClasses and the end of
// BsaveClasses.
template <typename Action>
void ForEachClass(Action action)
{
  ForEachModuleConstruct<DEFCLASS>(DefclassModuleIndex, action);
}

// Goes through the table bucket by bucket. The entries for is-a and name are left out because
// BloadClasses makes them anew.
template <typename Action>
void ForEachSavedSlotName(Action action)
{
  for (int b = 0; b < SLOT_NAME_TABLE_HASH_SIZE; b++)
    for (SLOT_NAME *n = SlotNameTable[b]; n != NULL; n = n->next)
      if ((n->id != ISA_ID) && (n->id != NAME_ID)) action(n);
}

// Relies on the number FindClasses gave the class; no class becomes -1.
long ClassIndex(DEFCLASS *cls) { return (cls == NULL) ? -1L : (long) cls->header.bsaveID; }

long AtomOf(SYMBOL_HN *atom) { return (atom == NULL) ? -1L : (long) atom->atomIndex; }
long AtomOf(BITMAP_HN *atom) { return (atom == NULL) ? -1L : (long) atom->atomIndex; }

/* The expression a slot default is written as: a dynamic default is one
   already; a static value is turned into one, which the caller returns. */
struct expr *DefaultExpression(SLOT_DESC *sd, bool *made)
{
  *made = false;
  // A slot without a stored default has no expression and is saved as -1.
  if (sd->defaultValue == NULL) return NULL;
  if (sd->dynamicDefault) return (struct expr *) sd->defaultValue;
  *made = true;
  return ConvertValueToExpression((DATA_OBJECT *) sd->defaultValue);
}

// A converted static value lives only during the call, so an action must not keep the pointer. It
// runs even when there is no default, with e NULL.
template <typename Action>
void WithDefault(SLOT_DESC *sd, Action action)
{
  bool made;
  struct expr *e = DefaultExpression(sd, &made);
  action(e);
  if (made) ReturnExpression(e);
}

// The kinds of value a static default may hold in an image.
bool ConstantType(int type)
{
  return (type == FLOAT) || (type == INTEGER) || (type == SYMBOL) || (type == STRING) || (type == INSTANCE_NAME) ||
         (type == FUZZY_VALUE);
}

/* What a static default may be written as (see ConstantDefault). */
bool SavableDefault(struct expr *e)
{
  // An empty multifield has no constants to list and is written as a bare call of create$. Any
  // other function call is refused.
  if ((e != NULL) && (e->type == FUNCTION_CALL))
    return (e->value == FindFunction("create$")) && (e->argList == NULL) && (e->nextArg == NULL);
  for (; e != NULL; e = e->nextArg) {
    if (!ConstantType(e->type)) return false;
  }
  // Reached also for no expression at all, so a missing default counts as savable.
  return true;
}

// Gives classes, slots and slot names their indexes, marks the symbols, bitmaps and expressions
// they need, and adds up the counts that size both blocks. The writers below depend on these
// numbers and marks.
void FindClasses(void)
{
  Saved = Counts();
  ForEachModuleItemHeader(DefclassModuleIndex, [](struct defmoduleItemHeader *) { Saved.modules++; });
  ForEachClass([](DEFCLASS *cls) {
    MarkConstructHeaderNeededItems(&cls->header, Saved.classes++);
    // The three lists of a class share one link array, so their lengths are added together.
    Saved.links += (long) cls->superclasses.count + cls->subclasses.count + cls->precedence.count;
    if (cls->scope != NULL) cls->scope->neededSymbol = TRUE;
    for (unsigned s = 0; s < cls->slotCount; s++) {
      SLOT_DESC *sd = &cls->slots[s];
      sd->bsaveIndex = Saved.slots++;
      if (sd->overrideMessage != NULL) sd->overrideMessage->neededSymbol = TRUE;
      // The default is converted again in BsaveExpressions and in BsaveClasses. Each conversion
      // must give the same number of nodes as the one counted here, or later expression indexes
      // would shift.
      WithDefault(sd, [sd](struct expr *e) {
        if (!sd->dynamicDefault && !SavableDefault(e))
          BsaveValueTooLarge("a slot default whose value a binary image cannot hold");
        ExpressionCount += ExpressionSize(e);
        MarkNeededItems(e);
      });
    }
    Saved.templates += cls->templateSlotCount;
    // The map is indexed by slot-name id from 0, so a highest id of 5 needs 6 entries. A class
    // without a template has no map.
    if (cls->templateSlotCount != 0) Saved.maps += (long) cls->maxSlotNameId + 1;
    for (unsigned h = 0; h < cls->handlerCount; h++) {
      HANDLER *hnd = &cls->handlers[h];
      hnd->name->neededSymbol = TRUE;
      ExpressionCount += ExpressionSize(hnd->actions);
      MarkNeededItems(hnd->actions);
    }
    Saved.handlers += cls->handlerCount;
  });
  ForEachSavedSlotName([](SLOT_NAME *n) {
    n->bsaveIndex = Saved.slotNames++;
    n->name->neededSymbol = TRUE;
    n->putHandlerName->neededSymbol = TRUE;
  });
  // Needed at load to size the id table, which can be larger than the number of classes when ids
  // have gaps.
  Saved.maxClassID = MaxClassID;
  // The block size is stored as a 32-bit number, so a larger total has to be refused before
  // anything is written.
  if (Storage.BlockSize(Saved) > INT32_MAX) BsaveValueTooLarge("more classes, slots and handlers than an image can hold");
}

// The three writers must agree on this test: with nothing to save they write no expressions and
// only a zero size for each block.
bool NothingSaved(void) { return (Saved.classes == 0) && (Saved.handlers == 0); }

// Writes the slot defaults of all classes first and then the handler bodies of all classes, the
// same order in which BsaveClasses asks for their indexes. Mixing the two would give records the
// wrong expressions.
void BsaveExpressions(FILE *file)
{
  if (NothingSaved()) return;
  ForEachClass([file](DEFCLASS *cls) {
    for (unsigned s = 0; s < cls->slotCount; s++)
      WithDefault(&cls->slots[s], [file](struct expr *e) { BsaveExpression(e, file); });
  });
  ForEachClass([file](DEFCLASS *cls) {
    for (unsigned h = 0; h < cls->handlerCount; h++) BsaveExpression(cls->handlers[h].actions, file);
  });
}

void BsaveStorage(FILE *file)
{
  if (NothingSaved()) {
    BinaryPutInt32(file, 0);
    return;
  }
  Storage.Put(file, Saved);
}

/* The start of a run of count records at *running, which moves past it;
   -1 for an empty run. */
long RunStart(long *running, long count)
{
  // An empty run leaves *running alone, so the next run that has records starts at the same place.
  if (count == 0) return -1;
  long start = *running;
  *running += count;
  // With *running at 4 and count 3 the run starts at 4 and the next one at 7.
  return start;
}

void PutLinks(FILE *file, CLASS_LINK_LIST *list)
{
  for (unsigned i = 0; i < list->count; i++) BinaryPutInt32(file, ClassIndex(list->classes[i]));
}

// Writes the sections one after another, each in its own walk over the classes. Run starts are
// worked out while the class records go out, so the later sections must follow the same class
// order and the same order within a class.
void BsaveClasses(FILE *file)
{
  if (NothingSaved()) {
    BinaryPutInt32(file, 0);
    return;
  }
  BinaryPutInt32(file, Storage.BlockSize(Saved));
  BsaveModuleItemHeaders(file, DefclassModuleIndex);

  // One running position for each kind of record. Superclasses, subclasses and precedence all
  // advance links, in that order.
  long links = 0, slots = 0, templates = 0, maps = 0, handlers = 0;
  ForEachClass([&](DEFCLASS *cls) {
    struct bsaveConstructHeader image;
    AssignBsaveConstructHeaderVals(&image, &cls->header);
    BinaryPutConstructHeader(file, &image);
    // Abstract is bit 0, reactive bit 1 and system bit 2, so an abstract system class is written
    // as 1 + 4 = 5. RefreshClass takes the bits apart the same way.
    BinaryPutByte(file, (long) (cls->abstract | (cls->reactive << 1) | (cls->system << 2)));
    BinaryPutUInt16(file, cls->id);
    BinaryPutUInt16(file, cls->superclasses.count);
    BinaryPutInt32(file, RunStart(&links, cls->superclasses.count));
    BinaryPutUInt16(file, cls->subclasses.count);
    BinaryPutInt32(file, RunStart(&links, cls->subclasses.count));
    BinaryPutUInt16(file, cls->precedence.count);
    BinaryPutInt32(file, RunStart(&links, cls->precedence.count));
    BinaryPutUInt16(file, cls->slotCount);
    BinaryPutUInt16(file, cls->localSlotCount);
    BinaryPutUInt16(file, cls->templateSlotCount);
    BinaryPutUInt16(file, cls->maxSlotNameId);
    BinaryPutUInt16(file, cls->handlerCount);
    BinaryPutInt32(file, RunStart(&slots, cls->slotCount));
    BinaryPutInt32(file, RunStart(&templates, cls->templateSlotCount));
    // The same length rule as in FindClasses and DecodeRuns; all three must change together.
    BinaryPutInt32(file, RunStart(&maps, (cls->templateSlotCount == 0) ? 0 : (long) cls->maxSlotNameId + 1));
    BinaryPutInt32(file, RunStart(&handlers, cls->handlerCount));
    BinaryPutInt32(file, AtomOf(cls->scope));
  });

  // The order of these three calls must match the order in which the class record took its starts
  // from links.
  ForEachClass([file](DEFCLASS *cls) {
    PutLinks(file, &cls->superclasses);
    PutLinks(file, &cls->subclasses);
    PutLinks(file, &cls->precedence);
  });

  ForEachSavedSlotName([file](SLOT_NAME *n) {
    BinaryPutUInt16(file, n->id);
    BinaryPutUInt16(file, n->bucket);
    BinaryPutInt32(file, AtomOf(n->name));
    BinaryPutInt32(file, AtomOf(n->putHandlerName));
  });

  ForEachClass([file](DEFCLASS *cls) {
    for (unsigned s = 0; s < cls->slotCount; s++) {
      SLOT_DESC *sd = &cls->slots[s];
      // Twelve flags, one bit each: a multiple slot with a dynamic default is 2 + 64 = 66.
      // RefreshSlot reads the same positions, and CheckClasses tests bits 0, 1, 6 and 7.
      BinaryPutUInt16(file, (long) (sd->shared | (sd->multiple << 1) | (sd->composite << 2) |
                                    (sd->noInherit << 3) | (sd->noWrite << 4) |
                                    (sd->initializeOnly << 5) | (sd->dynamicDefault << 6) |
                                    (sd->noDefault << 7) | (sd->reactive << 8) |
                                    (sd->publicVisibility << 9) | (sd->createReadAccessor << 10) |
                                    (sd->createWriteAccessor << 11)));
      BinaryPutInt32(file, ClassIndex(sd->owner));
      BinaryPutInt32(file, sd->slotName->bsaveIndex);
      long defaultIndex = -1;
      // The index is fetched inside the action because a static default's expression exists only
      // there.
      WithDefault(sd, [&defaultIndex](struct expr *e) { defaultIndex = BsaveExpressionIndex(e); });
      BinaryPutInt32(file, defaultIndex);
      BinaryPutInt32(file, (sd->constraint == NULL) ? -1L : sd->constraint->bsaveIndex);
      BinaryPutInt32(file, AtomOf(sd->overrideMessage));
    }
  });

  // Entries are slot indexes over the whole image, so a template can name slots inherited from
  // another class's run.
  ForEachClass([file](DEFCLASS *cls) {
    for (unsigned t = 0; t < cls->templateSlotCount; t++)
      BinaryPutInt32(file, cls->instanceTemplate[t]->bsaveIndex);
  });
  ForEachClass([file](DEFCLASS *cls) {
    // A class without a template was given -1 as its map start, so it must add no entries here.
    if (cls->templateSlotCount == 0) return;
    for (unsigned i = 0; i <= cls->maxSlotNameId; i++) BinaryPutUInt16(file, cls->slotIndexByName[i]);
  });
  ForEachClass([file](DEFCLASS *cls) {
    for (unsigned h = 0; h < cls->handlerCount; h++) {
      HANDLER *hnd = &cls->handlers[h];
      // The system flag is bit 0 and the type lies above it: a system handler of type 2 is written
      // as 2 * 2 + 1 = 5.
      BinaryPutByte(file, (long) (hnd->system | (hnd->type << 1)));
      BinaryPutInt16(file, hnd->minParams);
      BinaryPutInt16(file, hnd->maxParams);
      BinaryPutInt16(file, hnd->localVarCount);
      BinaryPutInt32(file, AtomOf(hnd->name));
      BinaryPutInt32(file, ClassIndex(hnd->cls));
      BinaryPutInt32(file, BsaveExpressionIndex(hnd->actions));
    }
  });
  ForEachClass([file](DEFCLASS *cls) {
    for (unsigned h = 0; h < cls->handlerCount; h++) BinaryPutUInt16(file, cls->handlerOrder[h]);
  });
}

/* ---- checks ---- */

/* The class ids and slot-name ids of the image being checked, for the
   checks of the expressions that name them. */
std::vector<bool> CheckedClassIds, CheckedSlotNameIds;

// Reads the counts of an image into Checked and rejects impossible ones before CheckClasses uses
// them to size its reads and its vectors.
int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  Checked = Counts();
  // Emptied first, so that after a refused image no id from an earlier check is still accepted.
  CheckedClassIds.clear();
  CheckedSlotNameIds.clear();
  DefclassBinaryArray->checkedCount = 0;
  long size = BinaryGetInt32(input);
  // A zero size, which BsaveStorage writes when there is nothing to save, is refused here too,
  // since an image without the primitive types' classes cannot be used.
  if (input->failed || (size != Storage.size) || (BinaryInputRemaining(input) != Storage.size) ||
      !Storage.GetCounts(input, &Checked))
    return FALSE;
  /* Every knowledge base has the classes of the primitive types; each
     class has its own id below the maximum, which fits its field. */
  if ((Checked.modules < 1) || (Checked.classes < PRIMITIVE_CLASSES) ||
      (Checked.maxClassID > UINT16_MAX) || (Checked.classes > Checked.maxClassID))
    return FALSE;
  // Set only once the counts have passed, so a refused image leaves it at 0.
  DefclassBinaryArray->checkedCount = Checked.classes;
  return TRUE;
}

bool InClasses(long index) { return (index >= 0) && (index < Checked.classes); }

/* A static default is evaluated while the image is read, so it may only
   be what a save writes for a value: constants, or for an empty multifield
   one call of create$ without arguments; a single-field slot's is one
   constant. */
bool ConstantDefault(long index, bool multiple)
{
  // Having no expression is accepted here; CheckClasses decides whether the slot may go without
  // one.
  if (index == -1) return true;
  int type;
  long value, argList, nextArg;
  if (!CheckedExpressionNode(index, &type, &value, &argList, &nextArg)) return false;
  // One constant and nothing after it, so a list of two values is refused for a single-field slot.
  if (!multiple) return ConstantType(type) && (argList == -1) && (nextArg == -1);
  if (type == FUNCTION_CALL) {
    // The function is compared by its definition, so the call must resolve to the very create$
    // known to this system.
    struct FunctionDefinition *f = BloadCheckedFunction(value);
    return (f != NULL) && (f == FindFunction("create$")) && (argList == -1) && (nextArg == -1);
  }
  for (;;) {
    if (!ConstantType(type)) return false;
    if (argList != -1) return false;
    if (nextArg == -1) return true;
    // nextArg is passed by value as the node to read and by address for the node after it, which
    // moves the walk one step along the list.
    if (!CheckedExpressionNode(nextArg, &type, &value, &argList, &nextArg)) return false;
  }
}

/* The run of count records a class names must start where the records of
   the classes before it ended (-1 for an empty run). */
bool CheckRun(long start, long count, long *running, long total)
{
  // An empty run must say so with -1; any other start would be a stray reference.
  if (count == 0) return start == -1;
  // Comparing count with total - start avoids a sum that could overflow. Since start equals
  // *running, it already lies within the total.
  if ((start != *running) || (count > total - start)) return false;
  *running += count;
  return true;
}

/* A handler of USER marked the system's is one of its primary system
   handlers, each once, whose body calls its function; *seen gathers a bit
   for each. (The system's handlers of other classes are slot accessors.) */
bool SystemHandlerFits(const unsigned char *record, long className, long *seen)
{
  const char *owner = CheckedSymbolText(className);
  const char *message = CheckedSymbolText(BinaryDecodeInt32(record, HANDLER_NAME));
  if ((owner == NULL) || (message == NULL)) return false;
  // System handlers of classes other than USER are accepted without further tests here.
  if (strcmp(owner, "USER") != 0) return true;
  if ((BinaryDecodeByte(record, HANDLER_FLAGS) >> 1) != MPRIMARY) return false;
  for (int k = 0; k < USER_SYSTEM_HANDLERS; k++) {
    const struct systemHandler &h = UserSystemHandlers[k];
    if (strcmp(message, h.message) != 0) continue;
    // The bit was set by an earlier handler with the same message, so this is a duplicate.
    if ((*seen >> k) & 1) return false;
    *seen |= 1L << k;
    // The range must be exactly one more than the extra arguments: an entry with extraArguments 2
    // needs minimum 3 and maximum 3.
    if ((BinaryDecodeInt16(record, HANDLER_MINIMUM) != h.extraArguments + 1) ||
        (BinaryDecodeInt16(record, HANDLER_MAXIMUM) != h.extraArguments + 1))
      return false;
    int type;
    long value, argList, nextArg;
    // The whole body must be one call of the expected function, with no arguments and no further
    // action behind it.
    return CheckedExpressionNode(BinaryDecodeInt32(record, HANDLER_ACTIONS), &type, &value, &argList, &nextArg) &&
           (type == FUNCTION_CALL) && (BloadCheckedFunction(value) == FindFunction(h.function)) &&
           (argList == -1) && (nextArg == -1);
  }
  // A primary system handler of USER whose message is not in the table is refused.
  return false;
}

// The run starts and counts of one class record in decoded form, shared by CheckClasses and
// RefreshClass so that both read a record the same way.
struct ClassRuns {
  long superFirst, superCount, subFirst, subCount, precedenceFirst, precedenceCount;
  long slotFirst, slotCount, templateFirst, templateCount, mapFirst, mapCount;
  long handlerFirst, handlerCount, localSlotCount, maxSlotNameId;
};

ClassRuns DecodeRuns(const unsigned char *record)
{
  ClassRuns r;
  r.superCount = BinaryDecodeUInt16(record, CLASS_SUPER_COUNT);
  r.superFirst = BinaryDecodeInt32(record, CLASS_SUPER_FIRST);
  r.subCount = BinaryDecodeUInt16(record, CLASS_SUB_COUNT);
  r.subFirst = BinaryDecodeInt32(record, CLASS_SUB_FIRST);
  r.precedenceCount = BinaryDecodeUInt16(record, CLASS_PRECEDENCE_COUNT);
  r.precedenceFirst = BinaryDecodeInt32(record, CLASS_PRECEDENCE_FIRST);
  r.slotCount = BinaryDecodeUInt16(record, CLASS_SLOT_COUNT);
  r.localSlotCount = BinaryDecodeUInt16(record, CLASS_LOCAL_SLOT_COUNT);
  r.templateCount = BinaryDecodeUInt16(record, CLASS_TEMPLATE_COUNT);
  r.maxSlotNameId = BinaryDecodeUInt16(record, CLASS_MAX_SLOT_NAME_ID);
  r.handlerCount = BinaryDecodeUInt16(record, CLASS_HANDLER_COUNT);
  r.slotFirst = BinaryDecodeInt32(record, CLASS_SLOT_FIRST);
  r.templateFirst = BinaryDecodeInt32(record, CLASS_TEMPLATE_FIRST);
  r.mapFirst = BinaryDecodeInt32(record, CLASS_MAP_FIRST);
  // The map length is not stored in the record but follows from two other fields: a highest id of
  // 5 gives 6 entries, and no template gives none.
  r.mapCount = (r.templateCount == 0) ? 0 : r.maxSlotNameId + 1;
  r.handlerFirst = BinaryDecodeInt32(record, CLASS_HANDLER_FIRST);
  return r;
}

// Expects a run already checked against the link array. An empty run has first -1 but is never
// read, because the loop does not start.
bool ContainsLink(const unsigned char *links, long first, long count, long cls)
{
  for (long i = 0; i < count; i++)
    if (BinaryDecodeInt32(links + (first + i) * LINK_RECORD_SIZE) == cls) return true;
  return false;
}

/* The superclass links must not loop: walking up from any class ends. */
bool SuperclassesEnd(const std::vector<ClassRuns> &runs, const unsigned char *links)
{
  // State 0 is not visited, 1 is on the current upward path and 2 is finished. Finished classes
  // are not walked again, so shared ancestors cost nothing extra.
  std::vector<unsigned char> state(runs.size(), 0);
  for (size_t start = 0; start < runs.size(); start++) {
    if (state[start] != 0) continue;
    // An explicit stack keeps a deep class hierarchy from using up the call stack.
    std::vector<std::pair<long, long>> stack;  // class, next superclass to visit
    stack.push_back({(long) start, 0});
    state[start] = 1;
    while (!stack.empty()) {
      auto &top = stack.back();
      const ClassRuns &r = runs[(size_t) top.first];
      if (top.second == r.superCount) {
        state[(size_t) top.first] = 2;
        stack.pop_back();
        continue;
      }
      // The position is advanced before push_back, which may move the stack's storage and leave
      // top dangling.
      long parent = BinaryDecodeInt32(links + (r.superFirst + top.second++) * LINK_RECORD_SIZE);
      // A parent still on the current path closes a loop: if A has superclass B and B has
      // superclass A, the walk from A meets A again in state 1.
      if (state[(size_t) parent] == 1) return false;
      if (state[(size_t) parent] == 0) {
        state[(size_t) parent] = 1;
        stack.push_back({parent, 0});
      }
    }
  }
  return true;
}

// Checks the block in stages, each resting on the ones before: slot names, class records and their
// runs, links, slots, templates with maps, then handlers. Later stages use indexes and runs
// without testing them again, so the stages must keep this order.
int CheckClasses(void)
{
  struct binaryInput *input = BloadInput();
  if (!Storage.CheckBlock(Checked)) return FALSE;
  // The byte ranges are taken in the order BsaveClasses wrote the sections; their sizes come from
  // Checked, which CheckBlock has just compared with the block.
  const unsigned char *modules =
      BinaryGetBytes(input, (size_t) Checked.modules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *classes = BinaryGetBytes(input, (size_t) Checked.classes * CLASS_RECORD_SIZE);
  const unsigned char *links = BinaryGetBytes(input, (size_t) Checked.links * LINK_RECORD_SIZE);
  const unsigned char *names = BinaryGetBytes(input, (size_t) Checked.slotNames * SLOT_NAME_RECORD_SIZE);
  const unsigned char *slots = BinaryGetBytes(input, (size_t) Checked.slots * SLOT_RECORD_SIZE);
  const unsigned char *templates =
      BinaryGetBytes(input, (size_t) Checked.templates * TEMPLATE_RECORD_SIZE);
  const unsigned char *maps = BinaryGetBytes(input, (size_t) Checked.maps * MAP_RECORD_SIZE);
  const unsigned char *handlers =
      BinaryGetBytes(input, (size_t) Checked.handlers * HANDLER_RECORD_SIZE);
  const unsigned char *orders = BinaryGetBytes(input, (size_t) Checked.handlers * ORDER_RECORD_SIZE);
  // One test covers all the reads above and must come before any of the pointers is used.
  if (input->failed) return FALSE;
  // Has the module item headers and the construct headers of the classes checked together as
  // lists.
  if (!BloadCheckConstructLists(modules, Checked.modules, classes, Checked.classes, CLASS_RECORD_SIZE))
    return FALSE;

  /* Slot names: ids of their own above those of is-a and name, buckets of
     the table. */
  std::vector<long> nameIds((size_t) Checked.slotNames);
  std::vector<bool> idTaken;
  for (long n = 0; n < Checked.slotNames; n++) {
    const unsigned char *record = names + n * SLOT_NAME_RECORD_SIZE;
    long id = BinaryDecodeUInt16(record, SLOT_NAME_ID);
    // The ids of is-a and name are reserved, as those entries are made at load. The bucket is
    // tested because RefreshSlotName uses it directly as an index into the table.
    if ((id == ISA_ID) || (id == NAME_ID) ||
        (BinaryDecodeUInt16(record, SLOT_NAME_BUCKET) >= SLOT_NAME_TABLE_HASH_SIZE) ||
        !BloadCheckSymbolIndex(BinaryDecodeInt32(record, SLOT_NAME_NAME), FALSE) ||
        !BloadCheckSymbolIndex(BinaryDecodeInt32(record, SLOT_NAME_PUT_HANDLER), FALSE))
      return FALSE;
    // Grows to the highest id met so far; ids may have gaps.
    if ((size_t) id >= idTaken.size()) idTaken.resize((size_t) id + 1, false);
    if (idTaken[(size_t) id]) return FALSE;
    idTaken[(size_t) id] = true;
    nameIds[(size_t) n] = id;
  }
  // Published before the slot and handler stages, so that expression checks calling
  // BloadCheckedSlotNameId find the ids of this image.
  CheckedSlotNameIds = idTaken;

  /* Classes: their runs follow one another exactly, ids are distinct and
     below the maximum, the primitive types' classes come first. */
  std::vector<ClassRuns> runs((size_t) Checked.classes);
  std::vector<bool> ids((size_t) Checked.maxClassID, false);
  long linkRun = 0, slotRun = 0, templateRun = 0, mapRun = 0, handlerRun = 0;
  for (long c = 0; c < Checked.classes; c++) {
    const unsigned char *record = classes + c * CLASS_RECORD_SIZE;
    ClassRuns &r = runs[(size_t) c];
    r = DecodeRuns(record);
    long id = BinaryDecodeUInt16(record, CLASS_ID);
    // The range is tested first, since the id then indexes the vector here and ClassIDMap at load.
    if ((id >= Checked.maxClassID) || ids[(size_t) id]) return FALSE;
    ids[(size_t) id] = true;
    // BloadClasses takes the first records as the primitive types' classes, so each of them must
    // at least carry the system flag.
    if ((c < PRIMITIVE_CLASSES) && !((BinaryDecodeByte(record, CLASS_FLAGS) >> 2) & 1)) return FALSE;
    // The three link runs are tested in the order in which they were written, with linkRun carried
    // from one to the next and on to the following class.
    if (!CheckRun(r.superFirst, r.superCount, &linkRun, Checked.links) ||
        !CheckRun(r.subFirst, r.subCount, &linkRun, Checked.links) ||
        !CheckRun(r.precedenceFirst, r.precedenceCount, &linkRun, Checked.links) ||
        !CheckRun(r.slotFirst, r.slotCount, &slotRun, Checked.slots) ||
        !CheckRun(r.templateFirst, r.templateCount, &templateRun, Checked.templates) ||
        !CheckRun(r.mapFirst, r.mapCount, &mapRun, Checked.maps) ||
        !CheckRun(r.handlerFirst, r.handlerCount, &handlerRun, Checked.handlers))
      return FALSE;
    if ((r.templateCount == 0) && (r.localSlotCount != 0)) return FALSE;
    long scope = BinaryDecodeInt32(record, CLASS_SCOPE);
    if ((scope != -1) && !BloadCheckBitMapIndex(scope)) return FALSE;
  }
  // The runs must use up every record; a leftover would be loaded without belonging to a class.
  if ((linkRun != Checked.links) || (slotRun != Checked.slots) || (templateRun != Checked.templates) ||
      (mapRun != Checked.maps) || (handlerRun != Checked.handlers))
    return FALSE;
  // Published before slot defaults and handler bodies are checked, because their expressions may
  // name classes by id.
  CheckedClassIds = ids;

  /* Links name classes; a class's precedence starts with itself; every
     superclass lists the class among its subclasses and the other way
     round, and the superclasses never loop. */
  for (long l = 0; l < Checked.links; l++)
    if (!InClasses(BinaryDecodeInt32(links + l * LINK_RECORD_SIZE))) return FALSE;
  for (long c = 0; c < Checked.classes; c++) {
    const ClassRuns &r = runs[(size_t) c];
    if ((r.precedenceCount == 0) ||
        (BinaryDecodeInt32(links + r.precedenceFirst * LINK_RECORD_SIZE) != c))
      return FALSE;
    for (long i = 0; i < r.superCount; i++) {
      long parent = BinaryDecodeInt32(links + (r.superFirst + i) * LINK_RECORD_SIZE);
      const ClassRuns &p = runs[(size_t) parent];
      // If c names a parent, that parent must name c as a subclass. The next loop tests the
      // opposite direction, so neither side can hold a link the other lacks.
      if (!ContainsLink(links, p.subFirst, p.subCount, c)) return FALSE;
    }
    for (long i = 0; i < r.subCount; i++) {
      long child = BinaryDecodeInt32(links + (r.subFirst + i) * LINK_RECORD_SIZE);
      const ClassRuns &s = runs[(size_t) child];
      if (!ContainsLink(links, s.superFirst, s.superCount, c)) return FALSE;
    }
  }
  // Can run only after all links were found in range, since it uses each parent as an index
  // without a test.
  if (!SuperclassesEnd(runs, links)) return FALSE;

  /* Slots belong to the class whose run holds them. */
  for (long c = 0; c < Checked.classes; c++) {
    const ClassRuns &r = runs[(size_t) c];
    // With no slots slotFirst is -1 and the bound is also -1, so the loop does not run.
    for (long s = r.slotFirst; s < r.slotFirst + r.slotCount; s++) {
      const unsigned char *record = slots + s * SLOT_RECORD_SIZE;
      long name = BinaryDecodeInt32(record, SLOT_NAME_REF);
      bool dynamicDefault = (BinaryDecodeUInt16(record, SLOT_FLAGS) >> 6) & 1;
      bool noDefault = (BinaryDecodeUInt16(record, SLOT_FLAGS) >> 7) & 1;
      /* A static default is a value init-slots stores: only a slot without
         a default or with a dynamic one may hold no expression. */
      bool defaultMissing = !dynamicDefault && !noDefault && (BinaryDecodeInt32(record, SLOT_DEFAULT) == -1);
      // The owner must be the class whose run is being walked. The name range tested here is what
      // lets the template stage use the reference as an index into nameIds.
      if ((BinaryDecodeInt32(record, SLOT_OWNER) != c) || (name < 0) || (name >= Checked.slotNames) ||
          defaultMissing ||
          !BloadCheckExpressionIndex(BinaryDecodeInt32(record, SLOT_DEFAULT)) ||
          !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(record, SLOT_DEFAULT)) ||
          (!dynamicDefault &&
           !ConstantDefault(BinaryDecodeInt32(record, SLOT_DEFAULT),
                            (BinaryDecodeUInt16(record, SLOT_FLAGS) >> 1) & 1)) ||
          !BloadCheckConstraintIndex(BinaryDecodeInt32(record, SLOT_CONSTRAINT)) ||
          !BloadCheckSymbolIndex(BinaryDecodeInt32(record, SLOT_OVERRIDE), FALSE))
        return FALSE;
    }
  }

  /* A template names slots; the map of its class finds each of them at
     its place by the id of its name, and nothing else. */
  for (long c = 0; c < Checked.classes; c++) {
    const ClassRuns &r = runs[(size_t) c];
    long local = 0;
    for (long t = 0; t < r.templateCount; t++) {
      long slot = BinaryDecodeInt32(templates + (r.templateFirst + t) * TEMPLATE_RECORD_SIZE);
      if ((slot < 0) || (slot >= Checked.slots)) return FALSE;
      const unsigned char *record = slots + slot * SLOT_RECORD_SIZE;
      // The slot's name reference was tested in the stage above, as each slot lies in the run of
      // some class.
      long id = nameIds[(size_t) BinaryDecodeInt32(record, SLOT_NAME_REF)];
      // The id is compared with the highest one first, because it then indexes the map. For the
      // first slot of a template with name id 4, entry 4 of the map must be 1.
      if ((id > r.maxSlotNameId) ||
          (BinaryDecodeUInt16(maps + (r.mapFirst + id) * MAP_RECORD_SIZE) != t + 1))
        return FALSE;
      // Bit 0 is the shared flag; slots without it are the ones localSlotCount counts.
      if (!(BinaryDecodeUInt16(record, SLOT_FLAGS) & 1)) local++;
    }
    if (local != r.localSlotCount) return FALSE;
    long mapped = 0;
    for (long i = 0; i < r.mapCount; i++)
      if (BinaryDecodeUInt16(maps + (r.mapFirst + i) * MAP_RECORD_SIZE) != 0) mapped++;
    // Each template slot was found at its own entry, so an equal number of filled entries means
    // that no entry stands for anything else.
    if (mapped != r.templateCount) return FALSE;
  }

  /* Handlers belong to the class whose run holds them; the order lists
     each of them once. */
  long systemHandlers = 0;
  for (long c = 0; c < Checked.classes; c++) {
    const ClassRuns &r = runs[(size_t) c];
    std::vector<bool> listed((size_t) r.handlerCount, false);
    for (long h = 0; h < r.handlerCount; h++) {
      const unsigned char *record = handlers + (r.handlerFirst + h) * HANDLER_RECORD_SIZE;
      if (BinaryDecodeByte(record, HANDLER_FLAGS) & 1) {
        // Each fitting handler of USER adds its bit to systemHandlers. With three such handlers
        // the final value would have to be 7, so a missing one shows as a gap.
        if (!SystemHandlerFits(record, BinaryDecodeInt32(classes + c * CLASS_RECORD_SIZE, CONSTRUCT_HEADER_NAME),
                               &systemHandlers))
          return FALSE;
      }
      int minimum = BinaryDecodeInt16(record, HANDLER_MINIMUM), maximum = BinaryDecodeInt16(record, HANDLER_MAXIMUM);
      // A maximum of -1 is accepted with any minimum; otherwise the range may not be reversed.
      if ((minimum < 0) || ((maximum != -1) && (maximum < minimum)) ||
          (BinaryDecodeInt16(record, HANDLER_LOCALS) < 0) ||
          !BloadCheckSymbolIndex(BinaryDecodeInt32(record, HANDLER_NAME), FALSE) ||
          (BinaryDecodeInt32(record, HANDLER_CLASS) != c) ||
          !BloadCheckExpressionIndex(BinaryDecodeInt32(record, HANDLER_ACTIONS)) ||
          !BloadCheckExpressionReads(BinaryDecodeInt32(record, HANDLER_ACTIONS), &HandlerBodyReads))
        return FALSE;
      long order = BinaryDecodeUInt16(orders + (r.handlerFirst + h) * ORDER_RECORD_SIZE);
      // As many values as handlers, each below the count and none repeated, must name every
      // handler exactly once.
      if ((order >= r.handlerCount) || listed[(size_t) order]) return FALSE;
      listed[(size_t) order] = true;
    }
  }
  /* Instances are made, printed and deleted through the system's
     handlers of USER: without them an image could never be cleared. */
  return (systemHandlers == (1L << USER_SYSTEM_HANDLERS) - 1) ? TRUE : FALSE;
}

/* ---- loading ---- */

template <typename T>
T *AllocateArray(long count)
{
  // An empty kind gets NULL instead of an allocation of no bytes; FreeArray and the loops in
  // ClearBloadedClasses allow for that.
  return (count <= 0) ? NULL : (T *) BloadAllocate(sizeof(T) * (size_t) count);
}

// Takes the pointer by reference and sets it to NULL, so a second clear finds nothing to free. The
// count must be the one the array was allocated with.
template <typename T>
void FreeArray(T *&array, long count)
{
  if (array != NULL) BloadFree(array, sizeof(T) * (size_t) count);
  array = NULL;
}

void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  Loaded = Counts();
  // The image brings its own id table, so one still in use must not be replaced. Loaded is already
  // zero here and stays so.
  if ((ClassIDMap != NULL) || (MaxClassID != 0)) {
    VORLASystemFault("OBJBIN", 1, 2);
    return;
  }
  long size = BinaryGetInt32(input);
  if (size == 0) return;
  Storage.GetCounts(input, &Loaded);
  // All arrays are allocated before any record is read, because records refer to each other by
  // index in both directions and need fixed addresses.
  ModuleArray = AllocateArray<DEFCLASS_MODULE>(Loaded.modules);
  ClassArray = AllocateArray<DEFCLASS>(Loaded.classes);
  LoadedClassIDMap = AllocateArray<DEFCLASS *>(Loaded.maxClassID);
  LinkArray = AllocateArray<DEFCLASS *>(Loaded.links);
  SlotNameArray = AllocateArray<SLOT_NAME>(Loaded.slotNames);
  SlotArray = AllocateArray<SLOT_DESC>(Loaded.slots);
  TemplateArray = AllocateArray<SLOT_DESC *>(Loaded.templates);
  MapArray = AllocateArray<unsigned short>(Loaded.maps);
  HandlerArray = AllocateArray<HANDLER>(Loaded.handlers);
  OrderArray = AllocateArray<unsigned short>(Loaded.handlers);
  // Installed now because RefreshClass enters each class in ClassIDMap as it is read.
  if (LoadedClassIDMap != NULL) {
    ClassIDMap = LoadedClassIDMap;
    MaxClassID = (unsigned short) Loaded.maxClassID;
  }
}

DEFCLASS *ClassPointer(long index) { return (index < 0) ? NULL : &ClassArray[index]; }

// Turns a run start or record index into an address, with NULL for a negative one. The element may
// not be filled in yet.
template <typename T>
T *Element(T *array, long index)
{
  return (index < 0) ? NULL : &array[index];
}

// Counts one use of the symbol; ClearBloadedClasses takes it back for slot names, handler names
// and override messages.
SYMBOL_HN *HeldSymbol(long index)
{
  if (index < 0) return NULL;
  IncrementSymbolCount(SymbolArray[index]);
  return SymbolArray[index];
}

void RefreshModule(const unsigned char *record, long index)
{
  RefreshModuleItemHeader(record, ModuleArray, index, ClassArray);
}

void RefreshLinks(CLASS_LINK_LIST *list, long count, long first)
{
  list->count = (unsigned short) count;
  list->classes = Element(LinkArray, first);
}

void RefreshClass(const unsigned char *record, long index)
{
  DEFCLASS *cls = &ClassArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &cls->header, sizeof(DEFCLASS_MODULE), ModuleArray, sizeof(DEFCLASS),
                        ClassArray);
  int flags = BinaryDecodeByte(record, CLASS_FLAGS);
  cls->abstract = flags & 1;
  cls->reactive = (flags >> 1) & 1;
  cls->system = (flags >> 2) & 1;
  // Also tells ClearBloadedClasses that the record was read and the class has to be taken out of
  // the class table.
  cls->installed = 1;
  // The watch flags are not part of the image; they follow the current settings.
  cls->watchInstances = WatchInstances ? 1 : 0;
  cls->watchSlots = WatchSlots ? 1 : 0;
  cls->id = (unsigned short) BinaryDecodeUInt16(record, CLASS_ID);
  ClassIDMap[cls->id] = cls;
  ClassRuns r = DecodeRuns(record);
  RefreshLinks(&cls->superclasses, r.superCount, r.superFirst);
  RefreshLinks(&cls->subclasses, r.subCount, r.subFirst);
  RefreshLinks(&cls->precedence, r.precedenceCount, r.precedenceFirst);
  // Slots, template, map and handlers are filled after the classes; only their addresses are
  // needed here.
  cls->slots = Element(SlotArray, r.slotFirst);
  cls->instanceTemplate = Element(TemplateArray, r.templateFirst);
  cls->slotIndexByName = Element(MapArray, r.mapFirst);
  cls->handlers = Element(HandlerArray, r.handlerFirst);
  // There is one order entry for each handler, so the order run starts at the same index as the
  // handler run and has no start of its own in the record.
  cls->handlerOrder = Element(OrderArray, r.handlerFirst);
  cls->slotCount = (unsigned short) r.slotCount;
  cls->localSlotCount = (unsigned short) r.localSlotCount;
  cls->templateSlotCount = (unsigned short) r.templateCount;
  cls->maxSlotNameId = (unsigned short) r.maxSlotNameId;
  cls->handlerCount = (unsigned short) r.handlerCount;
  cls->busy = 0;
  cls->firstInstance = NULL;
  cls->lastInstance = NULL;
  memset(cls->traversalMarks, 0, sizeof(cls->traversalMarks));
  long scope = BinaryDecodeInt32(record, CLASS_SCOPE);
  cls->scope = (scope < 0) ? NULL : BitMapArray[scope];
  // Balanced by DecrementBitMapCount in the clear.
  if (cls->scope != NULL) IncrementBitMapCount(cls->scope);
  PutClassInTable(cls);
}

void RefreshLink(const unsigned char *record, long index)
{
  LinkArray[index] = ClassPointer(BinaryDecodeInt32(record));
}

void RefreshSlotName(const unsigned char *record, long index)
{
  SLOT_NAME *n = &SlotNameArray[index];
  n->id = (unsigned short) BinaryDecodeUInt16(record, SLOT_NAME_ID);
  n->bucket = (unsigned short) BinaryDecodeUInt16(record, SLOT_NAME_BUCKET);
  n->name = HeldSymbol(BinaryDecodeInt32(record, SLOT_NAME_NAME));
  n->putHandlerName = HeldSymbol(BinaryDecodeInt32(record, SLOT_NAME_PUT_HANDLER));
  n->useCount = 0;
  n->bsaveIndex = 0;
  // Puts the entry at the head of its bucket's chain, so a chain comes out in the reverse of the
  // order in which its records were read.
  n->next = SlotNameTable[n->bucket];
  SlotNameTable[n->bucket] = n;
}

// Unpacks the flags in the bit order used by BsaveClasses, resolves the references and rebuilds
// the default. Slot names and classes have been read before the slots.
void RefreshSlot(const unsigned char *record, long index)
{
  SLOT_DESC *sd = &SlotArray[index];
  int flags = BinaryDecodeUInt16(record, SLOT_FLAGS);
  sd->shared = flags & 1;
  sd->multiple = (flags >> 1) & 1;
  sd->composite = (flags >> 2) & 1;
  sd->noInherit = (flags >> 3) & 1;
  sd->noWrite = (flags >> 4) & 1;
  sd->initializeOnly = (flags >> 5) & 1;
  sd->dynamicDefault = (flags >> 6) & 1;
  sd->noDefault = (flags >> 7) & 1;
  sd->reactive = (flags >> 8) & 1;
  sd->publicVisibility = (flags >> 9) & 1;
  sd->createReadAccessor = (flags >> 10) & 1;
  sd->createWriteAccessor = (flags >> 11) & 1;
  sd->defaultSpecified = 0;
  sd->overrideSpecified = 0;
  sd->owner = ClassPointer(BinaryDecodeInt32(record, SLOT_OWNER));
  sd->slotName = &SlotNameArray[BinaryDecodeInt32(record, SLOT_NAME_REF)];
  sd->overrideMessage = HeldSymbol(BinaryDecodeInt32(record, SLOT_OVERRIDE));
  sd->constraint = BloadConstraintPointer(BinaryDecodeInt32(record, SLOT_CONSTRAINT));
  sd->sharedCount = 0;
  sd->bsaveIndex = 0;
  // The slot's own shared value starts without contents but already points back to its
  // description.
  sd->sharedValue.desc = sd;
  sd->sharedValue.value = NULL;
  sd->sharedValue.valueRequired = 0;
  sd->sharedValue.override = 0;
  sd->sharedValue.type = 0;
  struct expr *e = BloadExpressionPointer(BinaryDecodeInt32(record, SLOT_DEFAULT));
  if (e == NULL) {
    sd->defaultValue = NULL;
  } else if (sd->dynamicDefault) {
    // A dynamic default stays an expression in the image's expression storage, so the clear must
    // not release it as a value.
    sd->defaultValue = e;
  } else {
    DATA_OBJECT *value = get_struct(dataObject);
    // ConstantDefault has limited such an expression to constants or an empty create$, so
    // evaluating it here runs no other function while the load is still going on. A multiple slot
    // gets its constants gathered into one multifield.
    EvaluateAndStoreInDataObject((int) sd->multiple, e, value);
    // Keeps the atoms of the value in use until ValueDeinstall in the clear.
    ValueInstall(value);
    sd->defaultValue = value;
  }
}

void RefreshTemplate(const unsigned char *record, long index)
{
  TemplateArray[index] = Element(SlotArray, BinaryDecodeInt32(record));
}

void RefreshHandler(const unsigned char *record, long index)
{
  HANDLER *hnd = &HandlerArray[index];
  int flags = BinaryDecodeByte(record, HANDLER_FLAGS);
  hnd->system = flags & 1;
  // Two bits hold the type: flags 5 give system 1 and type (5 >> 1) & 3 = 2.
  hnd->type = (unsigned) ((flags >> 1) & 3);
  hnd->mark = 0;
  hnd->trace = WatchHandlers ? 1 : 0;
  hnd->busy = 0;
  hnd->minParams = (short) BinaryDecodeInt16(record, HANDLER_MINIMUM);
  hnd->maxParams = (short) BinaryDecodeInt16(record, HANDLER_MAXIMUM);
  hnd->localVarCount = (short) BinaryDecodeInt16(record, HANDLER_LOCALS);
  hnd->name = HeldSymbol(BinaryDecodeInt32(record, HANDLER_NAME));
  hnd->cls = ClassPointer(BinaryDecodeInt32(record, HANDLER_CLASS));
  hnd->actions = BloadExpressionPointer(BinaryDecodeInt32(record, HANDLER_ACTIONS));
  hnd->ppForm = NULL;
}

// Reads plain 16-bit numbers that need no conversion to pointers, two bytes each. If the bytes
// cannot be had, the array stays as it was.
void ReadShorts(unsigned short *array, long count)
{
  const unsigned char *bytes = BinaryGetBytes(BloadInput(), (size_t) count * 2);
  for (long i = 0; (bytes != NULL) && (i < count); i++) array[i] = (unsigned short) BinaryDecodeUInt16(bytes + 2 * i);
}

// Reads the sections in exactly the order in which BsaveClasses wrote them, since each call
// continues where the one before stopped in the input.
void BloadClasses(void)
{
  long size = BinaryGetInt32(BloadInput());
  if (size == 0) return;
  BloadandRefresh(Loaded.modules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  if (Loaded.classes == 0) return;
  BloadandRefresh(Loaded.classes, CLASS_RECORD_SIZE, RefreshClass);
  BloadandRefresh(Loaded.links, LINK_RECORD_SIZE, RefreshLink);
  BloadandRefresh(Loaded.slotNames, SLOT_NAME_RECORD_SIZE, RefreshSlotName);
  BloadandRefresh(Loaded.slots, SLOT_RECORD_SIZE, RefreshSlot);
  BloadandRefresh(Loaded.templates, TEMPLATE_RECORD_SIZE, RefreshTemplate);
  ReadShorts(MapArray, Loaded.maps);
  BloadandRefresh(Loaded.handlers, HANDLER_RECORD_SIZE, RefreshHandler);
  ReadShorts(OrderArray, Loaded.handlers);
  // Depends on the primitive types' classes holding the first ten indexes, in the order of
  // PrimitiveClassMap.
  for (int i = 0; i < PRIMITIVE_CLASSES; i++) PrimitiveClassMap[i] = &ClassArray[i];
  /* The slots is-a and name of every instance keep their table entries,
     as after a clear. */
  AddSlotName(ISA_SYMBOL, ISA_ID, TRUE);
  AddSlotName(NAME_SYMBOL, NAME_ID, TRUE);
  // Set only after both entries exist, so a clear following an earlier stop does not try to delete
  // them.
  SystemSlotNamesMade = true;
}

/* Releases what a load made, also when it stopped part way: records not
   read yet are still zero. */
void ClearBloadedClasses(void)
{
  if (SystemSlotNamesMade) {
    // Has to come before the buckets are emptied further down, since these entries are looked up
    // in the same table and were not allocated with SlotNameArray.
    DeleteSlotName(FindIDSlotNameHash(ISA_ID));
    DeleteSlotName(FindIDSlotNameHash(NAME_ID));
    SystemSlotNamesMade = false;
  }
  for (long c = 0; (ClassArray != NULL) && (c < Loaded.classes); c++) {
    DEFCLASS *cls = &ClassArray[c];
    // A class record that was never read has no name, so it holds no uses to give back.
    if (cls->header.name != NULL) UnmarkConstructHeader(&cls->header);
    if (cls->scope != NULL) DecrementBitMapCount(cls->scope);
    cls->scope = NULL;
    if (cls->installed) RemoveClassFromTable(cls);
  }
  for (long s = 0; (SlotArray != NULL) && (s < Loaded.slots); s++) {
    SLOT_DESC *sd = &SlotArray[s];
    if (sd->overrideMessage != NULL) DecrementSymbolCount(sd->overrideMessage);
    // Only static defaults were allocated and installed by RefreshSlot; dynamic ones belong to the
    // expression storage.
    if ((sd->defaultValue != NULL) && !sd->dynamicDefault) {
      ValueDeinstall((DATA_OBJECT *) sd->defaultValue);
      rtn_struct(dataObject, sd->defaultValue);
    }
    sd->defaultValue = NULL;
  }
  for (long n = 0; (SlotNameArray != NULL) && (n < Loaded.slotNames); n++) {
    SLOT_NAME *entry = &SlotNameArray[n];
    if (entry->name == NULL) continue;
    // Drops the whole chain at once. Emptying the same bucket again for another entry changes
    // nothing, and the entries themselves are still reached through SlotNameArray.
    SlotNameTable[entry->bucket] = NULL;
    DecrementSymbolCount(entry->name);
    DecrementSymbolCount(entry->putHandlerName);
  }
  for (long h = 0; (HandlerArray != NULL) && (h < Loaded.handlers); h++)
    if (HandlerArray[h].name != NULL) DecrementSymbolCount(HandlerArray[h].name);
  // Resets the global tables before the arrays they point into are freed; a different id table is
  // left alone.
  if ((LoadedClassIDMap != NULL) && (ClassIDMap == LoadedClassIDMap)) {
    ClassIDMap = NULL;
    MaxClassID = 0;
    for (DEFCLASS *&primitive : PrimitiveClassMap) primitive = NULL;
  }
  // Freed only after all the loops above, which still read names, buckets and values from the
  // arrays.
  FreeArray(ModuleArray, Loaded.modules);
  FreeArray(ClassArray, Loaded.classes);
  FreeArray(LoadedClassIDMap, Loaded.maxClassID);
  FreeArray(LinkArray, Loaded.links);
  FreeArray(SlotNameArray, Loaded.slotNames);
  FreeArray(SlotArray, Loaded.slots);
  FreeArray(TemplateArray, Loaded.templates);
  FreeArray(MapArray, Loaded.maps);
  FreeArray(HandlerArray, Loaded.handlers);
  FreeArray(OrderArray, Loaded.handlers);
  // Comes last because the calls above take their sizes from these counts.
  Loaded = Counts();
}

// Answers NULL when no classes are loaded or the index, such as -1, is out of range.
void *ClassElement(long index)
{
  return ((ClassArray != NULL) && (index >= 0) && (index < Loaded.classes)) ? &ClassArray[index] : NULL;
}

long ClassValueIndex(void *value) { return ClassIndex((DEFCLASS *) value); }

}  // namespace

extern "C" {

// Answers from the ids gathered by CheckClasses, so it is of use only after the class records of
// the image have been gone through.
int BloadCheckedClassId(long id)
{
  return (id >= 0) && ((size_t) id < CheckedClassIds.size()) && CheckedClassIds[(size_t) id];
}

int BloadCheckedSlotNameId(long id)
{
  // These two ids are not among the saved slot names but exist in every loaded system, so they are
  // accepted without a lookup.
  if ((id == ISA_ID) || (id == NAME_ID)) return TRUE;
  return (id >= 0) && ((size_t) id < CheckedSlotNameIds.size()) && CheckedSlotNameIds[(size_t) id];
}

struct BinaryArray *DefclassBinaryArray = NULL;

void SetupObjectsBload(void)
{
  AddCheckedBinaryItem("defclass", 0, FindClasses, BsaveExpressions, BsaveStorage, BsaveClasses, BloadStorage,
                       BloadClasses, ClearBloadedClasses, CheckStorage, CheckClasses, TRUE);
  DefclassBinaryArray = AddBinaryArray("defclass", ClassElement);
  // Lets expressions hold class pointers: saved as an index through ClassValueIndex and turned
  // back into a pointer through the array.
  AddBinaryExpressionType(DEFCLASS_PTR, DefclassBinaryArray, ClassValueIndex, FALSE);
}

void *BloadDefclassModuleReference(int moduleIndex)
{
  return LoadedModuleItemHeader(ModuleArray, Loaded.modules, moduleIndex);
}

// The inverse of DefclassBinaryPointer for a loaded class: no class gives -1, and -1 gives NULL
// back.
long DefclassBinaryIndex(struct defclass *cls) { return ClassIndex(cls); }

struct defclass *DefclassBinaryPointer(long index) { return (struct defclass *) ClassElement(index); }

}  // extern "C"
