/*
 * genrcfun.cpp: generic functions. The constructs are not built yet, so a
 * lookup finds none; the watch items "generic-functions" and "methods" are
 * registered so that the watch commands list them.
 */
#include "genrcfun.h"

#if __has_include("watch.h")
#include "watch.h"
#define VORLA_HAVE_WATCH 1
#endif

extern "C" {

int WatchGenerics = FALSE;
int WatchMethods = FALSE;

void SetupGenericFunctions(void) {
#ifdef VORLA_HAVE_WATCH
  AddWatchItem("generic-functions", 0, &WatchGenerics, 34, NULL, NULL);
  AddWatchItem("methods", 0, &WatchMethods, 33, NULL, NULL);
#endif
}

DEFGENERIC *LookupDefgenericInScope(const char *name) {
  (void) name;
  return NULL;
}

}  // extern "C"
