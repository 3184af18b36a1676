// Message layout, the shared message routines, atoms in external syntax,
// number texts (including infinities and NaN) and chunked printing.
#include <gtest/gtest.h>

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "capture_router.h"
#include "evaluatn.h"
#include "fuzzyval.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

namespace {

std::string &Captured = capture::Text;
// Filled only by Capture and only for "out"; tests that print several texts clear it between them.
std::vector<size_t> Pieces;

// Keeps the text and, on "out", the length of each piece printed.
int Capture(const char *name, const char *text)
{
  // The length is recorded before the text is passed on, because the joined capture no longer
  // shows where one print ended and the next began.
  if (strcmp(name, "out") == 0) Pieces.push_back(strlen(text));
  return capture::Print(name, text);
}

class PrntutilTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // Only memory and the atom tables are set up, which is enough for the atoms these tests create
    // without starting the whole system. Capture replaces the default print callback here so that
    // piece lengths are seen too.
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("capture", 100, {"werror", "wwarning", "out"}, Capture);
  }
  void SetUp() override
  {
    Captured.clear();
    Pieces.clear();
    // SyntaxErrorMessage sets both global flags, so they are reset here to keep one test's error
    // out of the next.
    EvaluationError = FALSE;
    HaltExecution = FALSE;
  }
};

TEST_F(PrntutilTest, ErrorAndWarningPrefixes)
{
  PrintErrorID("ROUTER", 1, FALSE);
  EXPECT_EQ(Captured, "[ROUTER1] ");
  Captured.clear();
  PrintWarningID("SCANNER", 1, TRUE);
  EXPECT_EQ(Captured, "\n[SCANNER1] WARNING: ");
  Captured.clear();
  PrintErrorID("MEMORY", 12, TRUE);
  EXPECT_EQ(Captured, "\n[MEMORY12] ");
}

// A message given whole prints what its prefix and pieces printed one by
// one print, on the same router, also where the text outgrows the first
// buffer the formatter tries.
TEST_F(PrntutilTest, WholeMessagesMatchTheirPieces)
{
  // The lengths sit on both sides of 256 and go far beyond it, so that a terminator or a retry
  // with a larger buffer that is off by one changes the text.
  for (size_t length : {0, 1, 200, 255, 256, 257, 5000}) {
    std::string body(length, 'x');
    // Percent signs at 7, 104, 201 and so on show that the body is treated as data: if it were
    // formatted a second time, these would be read as conversions.
    for (size_t i = 7; i < length; i += 97) body[i] = '%';
    std::string pieces;
    std::string whole;

    Captured.clear();
    PrintErrorID("TESTUNIT", 3, TRUE);
    PrintVORLA("werror", body.c_str());
    PrintLongInteger("werror", -42);
    PrintVORLA("werror", ".\n");
    pieces = Captured;
    Captured.clear();
    PrintErrorMessage("TESTUNIT", 3, TRUE, "%s%ld.\n", body.c_str(), -42L);
    whole = Captured;
    EXPECT_EQ(whole, pieces) << length;
    EXPECT_EQ(whole.size(), strlen("\n[TESTUNIT3] ") + length + strlen("-42.\n")) << length;
  }

  // The next checks read the text per router name, which clearing Captured alone would not reset.
  capture::Clear();
  PrintErrorMessage("TESTUNIT", 1, FALSE, "at %d%%\n", 5);
  PrintWarningMessage("TESTUNIT", 2, FALSE, "at %s of %d%%\n", "most", 50);
  EXPECT_EQ(capture::ByName["werror"], "[TESTUNIT1] at 5%\n");
  EXPECT_EQ(capture::ByName["wwarning"], "[TESTUNIT2] WARNING: at most of 50%\n");
}

TEST_F(PrntutilTest, SharedMessages)
{
  // Lambdas without captures convert to plain function pointers, so each row can call a routine
  // with its own argument list.
  struct Case {
    void (*print)();
    const char *expected;
  } cases[] = {
      {[] { CantFindItemErrorMessage("defrule", "foo"); },
       "[PRNTUTIL1] Unable to find defrule foo.\n"},
      {[] { CantDeleteItemErrorMessage("deffacts", "bar"); },
       "[PRNTUTIL4] Unable to delete deffacts bar.\n"},
      {[] { SyntaxErrorMessage("defrule"); },
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defrule.\n"},
      {[] { AlreadyParsedErrorMessage("slot ", "color"); },
       "\n[PRNTUTIL5] The slot color has already been parsed.\n"},
      {[] { AlreadyParsedErrorMessage(NULL, "name"); },
       "\n[PRNTUTIL5] The name has already been parsed.\n"},
      {[] { AlreadyParsedErrorMessage("default", NULL); },
       "\n[PRNTUTIL5] The default has already been parsed.\n"},
      {[] { LocalVariableErrorMessage("a defglobal"); },
       "\n[PRNTUTIL6] Local variables can not be accessed by a defglobal.\n"},
      {[] { DivideByZeroErrorMessage("/"); },
       "[PRNTUTIL7] Attempt to divide by zero in / function.\n"},
      {[] { VORLASystemError("ROUTER", 2); },
       "\n[PRNTUTIL3] \n*** VORLA SYSTEM ERROR ***\nID = ROUTER2\n"
       "VORLA data structures are in an inconsistent or corrupted state.\n"
       "This error may have occurred from errors in user defined code.\n"
       "**************************\n"},
  };
  for (const Case &c : cases) {
    Captured.clear();
    c.print();
    EXPECT_EQ(Captured, c.expected);
  }
}

TEST_F(PrntutilTest, SyntaxErrorSetsTheEvaluationError)
{
  // With NULL the message drops the part that names a construct and ends after "Syntax Error."
  SyntaxErrorMessage(NULL);
  EXPECT_EQ(Captured, "\n[PRNTUTIL2] Syntax Error.\n");
  EXPECT_TRUE(EvaluationError);
  EXPECT_TRUE(HaltExecution);

  // The other messages only report.
  EvaluationError = FALSE;
  HaltExecution = FALSE;
  CantFindItemErrorMessage("x", "y");
  EXPECT_FALSE(EvaluationError);
}

TEST_F(PrntutilTest, Tally)
{
  struct Case {
    long count;
    const char *expected;
  } cases[] = {
      {0, ""},
      {1, "For a total of 1 fact.\n"},
      {2, "For a total of 2 facts.\n"},
      {100000, "For a total of 100000 facts.\n"},
  };
  // Zero prints nothing at all, one takes the singular word and larger counts take the plural.
  for (const Case &c : cases) {
    Captured.clear();
    PrintTally("out", c.count, "fact", "facts");
    EXPECT_EQ(Captured, c.expected) << c.count;
  }
}

TEST_F(PrntutilTest, FloatTexts)
{
  // Whole numbers gain ".0", while 1e+100 and 1e-05 already show an exponent and stay as they are.
  // 123456789012345678 has 18 digits, so rounding to 16 gives 1.234567890123457e+17. Negative zero
  // keeps its sign.
  struct Case {
    double number;
    const char *expected;
  } cases[] = {
      {3.0, "3.0"},        {0.1, "0.1"},         {1e100, "1e+100"},
      {2.5, "2.5"},        {-7.0, "-7.0"},       {1e-5, "1e-05"},
      {123456789012345678.0, "1.234567890123457e+17"},
      {-0.0, "-0.0"},
      {INFINITY, "+inf"},  {-INFINITY, "-inf"},  {NAN, "nan"},
  };
  for (const Case &c : cases) {
    char *text = FloatToString(c.number);
    EXPECT_STREQ(text, c.expected);
    // Compares pointers, not characters: the returned text must be the very string held by the
    // symbol table.
    EXPECT_EQ(text, ValueToString(FindSymbol(c.expected)));  // interned
  }
  EXPECT_STREQ(LongIntegerToString(-42), "-42");
  EXPECT_STREQ(LongIntegerToString(2147483647L), "2147483647");
}

// The number texts are printf's: "%.16g" (or, printing exactly, the
// fewest of 15 to 17 digits that read back as the same double) with ".0"
// added when neither point nor exponent shows, and "%ld". Checked against
// printf itself over edge values and a seeded sweep of bit patterns and
// decimal-looking values.
TEST_F(PrntutilTest, NumberTextsAreWhatPrintfWrites)
{
  auto reference = [](double number, bool exact) {
    char buffer[64];
    if (exact) {
      // Stops at the first precision that reads back as the same double, and leaves the 17-digit
      // text if neither shorter one does. 0.1 stops at 15 digits, while 0.1 + 0.2 needs 17 and
      // becomes 0.30000000000000004.
      for (int digits = 15; digits <= 17; digits++) {
        snprintf(buffer, sizeof(buffer), "%.*g", digits, number);
        if (strtod(buffer, NULL) == number) break;
      }
    } else {
      snprintf(buffer, sizeof(buffer), "%.16g", number);
    }
    std::string text = buffer;
    // Either character already marks the text as a float, so "100" becomes "100.0" but "1e+22" is
    // left alone.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
  };
  std::vector<double> numbers = {0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0,
                                 0.5, 1.5, 100.0, 1e15, 1e16, 1e17, 1e-4, 1e-5, 9.999999999999999e-5,
                                 123456789012345678.0, 4503599627370496.5, 9007199254740993.0,
                                 DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                                 DBL_EPSILON, 1.0 + DBL_EPSILON, 5e-324, 2.2250738585072009e-308,
                                 0.3, 0.7, 12.5, 1e21, 1e22, 1e23, 8.41e21, 5.0e-7, 123.456};
  // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
  std::mt19937_64 random(32);
  for (int k = 0; k < 20000; k++) {
    uint64_t bits = random();
    double number;
    memcpy(&number, &bits, sizeof(number));
    // Infinities and NaN are left out because the reference would add ".0" to printf's "inf" or
    // "nan"; FloatTexts covers their spellings.
    if (!isnan(number) && !isinf(number)) numbers.push_back(number);
    // Divides a whole number from 0 to 2000000000 by a power of ten from 0 to 11, giving short
    // decimals such as 1234 / 100 = 12.34, which random bit patterns hardly ever produce.
    numbers.push_back((double) (int64_t) (random() % 2000000001) / pow(10.0, (double) (random() % 12)));
  }
  for (int exact : {FALSE, TRUE}) {
    // A global switch read by FormatFloat, so it must match the mode given to the reference; it is
    // turned off again after the sweep.
    ExactFloatPrinting = exact;
    for (double number : numbers) {
      char buffer[NUMBER_TEXT_SIZE];
      ASSERT_EQ(FormatFloat(number, buffer), reference(number, exact))
          << "exact " << exact << " bits of " << number;
    }
  }
  ExactFloatPrinting = FALSE;

  // LONG_MIN matters because its magnitude does not fit in a long, so a formatter that simply
  // negated the number would overflow.
  std::vector<long> integers = {0, 1, -1, 9, 10, -10, 99, 100, 2147483647L, -2147483647L - 1,
                                LONG_MAX, LONG_MIN, LONG_MIN + 1};
  // The varying shift spreads the values over short and long digit counts; unshifted, nearly all
  // would be close to full width.
  for (int k = 0; k < 20000; k++) integers.push_back((long) random() >> (random() % 64));
  for (long number : integers) {
    char buffer[NUMBER_TEXT_SIZE];
    char expected[NUMBER_TEXT_SIZE];
    snprintf(expected, sizeof(expected), "%ld", number);
    ASSERT_STREQ(FormatLongInteger(number, buffer), expected);
  }
}

TEST_F(PrntutilTest, AtomsInExternalSyntax)
{
  // The two STRING rows for the same text differ only in preserveEscapes: without it the inner
  // quote is printed bare, with it a backslash goes before the quote, and likewise before a
  // backslash.
  struct Case {
    int type;
    void *value;
    int preserveEscapes;
    int addressesToStrings;
    const char *expected;
  } cases[] = {
      {FLOAT, AddDouble(4.0), FALSE, FALSE, "4.0"},
      {INTEGER, AddLong(-12), FALSE, FALSE, "-12"},
      {SYMBOL, AddSymbol("hello"), FALSE, FALSE, "hello"},
      {STRING, AddSymbol("a\"b"), FALSE, FALSE, "\"a\"b\""},
      {STRING, AddSymbol("a\"b"), TRUE, FALSE, "\"a\\\"b\""},
      {STRING, AddSymbol("c\\d"), TRUE, FALSE, "\"c\\\\d\""},
      {INSTANCE_NAME, AddSymbol("i1"), FALSE, FALSE, "[i1]"},
      {RVOID, NULL, FALSE, FALSE, ""},
  };
  for (const Case &c : cases) {
    Captured.clear();
    PreserveEscapedCharacters = c.preserveEscapes;
    AddressesToStrings = c.addressesToStrings;
    PrintAtom("out", c.type, c.value);
    EXPECT_EQ(Captured, c.expected);
  }
  PreserveEscapedCharacters = FALSE;

  int local = 0;
  char pointer[40];
  // The address changes from run to run, so the expected text is made with printf's own "%p"
  // rather than written out.
  snprintf(pointer, sizeof(pointer), "%p", (void *) &local);
  Captured.clear();
  PrintAtom("out", EXTERNAL_ADDRESS, &local);
  EXPECT_EQ(Captured, std::string("<Pointer-") + pointer + ">");
  Captured.clear();
  // With this flag set the same pointer text comes out inside double quotes, as a string would.
  AddressesToStrings = TRUE;
  PrintAtom("out", EXTERNAL_ADDRESS, &local);
  EXPECT_EQ(Captured, std::string("\"<Pointer-") + pointer + ">\"");
  AddressesToStrings = FALSE;
}

TEST_F(PrntutilTest, FuzzyValueAtomPrintsItsName)
{
  struct fuzzy_value fv = {NULL, (char *) "warm", 0, 0, NULL, NULL};
  FUZZY_VALUE_HN node;
  // The node lives on the stack and was never entered in an atom table; zeroing it gives the
  // fields the test does not set a known value.
  memset(&node, 0, sizeof(node));
  node.contents = &fv;
  PrintAtom("out", FUZZY_VALUE, &node);
  EXPECT_EQ(Captured, "warm");
}

void LongPrintStub(const char *logicalName, void *) { PrintVORLA(logicalName, "<long form>"); }

TEST_F(PrntutilTest, OtherTypesGoThroughTheirEntityRecord)
{
  // Borrows the last entry of the global table. The old pointer must go back at the end, because
  // the record put there is a local that dies with this test.
  const int slot = MAXIMUM_PRIMITIVES - 1;
  struct entityRecord *saved = PrimitivesArray[slot];
  struct entityRecord record;
  memset(&record, 0, sizeof(record));

  PrimitivesArray[slot] = NULL;
  PrintAtom("out", slot, NULL);
  EXPECT_EQ(Captured, "");  // nothing installed

  // The zeroed record has no print function, so PrintAtom falls back to its fixed text; an empty
  // slot prints nothing instead.
  PrimitivesArray[slot] = &record;
  PrintAtom("out", slot, NULL);
  EXPECT_EQ(Captured, "<unknown atom type>");

  Captured.clear();
  record.longPrintFunction = LongPrintStub;
  PrintAtom("out", slot, NULL);
  EXPECT_EQ(Captured, "<long form>");

  Captured.clear();
  PrintAtom("out", MAXIMUM_PRIMITIVES + 50, NULL);  // outside the table
  EXPECT_EQ(Captured, "");
  PrimitivesArray[slot] = saved;
}

TEST_F(PrntutilTest, PrintInChunksCutsAtFiveHundred)
{
  // 1200 splits into 500, 500 and 200. An exact multiple such as 1000 leaves no empty piece at the
  // end, yet an empty text still makes one print of length 0.
  struct Case {
    size_t length;
    std::vector<size_t> pieces;
  } cases[] = {
      {1200, {500, 500, 200}},
      {500, {500}},
      {1000, {500, 500}},
      {0, {0}},
  };
  for (const Case &c : cases) {
    std::string text(c.length, 'k');
    // Breaks up the run of 'k' with changing letters, so that pieces printed out of order or from
    // the wrong offset no longer match the text.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = 'a' + (char) (i % 26);
    Captured.clear();
    Pieces.clear();
    PrintInChunks("out", text.c_str());
    EXPECT_EQ(Pieces, c.pieces) << c.length;
    EXPECT_EQ(Captured, text);
  }
  Pieces.clear();
  // Unlike the empty text, NULL causes no print call at all.
  PrintInChunks("out", NULL);
  EXPECT_TRUE(Pieces.empty());
}

} // namespace
