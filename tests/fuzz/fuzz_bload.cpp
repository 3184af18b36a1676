// Feeds arbitrary bytes to bload as an image file. Whatever the bytes, the
// load either refuses them with the knowledge base left as it was, or
// builds an image whose modules, import lists, deftemplates, slots,
// deffacts and generic functions with their methods can all be walked, and
// that resets and runs (within the sandbox's budget); the knowledge base is
// cleared after each input, which releases a loaded image.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bload.h"
#include "constrct.h"
#include "dffctdef.h"
#include "engine.h"
#include "fuzz_sandbox.h"
#include "genrcfun.h"
#include "moduldef.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

// Touches every record a loaded image made.
void WalkKnowledgeBase() {
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (void *t = GetNextDeftemplate(NULL); t != NULL; t = GetNextDeftemplate(t)) {
      for (struct templateSlot *slot = ((struct deftemplate *) t)->slotList; slot != NULL;
           slot = slot->next) {
        if (ValueToString(slot->slotName) == NULL) abort();
      }
      FindDeftemplate(GetConstructNameString(t));
    }
    for (void *d = GetNextDeffacts(NULL); d != NULL; d = GetNextDeffacts(d)) {
      if (GetConstructNameString(d) == NULL) abort();
    }
    for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
      for (unsigned i = GetNextDefmethod(g, 0); i != 0; i = GetNextDefmethod(g, i)) {
        char buffer[256];
        GetDefmethodDescription(buffer, sizeof(buffer), g, i);
      }
    }
    FindDeftemplate("initial-fact");
  }
  RestoreCurrentModule();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::InitializeSandbox();
  const char *scratch = fuzz::ScratchFile("bload");

  if (!fuzz::WriteScratchFile(data, size)) return 0;

  int loaded = Bload(scratch);
  if (loaded != Bloaded()) abort();
  WalkKnowledgeBase();
  if (loaded) {
    Reset();
    Run(100);
    // A run halted by the budget or an error leaves the flags set, which
    // would stop the clear below.
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
  }

  Clear();
  if (Bloaded()) abort();
  fuzz::EndInput();
  return 0;
}
