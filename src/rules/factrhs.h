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
/* The assert arguments up to the token of the end type, chained through
   nextArg (NULL for none), written to the pretty-print buffer one blank
   apart and closed by the end token. On an error the syntax error names
   where the arguments stood (when the argument's parse has not reported
   it), the arguments read are freed and *error is set. */
struct expr *GetAssertArguments(const char *logicalName, struct token *theToken, int *error,
                                int endType, int constantsOnly, const char *where);
struct fact *StringToFact(const char *str);

VORLA_END_C

#endif
