/*
 * dffctbin.cpp: deffacts in a binary image. Data block: one module item
 * header per module, then per deffacts its construct header image and the
 * index of its assert list, an expression of its own written by this item
 * into the expression section.
 */
#include "dffctbin.h"

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "dffctdef.h"
#include "expressn.h"
#include "exprnbin.h"
#include "memory.h"
#include "moduldef.h"

#define DEFFACTS_RECORD_SIZE 16

namespace {

long SavedDeffacts = 0, SavedModules = 0;
long CheckedDeffacts = 0, CheckedModules = 0;
long LoadedDeffacts = 0, LoadedModules = 0;
struct deffactsModule *ModuleArray = NULL;
struct deffacts *DeffactsArray = NULL;

template <typename Action>
void ForEachDeffacts(Action action)
{
  ForEachModuleConstruct<struct deffacts>(DeffactsModuleIndex, action);
}

void FindDeffacts(void)
{
  SavedDeffacts = SavedModules = 0;
  ForEachModuleItemHeader(DeffactsModuleIndex, [](struct defmoduleItemHeader *) { SavedModules++; });
  ForEachDeffacts([](struct deffacts *theDeffacts) {
    MarkConstructHeaderNeededItems(&theDeffacts->header, SavedDeffacts++);
    ExpressionCount += ExpressionSize(theDeffacts->assertCall);
    MarkNeededItems(theDeffacts->assertCall);
  });
}

void BsaveExpressions(FILE *file)
{
  ForEachDeffacts([file](struct deffacts *theDeffacts) { BsaveExpression(theDeffacts->assertCall, file); });
}

void BsaveStorage(FILE *file)
{
  BinaryPutInt32(file, 8);
  BinaryPutInt32(file, SavedDeffacts);
  BinaryPutInt32(file, SavedModules);
}

void BsaveDeffacts(FILE *file)
{
  BinaryPutInt32(file, (long long) SavedDeffacts * DEFFACTS_RECORD_SIZE +
                           (long long) SavedModules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  BsaveModuleItemHeaders(file, DeffactsModuleIndex);
  ForEachDeffacts([file](struct deffacts *theDeffacts) {
    struct bsaveConstructHeader image;
    AssignBsaveConstructHeaderVals(&image, &theDeffacts->header);
    BinaryPutConstructHeader(file, &image);
    if (theDeffacts->assertCall == NULL) {
      BinaryPutInt32(file, -1);
    } else {
      BinaryPutInt32(file, ExpressionCount);
      ExpressionCount += ExpressionSize(theDeffacts->assertCall);
    }
  });
}

int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  if (!BloadCheckBlockSize(8)) return FALSE;
  CheckedDeffacts = BinaryGetInt32(input);
  CheckedModules = BinaryGetInt32(input);
  return (CheckedDeffacts >= 0) && (CheckedModules >= 0);
}

int CheckDeffacts(void)
{
  struct binaryInput *input = BloadInput();
  long long expected = (long long) CheckedDeffacts * DEFFACTS_RECORD_SIZE +
                       (long long) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE;
  if ((expected > INT32_MAX) || !BloadCheckBlockSize((long) expected)) return FALSE;
  const unsigned char *modules =
      BinaryGetBytes(input, (size_t) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *records = BinaryGetBytes(input, (size_t) CheckedDeffacts * DEFFACTS_RECORD_SIZE);
  if (input->failed) return FALSE;
  if (!BloadCheckConstructLists(modules, CheckedModules, records, CheckedDeffacts, DEFFACTS_RECORD_SIZE))
    return FALSE;
  for (long d = 0; d < CheckedDeffacts; d++) {
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(records + d * DEFFACTS_RECORD_SIZE + 12)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(records + d * DEFFACTS_RECORD_SIZE + 12)))
      return FALSE;
  }
  return TRUE;
}

void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  BinaryGetInt32(input);
  LoadedDeffacts = BinaryGetInt32(input);
  LoadedModules = BinaryGetInt32(input);
  ModuleArray = (struct deffactsModule *) BloadAllocate(sizeof(struct deffactsModule) *
                                                        (size_t) LoadedModules);
  DeffactsArray = (struct deffacts *) BloadAllocate(sizeof(struct deffacts) * (size_t) LoadedDeffacts);
}

void RefreshModule(const unsigned char *record, long index)
{
  struct bsaveDefmoduleItemHeader image;
  BinaryDecodeDefmoduleItemHeader(record, &image);
  UpdateDefmoduleItemHeader(&image, &ModuleArray[index].header, sizeof(struct deffacts), DeffactsArray);
}

void RefreshDeffacts(const unsigned char *record, long index)
{
  struct deffacts *theDeffacts = &DeffactsArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &theDeffacts->header, sizeof(struct deffactsModule), ModuleArray,
                        sizeof(struct deffacts), DeffactsArray);
  theDeffacts->assertCall = BloadExpressionPointer(BinaryDecodeInt32(record + 12));
}

void BloadDeffacts(void)
{
  BinaryGetInt32(BloadInput());
  BloadandRefresh(LoadedModules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  BloadandRefresh(LoadedDeffacts, DEFFACTS_RECORD_SIZE, RefreshDeffacts);
}

void ClearBloadedDeffacts(void)
{
  for (long d = 0; (DeffactsArray != NULL) && (d < LoadedDeffacts); d++)
    UnmarkConstructHeader(&DeffactsArray[d].header);
  BloadFree(ModuleArray, sizeof(struct deffactsModule) * (size_t) LoadedModules);
  BloadFree(DeffactsArray, sizeof(struct deffacts) * (size_t) LoadedDeffacts);
  ModuleArray = NULL;
  DeffactsArray = NULL;
  LoadedDeffacts = LoadedModules = 0;
}

}  // namespace

extern "C" {

void DeffactsBinarySetup(void)
{
  AddBinaryItem("deffacts", 0, FindDeffacts, BsaveExpressions, BsaveStorage, BsaveDeffacts,
                BloadStorage, BloadDeffacts, ClearBloadedDeffacts);
  AddBinaryItemChecks("deffacts", CheckStorage, CheckDeffacts, FALSE);
}

void *BloadDeffactsModuleReference(int moduleIndex)
{
  if ((ModuleArray == NULL) || (moduleIndex < 0) || (moduleIndex >= LoadedModules)) return NULL;
  return &ModuleArray[moduleIndex];
}

}  // extern "C"
