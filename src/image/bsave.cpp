/*
 * bsave.cpp: writing a binary image. The file is written to a temporary
 * file beside the target and renamed over it only when every write and the
 * close succeeded, so that a failed save never leaves a partial image under
 * the target's name nor destroys the image that was there. A knowledge base
 * the image cannot hold whole (constructs of a kind that has no binary item,
 * values too large for their fields) is refused rather than saved in part.
 */
#include "bsave.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "atombin.h"
#include "bincodec.h"
#include "bload.h"
#include "constrct.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnbin.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"

namespace {

// The same ten bytes open the image and also begin the field that ends a series of item blocks, so
// an item name must not begin with them.
const unsigned char BinaryPrefix[10] = {1, 2, 3, 4, 'V', 'O', 'R', 'L', 'A', 0};
const char BinaryVersion[6] = "V6.00";

const char *RefusalText = NULL;

// Returns normally, so a refused save runs on to its end and Bsave acts on the refusal only when
// it closes the file. Only the pointer is stored, so the text must outlive the save; it is worded
// to finish the sentence "it holds ...".
void RefuseSave(const char *what)
{
  if (RefusalText == NULL) RefusalText = what;
  BinaryOutputOverflow(what);
}

void CannotSaveMessage(const char *what)
{
  PrintErrorMessage("BSAVE", 2, FALSE, "The knowledge base cannot be saved as a binary image: it holds %s.\n", what);
}

void WriteErrorMessage(const char *fileName)
{
  PrintErrorMessage("BSAVE", 3, FALSE, "Unable to write binary image file %s.\n", fileName);
}

/* A module item whose kind has no binary item cannot come back from an
   image: a knowledge base with such constructs is refused, not saved
   without them. */
const char *UnsavedModuleItem(void)
{
  for (struct moduleItem *item = GetListOfModuleItems(); item != NULL; item = item->next) {
    // A kind counts as having a binary item when it has a routine here; its constructs need no
    // further look.
    if (item->bloadModuleReference != NULL) continue;
    for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
         theModule = GetNextDefmodule(theModule)) {
      struct defmoduleItemHeader *header =
          (struct defmoduleItemHeader *) GetModuleItem(theModule, item->moduleIndex);
      if (header == NULL) continue;
      // One construct in one module is enough to refuse; a kind that is registered but has no
      // constructs does not stop a save.
      if (header->firstItem != NULL) return item->name;
    }
  }
  return NULL;
}

// Turns bsaveIndex from a needed flag into a table position, so all marking must be over before it
// runs. Flags 1, 0, 1 become 0, -1, 1. The total of name lengths goes ahead of the names and
// counts one extra byte for each: names of 1 and 7 characters give 2 + 8 = 10.
void WriteFunctionTable(FILE *file)
{
  long count = 0;
  long long total = 0;
  for (struct FunctionDefinition *function = GetFunctionList(); function != NULL;
       function = function->next) {
    if (function->bsaveIndex) {
      function->bsaveIndex = count++;
      total += (long long) strlen(ValueToString(function->callName)) + 1;
    } else {
      function->bsaveIndex = -1;
    }
  }
  BinaryPutInt32(file, count);
  BinaryPutInt32(file, (count == 0) ? 0 : total);
  for (struct FunctionDefinition *function = GetFunctionList(); function != NULL;
       function = function->next) {
    // Position 0 belongs to the first needed function, so the test is against -1 and not for a
    // nonzero value.
    if (function->bsaveIndex >= 0) BinaryPutText(file, ValueToString(function->callName));
  }
}

// Called twice for one image, first for the storage blocks and later for the data blocks. An item
// without a writer for that round leaves no trace, not even its name.
void WriteItemBlocks(FILE *file, bool storage)
{
  for (struct BinaryItem *item = ListOfBinaryItems; item != NULL; item = item->next) {
    void (*writer)(FILE *) = storage ? item->bsaveStorageFunction : item->bsaveFunction;
    if (writer == NULL) continue;
    BinaryPutNameField(file, item->name, BINARY_ITEM_NAME_WIDTH);
    (*writer)(file);
  }
  // The end mark is as wide as a name field, so it can be read as one: the ten prefix bytes, then
  // ten zero bytes.
  unsigned char terminator[BINARY_ITEM_NAME_WIDTH] = {0};
  memcpy(terminator, BinaryPrefix, sizeof(BinaryPrefix));
  BinaryPutBytes(file, terminator, sizeof(terminator));
}

}  // namespace

extern "C" {

struct BinaryItem *ListOfBinaryItems = NULL;
long ExpressionCount = 0;

// Keeps the list in falling priority, which is also the order of marking and of the blocks in the
// file. The name is not copied and must outlive the item. A name already present is not looked
// for.
int AddBinaryItem(const char *name, int priority, void (*findFunction)(void),
                  void (*expressionFunction)(FILE *), void (*bsaveStorageFunction)(FILE *),
                  void (*bsaveFunction)(FILE *), void (*bloadStorageFunction)(void),
                  void (*bloadFunction)(void), void (*clearFunction)(void))
{
  struct BinaryItem *newItem = get_struct(BinaryItem);
  newItem->name = name;
  newItem->findFunction = findFunction;
  newItem->bloadStorageFunction = bloadStorageFunction;
  newItem->bloadFunction = bloadFunction;
  newItem->clearFunction = clearFunction;
  newItem->expressionFunction = expressionFunction;
  newItem->bsaveStorageFunction = bsaveStorageFunction;
  newItem->bsaveFunction = bsaveFunction;
  newItem->priority = priority;
  newItem->checkStorageFunction = NULL;
  newItem->checkFunction = NULL;
  newItem->required = FALSE;

  struct BinaryItem *previous = NULL, *walk = ListOfBinaryItems;
  // Stops at an equal priority, so the newer item goes first: adding 20 to 30, 20, 10 puts it
  // directly after 30.
  while ((walk != NULL) && (walk->priority > priority)) {
    previous = walk;
    walk = walk->next;
  }
  newItem->next = walk;
  if (previous == NULL) ListOfBinaryItems = newItem;
  else previous->next = newItem;
  return TRUE;
}

// Must follow AddBinaryItem for the same name, since that call starts the item with no checks and
// not required. A second call replaces the earlier checks.
int AddBinaryItemChecks(const char *name, int (*checkStorageFunction)(void),
                        int (*checkFunction)(void), int required)
{
  struct BinaryItem *item = FindBinaryItem(name);
  if (item == NULL) return FALSE;
  item->checkStorageFunction = checkStorageFunction;
  item->checkFunction = checkFunction;
  item->required = required;
  return TRUE;
}

struct BinaryItem *FindBinaryItem(const char *name)
{
  for (struct BinaryItem *item = ListOfBinaryItems; item != NULL; item = item->next) {
    if (strcmp(item->name, name) == 0) return item;
  }
  return NULL;
}

int BsaveCommand(void)
{
  if (ArgCountCheck("bsave", EXACTLY, 1) == -1) return FALSE;
  const char *fileName = GetFileName("bsave", 1);
  if (fileName == NULL) return FALSE;
  return Bsave(fileName);
}

int Bsave(const char *fileName)
{
  if (Bloaded()) {
    PrintErrorMessage("BSAVE", 1, FALSE, "Cannot perform a binary save while a binary load is in effect.\n");
    return FALSE;
  }

  // Decided before the file is opened, so this refusal touches nothing on disk.
  const char *unsaved = UnsavedModuleItem();
  if (unsaved != NULL) {
    std::string what = std::string(unsaved) + " constructs, which a binary image cannot hold";
    CannotSaveMessage(what.c_str());
    return FALSE;
  }

  struct SaveFile save;
  if (!OpenSaveFile(fileName, "wb", &save)) {
    OpenErrorMessage("bsave", fileName);
    return FALSE;
  }
  FILE *file = save.stream;

  // From here to RestoreCurrentModule there must be no early return, or the module and the atomic
  // value tables would stay in their saving state.
  SaveCurrentModule();
  BinaryOutputBegin();
  RefusalText = NULL;

  BinaryPutBytes(file, BinaryPrefix, sizeof(BinaryPrefix));
  BinaryPutBytes(file, BinaryVersion, sizeof(BinaryVersion));

  ExpressionCount = 0;
  // An earlier save leaves positions and -1 in these fields. Both would read as a needed mark, and
  // the function table would then take in functions this image does not use.
  for (struct FunctionDefinition *function = GetFunctionList(); function != NULL;
       function = function->next)
    function->bsaveIndex = 0;
  InitAtomicValueNeededFlags();
  FindHashedExpressions();
  for (struct BinaryItem *item = ListOfBinaryItems; item != NULL; item = item->next) {
    if (item->findFunction != NULL) (*item->findFunction)();
  }
  // Numbers are given only after every item has marked its values, and before any block is
  // written, because the construct header images copy atomIndex.
  SetAtomicValueIndices(FALSE);

  WriteItemBlocks(file, true);
  WriteFunctionTable(file);
  WriteNeededAtomicValues(file);

  // The total gathered so far goes ahead of the records; the counter then restarts at 0 to serve
  // as the running index while they are written.
  BinaryPutInt32(file, ExpressionCount);
  ExpressionCount = 0;
  BsaveHashedExpressions(file);
  long hashedCount = ExpressionCount;
  BsaveConstructExpressions(file);
  // The data blocks number the construct expressions again, so the counter goes back to where
  // those began. With 10 hashed records and 50 from constructs it stands at 60 and returns to 10.
  ExpressionCount = hashedCount;

  WriteNeededConstraints(file);
  WriteItemBlocks(file, false);

  // Has to wait for the last data block, whose headers still use the atom indices.
  RestoreAtomicValueBuckets();
  RestoreCurrentModule();

  // The second argument says whether the output is good enough to keep. When it is not, a refusal
  // is reported ahead of a plain write error, as it names what the user can change.
  if (!CloseSaveFile(&save, !BinaryOutputFailed())) {
    if (BinaryOutputOverflowed()) CannotSaveMessage(BinaryOutputOverflowText());
    else WriteErrorMessage(fileName);
    return FALSE;
  }
  return TRUE;
}

void GenWrite(const void *data, size_t length, FILE *file) { BinaryPutBytes(file, data, length); }

void BsaveValueTooLarge(const char *what) { RefuseSave(what); }

// Follows nextArg in the loop and argList by recursion, so stack depth grows with the nesting of
// calls and not with the length of an argument list. NULL marks nothing.
void MarkNeededItems(struct expr *testPtr)
{
  for (; testPtr != NULL; testPtr = testPtr->nextArg) {
    switch (testPtr->type) {
      case FLOAT:
      case INTEGER:
      case SYMBOL:
      case STRING:
      case INSTANCE_NAME:
      // Numbers go through the symbol type too, which relies on neededSymbol lying at the same
      // place in all these records.
      case GLOBAL_VARIABLE: ((SYMBOL_HN *) testPtr->value)->neededSymbol = TRUE; break;
      case FUZZY_VALUE: ((FUZZY_VALUE_HN *) testPtr->value)->neededFuzzyValue = TRUE; break;
      // Only a flag at this point; WriteFunctionTable replaces it with the position.
      case FUNCTION_CALL: ((struct FunctionDefinition *) testPtr->value)->bsaveIndex = TRUE; break;
      case RVOID:
      case EXTERNAL_ADDRESS:
      case FACT_ADDRESS: break;
      default:
        // These values are records of another array and are saved as indices, so there is no atom
        // to mark.
        if (BinaryExpressionTypeArray(testPtr->type) != NULL) break;
        // The range test must come first, as the type is used to index PrimitivesArray.
        if ((testPtr->type >= 0) && (testPtr->type < MAXIMUM_PRIMITIVES) &&
            (PrimitivesArray[testPtr->type] != NULL) && PrimitivesArray[testPtr->type]->bitMap) {
          if (testPtr->value != NULL) ((BITMAP_HN *) testPtr->value)->neededSymbol = TRUE;
          break;
        }
        /* A value the image has no record for would come back empty. */
        if (testPtr->value != NULL) RefuseSave("an expression whose values a binary image cannot hold");
        break;
    }
    MarkNeededItems(testPtr->argList);
  }
}

// Part of the marking pass: the ids must be set for all constructs before any header image is
// built, since one header refers to the next. An id of 2147483648 does not fit the field and
// refuses the save.
void MarkConstructHeaderNeededItems(struct constructHeader *theConstruct, long theBsaveID)
{
  theConstruct->name->neededSymbol = TRUE;
  theConstruct->bsaveID = (int32_t) theBsaveID;
  if (theBsaveID > INT32_MAX) RefuseSave("more constructs of one kind than an image can number");
}

// Replaces pointers with indices. Two constructs numbered 0 and 1 in one module get next values of
// 1 and -1; 0 cannot mean "none" because it is a valid index.
void AssignBsaveConstructHeaderVals(struct bsaveConstructHeader *theBsaveHeader,
                                    struct constructHeader *theHeader)
{
  theBsaveHeader->name = (long) theHeader->name->atomIndex;
  theBsaveHeader->whichModule = theHeader->whichModule->theModule->bsaveID;
  theBsaveHeader->next = (theHeader->next == NULL) ? -1L : theHeader->next->bsaveID;
}

void AssignBsaveDefmdlItemHdrVals(struct bsaveDefmoduleItemHeader *theBsaveHeader,
                                  struct defmoduleItemHeader *theHeader)
{
  theBsaveHeader->theModule = theHeader->theModule->bsaveID;
  // An empty module gets -1 for both ends, and lastItem is not looked at.
  if (theHeader->firstItem == NULL) {
    theBsaveHeader->firstItem = -1L;
    theBsaveHeader->lastItem = -1L;
  } else {
    theBsaveHeader->firstItem = theHeader->firstItem->bsaveID;
    theBsaveHeader->lastItem = theHeader->lastItem->bsaveID;
  }
}

// The order written here must stay that of BinaryDecodeConstructHeader, which reads at offsets 0,
// 4 and 8.
void BinaryPutConstructHeader(FILE *file, const struct bsaveConstructHeader *theBsaveHeader)
{
  BinaryPutInt32(file, theBsaveHeader->name);
  BinaryPutInt32(file, theBsaveHeader->whichModule);
  BinaryPutInt32(file, theBsaveHeader->next);
}

void BinaryPutDefmoduleItemHeader(FILE *file, const struct bsaveDefmoduleItemHeader *theBsaveHeader)
{
  BinaryPutInt32(file, theBsaveHeader->theModule);
  BinaryPutInt32(file, theBsaveHeader->firstItem);
  BinaryPutInt32(file, theBsaveHeader->lastItem);
}

// Empty modules get a header as well, so a header's place equals its module's place: three modules
// give 36 bytes. Every module must have an item at moduleIndex.
void BsaveModuleItemHeaders(FILE *file, int moduleIndex)
{
  ForEachModuleItemHeader(moduleIndex, [file](struct defmoduleItemHeader *header) {
    struct bsaveDefmoduleItemHeader image;
    AssignBsaveDefmdlItemHdrVals(&image, header);
    BinaryPutDefmoduleItemHeader(file, &image);
  });
}

// The caller must have 12 bytes at hand; the indices come back as stored, with no range check.
void BinaryDecodeConstructHeader(const unsigned char *at, struct bsaveConstructHeader *theBsaveHeader)
{
  theBsaveHeader->name = BinaryDecodeInt32(at);
  theBsaveHeader->whichModule = BinaryDecodeInt32(at + 4);
  theBsaveHeader->next = BinaryDecodeInt32(at + 8);
}

void BinaryDecodeDefmoduleItemHeader(const unsigned char *at,
                                     struct bsaveDefmoduleItemHeader *theBsaveHeader)
{
  theBsaveHeader->theModule = BinaryDecodeInt32(at);
  theBsaveHeader->firstItem = BinaryDecodeInt32(at + 4);
  theBsaveHeader->lastItem = BinaryDecodeInt32(at + 8);
}

}  // extern "C"
