/*
 * genrcfun.cpp: generic functions. The constructs are not built yet, so a
 * lookup finds none; the watch items "generic-functions" and "methods" are
 * registered so that the watch commands list them.
 */
#include "genrcfun.h"

#include "modulpsr.h"
#include "watch.h"

extern "C" {

int WatchGenerics = FALSE;
int WatchMethods = FALSE;

void SetupGenericFunctions(void) {
  AddPortConstructItem("defgeneric", SYMBOL);
  AddWatchItem("generic-functions", 0, &WatchGenerics, 34, NULL, NULL);
  AddWatchItem("methods", 0, &WatchMethods, 33, NULL, NULL);
}

DEFGENERIC *LookupDefgenericInScope(const char *name) {
  (void) name;
  return NULL;
}

}  // extern "C"
