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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::InitializeSandbox();
  const char *scratch = fuzz::ScratchFile("facts");
  if (size == 0) return 0;

  OpenStringSource("fuzz-templates", Templates, 0);
  LoadConstructsFromLogicalName("fuzz-templates");
  CloseStringSource("fuzz-templates");

  SetFactDuplication((data[0] & 2) ? TRUE : FALSE);
  SetDynamicConstraintChecking((data[0] & 4) ? TRUE : FALSE);

  if (data[0] & 1) {
    if (!fuzz::WriteScratchFile(data + 1, size - 1)) return 0;
    LoadFacts(scratch);
    if (GetFastLoad() != NULL) fuzz::Fail("the fact load left its file open");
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
