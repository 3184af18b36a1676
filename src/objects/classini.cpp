/*
 * classini.cpp: start-up of the object system. Classes and instances are
 * not built yet; the object watch items are registered so that the watch
 * commands list them.
 */
#include "classini.h"

#include "modulpsr.h"
#include "watch.h"

extern "C" {

int WatchInstances = FALSE;
int WatchSlots = FALSE;
int WatchMessages = FALSE;
int WatchHandlers = FALSE;

void SetupObjectSystem(void) {
  AddPortConstructItem("defclass", SYMBOL);
  AddWatchItem("instances", 0, &WatchInstances, 75, NULL, NULL);
  AddWatchItem("slots", 1, &WatchSlots, 74, NULL, NULL);
  AddWatchItem("messages", 0, &WatchMessages, 36, NULL, NULL);
  AddWatchItem("message-handlers", 0, &WatchHandlers, 35, NULL, NULL);
}

}  // extern "C"
