/*
 * vorladde.cpp: the IPC service through which another program completes,
 * loads or batch-runs command text. The service itself is not wired yet:
 * it never starts, so the program runs without it, and shutting it down
 * only follows the states a running service would pass through.
 */
#include "vorladde.h"

namespace {

int State = DDE_NOT_STARTED;

}  // namespace

extern "C" {

int StartUpDDE(void) { return FALSE; }

void ShutDownDDE(void) {
  if (State == DDE_RUNNING) State = DDE_UNREGISTERED;
}

void QuitDDE(void) {
  if (State == DDE_UNREGISTERED) State = DDE_UNINITIALISED;
}

int GetDDEState(void) { return State; }

}  // extern "C"
