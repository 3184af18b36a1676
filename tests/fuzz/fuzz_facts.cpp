// Feeds arbitrary bytes to the two readers of fact text: as a fact file to
// LoadFacts, or as the text of one fact to AssertString. The first byte
// picks the reader (bit 0), the fact duplication switch (bit 1) and dynamic
// constraint checking (bit 2). A few deftemplates with single-field slots,
// multislots, defaults and constraints exist for every input; the knowledge
// base is cleared after it.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "constrct.h"
#include "constrnt.h"
#include "cstrcpsr.h"
#include "factcom.h"
#include "factmngr.h"
#include "fuzz_sandbox.h"
#include "strngrtr.h"

namespace {

const char *const Templates =
    "(deftemplate p (slot a) (multislot b))"
    "(deftemplate q (slot n (type INTEGER) (range 0 10) (default 1)) (multislot m (cardinality 0 2)))"
    "(deftemplate r (slot s (default ?NONE)) (slot d (default-dynamic (+ 1 2))))"
    "(deftemplate e)";

std::string ScratchFile;

void RemoveScratchFile() { unlink(ScratchFile.c_str()); }

void MakeScratchFile() {
  if (!ScratchFile.empty()) return;
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string((tmp != NULL) ? tmp : "/tmp") + "/vorla-fuzz-facts-XXXXXX";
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
  if (size == 0) return 0;

  OpenStringSource("fuzz-templates", Templates, 0);
  LoadConstructsFromLogicalName("fuzz-templates");
  CloseStringSource("fuzz-templates");

  SetFactDuplication((data[0] & 2) ? TRUE : FALSE);
  SetDynamicConstraintChecking((data[0] & 4) ? TRUE : FALSE);

  if (data[0] & 1) {
    FILE *file = fopen(ScratchFile.c_str(), "wb");
    if (file == NULL) return 0;
    if ((size > 1) && (fwrite(data + 1, 1, size - 1, file) != size - 1)) {
      fclose(file);
      return 0;
    }
    fclose(file);
    LoadFacts(ScratchFile.c_str());
    if (GetFastLoad() != NULL) abort();
  } else {
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    AssertString(text.c_str());
  }

  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  SetFactDuplication(FALSE);
  SetDynamicConstraintChecking(FALSE);
  Clear();
  fuzz::EndInput();
  return 0;
}
