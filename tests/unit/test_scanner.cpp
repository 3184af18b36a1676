// The scanner's token kinds, values and print forms (the number state
// machine, variables and wildcards, instance names, strings with escapes,
// delimiters, unprintable bytes, integer saturation), its one-token
// push-back, and the pretty-print buffer it echoes into (backups, status
// flag, indentation, texts longer than any 16-bit size).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "capture_router.h"
#include "memory.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"

namespace {

std::string &Messages = capture::Text;

const char *Source = "scanner-test";

// One token as text: kind name, value and print form.
struct Tok {
  int type;
  std::string value;
  std::string printForm;
  bool operator==(const Tok &other) const
  {
    return (type == other.type) && (value == other.value) && (printForm == other.printForm);
  }
};

std::ostream &operator<<(std::ostream &os, const Tok &t)
{
  return os << "{" << t.type << ", \"" << t.value << "\", \"" << t.printForm << "\"}";
}

std::string ValueText(const struct token &t)
{
  if (t.value == NULL) return "<null>";
  switch (t.type) {
  case FLOAT: {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.17g", ValueToDouble(t.value));
    return buffer;
  }
  case INTEGER:
    return std::to_string(ValueToLong(t.value));
  default:
    return ValueToString(t.value);
  }
}

Tok ToTok(const struct token &t)
{
  return Tok{t.type, ValueText(t), (t.printForm == NULL) ? "<null>" : t.printForm};
}

// Every token of the text up to and including the stop token.
std::vector<Tok> Scan(const std::string &text)
{
  std::vector<Tok> result;
  EXPECT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
  struct token t;
  do {
    GetToken(Source, &t);
    result.push_back(ToTok(t));
  } while ((t.type != STOP_TOKEN) && (result.size() < 1000));
  CloseStringSource(Source);
  return result;
}

const Tok Stop{STOP_TOKEN, "stop", ""};

Tok Sym(const std::string &s) { return Tok{SYMBOL, s, s}; }

class ScannerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables, InitializeStringRouter});
    capture::Install("capture", 100, {WERROR, WWARNING});
  }
  void SetUp() override
  {
    Messages.clear();
    ClearTheUnToken();
    SetPPBufferStatus(FALSE);
    DestroyPPBuffer();
    SetIndentDepth(0);
  }
};

TEST_F(ScannerTest, ConstructTextGivesEveryTokenKind)
{
  std::vector<Tok> expected = {
      Tok{LEFT_PAREN, "(", "("},
      Sym("deffacts"),
      Sym("x"),
      Tok{LEFT_PAREN, "(", "("},
      Sym("a"),
      Tok{FLOAT, "1.5", "1.5"},
      Tok{INTEGER, "-3", "-3"},
      Tok{SINGLEFIELD_VARIABLE, "y", "?y"},
      Tok{MULTIFIELD_VARIABLE, "z", "$?z"},
      Tok{GLOBAL_VARIABLE, "g", "?*g*"},
      Tok{INSTANCE_NAME, "i1", "i1"},
      Tok{RIGHT_PAREN, ")", ")"},
      Tok{RIGHT_PAREN, ")", ")"},
      Stop,
  };
  EXPECT_EQ(Scan("(deffacts x (a 1.5 -3 ?y $?z ?*g* [i1]))"), expected);
}

TEST_F(ScannerTest, NumberStateMachine)
{
  struct Case {
    const char *text;
    Tok token;
  };
  const Case cases[] = {
      {"1.", Tok{FLOAT, "1", "1.0"}},
      {"1e5", Tok{FLOAT, "100000", "100000.0"}},
      {"1.5e-3", Tok{FLOAT, "0.0015", "0.0015"}},
      {"1e+5", Tok{FLOAT, "100000", "100000.0"}},
      {".5", Tok{FLOAT, "0.5", "0.5"}},
      {"-.5", Tok{FLOAT, "-0.5", "-0.5"}},
      {"+5", Tok{INTEGER, "5", "5"}},
      {"-0", Tok{INTEGER, "0", "0"}},
      {"007", Tok{INTEGER, "7", "7"}},
      // No digit in the mantissa, or an exponent without digits: words.
      {"1e", Sym("1e")},
      {"1e+", Sym("1e+")},
      {"1.5e", Sym("1.5e")},
      {"+.e5", Sym("+.e5")},
      {"+", Sym("+")},
      {"-", Sym("-")},
      {".", Sym(".")},
      // A character that cannot continue a number makes it a word.
      {"1.5.2", Sym("1.5.2")},
      {"12abc", Sym("12abc")},
      {"1-2", Sym("1-2")},
      {"1e5e", Sym("1e5e")},
      {"1e.5", Sym("1e.5")},
      {"1e5.0", Sym("1e5.0")},
      {"1[2]", Sym("1[2]")},
      {"-x", Sym("-x")},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Scan(c.text), (std::vector<Tok>{c.token, Stop})) << c.text;
  }
  EXPECT_EQ(Messages, "");
}

// A number token's value is what strtod or strtoll (clamped to 32 bits)
// answers for its text, and its print form is what formatting that value
// gives, whichever way the scanner got them: hand-picked texts at the edges
// of the shortcut (digit counts, leading and trailing zeros, signs, powers
// of ten, decades where printf switches to an exponent, doubles printed at
// 15 to 17 digits) and a seeded sweep of random texts, under both ways of
// printing floats.
TEST_F(ScannerTest, NumberValuesAndPrintFormsMatchFormattingTheValue)
{
  std::vector<std::string> texts = {
      "0", "-0", "+0", "00", "7", "-7", "+7", "007", "-007", "123456789", "-123456789",
      "1234567890", "2147483646", "2147483647", "2147483648", "-2147483647", "-2147483648",
      "-2147483649", "999999999999999999", "9999999999999999999", "123456789012345678901234",
      "0.0", "-0.0", "+0.0", "0.00", "00.0", "0.", "1.0", "-1.0", "10.0", "100.0", "12.0",
      "12.50", "1.5", "-1.5", ".5", "+1.5", "0.5", "0.1", "0.2", "0.3", "0.7", "0.01",
      "0.001", "0.0001", "0.00001", "0.00011", "0.0009999", "-0.0001", "1e5", "1.5e-3",
      "123456789012345.0", "123456789012345.5", "12345678901234.5", "999999999999999.0",
      "9999999999999999.0", "999999999999999.9", "99999999999999.99", "9.99999999999999",
      "9.999999999999999", "4.999999999999999", "0.999999999999999", "0.123456789012345",
      "0.0123456789012345", "1000000000000000.0", "100000000000000.0", "0.30000000000000004",
      "1.0000000000000002", "2.2250738585072014e-308", "1.7976931348623157e308",
      "1234567.890123", "8.5", "98765.4321", "5000000.5", "0.0000000000000000000000001",
      "1.0000000000000000000000001", "3.14159265358979", "2.718281828459045",
  };
  std::mt19937 random(32);
  auto digits = [&random](int count, bool leadingZeroAllowed) {
    std::string text;
    for (int i = 0; i < count; i++) {
      int d = (int) (random() % 10);
      if ((i == 0) && !leadingZeroAllowed && (d == 0)) d = 1 + (int) (random() % 9);
      text += (char) ('0' + d);
    }
    return text;
  };
  for (int k = 0; k < 4000; k++) {
    std::string sign = (random() % 4 == 0) ? "-" : ((random() % 16 == 0) ? "+" : "");
    std::string whole = (random() % 5 == 0) ? "0" : digits(1 + (int) (random() % 17), random() % 8 == 0);
    if (random() % 3 == 0) {
      texts.push_back(sign + whole);
    } else {
      std::string fraction = digits(1 + (int) (random() % 18), true);
      if (random() % 6 == 0) fraction += "0";
      texts.push_back(sign + whole + "." + fraction);
    }
    // A double printed as the system prints it, at 15 to 17 digits.
    double number = ldexp((double) (random() % 1000000007) + 1.0, (int) (random() % 80) - 60);
    char printed[64];
    snprintf(printed, sizeof(printed), "%.*f", (int) (random() % 20), number);
    texts.push_back(printed);
    snprintf(printed, sizeof(printed), "%.*g", 15 + (int) (random() % 3), number);
    if (strchr(printed, '.') != NULL) texts.push_back(printed);
  }

  std::string input;
  for (const std::string &text : texts) input += text + " ";
  for (int exact : {FALSE, TRUE}) {
    ExactFloatPrinting = exact;
    ASSERT_TRUE(OpenTextSource(Source, input.data(), 0, input.size()));
    for (const std::string &text : texts) {
      struct token t;
      GetToken(Source, &t);
      bool isFloat = text.find_first_of(".eE") != std::string::npos;
      char expected[NUMBER_TEXT_SIZE];
      if (isFloat) {
        ASSERT_EQ(t.type, FLOAT) << text;
        double value = strtod(text.c_str(), NULL);
        EXPECT_EQ(memcmp(&value, &ValueToDouble(t.value), sizeof(double)), 0) << text;
        EXPECT_STREQ(t.printForm, FormatFloat(value, expected)) << text << " exact " << exact;
      } else {
        ASSERT_EQ(t.type, INTEGER) << text;
        long long wide = strtoll(text.c_str(), NULL, 10);
        long value = (wide > VORLA_INT_MAX) ? VORLA_INT_MAX : ((wide < VORLA_INT_MIN) ? VORLA_INT_MIN : (long) wide);
        EXPECT_EQ(ValueToLong(t.value), value) << text;
        EXPECT_STREQ(t.printForm, FormatLongInteger(value, expected)) << text;
      }
    }
    CloseStringSource(Source);
  }
  ExactFloatPrinting = FALSE;
  Messages.clear();
}

TEST_F(ScannerTest, DelimitersEndWordsAndNumbers)
{
  EXPECT_EQ(Scan("a<b"), (std::vector<Tok>{Sym("a"), Sym("<b"), Stop}));
  EXPECT_EQ(Scan("<= <> <<"), (std::vector<Tok>{Sym("<="), Sym("<>"), Sym("<"), Sym("<"), Stop}));
  EXPECT_EQ(Scan("3<4"), (std::vector<Tok>{Tok{INTEGER, "3", "3"}, Sym("<4"), Stop}));
  EXPECT_EQ(Scan("a&b|c~d"),
            (std::vector<Tok>{Sym("a"), Tok{AMPERSAND_TOKEN, "&", "&"}, Sym("b"),
                              Tok{BAR_TOKEN, "|", "|"}, Sym("c"), Tok{TILDE_TOKEN, "~", "~"},
                              Sym("d"), Stop}));
  EXPECT_EQ(Scan("x\"s\"1.5(y)"),
            (std::vector<Tok>{Sym("x"), Tok{STRING, "s", "\"s\""}, Tok{FLOAT, "1.5", "1.5"},
                              Tok{LEFT_PAREN, "(", "("}, Sym("y"), Tok{RIGHT_PAREN, ")", ")"},
                              Stop}));
  // "?", "$", "*", brackets and other punctuation are word characters.
  EXPECT_EQ(Scan("a?b x[1] *ab* =>"), (std::vector<Tok>{Sym("a?b"), Sym("x[1]"), Sym("*ab*"),
                                                       Sym("=>"), Stop}));
  EXPECT_EQ(Scan("abc;comment ( \"\ndef ;last"), (std::vector<Tok>{Sym("abc"), Sym("def"), Stop}));
  EXPECT_EQ(Scan(" \t\r\f\n"), (std::vector<Tok>{Stop}));
}

TEST_F(ScannerTest, InstanceNamesNeedThreeCharactersInBrackets)
{
  EXPECT_EQ(Scan("[a] [ab [] [x]y [[z]]"),
            (std::vector<Tok>{Tok{INSTANCE_NAME, "a", "a"}, Sym("[ab"), Sym("[]"), Sym("[x]y"),
                              Tok{INSTANCE_NAME, "[z]", "[z]"}, Stop}));
}

TEST_F(ScannerTest, VariablesAndWildcards)
{
  struct Case {
    const char *text;
    std::vector<Tok> tokens;
  };
  const Case cases[] = {
      {"? x", {Tok{SINGLEFIELD_WILDCARD, "?", "?"}, Sym("x"), Stop}},
      {"?", {Tok{SINGLEFIELD_WILDCARD, "?", "?"}, Stop}},
      {"$?", {Tok{MULTIFIELD_WILDCARD, "$?", "$?"}, Stop}},
      {"$?)", {Tok{MULTIFIELD_WILDCARD, "$?", "$?"}, Tok{RIGHT_PAREN, ")", ")"}, Stop}},
      {"?x1", {Tok{SINGLEFIELD_VARIABLE, "x1", "?x1"}, Stop}},
      {"$?rest", {Tok{MULTIFIELD_VARIABLE, "rest", "$?rest"}, Stop}},
      {"?*", {Tok{SINGLEFIELD_VARIABLE, "*", "?*"}, Stop}},
      {"?**", {Tok{GLOBAL_VARIABLE, "", "?**"}, Stop}},
      {"?*ab", {Tok{SINGLEFIELD_VARIABLE, "*ab", "?*ab"}, Stop}},
      {"?*g*", {Tok{GLOBAL_VARIABLE, "g", "?*g*"}, Stop}},
      {"$?*g*", {Tok{MULTIFIELD_GLOBAL_VARIABLE, "g", "$?*g*"}, Stop}},
      {"$?*", {Tok{MULTIFIELD_VARIABLE, "*", "$?*"}, Stop}},
      // A variable name must start with a letter or a star.
      {"?1", {Tok{SINGLEFIELD_WILDCARD, "?", "?"}, Tok{INTEGER, "1", "1"}, Stop}},
      {"$?-", {Tok{MULTIFIELD_WILDCARD, "$?", "$?"}, Sym("-"), Stop}},
      {"?x<y", {Tok{SINGLEFIELD_VARIABLE, "x", "?x"}, Sym("<y"), Stop}},
      // "$" without "?" starts a symbol.
      {"$x $ $$", {Sym("$x"), Sym("$"), Sym("$$"), Stop}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
  }
}

TEST_F(ScannerTest, StringsKeepEscapedCharactersAndRequoteThemInPrintForm)
{
  EXPECT_EQ(Scan("\"a\\\"b\""), (std::vector<Tok>{Tok{STRING, "a\"b", "\"a\\\"b\""}, Stop}));
  EXPECT_EQ(Scan("\"x\\\\y\""), (std::vector<Tok>{Tok{STRING, "x\\y", "\"x\\\\y\""}, Stop}));
  // A backslash before any other character just keeps that character.
  EXPECT_EQ(Scan("\"\\n\""), (std::vector<Tok>{Tok{STRING, "n", "\"n\""}, Stop}));
  EXPECT_EQ(Scan("\"\""), (std::vector<Tok>{Tok{STRING, "", "\"\""}, Stop}));
  EXPECT_EQ(Scan("\"two\nlines; (no comment)\""),
            (std::vector<Tok>{Tok{STRING, "two\nlines; (no comment)", "\"two\nlines; (no comment)\""},
                              Stop}));
  // A backspace inside a string is text, not an edit of the text.
  std::vector<Tok> withBackspace = Scan("\"ab\bc\"");
  ASSERT_EQ(withBackspace.size(), 2u);
  EXPECT_EQ(withBackspace[0].type, STRING);
  EXPECT_EQ(withBackspace[0].value, "ab\bc");
  EXPECT_EQ(Messages, "");
}

TEST_F(ScannerTest, UnterminatedStringEndsAtEndOfInput)
{
  EXPECT_EQ(Scan("\"abc"), (std::vector<Tok>{Tok{STRING, "abc", "\"abc\""}, Stop}));
  EXPECT_EQ(Messages, "\nEncountered End-Of-File while scanning a string\n");

  Messages.clear();
  EXPECT_EQ(Scan("\"abc\\"), (std::vector<Tok>{Tok{STRING, "abc", "\"abc\""}, Stop}));
  EXPECT_EQ(Messages, "\nEncountered End-Of-File while scanning a string\n");

  // Command completion scans partial text silently.
  Messages.clear();
  IgnoreCompletionErrors = TRUE;
  EXPECT_EQ(Scan("(printout t \"unfinished"),
            (std::vector<Tok>{Tok{LEFT_PAREN, "(", "("}, Sym("printout"), Sym("t"),
                              Tok{STRING, "unfinished", "\"unfinished\""}, Stop}));
  IgnoreCompletionErrors = FALSE;
  EXPECT_EQ(Messages, "");
}

TEST_F(ScannerTest, UnprintableBytesAreUnknownTokensAndDelimiters)
{
  const Tok unknown{UNKNOWN_TOKEN, "<null>", "<<<unprintable character>>>"};
  EXPECT_EQ(Scan("\x01"), (std::vector<Tok>{unknown, Stop}));
  // Bytes above 126 belong to no class: they end a word and stand alone.
  EXPECT_EQ(Scan("ab\xC8" "cd"), (std::vector<Tok>{Sym("ab"), unknown, Sym("cd"), Stop}));
  EXPECT_EQ(Scan("12\xFF"), (std::vector<Tok>{Tok{INTEGER, "12", "12"}, unknown, Stop}));
  EXPECT_EQ(Scan("\x7F" "x"), (std::vector<Tok>{unknown, Sym("x"), Stop}));
  // Byte 255 is not the end of input; code 3 is.
  EXPECT_EQ(Scan("\xFF" "a"), (std::vector<Tok>{unknown, Sym("a"), Stop}));
  EXPECT_EQ(Scan("a \x03 b"), (std::vector<Tok>{Sym("a"), Stop}));
  // Inside a string such bytes are kept.
  EXPECT_EQ(Scan("\"\xC8\x01\""), (std::vector<Tok>{Tok{STRING, "\xC8\x01", "\"\xC8\x01\""}, Stop}));
}

TEST_F(ScannerTest, IntegersSaturateAtThirtyTwoBitBounds)
{
  const std::string warning = "[SCANNER1] WARNING: Over or underflow of long integer.\n";
  struct Case {
    const char *text;
    const char *value;
    bool warns;
  };
  const Case cases[] = {
      {"2147483646", "2147483646", false},
      {"-2147483647", "-2147483647", false},
      {"2147483647", "2147483647", true},
      {"2147483648", "2147483647", true},
      {"-2147483648", "-2147483648", true},
      {"-2147483649", "-2147483648", true},
      {"99999999999999999999999999", "2147483647", true},
      {"-99999999999999999999999999", "-2147483648", true},
  };
  for (const Case &c : cases) {
    Messages.clear();
    EXPECT_EQ(Scan(c.text), (std::vector<Tok>{Tok{INTEGER, c.value, c.value}, Stop})) << c.text;
    EXPECT_EQ(Messages, c.warns ? warning : "") << c.text;
  }
}

TEST_F(ScannerTest, PushBackReplaysOneTokenAndItsEcho)
{
  const std::string text = "( [i1] x";
  ASSERT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
  SetPPBufferStatus(TRUE);
  struct token t;

  GetToken(Source, &t);
  ASSERT_EQ(t.type, LEFT_PAREN);
  UnGetToken(&t);
  EXPECT_STREQ(GetPPBuffer(), "");
  // The pending token is answered whatever name is read.
  GetToken("no-such-name", &t);
  EXPECT_EQ(t.type, LEFT_PAREN);
  EXPECT_STREQ(GetPPBuffer(), "(");

  SavePPBuffer(" ");
  GetToken(Source, &t);
  ASSERT_EQ(t.type, INSTANCE_NAME);
  EXPECT_STREQ(GetPPBuffer(), "( [i1]");
  UnGetToken(&t);
  EXPECT_STREQ(GetPPBuffer(), "( ");
  GetToken(Source, &t);
  EXPECT_EQ(t.type, INSTANCE_NAME);
  EXPECT_STREQ(ValueToString(t.value), "i1");
  EXPECT_STREQ(GetPPBuffer(), "( [i1]");

  // A second push-back replaces the first; ClearTheUnToken drops it.
  struct token other = t;
  other.type = RIGHT_PAREN;
  UnGetToken(&t);
  UnGetToken(&other);
  GetToken(Source, &t);
  EXPECT_EQ(t.type, RIGHT_PAREN);
  UnGetToken(&t);
  ClearTheUnToken();
  GetToken(Source, &t);
  EXPECT_EQ(t.type, SYMBOL);
  EXPECT_STREQ(ValueToString(t.value), "x");

  // The stop token is never pushed back and takes no echo back.
  GetToken(Source, &t);
  ASSERT_EQ(t.type, STOP_TOKEN);
  std::string before = GetPPBuffer();
  UnGetToken(&t);
  EXPECT_EQ(GetPPBuffer(), before);
  CloseStringSource(Source);
  const std::string next = "y";
  ASSERT_TRUE(OpenTextSource(Source, next.data(), 0, next.size()));
  GetToken(Source, &t);
  EXPECT_EQ(t.type, SYMBOL);
  CloseStringSource(Source);
}

// Reading a number makes no symbol of its text, and the print form of a
// number token, pushed back or copied, stays as it was while a parser reads
// on through many more numbers.
TEST_F(ScannerTest, NumberPrintFormsOutliveLaterNumbersAndMakeNoSymbols)
{
  std::string text = "71234.250 -0061234";
  for (int k = 0; k < 200; k++) text += " " + std::to_string(k) + " " + std::to_string(k) + ".5";
  ASSERT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
  struct token first, second, copy;
  GetToken(Source, &first);
  ASSERT_EQ(first.type, FLOAT);
  GetToken(Source, &second);
  ASSERT_EQ(second.type, INTEGER);
  CopyToken(&copy, &first);
  UnGetToken(&second);
  struct token t;
  GetToken(Source, &t);
  EXPECT_STREQ(t.printForm, "-61234");
  for (int k = 0; k < 400; k++) {
    GetToken(Source, &t);
    ASSERT_TRUE((t.type == INTEGER) || (t.type == FLOAT));
  }
  EXPECT_STREQ(first.printForm, "71234.25");
  EXPECT_STREQ(copy.printForm, "71234.25");
  EXPECT_STREQ(second.printForm, "-61234");
  EXPECT_EQ(FindSymbol("71234.25"), nullptr);
  EXPECT_EQ(FindSymbol("-61234"), nullptr);
  EXPECT_EQ(FindSymbol("199.5"), nullptr);
  CloseStringSource(Source);
}

TEST_F(ScannerTest, EchoRebuildsTextFromPrintForms)
{
  const std::string text = "(f  \"a\\\"b\" ?x $?y ?*g* [i] 1.50 +7 ;c\n 1e2)";
  ASSERT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
  SetPPBufferStatus(TRUE);
  struct token t;
  do {
    GetToken(Source, &t);
    if (t.type != STOP_TOKEN) SavePPBuffer(" ");
  } while (t.type != STOP_TOKEN);
  CloseStringSource(Source);
  EXPECT_STREQ(GetPPBuffer(), "( f \"a\\\"b\" ?x $?y ?*g* [i] 1.5 7 100.0 ) ");
}

TEST_F(ScannerTest, PrettyPrintBackupsAndStatus)
{
  // Buffering off: nothing is kept and backups change nothing.
  SavePPBuffer("lost");
  EXPECT_EQ(GetPPBuffer(), nullptr);
  EXPECT_EQ(CopyPPBuffer(), nullptr);

  SetPPBufferStatus(TRUE);
  EXPECT_EQ(GetPPBufferStatus(), TRUE);
  SavePPBuffer("a");
  SavePPBuffer("bb");
  SavePPBuffer("ccc");
  SetPPBufferStatus(FALSE);
  PPBackup();
  SavePPBuffer("x");
  EXPECT_STREQ(GetPPBuffer(), "abbccc");

  SetPPBufferStatus(TRUE);
  PPBackup();
  EXPECT_STREQ(GetPPBuffer(), "abb");
  PPBackup();
  EXPECT_STREQ(GetPPBuffer(), "a");
  PPBackup();
  EXPECT_STREQ(GetPPBuffer(), "a");

  char *copy = CopyPPBuffer();
  EXPECT_STREQ(copy, "a");
  EXPECT_NE(copy, GetPPBuffer());
  rm(copy, strlen(copy) + 1);

  FlushPPBuffer();
  ASSERT_NE(GetPPBuffer(), nullptr);
  EXPECT_STREQ(GetPPBuffer(), "");
  PPBackup();
  EXPECT_STREQ(GetPPBuffer(), "");
  SavePPBuffer("z");
  EXPECT_STREQ(GetPPBuffer(), "z");
  DestroyPPBuffer();
  EXPECT_EQ(GetPPBuffer(), nullptr);
}

TEST_F(ScannerTest, IndentationFollowsTheDepth)
{
  SetPPBufferStatus(TRUE);
  SetIndentDepth(3);
  PPCRAndIndent();
  IncrementIndentDepth(2);
  PPCRAndIndent();
  DecrementIndentDepth(5);
  PPCRAndIndent();
  EXPECT_STREQ(GetPPBuffer(), "\n   \n     \n");

  // Deeper than a line-break buffer: the whole run of spaces is kept.
  FlushPPBuffer();
  SetIndentDepth(300);
  PPCRAndIndent();
  EXPECT_EQ(std::string(GetPPBuffer()), std::string("\n") + std::string(300, ' '));
  SetIndentDepth(0);
}

TEST_F(ScannerTest, PrettyPrintTextIsNeverCutShort)
{
  // A construct far longer than 32767 characters, read piece by piece and
  // with one huge piece, is kept whole.
  SetPPBufferStatus(TRUE);
  std::string expected;
  for (int i = 0; i < 9000; i++) {
    std::string piece = "(slot" + std::to_string(i) + ") ";
    SavePPBuffer(piece.c_str());
    expected += piece;
  }
  std::string huge(70000, 'h');
  SavePPBuffer(huge.c_str());
  expected += huge;
  SavePPBuffer(")");
  expected += ")";
  ASSERT_GT(expected.size(), 100000u);

  char *copy = CopyPPBuffer();
  EXPECT_EQ(std::string(copy), expected);
  rm(copy, expected.size() + 1);

  PPBackup();
  PPBackup();
  EXPECT_EQ(std::string(GetPPBuffer()), expected.substr(0, expected.size() - 70001));
}

TEST_F(ScannerTest, LongWordsAndStrings)
{
  std::string word(5000, 'w');
  std::string quoted = std::string("\"") + std::string(3000, 's') + "\"";
  EXPECT_EQ(Scan(word + " " + quoted + " end"),
            (std::vector<Tok>{Sym(word), Tok{STRING, std::string(3000, 's'), quoted}, Sym("end"),
                              Stop}));
}

TEST_F(ScannerTest, WordBufferGoesBackToThePoolAfterEveryToken)
{
  // Words of several lengths (either side of the length the scanner builds
  // in its own buffer among them), each already interned so that scanning
  // it adds no atom: the word is read whole, whatever the scanner grew for
  // it is given back once the token is done, and memory in use is what it
  // was before.
  const std::string words[] = {"w", std::string(100, 'x'), std::string(126, 'a'),
                               std::string(127, 'b'), std::string(128, 'c'),
                               std::string(129, 'd'), std::string(250, 'y'),
                               std::string(700, 'z'), std::string("[") + std::string(150, 'i') + "]"};
  std::string text;
  for (const std::string &word : words) {
    AddSymbol(word.c_str());
    AddSymbol(word.substr(1, word.size() - 2).c_str());
    text += word + " ";
  }
  ASSERT_TRUE(OpenTextSource(Source, text.data(), 0, text.size()));
  long before = MemUsed() - PoolSize();
  struct token t;
  for (const std::string &word : words) {
    GetToken(Source, &t);
    EXPECT_NE(t.type, STOP_TOKEN);
    std::string expected = (t.type == INSTANCE_NAME) ? word.substr(1, word.size() - 2) : word;
    EXPECT_EQ(ValueToString(t.value), expected);
    EXPECT_EQ(MemUsed() - PoolSize(), before) << "after a word of " << word.size();
  }
  GetToken(Source, &t);
  EXPECT_EQ(t.type, STOP_TOKEN);
  CloseStringSource(Source);
}

// A heap that serves small blocks only, so that the buffer's own step of
// growth succeeds and the larger growth for a long piece fails.
void *SmallBlocksOnly(size_t size) { return (size <= 2048) ? malloc(size) : NULL; }
int GiveUp(size_t) { return TRUE; }

TEST_F(ScannerTest, PrettyPrintTextSurvivesAFailedGrowth)
{
  // When the heap refuses, the piece is lost but the text read so far and
  // its backup positions are kept.
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SavePPBuffer("(a ");
  SavePPBuffer("b");
  ReleaseMem(0, FALSE);

  SetHeapAllocationFunction(SmallBlocksOnly);
  OUT_OF_MEMORY_FUNCTION previous = SetOutOfMemoryFunction(GiveUp);
  SavePPBuffer(std::string(5000, 'x').c_str());
  SetHeapAllocationFunction(NULL);
  SetOutOfMemoryFunction(previous);
  EXPECT_STREQ(GetPPBuffer(), "(a b");

  SavePPBuffer(")");
  EXPECT_STREQ(GetPPBuffer(), "(a b)");
  PPBackup();
  EXPECT_STREQ(GetPPBuffer(), "(a b");
  PPBackup();
  EXPECT_STREQ(GetPPBuffer(), "(a ");
  FlushPPBuffer();
  SetPPBufferStatus(FALSE);
}

}  // namespace
