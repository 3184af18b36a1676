/*
 * bmathfun.cpp: the basic arithmetic family (+, *, -, /, div, integer,
 * float, abs, min, max) and the auto-float-dividend switch.
 *
 * Integer arithmetic wraps modulo 2^32: sums, differences and products are
 * computed on unsigned 32-bit values and converted back, so overflow never
 * reaches undefined behaviour.
 */
#include "bmathfun.h"

#include "argacces.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "prntutil.h"
#include "symbol.h"

namespace {

// Registers the arithmetic functions and evaluates them on the argument expressions of
// CurrentExpression. +, *, - and / keep an integer total until the first float turns up and go on
// in floating point from there, so what was computed before stays as the integer arithmetic left
// it. Functions that can answer either type write type and value through a result pointer; the
// others return a plain C value. The switch below affects / alone, where it makes the calculation
// start in floating point.
int AutoFloatDividend = TRUE;

// For example 2147483647 + 1 gives -2147483648.
inline VORLA_INT WrapAdd(VORLA_INT a, VORLA_INT b) {
  return static_cast<VORLA_INT>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline VORLA_INT WrapSub(VORLA_INT a, VORLA_INT b) {
  return static_cast<VORLA_INT>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline VORLA_INT WrapMul(VORLA_INT a, VORLA_INT b) {
  return static_cast<VORLA_INT>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Quotient truncated toward zero; the one quotient that does not fit
// (most negative by -1) wraps to the most negative integer.
inline VORLA_INT WrapDiv(VORLA_INT a, VORLA_INT b) {
  // Dividing the most negative integer by -1 would overflow, so -1 is handled as a negation that
  // wraps. The divisor must not be 0; callers check that first.
  if (b == -1) return WrapSub(0, a);
  return a / b;
}

inline void SetInteger(DATA_OBJECT_PTR result, VORLA_INT value) {
  SetpType(result, INTEGER);
  SetpValue(result, AddLong(value));
}

inline void SetFloat(DATA_OBJECT_PTR result, double value) {
  SetpType(result, FLOAT);
  SetpValue(result, AddDouble(value));
}

// Anything not tagged FLOAT is read as an integer, so the value must already be known to be a
// number.
inline double NumberValue(const DATA_OBJECT &value) {
  return (GetType(value) == FLOAT) ? DOToDouble(value) : static_cast<double>(DOToLong(value));
}

// The shared walk of + and *: integer totals until the first float, then
// float totals; a bad argument counts as the neutral 0 and ends the walk.
void Accumulate(DATA_OBJECT_PTR result, const char *functionName, VORLA_INT intStart, bool multiply) {
  // The types of earlier arguments decide where wrapping can happen: 2147483647, 1, 1.0 added in
  // this order wrap to -2147483648 and end at -2147483647.0, while 1.0, 2147483647, 1 give
  // 2147483649.0.
  VORLA_INT intTotal = intStart;
  double floatTotal = 0.0;
  bool useFloat = false;
  int position = 1;

  for (struct expr *arg = CurrentExpression->argList; arg != NULL; arg = arg->nextArg, position++) {
    DATA_OBJECT value;
    // Once the total is a float, the argument is requested as a float too, which is why the branch
    // below reads it with DOToDouble unchecked.
    int ok = GetNumericArgument(arg, functionName, &value, useFloat ? TRUE : FALSE, position);
    if (useFloat) {
      // A bad argument leaves a sum as it was but turns a product into 0.
      double d = ok ? DOToDouble(value) : 0.0;
      floatTotal = multiply ? floatTotal * d : floatTotal + d;
    } else if (ok && GetType(value) == FLOAT) {
      double d = DOToDouble(value);
      floatTotal = multiply ? static_cast<double>(intTotal) * d : static_cast<double>(intTotal) + d;
      useFloat = true;
    } else {
      VORLA_INT n = ok ? DOToLong(value) : 0;
      intTotal = multiply ? WrapMul(intTotal, n) : WrapAdd(intTotal, n);
    }
    if (!ok) break;
  }

  if (useFloat) SetFloat(result, floatTotal);
  else SetInteger(result, intTotal);
}

// Only raises the error and halts; the caller still has to set its own result and return.
void ReportDivideByZero(const char *functionName) {
  DivideByZeroErrorMessage(functionName);
  SetHaltExecution(TRUE);
  SetEvaluationError(TRUE);
}

// min and max: ties keep the earlier argument, each with its own type.
void MinMax(DATA_OBJECT_PTR result, const char *functionName, bool wantMax) {
  // Set first so that the early returns below leave the integer 0 as the answer.
  SetInteger(result, 0);
  int count = ArgCountCheck(functionName, AT_LEAST, 1);
  if (count == -1) return;
  DATA_OBJECT current;
  if (ArgTypeCheck(functionName, 1, INTEGER_OR_FLOAT, &current) == FALSE) return;

  for (int position = 2; position <= count; position++) {
    DATA_OBJECT arg;
    // A bad later argument ends the search, and the best value found so far is the answer.
    if (ArgTypeCheck(functionName, position, INTEGER_OR_FLOAT, &arg) == FALSE) break;
    bool replace;
    if (GetType(arg) == INTEGER && GetType(current) == INTEGER) {
      replace = wantMax ? (DOToLong(arg) > DOToLong(current)) : (DOToLong(arg) < DOToLong(current));
    } else {
      // A mixed pair is compared as doubles, which hold 32-bit integers exactly. The strict
      // comparison keeps the earlier of equal values: the maximum of 2 and 2.0 is the integer 2.
      double a = NumberValue(arg), c = NumberValue(current);
      replace = wantMax ? (a > c) : (a < c);
    }
    if (replace) current = arg;
  }
  SetpType(result, GetType(current));
  SetpValue(result, GetValue(current));
}

}  // namespace

extern "C" {

// The letter after each name must fit the C signature: n goes with functions that fill a
// DATA_OBJECT, l with an integer result, d with a double and b with a truth value.
void BasicMathFunctionDefinitions(void) {
  DefineFunction2("+", 'n', PTIF AdditionFunction, "AdditionFunction", "2*n");
  DefineFunction2("*", 'n', PTIF MultiplicationFunction, "MultiplicationFunction", "2*n");
  DefineFunction2("-", 'n', PTIF SubtractionFunction, "SubtractionFunction", "2*n");
  DefineFunction2("/", 'n', PTIF DivisionFunction, "DivisionFunction", "2*n");
  DefineFunction2("div", 'l', PTIF DivFunction, "DivFunction", "2*n");
  DefineFunction2("set-auto-float-dividend", 'b', PTIF SetAutoFloatDividendCommand,
                  "SetAutoFloatDividendCommand", "11");
  DefineFunction2("get-auto-float-dividend", 'b', PTIF GetAutoFloatDividendCommand,
                  "GetAutoFloatDividendCommand", "00");
  DefineFunction2("integer", 'l', PTIF IntegerFunction, "IntegerFunction", "11n");
  DefineFunction2("float", 'd', PTIF FloatFunction, "FloatFunction", "11n");
  DefineFunction2("abs", 'n', PTIF AbsFunction, "AbsFunction", "11n");
  DefineFunction2("min", 'n', PTIF MinFunction, "MinFunction", "2*n");
  DefineFunction2("max", 'n', PTIF MaxFunction, "MaxFunction", "2*n");
}

void AdditionFunction(DATA_OBJECT_PTR result) { Accumulate(result, "+", 0, false); }

// Starting at 1 leaves the first factor unchanged, as starting at 0 does for a sum.
void MultiplicationFunction(DATA_OBJECT_PTR result) { Accumulate(result, "*", 1, true); }

void SubtractionFunction(DATA_OBJECT_PTR result) {
  VORLA_INT intValue = 0;
  double floatValue = 0.0;
  bool useFloat = false;
  int position = 1;

  struct expr *arg = CurrentExpression->argList;
  // The first argument is the value subtracted from, so it is taken on its own. If it is bad, the
  // total is 0 and the loop is skipped.
  if (arg != NULL) {
    DATA_OBJECT value;
    int ok = GetNumericArgument(arg, "-", &value, FALSE, position);
    if (ok && GetType(value) == FLOAT) {
      useFloat = true;
      floatValue = DOToDouble(value);
    } else {
      intValue = ok ? DOToLong(value) : 0;
    }
    arg = ok ? arg->nextArg : NULL;
    position++;
  }

  for (; arg != NULL; arg = arg->nextArg, position++) {
    DATA_OBJECT value;
    int ok = GetNumericArgument(arg, "-", &value, useFloat ? TRUE : FALSE, position);
    if (useFloat) {
      floatValue -= ok ? DOToDouble(value) : 0.0;
    } else if (ok && GetType(value) == FLOAT) {
      // The switch to floating point: 10, 3, 2.5 give the integer 7 first and then 7.0 - 2.5 =
      // 4.5.
      floatValue = static_cast<double>(intValue) - DOToDouble(value);
      useFloat = true;
    } else {
      intValue = WrapSub(intValue, ok ? DOToLong(value) : 0);
    }
    if (!ok) break;
  }

  if (useFloat) SetFloat(result, floatValue);
  else SetInteger(result, intValue);
}

void DivisionFunction(DATA_OBJECT_PTR result) {
  // With the switch on, 7 divided by 2 is 3.5. With it off the quotient is the integer 3, and a
  // further divisor 2.0 then gives 1.5.
  bool useFloat = (AutoFloatDividend != 0);
  const bool floatFromStart = useFloat;
  VORLA_INT intValue = 0;
  double floatValue = 0.0;
  int position = 1;

  struct expr *arg = CurrentExpression->argList;
  if (arg != NULL) {
    DATA_OBJECT value;
    if (GetNumericArgument(arg, "/", &value, useFloat ? TRUE : FALSE, position) == FALSE) {
      // The answer for a bad dividend has the type the calculation would have started in.
      if (floatFromStart) SetFloat(result, 1.0);
      else SetInteger(result, 0);
      return;
    }
    if (GetType(value) == FLOAT) {
      useFloat = true;
      floatValue = DOToDouble(value);
    } else {
      intValue = DOToLong(value);
    }
    arg = arg->nextArg;
    position++;
  }

  for (; arg != NULL; arg = arg->nextArg, position++) {
    DATA_OBJECT value;
    GetNumericArgument(arg, "/", &value, useFloat ? TRUE : FALSE, position);
    // Both types are tested before any division, since WrapDiv cannot take 0. The answer is then
    // the float 1.0, even when the total was an integer.
    if ((GetType(value) == INTEGER && DOToLong(value) == 0) ||
        (GetType(value) == FLOAT && DOToDouble(value) == 0.0)) {
      ReportDivideByZero("/");
      SetFloat(result, 1.0);
      return;
    }
    if (useFloat) {
      floatValue /= NumberValue(value);
    } else if (GetType(value) == FLOAT) {
      // The integer quotient reached so far is converted as it stands; fractions dropped earlier
      // do not come back.
      floatValue = static_cast<double>(intValue) / DOToDouble(value);
      useFloat = true;
    } else {
      intValue = WrapDiv(intValue, DOToLong(value));
    }
  }

  if (useFloat) SetFloat(result, floatValue);
  else SetInteger(result, intValue);
}

VORLA_INT DivFunction(void) {
  VORLA_INT running = 0;
  int position = 1;
  struct expr *arg = CurrentExpression->argList;
  if (arg != NULL) {
    DATA_OBJECT value;
    if (GetNumericArgument(arg, "div", &value, FALSE, position) == FALSE) return 0;
    // Floats are converted before dividing, not the quotient afterwards, so the whole calculation
    // is in integers whatever AutoFloatDividend says.
    running = (GetType(value) == FLOAT) ? FloatToVorlaInt(DOToDouble(value)) : DOToLong(value);
    arg = arg->nextArg;
    position++;
  }
  for (; arg != NULL; arg = arg->nextArg, position++) {
    DATA_OBJECT value;
    GetNumericArgument(arg, "div", &value, FALSE, position);
    VORLA_INT divisor = (GetType(value) == FLOAT) ? FloatToVorlaInt(DOToDouble(value)) : DOToLong(value);
    // Tested after the conversion, so a float divisor that becomes 0 is reported as well.
    if (divisor == 0) {
      ReportDivideByZero("div");
      return 1;
    }
    // Divides from left to right: 100, 7, 2 give 14 and then 7.
    running = WrapDiv(running, divisor);
  }
  return running;
}

// Returns the setting from before the call. A wrong argument count leaves the switch unchanged.
int SetAutoFloatDividendCommand(void) {
  int previous = AutoFloatDividend;
  if (ArgCountCheck("set-auto-float-dividend", EXACTLY, 1) == -1) return previous;
  DATA_OBJECT arg;
  RtnUnknown(1, &arg);
  // Only the symbol FALSE turns the switch off; the integer 0 turns it on.
  AutoFloatDividend = (GetType(arg) == SYMBOL && GetValue(arg) == VORLAFalseSymbol) ? FALSE : TRUE;
  return previous;
}

int GetAutoFloatDividendCommand(void) {
  ArgCountCheck("get-auto-float-dividend", EXACTLY, 0);
  return AutoFloatDividend;
}

int GetAutoFloatDividend(void) { return AutoFloatDividend; }

// Stores the value as given, without reducing it to TRUE or FALSE; DivisionFunction takes any
// nonzero value as on.
int SetAutoFloatDividend(int value) {
  int previous = AutoFloatDividend;
  AutoFloatDividend = value;
  return previous;
}

VORLA_INT IntegerFunction(void) {
  if (ArgCountCheck("integer", EXACTLY, 1) == -1) return 0;
  DATA_OBJECT arg;
  // The conversion rests on asking ArgTypeCheck for INTEGER; this function only reads the result,
  // and FloatFunction works the same way with FLOAT.
  if (ArgTypeCheck("integer", 1, INTEGER, &arg) == FALSE) return 0;
  return DOToLong(arg);
}

double FloatFunction(void) {
  if (ArgCountCheck("float", EXACTLY, 1) == -1) return 0.0;
  DATA_OBJECT arg;
  if (ArgTypeCheck("float", 1, FLOAT, &arg) == FALSE) return 0.0;
  return DOToDouble(arg);
}

void AbsFunction(DATA_OBJECT_PTR result) {
  SetInteger(result, 0);
  if (ArgCountCheck("abs", EXACTLY, 1) == -1) return;
  DATA_OBJECT arg;
  if (ArgTypeCheck("abs", 1, INTEGER_OR_FLOAT, &arg) == FALSE) return;
  if (GetType(arg) == INTEGER) {
    VORLA_INT n = DOToLong(arg);
    // The most negative integer has no positive counterpart in 32 bits, so it is returned
    // unchanged instead of overflowing.
    SetInteger(result, (n < 0 && n != VORLA_INT_MIN) ? -n : n);
  } else {
    double d = DOToDouble(arg);
    if (d < 0.0) SetFloat(result, -d);
    else {
      // A float that is not below zero passes on its existing value; -0.0 takes this path too and
      // keeps its sign.
      SetpType(result, FLOAT);
      SetpValue(result, GetValue(arg));
    }
  }
}

void MinFunction(DATA_OBJECT_PTR result) { MinMax(result, "min", false); }

void MaxFunction(DATA_OBJECT_PTR result) { MinMax(result, "max", true); }

}  // extern "C"
