/*
 * globldef.cpp: defglobals. The construct kind is not built yet; the watch
 * item "globals" is registered so that the watch commands list it.
 */
#include "globldef.h"

#if __has_include("watch.h")
#include "watch.h"
#define VORLA_HAVE_WATCH 1
#endif

extern "C" {

int WatchGlobals = FALSE;

void InitializeDefglobals(void) {
#ifdef VORLA_HAVE_WATCH
  AddWatchItem("globals", 0, &WatchGlobals, 0, NULL, NULL);
#endif
}

}  // extern "C"
