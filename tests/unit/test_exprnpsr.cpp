// The expression parser: call trees and their pretty-print text, the
// EXPRNPSR errors and the argument checks against restriction strings
// (with static constraint checking on and off), sequence-expansion
// rewriting, special parsers and return/break contexts, action groups, and
// constant argument lists of external calls. Failed parses must leave no
// nodes behind.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "capture_router.h"
#include "commline.h"
#include "constrnt.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "memory.h"
#include "pprint.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

std::string &Messages = capture::Text;

int NeverCalled(void) { return 0; }

const char *Source = "exprnpsr-test";

// What the special parser saw of the return context when it was called.
int ContextSeenBySpecialParser = -1;

// Reads plain constants up to ")", as a function with its own syntax does;
// the symbol "fail" makes it refuse.
struct expr *SpecialParser(struct expr *top, const char *logicalName)
{
  ContextSeenBySpecialParser = ReturnContext;
  struct expr *last = NULL;
  struct token t;
  for (GetToken(logicalName, &t); t.type != RIGHT_PAREN; GetToken(logicalName, &t)) {
    if ((t.type == STOP_TOKEN) ||
        ((t.type == SYMBOL) && (strcmp(ValueToString(t.value), "fail") == 0))) {
      ReturnExpression(top);
      return NULL;
    }
    struct expr *arg = GenConstant(t.type, t.value);
    if (last == NULL) top->argList = arg;
    else last->nextArg = arg;
    last = arg;
  }
  return top;
}

std::string Tree(struct expr *chain);

std::string Node(struct expr *e)
{
  char buffer[64];
  switch (e->type) {
  case FUNCTION_CALL: {
    std::string text = "(";
    text += ValueToString(ExpressionFunctionCallName(e));
    for (struct expr *arg = e->argList; arg != NULL; arg = arg->nextArg) {
      text += ' ';
      text += Node(arg);
    }
    return text + ")";
  }
  case SYMBOL:
    return ValueToString(e->value);
  case STRING:
    return "\"" + std::string(ValueToString(e->value)) + "\"";
  case INSTANCE_NAME:
    return "[" + std::string(ValueToString(e->value)) + "]";
  case INTEGER:
    return std::to_string(ValueToLong(e->value));
  case FLOAT:
    snprintf(buffer, sizeof(buffer), "%g", ValueToDouble(e->value));
    return std::string(buffer) + "f";
  case SINGLEFIELD_VARIABLE:
    return "?" + std::string(ValueToString(e->value));
  case MULTIFIELD_VARIABLE:
    return "$?" + std::string(ValueToString(e->value));
  case GLOBAL_VARIABLE:
    return "?*" + std::string(ValueToString(e->value)) + "*";
  case MULTIFIELD_GLOBAL_VARIABLE:
    return "$?*" + std::string(ValueToString(e->value)) + "*";
  default:
    return "<type " + std::to_string(e->type) + ">";
  }
}

std::string Tree(struct expr *chain)
{
  if (chain == NULL) return "<none>";
  std::string text;
  for (struct expr *e = chain; e != NULL; e = e->nextArg) {
    if (!text.empty()) text += " ";
    text += Node(e);
  }
  return text;
}

// Parses one call from the text with Function0Parse; answers its tree and
// frees it.
std::string ParseCall(const std::string &text)
{
  EXPECT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
  struct expr *top = Function0Parse(Source);
  CloseStringSource(Source);
  ClearTheUnToken();
  std::string result = Tree(top);
  ReturnExpression(top);
  return result;
}

// The message capture and the functions the parses call, once per program.
void DefineTestFunctions()
{
  capture::Install("capture", 100, {WERROR, WWARNING});
  DefineFunction2("two-args", 'b', PTIF NeverCalled, "NeverCalled", "22");
  DefineFunction2("num-fn", 'd', PTIF NeverCalled, "NeverCalled", "11n");
  DefineFunction2("any-fn", 'u', PTIF NeverCalled, "NeverCalled", NULL);
  DefineFunction2("noseq", 'u', PTIF NeverCalled, "NeverCalled", NULL);
  FuncSeqOvlFlags("noseq", FALSE, FALSE);
  DefineFunction2("special", 'u', PTIF NeverCalled, "NeverCalled", NULL);
  AddFunctionParser("special", SpecialParser);
  if (FindFunction("expand$") == NULL) {
    DefineFunction2("expand$", 'u', PTIF NeverCalled, "NeverCalled", "11m");
  }
  if (FindFunction("(expansion-call)") == NULL) {
    DefineFunction2("(expansion-call)", 'u', PTIF NeverCalled, "NeverCalled", NULL);
  }
}

class ExprnpsrTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { capture::StartOnce({InitializeVORLA, DefineTestFunctions}); }
  void SetUp() override
  {
    Messages.clear();
    SetSequenceOperatorRecognition(FALSE);
    SetStaticConstraintChecking(TRUE);
    SetPPBufferStatus(FALSE);
    FlushPPBuffer();
    SetIndentDepth(0);
    ReturnContext = FALSE;
    BreakContext = FALSE;
  }
  void TearDown() override
  {
    SetSequenceOperatorRecognition(FALSE);
    SetStaticConstraintChecking(TRUE);
  }
};

TEST_F(ExprnpsrTest, CallsAndNestedCallsBuildTrees)
{
  struct Case {
    const char *text;
    const char *tree;
  };
  const Case cases[] = {
      {"(any-fn)", "(any-fn)"},
      {"(two-args 1 2)", "(two-args 1 2)"},
      {"(any-fn a \"s\" 2.5 [i] ?x ?*g*)", "(any-fn a \"s\" 2.5f [i] ?x ?*g*)"},
      {"(any-fn (two-args a b) (any-fn (num-fn 3)) c)",
       "(any-fn (two-args a b) (any-fn (num-fn 3)) c)"},
      {"  ( any-fn\n  x ;comment\n )", "(any-fn x)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ParseCall(c.text), c.tree) << c.text;
  }
  EXPECT_EQ(Messages, "");
}

TEST_F(ExprnpsrTest, StoredTextHasNoBlankBeforeClosingParentheses)
{
  SetPPBufferStatus(TRUE);
  EXPECT_EQ(ParseCall("(any-fn   a  (two-args 1   2 )  (any-fn) )"),
            "(any-fn a (two-args 1 2) (any-fn))");
  EXPECT_STREQ(GetPPBuffer(), "(any-fn a (two-args 1 2) (any-fn))");
}

TEST_F(ExprnpsrTest, ParseErrorsAreReportedAndLeaveNothingBuilt)
{
  struct Case {
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      {"any-fn", "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for function calls.\n"},
      {"(1 2)", "\n[EXPRNPSR1] A function name must be a symbol\n"},
      {"(\"any-fn\")", "\n[EXPRNPSR1] A function name must be a symbol\n"},
      {"(any-fn ?)", "\n[EXPRNPSR2] Expected a constant, variable, or expression.\n"},
      {"(any-fn a & b)", "\n[EXPRNPSR2] Expected a constant, variable, or expression.\n"},
      {"(any-fn a b", "\n[EXPRNPSR2] Expected a constant, variable, or expression.\n"},
      {"(no-such-function 1)", "\n[EXPRNPSR3] Missing function declaration for no-such-function.\n"},
      {"(any-fn a (any-fn b (nowhere)) c)",
       "\n[EXPRNPSR3] Missing function declaration for nowhere.\n"},
      {"(any-fn (1))", "\n[EXPRNPSR1] A function name must be a symbol\n"},
      {"(MAIN::any-fn 1)", "\n[MODULDEF1] Illegal use of the module specifier.\n"},
      {"(two-args 1)", "[ARGACCES4] Function two-args expected exactly 2 argument(s)\n"},
      {"(any-fn (two-args 1 2 3))", "[ARGACCES4] Function two-args expected exactly 2 argument(s)\n"},
      {"(num-fn abc)", "[ARGACCES5] Function num-fn expected argument #1 to be of type integer or float\n"},
      {"(special a fail)", ""},
  };
  for (const Case &c : cases) {
    Messages.clear();
    EXPECT_EQ(ParseCall(c.text), "<none>") << c.text;
    EXPECT_EQ(Messages, c.message) << c.text;
  }

  // Parsing each failing text again and again takes no further memory: the
  // nodes built before each error go back to the pools.
  for (const Case &c : cases) ParseCall(c.text);
  long used = MemUsed();
  for (int round = 0; round < 200; round++) {
    for (const Case &c : cases) ParseCall(c.text);
  }
  EXPECT_EQ(MemUsed(), used);
}

TEST_F(ExprnpsrTest, StaticCheckingOffLeavesArgumentChecksToRunTime)
{
  SetStaticConstraintChecking(FALSE);
  EXPECT_EQ(ParseCall("(two-args)"), "(two-args)");
  EXPECT_EQ(ParseCall("(num-fn abc)"), "(num-fn abc)");
  EXPECT_EQ(Messages, "");
}

TEST_F(ExprnpsrTest, RestrictionStringsBoundCountsAndTypes)
{
  struct Case {
    const char *call;
    const char *restrictions;
    const char *message;
  };
  const Case cases[] = {
      // No string, or one that does not open with two counts: no check.
      {"(any-fn)", NULL, ""},
      {"(any-fn)", "a2", ""},
      {"(any-fn 1 2 3)", "2a", ""},
      {"(any-fn)", "2", ""},
      {"(any-fn a)", "22", "[ARGACCES4] Function f expected exactly 2 argument(s)\n"},
      {"(any-fn a b c)", "22", "[ARGACCES4] Function f expected exactly 2 argument(s)\n"},
      {"(any-fn a b)", "22", ""},
      {"(any-fn a)", "2*", "[ARGACCES4] Function f expected at least 2 argument(s)\n"},
      {"(any-fn a b c d e f g)", "2*", ""},
      {"(any-fn a b)", "*1", "[ARGACCES4] Function f expected no more than 1 argument(s)\n"},
      {"(any-fn)", "*1", ""},
      {"(any-fn)", "13", "[ARGACCES4] Function f expected at least 1 argument(s)\n"},
      {"(any-fn a b c d)", "13", "[ARGACCES4] Function f expected no more than 3 argument(s)\n"},
      {"(any-fn a b c)", "**", ""},
      // The default letter covers arguments past the listed ones.
      {"(any-fn \"a\" b)", "**s", "[ARGACCES5] Function f expected argument #2 to be of type string\n"},
      {"(any-fn \"a\" \"b\")", "**s", ""},
      {"(any-fn 1 abc)", "***n", ""},
      {"(any-fn abc)", "***n", "[ARGACCES5] Function f expected argument #1 to be of type integer or float\n"},
      // A "*" in an argument's place stands for the default letter.
      {"(any-fn 1 \"x\" 2)", "**n*s", ""},
      {"(any-fn a \"x\" 2)", "**n*s", "[ARGACCES5] Function f expected argument #1 to be of type integer or float\n"},
      {"(any-fn 1 \"x\" abc)", "**n*s", "[ARGACCES5] Function f expected argument #3 to be of type integer or float\n"},
      {"(any-fn 1 x)", "**n*s", "[ARGACCES5] Function f expected argument #2 to be of type string\n"},
      // Only arguments that can never fit are refused: a variable might.
      {"(any-fn ?x ?*y*)", "22nn", ""},
      // A call is judged by the type its function returns.
      {"(any-fn (two-args 1 2))", "11n", "[ARGACCES5] Function f expected argument #1 to be of type integer or float\n"},
      {"(any-fn (num-fn 1))", "11n", ""},
  };
  SetStaticConstraintChecking(FALSE);
  for (const Case &c : cases) {
    std::string text = c.call;
    ASSERT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
    struct expr *top = Function0Parse(Source);
    CloseStringSource(Source);
    ASSERT_NE(top, nullptr) << c.call;
    Messages.clear();
    int violated = CheckExpressionAgainstRestrictions(top, c.restrictions, "f");
    EXPECT_EQ(violated, (c.message[0] != '\0') ? TRUE : FALSE)
        << c.call << " " << (c.restrictions ? c.restrictions : "none");
    EXPECT_EQ(Messages, c.message) << c.call << " " << (c.restrictions ? c.restrictions : "none");
    ReturnExpression(top);
  }
}

TEST_F(ExprnpsrTest, NestingBeyondTheLimitIsRefusedWithoutRunningTheStackOut)
{
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; i++) text += "(any-fn ";
    text += "x";
    for (int i = 0; i < levels; i++) text += ")";
    return text;
  };
  const std::string limit = nested(1000);
  ASSERT_TRUE(OpenTextSource(Source, limit.data(), 0, limit.size()));
  struct expr *top = Function0Parse(Source);
  CloseStringSource(Source);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(ExpressionSize(top), 1001);
  ReturnExpression(top);
  EXPECT_EQ(Messages, "");

  // One level more, and far more, are refused; the levels already built go
  // back to the pools and the next call parses normally.
  for (int levels : {1001, 200000}) {
    const std::string deep = nested(levels);
    ParseCall(deep);
    long used = MemUsed();
    Messages.clear();
    EXPECT_EQ(ParseCall(deep), "<none>") << levels;
    EXPECT_EQ(Messages, "\n[EXPRNPSR8] Function calls are nested more than 1000 levels deep.\n");
    EXPECT_EQ(MemUsed(), used);
    EXPECT_EQ(ParseCall("(two-args (any-fn) 2)"), "(two-args (any-fn) 2)");
  }
}

TEST_F(ExprnpsrTest, SequenceExpansionArgumentsAreRewritten)
{
  // Off (the start-up setting): $?x is read as ?x.
  EXPECT_FALSE(GetSequenceOperatorRecognition());
  EXPECT_EQ(ParseCall("(any-fn $?x)"), "(any-fn ?x)");
  EXPECT_EQ(ParseCall("(noseq $?x)"), "(noseq ?x)");

  EXPECT_EQ(SetSequenceOperatorRecognition(TRUE), FALSE);
  EXPECT_EQ(GetSequenceOperatorRecognition(), TRUE);
  struct Case {
    const char *text;
    const char *tree;
  };
  const Case cases[] = {
      {"(any-fn a $?x)", "((expansion-call) (any-fn a (expand$ ?x)))"},
      {"(any-fn $?x b $?y)", "((expansion-call) (any-fn (expand$ ?x) b (expand$ ?y)))"},
      {"(any-fn $?*g*)", "((expansion-call) (any-fn (expand$ ?*g*)))"},
      {"(any-fn (expand$ ?x))", "((expansion-call) (any-fn (expand$ ?x)))"},
      // Each call is wrapped once, at its own level.
      {"(any-fn (any-fn $?x) c)", "(any-fn ((expansion-call) (any-fn (expand$ ?x))) c)"},
      {"(any-fn $?a (any-fn $?b))",
       "((expansion-call) (any-fn (expand$ ?a) ((expansion-call) (any-fn (expand$ ?b)))))"},
      // Counts of a rewritten call are checked when it runs.
      {"(two-args $?x)", "((expansion-call) (two-args (expand$ ?x)))"},
      // A function with its own parser is rewritten too.
      {"(special a $?x)", "((expansion-call) (special a (expand$ ?x)))"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ParseCall(c.text), c.tree) << c.text;
  }
  EXPECT_EQ(Messages, "");

  EXPECT_EQ(ParseCall("(noseq a $?x)"), "<none>");
  EXPECT_EQ(Messages, "[EXPRNPSR4] $ Sequence operator not a valid argument for noseq.\n");
  Messages.clear();
  EXPECT_EQ(ParseCall("(any-fn (noseq $?*g*))"), "<none>");
  EXPECT_EQ(Messages, "[EXPRNPSR4] $ Sequence operator not a valid argument for noseq.\n");
}

TEST_F(ExprnpsrTest, CallsNeverAllowReturnOrBreakOfTheirOwn)
{
  ReturnContext = TRUE;
  BreakContext = TRUE;
  ContextSeenBySpecialParser = -1;
  EXPECT_EQ(ParseCall("(special 1 2)"), "(special 1 2)");
  EXPECT_EQ(ContextSeenBySpecialParser, FALSE);
  EXPECT_EQ(ReturnContext, TRUE);
  EXPECT_EQ(BreakContext, TRUE);

  // Restored on error paths as well.
  EXPECT_EQ(ParseCall("(special fail)"), "<none>");
  EXPECT_EQ(ParseCall("(any-fn (nowhere))"), "<none>");
  EXPECT_EQ(ReturnContext, TRUE);
  EXPECT_EQ(BreakContext, TRUE);
  EXPECT_EQ(svContexts, nullptr);

  PushRtnBrkContexts();
  ReturnContext = FALSE;
  BreakContext = TRUE;
  PushRtnBrkContexts();
  BreakContext = FALSE;
  PopRtnBrkContexts();
  EXPECT_EQ(ReturnContext, FALSE);
  EXPECT_EQ(BreakContext, TRUE);
  PopRtnBrkContexts();
  EXPECT_EQ(ReturnContext, TRUE);
  EXPECT_EQ(BreakContext, TRUE);
  EXPECT_EQ(svContexts, nullptr);
}

TEST_F(ExprnpsrTest, ArgumentParseAndParseAtomOrExpression)
{
  const std::string text = "a (any-fn 1) ) &";
  ASSERT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
  int error = -1;
  struct expr *e = ArgumentParse(Source, &error);
  EXPECT_EQ(error, FALSE);
  EXPECT_EQ(Tree(e), "a");
  ReturnExpression(e);
  e = ArgumentParse(Source, &error);
  EXPECT_EQ(error, FALSE);
  EXPECT_EQ(Tree(e), "(any-fn 1)");
  ReturnExpression(e);
  // ")" ends the arguments without an error.
  EXPECT_EQ(ArgumentParse(Source, &error), nullptr);
  EXPECT_EQ(error, FALSE);
  EXPECT_EQ(ArgumentParse(Source, &error), nullptr);
  EXPECT_EQ(error, TRUE);
  EXPECT_EQ(Messages, "\n[EXPRNPSR2] Expected a constant, variable, or expression.\n");
  CloseStringSource(Source);

  // ParseAtomOrExpression starts from a given token, and ")" is an error.
  Messages.clear();
  const std::string more = "(any-fn ?v) ) x";
  ASSERT_TRUE(OpenTextSource(Source, more.data(), 0, more.size()));
  e = ParseAtomOrExpression(Source, NULL);
  EXPECT_EQ(Tree(e), "(any-fn ?v)");
  ReturnExpression(e);
  EXPECT_EQ(ParseAtomOrExpression(Source, NULL), nullptr);
  EXPECT_EQ(Messages, "\n[EXPRNPSR2] Expected a constant, variable, or expression.\n");
  struct token given;
  GetToken(Source, &given);
  e = ParseAtomOrExpression(Source, &given);
  EXPECT_EQ(Tree(e), "x");
  ReturnExpression(e);
  CloseStringSource(Source);
}

TEST_F(ExprnpsrTest, GroupActionsCollectsUntilEndWordOrParenthesis)
{
  SetSequenceOperatorRecognition(TRUE);
  struct token t;

  // Up to the end word: no rewriting yet, the end word left in the token.
  const std::string first = "a (any-fn 1) $?x then b";
  ASSERT_TRUE(OpenTextSource(Source, first.data(), 0, first.size()));
  struct expr *group = GroupActions(Source, &t, TRUE, "then");
  EXPECT_EQ(Tree(group), "(progn a (any-fn 1) $?x)");
  EXPECT_EQ(t.type, SYMBOL);
  EXPECT_STREQ(ValueToString(t.value), "then");
  ReturnExpression(group);
  CloseStringSource(Source);

  // Up to the closing parenthesis, starting from a token already read,
  // with the actions laid out one per line. A sequence expansion inside an
  // action is rewritten there.
  const std::string second = "(any-fn 2) (any-fn $?y))";
  ASSERT_TRUE(OpenTextSource(Source, second.data(), 0, second.size()));
  SetPPBufferStatus(TRUE);
  SetIndentDepth(2);
  GetToken(Source, &t);
  group = GroupActions(Source, &t, FALSE, "then");
  EXPECT_EQ(Tree(group), "(progn (any-fn 2) ((expansion-call) (any-fn (expand$ ?y))))");
  EXPECT_EQ(t.type, RIGHT_PAREN);
  EXPECT_STREQ(GetPPBuffer(), "(any-fn 2)\n  (any-fn $?y)\n  )");
  ReturnExpression(group);
  CloseStringSource(Source);
  SetPPBufferStatus(FALSE);

  // A sequence expansion standing as an action would be evaluated before
  // the actions ahead of it: progn refuses it, so every group does.
  for (const char *text : {"(any-fn 2) $?y)", "a $?*g*)"}) {
    Messages.clear();
    ASSERT_TRUE(OpenTextSource(Source, text, 0, strlen(text)));
    EXPECT_EQ(GroupActions(Source, &t, TRUE, NULL), nullptr) << text;
    EXPECT_EQ(Messages, "[EXPRNPSR4] $ Sequence operator not a valid argument for progn.\n");
    CloseStringSource(Source);
  }

  // A failed action fails the group and marks the token.
  Messages.clear();
  const std::string third = "a (nowhere) b)";
  ASSERT_TRUE(OpenTextSource(Source, third.data(), 0, third.size()));
  EXPECT_EQ(GroupActions(Source, &t, TRUE, NULL), nullptr);
  EXPECT_EQ(t.type, UNKNOWN_TOKEN);
  EXPECT_EQ(Messages, "\n[EXPRNPSR3] Missing function declaration for nowhere.\n");
  CloseStringSource(Source);
}

TEST_F(ExprnpsrTest, ConstantArgumentsOfExternalCalls)
{
  int error = -1;
  struct expr *args = ParseConstantArguments("a \"s t\" 1 2.5 [i]", &error);
  EXPECT_EQ(error, FALSE);
  EXPECT_EQ(Tree(args), "a \"s t\" 1 2.5f [i]");
  ReturnExpression(args);

  EXPECT_EQ(ParseConstantArguments(NULL, &error), nullptr);
  EXPECT_EQ(error, FALSE);
  EXPECT_EQ(ParseConstantArguments("  ", &error), nullptr);
  EXPECT_EQ(error, FALSE);

  const char *refused[] = {"a ?x", "1 (f)", "$?y", "a ~ b"};
  for (const char *text : refused) {
    Messages.clear();
    EXPECT_EQ(ParseConstantArguments(text, &error), nullptr) << text;
    EXPECT_EQ(error, TRUE) << text;
    EXPECT_EQ(Messages,
              "[EXPRNPSR7] Only constant arguments allowed for external VORLA function call.\n")
        << text;
  }

  // The source is closed after every use, so its name is free again; while
  // another source holds the name the arguments cannot be read.
  ASSERT_TRUE(OpenStringSource("***VORLAFNXARGS***", "busy", 0));
  Messages.clear();
  EXPECT_EQ(ParseConstantArguments("a", &error), nullptr);
  EXPECT_EQ(error, TRUE);
  EXPECT_EQ(Messages, "[EXPRNPSR6] Cannot read arguments for external call.\n");
  CloseStringSource("***VORLAFNXARGS***");
  args = ParseConstantArguments("b", &error);
  EXPECT_EQ(Tree(args), "b");
  EXPECT_EQ(error, FALSE);
  ReturnExpression(args);
}

}  // namespace
