/*
 * bload.cpp: loading a binary image, and the load state every construct
 * kind asks for.
 *
 * An image file is outside input. It is read whole into memory and checked
 * from end to end (header, every item's storage and data blocks through the
 * item's checks, the function table, and the atom, expression and
 * constraint sections) before anything of the knowledge base is released: a
 * damaged, truncated or foreign file, or one that names missing functions,
 * leaves the knowledge base as it was. Only then are the clear-ready hooks
 * asked, the current knowledge base released and the image built. A build
 * that cannot get its memory releases what it read and leaves a cleared
 * knowledge base.
 */
#include "bload.h"

#include <ctype.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "argacces.h"
#include "atombin.h"
#include "bincodec.h"
#include "bsave.h"
#include "constrct.h"
#include "evaluatn.h"
#include "exprnbin.h"
#include "factbin.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "objrtbin.h"
#include "prntutil.h"
#include "router.h"
#include "rulebin.h"
#include "symbol.h"
#include "utility.h"

namespace {

const unsigned char BinaryPrefix[10] = {1, 2, 3, 4, 'V', 'O', 'R', 'L', 'A', 0};
const unsigned char BinaryVersion[6] = {'V', '6', '.', '0', '0', 0};

/* Images larger than this are refused before they are read. */
const size_t MaximumImageSize = (size_t) INT32_MAX;

struct callFunctionItem *BeforeBloadFunctions = NULL;
struct callFunctionItem *AfterBloadFunctions = NULL;
struct callFunctionItem *ClearBloadReadyFunctions = NULL;
struct callFunctionItem *AbortBloadFunctions = NULL;
struct callFunctionItem *ReleaseImageValuesFunctions = NULL;

struct binaryInput *CurrentInput = NULL;
struct BinaryArray *ListOfBinaryArrays = NULL;
bool AllocationFailed = false;
long CheckedFunctionCount = 0;
/* The function table of the image being checked. */
struct FunctionDefinition **CheckedFunctions = NULL;
long LoadedFunctionCount = 0;

struct ExpressionTypeEntry {
  struct BinaryArray *array;
  long (*saveIndex)(void *value);
  int noneAllowed;
};
ExpressionTypeEntry ExpressionTypes[MAXIMUM_PRIMITIVES] = {};

/* The position of one item's block in the file, after the item's name
   field. Kept small: a section of empty blocks costs less memory than the
   file holds. */
struct ItemBlock {
  struct BinaryItem *item;  // NULL for an item this system does not know
  uint32_t offset;          // of the block's size field
  uint32_t length;          // size field and block
};

/* What the checks found, kept for the build. */
struct CheckedImage {
  ItemBlock *storage = NULL;
  long storageCount = 0;
  ItemBlock *data = NULL;
  long dataCount = 0;
  size_t sharedOffset = 0;  // atom section
  struct FunctionDefinition **functions = NULL;
  long functionCount = 0;
};

int OutOfMemoryGiveUp(size_t) { return TRUE; }

void *AllocateOrFail(size_t size)
{
  if (size == 0) return NULL;
  OUT_OF_MEMORY_FUNCTION previous = SetOutOfMemoryFunction(OutOfMemoryGiveUp);
  void *block = genlongalloc(size);
  SetOutOfMemoryFunction(previous);
  if (block != NULL) memset(block, 0, size);
  return block;
}

void CallHooks(struct callFunctionItem *list)
{
  for (struct callFunctionItem *hook = list; hook != NULL;) {
    struct callFunctionItem *next = hook->next;
    (*hook->function)();
    hook = next;
  }
}

void PrintFileError(int id, const char *fileName, const char *text)
{
  PrintErrorMessage("BLOAD", id, FALSE, "File %s%s", fileName, text);
}

bool IsTerminator(const unsigned char *field)
{
  unsigned char terminator[BINARY_ITEM_NAME_WIDTH] = {0};
  memcpy(terminator, BinaryPrefix, sizeof(BinaryPrefix));
  return memcmp(field, terminator, BINARY_ITEM_NAME_WIDTH) == 0;
}

/* An item name field holds a name of printable characters, padded with
   zeros to the field's width. */
bool ItemNameWellFormed(const unsigned char *field)
{
  size_t length = 0;
  while ((length < BINARY_ITEM_NAME_WIDTH) && (field[length] != '\0')) length++;
  if (length == 0) return false;
  for (size_t k = 0; k < BINARY_ITEM_NAME_WIDTH; k++) {
    if ((k < length) ? !isprint(field[k]) : (field[k] != '\0')) return false;
  }
  return true;
}

struct BinaryItem *ItemOfField(const unsigned char *field)
{
  for (struct BinaryItem *item = ListOfBinaryItems; item != NULL; item = item->next) {
    unsigned char name[BINARY_ITEM_NAME_WIDTH] = {0};
    size_t length = strlen(item->name);
    memcpy(name, item->name, (length < BINARY_ITEM_NAME_WIDTH) ? length : BINARY_ITEM_NAME_WIDTH);
    if (memcmp(name, field, BINARY_ITEM_NAME_WIDTH) == 0) return item;
  }
  return NULL;
}

/* Walks a section of item blocks up to its terminator, handing each block
   (its name field, and the offset and length of its size field and
   contents) to the visit. FALSE when the section is damaged: a name that
   is none, a block larger than the bytes left, or no terminator. */
template <typename Visit>
bool WalkItemSection(struct binaryInput *input, Visit visit)
{
  for (;;) {
    const unsigned char *field = BinaryGetBytes(input, BINARY_ITEM_NAME_WIDTH);
    if (field == NULL) return false;
    if (IsTerminator(field)) return true;
    if (!ItemNameWellFormed(field)) return false;
    size_t offset = input->position;
    long size = BinaryGetInt32(input);
    if (input->failed || (size < 0) || !BinarySkip(input, (size_t) size)) return false;
    if (!visit(field, offset, 4 + (size_t) size)) return false;
  }
}

/* Splits a section of item blocks up to its terminator: the blocks are
   counted first, so that the list takes the memory of the blocks there
   are. An item may have one block per section. FALSE when the section is
   damaged. */
bool ScanItemSection(struct binaryInput *input, ItemBlock **blocks, long *count)
{
  *blocks = NULL;
  *count = 0;
  struct binaryInput counting = *input;
  long found = 0;
  if (!WalkItemSection(&counting, [&found](const unsigned char *, size_t, size_t) { return ++found > 0; }))
    return false;
  if (found > 0) {
    *blocks = (ItemBlock *) AllocateOrFail(sizeof(ItemBlock) * (size_t) found);
    if (*blocks == NULL) {
      AllocationFailed = true;
      return false;
    }
  }
  /* The list is released by its count: it holds every block found. */
  *count = found;
  long next = 0;
  std::vector<struct BinaryItem *> seen;
  return WalkItemSection(input, [&](const unsigned char *field, size_t offset, size_t length) {
    ItemBlock *block = &(*blocks)[next++];
    block->item = ItemOfField(field);
    block->offset = (uint32_t) offset;
    block->length = (uint32_t) length;
    if (block->item == NULL) return true;
    for (struct BinaryItem *item : seen)
      if (item == block->item) return false;
    seen.push_back(block->item);
    return true;
  });
}

/* The first bytes of a file, read before the whole of it: the prefix and
   version, then the storage section's name fields and declared sizes,
   each size measured against what the file holds. A file refused here
   is never read whole. Good when the rest of the file is to be read and
   checked. */
enum class CheckResult { Good, Damaged, Foreign, OtherVersion, Missing };

CheckResult PrescanImage(FILE *file, size_t size)
{
  unsigned char header[sizeof(BinaryPrefix) + sizeof(BinaryVersion)];
  size_t got = fread(header, 1, sizeof(header), file);
  if ((got < sizeof(BinaryPrefix)) || (memcmp(header, BinaryPrefix, sizeof(BinaryPrefix)) != 0))
    return CheckResult::Foreign;
  if ((got < sizeof(header)) || (memcmp(header + sizeof(BinaryPrefix), BinaryVersion, sizeof(BinaryVersion)) != 0))
    return CheckResult::OtherVersion;
  size_t position = sizeof(header);
  for (;;) {
    unsigned char entry[BINARY_ITEM_NAME_WIDTH + 4];
    if (fread(entry, 1, BINARY_ITEM_NAME_WIDTH, file) != BINARY_ITEM_NAME_WIDTH) return CheckResult::Damaged;
    position += BINARY_ITEM_NAME_WIDTH;
    if (IsTerminator(entry)) break;
    if (!ItemNameWellFormed(entry) || (fread(entry + BINARY_ITEM_NAME_WIDTH, 1, 4, file) != 4))
      return CheckResult::Damaged;
    position += 4;
    struct binaryInput field;
    BinaryInputOpen(&field, entry + BINARY_ITEM_NAME_WIDTH, 4);
    long blockSize = BinaryGetInt32(&field);
    if ((blockSize < 0) || ((size_t) blockSize > size - position) ||
        (fseek(file, blockSize, SEEK_CUR) != 0))
      return CheckResult::Damaged;
    position += (size_t) blockSize;
  }
  rewind(file);
  return CheckResult::Good;
}

/* The whole file in one block of the kernel's memory, once its first
   bytes have passed the prescan; NULL when it cannot be read (after a
   message) or the prescan refused it (its result in refused). */
unsigned char *ReadWholeFile(const char *fileName, size_t *size, CheckResult *refused)
{
  *refused = CheckResult::Good;
  FILE *file = fopen(fileName, "rb");
  if (file == NULL) {
    OpenErrorMessage("bload", fileName);
    return NULL;
  }
  struct stat status;
  if ((fstat(fileno(file), &status) != 0) || !S_ISREG(status.st_mode) ||
      ((unsigned long long) status.st_size > MaximumImageSize)) {
    fclose(file);
    PrintFileError(2, fileName, " is not a binary construct file.\n");
    return NULL;
  }
  *size = (size_t) status.st_size;
  *refused = PrescanImage(file, *size);
  if (*refused != CheckResult::Good) {
    fclose(file);
    return NULL;
  }
  unsigned char *buffer = (unsigned char *) AllocateOrFail((*size == 0) ? 1 : *size);
  if (buffer == NULL) {
    fclose(file);
    PrintFileError(8, fileName, " cannot be loaded: not enough memory.\n");
    return NULL;
  }
  size_t got = (*size == 0) ? 0 : fread(buffer, 1, *size, file);
  int failed = ferror(file) || (got != *size);
  fclose(file);
  if (failed) {
    genlongfree(buffer, (*size == 0) ? 1 : *size);
    PrintFileError(4, fileName, " could not be read.\n");
    return NULL;
  }
  return buffer;
}

/* The message of a load the checks refused. */
void ReportRefusal(const char *fileName, CheckResult result)
{
  if (AllocationFailed) PrintFileError(8, fileName, " cannot be loaded: not enough memory.\n");
  else if (result == CheckResult::Foreign) PrintFileError(2, fileName, " is not a binary construct file.\n");
  else if (result == CheckResult::OtherVersion)
    PrintFileError(3, fileName, " is an incompatible binary construct file.\n");
  else if (result == CheckResult::Missing) PrintFileError(7, fileName, " was not loaded.\n");
  else PrintFileError(4, fileName, " is damaged: nothing was loaded.\n");
}

void ReleaseChecked(CheckedImage *checked)
{
  CheckedFunctions = NULL;
  if (checked->storage != NULL) genlongfree(checked->storage, sizeof(ItemBlock) * (size_t) checked->storageCount);
  if (checked->data != NULL) genlongfree(checked->data, sizeof(ItemBlock) * (size_t) checked->dataCount);
  if (checked->functions != NULL)
    genlongfree(checked->functions,
                sizeof(struct FunctionDefinition *) * (size_t) checked->functionCount);
  *checked = CheckedImage();
}

/* The bytes of the file and what the check made of them, released together
   when a load leaves the scope that holds them, whichever way it leaves. */
class ImageInHand {
 public:
  ImageInHand(unsigned char *image, size_t size) : image_(image), bufferSize_((size == 0) ? 1 : size) {}
  ImageInHand(const ImageInHand &) = delete;
  ImageInHand &operator=(const ImageInHand &) = delete;
  ~ImageInHand()
  {
    ReleaseChecked(&checked);
    genlongfree(image_, bufferSize_);
  }

  CheckedImage checked;

 private:
  unsigned char *image_;
  size_t bufferSize_;
};

/* Runs a check or reader over one block, which must be read exactly. */
bool RunOnBlock(const unsigned char *image, const ItemBlock &block, void (*reader)(void))
{
  struct binaryInput window;
  BinaryInputOpen(&window, image + block.offset, block.length);
  CurrentInput = &window;
  (*reader)();
  CurrentInput = NULL;
  return !window.failed && (BinaryInputRemaining(&window) == 0);
}

bool CheckOnBlock(const unsigned char *image, const ItemBlock &block, int (*check)(void))
{
  struct binaryInput window;
  BinaryInputOpen(&window, image + block.offset, block.length);
  CurrentInput = &window;
  int good = (*check)();
  CurrentInput = NULL;
  return good && !window.failed && (BinaryInputRemaining(&window) == 0);
}

/* The function table: every name is looked up, starting after the function
   found for the name before, and every missing one is listed. */
enum class TableResult { Good, Damaged, Missing };

TableResult CheckFunctionTable(struct binaryInput *input, CheckedImage *checked)
{
  long count = BinaryGetInt32(input);
  long total = BinaryGetInt32(input);
  if (input->failed || (count < 0) || (total < 0) || (count > total) ||
      ((count == 0) && (total != 0)))
    return TableResult::Damaged;
  const unsigned char *names = BinaryGetBytes(input, (size_t) total);
  if (names == NULL) return TableResult::Damaged;
  long found = 0;
  for (long i = 0; i < total; i++) {
    if (names[i] == '\0') found++;
  }
  if ((found != count) || ((total > 0) && (names[total - 1] != '\0'))) return TableResult::Damaged;
  CheckedFunctionCount = count;
  if (count == 0) return TableResult::Good;

  checked->functions = (struct FunctionDefinition **) AllocateOrFail(
      sizeof(struct FunctionDefinition *) * (size_t) count);
  if (checked->functions == NULL) {
    AllocationFailed = true;
    return TableResult::Damaged;
  }
  checked->functionCount = count;

  bool missing = false;
  struct FunctionDefinition *previous = NULL;
  const char *name = (const char *) names;
  for (long i = 0; i < count; i++, name += strlen(name) + 1) {
    struct FunctionDefinition *start = (previous == NULL) ? GetFunctionList() : previous->next;
    struct FunctionDefinition *hit = NULL;
    for (struct FunctionDefinition *walk = start; (walk != NULL) && (hit == NULL); walk = walk->next)
      if (strcmp(ValueToString(walk->callName), name) == 0) hit = walk;
    for (struct FunctionDefinition *walk = GetFunctionList(); (walk != start) && (hit == NULL);
         walk = walk->next)
      if (strcmp(ValueToString(walk->callName), name) == 0) hit = walk;
    if (hit == NULL) {
      if (!missing) {
        PrintErrorMessage("BLOAD", 6, FALSE, "The following undefined functions are referenced by this binary image:\n");
      }
      missing = true;
      PrintFormatted(WERROR, "   %s\n", name);
    } else {
      previous = hit;
    }
    checked->functions[i] = hit;
  }
  return missing ? TableResult::Missing : TableResult::Good;
}

CheckResult CheckImage(const unsigned char *image, size_t size, CheckedImage *checked)
{
  if ((size < sizeof(BinaryPrefix)) || (memcmp(image, BinaryPrefix, sizeof(BinaryPrefix)) != 0))
    return CheckResult::Foreign;
  if ((size < sizeof(BinaryPrefix) + sizeof(BinaryVersion)) ||
      (memcmp(image + sizeof(BinaryPrefix), BinaryVersion, sizeof(BinaryVersion)) != 0))
    return CheckResult::OtherVersion;

  struct binaryInput input;
  BinaryInputOpen(&input, image, size);
  BinarySkip(&input, sizeof(BinaryPrefix) + sizeof(BinaryVersion));
  CheckedFunctions = NULL;

  for (struct BinaryArray *array = ListOfBinaryArrays; array != NULL; array = array->next)
    array->checkedCount = 0;

  if (!ScanItemSection(&input, &checked->storage, &checked->storageCount)) return CheckResult::Damaged;
  for (struct BinaryItem *item = ListOfBinaryItems; item != NULL; item = item->next) {
    bool present = false;
    for (long i = 0; i < checked->storageCount; i++) present |= (checked->storage[i].item == item);
    if (item->required && !present) return CheckResult::Damaged;
  }
  for (long i = 0; i < checked->storageCount; i++) {
    const ItemBlock &block = checked->storage[i];
    if (block.item == NULL) continue;
    if ((block.item->checkStorageFunction == NULL) || (block.item->checkFunction == NULL) ||
        (block.item->bloadStorageFunction == NULL))
      return CheckResult::Damaged;
    if (!CheckOnBlock(image, block, block.item->checkStorageFunction)) return CheckResult::Damaged;
  }

  TableResult table = CheckFunctionTable(&input, checked);
  CheckedFunctions = checked->functions;
  if (table == TableResult::Missing) return CheckResult::Missing;
  if (table == TableResult::Damaged) return CheckResult::Damaged;

  checked->sharedOffset = input.position;
  struct BinaryArray *templates = FindBinaryArray("deftemplate");
  if (!CheckNeededAtomicValues(&input, (templates == NULL) ? 0 : templates->checkedCount))
    return CheckResult::Damaged;
  if (!CheckExpressions(&input) || !CheckConstraints(&input)) return CheckResult::Damaged;

  if (!ScanItemSection(&input, &checked->data, &checked->dataCount)) return CheckResult::Damaged;
  if (BinaryInputRemaining(&input) != 0) return CheckResult::Damaged;

  /* Every known item has its storage and its data block, in one order. */
  long known = 0;
  for (long i = 0; i < checked->dataCount; i++) {
    const ItemBlock &block = checked->data[i];
    if (block.item == NULL) continue;
    while ((known < checked->storageCount) && (checked->storage[known].item == NULL)) known++;
    if ((known == checked->storageCount) || (checked->storage[known].item != block.item))
      return CheckResult::Damaged;
    known++;
    if (!CheckOnBlock(image, block, block.item->checkFunction)) return CheckResult::Damaged;
  }
  while ((known < checked->storageCount) && (checked->storage[known].item == NULL)) known++;
  if (known != checked->storageCount) return CheckResult::Damaged;
  /* Checks across items, once every item's own have passed: the pattern
     networks name the joins they enter before the reads of the joins and
     rules are checked. An item without blocks in this image has nothing
     to check. */
  auto present = [checked](const char *name) {
    for (long i = 0; i < checked->dataCount; i++)
      if ((checked->data[i].item != NULL) && (strcmp(checked->data[i].item->name, name) == 0)) return true;
    return false;
  };
  if ((present("facts") && !BloadCheckFactPatternSlots()) ||
      (present("object patterns") && !BloadCheckObjectPatternReads()) ||
      (present("defrule") && !BloadCheckRuleReads()) || !BloadCheckExpressionReferences())
    return CheckResult::Damaged;
  return CheckResult::Good;
}

/* The first half of the binary clear: every clear-bload-ready hook must
   agree; the refusing ones are listed. */
bool BloadReleaseReady(void)
{
  bool refused = false;
  for (struct callFunctionItem *hook = ClearBloadReadyFunctions; hook != NULL; hook = hook->next) {
    int (*ready)(void) = (int (*)(void)) hook->function;
    if ((*ready)()) continue;
    if (!refused) {
      PrintErrorMessage("BLOAD", 5, FALSE, "Some constructs are still in use by the current binary image:\n");
    }
    refused = true;
    PrintFormatted(WERROR, "   %s\n", hook->name);
  }
  if (refused) PrintVORLA(WERROR, "Binary clear cannot continue.\n");
  return !refused;
}

void ReleaseImageRecords(void)
{
  // The image's constructs go: nothing may find them by name meanwhile.
  ForgetAllConstructs();
  CallHooks(ReleaseImageValuesFunctions);
  for (struct BinaryItem *item = ListOfBinaryItems; item != NULL; item = item->next) {
    if (item->clearFunction != NULL) (*item->clearFunction)();
  }
  ClearBloadedExpressions();
  ClearBloadedConstraints();
}

void ForgetImage(void)
{
  BloadActive = FALSE;
  RemoveClearFunction("bload");
  RemoveClearReadyFunction("bload");
}

int BinaryClear(void)
{
  if (!BloadReleaseReady()) return FALSE;
  ReleaseImageRecords();
  ForgetImage();
  return TRUE;
}

/* While an image is loaded a clear first asks whether the image may be
   released, so that a refusal stops the clear before any of its hooks has
   run instead of leaving new constructs in the kept image. */
int BloadClearReady(void) { return BloadReleaseReady() ? TRUE : FALSE; }

void ClearBload(void) { BinaryClear(); }

/* TRUE while the call being evaluated is code of the loaded image, which a
   new load would free under it. */
bool CalledFromImage(void)
{
  if (!Bloaded() || (ExpressionArray == NULL) || (CurrentExpression == NULL)) return false;
  return (CurrentExpression >= ExpressionArray) &&
         (CurrentExpression < ExpressionArray + NumberOfExpressions);
}

void ReleaseFunctionArray(void)
{
  if (FunctionArray != NULL)
    genlongfree(FunctionArray, sizeof(struct FunctionDefinition *) * (size_t) LoadedFunctionCount);
  FunctionArray = NULL;
  LoadedFunctionCount = 0;
}

/* Builds a checked image into a released knowledge base. FALSE when memory
   ran out: what was built is then released again. */
bool BuildImage(const unsigned char *image, size_t size, CheckedImage *checked)
{
  AllocationFailed = false;
  for (long i = 0; i < checked->storageCount; i++) {
    const ItemBlock &block = checked->storage[i];
    if (block.item != NULL) {
      RunOnBlock(image, block, block.item->bloadStorageFunction);
    } else if (block.length > 4) {
      char name[BINARY_ITEM_NAME_WIDTH + 1] = {0};
      memcpy(name, image + block.offset - BINARY_ITEM_NAME_WIDTH, BINARY_ITEM_NAME_WIDTH);
      PrintVORLA(WDIALOG, "\nSkipping ");
      PrintVORLA(WDIALOG, name);
      PrintVORLA(WDIALOG, " constructs because of unavailibility\n");
    }
    if (AllocationFailed) return false;
  }

  FunctionArray = checked->functions;
  LoadedFunctionCount = checked->functionCount;
  checked->functions = NULL;
  checked->functionCount = 0;

  struct binaryInput input;
  BinaryInputOpen(&input, image, size);
  BinarySkip(&input, checked->sharedOffset);
  CurrentInput = &input;
  struct BinaryArray *templates = FindBinaryArray("deftemplate");
  bool built = ReadNeededAtomicValues(&input, (templates == NULL) ? NULL : templates->element) &&
               AllocateExpressions(&input);
  if (built) {
    RefreshExpressions();
    built = ReadNeededConstraints(&input) && !AllocationFailed;
  }
  CurrentInput = NULL;
  if (!built) return false;

  for (long i = 0; i < checked->dataCount; i++) {
    const ItemBlock &block = checked->data[i];
    if ((block.item != NULL) && (block.item->bloadFunction != NULL))
      RunOnBlock(image, block, block.item->bloadFunction);
    if (AllocationFailed) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int16_t BloadActive = FALSE;
struct FunctionDefinition **FunctionArray = NULL;
struct BinaryArray *DefmoduleBinaryArray = NULL;

int Bloaded(void) { return BloadActive; }

void CannotLoadWithBloadMessage(const char *constructName) {
  PrintErrorMessage("BLOAD", 1, TRUE, "Cannot load %s construct with binary load in effect.\n", constructName);
}

int BloadCommand(void)
{
  if (ArgCountCheck("bload", EXACTLY, 1) == -1) return FALSE;
  const char *fileName = GetFileName("bload", 1);
  if (fileName == NULL) return FALSE;
  return Bload(fileName);
}

int Bload(const char *fileName)
{
  size_t size = 0;
  CheckResult prescan;
  AllocationFailed = false;
  unsigned char *image = ReadWholeFile(fileName, &size, &prescan);
  if (image == NULL) {
    if (prescan != CheckResult::Good) ReportRefusal(fileName, prescan);
    return FALSE;
  }

  bool built;
  {
    ImageInHand held(image, size);
    AllocationFailed = false;
    CheckResult result = CheckImage(image, size, &held.checked);
    if (result != CheckResult::Good) {
      ReportRefusal(fileName, result);
      return FALSE;
    }

    /* Everything that could refuse asks before anything is released. A load
       started while a reset, a clear or a definition runs, or by code of the
       image itself, would free what is being walked. */
    if (Bloaded() && !BloadReleaseReady()) return FALSE;
    if (ResetInProgress || ClearInProgress || (ConstructsInParse > 0) || CalledFromImage() ||
        (ClearReady() == FALSE)) {
      PrintVORLA(WERROR, "The VORLA environment could not be cleared.\nBinary load cannot continue.\n");
      return FALSE;
    }

    if (Bloaded()) {
      ReleaseImageRecords();
      ForgetImage();
    }
    CallHooks(BeforeBloadFunctions);

    built = BuildImage(image, size, &held.checked);
    ReleaseFunctionArray();
    FreeAtomicValueStorage();
  }

  if (!built) {
    ReleaseImageRecords();
    CallHooks(AbortBloadFunctions);
    Clear();
    PrintFileError(8, fileName, " cannot be loaded: not enough memory.\n");
    return FALSE;
  }

  IndexAllConstructs();
  /* The after-load hooks run code of the image (a global's initial value),
     which must find the image loaded, so that it cannot define constructs
     beside it, and which, as during a reset, may not start a clear, a reset
     or another load that would free what the hooks are walking. */
  BloadActive = TRUE;
  AddClearFunction("bload", ClearBload, 10000);
  AddClearReadyFunction("bload", BloadClearReady, 10000);
  int resetWas = ResetInProgress;
  ResetInProgress = TRUE;
  CallHooks(AfterBloadFunctions);
  ResetInProgress = resetWas;
  return TRUE;
}

struct binaryInput *BloadInput(void) { return CurrentInput; }

void BloadandRefresh(long count, size_t recordSize,
                     void (*refresh)(const unsigned char *record, long index))
{
  if (count <= 0) return;
  struct binaryInput *input = CurrentInput;
  const unsigned char *records =
      (input == NULL) ? NULL : BinaryGetBytes(input, (size_t) count * recordSize);
  if (records == NULL) return;
  for (long i = 0; i < count; i++) (*refresh)(records + (size_t) i * recordSize, i);
}

void *BloadAllocate(size_t size)
{
  void *block = AllocateOrFail(size);
  if ((block == NULL) && (size != 0)) AllocationFailed = true;
  return block;
}

void BloadFree(void *block, size_t size)
{
  if ((block != NULL) && (size != 0)) genlongfree(block, size);
}

void BloadAllocationFailed(void) { AllocationFailed = true; }

int AddBeforeBloadFunction(const char *name, void (*routine)(void), int priority)
{
  BeforeBloadFunctions = AddFunctionToCallList(name, priority, routine, BeforeBloadFunctions);
  return TRUE;
}

int AddAfterBloadFunction(const char *name, void (*routine)(void), int priority)
{
  AfterBloadFunctions = AddFunctionToCallList(name, priority, routine, AfterBloadFunctions);
  return TRUE;
}

int AddClearBloadReadyFunction(const char *name, int (*routine)(void), int priority)
{
  ClearBloadReadyFunctions =
      AddFunctionToCallList(name, priority, (void (*)(void)) routine, ClearBloadReadyFunctions);
  return TRUE;
}

int AddAbortBloadFunction(const char *name, void (*routine)(void), int priority)
{
  AbortBloadFunctions = AddFunctionToCallList(name, priority, routine, AbortBloadFunctions);
  return TRUE;
}

int AddReleaseImageValuesFunction(const char *name, void (*routine)(void), int priority)
{
  ReleaseImageValuesFunctions = AddFunctionToCallList(name, priority, routine, ReleaseImageValuesFunctions);
  return TRUE;
}

void UpdateConstructHeader(const struct bsaveConstructHeader *theBsaveHeader,
                           struct constructHeader *theHeader, size_t itemModuleSize,
                           void *itemModuleArray, size_t constructSize, void *constructArray)
{
  theHeader->whichModule = (struct defmoduleItemHeader *) ((char *) itemModuleArray +
                                                           (size_t) theBsaveHeader->whichModule *
                                                               itemModuleSize);
  theHeader->name = SymbolArray[theBsaveHeader->name];
  IncrementSymbolCount(theHeader->name);
  theHeader->next = (theBsaveHeader->next < 0)
                        ? NULL
                        : (struct constructHeader *) ((char *) constructArray +
                                                      (size_t) theBsaveHeader->next * constructSize);
  theHeader->ppForm = NULL;
  theHeader->bsaveID = 0;
}

void UnmarkConstructHeader(struct constructHeader *theHeader)
{
  if (theHeader->name != NULL) DecrementSymbolCount(theHeader->name);
  theHeader->name = NULL;
}

void UpdateDefmoduleItemHeader(const struct bsaveDefmoduleItemHeader *theBsaveHeader,
                               struct defmoduleItemHeader *theHeader, size_t constructSize,
                               void *constructArray)
{
  theHeader->theModule =
      (struct defmodule *) BloadArrayElement(DefmoduleBinaryArray, theBsaveHeader->theModule);
  if (theBsaveHeader->firstItem < 0) {
    theHeader->firstItem = NULL;
    theHeader->lastItem = NULL;
    return;
  }
  theHeader->firstItem = (struct constructHeader *) ((char *) constructArray +
                                                     (size_t) theBsaveHeader->firstItem * constructSize);
  theHeader->lastItem = (struct constructHeader *) ((char *) constructArray +
                                                    (size_t) theBsaveHeader->lastItem * constructSize);
}

struct BinaryArray *AddBinaryArray(const char *name, void *(*element)(long index))
{
  struct BinaryArray *theArray = get_struct(BinaryArray);
  theArray->name = name;
  theArray->checkedCount = 0;
  theArray->element = element;
  theArray->next = ListOfBinaryArrays;
  ListOfBinaryArrays = theArray;
  return theArray;
}

struct BinaryArray *FindBinaryArray(const char *name)
{
  for (struct BinaryArray *theArray = ListOfBinaryArrays; theArray != NULL; theArray = theArray->next)
    if (strcmp(theArray->name, name) == 0) return theArray;
  return NULL;
}

int BloadCheckIndex(struct BinaryArray *theArray, long index)
{
  if (index == -1) return TRUE;
  return (theArray != NULL) && (index >= 0) && (index < theArray->checkedCount);
}

void *BloadArrayElement(struct BinaryArray *theArray, long index)
{
  if ((theArray == NULL) || (index < 0)) return NULL;
  return (*theArray->element)(index);
}

int AddBinaryExpressionType(int type, struct BinaryArray *theArray, long (*saveIndex)(void *value),
                            int noneAllowed)
{
  if ((type < 0) || (type >= MAXIMUM_PRIMITIVES)) return FALSE;
  ExpressionTypes[type].array = theArray;
  ExpressionTypes[type].saveIndex = saveIndex;
  ExpressionTypes[type].noneAllowed = noneAllowed;
  return TRUE;
}

int BloadCheckExpressionTypeIndex(int type, long value)
{
  if ((type < 0) || (type >= MAXIMUM_PRIMITIVES) || (ExpressionTypes[type].array == NULL)) return FALSE;
  if (value == -1) return ExpressionTypes[type].noneAllowed;
  return BloadCheckIndex(ExpressionTypes[type].array, value);
}

struct BinaryArray *BinaryExpressionTypeArray(int type)
{
  if ((type < 0) || (type >= MAXIMUM_PRIMITIVES)) return NULL;
  return ExpressionTypes[type].array;
}

long BinaryExpressionTypeIndex(int type, void *value)
{
  if ((type < 0) || (type >= MAXIMUM_PRIMITIVES) || (ExpressionTypes[type].saveIndex == NULL))
    return -1L;
  return (*ExpressionTypes[type].saveIndex)(value);
}

int BloadCheckBlockSize(long expected)
{
  struct binaryInput *input = CurrentInput;
  long size = BinaryGetInt32(input);
  return !input->failed && (size == expected) && (BinaryInputRemaining(input) == (size_t) size);
}

int BloadCheckSymbolIndex(long index, int noneAllowed)
{
  if (index == -1) return noneAllowed;
  return (index >= 0) && (index < CheckedAtomCount(BINARY_SYMBOLS));
}

int BloadCheckFloatIndex(long index)
{
  return (index >= 0) && (index < CheckedAtomCount(BINARY_FLOATS));
}

int BloadCheckIntegerIndex(long index)
{
  return (index >= 0) && (index < CheckedAtomCount(BINARY_INTEGERS));
}

int BloadCheckBitMapIndex(long index)
{
  return (index >= 0) && (index < CheckedAtomCount(BINARY_BITMAPS));
}

int BloadCheckFuzzyValueIndex(long index)
{
  return (index >= 0) && (index < CheckedAtomCount(BINARY_FUZZY_VALUES));
}

int BloadCheckExpressionIndex(long index)
{
  return (index == -1) || BloadCheckExpressionRoot(index);
}

int BloadCheckConstraintIndex(long index)
{
  return (index == -1) || ((index >= 0) && (index < CheckedConstraintCount()));
}

struct FunctionDefinition *BloadCheckedFunction(long index)
{
  if ((CheckedFunctions == NULL) || (index < 0) || (index >= CheckedFunctionCount)) return NULL;
  return CheckedFunctions[index];
}

int BloadCheckFunctionIndex(long index)
{
  return (index == -1) || ((index >= 0) && (index < CheckedFunctionCount));
}

int BloadCheckConstructLists(const unsigned char *moduleHeaders, long moduleCount,
                             const unsigned char *constructs, long constructCount,
                             size_t constructSize)
{
  if ((DefmoduleBinaryArray == NULL) || (moduleCount != DefmoduleBinaryArray->checkedCount))
    return FALSE;
  long running = 0;
  for (long m = 0; m < moduleCount; m++) {
    struct bsaveDefmoduleItemHeader header;
    BinaryDecodeDefmoduleItemHeader(moduleHeaders + m * BSAVE_MODULE_ITEM_HEADER_SIZE, &header);
    if (header.theModule != m) return FALSE;
    if (header.firstItem == -1) {
      if (header.lastItem != -1) return FALSE;
      continue;
    }
    if ((header.firstItem != running) || (header.lastItem < header.firstItem) ||
        (header.lastItem >= constructCount))
      return FALSE;
    for (long k = header.firstItem; k <= header.lastItem; k++) {
      struct bsaveConstructHeader construct;
      BinaryDecodeConstructHeader(constructs + (size_t) k * constructSize, &construct);
      if (!BloadCheckSymbolIndex(construct.name, FALSE) || (construct.whichModule != m) ||
          (construct.next != ((k == header.lastItem) ? -1 : k + 1)))
        return FALSE;
    }
    running = header.lastItem + 1;
  }
  return running == constructCount;
}

}  // extern "C"
