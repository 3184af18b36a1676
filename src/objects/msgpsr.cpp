/*
 * msgpsr.cpp: the default accessors of slots. Until handler bodies can be
 * compiled, an accessor is entered in its class's handler table as a
 * primary handler with the parameters it takes and no body.
 */
#include "msgpsr.h"

#include <string>

#include "msgfun.h"
#include "prntutil.h"
#include "router.h"

namespace {

void AddAccessor(SLOT_DESC *sd, const char *prefix, short parameters)
{
  std::string name = std::string(prefix) + ValueToString(sd->slotName->name);
  SYMBOL_HN *message = AddSymbol(name.c_str());
  if (FindHandlerByAddress(sd->owner, message, MPRIMARY) != NULL) return;
  HANDLER *hnd = InsertHandlerHeader(sd->owner, message, MPRIMARY);
  IncrementSymbolCount(message);
  // A multifield slot's writer takes its values as a wildcard parameter.
  int wildcard = sd->multiple && (parameters > 1);
  hnd->minParams = wildcard ? (short) 1 : parameters;
  hnd->maxParams = wildcard ? (short) -1 : parameters;
}

}  // namespace

extern "C" {

void SystemHandlerError(void)
{
  PrintErrorID("MSGPSR", 3, FALSE);
  PrintVORLA(WERROR, "System message-handlers may not be modified.\n");
}

void CreateGetAndPutHandlers(SLOT_DESC *sd)
{
  if (sd->createReadAccessor) AddAccessor(sd, "get-", 1);
  if (sd->createWriteAccessor) AddAccessor(sd, "put-", 2);
}

}  // extern "C"
