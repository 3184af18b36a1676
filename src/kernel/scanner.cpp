/*
 * scanner.cpp: the tokenizer. GetToken reads characters of a logical name
 * through the routers and answers one token: a number, a symbol, a string,
 * an instance name, a variable, a wildcard, one of the punctuation tokens
 * or the end of input. One token can be pushed back. Every token read is
 * echoed into the pretty-print buffer, and a pushed-back token takes its
 * echo back with it, so the buffer always holds the text of the tokens
 * that were consumed.
 *
 * Words and numbers are built in one growable buffer and interned once per
 * token. Character classes are plain byte ranges: letters A-Z and a-z,
 * digits 0-9, printable 32-126; bytes above 126, control characters and
 * end of input belong to no class.
 */
#include "scanner.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "memory.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

extern "C" {
int IgnoreCompletionErrors = FALSE;
}

namespace {

constexpr size_t WordBufferGrowth = 80;

struct token SavedToken;
bool TokenPending = false;

/* The word being scanned. A word of fewer than ShortWordSize characters
   (nearly every one) is built in the scanner's own buffer; a longer one
   moves into a pool block, grown 80 characters at a time (by half its size
   once it is long, so that a huge string literal is not copied over and
   over) and given back to the pool at the end of its token. */
constexpr size_t ShortWordSize = 128;
char ShortWord[ShortWordSize];
char *WordBuffer = ShortWord;
size_t WordPos = 0;
size_t WordMax = ShortWordSize;

/* The print forms of number tokens, written into a ring of buffers rather
   than interned, so that reading a number makes no symbol of its text. A
   print form stays as it is while the next NumberFormCount - 1 number
   tokens are read, far longer than any parser holds a token (the pushed
   back one included) before it prints or copies its text. */
constexpr size_t NumberFormCount = 1024;
char NumberForms[NumberFormCount][NUMBER_TEXT_SIZE];
size_t NextNumberForm = 0;

inline char *NumberFormBuffer()
{
  char *buffer = NumberForms[NextNumberForm];
  NextNumberForm = (NextNumberForm + 1) % NumberFormCount;
  return buffer;
}

/* The characters of one token come from the fast-load stream itself when
   the token is read from it, without a router look-up for each. */
FILE *TokenStream = NULL;

inline int ReadChar(const char *logicalName)
{
  return (TokenStream != NULL) ? ReadFastLoadChar(TokenStream) : GetcVORLA(logicalName);
}

inline void UnreadChar(int c, const char *logicalName)
{
  if (TokenStream != NULL) ungetc(c, TokenStream);
  else UngetcVORLA(c, logicalName);
}

inline bool IsLetter(int c)
{
  return ((c >= 'A') && (c <= 'Z')) || ((c >= 'a') && (c <= 'z'));
}

inline bool IsDigit(int c)
{
  return (c >= '0') && (c <= '9');
}

inline bool IsPrintable(int c)
{
  return (c >= 32) && (c <= 126);
}

inline bool IsDelimiter(int c)
{
  if (!IsPrintable(c)) return true;
  switch (c) {
  case ' ':
  case '"':
  case '&':
  case '(':
  case ')':
  case ';':
  case '<':
  case '|':
  case '~':
    return true;
  default:
    return false;
  }
}

void ResetWord()
{
  WordPos = 0;
  WordBuffer[0] = '\0';
}

void ReleaseWord()
{
  if (WordBuffer != ShortWord) rm(WordBuffer, WordMax);
  WordBuffer = ShortWord;
  WordPos = 0;
  WordMax = ShortWordSize;
}

/* Makes room for more of a word that outgrew its buffer; false when the
   heap refuses. */
bool GrowWord()
{
  size_t growth = WordMax / 2;
  if (growth < WordBufferGrowth) growth = WordBufferGrowth;
  size_t newMax = WordMax + growth;
  bool own = (WordBuffer == ShortWord);
  char *grown = (char *) genrealloc(own ? NULL : WordBuffer, own ? 0 : WordMax, newMax);
  if (grown == NULL) return false;
  if (own) memcpy(grown, ShortWord, WordPos + 1);
  WordBuffer = grown;
  WordMax = newMax;
  return true;
}

/* Appends one byte to the word. Unlike ExpandStringWithChar, every byte is
   kept as it is (a backspace inside a string is text, not an edit). */
inline void AddToWord(int c)
{
  if ((WordPos + 1 >= WordMax) && !GrowWord()) return;
  WordBuffer[WordPos++] = (char) c;
  WordBuffer[WordPos] = '\0';
}

const char *WordText()
{
  return WordBuffer;
}

/* Reads word characters up to a delimiter, which is pushed back. */
void ScanWordCharacters(const char *logicalName)
{
  int c = ReadChar(logicalName);
  while (!IsDelimiter(c)) {
    AddToWord(c);
    c = ReadChar(logicalName);
  }
  UnreadChar(c, logicalName);
}

/* Classifies the word in the buffer: a word of at least three characters
   in square brackets is an instance name, anything else a symbol. */
void FinishSymbol(struct token *theToken)
{
  const char *text = WordText();
  if ((WordPos >= 3) && (text[0] == '[') && (text[WordPos - 1] == ']')) {
    /* The word is not needed after this token: cut the closing bracket off
       in place and intern what lies between the brackets. */
    WordBuffer[--WordPos] = '\0';
    SYMBOL_HN *name = AddSymbol(WordBuffer + 1);
    theToken->type = INSTANCE_NAME;
    theToken->value = name;
    theToken->printForm = ValueToString(name);
    return;
  }

  SYMBOL_HN *symbol = AddSymbol(text);
  theToken->type = SYMBOL;
  theToken->value = symbol;
  theToken->printForm = ValueToString(symbol);
}

void ScanSymbol(const char *logicalName, struct token *theToken)
{
  ScanWordCharacters(logicalName);
  FinishSymbol(theToken);
}

void MakeSymbolToken(struct token *theToken, const char *text)
{
  SYMBOL_HN *symbol = AddSymbol(text);
  theToken->type = SYMBOL;
  theToken->value = symbol;
  theToken->printForm = ValueToString(symbol);
}

/* Integers are signed 32-bit; a literal outside the range keeps the
   nearest bound and is reported. */
VORLA_INT ClampInteger(long long wide)
{
  VORLA_INT result;
  if (wide >= (long long) VORLA_INT_MAX) {
    result = VORLA_INT_MAX;
  } else if (wide <= (long long) VORLA_INT_MIN) {
    result = VORLA_INT_MIN;
  } else {
    result = (VORLA_INT) wide;
  }

  if ((result == VORLA_INT_MAX) || (result == VORLA_INT_MIN)) {
    PrintWarningMessage("SCANNER", 1, FALSE, "Over or underflow of long integer.\n");
  }
  return result;
}

/* Most numbers in a file are written the way they print: a number token
   whose text is provably its print form takes the text itself, and one
   whose value is provably what strtod answers skips strtod. Everything
   else goes the long way. */

/* Whether the text is the print form FormatLongInteger gives its value:
   no sign but a minus, no leading zero, not "-0", and too short to be
   clamped. The value is worked out as strtoll would. */
bool PlainInteger(const char *text, size_t length, long long *wide)
{
  size_t pos = (text[0] == '-') || (text[0] == '+') ? 1 : 0;
  size_t digits = length - pos;
  if ((digits == 0) || (digits > 18)) {
    *wide = strtoll(text, NULL, 10);
    return false;
  }
  long long magnitude = 0;
  for (size_t i = pos; i < length; i++) magnitude = magnitude * 10 + (text[i] - '0');
  *wide = (text[0] == '-') ? -magnitude : magnitude;
  if (text[0] == '+') return false;
  if ((text[pos] == '0') && ((digits > 1) || (pos == 1))) return false;
  return digits < 10;
}

/* A float text of the form [-]DIGITS.DIGITS with at most 15 significant
   digits and at most 22 after the point has an exact decimal mantissa
   below 2^53 and an exact power of ten, so one division gives the
   correctly rounded double strtod gives. Answers false (and leaves the
   value to strtod) for any other text; tells whether the double is the
   text's number exactly and the decimal exponent of its first digit. */
bool PlainFloatValue(const char *text, size_t length, double *value, int *exponent, bool *exact)
{
  size_t pos = (text[0] == '-') ? 1 : 0;
  long long mantissa = 0;
  int significant = 0;
  int integerDigits = 0;
  int fractionDigits = 0;
  int firstIntegerDigit = 0;
  int firstFractionDigit = 0;
  bool point = false;
  for (size_t i = pos; i < length; i++) {
    char c = text[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (!IsDigit(c)) return false;
    if (point) fractionDigits++;
    else integerDigits++;
    if ((significant == 0) && (c == '0')) continue;
    if (significant == 0) {
      if (point) firstFractionDigit = fractionDigits;
      else firstIntegerDigit = integerDigits;
    }
    if (++significant > 15) return false;
    mantissa = mantissa * 10 + (c - '0');
  }
  if (!point || (integerDigits == 0) || (fractionDigits == 0)) return false;
  if (fractionDigits > 22) return false;

  static const double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double scale = PowersOfTen[fractionDigits];
  double magnitude = (double) mantissa / scale;
  *value = (pos == 1) ? -magnitude : magnitude;
  /* Whether the double is the text's number itself (as 2.5 is): the
     product back is then exact, so the fused residual is zero. */
  *exact = (fma(magnitude, scale, -(double) mantissa) == 0.0);
  /* The decimal exponent of the first significant digit. */
  *exponent = (firstIntegerDigit > 0) ? integerDigits - firstIntegerDigit : -firstFractionDigit;
  return true;
}

/* Whether FormatFloat gives the value of a plain float text (as
   PlainFloatValue read it) back as that very text. The text must be as
   printf writes a fixed-point number, with no leading zero, no trailing
   zero but the one of "N.0", and an exponent printf writes without an
   exponent. printf rounds the double to the nearest decimal of 15 digits
   (exact printing) or 16. With at most 15 significant digits in the text
   the 15-digit rounding always gives the text back. The 16-digit rounding
   does so when the double is the text's number itself, or else when it
   lies within half a unit of the text's 16th digit, which the double's own
   rounding bound (half its last binary place) shows. The double lies in
   the text's own decade, where the 16th digit is that of the text: only a
   power of ten could have its double below it, and those that can come
   here (0.0001 to 10^13) have their doubles at or above them. */
bool FloatTextIsPrintForm(const char *text, size_t length, double value, int exponent, bool exact)
{
  size_t pos = (text[0] == '-') ? 1 : 0;
  const char *point = strchr(text + pos, '.');
  size_t integerDigits = (size_t) (point - (text + pos));
  if ((integerDigits > 1) && (text[pos] == '0')) return false;
  size_t fractionDigits = length - (size_t) (point - text) - 1;
  if ((text[length - 1] == '0') && (fractionDigits > 1)) return false;
  if (value == 0.0) return (integerDigits == 1) && (fractionDigits == 1);

  /* Below 0.0001 printf writes an exponent; at the top, 15 significant
     digits with one after the point keep the exponent under 14. */
  if (exponent < -4) return false;
  if (ExactFloatPrinting || exact) return true;

  static const double TenthPowers[] = {1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
                                       1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,
                                       1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0};
  int binaryExponent;
  frexp(value, &binaryExponent);
  /* Half the double's last place below half the text's 16th digit. */
  return ldexp(1.0, binaryExponent - 53) < TenthPowers[exponent + 4];
}

/* The token's text as its print form, in the next buffer of the ring. */
char *CopyNumberText(const char *text, size_t length)
{
  char *buffer = NumberFormBuffer();
  memcpy(buffer, text, length + 1);
  return buffer;
}

enum class NumberState { Start, Integer, Fraction, Exponent, ExponentDigits };

/* The number state machine. A character that cannot continue a number
   turns the text into a word, which the symbol scan then completes. */
void ScanNumber(const char *logicalName, struct token *theToken)
{
  NumberState state = NumberState::Start;
  bool digitSeen = false;
  bool isFloat = false;

  for (;;) {
    int c = ReadChar(logicalName);

    if (IsDelimiter(c)) {
      if (state == NumberState::Exponent) {
        digitSeen = false;
      } else if (state == NumberState::ExponentDigits) {
        char last = WordBuffer[WordPos - 1];
        if ((last == '+') || (last == '-')) digitSeen = false;
      }
      UnreadChar(c, logicalName);
      break;
    }

    bool toWord = false;
    bool isSign = (c == '+') || (c == '-');
    bool isExponent = (c == 'e') || (c == 'E');

    switch (state) {
    case NumberState::Start:
      // Past an optional sign the number goes on as its integer part.
      state = NumberState::Integer;
      if (isSign) break;
      [[fallthrough]];
    case NumberState::Integer:
      if (IsDigit(c)) {
        digitSeen = true;
      } else if (c == '.') {
        isFloat = true;
        state = NumberState::Fraction;
      } else if (isExponent) {
        isFloat = true;
        state = NumberState::Exponent;
      } else {
        toWord = true;
      }
      break;
    case NumberState::Fraction:
      if (IsDigit(c)) {
        digitSeen = true;
      } else if (isExponent) {
        state = NumberState::Exponent;
      } else {
        toWord = true;
      }
      break;
    case NumberState::Exponent:
      if (IsDigit(c) || isSign) {
        state = NumberState::ExponentDigits;
      } else {
        toWord = true;
      }
      break;
    case NumberState::ExponentDigits:
      if (!IsDigit(c)) toWord = true;
      break;
    }

    AddToWord(c);
    if (toWord) {
      ScanWordCharacters(logicalName);
      MakeSymbolToken(theToken, WordText());
      return;
    }
  }

  const char *text = WordText();
  if (!digitSeen) {
    MakeSymbolToken(theToken, text);
  } else if (isFloat) {
    double value;
    int exponent;
    bool textIsForm = false;
    bool exact;
    if (PlainFloatValue(text, WordPos, &value, &exponent, &exact)) {
      textIsForm = FloatTextIsPrintForm(text, WordPos, value, exponent, exact);
    } else {
      value = strtod(text, NULL);
    }
    FLOAT_HN *number = AddDouble(value);
    theToken->type = FLOAT;
    theToken->value = number;
    theToken->printForm = textIsForm ? CopyNumberText(text, WordPos)
                                     : const_cast<char *>(FormatFloat(value, NumberFormBuffer()));
  } else {
    long long wide;
    bool textIsForm = PlainInteger(text, WordPos, &wide);
    INTEGER_HN *number = AddLong(ClampInteger(wide));
    theToken->type = INTEGER;
    theToken->value = number;
    theToken->printForm =
        textIsForm ? CopyNumberText(text, WordPos)
                   : const_cast<char *>(FormatLongInteger((long) ValueToLong(number), NumberFormBuffer()));
  }
}

/* After the opening quote: everything up to the closing quote; a backslash
   takes the next character literally. */
void ScanString(const char *logicalName, struct token *theToken)
{
  for (;;) {
    int c = ReadChar(logicalName);
    if (c == '\\') c = ReadChar(logicalName);
    else if (c == '"') break;

    if (c == EOF) {
      if (!IgnoreCompletionErrors) {
        PrintVORLA(WERROR, "\nEncountered End-Of-File while scanning a string\n");
      }
      break;
    }
    AddToWord(c);
  }

  SYMBOL_HN *text = AddSymbol(WordText());
  theToken->type = STRING;
  theToken->value = text;
  theToken->printForm = StringPrintForm(ValueToString(text));
}

/* Turns the word after "?" or "$?" into a variable token: a word in stars
   is a global variable named by what is between them. */
void FinishVariable(struct token *theToken, bool multifield)
{
  const char *word = WordText();
  const char *prefix = multifield ? "$?" : "?";

  /* The print form keeps the whole word, so it is made first. */
  theToken->printForm = AppendStrings(prefix, word);
  if ((WordPos > 1) && (word[0] == '*') && (word[WordPos - 1] == '*')) {
    WordBuffer[--WordPos] = '\0';
    theToken->value = AddSymbol(WordBuffer + 1);
    theToken->type = multifield ? MULTIFIELD_GLOBAL_VARIABLE : GLOBAL_VARIABLE;
  } else {
    theToken->value = AddSymbol(word);
    theToken->type = multifield ? MULTIFIELD_VARIABLE : SINGLEFIELD_VARIABLE;
  }
}

void MakePunctuation(struct token *theToken, int type, const char *text)
{
  SYMBOL_HN *symbol = AddSymbol(text);
  theToken->type = (short) type;
  theToken->value = symbol;
  theToken->printForm = ValueToString(symbol);
}

void EchoToken(struct token *theToken)
{
  if (GetPPBufferStatus() == FALSE) return;
  if (theToken->printForm == NULL) return;

  if (theToken->type == INSTANCE_NAME) {
    size_t length = strlen(theToken->printForm);
    char local[128];
    char *bracketed = (length + 3 <= sizeof(local)) ? local : (char *) gm2(length + 3);
    bracketed[0] = '[';
    memcpy(bracketed + 1, theToken->printForm, length);
    bracketed[length + 1] = ']';
    bracketed[length + 2] = '\0';
    SavePPBuffer(bracketed);
    if (bracketed != local) rm(bracketed, length + 3);
  } else {
    SavePPBuffer(theToken->printForm);
  }
}

/* Skips layout and comments; answers the first character of the token. */
int SkipLayout(const char *logicalName)
{
  for (;;) {
    int c = ReadChar(logicalName);
    if ((c == ' ') || (c == '\n') || (c == '\f') || (c == '\r') || (c == '\t')) continue;
    if (c == ';') {
      do {
        c = ReadChar(logicalName);
      } while ((c != '\n') && (c != '\r') && (c != EOF));
      continue;
    }
    return c;
  }
}

}  // namespace

extern "C" {

void GetToken(const char *logicalName, struct token *theToken)
{
  if (TokenPending) {
    CopyToken(theToken, &SavedToken);
    TokenPending = false;
    EchoToken(theToken);
    return;
  }

  theToken->type = UNKNOWN_TOKEN;
  theToken->value = NULL;
  theToken->printForm = (char *) "unknown";
  ResetWord();
  /* A periodic function called while the token is read may itself read
     tokens from another source: the outer stream comes back afterwards. */
  FILE *outerStream = TokenStream;
  TokenStream = (logicalName == FastLoadName) ? GetFastLoad() : NULL;

  int c = SkipLayout(logicalName);

  if (IsLetter(c)) {
    UnreadChar(c, logicalName);
    ScanWordCharacters(logicalName);
    MakeSymbolToken(theToken, WordText());
  } else if (IsDigit(c) || (c == '+') || (c == '-') || (c == '.')) {
    UnreadChar(c, logicalName);
    ScanNumber(logicalName, theToken);
  } else {
    switch (c) {
    case EOF:
    case 0:
    case 3:
      MakePunctuation(theToken, STOP_TOKEN, "stop");
      theToken->printForm = (char *) "";
      break;
    case '"':
      ScanString(logicalName, theToken);
      break;
    case '$': {
      int d = ReadChar(logicalName);
      if (d == '?') {
        int e = ReadChar(logicalName);
        UnreadChar(e, logicalName);
        if (IsLetter(e) || (e == '*')) {
          ScanWordCharacters(logicalName);
          FinishVariable(theToken, true);
        } else {
          MakePunctuation(theToken, MULTIFIELD_WILDCARD, "$?");
        }
      } else {
        AddToWord('$');
        UnreadChar(d, logicalName);
        ScanWordCharacters(logicalName);
        MakeSymbolToken(theToken, WordText());
      }
      break;
    }
    case '?': {
      int d = ReadChar(logicalName);
      UnreadChar(d, logicalName);
      if (IsLetter(d) || (d == '*')) {
        ScanWordCharacters(logicalName);
        FinishVariable(theToken, false);
      } else {
        MakePunctuation(theToken, SINGLEFIELD_WILDCARD, "?");
      }
      break;
    }
    case '<':
      AddToWord('<');
      ScanWordCharacters(logicalName);
      MakeSymbolToken(theToken, WordText());
      break;
    case '&':
      MakePunctuation(theToken, AMPERSAND_TOKEN, "&");
      break;
    case '|':
      MakePunctuation(theToken, BAR_TOKEN, "|");
      break;
    case '~':
      MakePunctuation(theToken, TILDE_TOKEN, "~");
      break;
    case '(':
      MakePunctuation(theToken, LEFT_PAREN, "(");
      break;
    case ')':
      MakePunctuation(theToken, RIGHT_PAREN, ")");
      break;
    default:
      if (IsPrintable(c)) {
        UnreadChar(c, logicalName);
        ScanSymbol(logicalName, theToken);
      } else {
        theToken->type = UNKNOWN_TOKEN;
        theToken->value = NULL;
        theToken->printForm = (char *) "<<<unprintable character>>>";
      }
      break;
    }
  }

  EchoToken(theToken);
  ReleaseWord();
  TokenStream = outerStream;
}

void UnGetToken(struct token *theToken)
{
  if (theToken->type == STOP_TOKEN) return;

  CopyToken(&SavedToken, theToken);
  TokenPending = true;
  PPBackup();
}

void ClearTheUnToken(void)
{
  TokenPending = false;
}

void CopyToken(struct token *destination, struct token *source)
{
  destination->type = source->type;
  destination->value = source->value;
  destination->printForm = source->printForm;
}

}  // extern "C"
