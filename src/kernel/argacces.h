/*
 * argacces.h: what a language routine uses to reach its arguments. A routine
 * takes no parameters; while it runs, CurrentExpression is its call node, and
 * these operations count, evaluate, convert and check the arguments of that
 * node (positions counted from 1) and print the standard argument errors.
 */
#ifndef VORLA_ARGACCES_H
#define VORLA_ARGACCES_H

#include "setup.h"
#include "expressn.h"

VORLA_BEGIN_C

struct dataObject;
struct defmodule;

/* Count relations of ArgCountCheck and ExpectedCountError. */
#define EXACTLY       0
#define AT_LEAST      1
#define NO_MORE_THAN  2

/* Combined types accepted by ArgTypeCheck besides the single type codes. */
#define INTEGER_OR_FLOAT            NUMBER_TYPE
#define SYMBOL_OR_STRING            LEXEME_TYPE
#define INSTANCE_OR_INSTANCE_NAME   INSTANCE_TYPE

/* Counting and fetching. */
long RtnArgCount(void);
long ArgCountCheck(const char *functionName, int relation, long count);
long ArgRangeCheck(const char *functionName, long minimum, long maximum);
struct dataObject *RtnUnknown(long position, struct dataObject *result);
char *RtnLexeme(long position);
double RtnDouble(long position);
VORLA_INT RtnLong(long position);
int ArgTypeCheck(const char *functionName, long position, int expectedType,
                 struct dataObject *result);
int GetNumericArgument(struct expr *argument, const char *functionName,
                       struct dataObject *result, int convertToFloat, long position);
const char *GetLogicalName(long position, const char *defaultName);
char *GetFileName(const char *functionName, long position);
struct defmodule *GetModuleName(const char *functionName, long position, int *error);
char *GetConstructName(const char *functionName, const char *constructType);
int CheckFunctionArgCount(const char *functionName, const char *restrictions, long count);

/* Float to language integer: truncation toward zero, saturated to the
   32-bit bounds, 0 for NaN. */
VORLA_INT FloatToVorlaInt(double value);

/* A text's length as a language integer: TRUE with the length stored;
   FALSE for a text longer than the largest integer, after ARGACCES 7 with
   the evaluation error set. */
int CheckTextLength(const char *functionName, size_t length, VORLA_INT *result);

/* Messages. */
void ExpectedCountError(const char *functionName, int relation, long count);
void ExpectedTypeError1(const char *functionName, long position, const char *typeText);
void ExpectedTypeError2(const char *functionName, long position);
void OpenErrorMessage(const char *functionName, const char *fileName);
/* "Unable to write file <name> completely." under the given unit and number. */
void IncompleteWriteMessage(const char *unit, int id, const char *fileName);
void MissingArgumentMessage(const char *accessor, const char *functionName, long position);
void WrongArgumentTypeMessage(const char *accessor, const char *functionName, long position,
                              const char *typeText);

VORLA_END_C

#endif
