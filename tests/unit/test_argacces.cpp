// Tests of argument access: counting and count checks, the typed accessors
// with their conversions and neutral values, the type check of arguments,
// the logical-name, file-name, module-name and construct-name accessors, and
// the exact texts of the ARGACCES messages.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "argacces.h"
#include "capture_router.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"

namespace {

// Checks the argument accessors and their messages against call expressions built by hand. A test
// builds a call with Call, WithinCall makes it the current expression, and the accessors read the
// arguments from there. What they print as errors collects in this alias of the capture's text, so
// clearing it here clears the capture itself. Texts are compared whole, so earlier output has to
// be cleared before a step, and the two error flags are shared state that many refusals leave set
// for whatever runs next.
std::string &Captured = capture::Text;

int Dummy(void) { return 0; }

// A routine whose evaluation reports an error, as a failing nested call does.
int Failing(void)
{
  // The flag is raised without printing, so a message found after evaluating this call must come
  // from the accessor that asked for it.
  SetEvaluationError(TRUE);
  return 0;
}

class ArgumentEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("argacces-capture", 1000, {WERROR});
    DefineFunction2("fn", 'b', Dummy, "Dummy", NULL);
    DefineFunction2("failing", 'b', Failing, "Failing", NULL);
    // A restriction string gives the least and the greatest argument count, then the default
    // letter, then a letter for each argument in turn. Here two arguments are wanted, the first of
    // type Z and the second of type n; a third would fall back to the default *, which the message
    // tests rely on.
    DefineFunction2("typed", 'b', Dummy, "Dummy", "22*Zn");
    DefineFunction2("starred", 'b', Dummy, "Dummy", "3*w*s");
  }
};

::testing::Environment *const argumentEnvironment =
    ::testing::AddGlobalTestEnvironment(new ArgumentEnvironment);

struct expr *Sym(const char *text) { return GenConstant(SYMBOL, AddSymbol(text)); }
struct expr *Str(const char *text) { return GenConstant(STRING, AddSymbol(text)); }
struct expr *Inst(const char *text) { return GenConstant(INSTANCE_NAME, AddSymbol(text)); }
struct expr *Int(VORLA_INT n) { return GenConstant(INTEGER, AddLong(n)); }
struct expr *Dbl(double d) { return GenConstant(FLOAT, AddDouble(d)); }

// The order of the list is the order of the argument numbers, counted from 1. The nodes are linked
// into the call and go with it when it is freed, so a node can serve in one call; the tables below
// therefore hold functions that make an argument, not the argument itself. The name must be one
// that SetUp defined.
struct expr *Call(const char *name, std::initializer_list<struct expr *> arguments = {})
{
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(name));
  for (struct expr *argument : arguments) {
    call->argList = AppendExpressions(call->argList, argument);
  }
  return call;
}

// Runs body while call is the call being evaluated, from clean flags and an
// empty error capture; the call is freed afterwards.
void WithinCall(struct expr *call, const std::function<void()> &body)
{
  // A refusal in an earlier step may have left these flags set. They are cleared here and not at
  // the end, so code outside this function that depends on them has to reset them itself.
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
  Captured.clear();
  struct expr *saved = CurrentExpression;
  CurrentExpression = call;
  body();
  // The old expression goes back before the nodes are freed, or CurrentExpression would point at
  // released memory. An ASSERT that fails inside body returns from the lambda alone, so these two
  // steps still run.
  CurrentExpression = saved;
  ReturnExpression(call);
}

// std::to_string writes a double with six decimals, so an integer 3 becomes "3" and a float 3
// becomes "3.000000": comparing texts also shows whether a conversion took place. Other types give
// their code instead of having the value read as text.
std::string TextOf(DATA_OBJECT &value)
{
  switch (value.type) {
    case INTEGER:
      return std::to_string(ValueToLong(value.value));
    case FLOAT:
      return std::to_string(ValueToDouble(value.value));
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
      return ValueToString(value.value);
    default:
      return "<type " + std::to_string(value.type) + ">";
  }
}

// The call has two arguments and the accessors ask for the third. Those that answer a pointer give
// NULL, the numeric ones 1, so a caller cannot tell a missing number from a real 1 by its value
// and has to look at the error flag.
TEST(Accessors, MissingArgumentNamesTheAccessorAndHalts)
{
  struct Case {
    const char *accessor;
    std::function<bool()> returnsNeutral;
  } cases[] = {
      {"RtnUnknown",
       [] {
         DATA_OBJECT value;
         return RtnUnknown(3, &value) == NULL;
       }},
      {"RtnLexeme", [] { return RtnLexeme(3) == NULL; }},
      {"RtnDouble", [] { return RtnDouble(3) == 1.0; }},
      {"RtnLong", [] { return RtnLong(3) == 1; }},
  };
  for (const Case &c : cases) {
    WithinCall(Call("fn", {Int(1), Int(2)}), [&] {
      EXPECT_TRUE(c.returnsNeutral()) << c.accessor;
      EXPECT_EQ(Captured, std::string("[ARGACCES3] Function ") + c.accessor +
                              " received a request from function fn for argument #3 which is "
                              "non-existent\n");
      EXPECT_TRUE(GetEvaluationError());
      EXPECT_TRUE(GetHaltExecution());
    });
  }
}

// The type of the argument decides, not its text: the string "7" is refused by RtnLong although it
// spells a number. The neutral values equal those for a missing argument; the message number tells
// the two failures apart.
TEST(Accessors, WrongTypeGivesNeutralValueAndHalts)
{
  struct Case {
    std::function<struct expr *()> argument;
    const char *accessor;
    const char *typeText;
    std::function<bool()> returnsNeutral;
  } cases[] = {
      {[] { return Int(4); }, "RtnLexeme", "symbol, string, or instance name",
       [] { return RtnLexeme(1) == NULL; }},
      {[] { return Sym("x"); }, "RtnDouble", "number", [] { return RtnDouble(1) == 1.0; }},
      {[] { return Str("7"); }, "RtnLong", "number", [] { return RtnLong(1) == 1; }},
  };
  for (const Case &c : cases) {
    WithinCall(Call("fn", {c.argument()}), [&] {
      EXPECT_TRUE(c.returnsNeutral()) << c.accessor;
      EXPECT_EQ(Captured, std::string("[ARGACCES6] Function ") + c.accessor +
                              " received a request from function fn for argument #1 which is "
                              "not of type " + c.typeText + "\n");
      EXPECT_TRUE(GetEvaluationError());
      EXPECT_TRUE(GetHaltExecution());
    });
  }
}

// Reading an argument does not use it up: the first is read as 4.0 and then again as 4. The three
// lexeme types answer their bare text, without quotes or brackets.
TEST(Accessors, ConvertNumbersAndReadLexemes)
{
  WithinCall(Call("fn", {Int(4), Dbl(2.5), Sym("s"), Str("t"), Inst("i")}), [] {
    EXPECT_EQ(RtnDouble(1), 4.0);
    EXPECT_EQ(RtnDouble(2), 2.5);
    EXPECT_EQ(RtnLong(1), 4);
    EXPECT_STREQ(RtnLexeme(3), "s");
    EXPECT_STREQ(RtnLexeme(4), "t");
    EXPECT_STREQ(RtnLexeme(5), "i");
    EXPECT_EQ(RtnArgCount(), 5);
    EXPECT_EQ(Captured, "");
    EXPECT_FALSE(GetEvaluationError());
  });
}

// Fractions are cut toward zero, so -3.7 gives -3, and values outside the range stop at the
// nearest limit: 2147483648.0 gives 2147483647. A plain cast of such a double, of an infinity or
// of NaN is undefined in C++, which is why they have rows of their own.
TEST(Accessors, FloatToIntegerTruncatesAndSaturates)
{
  struct Case {
    double given;
    VORLA_INT expected;
  } cases[] = {
      {3.7, 3},
      {-3.7, -3},
      {0.0, 0},
      {2147483647.0, VORLA_INT_MAX},
      {2147483647.9, VORLA_INT_MAX},
      {2147483648.0, VORLA_INT_MAX},
      {1e12, VORLA_INT_MAX},
      {-2147483648.0, VORLA_INT_MIN},
      {-2147483649.5, VORLA_INT_MIN},
      {-1e300, VORLA_INT_MIN},
      {HUGE_VAL, VORLA_INT_MAX},
      {-HUGE_VAL, VORLA_INT_MIN},
      {NAN, 0},
  };
  for (const Case &c : cases) {
    WithinCall(Call("fn", {Dbl(c.given)}), [&] {
      EXPECT_EQ(RtnLong(1), c.expected) << c.given;
      DATA_OBJECT value;
      EXPECT_TRUE(ArgTypeCheck("fn", 1, INTEGER, &value)) << c.given;
      EXPECT_EQ(value.type, INTEGER);
      EXPECT_EQ(ValueToLong(value.value), c.expected) << c.given;
      EXPECT_FALSE(GetEvaluationError());
    });
  }
}

// The length arrives as a size_t and must fit a VORLA_INT. In 2^32 the low 32 bits are zero and in
// SIZE_MAX they are all set, so a check made after narrowing would take these for 0 and -1.
TEST(Accessors, TextLengthsBeyondTheIntegerRangeAreRefused)
{
  struct Case {
    size_t length;
    bool fits;
  } cases[] = {
      {0, true},
      {3, true},
      {(size_t) VORLA_INT_MAX, true},
      {(size_t) VORLA_INT_MAX + 1, false},
      {(size_t) 1 << 32, false},
      {SIZE_MAX, false},
  };
  for (const Case &c : cases) {
    Captured.clear();
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
    // A value no length can have: after a refusal it must still be there, which shows that the
    // output is written on success only.
    VORLA_INT length = -7;
    EXPECT_EQ(CheckTextLength("str-length", c.length, &length), c.fits ? TRUE : FALSE) << c.length;
    if (c.fits) {
      EXPECT_EQ(length, (VORLA_INT) c.length);
      EXPECT_EQ(Captured, "");
      EXPECT_FALSE(GetEvaluationError());
    } else {
      EXPECT_EQ(length, -7);
      EXPECT_EQ(Captured, "[ARGACCES7] Function str-length cannot handle a text of more than 2147483647 bytes.\n");
      EXPECT_TRUE(GetEvaluationError());
    }
  }
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
}

// Conversion happens between the numeric types alone. In the other accepted rows the value keeps
// its own type: an instance name passes for SYMBOL and stays INSTANCE_NAME, and a symbol passes
// for INSTANCE_NAME and stays SYMBOL. Code after a successful check therefore still has to look at
// value.type.
TEST(ArgTypeCheck, AcceptsConvertsOrReports)
{
  struct Case {
    int expected;
    std::function<struct expr *()> argument;
    bool accepted;
    int resultType;
    const char *resultText;
    const char *typeText;  // of the message, when refused
  } cases[] = {
      {FLOAT, [] { return Int(3); }, true, FLOAT, "3.000000", nullptr},
      {INTEGER, [] { return Dbl(3.7); }, true, INTEGER, "3", nullptr},
      {INTEGER, [] { return Dbl(-3.7); }, true, INTEGER, "-3", nullptr},
      {SYMBOL, [] { return Inst("i"); }, true, INSTANCE_NAME, "i", nullptr},
      {SYMBOL_OR_STRING, [] { return Inst("i"); }, true, INSTANCE_NAME, "i", nullptr},
      {SYMBOL_OR_STRING, [] { return Str("s"); }, true, STRING, "s", nullptr},
      {INSTANCE_NAME, [] { return Sym("s"); }, true, SYMBOL, "s", nullptr},
      {INSTANCE_OR_INSTANCE_NAME, [] { return Sym("s"); }, true, SYMBOL, "s", nullptr},
      {INTEGER_OR_FLOAT, [] { return Int(5); }, true, INTEGER, "5", nullptr},
      {STRING, [] { return Str("s"); }, true, STRING, "s", nullptr},
      {INTEGER_OR_FLOAT, [] { return Sym("s"); }, false, 0, nullptr, "integer or float"},
      {STRING, [] { return Sym("s"); }, false, 0, nullptr, "string"},
      {STRING, [] { return Inst("s"); }, false, 0, nullptr, "string"},
      {SYMBOL, [] { return Str("s"); }, false, 0, nullptr, "symbol"},
      {INTEGER, [] { return Sym("s"); }, false, 0, nullptr, "integer"},
      {FLOAT, [] { return Str("1.0"); }, false, 0, nullptr, "float"},
      {MULTIFIELD, [] { return Int(1); }, false, 0, nullptr, "multifield"},
      {FUZZY_VALUE, [] { return Int(1); }, false, 0, nullptr, "fuzzy value"},
      {INSTANCE_ADDRESS, [] { return Sym("s"); }, false, 0, nullptr, "instance address"},
      {SYMBOL_OR_STRING, [] { return Int(1); }, false, 0, nullptr, "symbol or string"},
      {INSTANCE_OR_INSTANCE_NAME, [] { return Str("s"); }, false, 0, nullptr,
       "instance address or instance name"},
      {INSTANCE_NAME, [] { return Str("s"); }, false, 0, nullptr, "instance name"},
      // No type text for other codes: refused without a message.
      {EXTERNAL_ADDRESS, [] { return Sym("s"); }, false, 0, nullptr, ""},
  };
  for (const Case &c : cases) {
    // The argument under test stands second, behind a dummy integer, so a message that named
    // argument #1 regardless of position would show.
    WithinCall(Call("fn", {Int(0), c.argument()}), [&] {
      DATA_OBJECT value;
      int answer = ArgTypeCheck("fn", 2, c.expected, &value);
      EXPECT_EQ(answer, c.accepted ? TRUE : FALSE) << "expected type " << c.expected;
      if (c.accepted) {
        EXPECT_EQ(value.type, c.resultType);
        EXPECT_EQ(TextOf(value), c.resultText);
        EXPECT_EQ(Captured, "");
        EXPECT_FALSE(GetEvaluationError());
      } else {
        std::string message = (c.typeText[0] == '\0')
                                  ? std::string()
                                  : std::string("[ARGACCES5] Function fn expected argument #2 "
                                                "to be of type ") + c.typeText + "\n";
        EXPECT_EQ(Captured, message);
        EXPECT_TRUE(GetEvaluationError());
        EXPECT_TRUE(GetHaltExecution());
      }
    });
  }
}

// Two ways an argument can fail before its type is looked at. A nested call that sets the error
// flag is left to do its own reporting, so nothing is added; a missing argument is reported once,
// by RtnUnknown, through which the check fetches it.
TEST(ArgTypeCheck, FailedEvaluationIsNotReportedAgain)
{
  WithinCall(Call("fn", {Call("failing")}), [] {
    DATA_OBJECT value;
    EXPECT_FALSE(ArgTypeCheck("fn", 1, INTEGER, &value));
    EXPECT_EQ(Captured, "");
    EXPECT_TRUE(GetEvaluationError());
  });
  WithinCall(Call("fn", {}), [] {
    DATA_OBJECT value;
    EXPECT_FALSE(ArgTypeCheck("fn", 1, INTEGER, &value));
    EXPECT_EQ(Captured,
              "[ARGACCES3] Function RtnUnknown received a request from function fn for "
              "argument #1 which is non-existent\n");
  });
}

// A check that passes answers the actual count, here 2, and a failed one answers -1. Ranges
// include both ends, so 2 to 2 accepts two arguments. The relation code 3 is none of the three
// named ones and gets a message of its own.
TEST(CountChecks, RelationsAndRanges)
{
  struct Case {
    std::function<long()> check;
    long answer;
    const char *message;
  } cases[] = {
      {[] { return ArgCountCheck("fn", EXACTLY, 2); }, 2, ""},
      {[] { return ArgCountCheck("fn", AT_LEAST, 1); }, 2, ""},
      {[] { return ArgCountCheck("fn", NO_MORE_THAN, 2); }, 2, ""},
      {[] { return ArgCountCheck("fn", EXACTLY, 3); }, -1,
       "[ARGACCES4] Function fn expected exactly 3 argument(s)\n"},
      {[] { return ArgCountCheck("fn", AT_LEAST, 3); }, -1,
       "[ARGACCES4] Function fn expected at least 3 argument(s)\n"},
      {[] { return ArgCountCheck("fn", NO_MORE_THAN, 1); }, -1,
       "[ARGACCES4] Function fn expected no more than 1 argument(s)\n"},
      {[] { return ArgCountCheck("fn", 3, 2); }, -1,
       "[ARGACCES4] Function fn generated an illegal argument check for 2 argument(s)\n"},
      {[] { return ArgRangeCheck("fn", 1, 3); }, 2, ""},
      {[] { return ArgRangeCheck("fn", 2, 2); }, 2, ""},
      {[] { return ArgRangeCheck("fn", 3, 5); }, -1,
       "[ARGACCES1] Function fn expected at least 3 and no more than 5 arguments.\n"},
      {[] { return ArgRangeCheck("fn", 0, 1); }, -1,
       "[ARGACCES1] Function fn expected at least 0 and no more than 1 arguments.\n"},
  };
  for (const Case &c : cases) {
    WithinCall(Call("fn", {Int(1), Int(2)}), [&] {
      EXPECT_EQ(c.check(), c.answer) << c.message;
      EXPECT_EQ(Captured, c.message);
      bool failed = (c.answer < 0);
      EXPECT_EQ(GetEvaluationError() != 0, failed) << c.message;
      EXPECT_EQ(GetHaltExecution() != 0, failed) << c.message;
    });
  }
}

// The first two characters hold the least and the greatest count, and * leaves that end open.
// Equal digits give the word "exactly"; otherwise the message names the end that was broken: with
// "13", 0 arguments give "at least 1" and 4 give "no more than 3". The letters that follow, as in
// "22*Zn", do not affect the count. The count is passed in, so no call has to be current.
TEST(CountChecks, RestrictionStringBounds)
{
  struct Case {
    const char *restrictions;
    long count;
    const char *message;  // empty when the count fits
  } cases[] = {
      {"22", 3, "[ARGACCES4] Function fn expected exactly 2 argument(s)\n"},
      {"22*Zn", 1, "[ARGACCES4] Function fn expected exactly 2 argument(s)\n"},
      {"22", 2, ""},
      {"2*", 1, "[ARGACCES4] Function fn expected at least 2 argument(s)\n"},
      {"2*", 50, ""},
      {"*3", 4, "[ARGACCES4] Function fn expected no more than 3 argument(s)\n"},
      {"*3", 0, ""},
      {"13", 0, "[ARGACCES4] Function fn expected at least 1 argument(s)\n"},
      {"13", 4, "[ARGACCES4] Function fn expected no more than 3 argument(s)\n"},
      {"13", 3, ""},
      {"**", 10000, ""},
      {nullptr, 99, ""},
  };
  for (const Case &c : cases) {
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
    Captured.clear();
    bool fits = (c.message[0] == '\0');
    EXPECT_EQ(CheckFunctionArgCount("fn", c.restrictions, c.count), fits ? TRUE : FALSE)
        << (c.restrictions ? c.restrictions : "(none)") << " with " << c.count;
    EXPECT_EQ(Captured, c.message);
    EXPECT_EQ(GetEvaluationError() != 0, !fits);
  }
}

// A t in either case stands for the default name given as second argument, here STDOUT. Numbers
// serve as names in their printed form, with 3.0 keeping its decimal. An external address gives
// NULL without message or flag, so reporting it is left to the caller.
TEST(NameAccessors, LogicalNames)
{
  struct Case {
    std::function<struct expr *()> argument;
    const char *expected;  // nullptr: none
  } cases[] = {
      {[] { return Sym("t"); }, "stdout"},
      {[] { return Sym("T"); }, "stdout"},
      {[] { return Str("t"); }, "stdout"},
      {[] { return Sym("mine"); }, "mine"},
      {[] { return Str("file-out"); }, "file-out"},
      {[] { return Inst("inst"); }, "inst"},
      {[] { return Int(12); }, "12"},
      {[] { return Dbl(2.5); }, "2.5"},
      {[] { return Dbl(3.0); }, "3.0"},
      {[] { return GenConstant(EXTERNAL_ADDRESS, NULL); }, nullptr},
  };
  for (const Case &c : cases) {
    WithinCall(Call("fn", {c.argument()}), [&] {
      const char *name = GetLogicalName(1, STDOUT);
      if (c.expected == nullptr) {
        EXPECT_EQ(name, nullptr);
      } else {
        ASSERT_NE(name, nullptr) << c.expected;
        EXPECT_STREQ(name, c.expected);
      }
      EXPECT_EQ(Captured, "");
      EXPECT_FALSE(GetEvaluationError());
    });
  }
}

// The function name comes from the caller, so the message says open although fn is being
// evaluated. A refusal prints but sets neither flag; the NULL answer is what tells the caller to
// stop.
TEST(NameAccessors, FileNamesLeaveTheFlagsAlone)
{
  WithinCall(Call("fn", {Str("data.txt"), Sym("other.vrl"), Int(3)}), [] {
    EXPECT_STREQ(GetFileName("open", 1), "data.txt");
    EXPECT_STREQ(GetFileName("open", 2), "other.vrl");
    EXPECT_EQ(Captured, "");
    EXPECT_EQ(GetFileName("open", 3), nullptr);
    EXPECT_EQ(Captured, "[ARGACCES5] Function open expected argument #3 to be of type file name\n");
    EXPECT_FALSE(GetEvaluationError());
    EXPECT_FALSE(GetHaltExecution());
  });
}

// The argument count is checked before the type, so two symbols are refused for their number. The
// string "my-rule" is refused with the caller's own words for the type, and the flags stay clear
// after a refusal.
TEST(NameAccessors, ConstructNames)
{
  struct Case {
    std::function<struct expr *()> call;
    const char *name;
    const char *message;
  } cases[] = {
      {[] { return Call("fn", {Sym("my-rule")}); }, "my-rule", ""},
      {[] { return Call("fn"); }, nullptr,
       "[ARGACCES4] Function ppdefrule expected exactly 1 argument(s)\n"},
      {[] { return Call("fn", {Sym("a"), Sym("b")}); }, nullptr,
       "[ARGACCES4] Function ppdefrule expected exactly 1 argument(s)\n"},
      {[] { return Call("fn", {Str("my-rule")}); }, nullptr,
       "[ARGACCES5] Function ppdefrule expected argument #1 to be of type defrule name\n"},
  };
  for (const Case &c : cases) {
    WithinCall(c.call(), [&] {
      char *name = GetConstructName("ppdefrule", "defrule name");
      if (c.name == nullptr) {
        EXPECT_EQ(name, nullptr);
      } else {
        EXPECT_STREQ(name, c.name);
      }
      EXPECT_EQ(Captured, c.message);
      EXPECT_FALSE(GetEvaluationError());
      EXPECT_FALSE(GetHaltExecution());
    });
  }
}

// NULL has two meanings: for the symbol * it means no particular module and error is FALSE, for an
// unknown name it is a failure and error is TRUE. The caller has to read error to know which; the
// string "*" counts as a failure.
TEST(NameAccessors, ModuleNames)
{
  struct Case {
    std::function<struct expr *()> argument;
    int error;
    const char *message;
  } cases[] = {
      {[] { return Sym("*"); }, FALSE, ""},
      {[] { return Sym("NO-SUCH-MODULE"); }, TRUE,
       "[ARGACCES5] Function list-defrules expected argument #1 to be of type defmodule name\n"},
      {[] { return Str("*"); }, TRUE,
       "[ARGACCES5] Function list-defrules expected argument #1 to be of type defmodule name\n"},
  };
  for (const Case &c : cases) {
    WithinCall(Call("fn", {c.argument()}), [&] {
      int error = -1;
      EXPECT_EQ(GetModuleName("list-defrules", 1, &error), nullptr);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(Captured, c.message);
      EXPECT_FALSE(GetEvaluationError());
    });
  }
}

// A refused argument still leaves a defined value, the integer 0, even when a float was asked for.
// Without the conversion an integer 7 stays an integer.
TEST(GetNumericArgument, ConstantsEvaluationAndRefusal)
{
  struct Case {
    std::function<struct expr *()> argument;
    int convertToFloat;
    int answer;
    int type;
    const char *text;
  } cases[] = {
      {[] { return Int(7); }, FALSE, TRUE, INTEGER, "7"},
      {[] { return Int(7); }, TRUE, TRUE, FLOAT, "7.000000"},
      {[] { return Dbl(1.5); }, TRUE, TRUE, FLOAT, "1.500000"},
      {[] { return Sym("x"); }, FALSE, FALSE, INTEGER, "0"},
      {[] { return Str("1"); }, TRUE, FALSE, INTEGER, "0"},
  };
  for (const Case &c : cases) {
    // Kept in a variable because the accessor takes the node itself. The node also belongs to the
    // call, so it must not be used once WithinCall has returned.
    struct expr *argument = c.argument();
    WithinCall(Call("fn", {argument}), [&] {
      DATA_OBJECT value;
      EXPECT_EQ(GetNumericArgument(argument, "+", &value, c.convertToFloat, 2), c.answer);
      EXPECT_EQ(value.type, c.type);
      EXPECT_EQ(TextOf(value), c.text);
      if (c.answer) {
        EXPECT_EQ(Captured, "");
      } else {
        EXPECT_EQ(Captured,
                  "[ARGACCES5] Function + expected argument #2 to be of type integer or float\n");
        EXPECT_TRUE(GetEvaluationError());
        EXPECT_TRUE(GetHaltExecution());
      }
    });
  }
}

// The type text is looked up in the restriction string of the named function, so no call needs to
// be current. An argument past the last letter, such as the third of "typed", gets the default
// letter's text, and a name that was not defined prints nothing.
TEST(Messages, TypeTextsFromRestrictionsAndOpenErrors)
{
  struct Case {
    std::function<void()> print;
    const char *text;
  } cases[] = {
      {[] { ExpectedTypeError2("typed", 1); },
       "[ARGACCES5] Function typed expected argument #1 to be of type fact address, integer, or "
       "fuzzy value\n"},
      {[] { ExpectedTypeError2("typed", 2); },
       "[ARGACCES5] Function typed expected argument #2 to be of type integer or float\n"},
      {[] { ExpectedTypeError2("typed", 3); },
       "[ARGACCES5] Function typed expected argument #3 to be of type non-void return value\n"},
      // A "*" in the argument's own place names the default letter's type.
      {[] { ExpectedTypeError2("starred", 1); },
       "[ARGACCES5] Function starred expected argument #1 to be of type symbol\n"},
      {[] { ExpectedTypeError2("starred", 2); },
       "[ARGACCES5] Function starred expected argument #2 to be of type string\n"},
      {[] { ExpectedTypeError2("never-defined-function", 1); }, ""},
      {[] { OpenErrorMessage("open", "x.dat"); },
       "[ARGACCES2] Function open was unable to open file x.dat.\n"},
  };
  for (const Case &c : cases) {
    Captured.clear();
    c.print();
    EXPECT_EQ(Captured, c.text);
  }
}

}  // namespace
