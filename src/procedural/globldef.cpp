/*
 * globldef.cpp: defglobals. The construct kind is not built yet, so no
 * defglobal can exist: a global variable read at run time is always
 * unbound. The watch item "globals" is registered so that the watch
 * commands list it.
 */
#include "globldef.h"

#include "evaluatn.h"
#include "modulpsr.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "watch.h"

namespace {

// Evaluates a global variable named by its symbol; with no defglobal to
// find, the variable is reported unbound and the value is FALSE.
BOOLEAN EvaluateGlobalReference(void *theValue, DATA_OBJECT *returnValue) {
  PrintErrorID("GLOBLDEF", 1, FALSE);
  PrintVORLA(WERROR, "Global variable ?*");
  PrintVORLA(WERROR, ValueToString(theValue));
  PrintVORLA(WERROR, "* is unbound.\n");
  SetpType(returnValue, SYMBOL);
  SetpValue(returnValue, VORLAFalseSymbol);
  SetEvaluationError(TRUE);
  return FALSE;
}

struct entityRecord GlobalInfo = {GLOBAL_VARIABLE, 0, 0, 0,
                                  NULL, NULL, NULL, EvaluateGlobalReference,
                                  NULL, NULL, NULL, NULL, NULL, NULL, NULL};

}  // namespace

extern "C" {

int WatchGlobals = FALSE;

void InitializeDefglobals(void) {
  InstallPrimitive(&GlobalInfo, GLOBAL_VARIABLE);
  AddPortConstructItem("defglobal", SYMBOL);
  AddWatchItem("globals", 0, &WatchGlobals, 0, NULL, NULL);
}

}  // extern "C"
