/*
 * modulbin.cpp: modules in a binary image. A module record is 20 bytes
 * (name, first import item, first export item, next, index); the port items
 * of all modules follow, 16 bytes each, every module's import list and then
 * its export list. A loaded module's item headers are the headers each
 * kind loaded for it; a kind that brought none gets an empty header, so
 * every module always has one header per module item.
 */
#include "modulbin.h"

#include <string.h>

#include "atombin.h"
#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "memory.h"
#include "moduldef.h"
#include "symbol.h"

namespace {

/* A module record: its name, the first records of its import and export
   lists (-1 for none), the index of the next module (-1 for the last) and
   its own index. */
constexpr BinaryField MODULE_NAME{0, BINARY_INT32_WIDTH};
// Each field starts where the one before it ends, so the five lie at offsets 0, 4, 8, 12 and 16.
// BsaveDefmodules writes them in this same order without using the offsets, so a change here needs
// one there.
constexpr BinaryField MODULE_IMPORTS = BinaryFieldAfter(MODULE_NAME, BINARY_INT32_WIDTH);
constexpr BinaryField MODULE_EXPORTS = BinaryFieldAfter(MODULE_IMPORTS, BINARY_INT32_WIDTH);
constexpr BinaryField MODULE_NEXT = BinaryFieldAfter(MODULE_EXPORTS, BINARY_INT32_WIDTH);
constexpr BinaryField MODULE_ID = BinaryFieldAfter(MODULE_NEXT, BINARY_INT32_WIDTH);
constexpr long MODULE_RECORD_SIZE = (long) MODULE_ID.End();
static_assert(MODULE_RECORD_SIZE == 20, "the module record is 20 bytes");

/* A port item record: module name, construct type and construct name
   symbols (-1 for none) and the index of the next item of its list. */
constexpr BinaryField PORT_MODULE{0, BINARY_INT32_WIDTH};
// The four fields lie at offsets 0, 4, 8 and 12, in the order BsaveDefmodules writes them.
constexpr BinaryField PORT_TYPE = BinaryFieldAfter(PORT_MODULE, BINARY_INT32_WIDTH);
constexpr BinaryField PORT_NAME = BinaryFieldAfter(PORT_TYPE, BINARY_INT32_WIDTH);
constexpr BinaryField PORT_NEXT = BinaryFieldAfter(PORT_NAME, BINARY_INT32_WIDTH);
constexpr long PORT_RECORD_SIZE = (long) PORT_NEXT.End();
static_assert(PORT_RECORD_SIZE == 16, "the port item record is 16 bytes");

// FindDefmodules sets these for a save and BloadStorage for a load. ClearBloadedDefmodules needs
// the loaded values for its loops and its release sizes.
long ModuleCount = 0, PortCount = 0;
// The counts of an image under check are kept apart, so checking does not disturb the counts of
// modules already loaded.
long CheckedModules = 0, CheckedPorts = 0;
struct portItem *PortItemArray = NULL;
/* One flag per module and module item: TRUE when the module's header of
   that item was made here rather than taken from the image. */
char *MadeHeaders = NULL;

long ListLength(struct portItem *list)
{
  long length = 0;
  for (; list != NULL; list = list->next) length++;
  return length;
}

// The atomIndex is meaningful only once the symbols marked by FindDefmodules have been numbered
// for the save.
long AtomOf(SYMBOL_HN *atom) { return (atom == NULL) ? -1L : (long) atom->atomIndex; }

void MarkAtom(SYMBOL_HN *atom)
{
  if (atom != NULL) atom->neededSymbol = TRUE;
}

// Numbers the modules from 0 in list order and counts the port items, which fixes the sizes the
// two writers below put out. A symbol not marked here would have no valid index when the records
// are written.
void FindDefmodules(void)
{
  ModuleCount = 0;
  PortCount = 0;
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    theModule->bsaveID = ModuleCount++;
    MarkAtom(theModule->name);
    for (int which = 0; which < 2; which++) {
      for (struct portItem *item = which ? theModule->exportList : theModule->importList;
           item != NULL; item = item->next) {
        PortCount++;
        MarkAtom(item->moduleName);
        MarkAtom(item->constructType);
        MarkAtom(item->constructName);
      }
    }
  }
}

void BsaveStorage(FILE *file)
{
  // The block holds two 32-bit counts, hence 8 bytes; CheckStorage insists on the same size.
  BinaryPutInt32(file, 8);
  BinaryPutInt32(file, ModuleCount);
  BinaryPutInt32(file, PortCount);
}

// Works in two passes: the module records first, with the starts of their port lists worked out
// from list lengths alone, then the port items in the same order. If one pass changed its order,
// the starts would point at the wrong items.
void BsaveDefmodules(FILE *file)
{
  // The products are taken as long long so that they cannot overflow where long has 32 bits.
  BinaryPutInt32(file, (long long) ModuleCount * MODULE_RECORD_SIZE +
                           (long long) PortCount * PORT_RECORD_SIZE);
  long port = 0;
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    long imports = ListLength(theModule->importList), exports = ListLength(theModule->exportList);
    BinaryPutInt32(file, AtomOf(theModule->name));
    // With two imports and one export in module 0, its imports start at 0 and its exports at 2,
    // and the lists of module 1 start at 3. An empty list takes no records and is written as -1.
    BinaryPutInt32(file, (imports == 0) ? -1L : port);
    BinaryPutInt32(file, (exports == 0) ? -1L : port + imports);
    // Modules were numbered in list order, so the next module is the next index.
    BinaryPutInt32(file, (theModule->next == NULL) ? -1L : theModule->bsaveID + 1);
    BinaryPutInt32(file, theModule->bsaveID);
    port += imports + exports;
  }
  port = 0;
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    for (int which = 0; which < 2; which++) {
      for (struct portItem *item = which ? theModule->exportList : theModule->importList;
           item != NULL; item = item->next) {
        // Raised before the record is written, so port is already the index of the following item
        // when the link goes out.
        port++;
        BinaryPutInt32(file, AtomOf(item->moduleName));
        BinaryPutInt32(file, AtomOf(item->constructType));
        BinaryPutInt32(file, AtomOf(item->constructName));
        BinaryPutInt32(file, (item->next == NULL) ? -1L : port);
      }
    }
  }
}

int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  if (!BloadCheckBlockSize(8)) return FALSE;
  CheckedModules = BinaryGetInt32(input);
  CheckedPorts = BinaryGetInt32(input);
  // An image must bring at least one module, because loading makes the first record the current
  // module.
  if ((CheckedModules < 1) || (CheckedPorts < 0)) return FALSE;
  // Publishes the module count for checks that go through the shared array description.
  DefmoduleBinaryArray->checkedCount = CheckedModules;
  return TRUE;
}

/* A port list starting at *next: consecutive items, each naming the one
   after it, the last none. Imports name a module of the image. */
bool CheckPortList(const unsigned char *ports, long first, long *next, bool import,
                   const unsigned char *modules)
{
  // An empty list uses no records and leaves *next where it was.
  if (first == -1) return true;
  // A list must begin exactly where the previous one ended, so two lists can neither share a
  // record nor leave a gap between them.
  if (first != *next) return false;
  for (long i = first;; i++) {
    // Tested before the record is addressed, so a list whose last item lacks its -1 is refused
    // instead of running past the port items.
    if (i >= CheckedPorts) return false;
    const unsigned char *record = ports + i * PORT_RECORD_SIZE;
    long moduleName = BinaryDecodeInt32(record, PORT_MODULE);
    if (!BloadCheckSymbolIndex(moduleName, TRUE) ||
        !BloadCheckSymbolIndex(BinaryDecodeInt32(record, PORT_TYPE), TRUE) ||
        !BloadCheckSymbolIndex(BinaryDecodeInt32(record, PORT_NAME), TRUE))
      return false;
    if (import) {
      bool named = false;
      // Compares symbol indexes, not text. An import without a module name fails here, because
      // module records may not have -1 as their name.
      for (long m = 0; (m < CheckedModules) && !named; m++)
        named = (BinaryDecodeInt32(modules + m * MODULE_RECORD_SIZE, MODULE_NAME) == moduleName);
      if (!named) return false;
    }
    long link = BinaryDecodeInt32(record, PORT_NEXT);
    if (link == -1) {
      *next = i + 1;
      return true;
    }
    // A link may lead only to the following record, so the walk moves forward and cannot loop.
    if (link != i + 1) return false;
  }
}

int CheckDefmodules(void)
{
  struct binaryInput *input = BloadInput();
  if (!BloadCheckBlockSize(CheckedModules * MODULE_RECORD_SIZE + CheckedPorts * PORT_RECORD_SIZE))
    return FALSE;
  const unsigned char *modules = BinaryGetBytes(input, (size_t) CheckedModules * MODULE_RECORD_SIZE);
  const unsigned char *ports = BinaryGetBytes(input, (size_t) CheckedPorts * PORT_RECORD_SIZE);
  // Tested before either pointer is used, since a failed read gives no bytes to decode.
  if (input->failed) return FALSE;
  long port = 0;
  for (long m = 0; m < CheckedModules; m++) {
    const unsigned char *record = modules + m * MODULE_RECORD_SIZE;
    if (!BloadCheckSymbolIndex(BinaryDecodeInt32(record, MODULE_NAME), FALSE)) return FALSE;
    // The records must form one chain in index order: three modules have the next indexes 1, 2 and
    // -1. RefreshDefmodule relies on this when it links to index + 1.
    if (BinaryDecodeInt32(record, MODULE_NEXT) != ((m + 1 == CheckedModules) ? -1 : m + 1))
      return FALSE;
    if (BinaryDecodeInt32(record, MODULE_ID) != m) return FALSE;
    if (!CheckPortList(ports, BinaryDecodeInt32(record, MODULE_IMPORTS), &port, true, modules) ||
        !CheckPortList(ports, BinaryDecodeInt32(record, MODULE_EXPORTS), &port, false, modules))
      return FALSE;
  }
  // Port items left over belong to no list, so the image is refused.
  return port == CheckedPorts;
}

void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  // Steps over the block size to reach the counts.
  BinaryGetInt32(input);
  ModuleCount = BinaryGetInt32(input);
  PortCount = BinaryGetInt32(input);
  DefmoduleArray = (struct defmodule *) BloadAllocate(sizeof(struct defmodule) * (size_t) ModuleCount);
  PortItemArray = (PortCount == 0) ? NULL
                                   : (struct portItem *) BloadAllocate(sizeof(struct portItem) *
                                                                       (size_t) PortCount);
  // One flag for each pair of module and module item. The extra byte keeps the size above zero
  // when no items are registered. Only TRUE is ever stored, so the memory must start out zeroed.
  MadeHeaders = (char *) BloadAllocate((size_t) ModuleCount * (size_t) GetNumberOfModuleItems() + 1);
  BloadedModuleCount = 0;
}

// Takes a use of the symbol that ClearBloadedDefmodules gives back through ReleaseSymbol.
SYMBOL_HN *HeldSymbol(long index)
{
  if (index < 0) return NULL;
  IncrementSymbolCount(SymbolArray[index]);
  return SymbolArray[index];
}

void RefreshDefmodule(const unsigned char *record, long index)
{
  struct defmodule *theModule = &DefmoduleArray[index];
  theModule->name = HeldSymbol(BinaryDecodeInt32(record, MODULE_NAME));
  long importList = BinaryDecodeInt32(record, MODULE_IMPORTS);
  long exportList = BinaryDecodeInt32(record, MODULE_EXPORTS);
  // The port items are not filled in yet at this point; taking their addresses is enough, because
  // the array is already allocated.
  theModule->importList = (importList < 0) ? NULL : &PortItemArray[importList];
  theModule->exportList = (exportList < 0) ? NULL : &PortItemArray[exportList];
  theModule->next = (BinaryDecodeInt32(record, MODULE_NEXT) < 0) ? NULL : &DefmoduleArray[index + 1];
  theModule->bsaveID = BinaryDecodeInt32(record, MODULE_ID);
  theModule->ppForm = NULL;
  theModule->visitedFlag = FALSE;
  theModule->itemsArray = NULL;
  // Raised as each module is taken in, so a clear after a load that stopped early touches only
  // modules whose fields are set. The itemsArray is NULL by now, which the clear accepts.
  BloadedModuleCount = index + 1;

  int items = GetNumberOfModuleItems();
  if (items == 0) return;
  theModule->itemsArray = (struct defmoduleItemHeader **) gm2(sizeof(struct defmoduleItemHeader *) *
                                                              (size_t) items);
  for (struct moduleItem *item = GetListOfModuleItems(); item != NULL; item = item->next) {
    // The other kind's header array must be able to answer for this module index already; a NULL
    // answer means the kind brought no header for it.
    void *header = (item->bloadModuleReference == NULL)
                       ? NULL
                       : (*item->bloadModuleReference)((int) index);
    if ((header == NULL) && (item->allocateFunction != NULL)) {
      struct defmoduleItemHeader *made = (struct defmoduleItemHeader *) (*item->allocateFunction)();
      made->theModule = theModule;
      made->firstItem = NULL;
      made->lastItem = NULL;
      header = made;
      // Flags are laid out module by module: with 5 items, item 3 of module 2 is flag 2 * 5 + 3 =
      // 13. The flag tells the clear that this header must be freed on its own.
      MadeHeaders[index * items + item->moduleIndex] = TRUE;
    }
    theModule->itemsArray[item->moduleIndex] = (struct defmoduleItemHeader *) header;
  }
}

void RefreshPortItem(const unsigned char *record, long index)
{
  struct portItem *item = &PortItemArray[index];
  item->moduleName = HeldSymbol(BinaryDecodeInt32(record, PORT_MODULE));
  item->constructType = HeldSymbol(BinaryDecodeInt32(record, PORT_TYPE));
  item->constructName = HeldSymbol(BinaryDecodeInt32(record, PORT_NAME));
  item->next = (BinaryDecodeInt32(record, PORT_NEXT) < 0) ? NULL : &PortItemArray[index + 1];
}

// Fills both arrays before the list is installed, so the module list never shows a module whose
// port items are still blank.
void BloadDefmodules(void)
{
  BinaryGetInt32(BloadInput());
  if (ModuleCount == 0) return;
  BloadandRefresh(ModuleCount, MODULE_RECORD_SIZE, RefreshDefmodule);
  BloadandRefresh(PortCount, PORT_RECORD_SIZE, RefreshPortItem);
  SetListOfDefmodules(DefmoduleArray);
  SetCurrentModule(DefmoduleArray);
  SetNumberOfDefmodules(ModuleCount);
}

void ReleaseSymbol(SYMBOL_HN *atom)
{
  if (atom != NULL) DecrementSymbolCount(atom);
}

// Gives back what the load took: symbol uses, headers made here, item tables and the arrays. It
// then leaves the system with a fresh main module.
void ClearBloadedDefmodules(void)
{
  int items = GetNumberOfModuleItems();
  for (long m = 0; m < BloadedModuleCount; m++) {
    struct defmodule *theModule = &DefmoduleArray[m];
    ReleaseSymbol(theModule->name);
    if (theModule->itemsArray == NULL) continue;
    for (struct moduleItem *item = GetListOfModuleItems(); item != NULL; item = item->next) {
      // Only headers made by RefreshDefmodule are freed one by one; those taken from the image
      // stay with the kind that supplied them.
      if (MadeHeaders[m * items + item->moduleIndex] && (item->freeFunction != NULL))
        (*item->freeFunction)(theModule, theModule->itemsArray[item->moduleIndex]);
    }
    rm(theModule->itemsArray, sizeof(struct defmoduleItemHeader *) * (size_t) items);
  }
  for (long p = 0; p < PortCount; p++) {
    if (PortItemArray == NULL) break;
    ReleaseSymbol(PortItemArray[p].moduleName);
    ReleaseSymbol(PortItemArray[p].constructType);
    ReleaseSymbol(PortItemArray[p].constructName);
  }
  // The sizes must equal those asked for in BloadStorage, so the arrays are released before the
  // counts are set to zero.
  BloadFree(DefmoduleArray, sizeof(struct defmodule) * (size_t) ModuleCount);
  BloadFree(PortItemArray, sizeof(struct portItem) * (size_t) PortCount);
  BloadFree(MadeHeaders, (size_t) ModuleCount * (size_t) items + 1);
  DefmoduleArray = NULL;
  PortItemArray = NULL;
  MadeHeaders = NULL;
  ModuleCount = PortCount = BloadedModuleCount = 0;

  // The list still points into the released array, so it is emptied before the new main module is
  // made.
  SetListOfDefmodules(NULL);
  CreateMainModule();
  MainModuleRedefinable = TRUE;
}

// Answers NULL outside the loaded range, which includes each index when nothing is loaded.
void *DefmoduleElement(long index)
{
  return ((index >= 0) && (index < ModuleCount)) ? &DefmoduleArray[index] : NULL;
}

}  // namespace

extern "C" {

struct defmodule *DefmoduleArray = NULL;
long BloadedModuleCount = 0;

void DefmoduleBinarySetup(void)
{
  // The modules in memory are removed before a load, since BloadDefmodules replaces the whole
  // module list with the image's array.
  AddBeforeBloadFunction("defmodule", RemoveAllDefmodules, 2000);
  AddBinaryItem("defmodule", 0, FindDefmodules, NULL, BsaveStorage, BsaveDefmodules, BloadStorage,
                BloadDefmodules, ClearBloadedDefmodules);
  AddBinaryItemChecks("defmodule", CheckStorage, CheckDefmodules, TRUE);
  DefmoduleBinaryArray = AddBinaryArray("defmodule", DefmoduleElement);
}

}  // extern "C"
