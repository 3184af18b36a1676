// The options report and the engine's one pseudo-random generator, which
// random, seed and the kernel's genrand (the agenda's source) share.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "capture_router.h"
#include "evaluatn.h"
#include "prng.h"
#include "router.h"
#include "strngfun.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// The capture router is installed once for the suite, on the display and error names. The options
// test reads its text back by name, while the random tests need just the started engine.
class MiscTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() {
    capture::StartOnce({InitializeVORLA});
    capture::Install("capture-misc", 100, {WDISPLAY, WERROR});
  }
};

TEST_F(MiscTest, OptionsPrintsEveryLineInOrderAndNamesTheBuild) {
  DATA_OBJECT result;
  ASSERT_TRUE(Eval("(options)", &result));
  // A reference, not a copy: the checks below read the captured text itself, so nothing may print
  // to WDISPLAY before the last of them.
  const std::string &shown = capture::ByName[WDISPLAY];

  const std::string machine = "Machine type: ";
  // The build line varies with compiler and processor, so only its prefix is fixed. ASSERT stops
  // the test here because the split into first line and rest means nothing without it.
  ASSERT_EQ(shown.compare(0, machine.size(), machine), 0) << shown;
  std::string firstLine = shown.substr(0, shown.find('\n'));
#if defined(__clang__)
  // Clang defines __GNUC__ as well, so it has to be tested before the GCC branch.
  EXPECT_NE(firstLine.find("Clang"), std::string::npos) << firstLine;
#elif defined(__GNUC__)
  EXPECT_NE(firstLine.find("GCC " + std::to_string(__GNUC__) + "."), std::string::npos) << firstLine;
#endif
#if defined(__x86_64__)
  EXPECT_NE(firstLine.find("x86-64"), std::string::npos) << firstLine;
#elif defined(__aarch64__)
  EXPECT_NE(firstLine.find("ARM64"), std::string::npos) << firstLine;
#endif

  const std::string rest =
      "ANSI Compiler is ON\n"
      "Defrule construct is ON\n"
      "  Conflict resolution strategies are ON\n"
      "  Dynamic salience is ON\n"
      "  Incremental reset is ON\n"
      "  Logical dependencies (truth maintenance) are ON\n"
      "Defmodule construct is ON\n"
      "Deftemplate construct is ON\n"
      "  Deffacts construct is ON\n"
      "Defglobal construct is ON\n"
      "Deffunction construct is ON\n"
      "Defgeneric/Defmethod constructs are ON\n"
      "  Imperative methods are ON\n"
      "Object System is ON\n"
      "  Definstances construct is ON\n"
      "  Imperative (around/shadowed) message-handlers are ON\n"
      "  Auxiliary (before/after) message-handlers are ON\n"
      "  Instance-set queries are ON\n"
      "  Direct pattern-matching on instances is ON\n"
      "  Binary loading of instances is ON\n"
      "  Binary saving of instances is ON\n"
      "Extended math package is ON\n"
      "Text processing package is ON\n"
      "Help system is ON\n"
      "Bload capability is BLOAD AND BSAVE\n"
      "EMACS Editor is OFF\n"
      "Construct compiler is ON\n"
      "Basic I/O is ON\n"
      "Extended I/O is ON\n"
      "String function package is ON\n"
      "Multifield function package is ON\n"
      "Debugging functions are ON\n"
      "Block memory is OFF\n"
      "Window Interface flag is ON\n"
      "Short link names are OFF\n"
      "Developer flag is OFF\n"
      "Run time module is OFF\n";
  // The + 1 skips the newline that ended the first line. Comparing the whole remainder makes a
  // missing, added or reordered option fail.
  EXPECT_EQ(shown.substr(firstLine.size() + 1), rest);
}

// Evaluates (random) count times. Each call moves the shared generator on, so the order of Draws
// calls matters to the tests.
std::vector<long> Draws(int count) {
  std::vector<long> values;
  DATA_OBJECT result;
  for (int i = 0; i < count; i++) {
    Eval("(random)", &result);
    values.push_back(static_cast<long>(ValueToLong(result.value)));
  }
  return values;
}

TEST_F(MiscTest, SeedReproducesTheSequenceFromItsLow16Bits) {
  DATA_OBJECT result;
  Eval("(seed 7)", &result);
  std::vector<long> first = Draws(50);
  Eval("(seed 65543)", &result);  // 7 + 65536: the same low 16 bits
  EXPECT_EQ(Draws(50), first);
  Eval("(seed 8)", &result);
  // 8 and 7 differ within the low 16 bits, so the sequences must part somewhere in 50 draws.
  EXPECT_NE(Draws(50), first);
}

TEST_F(MiscTest, RandomSpansItsRangeAndSharesTheGeneratorWithGenrand) {
  SeedRandomGenerator(3);
  std::vector<long> values = Draws(20000);
  std::set<long> distinct(values.begin(), values.end());
  long low = 0, high = 0;
  for (long v : values) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    (v < 16384 ? low : high)++;
  }
  // An even spread of 20000 draws over 32768 values gives about 15000 distinct ones and about
  // 10000 in each half. The bounds leave room for chance yet catch a short cycle or a lopsided
  // range.
  EXPECT_GT(distinct.size(), 10000u);
  EXPECT_GT(low, 9000);
  EXPECT_GT(high, 9000);

  // One generator: the kernel's genrand continues the sequence random draws.
  SeedRandomGenerator(11);
  long a = Draws(1)[0];
  long b = genrand();
  SeedRandomGenerator(11);
  // The two ways of drawing have swapped places since the first seeding, yet a still comes first
  // and b second, so both must advance one state.
  EXPECT_EQ(genrand(), a);
  EXPECT_EQ(Draws(1)[0], b);
  genseed(11);
  EXPECT_EQ(Draws(1)[0], a);
}

}  // namespace
