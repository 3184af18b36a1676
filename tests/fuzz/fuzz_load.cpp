// Feeds arbitrary bytes to the construct loader as the contents of a file,
// NUL bytes and all, through Load as the load command reads it, then clears
// the knowledge base for the next input. Everything printed is swallowed;
// functions that change files are replaced by one that does nothing, an
// exit is refused, and a loop started by a construct's parse-time code is
// halted once it has used its budget of iterations.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "constrct.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "router.h"
#include "sysdep.h"
#include "utility.h"

namespace {

int ClaimsEverything(const char *logicalName) {
  static const char *const names[] = {"stdout", "stdin", "wvorla", "werror", "wwarning",
                                      "wdialog", "wdisplay", "wtrace"};
  for (const char *name : names) {
    if (strcmp(logicalName, name) == 0) return TRUE;
  }
  return FALSE;
}
int Swallow(const char *, const char *) { return TRUE; }
int NoInput(const char *) { return -1; }
int RefuseExit(int) {
  AbortExit();
  return TRUE;
}

int Sandboxed(void) { return FALSE; }
const char *const FileTouchingFunctions[] = {
    "open", "remove", "rename", "save", "dribble-on", "bsave", "save-facts",
    "save-instances", "bsave-instances", "constructs-to-c", "system"};

long IterationsUsed = 0;
const long IterationBudget = 20000;
void SpendIteration() {
  if (++IterationsUsed > IterationBudget) SetHaltExecution(TRUE);
}

// The one scratch file every input is written to.
std::string ScratchFile;

void RemoveScratchFile() { unlink(ScratchFile.c_str()); }

void Initialize() {
  static bool done = false;
  if (done) return;
  InitializeVORLA();
  AddRouter("fuzz-sink", 200, ClaimsEverything, Swallow, NoInput, NULL, RefuseExit);
  AddPeriodicFunction("fuzz-budget", SpendIteration, 0);
  for (const char *name : FileTouchingFunctions) DefineFunction2(name, 'b', PTIF Sandboxed, "Sandboxed", NULL);

  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string((tmp != NULL) ? tmp : "/tmp") + "/vorla-fuzz-load-XXXXXX";
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) abort();
  close(fd);
  ScratchFile = pattern;
  atexit(RemoveScratchFile);
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Initialize();
  IterationsUsed = 0;

  FILE *file = fopen(ScratchFile.c_str(), "wb");
  if (file == NULL) return 0;
  if ((size > 0) && (fwrite(data, 1, size, file) != size)) {
    fclose(file);
    return 0;
  }
  fclose(file);

  int saved = SetPrintWhileLoading(TRUE);
  int result = Load(ScratchFile.c_str());
  SetPrintWhileLoading(saved);
  if (result == 0) abort();  // the file was just written: it must open
  if (GetFastLoad() != NULL) abort();

  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  Clear();
  PeriodicCleanup(TRUE, FALSE);
  return 0;
}
