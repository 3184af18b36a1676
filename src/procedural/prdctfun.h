/*
 * prdctfun.h: the predicate functions: connectives, identity tests,
 * numeric comparisons, type predicates and parity tests.
 */
#ifndef VORLA_PRDCTFUN_H
#define VORLA_PRDCTFUN_H

#include "setup.h"

/* Declares the predicates as parameterless C functions returning int, so each one has to fetch its
   operands from the engine's current call rather than from C arguments.
   PredicateFunctionDefinitions alone returns nothing; the rest yield their truth value directly. */
VORLA_BEGIN_C

void PredicateFunctionDefinitions(void);
int NotFunction(void);
int AndFunction(void);
int OrFunction(void);
int EqFunction(void);
int NeqFunction(void);
int LessThanOrEqualFunction(void);
int GreaterThanOrEqualFunction(void);
int LessThanFunction(void);
int GreaterThanFunction(void);
int NumericEqualFunction(void);
int NumericNotEqualFunction(void);
int SymbolpFunction(void);
int StringpFunction(void);
int LexemepFunction(void);
int NumberpFunction(void);
int IntegerpFunction(void);
int FloatpFunction(void);
int OddpFunction(void);
int EvenpFunction(void);
int MultifieldpFunction(void);
int PointerpFunction(void);
int FuzzyvaluepFunction(void);

VORLA_END_C

#endif
