/*
 * argacces.cpp: argument access for language routines.
 *
 * A routine reaches its arguments through CurrentExpression, the call node
 * being evaluated. This unit counts them, evaluates the one at a position
 * (from 1, along the nextArg chain; every access evaluates anew), converts
 * and checks it, and owns the standard ARGACCES messages. A failed check
 * reports, sets the flags where the check says so, and answers a neutral
 * value so that the routine can simply return.
 */
#include "argacces.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

#include "evaluatn.h"
#include "extnfunc.h"
#include "moduldef.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

namespace {

// Gives language routines checked access to the arguments of the call in CurrentExpression. A
// request walks the argument chain to a position, evaluates the node found into a data object, and
// then accepts, converts or rejects the result by its type. Failures end in one of the message
// functions, and many also raise the shared halt and evaluation error flags, which is how a caller
// tells a neutral return value from a real one. Because an access evaluates anew, a routine should
// fetch an argument once and keep the value if evaluating it has side effects.
struct expr *NthArgument(long position)
{
  if ((CurrentExpression == NULL) || (position < 1)) {
    return NULL;
  }
  struct expr *argument = CurrentExpression->argList;
  for (long i = 1; (argument != NULL) && (i < position); i++) {
    argument = argument->nextArg;
  }
  return argument;
}

/* Name of the function whose call is being evaluated, for the messages of
   the accessors. */
const char *CallingFunctionName(void)
{
  // The node's type is tested before its value is read as a function, because other node types
  // keep something else in value.
  if ((CurrentExpression != NULL) && (CurrentExpression->type == FUNCTION_CALL) &&
      (CurrentExpression->value != NULL)) {
    return ValueToString(ExpressionFunctionCallName(CurrentExpression));
  }
  return "unknown";
}

// Messages do not raise flags themselves; a check that must stop execution calls this after
// reporting. Some checks in this unit set only the evaluation error, or neither flag.
void SetBothFlags(void)
{
  SetHaltExecution(TRUE);
  SetEvaluationError(TRUE);
}

/* Evaluates the argument at position into value for one of the typed
   accessors; a missing argument is reported under that accessor's name. */
bool EvaluateArgument(const char *accessor, long position, DATA_OBJECT *value)
{
  struct expr *argument = NthArgument(position);
  // On this path value is left untouched, so callers must not read its type after false.
  if (argument == NULL) {
    MissingArgumentMessage(accessor, CallingFunctionName(), position);
    SetBothFlags();
    return false;
  }
  EvaluateExpression(argument, value);
  return true;
}

/* Evaluates the argument at position for RtnDouble and RtnLong: true when
   it is an integer or a float, otherwise the accessor's error is reported
   and both flags are set. */
bool EvaluateNumber(const char *accessor, long position, DATA_OBJECT *value)
{
  if (!EvaluateArgument(accessor, position, value)) {
    return false;
  }
  if ((value->type == FLOAT) || (value->type == INTEGER)) {
    return true;
  }
  WrongArgumentTypeMessage(accessor, CallingFunctionName(), position, "number");
  SetBothFlags();
  return false;
}

// Instance names count as text here, which RtnLexeme and GetLogicalName rely on; GetFileName makes
// its own, narrower test.
bool IsLexeme(int type)
{
  return (type == SYMBOL) || (type == STRING) || (type == INSTANCE_NAME);
}

const char *ExpectedTypeText(int expectedType)
{
  switch (expectedType) {
    case FLOAT:
      return "float";
    case INTEGER:
      return "integer";
    case SYMBOL:
      return "symbol";
    case STRING:
      return "string";
    case MULTIFIELD:
      return "multifield";
    case INSTANCE_ADDRESS:
      return "instance address";
    case INSTANCE_NAME:
      return "instance name";
    case FUZZY_VALUE:
      return "fuzzy value";
    case INTEGER_OR_FLOAT:
      return "integer or float";
    case SYMBOL_OR_STRING:
      return "symbol or string";
    case INSTANCE_OR_INSTANCE_NAME:
      return "instance address or instance name";
    default:
      // A type without a text makes ArgTypeCheck fail without a message, though still with both
      // flags set.
      return NULL;
  }
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Conversions                                                             */
/* ---------------------------------------------------------------------- */

/* Converting a double outside the 32-bit range (or NaN) to an integer is
   undefined; the language saturates instead. */
VORLA_INT FloatToVorlaInt(double value)
{
  // Comparisons with NaN are false, so without this test it would pass both bounds and reach the
  // cast.
  if (isnan(value)) {
    return 0;
  }
  // Truncating first drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Comparing with
  // >= and <= then leaves only values strictly inside the bounds for the cast, so 1e12 becomes
  // VORLA_INT_MAX.
  double truncated = trunc(value);
  if (truncated >= (double) VORLA_INT_MAX) {
    return VORLA_INT_MAX;
  }
  if (truncated <= (double) VORLA_INT_MIN) {
    return VORLA_INT_MIN;
  }
  return (VORLA_INT) truncated;
}

/* ---------------------------------------------------------------------- */
/* Counting and fetching                                                   */
/* ---------------------------------------------------------------------- */

long RtnArgCount(void)
{
  if (CurrentExpression == NULL) {
    return 0;
  }
  return CountArguments(CurrentExpression->argList);
}

// Answers the actual count and not a plain yes, so 0 is a valid success and callers have to
// compare with -1. An unknown relation counts as unsatisfied and ends in the error branch.
long ArgCountCheck(const char *functionName, int relation, long count)
{
  long actual = RtnArgCount();

  bool satisfied = false;
  switch (relation) {
    case EXACTLY:
      satisfied = (actual == count);
      break;
    case AT_LEAST:
      satisfied = (actual >= count);
      break;
    case NO_MORE_THAN:
      satisfied = (actual <= count);
      break;
    default:
      satisfied = false;
      break;
  }
  if (satisfied) {
    return actual;
  }

  ExpectedCountError(functionName, relation, count);
  SetBothFlags();
  return -1;
}

// Both bounds are inclusive: with 1 and 3, a call with 3 arguments answers 3 and one with 4
// reports and answers -1.
long ArgRangeCheck(const char *functionName, long minimum, long maximum)
{
  long actual = RtnArgCount();
  if ((actual >= minimum) && (actual <= maximum)) {
    return actual;
  }

  PrintErrorMessage("ARGACCES", 1, FALSE, "Function %s expected at least %ld and no more than %ld arguments.\n",
                    functionName, (long) minimum, (long) maximum);
  SetBothFlags();
  return -1;
}

// NULL means only that the argument does not exist. An error raised while evaluating it still
// returns result, so a caller that cares must look at EvaluationError as well.
struct dataObject *RtnUnknown(long position, struct dataObject *result)
{
  if (!EvaluateArgument("RtnUnknown", position, result)) {
    return NULL;
  }
  return result;
}

char *RtnLexeme(long position)
{
  DATA_OBJECT value;
  if (!EvaluateArgument("RtnLexeme", position, &value)) {
    return NULL;
  }
  if (IsLexeme(value.type)) {
    return ValueToString(value.value);
  }
  WrongArgumentTypeMessage("RtnLexeme", CallingFunctionName(), position,
                           "symbol, string, or instance name");
  SetBothFlags();
  return NULL;
}

// The 1.0 given on failure looks like a genuine argument; only the flags tell them apart. Integers
// are widened, so 3 arrives as 3.0.
double RtnDouble(long position)
{
  DATA_OBJECT value;
  if (!EvaluateNumber("RtnDouble", position, &value)) {
    return 1.0;
  }
  return (value.type == FLOAT) ? ValueToDouble(value.value) : (double) ValueToLong(value.value);
}

VORLA_INT RtnLong(long position)
{
  DATA_OBJECT value;
  if (!EvaluateNumber("RtnLong", position, &value)) {
    return 1;
  }
  // Floats pass through the saturating conversion: 3.9 arrives as 3, and a huge value as the
  // nearest bound.
  return (value.type == INTEGER) ? ValueToLong(value.value)
                                 : FloatToVorlaInt(ValueToDouble(value.value));
}

int CheckTextLength(const char *functionName, size_t length, VORLA_INT *result)
{
  // Compared as size_t before narrowing, since a cast first could turn an oversized length into a
  // small or negative one. On failure result is not written and the halt flag is left alone.
  if (length > (size_t) VORLA_INT_MAX) {
    PrintErrorMessage("ARGACCES", 7, FALSE, "Function %s cannot handle a text of more than %ld bytes.\n",
                      functionName, (long) VORLA_INT_MAX);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  *result = (VORLA_INT) length;
  return TRUE;
}

int ArgTypeCheck(const char *functionName, long position, int expectedType,
                 struct dataObject *result)
{
  RtnUnknown(position, result);
  // Testing the flag covers both a missing argument and an error inside the evaluation, so the
  // returned pointer can be ignored. A flag already set and not cleared by the evaluation also
  // ends the check here, without a further message.
  if (EvaluationError) {
    return FALSE;
  }

  int type = result->type;
  if (type == expectedType) {
    return TRUE;
  }

  // Reached only when the type is not an exact match. The lexeme and instance cases accept a
  // related type but leave result as it is, so a caller asking for INSTANCE_NAME may receive a
  // SYMBOL. A STRING request has no case and accepts nothing but a string.
  switch (expectedType) {
    case INTEGER_OR_FLOAT:
      if ((type == INTEGER) || (type == FLOAT)) {
        return TRUE;
      }
      break;
    case SYMBOL_OR_STRING:
      if ((type == SYMBOL) || (type == STRING) || (type == INSTANCE_NAME)) {
        return TRUE;
      }
      break;
    case SYMBOL:
      if (type == INSTANCE_NAME) {
        return TRUE;
      }
      break;
    case INSTANCE_NAME:
      if (type == SYMBOL) {
        return TRUE;
      }
      break;
    case INSTANCE_OR_INSTANCE_NAME:
      if ((type == INSTANCE_ADDRESS) || (type == INSTANCE_NAME) || (type == SYMBOL)) {
        return TRUE;
      }
      break;
    case FLOAT:
      if (type == INTEGER) {
        // The conversion rewrites result in place, so the caller can read it as the type it asked
        // for: integer 3 becomes float 3.0, and in the opposite case float 2.9 becomes integer 2.
        result->type = FLOAT;
        result->value = AddDouble((double) ValueToLong(result->value));
        return TRUE;
      }
      break;
    case INTEGER:
      if (type == FLOAT) {
        result->type = INTEGER;
        result->value = AddLong(FloatToVorlaInt(ValueToDouble(result->value)));
        return TRUE;
      }
      break;
    default:
      break;
  }

  const char *typeText = ExpectedTypeText(expectedType);
  if (typeText != NULL) {
    ExpectedTypeError1(functionName, position, typeText);
  }
  SetBothFlags();
  return FALSE;
}

int GetNumericArgument(struct expr *argument, const char *functionName,
                       struct dataObject *result, int convertToFloat, long position)
{
  // A literal number already holds its value in the node, so it is copied without a call to the
  // evaluator.
  if ((argument != NULL) && ((argument->type == FLOAT) || (argument->type == INTEGER))) {
    result->type = (unsigned short) argument->type;
    result->value = argument->value;
  } else {
    EvaluateExpression(argument, result);
  }

  if ((result->type != FLOAT) && (result->type != INTEGER)) {
    ExpectedTypeError1(functionName, position, "integer or float");
    SetBothFlags();
    // The caller gets integer 0 even when convertToFloat was requested, because this return comes
    // before the conversion. It must check for FALSE before reading the value as a float.
    result->type = INTEGER;
    result->value = AddLong(0);
    return FALSE;
  }

  if (convertToFloat && (result->type == INTEGER)) {
    result->type = FLOAT;
    result->value = AddDouble((double) ValueToLong(result->value));
  }
  return TRUE;
}

const char *GetLogicalName(long position, const char *defaultName)
{
  DATA_OBJECT value;
  if (RtnUnknown(position, &value) == NULL) {
    return NULL;
  }
  if (IsLexeme(value.type)) {
    const char *name = ValueToString(value.value);
    // The names t and T stand for the caller's default stream; the comparison is exact, so a
    // longer name such as "tt" is returned unchanged.
    if ((strcmp(name, "t") == 0) || (strcmp(name, "T") == 0)) {
      return defaultName;
    }
    return name;
  }
  // Numbers serve as logical names through their printed form, so integer 5 becomes the name "5".
  // Other types give NULL with no message from here.
  if (value.type == FLOAT) {
    return FloatToString(ValueToDouble(value.value));
  }
  if (value.type == INTEGER) {
    return LongIntegerToString(ValueToLong(value.value));
  }
  return NULL;
}

char *GetFileName(const char *functionName, long position)
{
  DATA_OBJECT value;
  if (RtnUnknown(position, &value) == NULL) {
    return NULL;
  }
  if ((value.type == STRING) || (value.type == SYMBOL)) {
    return ValueToString(value.value);
  }
  // Reports the type but sets no flag, so NULL is the caller's only sign of this failure. Instance
  // names are refused along with numbers.
  ExpectedTypeError1(functionName, position, "file name");
  return NULL;
}

struct defmodule *GetModuleName(const char *functionName, long position, int *error)
{
  *error = FALSE;

  DATA_OBJECT value;
  if (RtnUnknown(position, &value) == NULL) {
    *error = TRUE;
    return NULL;
  }
  if (value.type == SYMBOL) {
    const char *name = ValueToString(value.value);
    // NULL has two meanings, told apart by error: "*" returns it with error FALSE, while a missing
    // argument, a value that is not a symbol or an unknown module returns it with error TRUE.
    if (strcmp(name, "*") == 0) {
      return NULL;
    }
    struct defmodule *theModule = FindDefmodule(name);
    if (theModule != NULL) {
      return theModule;
    }
  }
  ExpectedTypeError1(functionName, position, "defmodule name");
  *error = TRUE;
  return NULL;
}

char *GetConstructName(const char *functionName, const char *constructType)
{
  if (RtnArgCount() != 1) {
    ExpectedCountError(functionName, EXACTLY, 1);
    return NULL;
  }
  DATA_OBJECT value;
  // The count was just checked to be 1, so the head of the list exists and can be evaluated
  // directly. Neither failure in this function raises a flag itself.
  EvaluateExpression(CurrentExpression->argList, &value);
  if (value.type != SYMBOL) {
    ExpectedTypeError1(functionName, 1, constructType);
    return NULL;
  }
  return ValueToString(value.value);
}

int CheckFunctionArgCount(const char *functionName, const char *restrictions, long count)
{
  if ((restrictions == NULL) || (restrictions[0] == '\0')) {
    return TRUE;
  }

  // Only the first two characters are read, one digit each. "13" means 1 to 3 arguments and "22"
  // exactly 2. A character that is not a digit, including the end of a one-character string, lifts
  // the limit: -1 is below any count, and 10000 stands as the upper bound.
  long minimum = isdigit((unsigned char) restrictions[0]) ? (restrictions[0] - '0') : -1;
  long maximum = isdigit((unsigned char) restrictions[1]) ? (restrictions[1] - '0') : 10000;

  if (minimum == maximum) {
    if (count != minimum) {
      ExpectedCountError(functionName, EXACTLY, minimum);
      SetEvaluationError(TRUE);
      return FALSE;
    }
    return TRUE;
  }
  if (count < minimum) {
    ExpectedCountError(functionName, AT_LEAST, minimum);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  if (count > maximum) {
    ExpectedCountError(functionName, NO_MORE_THAN, maximum);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  return TRUE;
}

/* ---------------------------------------------------------------------- */
/* Messages                                                                */
/* ---------------------------------------------------------------------- */

void ExpectedCountError(const char *functionName, int relation, long count)
{
  // The line is printed in three parts, name, relation and count, so nothing else may print to
  // WERROR between them. EXACTLY with 2 ends as "expected exactly 2 argument(s)".
  PrintErrorMessage("ARGACCES", 4, FALSE, "Function %s", functionName);
  switch (relation) {
    case EXACTLY:
      PrintVORLA(WERROR, " expected exactly ");
      break;
    case AT_LEAST:
      PrintVORLA(WERROR, " expected at least ");
      break;
    case NO_MORE_THAN:
      PrintVORLA(WERROR, " expected no more than ");
      break;
    default:
      PrintVORLA(WERROR, " generated an illegal argument check for ");
      break;
  }
  PrintFormatted(WERROR, "%ld argument(s)\n", (long) count);
}

void ExpectedTypeError1(const char *functionName, long position, const char *typeText)
{
  PrintErrorMessage("ARGACCES", 5, FALSE, "Function %s expected argument #%ld to be of type %s\n",
                    functionName, (long) position, typeText);
}

void ExpectedTypeError2(const char *functionName, long position)
{
  struct FunctionDefinition *function = FindFunction(functionName);
  // An unknown function name leads to no message at all; otherwise the type text comes from the
  // function's own restriction for that position.
  if (function == NULL) {
    return;
  }
  ExpectedTypeError1(functionName, position,
                     GetArgumentTypeName(GetNthRestriction(function, position)));
}

void OpenErrorMessage(const char *functionName, const char *fileName)
{
  PrintErrorMessage("ARGACCES", 2, FALSE, "Function %s was unable to open file %s.\n",
                    functionName, fileName);
}

void IncompleteWriteMessage(const char *unit, int id, const char *fileName)
{
  PrintErrorMessage(unit, id, FALSE, "Unable to write file %s completely.\n", fileName);
}

// The accessor comes first and the language function second; both are strings, so swapped
// arguments would compile and only garble the message.
void MissingArgumentMessage(const char *accessor, const char *functionName, long position)
{
  PrintErrorMessage("ARGACCES", 3, FALSE, "Function %s received a request from function %s for argument #%ld which is non-existent\n",
                    accessor, functionName, (long) position);
}

void WrongArgumentTypeMessage(const char *accessor, const char *functionName, long position,
                              const char *typeText)
{
  PrintErrorMessage("ARGACCES", 6, FALSE, "Function %s received a request from function %s for argument #%ld which is not of type %s\n",
                    accessor, functionName, (long) position, typeText);
}
