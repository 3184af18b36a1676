// Predicate calls that typed text cannot reach because the parser checks
// the argument count first: connectives and comparisons without
// arguments, identity tests with one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_router.h"
#include "evaluatn.h"
#include "expressn.h"
#include "router.h"
#include "extnfunc.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// An alias of the capture buffer, not a copy: text sent to werror adds up here until something
// clears it.
std::string &Errors = capture::Text;

// Builds the call node by hand and evaluates it directly, so the parser's argument count check
// never runs and the function itself meets the odd count.
std::string CallOnSymbols(const char *name, const std::vector<const char *> &symbols) {
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(name));
  // Points at the link to fill next: first argList, then the nextArg of the last symbol added.
  // This keeps the symbols in order, and with no symbols nothing is linked.
  struct expr **tail = &call->argList;
  for (const char *s : symbols) {
    *tail = GenConstant(SYMBOL, AddSymbol(s));
    tail = &(*tail)->nextArg;
  }
  DATA_OBJECT result;
  ExpressionInstall(call);
  EvaluateExpression(call, &result);
  ExpressionDeinstall(call);
  ReturnExpression(call);
  // Both flags are global, so one left set by a refused call would carry over into the next one.
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
  return (result.type == SYMBOL) ? ValueToString(result.value) : "<not a symbol>";
}

class PredicateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitializeVORLA();
    capture::Install("capture-errors", 100, {"werror"});
  }
  void SetUp() override { Errors.clear(); }
};

TEST_F(PredicateTest, CallsWithoutArguments) {
  struct Case {
    const char *name;
    const char *expected;
  } cases[] = {
      {"and", "TRUE"}, {"or", "FALSE"}, {"not", "FALSE"}, {"eq", "FALSE"}, {"neq", "FALSE"},
      {"<", "TRUE"},   {"<=", "TRUE"},  {">", "TRUE"},    {">=", "TRUE"},  {"=", "TRUE"},
      {"<>", "TRUE"},  {"!=", "TRUE"},
  };
  for (const Case &c : cases) EXPECT_EQ(CallOnSymbols(c.name, {}), c.expected) << c.name;
  EXPECT_EQ(Errors, "");
}

TEST_F(PredicateTest, IdentityWithOneArgumentHolds) {
  EXPECT_EQ(CallOnSymbols("eq", {"a"}), "TRUE");
  EXPECT_EQ(CallOnSymbols("neq", {"a"}), "TRUE");
}

TEST_F(PredicateTest, FirstArgumentIsTheReference) {
  // The third argument differs from the first, so eq fails; neq fails on a, b, a because the third
  // repeats the first. In a, b, b the two equal symbols are never compared with each other, so neq
  // holds.
  EXPECT_EQ(CallOnSymbols("eq", {"a", "a", "b"}), "FALSE");
  EXPECT_EQ(CallOnSymbols("neq", {"a", "b", "a"}), "FALSE");
  EXPECT_EQ(CallOnSymbols("neq", {"a", "b", "b"}), "TRUE");
}

TEST_F(PredicateTest, TypePredicatesCountUnderTheirOwnName) {
  // wordp and sequencep report as the routine they share.
  EXPECT_EQ(CallOnSymbols("wordp", {}), "FALSE");
  EXPECT_EQ(Errors, "[ARGACCES4] Function symbolp expected exactly 1 argument(s)\n");
  Errors.clear();
  EXPECT_EQ(CallOnSymbols("sequencep", {"a", "b"}), "FALSE");
  EXPECT_EQ(Errors, "[ARGACCES4] Function multifieldp expected exactly 1 argument(s)\n");
}

}  // namespace
