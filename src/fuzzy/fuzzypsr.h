/*
 * fuzzypsr.h: parsing of fuzzy deftemplates (linguistic variables) and of
 * the fuzzy values written in facts, patterns and functions: linguistic
 * expressions over primary terms, standard sets and sets of points; and the
 * install and removal of a linguistic variable with its deftemplate.
 */
#ifndef VORLA_FUZZYPSR_H
#define VORLA_FUZZYPSR_H

#include "setup.h"

struct token;
struct expr;
struct deftemplate;
struct fuzzyLv;
struct fuzzy_value;

VORLA_BEGIN_C

struct fuzzyLv *ParseFuzzyTemplate(const char *readSource, struct token *inputToken, int *error);
void InstallFuzzyTemplate(struct deftemplate *theDeftemplate);
void DeinstallFuzzyTemplate(struct fuzzyLv *fzTemplate);
struct expr *ParseAssertFuzzyFact(const char *readSource, struct token *tempToken, int *error,
                                  int constantsOnly, struct deftemplate *theDeftemplate,
                                  int variablesAllowed);
/* A linguistic expression whose first token is in token, ended by ")"
   (left as the current token); none, with *error set, after a message. */
struct fuzzy_value *ParseLinguisticExpr(const char *readSource, struct token *token,
                                        struct fuzzyLv *lv, int *error);
/* The same for the fuzzy slot of a rule pattern. */
struct fuzzy_value *GetFuzzyLHSPattern(const char *readSource, struct token *token,
                                       struct fuzzyLv *lv, int *error);
struct expr *tokenToFloatExpression(const char *readSource, struct token *tempToken, int *error,
                                    int constantsOnly);

VORLA_END_C

#endif
