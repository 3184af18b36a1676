/*
 * emathfun.h: the extended math functions: trigonometric, hyperbolic and
 * inverse functions, exp, logarithms, sqrt, **, mod, pi, angle conversions
 * and round.
 */
#ifndef VORLA_EMATHFUN_H
#define VORLA_EMATHFUN_H

#include "setup.h"
#include "evaluatn.h"

/* Declares one handler per math function, plus ExtendedMathFunctionDefinitions. Apart from
   ModFunction the handlers have no C parameters, so a C caller cannot pass operands in the call
   itself. Results come back as a double except from RoundFunction, which yields a VORLA_INT, and
   ModFunction. */
VORLA_BEGIN_C

void ExtendedMathFunctionDefinitions(void);
double CosFunction(void);
double SinFunction(void);
double TanFunction(void);
double SecFunction(void);
double CscFunction(void);
double CotFunction(void);
double AcosFunction(void);
double AsinFunction(void);
double AtanFunction(void);
double AsecFunction(void);
double AcscFunction(void);
double AcotFunction(void);
double CoshFunction(void);
double SinhFunction(void);
double TanhFunction(void);
double SechFunction(void);
double CschFunction(void);
double CothFunction(void);
double AcoshFunction(void);
double AsinhFunction(void);
double AtanhFunction(void);
double AsechFunction(void);
double AcschFunction(void);
double AcothFunction(void);
/* The value goes into the caller's DATA_OBJECT, so the C signature does not fix its type. */
void ModFunction(DATA_OBJECT_PTR result);
double ExpFunction(void);
double LogFunction(void);
double Log10Function(void);
double SqrtFunction(void);
double PiFunction(void);
double DegRadFunction(void);
double RadDegFunction(void);
double DegGradFunction(void);
double GradDegFunction(void);
double PowFunction(void);
VORLA_INT RoundFunction(void);

VORLA_END_C

#endif
