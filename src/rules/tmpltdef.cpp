/*
 * tmpltdef.cpp: the deftemplate construct and the facts built on it. Not
 * built yet; the watch item "facts" is registered so that the watch
 * commands list it.
 */
#include "tmpltdef.h"

#if __has_include("watch.h")
#include "watch.h"
#define VORLA_HAVE_WATCH 1
#endif

extern "C" {

int WatchFacts = FALSE;

void InitializeDeftemplates(void) {
#ifdef VORLA_HAVE_WATCH
  AddWatchItem("facts", 0, &WatchFacts, 80, NULL, NULL);
#endif
}

}  // extern "C"
