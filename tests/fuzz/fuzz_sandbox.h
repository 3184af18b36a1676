// The sandbox every fuzz target runs the engine in: everything printed is
// swallowed, an exit requested by the input is refused so that the run goes
// on, functions that touch files are replaced by one that does nothing, and
// a loop is halted once it has used its budget of iterations or memory.
#ifndef VORLA_FUZZ_SANDBOX_H
#define VORLA_FUZZ_SANDBOX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "router.h"
#include "sysdep.h"
#include "utility.h"

namespace fuzz {

inline int ClaimsEverything(const char *logicalName) {
  static const char *const names[] = {"stdout", "stdin", "wvorla", "werror", "wwarning",
                                      "wdialog", "wdisplay", "wtrace"};
  for (const char *name : names) {
    if (strcmp(logicalName, name) == 0) return TRUE;
  }
  return FALSE;
}
inline int Swallow(const char *, const char *) { return TRUE; }
inline int NoInput(const char *) { return -1; }
inline int RefuseExit(int) {
  AbortExit();
  return TRUE;
}

// Functions that create, change or remove files, or read a file the input
// names (which could be a device that never ends), do nothing in the run.
inline int Sandboxed(void) { return FALSE; }
inline const char *const FileTouchingFunctions[] = {
    "open", "remove", "rename", "save", "dribble-on", "bsave", "save-facts",
    "save-instances", "bsave-instances", "constructs-to-c", "system",
    "batch", "batch*", "load", "load*", "load-facts", "fetch", "help-path"};

// Loops call the periodic functions once per iteration. The budget is
// small because an iteration may cost time in proportion to what earlier
// ones built (a loop that appends to a multifield is quadratic), and a loop
// that doubles what it holds is halted by the memory it uses. Iterations
// that grow by a few dozen fields each still add up to seconds under the
// sanitizers, so the loops of one input also get a time budget, well inside
// the run's time-out.
inline long IterationsUsed = 0;
inline const long IterationBudget = 2000;
inline const long MemoryBudget = 32L * 1024L * 1024L;
inline const std::chrono::milliseconds TimeBudget(2000);
inline std::chrono::steady_clock::time_point FirstIteration;
inline bool OverTime() {
  auto now = std::chrono::steady_clock::now();
  if (IterationsUsed == 1) FirstIteration = now;
  return (now - FirstIteration) > TimeBudget;
}
inline void SpendIteration() {
  ++IterationsUsed;
  if ((IterationsUsed > IterationBudget) || (MemUsed() > MemoryBudget) || OverTime()) SetHaltExecution(TRUE);
}

// A broken promise of the engine stops the run; the reason goes to the
// log before the stack trace, so that a crash report names it.
[[noreturn]] inline void Fail(const char *why) {
  fprintf(stderr, "fuzz check failed: %s\n", why);
  fflush(stderr);
  abort();
}

// Starts the engine inside the sandbox; later calls do nothing.
inline void InitializeSandbox() {
  static bool done = false;
  if (done) return;
  InitializeVORLA();
  AddRouter("fuzz-sink", 200, ClaimsEverything, Swallow, NoInput, NULL, RefuseExit);
  AddPeriodicFunction("fuzz-budget", SpendIteration, 0);
  for (const char *name : FileTouchingFunctions) DefineFunction2(name, 'b', PTIF Sandboxed, "Sandboxed", NULL);
  done = true;
}

// Puts the engine back in a clean state for the next input.
inline void EndInput() {
  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  PeriodicCleanup(TRUE, FALSE);
  IterationsUsed = 0;
}

// The one scratch file a target writes each input to: made on first use,
// under TMPDIR and named after the target, and removed when the run exits.
inline std::string ScratchFileName;
inline void RemoveScratchFile() { unlink(ScratchFileName.c_str()); }
inline const char *ScratchFile(const char *target) {
  if (ScratchFileName.empty()) {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string((tmp != NULL) ? tmp : "/tmp") + "/vorla-fuzz-" + target + "-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) Fail("the scratch file cannot be made");
    close(fd);
    ScratchFileName = pattern;
    atexit(RemoveScratchFile);
  }
  return ScratchFileName.c_str();
}

// Replaces the scratch file's contents by the size bytes at data; false
// where the file cannot be opened or written.
inline bool WriteScratchFile(const uint8_t *data, size_t size) {
  FILE *file = fopen(ScratchFileName.c_str(), "wb");
  if (file == NULL) return false;
  if ((size > 0) && (fwrite(data, 1, size, file) != size)) {
    fclose(file);
    return false;
  }
  fclose(file);
  return true;
}

}  // namespace fuzz

#endif
