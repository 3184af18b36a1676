/*
 * ruledef.cpp: the defrule construct, with the start-up of the run engine
 * and the agenda. The rule compiler is not built yet; the watch items of
 * rules, activations, statistics and focus are registered in their
 * start-up order so that the watch commands list them.
 */
#include "ruledef.h"

#include "watch.h"

extern "C" {

int WatchRules = FALSE;
int WatchActivations = FALSE;
int WatchStatistics = FALSE;
int WatchFocus = FALSE;

void InitializeDefrules(void) {
  AddWatchItem("statistics", 0, &WatchStatistics, 20, NULL, NULL);
  AddWatchItem("focus", 0, &WatchFocus, 0, NULL, NULL);
  AddWatchItem("activations", 1, &WatchActivations, 40, NULL, NULL);
  AddWatchItem("rules", 0, &WatchRules, 70, NULL, NULL);
}

}  // extern "C"
