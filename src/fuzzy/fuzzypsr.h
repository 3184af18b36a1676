/*
 * fuzzypsr.h: parsing of fuzzy deftemplates (linguistic variables) and of
 * the fuzzy values written in facts.
 */
#ifndef VORLA_FUZZYPSR_H
#define VORLA_FUZZYPSR_H

#include "setup.h"

struct token;
struct expr;
struct deftemplate;
struct fuzzyLv;

VORLA_BEGIN_C

struct fuzzyLv *ParseFuzzyTemplate(const char *readSource, struct token *inputToken, int *error);
void InstallFuzzyTemplate(struct deftemplate *theDeftemplate);
void DeinstallFuzzyTemplate(struct fuzzyLv *fzTemplate);
struct expr *ParseAssertFuzzyFact(const char *readSource, struct token *tempToken, int *error,
                                  int constantsOnly, struct deftemplate *theDeftemplate,
                                  int variablesAllowed);
struct expr *tokenToFloatExpression(const char *readSource, struct token *tempToken, int *error,
                                    int constantsOnly);

VORLA_END_C

#endif
