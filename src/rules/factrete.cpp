/*
 * factrete.cpp: the primitive value kinds that fact actions need before
 * any rule is compiled: fact addresses and the packing of slot values into
 * one multifield. The pattern and join network tests join them with the
 * rule compiler.
 */
#include "factrete.h"

#include "expressn.h"
#include "factmngr.h"
#include "multifld.h"

namespace {

struct entityRecord FactStoreMFInfo = {FACT_STORE_MULTIFIELD, 0, 1, 0, NULL, NULL, NULL,
                                       FactStoreMultifield, NULL, NULL, NULL, NULL, NULL, NULL,
                                       NULL};

}  // namespace

extern "C" {

void InitializeFactReteFunctions(void)
{
  InstallPrimitive(&FactInfo.base, FACT_ADDRESS);
  InstallPrimitive(&FactStoreMFInfo, FACT_STORE_MULTIFIELD);
}

BOOLEAN FactStoreMultifield(void *, DATA_OBJECT *theResult)
{
  StoreInMultifield(theResult, CurrentExpression->argList, FALSE);
  return TRUE;
}

}  // extern "C"
