/*
 * strngfun.h: the string function family, eval and build.
 */
#ifndef VORLA_STRNGFUN_H
#define VORLA_STRNGFUN_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

void StringFunctionDefinitions(void);
void StrCatFunction(DATA_OBJECT_PTR result);
void SymCatFunction(DATA_OBJECT_PTR result);
VORLA_INT StrLengthFunction(void);
VORLA_INT StrCompareFunction(void);
void UpcaseFunction(DATA_OBJECT_PTR result);
void LowcaseFunction(DATA_OBJECT_PTR result);
void *SubStringFunction(void);
void StrIndexFunction(DATA_OBJECT_PTR result);
void EvalFunction(DATA_OBJECT_PTR returnValue);
int BuildFunction(void);
/* Parses and evaluates the one expression the text holds; TRUE when it
   was evaluated without an evaluation error. */
int Eval(const char *theString, DATA_OBJECT_PTR returnValue);
/* Parses the one construct the text holds; TRUE when it was defined. */
int Build(const char *theString);

VORLA_END_C

#endif
