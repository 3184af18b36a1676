/*
 * dfinsbin.cpp: definstances in a binary image. Data block: one module
 * item header per module, then per definstances (the initial-object one
 * among them) its construct header image and the index of its call list,
 * an expression of its own written by this item.
 */
#include "dfinsbin.h"

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "defins.h"
#include "expressn.h"
#include "exprnbin.h"
#include "memory.h"
#include "moduldef.h"

#define DEFINSTANCES_RECORD_SIZE 16

namespace {

long SavedDefinstances = 0, SavedModules = 0;
long CheckedDefinstances = 0, CheckedModules = 0;
long LoadedDefinstances = 0, LoadedModules = 0;
DEFINSTANCES_MODULE *ModuleArray = NULL;
DEFINSTANCES *DefinstancesArray = NULL;

template <typename Action>
void ForEachDefinstances(Action action)
{
  ForEachModuleConstruct<DEFINSTANCES>(DefinstancesModuleIndex, action);
}

void FindDefinstances(void)
{
  SavedDefinstances = SavedModules = 0;
  ForEachModuleItemHeader(DefinstancesModuleIndex, [](struct defmoduleItemHeader *) { SavedModules++; });
  ForEachDefinstances([](DEFINSTANCES *d) {
    MarkConstructHeaderNeededItems(&d->header, SavedDefinstances++);
    ExpressionCount += ExpressionSize(d->mkinstance);
    MarkNeededItems(d->mkinstance);
  });
}

void BsaveExpressions(FILE *file)
{
  ForEachDefinstances([file](DEFINSTANCES *d) { BsaveExpression(d->mkinstance, file); });
}

void BsaveStorage(FILE *file)
{
  BinaryPutInt32(file, 8);
  BinaryPutInt32(file, SavedModules);
  BinaryPutInt32(file, SavedDefinstances);
}

void BsaveDefinstances(FILE *file)
{
  BinaryPutInt32(file, (long long) SavedModules * BSAVE_MODULE_ITEM_HEADER_SIZE +
                           (long long) SavedDefinstances * DEFINSTANCES_RECORD_SIZE);
  BsaveModuleItemHeaders(file, DefinstancesModuleIndex);
  ForEachDefinstances([file](DEFINSTANCES *d) {
    struct bsaveConstructHeader image;
    AssignBsaveConstructHeaderVals(&image, &d->header);
    BinaryPutConstructHeader(file, &image);
    if (d->mkinstance == NULL) {
      BinaryPutInt32(file, -1);
    } else {
      BinaryPutInt32(file, ExpressionCount);
      ExpressionCount += ExpressionSize(d->mkinstance);
    }
  });
}

int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  if (!BloadCheckBlockSize(8)) return FALSE;
  CheckedModules = BinaryGetInt32(input);
  CheckedDefinstances = BinaryGetInt32(input);
  return (CheckedModules >= 0) && (CheckedDefinstances >= 0);
}

int CheckDefinstances(void)
{
  struct binaryInput *input = BloadInput();
  long long expected = (long long) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE +
                       (long long) CheckedDefinstances * DEFINSTANCES_RECORD_SIZE;
  if ((expected > INT32_MAX) || !BloadCheckBlockSize((long) expected)) return FALSE;
  const unsigned char *modules =
      BinaryGetBytes(input, (size_t) CheckedModules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *records =
      BinaryGetBytes(input, (size_t) CheckedDefinstances * DEFINSTANCES_RECORD_SIZE);
  if (input->failed) return FALSE;
  if (!BloadCheckConstructLists(modules, CheckedModules, records, CheckedDefinstances,
                                DEFINSTANCES_RECORD_SIZE))
    return FALSE;
  for (long d = 0; d < CheckedDefinstances; d++)
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(records + d * DEFINSTANCES_RECORD_SIZE + 12)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(records + d * DEFINSTANCES_RECORD_SIZE + 12)))
      return FALSE;
  return TRUE;
}

void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  BinaryGetInt32(input);
  LoadedModules = BinaryGetInt32(input);
  LoadedDefinstances = BinaryGetInt32(input);
  ModuleArray = (DEFINSTANCES_MODULE *) BloadAllocate(sizeof(DEFINSTANCES_MODULE) * (size_t) LoadedModules);
  DefinstancesArray = (DEFINSTANCES *) BloadAllocate(sizeof(DEFINSTANCES) * (size_t) LoadedDefinstances);
}

void RefreshModule(const unsigned char *record, long index)
{
  struct bsaveDefmoduleItemHeader image;
  BinaryDecodeDefmoduleItemHeader(record, &image);
  UpdateDefmoduleItemHeader(&image, &ModuleArray[index].header, sizeof(DEFINSTANCES), DefinstancesArray);
}

void RefreshDefinstances(const unsigned char *record, long index)
{
  DEFINSTANCES *d = &DefinstancesArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &d->header, sizeof(DEFINSTANCES_MODULE), ModuleArray, sizeof(DEFINSTANCES),
                        DefinstancesArray);
  d->busy = 0;
  d->mkinstance = BloadExpressionPointer(BinaryDecodeInt32(record + 12));
}

void BloadDefinstances(void)
{
  BinaryGetInt32(BloadInput());
  BloadandRefresh(LoadedModules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  BloadandRefresh(LoadedDefinstances, DEFINSTANCES_RECORD_SIZE, RefreshDefinstances);
}

void ClearBloadedDefinstances(void)
{
  for (long d = 0; (DefinstancesArray != NULL) && (d < LoadedDefinstances); d++)
    UnmarkConstructHeader(&DefinstancesArray[d].header);
  BloadFree(ModuleArray, sizeof(DEFINSTANCES_MODULE) * (size_t) LoadedModules);
  BloadFree(DefinstancesArray, sizeof(DEFINSTANCES) * (size_t) LoadedDefinstances);
  ModuleArray = NULL;
  DefinstancesArray = NULL;
  LoadedDefinstances = LoadedModules = 0;
}

}  // namespace

extern "C" {

void SetupDefinstancesBload(void)
{
  AddBinaryItem("definstances", 0, FindDefinstances, BsaveExpressions, BsaveStorage, BsaveDefinstances,
                BloadStorage, BloadDefinstances, ClearBloadedDefinstances);
  AddBinaryItemChecks("definstances", CheckStorage, CheckDefinstances, FALSE);
}

void *BloadDefinstancesModuleRef(int moduleIndex)
{
  if ((ModuleArray == NULL) || (moduleIndex < 0) || (moduleIndex >= LoadedModules)) return NULL;
  return &ModuleArray[moduleIndex];
}

}  // extern "C"
