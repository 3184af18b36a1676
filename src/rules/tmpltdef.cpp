/*
 * tmpltdef.cpp: the deftemplate construct and the facts built on it. Not
 * built yet; the watch item "facts" is registered so that the watch
 * commands list it.
 */
#include "tmpltdef.h"

#include "modulpsr.h"
#include "watch.h"

extern "C" {

int WatchFacts = FALSE;

void InitializeDeftemplates(void) {
  AddPortConstructItem("deftemplate", SYMBOL);
  AddWatchItem("facts", 0, &WatchFacts, 80, NULL, NULL);
}

}  // extern "C"
