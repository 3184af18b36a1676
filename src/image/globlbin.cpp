/*
 * globlbin.cpp: defglobals in a binary image. Data block: one module item
 * header per module, then per defglobal its construct header image and the
 * hashed-expression index of its initial value. Loaded defglobals start
 * without a value; the after-load hook resets them when reset-globals is on.
 */
#include "globlbin.h"

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnbin.h"
#include "globldef.h"
#include "symbol.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"

#define DEFGLOBAL_RECORD_SIZE 16

namespace {

long SavedDefglobals = 0, SavedModules = 0;
long CheckedDefglobals = 0, CheckedModules = 0;
long LoadedDefglobals = 0, LoadedModules = 0;
struct defglobalModule *ModuleArray = NULL;
struct defglobal *DefglobalArray = NULL;
struct BinaryArray *GlobalArray = NULL;

template <typename Action>
void ForEachDefglobal(Action action)
{
  ForEachModuleConstruct<struct defglobal>(DefglobalModuleIndex, action);
}

void FindDefglobals(void)
{
  SavedDefglobals = SavedModules = 0;
  ForEachModuleItemHeader(DefglobalModuleIndex, [](struct defmoduleItemHeader *) { SavedModules++; });
  ForEachDefglobal([](struct defglobal *theGlobal) {
    MarkConstructHeaderNeededItems(&theGlobal->header, SavedDefglobals++);
  });
}

void BsaveStorage(FILE *file)
{
  BinaryPutInt32(file, 8);
  BinaryPutInt32(file, SavedDefglobals);
  BinaryPutInt32(file, SavedModules);
}

void BsaveDefglobals(FILE *file)
{
  BinaryPutInt32(file, (long long) SavedDefglobals * DEFGLOBAL_RECORD_SIZE +
                           (long long) SavedModules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  BsaveModuleItemHeaders(file, DefglobalModuleIndex);
  ForEachDefglobal([file](struct defglobal *theGlobal) {
    struct bsaveConstructHeader image;
    AssignBsaveConstructHeaderVals(&image, &theGlobal->header);
    BinaryPutConstructHeader(file, &image);
    BinaryPutInt32(file, HashedExpressionIndex(theGlobal->initial));
  });
}

int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  if (!BloadCheckBlockSize(8)) return FALSE;
  CheckedDefglobals = BinaryGetInt32(input);
  CheckedModules = BinaryGetInt32(input);
  if ((CheckedDefglobals < 0) || (CheckedModules < 0)) return FALSE;
  GlobalArray->checkedCount = CheckedDefglobals;
  return TRUE;
}

int CheckDefglobals(void)
{
  struct binaryInput *input = BloadInput();
  long long expected = (long long) CheckedDefglobals * DEFGLOBAL_RECORD_SIZE +
                       (long long) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE;
  if ((expected > INT32_MAX) || !BloadCheckBlockSize((long) expected)) return FALSE;
  const unsigned char *modules =
      BinaryGetBytes(input, (size_t) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *records = BinaryGetBytes(input, (size_t) CheckedDefglobals * DEFGLOBAL_RECORD_SIZE);
  if (input->failed) return FALSE;
  if (!BloadCheckConstructLists(modules, CheckedModules, records, CheckedDefglobals, DEFGLOBAL_RECORD_SIZE))
    return FALSE;
  for (long g = 0; g < CheckedDefglobals; g++) {
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(records + g * DEFGLOBAL_RECORD_SIZE + 12)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(records + g * DEFGLOBAL_RECORD_SIZE + 12)))
      return FALSE;
  }
  return TRUE;
}

void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  BinaryGetInt32(input);
  LoadedDefglobals = BinaryGetInt32(input);
  LoadedModules = BinaryGetInt32(input);
  ModuleArray = (struct defglobalModule *) BloadAllocate(sizeof(struct defglobalModule) *
                                                         (size_t) LoadedModules);
  DefglobalArray = (struct defglobal *) BloadAllocate(sizeof(struct defglobal) * (size_t) LoadedDefglobals);
}

void RefreshModule(const unsigned char *record, long index)
{
  struct bsaveDefmoduleItemHeader image;
  BinaryDecodeDefmoduleItemHeader(record, &image);
  UpdateDefmoduleItemHeader(&image, &ModuleArray[index].header, sizeof(struct defglobal), DefglobalArray);
}

void RefreshDefglobal(const unsigned char *record, long index)
{
  struct defglobal *theGlobal = &DefglobalArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &theGlobal->header, sizeof(struct defglobalModule), ModuleArray,
                        sizeof(struct defglobal), DefglobalArray);
  theGlobal->watch = WatchGlobals ? 1 : 0;
  theGlobal->inScope = 0;
  theGlobal->busyCount = 0;
  theGlobal->current.type = RVOID;
  theGlobal->current.value = VORLAFalseSymbol;
  theGlobal->current.begin = 0;
  theGlobal->current.end = -1;
  theGlobal->initial = BloadExpressionPointer(BinaryDecodeInt32(record + 12));
}

void BloadDefglobals(void)
{
  BinaryGetInt32(BloadInput());
  BloadandRefresh(LoadedModules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  BloadandRefresh(LoadedDefglobals, DEFGLOBAL_RECORD_SIZE, RefreshDefglobal);
}

void ClearBloadedDefglobals(void)
{
  for (long g = 0; (DefglobalArray != NULL) && (g < LoadedDefglobals); g++) {
    struct defglobal *theGlobal = &DefglobalArray[g];
    UnmarkConstructHeader(&theGlobal->header);
    if (theGlobal->current.type != RVOID) {
      ValueDeinstall(&theGlobal->current);
      if (theGlobal->current.type == MULTIFIELD) ReturnMultifield(theGlobal->current.value);
    }
  }
  BloadFree(ModuleArray, sizeof(struct defglobalModule) * (size_t) LoadedModules);
  BloadFree(DefglobalArray, sizeof(struct defglobal) * (size_t) LoadedDefglobals);
  ModuleArray = NULL;
  DefglobalArray = NULL;
  LoadedDefglobals = LoadedModules = 0;
}

void *DefglobalElement(long index)
{
  return ((index >= 0) && (index < LoadedDefglobals)) ? &DefglobalArray[index] : NULL;
}

long DefglobalIndex(void *value) { return ((struct defglobal *) value)->header.bsaveID; }

}  // namespace

extern "C" {

void DefglobalBinarySetup(void)
{
  AddAfterBloadFunction("defglobal", ResetDefglobals, 50);
  AddBinaryItem("defglobal", 0, FindDefglobals, NULL, BsaveStorage, BsaveDefglobals, BloadStorage,
                BloadDefglobals, ClearBloadedDefglobals);
  AddBinaryItemChecks("defglobal", CheckStorage, CheckDefglobals, FALSE);
  GlobalArray = AddBinaryArray("defglobal", DefglobalElement);
  AddBinaryExpressionType(DEFGLOBAL_PTR, GlobalArray, DefglobalIndex, FALSE);
}

void *BloadDefglobalModuleReference(int moduleIndex)
{
  if ((ModuleArray == NULL) || (moduleIndex < 0) || (moduleIndex >= LoadedModules)) return NULL;
  return &ModuleArray[moduleIndex];
}

}  // extern "C"
