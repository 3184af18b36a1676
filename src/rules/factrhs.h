/*
 * factrhs.h: facts written as text (assert actions, deffacts, assert-string
 * and fact files) parsed into the expressions that build them.
 */
#ifndef VORLA_FACTRHS_H
#define VORLA_FACTRHS_H

#include "setup.h"

struct expr;
struct token;
struct fact;

VORLA_BEGIN_C

struct expr *BuildRHSAssert(const char *logicalName, struct token *theToken, int *error,
                            int atLeastOne, int readFirstParen, const char *whereParsed);
struct expr *GetRHSPattern(const char *readSource, struct token *tempToken, int *error,
                           int constantsOnly, int readFirstParen, int checkFirstParen,
                           int endType);
struct expr *GetAssertArgument(const char *logicalName, struct token *theToken, int *error,
                               int endType, int constantsOnly, int *printError);
struct fact *StringToFact(const char *str);

VORLA_END_C

#endif
