// Feeds arbitrary bytes to load as the contents of a construct file, with
// the load messages on and the "compilations" watch switched by the first
// byte, so that both kinds of progress output are driven. Everything printed
// is swallowed; functions that would change files are replaced, an exit is
// refused, and loops run by the loaded text are halted once they have used
// their budget of iterations. Every few inputs the knowledge base is cleared
// so that definitions do not pile up across the whole run.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "constrct.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "prcdrfun.h"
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
    "save-instances", "bsave-instances", "constructs-to-c", "system", "batch"};

long IterationsUsed = 0;
const long IterationBudget = 20000;
void SpendIteration() {
  if (++IterationsUsed > IterationBudget) SetHaltExecution(TRUE);
}

std::string &InputFile() {
  static std::string name;
  return name;
}

void RemoveInputFile() { unlink(InputFile().c_str()); }

void Initialize() {
  static bool done = false;
  if (done) return;
  InitializeVORLA();
  AddRouter("fuzz-sink", 200, ClaimsEverything, Swallow, NoInput, NULL, RefuseExit);
  AddPeriodicFunction("fuzz-budget", SpendIteration, 0);
  for (const char *name : FileTouchingFunctions) DefineFunction2(name, 'b', PTIF Sandboxed, "Sandboxed", NULL);
  // One scratch file per fuzzing process, so that parallel jobs do not
  // read each other's inputs.
  const char *dir = getenv("TMPDIR");
  InputFile() = std::string((dir != NULL) ? dir : "/tmp") + "/vorla-fuzz-load-" +
                std::to_string((long) getpid()) + ".vrl";
  atexit(RemoveInputFile);
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Initialize();
  IterationsUsed = 0;

  FILE *file = fopen(InputFile().c_str(), "wb");
  if (file == NULL) return 0;
  size_t offset = 0;
  if (size > 0) {
    SetCompilationsWatch((data[0] & 1) ? TRUE : FALSE);
    offset = 1;
  }
  fwrite(data + offset, 1, size - offset, file);
  fclose(file);

  SetPrintWhileLoading(TRUE);
  Load(InputFile().c_str());
  SetPrintWhileLoading(FALSE);

  static unsigned inputs = 0;
  if ((++inputs % 64) == 0) Clear();

  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  FlushBindList();
  PeriodicCleanup(TRUE, FALSE);
  return 0;
}
