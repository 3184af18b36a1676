// Feeds arbitrary bytes to the construct loader as the contents of a file,
// NUL bytes and all, through Load as the load command reads it, inside the
// fuzz sandbox. The first byte switches the "compilations" watch item, so
// that both kinds of progress output are driven; the knowledge base is
// cleared after every input.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "constrct.h"
#include "cstrcpsr.h"
#include "fuzz_sandbox.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::InitializeSandbox();
  const char *scratch = fuzz::ScratchFile("load");

  size_t offset = 0;
  if (size > 0) {
    SetCompilationsWatch((data[0] & 1) ? TRUE : FALSE);
    offset = 1;
  }
  if (!fuzz::WriteScratchFile(data + offset, size - offset)) return 0;

  int saved = SetPrintWhileLoading(TRUE);
  int result = Load(scratch);
  SetPrintWhileLoading(saved);
  if (result == 0) fuzz::Fail("the scratch file does not open");  // the file was just written: it must open
  if (GetFastLoad() != NULL) fuzz::Fail("the load left its file open");

  Clear();
  fuzz::EndInput();
  return 0;
}
