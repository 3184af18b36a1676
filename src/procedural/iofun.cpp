/*
 * iofun.cpp: input and output through logical names: printout, read and
 * readline, open and close over the file router, remove and rename. Every
 * device is reached only through the routers, so the terminal, batch and
 * dribble routers, string sources and open files all serve these functions
 * alike.
 */
#include "iofun.h"

#include <stdio.h>
#include <string.h>

#include <cmath>
#include <string>

#include "argacces.h"
#include "commline.h"
#include "evaluatn.h"
#include "expressn.h"
#include "fuzzyval.h"
#include "extnfunc.h"
#include "filertr.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"

extern "C" void IllegalLogicalNameMessage(const char *functionName) {
  PrintErrorMessage("IOFUN", 1, FALSE, "Illegal logical name used for %s function.\n",
                    functionName);
}

namespace {

const char ReadErrorText[] = "*** READ ERROR ***";


void SetReadError(DATA_OBJECT_PTR result) {
  SetpType(result, STRING);
  SetpValue(result, AddSymbol(ReadErrorText));
}

void SetEOF(DATA_OBJECT_PTR result) {
  SetpType(result, SYMBOL);
  SetpValue(result, AddSymbol("EOF"));
}

// The logical name of an optional first argument of read and readline,
// "stdin" when there is none; NULL after reporting an unusable name.
const char *ReadSourceName(const char *functionName) {
  if (RtnArgCount() == 0) return STDIN;
  const char *logicalName = GetLogicalName(1, STDIN);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage(functionName);
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return NULL;
  }
  if (QueryRouters(logicalName) == FALSE) {
    UnrecognizedRouterMessage(logicalName);
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return NULL;
  }
  return logicalName;
}

// Collects one line from a logical name; a backspace removes the last
// character. Answers the line (kernel block of *size bytes, possibly NULL
// for an empty line) and whether the end of input came first.
char *CollectLine(const char *logicalName, size_t *size, bool *endOfInput) {
  char *line = NULL;
  size_t position = 0;
  *size = 0;
  *endOfInput = false;
  VORLAInputCount = 0;
  for (;;) {
    /* A line without end from the terminal stops at an interrupt too. */
    if (InputHaltRaised(1)) break;
    int inchar = GetcVORLA(logicalName);
    if (inchar == EOF) {
      *endOfInput = true;
      break;
    }
    if (inchar == '\n' || inchar == '\r') break;
    if (HaltExecution) break;
    line = ExpandStringWithChar(inchar, line, &position, size, *size + 80);
    VORLAInputCount = static_cast<long>(position);
  }
  return line;
}

void ReleaseLine(char *line, size_t size) {
  if (line != NULL) rm(line, size);
}

void TokenToValue(const struct token &theToken, DATA_OBJECT_PTR result) {
  switch (theToken.type) {
    case SYMBOL:
    case STRING:
    case INTEGER:
    case FLOAT:
    case INSTANCE_NAME:
      SetpType(result, theToken.type);
      SetpValue(result, theToken.value);
      break;
    case STOP_TOKEN:
      SetEOF(result);
      break;
    case UNKNOWN_TOKEN:
      SetReadError(result);
      break;
    default:
      SetpType(result, STRING);
      SetpValue(result, AddSymbol(theToken.printForm != NULL ? theToken.printForm : ""));
      break;
  }
}

// ---------------------------------------------------------------------
// format. The control string is never handed to the run-time library as a
// format: each directive's flags, width and precision are checked here and
// every piece is laid out by this code, the library being asked only for
// the digits of a float under a format of our own with a bounded
// precision. The text is built in engine memory, so a width or precision
// too large to hold is the engine's out-of-memory report, never a write
// outside a buffer.

const char ConversionCharacters[] = "cdefgosuxF";
const size_t MaximumDirectiveLength = 80;

// One directive found at a "%": its text after the "%", whether it takes
// an argument (a conversion character ended it), and where scanning resumes.
struct Directive {
  std::string text;
  bool takesArgument;
  char conversion;
  size_t next;
};

Directive ScanDirective(const char *control, size_t percent) {
  Directive d{"", false, '\0', percent + 1};
  // %n, %r, %t, %v and %% stand for one character each.
  static const char InsertNames[] = "nrtv%";
  static const char InsertedCharacters[] = "\n\r\t\v%";
  char first = control[percent + 1];
  const char *insert = first != '\0' ? strchr(InsertNames, first) : NULL;
  if (insert != NULL) {
    d.text.push_back(InsertedCharacters[insert - InsertNames]);
    d.next = percent + 2;
    return d;
  }
  size_t i = percent + 1;
  while (control[i] != '\0' && control[i] != '%' && d.text.size() < MaximumDirectiveLength) {
    char c = control[i++];
    d.text += c;
    if (strchr(ConversionCharacters, c) != NULL) {
      d.takesArgument = true;
      d.conversion = c;
      break;
    }
  }
  d.next = i;
  return d;
}

long CountDirectives(const char *control) {
  long count = 0;
  for (size_t i = 0; control[i] != '\0';) {
    if (control[i] != '%') {
      i++;
      continue;
    }
    Directive d = ScanDirective(control, i);
    if (d.takesArgument) count++;
    i = d.next;
  }
  return count;
}

// The flags, width and precision of a conversion directive, read as the
// printf conversion specification orders them: flags, decimal width, a
// point with an optional decimal precision, and an optional l. Numbers too
// large to count saturate, which the layout then reports as a piece too
// large to hold.
struct Layout {
  bool valid = true;
  bool left = false, plus = false, space = false, alternate = false, zeros = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
};

size_t ReadDecimal(const std::string &text, size_t *i) {
  size_t value = 0;
  while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') {
    size_t digit = static_cast<size_t>(text[*i] - '0');
    value = (value > (SIZE_MAX - digit) / 10) ? SIZE_MAX : value * 10 + digit;
    (*i)++;
  }
  return value;
}

Layout ReadLayout(const std::string &collected) {
  Layout layout;
  size_t i = 0;
  for (; i < collected.size(); i++) {
    char c = collected[i];
    if (c == '-') layout.left = true;
    else if (c == '+') layout.plus = true;
    else if (c == ' ') layout.space = true;
    else if (c == '#') layout.alternate = true;
    else if (c == '0') layout.zeros = true;
    else break;
  }
  layout.width = ReadDecimal(collected, &i);
  if (i < collected.size() && collected[i] == '.') {
    i++;
    layout.hasPrecision = true;
    layout.precision = ReadDecimal(collected, &i);
  }
  if (i < collected.size() && collected[i] == 'l') i++;
  layout.valid = (i == collected.size());
  return layout;
}

size_t SaturatingAdd(size_t a, size_t b) { return (a > SIZE_MAX - b) ? SIZE_MAX : a + b; }

// The built text, in engine memory. After a refused request the buffer
// stays failed and keeps nothing.
class TextBuffer {
 public:
  ~TextBuffer() { Release(); }
  bool Failed() const { return failed_; }
  size_t Length() const { return length_; }
  const char *Text() const { return (data_ != NULL) ? data_ : ""; }

  void Append(const char *text, size_t count) {
    if (!Reserve(count)) return;
    memcpy(data_ + length_, text, count);
    length_ += count;
    data_[length_] = '\0';
  }
  void Append(const std::string &text) { Append(text.data(), text.size()); }
  void Repeat(char c, size_t count) {
    if (!Reserve(count)) return;
    memset(data_ + length_, c, count);
    length_ += count;
    data_[length_] = '\0';
  }
  // Makes room for count more characters and the terminator.
  bool Reserve(size_t count) {
    if (failed_) return false;
    size_t needed = SaturatingAdd(SaturatingAdd(length_, count), 1);
    if (needed <= capacity_) return true;
    size_t grown = (capacity_ > SIZE_MAX / 2) ? SIZE_MAX : capacity_ * 2;
    if (grown < needed) grown = needed;
    if (grown < 128) grown = 128;
    // A request no size can express is still put to the allocator, whose
    // refusal gives the engine's out-of-memory report.
    char *block = static_cast<char *>(genalloc(grown));
    if (block == NULL) {
      failed_ = true;
      Release();
      return false;
    }
    if (data_ != NULL) memcpy(block, data_, length_ + 1);
    else block[0] = '\0';
    Release();
    data_ = block;
    capacity_ = grown;
    return true;
  }

 private:
  void Release() {
    if (data_ != NULL) genfree(data_, capacity_);
    data_ = NULL;
    capacity_ = 0;
    if (failed_) length_ = 0;
  }
  char *data_ = NULL;
  size_t length_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
};

// A piece before padding: a prefix (sign or radix mark), then the head of
// the digits, a run of zeros, and the tail. Zero padding goes between the
// prefix and the head.
struct Piece {
  std::string prefix;
  std::string head;
  size_t zeros = 0;
  std::string tail;
  size_t Length() const { return SaturatingAdd(prefix.size() + head.size() + tail.size(), zeros); }
};

void AppendPiece(TextBuffer *out, const Layout &layout, const Piece &piece, bool padWithZeros) {
  size_t length = piece.Length();
  size_t padding = (layout.width > length) ? layout.width - length : 0;
  if (!out->Reserve(SaturatingAdd(length, padding))) return;
  if (padding > 0 && !layout.left && !padWithZeros) out->Repeat(' ', padding);
  out->Append(piece.prefix);
  if (padding > 0 && !layout.left && padWithZeros) out->Repeat('0', padding);
  out->Append(piece.head);
  out->Repeat('0', piece.zeros);
  out->Append(piece.tail);
  if (padding > 0 && layout.left) out->Repeat(' ', padding);
}

std::string SignText(bool negative, const Layout &layout) {
  if (negative) return "-";
  if (layout.plus) return "+";
  if (layout.space) return " ";
  return "";
}

std::string DigitsOf(uint64_t value, unsigned base) {
  static const char Digits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), Digits[value % base]);
    value /= base;
  } while (value != 0);
  return text;
}

// d, o, u and x of a 32-bit integer.
void IntegerPiece(TextBuffer *out, const Layout &layout, char conversion, VORLA_INT n) {
  Piece piece;
  uint64_t magnitude;
  unsigned base = (conversion == 'o') ? 8 : ((conversion == 'x') ? 16 : 10);
  if (conversion == 'd') {
    magnitude = (n < 0) ? static_cast<uint64_t>(-static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
    piece.prefix = SignText(n < 0, layout);
  } else {
    magnitude = static_cast<uint32_t>(n);
    if (conversion == 'x' && layout.alternate && magnitude != 0) piece.prefix = "0x";
  }
  // A precision of zero prints no digit for zero.
  std::string digits = (layout.hasPrecision && layout.precision == 0 && magnitude == 0) ? "" : DigitsOf(magnitude, base);
  size_t minimum = layout.hasPrecision ? layout.precision : 1;
  if (conversion == 'o' && layout.alternate && (digits.empty() || digits[0] != '0') && minimum <= digits.size())
    minimum = digits.size() + 1;
  piece.zeros = (minimum > digits.size()) ? minimum - digits.size() : 0;
  piece.tail = digits;
  AppendPiece(out, layout, piece, layout.zeros && !layout.left && !layout.hasPrecision);
}

// The digits the library gives for a non-negative finite value under one
// of our own formats, with the precision bounded: past the bound a double
// has no more non-zero digits, so the rest are zeros the caller adds.
const size_t FixedDigitBound = 1100;     // fraction digits of %f
const size_t ExponentDigitBound = 800;   // mantissa digits of %e

std::string LibraryDigits(char conversion, bool alternate, size_t precision, double value) {
  const char *format = (conversion == 'f') ? (alternate ? "%#.*f" : "%.*f") : (alternate ? "%#.*e" : "%.*e");
  int bounded = static_cast<int>(precision);
  int needed = snprintf(NULL, 0, format, bounded, value);
  if (needed <= 0) return "";
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  snprintf(&text[0], text.size(), format, bounded, value);
  text.resize(static_cast<size_t>(needed));
  return text;
}

// The fixed form of a non-negative value: head, zeros past the bound.
void FixedForm(double value, size_t precision, bool alternate, Piece *piece) {
  size_t bounded = (precision > FixedDigitBound) ? FixedDigitBound : precision;
  piece->head = LibraryDigits('f', alternate, bounded, value);
  piece->zeros = precision - bounded;
}

// The exponent form: mantissa, zeros past the bound, exponent.
void ExponentForm(double value, size_t precision, bool alternate, Piece *piece) {
  size_t bounded = (precision > ExponentDigitBound) ? ExponentDigitBound : precision;
  std::string text = LibraryDigits('e', alternate, bounded, value);
  size_t e = text.find('e');
  if (e == std::string::npos) e = text.size();
  piece->head = text.substr(0, e);
  piece->zeros = precision - bounded;
  piece->tail = text.substr(e);
}

// The g form: the exponent the value has when rounded to the precision's
// significant digits chooses between the fixed and exponent forms, and
// without # the trailing zeros of the fraction (and a bare point) go.
void GeneralForm(double value, size_t precision, bool alternate, Piece *piece) {
  if (precision == 0) precision = 1;
  Piece probe;
  ExponentForm(value, precision - 1, false, &probe);
  long exponent = strtol(probe.tail.c_str() + 1, NULL, 10);
  if (exponent < 0 && exponent >= -4) {
    FixedForm(value, precision - 1 + static_cast<size_t>(-exponent), alternate, piece);
  } else if (exponent >= 0 && static_cast<size_t>(exponent) < precision) {
    FixedForm(value, precision - 1 - static_cast<size_t>(exponent), alternate, piece);
  } else {
    ExponentForm(value, precision - 1, alternate, piece);
  }
  if (alternate) return;
  piece->zeros = 0;
  if (piece->head.find('.') != std::string::npos) {
    size_t last = piece->head.find_last_not_of('0');
    if (piece->head[last] == '.') last--;
    piece->head.resize(last + 1);
  }
}

// e, f and g of a double.
void FloatPiece(TextBuffer *out, const Layout &layout, char conversion, double x) {
  Piece piece;
  piece.prefix = SignText(std::signbit(x), layout);
  double magnitude = std::fabs(x);
  if (!std::isfinite(magnitude)) {
    piece.head = std::isnan(magnitude) ? "nan" : "inf";
    AppendPiece(out, layout, piece, false);
    return;
  }
  size_t precision = layout.hasPrecision ? layout.precision : 6;
  if (conversion == 'f') FixedForm(magnitude, precision, layout.alternate, &piece);
  else if (conversion == 'e') ExponentForm(magnitude, precision, layout.alternate, &piece);
  else GeneralForm(magnitude, precision, layout.alternate, &piece);
  AppendPiece(out, layout, piece, layout.zeros && !layout.left);
}

// s of a text: at most precision characters, padded with blanks.
void TextPiece(TextBuffer *out, const Layout &layout, const char *text) {
  Piece piece;
  size_t length = strlen(text);
  if (layout.hasPrecision && layout.precision < length) length = layout.precision;
  piece.head.assign(text, length);
  AppendPiece(out, layout, piece, false);
}

// Applies one conversion directive to the argument at position; FALSE
// after the argument's type error. A directive whose flags, width and
// precision are not a valid sequence still takes its argument and prints
// as written, so that the mistake shows in the output.
bool ConvertArgument(const Directive &d, long position, TextBuffer *out) {
  DATA_OBJECT arg;
  Layout layout = ReadLayout(d.text.substr(0, d.text.size() - 1));
  int expected;
  switch (d.conversion) {
    case 'c':
    case 's': expected = SYMBOL_OR_STRING; break;
    case 'F': expected = FUZZY_VALUE; break;
    default: expected = INTEGER_OR_FLOAT; break;
  }
  if (ArgTypeCheck("format", position, expected, &arg) == FALSE) return false;
  if (!layout.valid) {
    out->Append("%", 1);
    out->Append(d.text);
    return true;
  }
  switch (d.conversion) {
    case 'd':
    case 'o':
    case 'u':
    case 'x':
      IntegerPiece(out, layout, d.conversion, (GetType(arg) == FLOAT) ? FloatToVorlaInt(DOToDouble(arg)) : DOToLong(arg));
      break;
    case 'e':
    case 'f':
    case 'g':
      FloatPiece(out, layout, d.conversion, (GetType(arg) == FLOAT) ? DOToDouble(arg) : static_cast<double>(DOToLong(arg)));
      break;
    case 'c': {
      // The first character of the text; an empty text gives an empty piece.
      const char *text = DOToString(arg);
      if (text[0] != '\0') {
        Layout single = layout;
        single.hasPrecision = true;
        single.precision = 1;
        TextPiece(out, single, text);
      }
      break;
    }
    case 's': TextPiece(out, layout, DOToString(arg)); break;
    case 'F': {
      struct fuzzy_value *fv = ValueToFuzzyValue(GetValue(arg));
      TextPiece(out, layout, (fv != NULL && fv->name != NULL) ? fv->name : "???");
      break;
    }
    default: break;
  }
  return true;
}

}  // namespace

extern "C" {

void IOFunctionDefinitions(void) {
  DefineFunction2("printout", 'v', PTIF PrintoutFunction, "PrintoutFunction", "1*");
  DefineFunction2("read", 'u', PTIF ReadFunction, "ReadFunction", "*1");
  DefineFunction2("open", 'b', PTIF OpenFunction, "OpenFunction", "23*k");
  DefineFunction2("close", 'b', PTIF CloseFunction, "CloseFunction", "*1");
  DefineFunction2("remove", 'b', PTIF RemoveFunction, "RemoveFunction", "11k");
  DefineFunction2("rename", 'b', PTIF RenameFunction, "RenameFunction", "22k");
  DefineFunction2("format", 's', PTIF FormatFunction, "FormatFunction", "2**us");
  DefineFunction2("readline", 'k', PTIF ReadlineFunction, "ReadlineFunction", "*1");
}

void PrintoutFunction(void) {
  if (ArgCountCheck("printout", AT_LEAST, 1) == -1) return;
  const char *logicalName = GetLogicalName(1, STDOUT);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage("printout");
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return;
  }
  if (QueryRouters(logicalName) == FALSE) {
    UnrecognizedRouterMessage(logicalName);
    return;
  }

  struct expr *arg = CurrentExpression->argList->nextArg;
  for (; arg != NULL; arg = arg->nextArg) {
    if (HaltExecution) break;
    DATA_OBJECT value;
    EvaluateExpression(arg, &value);
    if (HaltExecution) break;
    if (GetType(value) == SYMBOL) {
      const char *text = DOToString(value);
      if (strcmp(text, "crlf") == 0 || strcmp(text, "t") == 0) PrintVORLA(logicalName, "\n");
      else if (strcmp(text, "tab") == 0) PrintVORLA(logicalName, "\t");
      else if (strcmp(text, "vtab") == 0) PrintVORLA(logicalName, "\v");
      else if (strcmp(text, "ff") == 0) PrintVORLA(logicalName, "\f");
      else PrintVORLA(logicalName, text);
    } else if (GetType(value) == STRING) {
      PrintVORLA(logicalName, DOToString(value));
    } else {
      PrintDataObject(logicalName, &value);
    }
  }
}

void ReadFunction(DATA_OBJECT_PTR result) {
  if (ArgCountCheck("read", NO_MORE_THAN, 1) == -1) {
    SetReadError(result);
    return;
  }
  const char *logicalName = ReadSourceName("read");
  if (logicalName == NULL) {
    SetReadError(result);
    return;
  }

  struct token theToken;
  if (strcmp(logicalName, STDIN) == 0) {
    theToken.type = STOP_TOKEN;
    for (;;) {
      size_t size;
      bool endOfInput;
      char *line = CollectLine(STDIN, &size, &endOfInput);
      if (HaltExecution) {
        ReleaseLine(line, size);
        break;
      }
      OpenStringSource("read", (line != NULL) ? line : "", 0);
      GetToken("read", &theToken);
      CloseStringSource("read");
      ReleaseLine(line, size);
      if (theToken.type != STOP_TOKEN || endOfInput) break;
    }
    VORLAInputCount = -1;
    if (HaltExecution) {
      SetReadError(result);
      return;
    }
  } else {
    unsigned long haltsBefore = GetPeriodicHaltCount();
    GetToken(logicalName, &theToken);
    VORLAInputCount = -1;
    /* An interrupt stopped the source's reader. */
    if (GetPeriodicHaltCount() != haltsBefore) {
      SetReadError(result);
      return;
    }
  }
  TokenToValue(theToken, result);
}

void ReadlineFunction(DATA_OBJECT_PTR result) {
  if (ArgCountCheck("readline", NO_MORE_THAN, 1) == -1) {
    SetReadError(result);
    return;
  }
  const char *logicalName = ReadSourceName("readline");
  if (logicalName == NULL) {
    SetReadError(result);
    return;
  }

  size_t size;
  bool endOfInput;
  char *line = CollectLine(logicalName, &size, &endOfInput);
  VORLAInputCount = -1;
  if (HaltExecution) {
    ReleaseLine(line, size);
    SetReadError(result);
    return;
  }
  if (endOfInput && line == NULL) {
    SetEOF(result);
    return;
  }
  SetpType(result, STRING);
  SetpValue(result, AddSymbol((line != NULL) ? line : ""));
  ReleaseLine(line, size);
}

int OpenFunction(void) {
  long count = ArgRangeCheck("open", 2, 3);
  if (count == -1) return FALSE;
  const char *fileName = GetFileName("open", 1);
  if (fileName == NULL) return FALSE;

  const char *logicalName = GetLogicalName(2, NULL);
  if (logicalName == NULL) {
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    IllegalLogicalNameMessage("open");
    return FALSE;
  }
  static const char *const standardNames[] = {STDIN, STDOUT, WVORLA, WDISPLAY, WDIALOG, WTRACE, WERROR, WWARNING};
  bool inUse = FindFile(logicalName) != FALSE;
  for (const char *name : standardNames) inUse = inUse || (strcmp(logicalName, name) == 0);
  if (inUse) {
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    PrintErrorMessage("IOFUN", 2, FALSE, "Logical name %s already in use.\n", logicalName);
    return FALSE;
  }

  const char *mode = "r";
  if (count == 3) {
    DATA_OBJECT arg;
    if (ArgTypeCheck("open", 3, STRING, &arg) == FALSE) return FALSE;
    mode = DOToString(arg);
    if (strcmp(mode, "r") != 0 && strcmp(mode, "r+") != 0 && strcmp(mode, "w") != 0 && strcmp(mode, "a") != 0) {
      SetHaltExecution(TRUE);
      SetEvaluationError(TRUE);
      ExpectedTypeError1("open", 3, "string with value \"r\", \"r+\", \"w\", or \"a\"");
      return FALSE;
    }
  }
  return OpenFile(fileName, mode, logicalName);
}

int CloseFunction(void) {
  long count = ArgCountCheck("close", NO_MORE_THAN, 1);
  if (count == -1) return FALSE;
  if (count == 0) return CloseAllFiles();
  const char *logicalName = GetLogicalName(1, NULL);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage("close");
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  return CloseFile(logicalName);
}

int RemoveFunction(void) {
  if (ArgCountCheck("remove", EXACTLY, 1) == -1) return FALSE;
  const char *fileName = GetFileName("remove", 1);
  if (fileName == NULL) return FALSE;
  return genremove(fileName);
}

int RenameFunction(void) {
  if (ArgCountCheck("rename", EXACTLY, 2) == -1) return FALSE;
  const char *oldName = GetFileName("rename", 1);
  if (oldName == NULL) return FALSE;
  const char *newName = GetFileName("rename", 2);
  if (newName == NULL) return FALSE;
  return genrename(oldName, newName);
}

void *FormatFunction(void) {
  void *empty = AddSymbol("");
  long count = ArgCountCheck("format", AT_LEAST, 2);
  if (count == -1) return empty;

  const char *logicalName = GetLogicalName(1, STDOUT);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage("format");
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return empty;
  }
  bool printIt = strcmp(logicalName, "nil") != 0;
  if (printIt && QueryRouters(logicalName) == FALSE) {
    UnrecognizedRouterMessage(logicalName);
    return empty;
  }

  DATA_OBJECT controlArg;
  if (ArgTypeCheck("format", 2, STRING, &controlArg) == FALSE) return empty;
  const char *control = DOToString(controlArg);
  long wanted = CountDirectives(control) + 2;
  if (count != wanted) {
    ExpectedCountError("format", EXACTLY, wanted);
    SetEvaluationError(TRUE);
    return empty;
  }

  TextBuffer built;
  long position = 3;
  for (size_t i = 0; control[i] != '\0' && !built.Failed();) {
    if (control[i] != '%') {
      size_t run = strcspn(control + i, "%");
      built.Append(control + i, run);
      i += run;
      continue;
    }
    Directive d = ScanDirective(control, i);
    i = d.next;
    if (!d.takesArgument) {
      built.Append(d.text);
      continue;
    }
    if (!ConvertArgument(d, position, &built)) return empty;
    position++;
  }
  if (built.Failed()) {
    SetEvaluationError(TRUE);
    return empty;
  }

  if (built.Length() == 0) return empty;
  if (printIt) PrintVORLA(logicalName, built.Text());
  return AddSymbol(built.Text());
}

}  // extern "C"
