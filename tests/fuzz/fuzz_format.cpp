// Feeds arbitrary bytes to format as its control string, to explode$ as
// the string it splits, to eval as the expression text and to build as the
// construct text, inside the fuzz sandbox. The first byte chooses which.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_sandbox.h"
#include "prcdrfun.h"
#include "strngfun.h"

namespace {

// The text as a string literal of the language.
std::string Quoted(const std::string &text) {
  std::string literal = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + "\"";
}

// Widths and precisions of more than four digits ask for pieces of many
// megabytes, which the engine lays out in full: they are left out so that
// a run spends its time on the directives, not on padding.
bool HasLongNumber(const std::string &text) {
  size_t run = 0;
  for (char c : text) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run > 4) return true;
  }
  return false;
}

// One argument per conversion directive, found by format's own rule: at a
// "%" not followed by n, r, t, v or "%", up to 80 characters are taken
// until a conversion character, another "%" or the end. Most arguments
// have the type the conversion wants; every seventh has another.
std::string FormatArguments(const std::string &control) {
  static const char *const numbers[] = {"0", "-1", "2147483647", "-2147483647", "2.5", "-0.0", "1e308", "5e-324"};
  static const char *const texts[] = {"\"\"", "abc", "\"a b\"", "[inst]", "x"};
  std::string arguments;
  size_t count = 0;
  for (size_t i = 0; i < control.size(); i++) {
    if (control[i] != '%') continue;
    if (i + 1 < control.size() && strchr("nrtv%", control[i + 1]) != NULL && control[i + 1] != '\0') {
      i++;
      continue;
    }
    size_t j = i + 1, taken = 0;
    char conversion = '\0';
    while (j < control.size() && control[j] != '%' && taken < 80) {
      char c = control[j++];
      taken++;
      if (strchr("cdefgosuxF", c) != NULL && c != '\0') {
        conversion = c;
        break;
      }
    }
    i = j - 1;
    if (conversion == '\0') continue;
    bool text = (conversion == 'c' || conversion == 's');
    if (++count % 7 == 0) text = !text;
    arguments += ' ';
    arguments += text ? texts[count % 5] : numbers[count % 8];
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  fuzz::InitializeSandbox();
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  text = text.c_str();  // language texts end at the first NUL byte

  DATA_OBJECT result;
  switch (data[0] % 4) {
    case 0:
      if (HasLongNumber(text)) break;
      Eval(("(format nil " + Quoted(text) + FormatArguments(text) + ")").c_str(), &result);
      break;
    case 1:
      Eval(("(implode$ (explode$ " + Quoted(text) + "))").c_str(), &result);
      break;
    case 2:
      Eval(text.c_str(), &result);
      break;
    default:
      Build(text.c_str());
      break;
  }

  FlushBindList();
  fuzz::EndInput();
  return 0;
}
