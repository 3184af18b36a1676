// Feeds arbitrary bytes to the scanner, to the completeness test of the
// command line and to the command router, inside the fuzz sandbox.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "commline.h"
#include "fuzz_sandbox.h"
#include "prcdrfun.h"
#include "scanner.h"
#include "strngrtr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::InitializeSandbox();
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

  // The scan carried on as the text arrives, a character at a time, must
  // answer what one scan of the whole text answers.
  int whole = CompleteCommand(command);
  struct commandScan scan;
  ResetCommandScan(&scan);
  std::string arrived;
  int carried = 0;
  for (const char *p = command; *p != '\0'; p++) {
    arrived += *p;
    carried = CompleteCommandFrom(&scan, arrived.c_str());
  }
  if (carried != whole) fuzz::Fail("a command read in pieces differs from it read whole");
  RouteCommand(command, TRUE);

  FlushBindList();
  fuzz::EndInput();
  return 0;
}
