// The construct loader: framing, recovery after a failed construct, stray
// text, load results, progress output, module prefixes, and a load started
// while another load is reading.
#include "construct_fixture.h"

#include <stdlib.h>

using fixture::ConstructTest;
using fixture::LoadText;
using fixture::Output;
using fixture::ThingKind;
using fixture::ThingNames;
using fixture::WriteFile;

namespace {

std::string TempDir()
{
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/vorla-cstrcpsr-XXXXXX";
    dir = mkdtemp(pattern);
  }
  return dir;
}

}  // namespace

TEST_F(ConstructTest, AFailedConstructIsEchoedAndLoadingGoesOn)
{
  std::string file = WriteFile(TempDir() + "/mixed.vrl",
                               "; leading comment\n"
                               "(defthing a 1)\n"
                               "(defthing b 2 bad 3 (nested stuff))\n"
                               "(defthing c 4)\n");
  EXPECT_EQ(Load(file.c_str()), -1);
  EXPECT_EQ(ThingNames(), "MAIN::a MAIN::c ");
  EXPECT_EQ(Errors(),
            "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defthing.\n"
            "\nERROR:\n(defthing MAIN::b\n   2 bad\n");
  EXPECT_EQ(GetFastLoad(), nullptr);

  // The text skipped after a failed construct is not reported; stray text
  // after the next good construct is.
  Output().clear();
  Clear();
  EXPECT_EQ(LoadText("(defthing b bad 1) x (y) (defthing c) z"), FALSE);
  EXPECT_EQ(Errors(),
            "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defthing.\n"
            "\nERROR:\n(defthing MAIN::b\n   bad\n"
            "\n[CSTRCPSR1] Expected the beginning of a construct.\n");
  EXPECT_EQ(ThingNames(), "MAIN::c ");

  Output().clear();
  std::string good = WriteFile(TempDir() + "/good.vrl", "(defthing d)");
  EXPECT_EQ(Load(good.c_str()), 1);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Load((TempDir() + "/missing.vrl").c_str()), 0);
  EXPECT_EQ(Load(TempDir().c_str()), 0);  // a directory
  std::string empty = WriteFile(TempDir() + "/empty.vrl", "");
  EXPECT_EQ(Load(empty.c_str()), 1);
}

// Text that is not a construct is reported once per stretch.
TEST_F(ConstructTest, StrayText)
{
  const std::string expected = "\n[CSTRCPSR1] Expected the beginning of a construct.\n";
  struct {
    const char *text;
    int messages;
    const char *loaded;
  } cases[] = {
      {"foo (defthing r)", 1, "MAIN::r "},
      {"(foo bar baz) (defthing r)", 1, "MAIN::r "},
      {"foo bar 12 \"s\" ) ) (defthing r)", 1, "MAIN::r "},
      {"x (defthing r) y z (defthing s) w", 3, "MAIN::r MAIN::s "},
      {"((defthing r)", 0, "MAIN::r "},
      {"(( 1 (defthing r)", 1, "MAIN::r "},
      {"defthing r", 1, ""},
      {"", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Clear();
    Output().clear();
    EXPECT_EQ(LoadText(c.text), c.messages == 0);
    std::string errors = Errors();
    int messages = 0;
    for (size_t at = errors.find(expected); at != std::string::npos;
         at = errors.find(expected, at + 1)) {
      messages++;
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(errors.size(), expected.size() * (size_t) c.messages);
    EXPECT_EQ(ThingNames(), c.loaded);
  }
}

TEST_F(ConstructTest, ProgressWhileLoading)
{
  SetPrintWhileLoading(TRUE);
  SetCompilationsWatch(TRUE);
  EXPECT_EQ(LoadText("(defthing a) (defmodule M) (defthing a) (defthing M::a)"), TRUE);
  EXPECT_EQ(Dialog(),
            "Defining defthing: a\nDefining defmodule: M\nDefining defthing: a\n"
            "Redefining defthing: a\n");

  Output().clear();
  SetCompilationsWatch(FALSE);
  EXPECT_EQ(LoadText("(defthing b) (defmodule N) (defthing c)"), TRUE);
  EXPECT_EQ(Dialog(), "!+!\n");

  Output().clear();
  SetPrintWhileLoading(FALSE);
  SetCompilationsWatch(TRUE);
  EXPECT_EQ(LoadText("(defthing d)"), TRUE);
  EXPECT_EQ(Dialog(), "");
}

TEST_F(ConstructTest, NamesAndModulePrefixes)
{
  ASSERT_EQ(LoadText("(defthing t) (defmodule A)"), TRUE);
  EXPECT_STREQ(GetConstructPPForm(FindNamedConstruct("MAIN::t", ThingKind())), "(defthing MAIN::t)\n");

  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"(defthing Q::r)", "[PRNTUTIL1] Unable to find defmodule Q.\n"},
      {"(defthing ::r)",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for construct name.\n"},
      {"(defthing A::)",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for construct name.\n"},
      {"(defthing A::b::c)",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for construct name.\n"},
      {"(defthing 12)", "\n[CSTRCPSR2] Missing name for defthing construct\n"},
      {"(defthing)", "\n[CSTRCPSR2] Missing name for defthing construct\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Output().clear();
    EXPECT_EQ(LoadText(c.text), FALSE);
    EXPECT_EQ(Errors().substr(0, Errors().find("\nERROR:\n")), c.message);
  }

  // A prefix makes its module current for the construct and after it.
  SetCurrentModule(FindDefmodule("MAIN"));
  ASSERT_EQ(LoadText("(defthing A::r) (defthing s)"), TRUE);
  EXPECT_EQ(ThingNames(), "MAIN::t A::r A::s ");
}

// The parser runs one level deeper with clean error, halt, return and
// break flags; the caller's halt flag and contexts are back afterwards.
TEST_F(ConstructTest, ParseConstructKeepsTheEvaluationState)
{
  OpenStringSource("pc", "x) y bad)", 0);
  EXPECT_EQ(ParseConstruct("defnothing", "pc"), -1);
  SetHaltExecution(TRUE);
  SetEvaluationError(TRUE);
  ReturnContext = TRUE;
  BreakContext = TRUE;
  EXPECT_EQ(ParseConstruct("defthing", "pc"), FALSE);
  fixture::ParserState seen = fixture::StateSeenByParser();
  EXPECT_FALSE(seen.returnContext);
  EXPECT_FALSE(seen.breakContext);
  EXPECT_FALSE(seen.halt);
  EXPECT_FALSE(seen.evaluationError);
  EXPECT_EQ(seen.depth, 1);
  EXPECT_TRUE(GetHaltExecution());
  EXPECT_TRUE(ReturnContext);
  EXPECT_TRUE(BreakContext);
  EXPECT_FALSE(GetPPBufferStatus());
  EXPECT_EQ(CurrentEvaluationDepth, 0);

  // A parser that fails answers TRUE and still leaves the state as found.
  SetHaltExecution(FALSE);
  EXPECT_EQ(ParseConstruct("defthing", "pc"), TRUE);
  EXPECT_FALSE(GetHaltExecution());
  EXPECT_TRUE(ReturnContext);
  EXPECT_FALSE(GetPPBufferStatus());
  EXPECT_EQ(CurrentEvaluationDepth, 0);
  ReturnContext = FALSE;
  BreakContext = FALSE;
  CloseStringSource("pc");
  EXPECT_EQ(ThingNames(), "MAIN::x ");
}

// A thing whose body names a file loads it while the outer load is still
// reading; the outer file must go on from where it was.
TEST_F(ConstructTest, ALoadInsideALoadResumesTheOuterFile)
{
  std::string inner = WriteFile(TempDir() + "/inner.vrl", "(defthing inner 1) (defthing inner2)");
  std::string outer = WriteFile(TempDir() + "/outer.vrl",
                                "(defthing before)\n(defthing outer x \"" + inner +
                                    "\" tail)\n(defthing after 2)\n");
  EXPECT_EQ(Load(outer.c_str()), 1) << Errors();
  EXPECT_EQ(ThingNames(), "MAIN::before MAIN::inner MAIN::inner2 MAIN::outer MAIN::after ");
  EXPECT_STREQ(GetConstructPPForm(FindNamedConstruct("outer", ThingKind())),
               ("(defthing MAIN::outer\n   x \"" + inner + "\" tail)\n").c_str());
  EXPECT_EQ(GetFastLoad(), nullptr);
}

// The parser that started a load keeps its indentation, whatever the
// constructs of the inner file set it to.
TEST_F(ConstructTest, ALoadKeepsTheIndentationOfItsCaller)
{
  std::string inner = WriteFile(TempDir() + "/indent.vrl", "(defmodule INDENTED)\n");
  SetIndentDepth(7);
  EXPECT_EQ(Load(inner.c_str()), 1) << Errors();
  EXPECT_EQ(GetIndentDepth(), 7);
  SetIndentDepth(0);
}

TEST_F(ConstructTest, AFileThatLoadsItselfStops)
{
  std::string name = TempDir() + "/self.vrl";
  WriteFile(name, "(defthing self x \"" + name + "\")");
  EXPECT_EQ(Load(name.c_str()), 1);
  std::string message = "\n[CSTRCPSR5] Loads are nested too deeply to load file " + name + ".\n";
  EXPECT_EQ(Errors(), message);
  EXPECT_EQ(GetFastLoad(), nullptr);
  EXPECT_EQ(CurrentEvaluationDepth, 0);
}

// A NUL byte in a file is dropped wherever it stands, so everything after it
// loads; a code 3 still stops the scanner, and a file not read to its end
// was not loaded.
TEST_F(ConstructTest, ControlBytesInAFile)
{
  using namespace std::string_literals;
  struct {
    std::string text;
    int result;
    const char *things;
    const char *formOfA;
  } cases[] = {
      {"(defthing a)\0(defthing b)\n(defthing c)\n"s, 1, "MAIN::a MAIN::b MAIN::c ",
       "(defthing MAIN::a)\n"},
      {"(defthing a 1\0" "2)\n\0"s, 1, "MAIN::a ", "(defthing MAIN::a\n   12)\n"},
      {"\0\0(defthing a)"s, 1, "MAIN::a ", "(defthing MAIN::a)\n"},
      {"(defthing a)\x03(defthing b)\n(defthing c)\n"s, -1, "MAIN::a ", "(defthing MAIN::a)\n"},
  };
  for (const auto &c : cases) {
    Clear();
    Output().clear();
    std::string file = WriteFile(TempDir() + "/control.vrl", c.text);
    EXPECT_EQ(Load(file.c_str()), c.result) << c.things;
    EXPECT_EQ(ThingNames(), c.things);
    EXPECT_STREQ(GetConstructPPForm(FindNamedConstruct("a", ThingKind())), c.formOfA);
    EXPECT_EQ(Errors(), "");
  }
}

namespace {

// A front end's periodic function that halts, as an interrupt at the
// terminal does, when it is called for the given time.
int PeriodicCalls = 0;
int InterruptAtCall = 0;
void InterruptingPeriodicFunction()
{
  if (++PeriodicCalls == InterruptAtCall) SetHaltExecution(TRUE);
}

}  // namespace

// The loader gives the front end its chance between constructs: a halt
// from there stops the load before the next construct, prints nothing and
// answers that the file was not loaded. A halt that arrives while a
// construct is parsed (here during a load the construct starts) outlives
// the parse and stops the outer load after that construct.
TEST_F(ConstructTest, AnInterruptStopsTheLoadBetweenConstructs)
{
  std::string inner = WriteFile(TempDir() + "/inner-halted.vrl", "(defthing i1) (defthing i2)");
  std::string three = WriteFile(TempDir() + "/three.vrl", "(defthing a) (defthing b) (defthing c)");
  std::string nested = WriteFile(TempDir() + "/nested-halted.vrl",
                                 "(defthing before)\n(defthing outer x \"" + inner +
                                     "\")\n(defthing after)\n");
  struct {
    std::string file;
    int interruptAt;
    int result;
    const char *things;
  } cases[] = {
      {three, 1, -1, "MAIN::a "},
      {three, 2, -1, "MAIN::a MAIN::b "},
      {three, 4, 1, "MAIN::a MAIN::b MAIN::c "},
      {nested, 2, -1, "MAIN::before MAIN::i1 MAIN::outer "},
  };
  AddPeriodicFunction("test-interrupt", InterruptingPeriodicFunction, 0);
  for (const auto &c : cases) {
    Clear();
    Output().clear();
    PeriodicCalls = 0;
    InterruptAtCall = c.interruptAt;
    EXPECT_EQ(Load(c.file.c_str()), c.result) << c.file << " halted at call " << c.interruptAt;
    EXPECT_EQ(ThingNames(), c.things);
    EXPECT_EQ(Output()[WERROR] + Output()[WDIALOG], "");
    EXPECT_EQ(GetFastLoad(), nullptr);
    SetHaltExecution(FALSE);
  }
  RemovePeriodicFunction("test-interrupt");

  // A halt raised by an error inside a construct is not an interrupt: the
  // construct fails and loading goes on.
  Clear();
  Output().clear();
  EXPECT_EQ(LoadText("(defthing a bad) (defthing b)"), FALSE);
  EXPECT_EQ(ThingNames(), "MAIN::b ");
  EXPECT_FALSE(GetHaltExecution());
}
