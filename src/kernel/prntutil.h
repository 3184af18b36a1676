/*
 * prntutil.h: the layout of error and warning messages, the message
 * routines many units share, the report of an internal inconsistency, and
 * the printing of atoms and numbers in the language's external syntax.
 */
#ifndef VORLA_PRNTUTIL_H
#define VORLA_PRNTUTIL_H

#include "setup.h"

VORLA_BEGIN_C

struct fuzzy_value;

/* Printing switches, FALSE unless a command sets them for its duration. */
extern int PreserveEscapedCharacters;
extern int AddressesToStrings;
extern int InstanceAddressesToNames;
/* Floats print as the shortest text that reads back as the same double
   (fact files); otherwise with 16 significant digits. */
extern int ExactFloatPrinting;

void PrintErrorID(const char *module, int errorID, int printCR);
void PrintWarningID(const char *module, int warningID, int printCR);

#if defined(__GNUC__)
#define VORLA_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define VORLA_PRINTF_FORMAT(f, a)
#endif

/* A whole message in one call: the prefix of PrintErrorID (PrintWarningID),
   then the text of the printf-style format, on the same router.  The text
   goes out in one piece, so a message reads as one line of the source. */
void PrintErrorMessage(const char *module, int errorID, int printCR, const char *format, ...)
  VORLA_PRINTF_FORMAT(4, 5);
void PrintWarningMessage(const char *module, int warningID, int printCR, const char *format, ...)
  VORLA_PRINTF_FORMAT(4, 5);
/* The printf-style text alone on a logical name (the tail of a message
   whose pieces are printed by other routines). */
void PrintFormatted(const char *logicalName, const char *format, ...) VORLA_PRINTF_FORMAT(2, 3);
/* The VORLA SYSTEM ERROR block for the unit word and number, then the end
   of the program with the status given. */
void VORLASystemFault(const char *module, int errorID, int exitStatus);
void CantFindItemErrorMessage(const char *itemType, const char *itemName);
void CantDeleteItemErrorMessage(const char *itemType, const char *itemName);
void SyntaxErrorMessage(const char *location);
void VORLASystemError(const char *module, int errorID);
void AlreadyParsedErrorMessage(const char *itemType, const char *itemName);
void LocalVariableErrorMessage(const char *byWhat);
void DivideByZeroErrorMessage(const char *functionName);

void PrintTally(const char *logicalName, long count, const char *singular,
                const char *plural);
void PrintInChunks(const char *logicalName, const char *bigString);
void PrintFloat(const char *logicalName, double number);
void PrintLongInteger(const char *logicalName, long number);
void PrintFuzzyValue(const char *logicalName, struct fuzzy_value *fv);
void PrintAtom(const char *logicalName, int type, void *value);

/* The print forms of numbers, interned as symbols (so they last as long as
   a symbol does), or written into a buffer of the caller's (the result is
   the buffer or a constant text). */
char *FloatToString(double number);
char *LongIntegerToString(long number);
#define NUMBER_TEXT_SIZE 40
const char *FormatFloat(double number, char buffer[NUMBER_TEXT_SIZE]);
const char *FormatLongInteger(long number, char buffer[NUMBER_TEXT_SIZE]);

VORLA_END_C

#endif
