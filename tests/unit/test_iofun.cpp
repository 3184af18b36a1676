// format lays out every piece itself; the run-time library's printf serves
// here as the reference for valid directives. A piece too large to hold is
// the engine's out-of-memory report, never a write outside a buffer.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "capture_router.h"
#include "evaluatn.h"
#include "memory.h"
#include "router.h"
#include "strngfun.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// Format asks the engine and Reference asks snprintf; the tests compare the two, or compare Format
// with a text written out in the test.
class FormatTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() {
    capture::StartOnce({InitializeVORLA});
    capture::Install("capture-format", 100, {STDOUT, WERROR, WWARNING, WDIALOG});
  }
  // The text (format nil control argument) returns.
  static std::string Format(const std::string &control, const std::string &argument) {
    // Both parts are pasted in as source text, so one argument string may carry several arguments
    // or a nested call, and the control must hold no double quote, which would end the literal
    // early.
    std::string command = "(format nil \"" + control + "\" " + argument + ")";
    DATA_OBJECT result;
    Eval(command.c_str(), &result);
    // A call that yields another type gets a marker text, so the comparison fails instead of
    // reading result.value as a string.
    if (result.type != STRING) return "<not a string>";
    return ValueToString(result.value);
  }
  template <typename T>
  static std::string Reference(const std::string &control, T value) {
    // snprintf cuts at 4095 characters; the longest reference asked for here is %.40f of the
    // largest double, 309 + 1 + 40 = 350.
    char buffer[4096];
    snprintf(buffer, sizeof(buffer), control.c_str(), value);
    return buffer;
  }
};

TEST_F(FormatTest, IntegerDirectivesMatchPrintf) {
  const char *const directives[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-+8.3d|",
                                    "%.0d", "%o", "%#o", "%#.0o", "%x", "%#x", "%#08x", "%u", "%ld", "%+05d"};
  const int values[] = {0, 7, -7, 255, 2147483647, -2147483647 - 1};
  for (const char *d : directives) {
    for (int v : values) {
      std::string expected;
      std::string spec = d;
      char conversion = spec[spec.find_first_of("doux")];
      // Reference passes an int or an unsigned, so an l left in the spec would make snprintf read
      // a long that was never passed.
      if (spec.find('l') != std::string::npos) spec.erase(spec.find('l'), 1);
      // printf's o, u and x take an unsigned value: with a 32-bit int, -7 under %u is expected as
      // 4294967289.
      if (conversion == 'd') expected = Reference(spec, v);
      else expected = Reference(spec, static_cast<unsigned>(v));
      // The scanner reads no literal below -2147483647.
      std::string argument = (v == -2147483647 - 1) ? "(- -2147483647 1)" : std::to_string(v);
      EXPECT_EQ(Format(d, argument), expected) << d << " of " << v;
    }
  }
}

TEST_F(FormatTest, FloatDirectivesMatchPrintf) {
  const char *const directives[] = {"%f", "%.0f", "%#.0f", "%10.3f|", "%-10.3f|", "%010.2f", "%+f", "% f",
                                    "%e", "%.0e", "%#.0e", "%12.4e", "%g", "%.0g", "%.3g", "%#g",
                                    "%#.3g", "%10g|", "%-10.2g|", "%.17g", "%.40f", "%.30e", "%.25g"};
  const double values[] = {0.0, -0.0, 1.0, -2.5, 3.14159, 0.0001, 0.00001, 123456.0, 1234567.0,
                           1e100, -1e-100, 5e-324, 1.7976931348623157e308, 0.5, 9.9999999};
  for (const char *d : directives) {
    for (double v : values) {
      char literal[64];
      snprintf(literal, sizeof(literal), "%.17g", v);
      std::string argument = literal;
      // %.17g writes 1.0 as "1", which would be an integer literal; "1e+100" already has its e and
      // stays as it is.
      if (argument.find_first_of(".e") == std::string::npos) argument += ".0";
      EXPECT_EQ(Format(d, argument), Reference(d, v)) << d << " of " << argument;
    }
  }
}

TEST_F(FormatTest, NonFiniteFloatsAndTexts) {
  // 10.0 to the power 400 overflows a double to infinity, which is padded like a text.
  EXPECT_EQ(Format("[%8f|%-6e|%+g]", "(** 10.0 400) (- 0 (** 10.0 400)) (** 10.0 400)"), "[     inf|-inf  |+inf]");
  EXPECT_EQ(Format("[%s|%5s|%-5s|%.2s|%5.1s|%05s]", "abc abc abc abc abc abc"),
            "[abc|  abc|abc  |ab|    a|  abc]");
  EXPECT_EQ(Format("[%c|%3c|%-3c|%.5c]", "abc \"x\" y [z]"), "[a|  x|y  |z]");
  // An empty text gives %c no character, and the width 5 then adds no blanks either.
  EXPECT_EQ(Format("[%c|%5c]", "\"\" \"\""), "[|]");
}

// Past the digits a double can have, the library is not asked: the rest
// are zeros, and a width or precision far beyond any buffer is laid out in
// full.
TEST_F(FormatTest, HugePrecisionsAndWidthsAreProducedInFull) {
  // The size is "1." plus 3000 decimals.
  std::string fixed = Format("%.3000f", "1.5");
  ASSERT_EQ(fixed.size(), 3002u);
  EXPECT_EQ(fixed.substr(0, 4), "1.50");
  EXPECT_EQ(fixed.find_first_not_of('0', 3), std::string::npos);

  std::string exponent = Format("%.2000e", "2.0");
  ASSERT_EQ(exponent.size(), 2006u);
  EXPECT_EQ(exponent.substr(exponent.size() - 4), "e+00");

  // The precision counts digits only: the sign, 4998 zeros and 42.
  std::string integer = Format("%.5000d", "-42");
  ASSERT_EQ(integer.size(), 5001u);
  EXPECT_EQ(integer.substr(integer.size() - 3), "042");

  std::string wide = Format("%-100000s|", "x");
  ASSERT_EQ(wide.size(), 100001u);
  EXPECT_EQ(wide.back(), '|');

  EXPECT_EQ(Format("%.3000g", "0.1").size(), Reference("%.3000g", 0.1).size());
}

// Refuses every request of a megabyte or more.
void *RefuseLarge(size_t size) { return (size >= (1u << 20)) ? NULL : malloc(size); }
int GiveUp(size_t) { return TRUE; }

TEST_F(FormatTest, AWidthThatCannotBeAllocatedIsAnOutOfMemoryReport) {
  HEAP_ALLOCATION_FUNCTION previousHeap = SetHeapAllocationFunction(RefuseLarge);
  OUT_OF_MEMORY_FUNCTION previousOut = SetOutOfMemoryFunction(GiveUp);
  // The first two sizes pass the 1048576 bytes RefuseLarge allows; the last width is 2^64 - 1,
  // where adding even one byte would wrap a 64-bit size to 0.
  const char *const controls[] = {"%5000000d", "%.5000000f", "%99999999999999999999999999s", "ab%18446744073709551615c"};
  for (const char *control : controls) {
    // The flag set by one control must not satisfy the check for the next.
    SetEvaluationError(FALSE);
    std::string argument = (control[strlen(control) - 1] == 's' || control[strlen(control) - 1] == 'c') ? "x" : "1";
    EXPECT_EQ(Format(control, argument), "") << control;
    EXPECT_TRUE(GetEvaluationError()) << control;
  }
  // Both hooks outlive the test, so they go back before the last check, which shows that format
  // works again after the refusals.
  SetOutOfMemoryFunction(previousOut);
  SetHeapAllocationFunction(previousHeap);
  SetEvaluationError(FALSE);
  EXPECT_EQ(Format("%5d", "1"), "    1");
}

}  // namespace
