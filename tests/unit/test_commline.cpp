// The completeness test of the command line, the command string's editing
// operations, and the routing of commands: constants, errors, calls, and
// commands routed while another command is being parsed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>

#include "capture_router.h"
#include "commline.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "filecom.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

struct CompletionCase {
  const char *text;
  int expected;
};

// Each row is one input as typed so far and the answer it must give.
const CompletionCase CompletionCases[] = {
    {"", 0},
    {"\n", 0},
    {"   \t\f\n", 0},
    {"(foo\n", 0},
    {"(foo)", 0},
    {"(foo)\n", 1},
    {"(foo)\r", 1},
    {"abc\n", 1},
    {"abc", 0},
    {"  abc  def\n", 1},
    {")\n", -1},
    {") abc\n", -1},
    {")(foo)\n", -1},
    {"(foo))\n", 1},
    {"(a) (b\n", 1},
    {"(a (b) c)\n", 1},
    {"(a (b) c\n", 0},
    // Strings: a newline inside a string does not complete the command.
    {"(printout t \"line one\nline two\")", 0},
    {"(printout t \"line one\nline two\")\n", 1},
    {"(printout t \"unterminated\n", 0},
    {"\"a\\\"b\"\n", 1},
    {"\"a\\\"b\n", 0},
    {"\"ends in a backslash\\", 0},
    {"\"str\"", 0},
    // Comments.
    {"(foo) ; note\n", 1},
    {"(foo) ; note", 0},
    {"; only a comment\n", 0},
    {"; comment\n(foo)\n", 1},
    {"(foo ; comment with ) inside\n", 0},
    {"(foo ; comment\n)\n", 1},
    // A comment swallows its own line end, so an unmatched ")" before it
    // waits for the next line.
    {") ; comment\n", 0},
    {") ; comment\n\n", -1},
    {") ; comment\r\n", -1},
    {"(foo) ; note\r\n", 1},
    // An escaped line end inside a string is part of the string.
    {"(a \"\\\n\")\n", 1},
    {"(a \"\\\n", 0},
    {"\"str\"\n", 1},
    // Characters outside the printable range begin nothing.
    {"\x01\x02\n", 0},
    {"\x80\xff\n", 0},
};

class CompleteCommandTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CompleteCommandTest, AnswersAsTheScanRules) {
  const CompletionCase &c = GetParam();
  EXPECT_EQ(CompleteCommand(c.text), c.expected) << "input: \"" << c.text << "\"";
}

// The same texts arriving a character at a time, as typed or read from a
// batch file: a scan carried on over each longer prefix answers what a
// fresh scan of that prefix answers, and then keeps its answer.
TEST_P(CompleteCommandTest, AScanCarriedOnAnswersAsAFreshOne) {
  const CompletionCase &c = GetParam();
  const std::string text = c.text;
  struct commandScan scan;
  ResetCommandScan(&scan);
  for (size_t length = 1; length <= text.size(); length++) {
    const std::string prefix = text.substr(0, length);
    EXPECT_EQ(CompleteCommandFrom(&scan, prefix.c_str()), CompleteCommand(prefix.c_str()))
        << "input: \"" << c.text << "\" up to " << length;
  }
  EXPECT_EQ(CompleteCommandFrom(&scan, c.text), c.expected) << "input: \"" << c.text << "\"";
  const std::string longer = text + "\n(more)\n";
  EXPECT_EQ(CompleteCommandFrom(&scan, longer.c_str()), CompleteCommand(longer.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Table, CompleteCommandTest, ::testing::ValuesIn(CompletionCases));

// Each character is scanned once: a scan goes on from where it stopped and
// never looks at the part of the text it has already read.
TEST(CompleteCommand, AScanGoesOnFromWhereItStopped) {
  struct commandScan scan;
  ResetCommandScan(&scan);
  EXPECT_EQ(CompleteCommandFrom(&scan, "(a \"b\nc"), 0);
  EXPECT_EQ(scan.position, 7u);
  EXPECT_EQ(scan.depth, 1);
  // Only the new end is read: the quote closes the string and the ")" the
  // command, whatever now stands in the first seven characters (read from
  // the start, this text opens a string and is incomplete).
  const char *grown = "       \")\n";
  EXPECT_EQ(CompleteCommandFrom(&scan, grown), 1);
  EXPECT_EQ(CompleteCommand(grown), 0);
  EXPECT_EQ(CompleteCommandFrom(&scan, NULL), 0);

  ResetCommandScan(&scan);
  EXPECT_EQ(CompleteCommandFrom(&scan, ")"), 0);
  EXPECT_EQ(CompleteCommandFrom(&scan, ")\n"), -1);
  ResetCommandScan(&scan);
  EXPECT_EQ(CompleteCommandFrom(&scan, "(x)\n"), 1);
}

TEST(CompleteCommand, NullTextIsIncomplete) { EXPECT_EQ(CompleteCommand(NULL), 0); }

// Output of every standard logical name, captured by a router that outranks
// all others.
std::string &Output = capture::Text;

// A function with its own parser that routes a whole command while the
// outer command is still being parsed, then reads the rest of its own call.
std::string InnerRoutedAnswer;
std::string OuterArgument;

struct expr *RoutingParser(struct expr *top, const char *logicalName) {
  InnerRoutedAnswer = std::to_string(RouteCommand("(+ 40 2)", TRUE));
  struct token theToken;
  GetToken(logicalName, &theToken);
  OuterArgument = (theToken.type == SYMBOL) ? ValueToString(theToken.value) : "<not a symbol>";
  GetToken(logicalName, &theToken);
  if (theToken.type != RIGHT_PAREN) return NULL;
  return top;
}

int RoutingFunction(void) { return TRUE; }

void DefineRoutingFunction()
{
  DefineFunction2("route-inside", 'b', PTIF RoutingFunction, "RoutingFunction", NULL);
  AddFunctionParser("route-inside", RoutingParser);
}

class RouteCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    capture::StartOnce({InitializeVORLA, DefineRoutingFunction});
    capture::Install("capture", 100, {"stdout", "werror", "wvorla", "wdialog", "wwarning", "wdisplay"});
  }
  void SetUp() override { Output.clear(); }
};

TEST_F(RouteCommandTest, ConstantsEchoTheirFirstToken) {
  struct Case {
    const char *command;
    const char *printed;
  } cases[] = {
      {"3.5\n", "3.5\n"},   {"1.\n", "1.0\n"},       {"1e5\n", "100000.0\n"},
      {"007\n", "7\n"},     {"abc def\n", "abc\n"},  {"\"a\\\"b\"\n", "\"a\"b\"\n"},
      {"[i1]\n", "[i1]\n"},
  };
  for (const Case &c : cases) {
    Output.clear();
    EXPECT_EQ(RouteCommand(c.command, TRUE), TRUE) << c.command;
    EXPECT_EQ(Output, c.printed) << c.command;
  }
  Output.clear();
  EXPECT_EQ(RouteCommand("42\n", FALSE), TRUE);
  EXPECT_EQ(Output, "");
}

TEST_F(RouteCommandTest, ReportsCommandsItCannotRoute) {
  struct Case {
    const char *command;
    const char *printed;
  } cases[] = {
      {")\n", "[COMMLINE1] Expected a '(', constant, or global variable\n"},
      {"(42)\n", "[COMMLINE2] Expected a command.\n"},
      {"(\"s\")\n", "[COMMLINE2] Expected a command.\n"},
  };
  for (const Case &c : cases) {
    Output.clear();
    EXPECT_EQ(RouteCommand(c.command, TRUE), FALSE) << c.command;
    EXPECT_EQ(Output, c.printed) << c.command;
  }
  EXPECT_EQ(RouteCommand(NULL, TRUE), FALSE);
}

TEST_F(RouteCommandTest, EvaluatesCallsAndPrintsTheirValue) {
  EXPECT_EQ(RouteCommand("(+ 1 2)\n", TRUE), TRUE);
  EXPECT_EQ(Output, "3\n");
  Output.clear();
  EXPECT_EQ(RouteCommand("(+ 1 2)\n", FALSE), TRUE);
  EXPECT_EQ(Output, "");
  EXPECT_EQ(EvaluatingTopLevelCommand, FALSE);
  EXPECT_EQ(TopLevelCommand(), FALSE);
}

TEST_F(RouteCommandTest, RefusesWhenItsSourceCannotBeOpened) {
  ASSERT_EQ(OpenStringSource("command", "(+ 5 5)", 0), TRUE);
  EXPECT_EQ(RouteCommand("(+ 1 2)\n", TRUE), FALSE);
  EXPECT_NE(Output.find("[COMMLINE3]"), std::string::npos) << Output;
  EXPECT_EQ(Output.find("3\n"), std::string::npos) << Output;
  CloseStringSource("command");
}

TEST_F(RouteCommandTest, NestedCommandDoesNotReadTheOuterText) {
  InnerRoutedAnswer.clear();
  OuterArgument.clear();
  EXPECT_EQ(RouteCommand("(route-inside outer-word)\n", TRUE), TRUE);
  EXPECT_EQ(InnerRoutedAnswer, "1");
  EXPECT_EQ(OuterArgument, "outer-word");
  EXPECT_EQ(Output, "42\nTRUE\n");
}

// An event function that plays the part of the user at the terminal: each
// call takes one step of a script. '\x01' interrupts (sets the halt flag as
// the front end's halt command does), '\x02' starts a batch file, any other
// character is typed. At the end of the script it ends the program with 0
// when the loop printed what it should and never asked for input while the
// batch file still had some, else with 1.
std::string LoopScript;
size_t LoopStep = 0;
std::string LoopBatchFile;
std::string LoopExpected;
bool AskedDuringBatch = false;

int ScriptedEvent(void) {
  if (BatchActive()) AskedDuringBatch = true;
  if (LoopStep >= LoopScript.size()) {
    bool ok = (Output == LoopExpected) && !AskedDuringBatch;
    if (!ok) fprintf(stderr, "printed:\n%s\nasked during batch: %d\n", Output.c_str(), AskedDuringBatch);
    ExitVORLA(ok ? 0 : 1);
    return TRUE;
  }
  char c = LoopScript[LoopStep++];
  if (c == '\x01') {
    SetHaltExecution(TRUE);
  } else if (c == '\x02') {
    OpenBatch(LoopBatchFile.c_str(), FALSE);
  } else {
    ExpandCommandString(c);
  }
  return TRUE;
}

TEST_F(RouteCommandTest, CommandLoopPromptsInterruptsAndReadsBatchInputFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LoopBatchFile = std::string(::testing::TempDir()) + "vorla_loop_batch.txt";
  {
    std::ofstream batch(LoopBatchFile, std::ios::binary);
    batch << "(* 2 4)\n\"x\"\n";
  }
  // A half-typed call is dropped by the interrupt; a complete one is
  // evaluated; then the batch file's commands run, echoed, before the
  // terminal is asked again.
  LoopScript = "(+ 1 \x01(+ 2 3)\n\x02" "abc\n";
  LoopExpected =
      "         Fuzzy VORLA (V6.04B 04/01/2000)\n"
      "VORLA> \nVORLA> 5\n"
      "VORLA> (* 2 4)\n8\n"
      "VORLA> \"x\"\n\"x\"\n"
      "VORLA> abc\n"
      "VORLA> ";
  EXPECT_EXIT(
      {
        Output.clear();
        SetEventFunction(ScriptedEvent);
        CommandLoop();
      },
      ::testing::ExitedWithCode(0), "");
  remove(LoopBatchFile.c_str());
}

// Backspaces that take back characters the completeness scan has read make
// it start over: "(a" scanned up to its line end, then edited down to "(",
// is completed by ")" as "()" and routed.
TEST_F(RouteCommandTest, CommandLoopScansAgainAfterBackspacesIntoScannedText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LoopScript = "(a\n\b\b)\n(+ 1 2)\n";
  LoopExpected =
      "         Fuzzy VORLA (V6.04B 04/01/2000)\n"
      "VORLA> [COMMLINE2] Expected a command.\n"
      "VORLA> 3\n"
      "VORLA> ";
  EXPECT_EXIT(
      {
        Output.clear();
        SetEventFunction(ScriptedEvent);
        CommandLoop();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RouteCommandTest, CommandStringEditing) {
  FlushCommandString();
  EXPECT_EQ(GetCommandString(), nullptr);
  EXPECT_EQ(VORLAInputCount, 0);

  EXPECT_EQ(ExpandCommandString('a'), TRUE);
  EXPECT_EQ(ExpandCommandString('b'), TRUE);
  EXPECT_STREQ(GetCommandString(), "ab");
  EXPECT_EQ(ExpandCommandString('\b'), TRUE);
  EXPECT_STREQ(GetCommandString(), "a");
  EXPECT_EQ(ExpandCommandString('\b'), TRUE);
  EXPECT_EQ(ExpandCommandString('\b'), FALSE);
  EXPECT_EQ(VORLAInputCount, 0);

  SetCommandString("(+ 1");
  EXPECT_EQ(VORLAInputCount, 4);
  AppendCommandString(" 2)\n");
  EXPECT_STREQ(GetCommandString(), "(+ 1 2)\n");
  EXPECT_EQ(VORLAInputCount, 8);
  EXPECT_EQ(CompleteCommand(GetCommandString()), 1);

  // A NUL byte in the input is dropped: kept, it would hide everything
  // typed after it and no command could complete again.
  FlushCommandString();
  for (char c : std::string("(+ 1\0 2)\n", 9)) ExpandCommandString(c);
  EXPECT_STREQ(GetCommandString(), "(+ 1 2)\n");
  EXPECT_EQ(VORLAInputCount, 8);
  EXPECT_EQ(CompleteCommand(GetCommandString()), 1);

  // Growing well past the first block keeps every character.
  FlushCommandString();
  std::string expected;
  for (int i = 0; i < 500; i++) {
    char c = static_cast<char>('a' + i % 26);
    ExpandCommandString(c);
    expected += c;
  }
  EXPECT_EQ(std::string(GetCommandString()), expected);
  EXPECT_EQ(VORLAInputCount, 500);
  FlushCommandString();
}

}  // namespace
