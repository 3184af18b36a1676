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

// The one scratch file every input is written to.
std::string ScratchFile;

void RemoveScratchFile() { unlink(ScratchFile.c_str()); }

void MakeScratchFile() {
  if (!ScratchFile.empty()) return;
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string((tmp != NULL) ? tmp : "/tmp") + "/vorla-fuzz-load-XXXXXX";
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) abort();
  close(fd);
  ScratchFile = pattern;
  atexit(RemoveScratchFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::InitializeSandbox();
  MakeScratchFile();

  size_t offset = 0;
  if (size > 0) {
    SetCompilationsWatch((data[0] & 1) ? TRUE : FALSE);
    offset = 1;
  }
  FILE *file = fopen(ScratchFile.c_str(), "wb");
  if (file == NULL) return 0;
  if ((size > offset) && (fwrite(data + offset, 1, size - offset, file) != size - offset)) {
    fclose(file);
    return 0;
  }
  fclose(file);

  int saved = SetPrintWhileLoading(TRUE);
  int result = Load(ScratchFile.c_str());
  SetPrintWhileLoading(saved);
  if (result == 0) abort();  // the file was just written: it must open
  if (GetFastLoad() != NULL) abort();

  Clear();
  fuzz::EndInput();
  return 0;
}
