/*
 * dffnxfun.cpp: deffunctions. The construct kind itself is not built yet:
 * no deffunction can be defined, so a lookup finds none. The watch item
 * "deffunctions" is registered so that the watch commands list it.
 */
#include "dffnxfun.h"

#include "modulpsr.h"
#include "watch.h"

extern "C" {

int WatchDeffunctions = FALSE;

void SetupDeffunctions(void) {
  AddPortConstructItem("deffunction", SYMBOL);
  AddWatchItem("deffunctions", 0, &WatchDeffunctions, 32, NULL, NULL);
}

DEFFUNCTION *LookupDeffunctionInScope(const char *name) {
  (void) name;
  return NULL;
}

int CheckDeffunctionCall(DEFFUNCTION *theDeffunction, int argCount) {
  (void) argCount;
  if (theDeffunction == NULL) return FALSE;
  return FALSE;
}

}  // extern "C"
