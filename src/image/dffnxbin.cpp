/*
 * dffnxbin.cpp: deffunctions in a binary image. Data block: one module
 * item header per module, then per deffunction its construct header image,
 * its parameter and local variable counts and the index of its body, an
 * expression of its own written by this item into the expression section.
 */
#include "dffnxbin.h"

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "dffnxfun.h"
#include "expressn.h"
#include "exprnbin.h"
#include "memory.h"
#include "moduldef.h"

#define DEFFUNCTION_RECORD_SIZE 26

namespace {

long SavedDeffunctions = 0, SavedModules = 0;
long CheckedDeffunctions = 0, CheckedModules = 0;
long LoadedDeffunctions = 0, LoadedModules = 0;
DEFFUNCTION_MODULE *ModuleArray = NULL;
DEFFUNCTION *DeffunctionArray = NULL;
struct BinaryArray *DeffunctionItems = NULL;

template <typename Action>
void ForEachDeffunction(Action action)
{
  ForEachModuleConstruct<DEFFUNCTION>(DeffunctionModuleIndex, action);
}

void FindDeffunctions(void)
{
  SavedDeffunctions = SavedModules = 0;
  ForEachModuleItemHeader(DeffunctionModuleIndex, [](struct defmoduleItemHeader *) { SavedModules++; });
  ForEachDeffunction([](DEFFUNCTION *theDeffunction) {
    MarkConstructHeaderNeededItems(&theDeffunction->header, SavedDeffunctions++);
    ExpressionCount += ExpressionSize(theDeffunction->code);
    MarkNeededItems(theDeffunction->code);
  });
}

void BsaveExpressions(FILE *file)
{
  ForEachDeffunction([file](DEFFUNCTION *theDeffunction) { BsaveExpression(theDeffunction->code, file); });
}

void BsaveStorage(FILE *file)
{
  BinaryPutInt32(file, 8);
  BinaryPutInt32(file, SavedModules);
  BinaryPutInt32(file, SavedDeffunctions);
}

void BsaveDeffunctions(FILE *file)
{
  BinaryPutInt32(file, (long long) SavedModules * BSAVE_MODULE_ITEM_HEADER_SIZE +
                           (long long) SavedDeffunctions * DEFFUNCTION_RECORD_SIZE);
  BsaveModuleItemHeaders(file, DeffunctionModuleIndex);
  ForEachDeffunction([file](DEFFUNCTION *theDeffunction) {
    struct bsaveConstructHeader image;
    AssignBsaveConstructHeaderVals(&image, &theDeffunction->header);
    BinaryPutConstructHeader(file, &image);
    BinaryPutInt16(file, theDeffunction->minNumberOfParameters);
    BinaryPutInt16(file, theDeffunction->maxNumberOfParameters);
    BinaryPutInt16(file, theDeffunction->numberOfLocalVars);
    BinaryPutInt32(file, 0);
    if (theDeffunction->code == NULL) {
      BinaryPutInt32(file, -1);
    } else {
      BinaryPutInt32(file, ExpressionCount);
      ExpressionCount += ExpressionSize(theDeffunction->code);
    }
  });
}

int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  if (!BloadCheckBlockSize(8)) return FALSE;
  CheckedModules = BinaryGetInt32(input);
  CheckedDeffunctions = BinaryGetInt32(input);
  if ((CheckedDeffunctions < 0) || (CheckedModules < 0)) return FALSE;
  DeffunctionItems->checkedCount = CheckedDeffunctions;
  return TRUE;
}

int CheckDeffunctions(void)
{
  struct binaryInput *input = BloadInput();
  long long expected = (long long) CheckedDeffunctions * DEFFUNCTION_RECORD_SIZE +
                       (long long) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE;
  if ((expected > INT32_MAX) || !BloadCheckBlockSize((long) expected)) return FALSE;
  const unsigned char *modules =
      BinaryGetBytes(input, (size_t) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *records =
      BinaryGetBytes(input, (size_t) CheckedDeffunctions * DEFFUNCTION_RECORD_SIZE);
  if (input->failed) return FALSE;
  if (!BloadCheckConstructLists(modules, CheckedModules, records, CheckedDeffunctions,
                                DEFFUNCTION_RECORD_SIZE))
    return FALSE;
  for (long d = 0; d < CheckedDeffunctions; d++) {
    const unsigned char *record = records + d * DEFFUNCTION_RECORD_SIZE;
    int minimum = BinaryDecodeInt16(record + 12), maximum = BinaryDecodeInt16(record + 14);
    if ((minimum < 0) || ((maximum != -1) && (maximum != minimum)) || (BinaryDecodeInt16(record + 16) < 0))
      return FALSE;
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(record + 22)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(record + 22)))
      return FALSE;
  }
  return TRUE;
}

void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  BinaryGetInt32(input);
  LoadedModules = BinaryGetInt32(input);
  LoadedDeffunctions = BinaryGetInt32(input);
  ModuleArray = (DEFFUNCTION_MODULE *) BloadAllocate(sizeof(DEFFUNCTION_MODULE) * (size_t) LoadedModules);
  DeffunctionArray = (DEFFUNCTION *) BloadAllocate(sizeof(DEFFUNCTION) * (size_t) LoadedDeffunctions);
}

void RefreshModule(const unsigned char *record, long index)
{
  struct bsaveDefmoduleItemHeader image;
  BinaryDecodeDefmoduleItemHeader(record, &image);
  UpdateDefmoduleItemHeader(&image, &ModuleArray[index].header, sizeof(DEFFUNCTION), DeffunctionArray);
}

void RefreshDeffunction(const unsigned char *record, long index)
{
  DEFFUNCTION *theDeffunction = &DeffunctionArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &theDeffunction->header, sizeof(DEFFUNCTION_MODULE), ModuleArray,
                        sizeof(DEFFUNCTION), DeffunctionArray);
  theDeffunction->busy = 0;
  theDeffunction->executing = 0;
  theDeffunction->trace = WatchDeffunctions ? 1 : 0;
  theDeffunction->code = BloadExpressionPointer(BinaryDecodeInt32(record + 22));
  theDeffunction->minNumberOfParameters = (short) BinaryDecodeInt16(record + 12);
  theDeffunction->maxNumberOfParameters = (short) BinaryDecodeInt16(record + 14);
  theDeffunction->numberOfLocalVars = (short) BinaryDecodeInt16(record + 16);
}

void BloadDeffunctions(void)
{
  BinaryGetInt32(BloadInput());
  BloadandRefresh(LoadedModules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  BloadandRefresh(LoadedDeffunctions, DEFFUNCTION_RECORD_SIZE, RefreshDeffunction);
}

void ClearBloadedDeffunctions(void)
{
  for (long d = 0; (DeffunctionArray != NULL) && (d < LoadedDeffunctions); d++)
    UnmarkConstructHeader(&DeffunctionArray[d].header);
  BloadFree(ModuleArray, sizeof(DEFFUNCTION_MODULE) * (size_t) LoadedModules);
  BloadFree(DeffunctionArray, sizeof(DEFFUNCTION) * (size_t) LoadedDeffunctions);
  ModuleArray = NULL;
  DeffunctionArray = NULL;
  LoadedDeffunctions = LoadedModules = 0;
}

void *DeffunctionElement(long index)
{
  return ((index >= 0) && (index < LoadedDeffunctions)) ? &DeffunctionArray[index] : NULL;
}

long DeffunctionIndex(void *value) { return ((DEFFUNCTION *) value)->header.bsaveID; }

}  // namespace

extern "C" {

void SetupDeffunctionsBload(void)
{
  AddBinaryItem("deffunctions", 0, FindDeffunctions, BsaveExpressions, BsaveStorage, BsaveDeffunctions,
                BloadStorage, BloadDeffunctions, ClearBloadedDeffunctions);
  AddBinaryItemChecks("deffunctions", CheckStorage, CheckDeffunctions, FALSE);
  DeffunctionItems = AddBinaryArray("deffunctions", DeffunctionElement);
  AddBinaryExpressionType(DEFFUNCTION_CALL, DeffunctionItems, DeffunctionIndex, FALSE);
}

void *BloadDeffunctionModuleReference(int moduleIndex)
{
  if ((ModuleArray == NULL) || (moduleIndex < 0) || (moduleIndex >= LoadedModules)) return NULL;
  return &ModuleArray[moduleIndex];
}

}  // extern "C"
