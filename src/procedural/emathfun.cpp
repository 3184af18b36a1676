/*
 * emathfun.cpp: the extended math family. Every single-argument function
 * shares one shape: check the count, fetch the argument as a float, run the
 * domain checks of the function in order, then compute. A failed check
 * prints its EMATHFUN message, halts and answers 0.0.
 */
#include "emathfun.h"

#include <math.h>

#include "argacces.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

namespace {

// Computes the trigonometric, hyperbolic, logarithmic, power, angle conversion and rounding
// functions of the rule language. ExtendedMathFunctionDefinitions binds each language name to a
// function that fetches its own arguments from the call being evaluated. Most take one float
// through SingleNumber and return a double; mod instead fills a result object, so that it can
// answer an integer or a float. Values outside a function's domain go through MathError, which
// raises the kernel's error flags, while mod reports a zero divisor by its own route.
const double SingularityHigh = 1e-15;
const double SingularityLow = -1e-15;
const double ProximityBand = 1e-25;
const double VorlaPi = 3.141592653589793;
const double VorlaPiOverTwo = 1.5707963267948966;
// 180 is exactly representable as a float, so the cast loses nothing.
const double DegreesInPi = static_cast<float>(180.0);
const double GradFactor = 0.9;

// Applied to a computed sine or cosine, not to the argument. Rounding keeps these from reaching
// exactly 0 at an asymptote: the cosine of the double nearest pi/2 is about 6e-17, which this band
// catches.
inline bool InSingularityBand(double v) { return v > SingularityLow && v < SingularityHigh; }
// Applied to the argument itself, with both ends included, to catch values whose reciprocal would
// be huge.
inline bool InProximityBand(double v) { return v >= -ProximityBand && v <= ProximityBand; }

// The text must end in a space, because the function name follows it directly, as in "Domain error
// for acos function." Both flags are set, so evaluation stops as well as being marked as failed.
void MathError(int number, const char *text, const char *functionName) {
  PrintErrorMessage("EMATHFUN", number, FALSE, "%s%s function.\n", text, functionName);
  SetHaltExecution(TRUE);
  SetEvaluationError(TRUE);
}

// Returning 0.0 lets a caller report the error and leave in a single statement; the two helpers
// below work the same way.
double DomainError(const char *name) {
  MathError(1, "Domain error for ", name);
  return 0.0;
}
double OverflowError(const char *name) {
  MathError(2, "Argument overflow for ", name);
  return 0.0;
}
double SingularityError(const char *name) {
  MathError(3, "Singularity at asymptote in ", name);
  return 0.0;
}

// Count and type checks of a single-argument function; FALSE after an
// argument error (already reported), with x the argument as a float.
bool SingleNumber(const char *name, double *x) {
  // On failure x is left unset, so callers must return before reading it.
  if (ArgCountCheck(name, EXACTLY, 1) == -1) return false;
  DATA_OBJECT arg;
  if (ArgTypeCheck(name, 1, FLOAT, &arg) == FALSE) return false;
  *x = DOToDouble(arg);
  return true;
}

}  // namespace

extern "C" {

// The code after the name gives the return convention: 'd' a double, 'l' a VORLA_INT, 'n' a value
// stored through a result object. It has to agree with the C++ signature, since PTIF casts the
// function pointer. The last string starts with the minimum and maximum argument counts, so "22n"
// takes exactly two and "00" none.
void ExtendedMathFunctionDefinitions(void) {
  DefineFunction2("cos", 'd', PTIF CosFunction, "CosFunction", "11n");
  DefineFunction2("sin", 'd', PTIF SinFunction, "SinFunction", "11n");
  DefineFunction2("tan", 'd', PTIF TanFunction, "TanFunction", "11n");
  DefineFunction2("sec", 'd', PTIF SecFunction, "SecFunction", "11n");
  DefineFunction2("csc", 'd', PTIF CscFunction, "CscFunction", "11n");
  DefineFunction2("cot", 'd', PTIF CotFunction, "CotFunction", "11n");
  DefineFunction2("acos", 'd', PTIF AcosFunction, "AcosFunction", "11n");
  DefineFunction2("asin", 'd', PTIF AsinFunction, "AsinFunction", "11n");
  DefineFunction2("atan", 'd', PTIF AtanFunction, "AtanFunction", "11n");
  DefineFunction2("asec", 'd', PTIF AsecFunction, "AsecFunction", "11n");
  DefineFunction2("acsc", 'd', PTIF AcscFunction, "AcscFunction", "11n");
  DefineFunction2("acot", 'd', PTIF AcotFunction, "AcotFunction", "11n");
  DefineFunction2("cosh", 'd', PTIF CoshFunction, "CoshFunction", "11n");
  DefineFunction2("sinh", 'd', PTIF SinhFunction, "SinhFunction", "11n");
  DefineFunction2("tanh", 'd', PTIF TanhFunction, "TanhFunction", "11n");
  DefineFunction2("sech", 'd', PTIF SechFunction, "SechFunction", "11n");
  DefineFunction2("csch", 'd', PTIF CschFunction, "CschFunction", "11n");
  DefineFunction2("coth", 'd', PTIF CothFunction, "CothFunction", "11n");
  DefineFunction2("acosh", 'd', PTIF AcoshFunction, "AcoshFunction", "11n");
  DefineFunction2("asinh", 'd', PTIF AsinhFunction, "AsinhFunction", "11n");
  DefineFunction2("atanh", 'd', PTIF AtanhFunction, "AtanhFunction", "11n");
  DefineFunction2("asech", 'd', PTIF AsechFunction, "AsechFunction", "11n");
  DefineFunction2("acsch", 'd', PTIF AcschFunction, "AcschFunction", "11n");
  DefineFunction2("acoth", 'd', PTIF AcothFunction, "AcothFunction", "11n");
  DefineFunction2("mod", 'n', PTIF ModFunction, "ModFunction", "22n");
  DefineFunction2("exp", 'd', PTIF ExpFunction, "ExpFunction", "11n");
  DefineFunction2("log", 'd', PTIF LogFunction, "LogFunction", "11n");
  DefineFunction2("log10", 'd', PTIF Log10Function, "Log10Function", "11n");
  DefineFunction2("sqrt", 'd', PTIF SqrtFunction, "SqrtFunction", "11n");
  DefineFunction2("pi", 'd', PTIF PiFunction, "PiFunction", "00");
  DefineFunction2("deg-rad", 'd', PTIF DegRadFunction, "DegRadFunction", "11n");
  DefineFunction2("rad-deg", 'd', PTIF RadDegFunction, "RadDegFunction", "11n");
  DefineFunction2("deg-grad", 'd', PTIF DegGradFunction, "DegGradFunction", "11n");
  DefineFunction2("grad-deg", 'd', PTIF GradDegFunction, "GradDegFunction", "11n");
  DefineFunction2("**", 'd', PTIF PowFunction, "PowFunction", "22n");
  DefineFunction2("round", 'l', PTIF RoundFunction, "RoundFunction", "11n");
}

double CosFunction(void) {
  double x;
  if (!SingleNumber("cos", &x)) return 0.0;
  return cos(x);
}

double SinFunction(void) {
  double x;
  if (!SingleNumber("sin", &x)) return 0.0;
  return sin(x);
}

double TanFunction(void) {
  double x;
  if (!SingleNumber("tan", &x)) return 0.0;
  double c = cos(x);
  // The cosine is tested before it becomes the divisor; sec guards its cosine, and csc and cot
  // their sine, in the same way.
  if (InSingularityBand(c)) return SingularityError("tan");
  return sin(x) / c;
}

double SecFunction(void) {
  double x;
  if (!SingleNumber("sec", &x)) return 0.0;
  double c = cos(x);
  if (InSingularityBand(c)) return SingularityError("sec");
  return 1.0 / c;
}

double CscFunction(void) {
  double x;
  if (!SingleNumber("csc", &x)) return 0.0;
  double s = sin(x);
  if (InSingularityBand(s)) return SingularityError("csc");
  return 1.0 / s;
}

double CotFunction(void) {
  double x;
  if (!SingleNumber("cot", &x)) return 0.0;
  double s = sin(x);
  if (InSingularityBand(s)) return SingularityError("cot");
  return cos(x) / s;
}

double AcosFunction(void) {
  double x;
  if (!SingleNumber("acos", &x)) return 0.0;
  if (x > 1.0 || x < -1.0) return DomainError("acos");
  return acos(x);
}

double AsinFunction(void) {
  double x;
  if (!SingleNumber("asin", &x)) return 0.0;
  if (x > 1.0 || x < -1.0) return DomainError("asin");
  return asin(x);
}

double AtanFunction(void) {
  double x;
  if (!SingleNumber("atan", &x)) return 0.0;
  return atan(x);
}

double AsecFunction(void) {
  double x;
  if (!SingleNumber("asec", &x)) return 0.0;
  // Inside this open interval 1/x would lie outside the range acos accepts. The test also catches
  // 0 before the division, while 1 and -1 themselves are valid. For example, asec of 2 is
  // acos(0.5), about 1.047.
  if (x < 1.0 && x > -1.0) return DomainError("asec");
  return acos(1.0 / x);
}

double AcscFunction(void) {
  double x;
  if (!SingleNumber("acsc", &x)) return 0.0;
  if (x < 1.0 && x > -1.0) return DomainError("acsc");
  return asin(1.0 / x);
}

double AcotFunction(void) {
  double x;
  if (!SingleNumber("acot", &x)) return 0.0;
  // Near zero the answer is pi/2 for either sign, without dividing. Elsewhere the result takes the
  // sign of x: acot of 1 is pi/4 and acot of -1 is -pi/4.
  if (InProximityBand(x)) return VorlaPiOverTwo;
  return atan(1.0 / x);
}

double CoshFunction(void) {
  double x;
  if (!SingleNumber("cosh", &x)) return 0.0;
  return cosh(x);
}

double SinhFunction(void) {
  double x;
  if (!SingleNumber("sinh", &x)) return 0.0;
  return sinh(x);
}

double TanhFunction(void) {
  double x;
  if (!SingleNumber("tanh", &x)) return 0.0;
  return tanh(x);
}

double SechFunction(void) {
  double x;
  if (!SingleNumber("sech", &x)) return 0.0;
  // No check is needed, because cosh is never below 1.
  return 1.0 / cosh(x);
}

double CschFunction(void) {
  double x;
  if (!SingleNumber("csch", &x)) return 0.0;
  // Exact zero also lies in the proximity band, so it must be tested first to be reported as a
  // singularity rather than an overflow. The same order matters in coth.
  if (x == 0.0) return SingularityError("csch");
  if (InProximityBand(x)) return OverflowError("csch");
  return 1.0 / sinh(x);
}

double CothFunction(void) {
  double x;
  if (!SingleNumber("coth", &x)) return 0.0;
  if (x == 0.0) return SingularityError("coth");
  if (InProximityBand(x)) return OverflowError("coth");
  return 1.0 / tanh(x);
}

double AcoshFunction(void) {
  double x;
  if (!SingleNumber("acosh", &x)) return 0.0;
  // From 1 upwards the root is real and the logarithm's argument is at least 1; acosh of 1 is
  // log(1 + 0), which is 0.
  if (x < 1.0) return DomainError("acosh");
  return log(x + sqrt(x * x - 1.0));
}

double AsinhFunction(void) {
  double x;
  if (!SingleNumber("asinh", &x)) return 0.0;
  return log(x + sqrt(x * x + 1.0));
}

double AtanhFunction(void) {
  double x;
  if (!SingleNumber("atanh", &x)) return 0.0;
  // The end points are excluded as well: 1 would divide by zero and -1 would take the logarithm of
  // 0. For 0.5 the formula gives 0.5 * log(3), about 0.549.
  if (x >= 1.0 || x <= -1.0) return DomainError("atanh");
  return 0.5 * log((1.0 + x) / (1.0 - x));
}

double AsechFunction(void) {
  double x;
  if (!SingleNumber("asech", &x)) return 0.0;
  // Zero would divide by zero, and above 1 the root's argument would be negative. The upper end is
  // allowed: asech of 1 is log(1 + 0), which is 0.
  if (x > 1.0 || x <= 0.0) return DomainError("asech");
  return log(1.0 / x + sqrt(1.0 / (x * x) - 1.0));
}

double AcschFunction(void) {
  double x;
  if (!SingleNumber("acsch", &x)) return 0.0;
  // Zero is a domain error here, unlike in csch, which reports it as a singularity.
  if (x == 0.0) return DomainError("acsch");
  return log(1.0 / x + sqrt(1.0 / (x * x) + 1.0));
}

double AcothFunction(void) {
  double x;
  if (!SingleNumber("acoth", &x)) return 0.0;
  // Accepts just the values beyond 1 and -1, where the quotient is positive; acoth of 2 is 0.5 *
  // log(3), about 0.549.
  if (x <= 1.0 && x >= -1.0) return DomainError("acoth");
  return 0.5 * log((x + 1.0) / (x - 1.0));
}

void ModFunction(DATA_OBJECT_PTR result) {
  // The result is set to integer 0 before any check, so every early return, including the one for
  // a zero divisor, leaves a valid value behind.
  SetpType(result, INTEGER);
  SetpValue(result, AddLong(0));
  if (ArgCountCheck("mod", EXACTLY, 2) == -1) return;
  DATA_OBJECT item1, item2;
  if (ArgTypeCheck("mod", 1, INTEGER_OR_FLOAT, &item1) == FALSE) return;
  if (ArgTypeCheck("mod", 2, INTEGER_OR_FLOAT, &item2) == FALSE) return;

  // The type is tested before the value is read, as integers and floats are fetched differently.
  if ((GetType(item2) == INTEGER && DOToLong(item2) == 0) ||
      (GetType(item2) == FLOAT && DOToDouble(item2) == 0.0)) {
    DivideByZeroErrorMessage("mod");
    SetEvaluationError(TRUE);
    return;
  }

  if (GetType(item1) == INTEGER && GetType(item2) == INTEGER) {
    // Integer division truncates toward zero, so the remainder takes the sign of the dividend: for
    // -7 and 3 the quotient is -2 and the result -1, while 7 and -3 give 1.
    VORLA_INT x = DOToLong(item1), y = DOToLong(item2);
    // x % -1 is 0 for every x; computing it directly would trap on the
    // most negative integer.
    VORLA_INT r = (y == -1) ? 0 : x - (x / y) * y;
    SetpValue(result, AddLong(r));
    return;
  }

  // One float operand is enough to make the whole computation and its result a float.
  double x = (GetType(item1) == FLOAT) ? DOToDouble(item1) : static_cast<double>(DOToLong(item1));
  double y = (GetType(item2) == FLOAT) ? DOToDouble(item2) : static_cast<double>(DOToLong(item2));
  double q = x / y;
  // Truncates toward zero to match the integer branch. For -7.5 and 2 the quotient -3.75 becomes
  // -3, giving -1.5; floor alone would give 0.5.
  q = (q < 0.0) ? ceil(q) : floor(q);
  SetpType(result, FLOAT);
  SetpValue(result, AddDouble(x - q * y));
}

double ExpFunction(void) {
  double x;
  if (!SingleNumber("exp", &x)) return 0.0;
  return exp(x);
}

double LogFunction(void) {
  double x;
  if (!SingleNumber("log", &x)) return 0.0;
  // Negative values have no real logarithm, whereas at exactly 0 the result would be minus
  // infinity, hence the separate overflow message. log10 makes the same distinction.
  if (x < 0.0) return DomainError("log");
  if (x == 0.0) return OverflowError("log");
  return log(x);
}

double Log10Function(void) {
  double x;
  if (!SingleNumber("log10", &x)) return 0.0;
  if (x < 0.0) return DomainError("log10");
  if (x == 0.0) return OverflowError("log10");
  return log10(x);
}

double SqrtFunction(void) {
  double x;
  if (!SingleNumber("sqrt", &x)) return 0.0;
  if (x < 0.0) return DomainError("sqrt");
  return sqrt(x);
}

double PiFunction(void) {
  ArgCountCheck("pi", EXACTLY, 0);
  // The angle whose cosine is -1 is pi.
  return acos(-1.0);
}

double DegRadFunction(void) {
  double x;
  if (!SingleNumber("deg-rad", &x)) return 0.0;
  return x * VorlaPi / DegreesInPi;
}

double RadDegFunction(void) {
  double x;
  if (!SingleNumber("rad-deg", &x)) return 0.0;
  return x * DegreesInPi / VorlaPi;
}

double DegGradFunction(void) {
  double x;
  if (!SingleNumber("deg-grad", &x)) return 0.0;
  // A right angle of 90 degrees becomes 100 grads; grad-deg multiplies by the same factor to go
  // back.
  return x / GradFactor;
}

double GradDegFunction(void) {
  double x;
  if (!SingleNumber("grad-deg", &x)) return 0.0;
  return x * GradFactor;
}

double PowFunction(void) {
  if (ArgCountCheck("**", EXACTLY, 2) == -1) return 0.0;
  DATA_OBJECT base, power;
  if (ArgTypeCheck("**", 1, FLOAT, &base) == FALSE) return 0.0;
  if (ArgTypeCheck("**", 2, FLOAT, &power) == FALSE) return 0.0;
  double x = DOToDouble(base), y = DOToDouble(power);
  // Tells whether the exponent is an integer, because a negative base has a real power only then:
  // -2 to the 3 is -8, but -2 to the 0.5 is a domain error. A zero base needs a positive exponent,
  // so 0 to the 0 is refused too.
  bool whole = (y < 0.0) ? (ceil(y) == y) : (floor(y) == y);
  if ((x == 0.0 && y <= 0.0) || (x < 0.0 && !whole)) return DomainError("**");
  return pow(x, y);
}

VORLA_INT RoundFunction(void) {
  if (ArgCountCheck("round", EXACTLY, 1) == -1) return 0;
  DATA_OBJECT arg;
  if (ArgTypeCheck("round", 1, INTEGER_OR_FLOAT, &arg) == FALSE) return 0;
  // Integers are returned unchanged, which avoids the precision a large value would lose as a
  // double.
  if (GetType(arg) == INTEGER) return DOToLong(arg);
  // Exact halves go down: 2.5 becomes ceil(2.0), which is 2, and -2.5 becomes -3, while 2.6
  // becomes ceil(2.1), which is 3.
  return FloatToVorlaInt(ceil(DOToDouble(arg) - static_cast<double>(0.5f)));
}

}  // extern "C"
