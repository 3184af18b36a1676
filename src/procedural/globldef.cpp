/*
 * globldef.cpp: defglobals. The construct kind is not built yet; the watch
 * item "globals" is registered so that the watch commands list it.
 */
#include "globldef.h"

#include "watch.h"

extern "C" {

int WatchGlobals = FALSE;

void InitializeDefglobals(void) {
  AddWatchItem("globals", 0, &WatchGlobals, 0, NULL, NULL);
}

}  // extern "C"
