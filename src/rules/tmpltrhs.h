/*
 * tmpltrhs.h: the slots of a template fact written in an action, a deffacts
 * or a fact file, put in slot order with defaults for the slots not given.
 */
#ifndef VORLA_TMPLTRHS_H
#define VORLA_TMPLTRHS_H

#include "setup.h"

struct expr;
struct token;
struct deftemplate;

VORLA_BEGIN_C

struct expr *ParseAssertTemplate(const char *readSource, struct token *theToken, int *error,
                                 int endType, int constantsOnly, struct deftemplate *theDeftemplate);

VORLA_END_C

#endif
