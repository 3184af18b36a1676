/*
 * bmathfun.h: the basic arithmetic functions and the auto-float-dividend
 * switch that decides whether / divides integers exactly.
 */
#ifndef VORLA_BMATHFUN_H
#define VORLA_BMATHFUN_H

#include "setup.h"
#include "evaluatn.h"

/* Declares the arithmetic functions of the rule language with C linkage. Those taking a
   DATA_OBJECT_PTR hand their value back through it, while DivFunction, IntegerFunction and
   FloatFunction return a fixed C type. The auto-float-dividend switch has plain accessors besides
   its two commands. */
VORLA_BEGIN_C

void BasicMathFunctionDefinitions(void);
void AdditionFunction(DATA_OBJECT_PTR result);
void MultiplicationFunction(DATA_OBJECT_PTR result);
void SubtractionFunction(DATA_OBJECT_PTR result);
void DivisionFunction(DATA_OBJECT_PTR result);
VORLA_INT DivFunction(void);
int SetAutoFloatDividendCommand(void);
int GetAutoFloatDividendCommand(void);
VORLA_INT IntegerFunction(void);
double FloatFunction(void);
void AbsFunction(DATA_OBJECT_PTR result);
void MinFunction(DATA_OBJECT_PTR result);
void MaxFunction(DATA_OBJECT_PTR result);
int GetAutoFloatDividend(void);
int SetAutoFloatDividend(int value);

VORLA_END_C

#endif
