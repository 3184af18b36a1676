/*
 * prntutil.cpp: the layout of error and warning messages, the message
 * routines many units share (printed under "PRNTUTIL"), the report of an
 * internal inconsistency, and atoms and numbers in external syntax. Owns
 * the printing switches.
 */
#include "prntutil.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <system_error>

#include "evaluatn.h"
#include "fuzzyval.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

// Turns values and diagnostics into text and sends that text to logical names through PrintVORLA.
// Errors and warnings start with a bracketed prefix from PrintErrorID or PrintWarningID, after
// which either fixed pieces or one printf-style body follow. PrintAtom picks the external form by
// type tag and hands numbers to PrintFloat and PrintLongInteger; PrintFloat and FloatToString
// share FormatFloat, so a printed float and its symbol have the same spelling. The global switches
// below are read at the moment of printing, so changing one affects later output only.
int PreserveEscapedCharacters = FALSE;
// When set, PrintAtom puts double quotes around the <Pointer-...> form of an external address.
int AddressesToStrings = FALSE;
int InstanceAddressesToNames = FALSE;
// Selects FormatFloat's digit count: off gives 16 significant digits, on gives the first count
// from 15 to 17 that reads back as the same double.
int ExactFloatPrinting = FALSE;

#define CHUNK_SIZE 500

namespace {

/* The text printf's "%.*g" gives the number, with its terminator; answers
   where the terminator went. std::to_chars with a precision is defined to
   write exactly that text, and does so without printf's long arithmetic. */
char *WriteGeneralFloat(double number, int digits, char buffer[NUMBER_TEXT_SIZE])
{
  // The three bytes held back are for FormatFloat, which may write ".0" and a new terminator
  // starting at the returned position.
  std::to_chars_result written =
      std::to_chars(buffer, buffer + NUMBER_TEXT_SIZE - 3, number, std::chars_format::general, digits);
  *written.ptr = '\0';
  return written.ptr;
}

}  // namespace

extern "C" {

// Module and number are printed with nothing between them, so "PRNTUTIL" and 1 give "[PRNTUTIL1]
// ". A nonzero printCR first ends whatever line is in progress.
void PrintErrorID(const char *module, int errorID, int printCR)
{
  if (printCR) PrintVORLA(WERROR, "\n");
  PrintVORLA(WERROR, "[");
  PrintVORLA(WERROR, module);
  PrintLongInteger(WERROR, errorID);
  PrintVORLA(WERROR, "] ");
}

void PrintWarningID(const char *module, int warningID, int printCR)
{
  if (printCR) PrintVORLA(WWARNING, "\n");
  PrintVORLA(WWARNING, "[");
  PrintVORLA(WWARNING, module);
  PrintLongInteger(WWARNING, warningID);
  PrintVORLA(WWARNING, "] WARNING: ");
}

/* "<what><itemType> <itemName>." under the message number given. */
static void ItemErrorMessage(int errorID, const char *what, const char *itemType,
                             const char *itemName)
{
  PrintErrorID("PRNTUTIL", errorID, FALSE);
  PrintVORLA(WERROR, what);
  PrintVORLA(WERROR, itemType);
  PrintVORLA(WERROR, " ");
  PrintVORLA(WERROR, itemName);
  PrintVORLA(WERROR, ".\n");
}

void CantFindItemErrorMessage(const char *itemType, const char *itemName)
{
  ItemErrorMessage(1, "Unable to find ", itemType, itemName);
}

// Besides printing, this sets the evaluation error flag, which the neighbouring message routines
// leave to their callers. A NULL location shortens the text to "Syntax Error."
void SyntaxErrorMessage(const char *location)
{
  PrintErrorID("PRNTUTIL", 2, TRUE);
  PrintVORLA(WERROR, "Syntax Error");
  if (location != NULL) {
    PrintVORLA(WERROR, ":  Check appropriate syntax for ");
    PrintVORLA(WERROR, location);
  }
  PrintVORLA(WERROR, ".\n");
  SetEvaluationError(TRUE);
}

// Only reports and then returns; VORLASystemFault is the variant that goes on to exit. The module
// and number passed in appear on the ID line, while the prefix is always PRNTUTIL3.
void VORLASystemError(const char *module, int errorID)
{
  PrintErrorID("PRNTUTIL", 3, TRUE);
  PrintVORLA(WERROR, "\n*** VORLA SYSTEM ERROR ***\n");
  PrintVORLA(WERROR, "ID = ");
  PrintVORLA(WERROR, module);
  PrintLongInteger(WERROR, errorID);
  PrintVORLA(WERROR, "\n");
  PrintVORLA(WERROR, "VORLA data structures are in an inconsistent or corrupted state.\n");
  PrintVORLA(WERROR, "This error may have occurred from errors in user defined code.\n");
  PrintVORLA(WERROR, "**************************\n");
}

void CantDeleteItemErrorMessage(const char *itemType, const char *itemName)
{
  ItemErrorMessage(4, "Unable to delete ", itemType, itemName);
}

// Either argument may be NULL and is then left out. No blank is printed between the two, so
// itemType has to carry its own trailing space.
void AlreadyParsedErrorMessage(const char *itemType, const char *itemName)
{
  PrintErrorID("PRNTUTIL", 5, TRUE);
  PrintVORLA(WERROR, "The ");
  if (itemType != NULL) PrintVORLA(WERROR, itemType);
  if (itemName != NULL) PrintVORLA(WERROR, itemName);
  PrintVORLA(WERROR, " has already been parsed.\n");
}

void LocalVariableErrorMessage(const char *byWhat)
{
  PrintErrorID("PRNTUTIL", 6, TRUE);
  PrintVORLA(WERROR, "Local variables can not be accessed by ");
  PrintVORLA(WERROR, byWhat);
  PrintVORLA(WERROR, ".\n");
}

void DivideByZeroErrorMessage(const char *functionName)
{
  PrintErrorID("PRNTUTIL", 7, FALSE);
  PrintVORLA(WERROR, "Attempt to divide by zero in ");
  PrintVORLA(WERROR, functionName);
  PrintVORLA(WERROR, " function.\n");
}

// A count of zero prints nothing at all, 1 takes the singular word and any other count the plural.
void PrintTally(const char *logicalName, long count, const char *singular,
                const char *plural)
{
  if (count == 0) return;
  PrintVORLA(logicalName, "For a total of ");
  PrintLongInteger(logicalName, count);
  PrintVORLA(logicalName, " ");
  PrintVORLA(logicalName, (count == 1) ? singular : plural);
  PrintVORLA(logicalName, ".\n");
}

void PrintInChunks(const char *logicalName, const char *bigString)
{
  if (bigString == NULL) return;

  char chunk[CHUNK_SIZE + 1];
  size_t remaining = strlen(bigString);
  // The test is strict, so a string of exactly 500 characters skips the loop and is printed whole
  // below. One of 1200 goes out as 500, 500 and 200; the tail needs no copy because it already
  // ends in the string's own terminator.
  while (remaining > CHUNK_SIZE) {
    memcpy(chunk, bigString, CHUNK_SIZE);
    chunk[CHUNK_SIZE] = '\0';
    PrintVORLA(logicalName, chunk);
    bigString += CHUNK_SIZE;
    remaining -= CHUNK_SIZE;
  }
  PrintVORLA(logicalName, bigString);
}

void PrintFloat(const char *logicalName, double number)
{
  char buffer[NUMBER_TEXT_SIZE];
  PrintVORLA(logicalName, FormatFloat(number, buffer));
}

void PrintLongInteger(const char *logicalName, long number)
{
  char printBuffer[32];
  snprintf(printBuffer, sizeof(printBuffer), "%ld", number);
  PrintVORLA(logicalName, printBuffer);
}

void PrintFuzzyValue(const char *logicalName, struct fuzzy_value *fv)
{
  if ((fv == NULL) || (fv->name == NULL)) return;
  PrintVORLA(logicalName, fv->name);
}

// The type tag decides how value is interpreted, so the two must match. RVOID prints nothing, and
// types without a case here go through the print function registered in PrimitivesArray.
void PrintAtom(const char *logicalName, int type, void *value)
{
  char buffer[40];

  switch (type) {
  case FLOAT:
    PrintFloat(logicalName, ValueToDouble(value));
    break;
  case INTEGER:
    PrintLongInteger(logicalName, (long) ValueToLong(value));
    break;
  case SYMBOL:
    PrintVORLA(logicalName, ValueToString(value));
    break;
  case STRING:
    // Only the branch without escaping adds the quotes here; it prints the contents as they stand,
    // so an embedded quote is not marked.
    if (PreserveEscapedCharacters) {
      PrintVORLA(logicalName, StringPrintForm(ValueToString(value)));
    } else {
      PrintVORLA(logicalName, "\"");
      PrintVORLA(logicalName, ValueToString(value));
      PrintVORLA(logicalName, "\"");
    }
    break;
  case EXTERNAL_ADDRESS:
    if (AddressesToStrings) PrintVORLA(logicalName, "\"");
    PrintVORLA(logicalName, "<Pointer-");
    snprintf(buffer, sizeof(buffer), "%p", value);
    PrintVORLA(logicalName, buffer);
    PrintVORLA(logicalName, ">");
    if (AddressesToStrings) PrintVORLA(logicalName, "\"");
    break;
  case INSTANCE_NAME:
    PrintVORLA(logicalName, "[");
    PrintVORLA(logicalName, ValueToString(value));
    PrintVORLA(logicalName, "]");
    break;
  case FUZZY_VALUE:
    PrintFuzzyValue(logicalName, ValueToFuzzyValue(value));
    break;
  case RVOID:
    break;
  default:
    // The range test must come before the array lookup, since type is used as the index. An
    // unregistered type prints nothing, whereas a registered one without a print function gets a
    // placeholder.
    if ((type < 0) || (type >= MAXIMUM_PRIMITIVES) || (PrimitivesArray[type] == NULL)) break;
    if (PrimitivesArray[type]->longPrintFunction == NULL) {
      PrintVORLA(logicalName, "<unknown atom type>");
      break;
    }
    (*PrimitivesArray[type]->longPrintFunction)(logicalName, value);
    break;
  }
}

// Callers must use the returned pointer, not buffer: for NaN and infinities the result is a
// literal and buffer is never written.
const char *FormatFloat(double number, char buffer[NUMBER_TEXT_SIZE])
{
  /* Infinities and NaN get texts the scanner reads back as symbols, never
     as some other number. */
  if (isnan(number)) return "nan";
  if (isinf(number)) return (number > 0) ? "+inf" : "-inf";

  char *end;
  if (ExactFloatPrinting) {
    // 0.1 already survives at 15 digits and stays "0.1", while 0.1 + 0.2 needs 17 and becomes
    // "0.30000000000000004". If no earlier count matches, buffer is left holding the 17-digit
    // text, which is enough to identify any IEEE double.
    for (int digits = 15; digits <= 17; digits++) {
      end = WriteGeneralFloat(number, digits, buffer);
      double back;
      std::from_chars_result read = std::from_chars(buffer, end, back);
      // from_chars leaves back unset when it reports an error, such as a result out of range, so
      // back is compared only on success and strtod decides otherwise.
      if ((read.ec == std::errc()) ? (back == number) : (strtod(buffer, NULL) == number)) break;
    }
  } else {
    end = WriteGeneralFloat(number, 16, buffer);
  }
  bool hasPointOrExponent = false;
  for (const char *p = buffer; p < end; p++) {
    if ((*p == '.') || (*p == 'e')) {
      hasPointOrExponent = true;
      break;
    }
  }
  // Keeps a whole-valued float distinguishable from an integer: 3.0 is written as "3" and becomes
  // "3.0", while "1e+20" is left alone. The three bytes copied include the new terminator.
  if (!hasPointOrExponent) memcpy(end, ".0", 3);
  return buffer;
}

const char *FormatLongInteger(long number, char buffer[NUMBER_TEXT_SIZE])
{
  *std::to_chars(buffer, buffer + NUMBER_TEXT_SIZE - 1, number).ptr = '\0';
  return buffer;
}

// The local buffer is gone after the return, so the text handed back is that of the symbol
// obtained from AddSymbol.
char *FloatToString(double number)
{
  char buffer[NUMBER_TEXT_SIZE];
  return ValueToString(AddSymbol(FormatFloat(number, buffer)));
}

char *LongIntegerToString(long number)
{
  char buffer[NUMBER_TEXT_SIZE];
  return ValueToString(AddSymbol(FormatLongInteger(number, buffer)));
}

} // extern "C"

/* ---- Messages given whole: a formatted text after the message prefix,
   and the system fault that ends the program. ---- */

#include <stdarg.h>

#include <string>

namespace {

/* The format's text printed on the logical name in one piece. */
void PrintFormattedList(const char *logicalName, const char *format, va_list args)
{
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so a second formatting pass needs its own copy, which every
  // path out must release with va_end.
  va_copy(again, args);
  int length = vsnprintf(small, sizeof(small), format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // vsnprintf returns the full length without the terminator, even when it had to truncate. A text
  // of 255 characters therefore fits in small, and one of 256 is formatted again into a string of
  // 257 bytes.
  if (static_cast<size_t>(length) < sizeof(small)) {
    PrintVORLA(logicalName, small);
  } else {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, again);
    PrintVORLA(logicalName, text.c_str());
  }
  va_end(again);
}

} // namespace

extern "C" {

// The prefix goes out before the format is processed, so a formatting failure still leaves the
// bracketed number on the error output.
void PrintErrorMessage(const char *module, int errorID, int printCR, const char *format, ...)
{
  PrintErrorID(module, errorID, printCR);
  va_list args;
  va_start(args, format);
  PrintFormattedList(WERROR, format, args);
  va_end(args);
}

void PrintWarningMessage(const char *module, int warningID, int printCR, const char *format, ...)
{
  PrintWarningID(module, warningID, printCR);
  va_list args;
  va_start(args, format);
  PrintFormattedList(WWARNING, format, args);
  va_end(args);
}

void PrintFormatted(const char *logicalName, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  PrintFormattedList(logicalName, format, args);
  va_end(args);
}

// The report has to come first, because ExitVORLA is called to end the run with exitStatus.
void VORLASystemFault(const char *module, int errorID, int exitStatus)
{
  VORLASystemError(module, errorID);
  ExitVORLA(exitStatus);
}

} // extern "C"
