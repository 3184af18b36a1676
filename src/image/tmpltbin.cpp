/*
 * tmpltbin.cpp: deftemplates in a binary image. Data block: one module
 * item header per module, the 27-byte deftemplate records, the 24-byte
 * linguistic variables and 8-byte primary terms (only when there is a
 * fuzzy deftemplate), then the 17-byte slot records, template by template.
 * Defaults and constraints are indices into the shared sections.
 */
#include "tmpltbin.h"

#include "atombin.h"
#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "constructbin.h"
#include "constrnt.h"
#include "cstrnutl.h"
#include "expressn.h"
#include "exprnbin.h"
#include "factmngr.h"
#include "memory.h"
#include "moduldef.h"
#include "symbol.h"
#include "tmpltdef.h"

#include <vector>

#if __has_include("fuzzylv.h")
#include "fuzzylv.h"
// The macro is defined in both cases, because CheckStorage uses it as an ordinary value while
// other places test it with #if.
#define VORLA_IMAGE_FUZZY_TEMPLATES 1
#else
// The record layouts don't depend on this value. With 0, saving refuses a fuzzy deftemplate, and
// CheckStorage rejects an image that counts linguistic variables or terms.
#define VORLA_IMAGE_FUZZY_TEMPLATES 0
#endif

/* A deftemplate record: the construct header, the first of its slot
   records (-1 for none), its implied flag with its slot count above it,
   the top node of its pattern network, its fuzzy flag and its linguistic
   variable record (-1 for none). */
constexpr BinaryField TEMPLATE_SLOTS = BinaryFieldAfter(BSAVE_CONSTRUCT_HEADER_FIELD, BINARY_INT32_WIDTH);
// Bit 0 is the implied flag and bits 1 to 13 are the slot count. Three explicit slots give 3 << 1
// = 6, and an implied deftemplate without slots gives 1.
constexpr BinaryField TEMPLATE_FLAGS = BinaryFieldAfter(TEMPLATE_SLOTS, BINARY_INT16_WIDTH);
constexpr BinaryField TEMPLATE_NETWORK = BinaryFieldAfter(TEMPLATE_FLAGS, BINARY_INT32_WIDTH);
constexpr BinaryField TEMPLATE_FUZZY = BinaryFieldAfter(TEMPLATE_NETWORK, BINARY_BYTE_WIDTH);
constexpr BinaryField TEMPLATE_VARIABLE = BinaryFieldAfter(TEMPLATE_FUZZY, BINARY_INT32_WIDTH);
// The fields after the construct header take 4 + 2 + 4 + 1 + 4 = 15 bytes, which leaves 12 of the
// 27 for the header.
constexpr long TEMPLATE_RECORD_SIZE = (long) TEMPLATE_VARIABLE.End();
static_assert(TEMPLATE_RECORD_SIZE == 27, "the deftemplate record is 27 bytes");

/* A slot record: name symbol, flags, constraint record, hashed default
   expression and whether another slot follows (-1 for the last). */
constexpr BinaryField SLOT_NAME{0, BINARY_INT32_WIDTH};
constexpr BinaryField SLOT_FLAGS = BinaryFieldAfter(SLOT_NAME, BINARY_BYTE_WIDTH);
constexpr BinaryField SLOT_CONSTRAINTS = BinaryFieldAfter(SLOT_FLAGS, BINARY_INT32_WIDTH);
constexpr BinaryField SLOT_DEFAULT = BinaryFieldAfter(SLOT_CONSTRAINTS, BINARY_INT32_WIDTH);
// This is a flag and not an index: 0 says that the following record belongs to the same list, so a
// list must lie in consecutive records.
constexpr BinaryField SLOT_NEXT = BinaryFieldAfter(SLOT_DEFAULT, BINARY_INT32_WIDTH);
constexpr long SLOT_RECORD_SIZE = (long) SLOT_NEXT.End();
static_assert(SLOT_RECORD_SIZE == 17, "the slot record is 17 bytes");

/* A linguistic variable record: its universe, its units symbol (-1 for
   none) and the first of its term records (-1 for none). */
constexpr BinaryField LV_FROM{0, BINARY_DOUBLE_WIDTH};
constexpr BinaryField LV_TO = BinaryFieldAfter(LV_FROM, BINARY_DOUBLE_WIDTH);
constexpr BinaryField LV_UNITS = BinaryFieldAfter(LV_TO, BINARY_INT32_WIDTH);
constexpr BinaryField LV_TERMS = BinaryFieldAfter(LV_UNITS, BINARY_INT32_WIDTH);
constexpr long LV_RECORD_SIZE = (long) LV_TERMS.End();
static_assert(LV_RECORD_SIZE == 24, "the linguistic variable record is 24 bytes");

/* A primary term record: its fuzzy value and whether another term follows
   (0), or not (-1). */
constexpr BinaryField TERM_VALUE{0, BINARY_INT32_WIDTH};
constexpr BinaryField TERM_NEXT = BinaryFieldAfter(TERM_VALUE, BINARY_INT32_WIDTH);
// The next field works as in a slot record, so the terms of one variable must also lie side by
// side.
constexpr long TERM_RECORD_SIZE = (long) TERM_NEXT.End();
static_assert(TERM_RECORD_SIZE == 8, "the primary term record is 8 bytes");
/* numberOfSlots has 13 bits in a deftemplate record. */
#define MAXIMUM_IMAGE_SLOTS 8191

namespace {

// One set of record counts. The default zeros matter, because assigning Counts() is how Saved and
// Loaded are reset.
struct Counts {
  long templates = 0, slots = 0, modules = 0, variables = 0, terms = 0;
};

// FindDeftemplates fills Saved, CheckStorage fills Checked and BloadStorage fills Loaded. They are
// kept apart so that checking an image leaves Loaded alone, which holds the sizes needed to free
// the arrays in use.
Counts Saved, Checked, Loaded;
// Saving, checking and loading share this one table of counts and record sizes. Its order is not
// the order of the data block, where the slot records come last.
const StorageCounts<Counts, 5> Storage = {{{&Counts::templates, TEMPLATE_RECORD_SIZE},
                                           {&Counts::slots, SLOT_RECORD_SIZE},
                                           {&Counts::modules, BSAVE_MODULE_ITEM_HEADER_SIZE},
                                           {&Counts::variables, LV_RECORD_SIZE},
                                           {&Counts::terms, TERM_RECORD_SIZE}}};
/* The slot count of every checked template, -1 for an implied one. */
std::vector<long> CheckedSlotCounts;
/* The index of every checked template's pattern network top node. */
std::vector<long> CheckedTopNodes;
/* The first slot record of every checked template, and what every checked
   slot holds. */
std::vector<long> CheckedFirstSlots;
// This list is flat over all slots: slot k of template t is at CheckedFirstSlots[t] + k.
std::vector<unsigned char> CheckedSlotKinds;
// BloadStorage allocates these arrays and ClearBloadedDeftemplates frees them and sets them back
// to NULL.
struct deftemplateModule *ModuleArray = NULL;
struct templateSlot *SlotArray = NULL;
#if VORLA_IMAGE_FUZZY_TEMPLATES
struct fuzzyLv *VariableArray = NULL;
struct primary_term *TermArray = NULL;
#endif
struct BinaryArray *TemplateArray = NULL;
/* The slots of an image saved without constraints still get a record, as
   every slot has one: values of any type, one field or (for a multislot)
   any number. Made once and kept. */
struct constraintRecord *UnconstrainedSlot[2] = {NULL, NULL};

// Turns a saved constraint index into a record, falling back on a shared one when the index yields
// none. multislot must be 0 or 1, since it also indexes UnconstrainedSlot. Slots of the same kind
// get the same fallback record, so a change made through one of them would show in the others.
struct constraintRecord *SlotConstraint(long index, int multislot)
{
  struct constraintRecord *c = BloadConstraintPointer(index);
  if (c != NULL) return c;
  if (UnconstrainedSlot[multislot] == NULL) {
    UnconstrainedSlot[multislot] = GetConstraintRecord();
    UnconstrainedSlot[multislot]->multifieldsAllowed = multislot ? TRUE : FALSE;
  }
  return UnconstrainedSlot[multislot];
}
// Set in DeftemplateBinarySetup. It is used to check the saved top node indices and to turn them
// into pointers.
struct BinaryArray *FactNetworkArray = NULL;

// Counts by walking the list instead of reading numberOfSlots, so the saved count agrees with the
// number of slot records that BsaveDeftemplates writes from the same list.
long SlotListLength(struct deftemplate *theDeftemplate)
{
  long length = 0;
  for (struct templateSlot *slot = theDeftemplate->slotList; slot != NULL; slot = slot->next) length++;
  return length;
}

// Visits the deftemplates module by module, in list order. The save passes depend on this fixed
// order: a running index in one pass matches the position of the records written in another. The
// action must leave the current construct in place, because its next pointer is read afterwards.
template <typename Action>
void ForEachTemplate(Action action)
{
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    struct defmoduleItemHeader *header =
        (struct defmoduleItemHeader *) GetModuleItem(theModule, DeftemplateModuleIndex);
    // The cast below needs the construct header to be the first member of a deftemplate.
    for (struct constructHeader *c = header->firstItem; c != NULL; c = c->next)
      action((struct deftemplate *) c);
  }
}

// The pass before writing: it numbers the deftemplates from 0, counts the records of each kind and
// marks the symbols and fuzzy values that the records will refer to. BsaveStorage and
// BsaveDeftemplates then rely on Saved.
void FindDeftemplates(void)
{
  // The pass adds to these counts, so what an earlier save left must go first.
  Saved = Counts();
  ForEachModuleItemHeader(DeftemplateModuleIndex, [](struct defmoduleItemHeader *) { Saved.modules++; });
  ForEachTemplate([](struct deftemplate *theDeftemplate) {
    MarkConstructHeaderNeededItems(&theDeftemplate->header, Saved.templates++);
    long slots = SlotListLength(theDeftemplate);
    // The count is masked to 13 bits when written, so 8192 slots would be stored as 0. Both the
    // list and numberOfSlots are held to the limit.
    if ((slots > MAXIMUM_IMAGE_SLOTS) || (theDeftemplate->numberOfSlots > MAXIMUM_IMAGE_SLOTS))
      BsaveValueTooLarge("a deftemplate with more than 8191 slots");
    // BsaveDeftemplates calls this function pointer for each deftemplate that has a network,
    // without testing it again.
    if ((theDeftemplate->patternNetwork != NULL) && (DeftemplatePatternNetworkIndex == NULL))
      BsaveValueTooLarge("a deftemplate pattern network, which a binary image cannot hold yet");
    for (struct templateSlot *slot = theDeftemplate->slotList; slot != NULL; slot = slot->next) {
      Saved.slots++;
      slot->slotName->neededSymbol = TRUE;
    }
    // This return leaves the lambda for one deftemplate; the walk goes on with the next.
    if (theDeftemplate->fuzzyTemplate == NULL) return;
#if VORLA_IMAGE_FUZZY_TEMPLATES
    Saved.variables++;
    if (theDeftemplate->fuzzyTemplate->units != NULL)
      theDeftemplate->fuzzyTemplate->units->neededSymbol = TRUE;
    for (struct primary_term *term = theDeftemplate->fuzzyTemplate->primary_term_list; term != NULL;
         term = term->next) {
      Saved.terms++;
      term->fuzzy_value_description->neededFuzzyValue = TRUE;
    }
#else
    BsaveValueTooLarge("a fuzzy deftemplate, which this build cannot save");
#endif
  });
}

void BsaveStorage(FILE *file) { Storage.Put(file, Saved); }

// Writes the block in the order in which CheckDeftemplates and BloadDeftemplates read it: size,
// module headers, deftemplates, variables, terms, slots. A change of order or field width here has
// to be made in all three.
void BsaveDeftemplates(FILE *file)
{
  BinaryPutInt32(file, Storage.BlockSize(Saved));
  BsaveModuleItemHeaders(file, DeftemplateModuleIndex);

  // Index of the next free slot record and variable record. Deftemplates with 2, 0 and 3 slots get
  // first slot indices 0, -1 and 2.
  long slotIndex = 0, variableIndex = 0;
  ForEachTemplate([&](struct deftemplate *theDeftemplate) {
    struct bsaveConstructHeader image;
    AssignBsaveConstructHeaderVals(&image, &theDeftemplate->header);
    BinaryPutConstructHeader(file, &image);
    long slots = SlotListLength(theDeftemplate);
    BinaryPutInt32(file, (slots == 0) ? -1L : slotIndex);
    slotIndex += slots;
    BinaryPutUInt16(file, (theDeftemplate->implied ? 1 : 0) | ((slots & 0x1FFF) << 1));
    BinaryPutInt32(file, (theDeftemplate->patternNetwork == NULL)
                             ? -1L
                             : (*DeftemplatePatternNetworkIndex)(theDeftemplate->patternNetwork));
    BinaryPutByte(file, theDeftemplate->hasFuzzySlots ? 1 : 0);
    // The increment runs just for a fuzzy deftemplate, so variable records are numbered without
    // gaps.
    BinaryPutInt32(file, (theDeftemplate->fuzzyTemplate == NULL) ? -1L : variableIndex++);
  });

#if VORLA_IMAGE_FUZZY_TEMPLATES
  // Two walks are needed because all variable records come before the first term record. The first
  // walk works out where each term list will start, and the second writes the terms in the same
  // order.
  if (Saved.variables > 0) {
    long termIndex = 0;
    ForEachTemplate([&](struct deftemplate *theDeftemplate) {
      struct fuzzyLv *lv = theDeftemplate->fuzzyTemplate;
      if (lv == NULL) return;
      BinaryPutDouble(file, lv->from);
      BinaryPutDouble(file, lv->to);
      BinaryPutInt32(file, (lv->units == NULL) ? -1L : (long) lv->units->atomIndex);
      long terms = 0;
      for (struct primary_term *term = lv->primary_term_list; term != NULL; term = term->next) terms++;
      // Variables with 3 and 2 terms get 0 and 3 here; one without terms gets -1 and uses up no
      // index.
      BinaryPutInt32(file, (terms == 0) ? -1L : termIndex);
      termIndex += terms;
    });
    ForEachTemplate([&](struct deftemplate *theDeftemplate) {
      if (theDeftemplate->fuzzyTemplate == NULL) return;
      for (struct primary_term *term = theDeftemplate->fuzzyTemplate->primary_term_list;
           term != NULL; term = term->next) {
        BinaryPutInt32(file, (long) term->fuzzy_value_description->atomIndex);
        // A list of three terms writes 0, 0, -1.
        BinaryPutInt32(file, (term->next == NULL) ? -1L : 0L);
      }
    });
  }
#endif

  // Same walk as above, so the slot records land at the indices already written in the deftemplate
  // records.
  ForEachTemplate([file](struct deftemplate *theDeftemplate) {
    for (struct templateSlot *slot = theDeftemplate->slotList; slot != NULL; slot = slot->next) {
      BinaryPutInt32(file, (long) slot->slotName->atomIndex);
      // A multislot with a static default gives 1 | 4 = 5. RefreshSlot takes the bits apart in the
      // same positions.
      BinaryPutByte(file, slot->multislot | (slot->noDefault << 1) | (slot->defaultPresent << 2) |
                              (slot->defaultDynamic << 3));
      // The -1 for a slot without constraints makes SlotConstraint supply an unconstrained record
      // on loading.
      BinaryPutInt32(file, (slot->constraints == NULL) ? -1L : slot->constraints->bsaveIndex);
      BinaryPutInt32(file, HashedExpressionIndex(slot->defaultList));
      BinaryPutInt32(file, (slot->next == NULL) ? -1L : 0L);
    }
  });
}

// Checks the counts and empties the lists that CheckDeftemplates fills by appending. Without the
// clearing, entries of an earlier check would shift the indices.
int CheckStorage(void)
{
  if (!Storage.Check(&Checked)) return FALSE;
  if (!VORLA_IMAGE_FUZZY_TEMPLATES && ((Checked.variables > 0) || (Checked.terms > 0))) return FALSE;
  // A term is reached through a variable, so terms without any variable would belong to no list.
  if ((Checked.variables == 0) && (Checked.terms > 0)) return FALSE;
  TemplateArray->checkedCount = Checked.templates;
  CheckedSlotCounts.clear();
  CheckedTopNodes.clear();
  CheckedFirstSlots.clear();
  CheckedSlotKinds.clear();
  return TRUE;
}

/* A list of count consecutive records starting at first, each record's
   next field 0 but the last one's -1. */
bool CheckChain(const unsigned char *records, size_t recordSize, size_t nextOffset, long first,
                long count)
{
  // The caller must know that first + count lies within the records. With first 2 and count 3,
  // records 2 and 3 must hold 0 and record 4 must hold -1.
  for (long i = first; i < first + count; i++) {
    long next = BinaryDecodeInt32(records + (size_t) i * recordSize + nextOffset);
    if (next != ((i + 1 == first + count) ? -1 : 0)) return false;
  }
  return true;
}

// Checks the raw records before any pointer is made from them, and records slot counts, slot kinds
// and top nodes for the BloadChecked functions. Deftemplates must claim slot and variable records
// in order, and variables must claim terms likewise, so no record is shared or left over.
int CheckDeftemplates(void)
{
  struct binaryInput *input = BloadInput();
  if (!Storage.CheckBlock(Checked)) return FALSE;
  // The five reads follow the order of writing; swapping two would interpret one kind of record as
  // another.
  const unsigned char *modules =
      BinaryGetBytes(input, (size_t) Checked.modules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *templates = BinaryGetBytes(input, (size_t) Checked.templates * TEMPLATE_RECORD_SIZE);
  const unsigned char *variables = BinaryGetBytes(input, (size_t) Checked.variables * LV_RECORD_SIZE);
  const unsigned char *terms = BinaryGetBytes(input, (size_t) Checked.terms * TERM_RECORD_SIZE);
  const unsigned char *slots = BinaryGetBytes(input, (size_t) Checked.slots * SLOT_RECORD_SIZE);
  // One test covers all five reads, and it has to come before the first record is decoded.
  if (input->failed) return FALSE;
  if (!BloadCheckConstructLists(modules, Checked.modules, templates, Checked.templates,
                                TEMPLATE_RECORD_SIZE))
    return FALSE;

  long slotIndex = 0, variableIndex = 0;
  for (long t = 0; t < Checked.templates; t++) {
    const unsigned char *record = templates + t * TEMPLATE_RECORD_SIZE;
    long slotList = BinaryDecodeInt32(record, TEMPLATE_SLOTS);
    int flags = BinaryDecodeUInt16(record, TEMPLATE_FLAGS);
    long count = (flags >> 1) & 0x1FFF;
    if ((flags & 1) && (count > 0)) return FALSE;
    // The -1 lets callers tell an implied deftemplate from an explicit one that has no slots.
    CheckedSlotCounts.push_back((flags & 1) ? -1L : count);
    // Appended even when there are no slots, so that the list stays indexed by deftemplate.
    CheckedFirstSlots.push_back(slotIndex);
    // An empty list must be written as -1. Otherwise the range test comes before CheckChain, which
    // reads the records without testing bounds itself.
    if (count == 0) {
      if (slotList != -1) return FALSE;
    } else if ((slotList != slotIndex) || (slotIndex + count > Checked.slots) ||
               !CheckChain(slots, SLOT_RECORD_SIZE, SLOT_NEXT.offset, slotIndex, count)) {
      return FALSE;
    }
    slotIndex += count;
    if (!BloadCheckIndex(FactNetworkArray, BinaryDecodeInt32(record, TEMPLATE_NETWORK))) return FALSE;
    CheckedTopNodes.push_back(BinaryDecodeInt32(record, TEMPLATE_NETWORK));
    long fuzzyTemplate = BinaryDecodeInt32(record, TEMPLATE_VARIABLE);
    if (fuzzyTemplate != -1) {
      // The first fuzzy deftemplate must name variable 0, the next one variable 1, and so on; a
      // repeated or skipped index fails.
      if (fuzzyTemplate != variableIndex) return FALSE;
      variableIndex++;
    }
  }
  // Catches records at the end that no deftemplate claimed.
  if ((slotIndex != Checked.slots) || (variableIndex != Checked.variables)) return FALSE;

  long termIndex = 0;
  for (long v = 0; v < Checked.variables; v++) {
    const unsigned char *record = variables + v * LV_RECORD_SIZE;
    if (!BloadCheckSymbolIndex(BinaryDecodeInt32(record, LV_UNITS), TRUE)) return FALSE;
#if VORLA_IMAGE_FUZZY_TEMPLATES
    if (!FuzzyUniverseUsable(BinaryDecodeDouble(record, LV_FROM), BinaryDecodeDouble(record, LV_TO)))
      return FALSE;
#endif
    long first = BinaryDecodeInt32(record, LV_TERMS);
    // A variable without terms leaves termIndex where it is, so the next variable with terms
    // starts there.
    if (first == -1) continue;
    if (first != termIndex) return FALSE;
    // Walks to the last term of this list. With next fields 0, -1, -1, the first variable starts
    // at 0 and stops at 1, and the second must start at 2. The bounds test comes first so that no
    // record beyond the last is decoded.
    while ((termIndex < Checked.terms) &&
           (BinaryDecodeInt32(terms + termIndex * TERM_RECORD_SIZE, TERM_NEXT) == 0))
      termIndex++;
    // The walk stops at the end of the records or at a value other than 0; just -1 ends a list
    // properly.
    if ((termIndex >= Checked.terms) || (BinaryDecodeInt32(terms + termIndex * TERM_RECORD_SIZE, TERM_NEXT) != -1))
      return FALSE;
    termIndex++;
  }
  if (termIndex != Checked.terms) return FALSE;
  for (long k = 0; k < Checked.terms; k++) {
    if (!BloadCheckFuzzyValueIndex(BinaryDecodeInt32(terms + k * TERM_RECORD_SIZE, TERM_VALUE))) return FALSE;
  }

  for (long s = 0; s < Checked.slots; s++) {
    const unsigned char *record = slots + s * SLOT_RECORD_SIZE;
    if (!BloadCheckSymbolIndex(BinaryDecodeInt32(record, SLOT_NAME), FALSE) ||
        !BloadCheckConstraintIndex(BinaryDecodeInt32(record, SLOT_CONSTRAINTS)) ||
        !BloadCheckExpressionIndex(BinaryDecodeInt32(record, SLOT_DEFAULT)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(record, SLOT_DEFAULT)))
      return FALSE;
    /* A fuzzy value is one field: a multislot never takes one. */
    bool multislot = BinaryDecodeByte(record, SLOT_FLAGS) & 1;
    bool fuzzy = CheckedConstraintAllowsFuzzyValues(BinaryDecodeInt32(record, SLOT_CONSTRAINTS));
    if (multislot && fuzzy) return FALSE;
    // One entry per slot record, in record order, which is what the flat indexing needs.
    CheckedSlotKinds.push_back(multislot ? BLOAD_MULTISLOT : fuzzy ? BLOAD_FUZZY_SLOT : BLOAD_SINGLE_SLOT);
  }
  /* The one slot of a fuzzy deftemplate holds its fuzzy value. */
  for (long t = 0; t < Checked.templates; t++) {
    const unsigned char *record = templates + t * TEMPLATE_RECORD_SIZE;
    if (BinaryDecodeInt32(record, TEMPLATE_VARIABLE) == -1) continue;
    // The count of an implied deftemplate is -1, so the loop does not run for it.
    for (long k = 0; k < CheckedSlotCounts[(size_t) t]; k++) {
      // A reference, so the assignment below changes the list itself: a slot first entered as
      // single becomes fuzzy through its deftemplate.
      unsigned char &kind = CheckedSlotKinds[(size_t) (CheckedFirstSlots[(size_t) t] + k)];
      if (kind == BLOAD_MULTISLOT) return FALSE;
      kind = BLOAD_FUZZY_SLOT;
    }
  }
  return TRUE;
}

// Allocates all arrays before any record is refreshed. RefreshTemplate can therefore take the
// address of a slot or variable that has not been filled yet.
void BloadStorage(void)
{
  Storage.Load(&Loaded);
  ModuleArray = (struct deftemplateModule *) BloadAllocate(sizeof(struct deftemplateModule) *
                                                           (size_t) Loaded.modules);
  DeftemplateArray = (struct deftemplate *) BloadAllocate(sizeof(struct deftemplate) *
                                                          (size_t) Loaded.templates);
  SlotArray = (struct templateSlot *) BloadAllocate(sizeof(struct templateSlot) * (size_t) Loaded.slots);
#if VORLA_IMAGE_FUZZY_TEMPLATES
  VariableArray = (struct fuzzyLv *) BloadAllocate(sizeof(struct fuzzyLv) * (size_t) Loaded.variables);
  TermArray = (struct primary_term *) BloadAllocate(sizeof(struct primary_term) * (size_t) Loaded.terms);
#endif
}

void RefreshModule(const unsigned char *record, long index)
{
  RefreshModuleItemHeader(record, ModuleArray, index, DeftemplateArray);
}

void RefreshTemplate(const unsigned char *record, long index)
{
  struct deftemplate *theDeftemplate = &DeftemplateArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &theDeftemplate->header, sizeof(struct deftemplateModule), ModuleArray,
                        sizeof(struct deftemplate), DeftemplateArray);
  long slotList = BinaryDecodeInt32(record, TEMPLATE_SLOTS);
  theDeftemplate->slotList = (slotList < 0) ? NULL : &SlotArray[slotList];
  int flags = BinaryDecodeUInt16(record, TEMPLATE_FLAGS);
  theDeftemplate->implied = flags & 1;
  theDeftemplate->numberOfSlots = (unsigned long) ((flags >> 1) & 0x1FFF);
  theDeftemplate->patternNetwork =
      (struct factPatternNode *) BloadArrayElement(FactNetworkArray,
                                                   BinaryDecodeInt32(record, TEMPLATE_NETWORK));
  theDeftemplate->hasFuzzySlots = BinaryDecodeByte(record, TEMPLATE_FUZZY) & 1;
  long fuzzyTemplate = BinaryDecodeInt32(record, TEMPLATE_VARIABLE);
#if VORLA_IMAGE_FUZZY_TEMPLATES
  theDeftemplate->fuzzyTemplate = (fuzzyTemplate < 0) ? NULL : &VariableArray[fuzzyTemplate];
#else
  (void) fuzzyTemplate;
  theDeftemplate->fuzzyTemplate = NULL;
#endif
  // These three fields are run-time state that the image does not carry. The watch flag follows
  // the current WatchFacts setting.
  theDeftemplate->watch = WatchFacts ? 1 : 0;
  theDeftemplate->inScope = 0;
  theDeftemplate->busyCount = 0;
}

#if VORLA_IMAGE_FUZZY_TEMPLATES
void RefreshVariable(const unsigned char *record, long index)
{
  struct fuzzyLv *lv = &VariableArray[index];
  lv->from = BinaryDecodeDouble(record, LV_FROM);
  lv->to = BinaryDecodeDouble(record, LV_TO);
  long units = BinaryDecodeInt32(record, LV_UNITS);
  lv->units = (units < 0) ? NULL : SymbolArray[units];
  // Each count raised while refreshing is lowered once in ClearBloadedDeftemplates; the two places
  // must stay in step.
  if (lv->units != NULL) IncrementSymbolCount(lv->units);
  long first = BinaryDecodeInt32(record, LV_TERMS);
  lv->primary_term_list = (first < 0) ? NULL : &TermArray[first];
}

void RefreshTerm(const unsigned char *record, long index)
{
  struct primary_term *term = &TermArray[index];
  term->fuzzy_value_description = FuzzyValueArray[BinaryDecodeInt32(record, TERM_VALUE)];
  IncrementFuzzyValueCount(term->fuzzy_value_description);
  // Terms of a list are consecutive, so the next one is simply the following array element. Term 4
  // with a next field of 0 points to term 5.
  term->next = (BinaryDecodeInt32(record, TERM_NEXT) < 0) ? NULL : &TermArray[index + 1];
}
#endif

void RefreshSlot(const unsigned char *record, long index)
{
  struct templateSlot *slot = &SlotArray[index];
  slot->slotName = SymbolArray[BinaryDecodeInt32(record, SLOT_NAME)];
  IncrementSymbolCount(slot->slotName);
  int flags = BinaryDecodeByte(record, SLOT_FLAGS);
  slot->multislot = flags & 1;
  slot->noDefault = (flags >> 1) & 1;
  slot->defaultPresent = (flags >> 2) & 1;
  slot->defaultDynamic = (flags >> 3) & 1;
  // Has to follow the assignment of multislot, which selects the fallback record.
  slot->constraints = SlotConstraint(BinaryDecodeInt32(record, SLOT_CONSTRAINTS), slot->multislot);
  slot->defaultList = BloadExpressionPointer(BinaryDecodeInt32(record, SLOT_DEFAULT));
  slot->next = (BinaryDecodeInt32(record, SLOT_NEXT) < 0) ? NULL : &SlotArray[index + 1];
}

// Reads the block in the order BsaveDeftemplates wrote it. The storage must already be allocated
// and the counts in Loaded set.
void BloadDeftemplates(void)
{
  // Steps over the block size, whose value is not needed here.
  BinaryGetInt32(BloadInput());
  BloadandRefresh(Loaded.modules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  BloadandRefresh(Loaded.templates, TEMPLATE_RECORD_SIZE, RefreshTemplate);
#if VORLA_IMAGE_FUZZY_TEMPLATES
  BloadandRefresh(Loaded.variables, LV_RECORD_SIZE, RefreshVariable);
  BloadandRefresh(Loaded.terms, TERM_RECORD_SIZE, RefreshTerm);
#endif
  BloadandRefresh(Loaded.slots, SLOT_RECORD_SIZE, RefreshSlot);
}

void ClearBloadedDeftemplates(void)
{
  /* Records not reached by a load that gave up have no atoms to release. */
  for (long t = 0; (DeftemplateArray != NULL) && (t < Loaded.templates); t++)
    UnmarkConstructHeader(&DeftemplateArray[t].header);
  // A NULL name marks a slot that RefreshSlot did not reach, so its symbol count was not raised.
  for (long s = 0; (SlotArray != NULL) && (s < Loaded.slots); s++) {
    if (SlotArray[s].slotName != NULL) DecrementSymbolCount(SlotArray[s].slotName);
  }
#if VORLA_IMAGE_FUZZY_TEMPLATES
  for (long v = 0; (VariableArray != NULL) && (v < Loaded.variables); v++) {
    if (VariableArray[v].units != NULL) DecrementSymbolCount(VariableArray[v].units);
  }
  for (long k = 0; (TermArray != NULL) && (k < Loaded.terms); k++) {
    if (TermArray[k].fuzzy_value_description != NULL)
      DecrementFuzzyValueCount(TermArray[k].fuzzy_value_description);
  }
  // The sizes come from Loaded, which is why it is reset after the last array has been freed.
  BloadFree(VariableArray, sizeof(struct fuzzyLv) * (size_t) Loaded.variables);
  BloadFree(TermArray, sizeof(struct primary_term) * (size_t) Loaded.terms);
  VariableArray = NULL;
  TermArray = NULL;
#endif
  BloadFree(ModuleArray, sizeof(struct deftemplateModule) * (size_t) Loaded.modules);
  BloadFree(DeftemplateArray, sizeof(struct deftemplate) * (size_t) Loaded.templates);
  BloadFree(SlotArray, sizeof(struct templateSlot) * (size_t) Loaded.slots);
  ModuleArray = NULL;
  DeftemplateArray = NULL;
  SlotArray = NULL;
  Loaded = Counts();

  // Creates an implied initial-fact deftemplate once the loaded array is gone, so it does not live
  // in that array.
  CreateImpliedDeftemplate(AddSymbol("initial-fact"), FALSE);
}

// An index outside the loaded range gives NULL, which includes the -1 that stands for no
// deftemplate.
void *TemplateElement(long index)
{
  return ((index >= 0) && (index < Loaded.templates)) ? &DeftemplateArray[index] : NULL;
}

long TemplateIndex(void *value) { return ((struct deftemplate *) value)->header.bsaveID; }

}  // namespace

extern "C" {

// Gives -2 for an index that was not checked, -1 for an implied deftemplate and otherwise the slot
// count, which may be 0.
long BloadCheckedTemplateSlots(long index)
{
  if ((index < 0) || ((size_t) index >= CheckedSlotCounts.size())) return -2;
  return CheckedSlotCounts[(size_t) index];
}

// The negative results need no test of their own: with slots at -1 or -2, any slot from 0 up is
// too large, so BLOAD_NO_SLOT is returned before the lists are indexed.
int BloadCheckedTemplateSlotKind(long index, long slot)
{
  long slots = BloadCheckedTemplateSlots(index);
  if ((slot < 0) || (slot >= slots)) return BLOAD_NO_SLOT;
  return CheckedSlotKinds[(size_t) (CheckedFirstSlots[(size_t) index] + slot)];
}

// CheckDeftemplates appends one top node per deftemplate, so while it is still running this gives
// the number handled so far.
long BloadCheckedTemplateCount(void) { return (long) CheckedTopNodes.size(); }

long BloadCheckedTemplateTopNode(long index)
{
  if ((index < 0) || ((size_t) index >= CheckedTopNodes.size())) return -1;
  return CheckedTopNodes[(size_t) index];
}

struct deftemplate *DeftemplateArray = NULL;
// While this is NULL, a deftemplate with a pattern network cannot be saved; FindDeftemplates
// refuses it.
long (*DeftemplatePatternNetworkIndex)(struct factPatternNode *topNode) = NULL;

// The array has to be added before the expression type that refers to it.
void DeftemplateBinarySetup(void)
{
  AddCheckedBinaryItem("deftemplate", 0, FindDeftemplates, NULL, BsaveStorage, BsaveDeftemplates,
                       BloadStorage, BloadDeftemplates, ClearBloadedDeftemplates, CheckStorage,
                       CheckDeftemplates, FALSE);
  TemplateArray = AddBinaryArray("deftemplate", TemplateElement);
  AddBinaryExpressionType(DEFTEMPLATE_PTR, TemplateArray, TemplateIndex, FALSE);
  /* The fact pattern network's item registers this array when it exists. */
  FactNetworkArray = FindBinaryArray("facts");
}

// Resolves a module index against the loaded headers, so it depends on ModuleArray and
// Loaded.modules belonging together.
void *BloadDeftemplateModuleReference(int moduleIndex)
{
  return LoadedModuleItemHeader(ModuleArray, Loaded.modules, moduleIndex);
}

}  // extern "C"
