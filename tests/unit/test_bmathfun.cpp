// Arithmetic calls that the parser's argument-count check never lets
// through from typed text (single arguments), and the auto-float-dividend
// switch as the front end reaches it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bmathfun.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "prntutil.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// The number is a double for both types; every 32-bit integer fits in one exactly, so the cast for
// an INTEGER argument loses nothing.
struct Arg {
  int type;
  double number;
};

// Evaluates a call of a registered function on constant arguments, built
// by hand so that no parse-time check intervenes; answers the printed value.
std::string Call(const char *name, std::initializer_list<Arg> args) {
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(name));
  // Points at the link to fill next, so arguments are appended in call order and an empty list
  // adds no node.
  struct expr **tail = &call->argList;
  for (const Arg &a : args) {
    void *value = (a.type == INTEGER) ? static_cast<void *>(AddLong(static_cast<VORLA_INT>(a.number)))
                                       : static_cast<void *>(AddDouble(a.number));
    *tail = GenConstant(a.type, value);
    tail = &(*tail)->nextArg;
  }
  DATA_OBJECT result;
  ExpressionInstall(call);
  EvaluateExpression(call, &result);
  ExpressionDeinstall(call);
  ReturnExpression(call);
  // Both flags outlive the call, so they are cleared here to keep a failed evaluation from
  // affecting the next one.
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
  if (result.type == INTEGER) return std::to_string(ValueToLong(result.value));
  if (result.type == FLOAT) return FloatToString(ValueToDouble(result.value));
  if (result.type == SYMBOL) return ValueToString(result.value);
  return "<type " + std::to_string(result.type) + ">";
}

Arg I(double n) { return {INTEGER, n}; }
Arg F(double n) { return {FLOAT, n}; }

class BasicMathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeVORLA(); }
  // The switch is global state; a test that turns it off would otherwise change the division
  // results of later tests.
  void TearDown() override { SetAutoFloatDividend(TRUE); }
};

TEST_F(BasicMathTest, SingleArgumentIsTheRunningValue) {
  // A lone argument is returned as it is, not negated.
  EXPECT_EQ(Call("-", {I(5)}), "5");
  EXPECT_EQ(Call("-", {F(2.5)}), "2.5");
  EXPECT_EQ(Call("+", {I(5)}), "5");
  EXPECT_EQ(Call("*", {F(1.5)}), "1.5");
  EXPECT_EQ(Call("div", {F(7.9)}), "7");
  EXPECT_EQ(Call("/", {I(4)}), "4.0");
  SetAutoFloatDividend(FALSE);
  EXPECT_EQ(Call("/", {I(4)}), "4");
  EXPECT_EQ(Call("/", {F(4.5)}), "4.5");
}

TEST_F(BasicMathTest, NoArgumentsGiveTheStartingTotals) {
  EXPECT_EQ(Call("+", {}), "0");
  EXPECT_EQ(Call("*", {}), "1");
  EXPECT_EQ(Call("-", {}), "0");
}

TEST_F(BasicMathTest, AutoFloatDividendSwitch) {
  EXPECT_EQ(GetAutoFloatDividend(), TRUE);
  // The setter answers the previous setting, not the new one.
  EXPECT_EQ(SetAutoFloatDividend(FALSE), TRUE);
  EXPECT_EQ(GetAutoFloatDividend(), FALSE);
  EXPECT_EQ(Call("/", {I(7), I(2)}), "3");
  // Division stays integral until a float appears: 7 / 2 gives 3, then 3 / 0.5 gives 6.0.
  // Converting from the start would give 7.0.
  EXPECT_EQ(Call("/", {I(7), I(2), F(0.5)}), "6.0");
  EXPECT_EQ(SetAutoFloatDividend(TRUE), FALSE);
  EXPECT_EQ(Call("/", {I(7), I(2)}), "3.5");
}

TEST_F(BasicMathTest, WrapAroundNeverTraps) {
  EXPECT_EQ(Call("+", {I(2147483647), I(1)}), "-2147483648");
  EXPECT_EQ(Call("-", {I(-2147483647), I(2)}), "2147483647");
  // The product is 2^62 - 2^32 + 1, whose low 32 bits are 1.
  EXPECT_EQ(Call("*", {I(-2147483647), I(-2147483647)}), "1");
  // Keeps the integer operands of / from becoming floats, so the quotients below are integer ones.
  SetAutoFloatDividend(FALSE);
  EXPECT_EQ(Call("/", {I(-2147483647), I(-1)}), "2147483647");
  // The true quotient, 2147483648, is one above the largest 32-bit integer and wraps back to the
  // minimum.
  EXPECT_EQ(Call("/", {I(-2147483647.0 - 1.0), I(-1)}), "-2147483648");
  EXPECT_EQ(Call("div", {I(-2147483647.0 - 1.0), I(-1)}), "-2147483648");
}

}  // namespace
