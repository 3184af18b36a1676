// Feeds arbitrary bytes to the scanner, to the completeness test of the
// command line and to the command router. Everything printed is swallowed;
// an exit requested by the input is refused so that the run goes on, and a
// loop that would run for ever is halted once it has used its budget of
// iterations.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "commline.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "prcdrfun.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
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

// Functions that create, change or remove files are replaced for the run
// by one that does nothing, so that no input touches the file system.
int Sandboxed(void) { return FALSE; }
const char *const FileTouchingFunctions[] = {
    "open", "remove", "rename", "save", "dribble-on", "bsave", "save-facts",
    "save-instances", "bsave-instances", "constructs-to-c", "system"};

// Loops call the periodic functions once per iteration. The budget is
// small because an iteration may cost time in proportion to what earlier
// ones built (a loop that appends to a multifield is quadratic), and a loop
// that doubles what it holds is halted by the memory it uses.
long IterationsUsed = 0;
const long IterationBudget = 2000;
const long MemoryBudget = 32L * 1024L * 1024L;
void SpendIteration() {
  if ((++IterationsUsed > IterationBudget) || (MemUsed() > MemoryBudget)) SetHaltExecution(TRUE);
}

void Initialize() {
  static bool done = false;
  if (done) return;
  InitializeVORLA();
  AddRouter("fuzz-sink", 200, ClaimsEverything, Swallow, NoInput, NULL, RefuseExit);
  AddPeriodicFunction("fuzz-budget", SpendIteration, 0);
  for (const char *name : FileTouchingFunctions) DefineFunction2(name, 'b', PTIF Sandboxed, "Sandboxed", NULL);
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Initialize();
  IterationsUsed = 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *command = text.c_str();  // stops at the first NUL byte, as typed text would

  if (OpenStringSource("fuzz-scan", command, 0)) {
    struct token theToken;
    for (size_t count = 0; count <= size + 1; count++) {
      GetToken("fuzz-scan", &theToken);
      if (theToken.type == STOP_TOKEN) break;
    }
    CloseStringSource("fuzz-scan");
  }

  CompleteCommand(command);
  RouteCommand(command, TRUE);

  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  FlushBindList();
  PeriodicCleanup(TRUE, FALSE);
  return 0;
}
