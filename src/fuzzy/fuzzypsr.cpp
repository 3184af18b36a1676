/*
 * fuzzypsr.cpp: parsing of linguistic variables and of the fuzzy values
 * written in facts, in the form they have while no fuzzy deftemplate can
 * be defined: the numeric expressions that certainty factors share with
 * fuzzy sets are read in full; a linguistic variable or a fuzzy value is a
 * syntax error.
 */
#include "fuzzypsr.h"

#include <string.h>

#include "constrnt.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "prntutil.h"
#include "scanner.h"
#include "symbol.h"

extern "C" {

struct fuzzyLv *ParseFuzzyTemplate(const char *, struct token *, int *error)
{
  SyntaxErrorMessage("fuzzy deftemplate");
  *error = TRUE;
  return NULL;
}

void InstallFuzzyTemplate(struct deftemplate *) {}

void DeinstallFuzzyTemplate(struct fuzzyLv *) {}

struct expr *ParseAssertFuzzyFact(const char *, struct token *, int *error, int,
                                  struct deftemplate *, int)
{
  SyntaxErrorMessage("fuzzy value");
  *error = TRUE;
  return NULL;
}

struct expr *tokenToFloatExpression(const char *readSource, struct token *tempToken, int *error,
                                    int constantsOnly)
{
  *error = FALSE;
  switch (tempToken->type) {
    case FLOAT:
      return GenConstant(FLOAT, tempToken->value);
    case INTEGER:
      return GenConstant(FLOAT, AddDouble((double) ValueToLong(tempToken->value)));
    case SINGLEFIELD_VARIABLE:
    case GLOBAL_VARIABLE:
      if (constantsOnly) {
        *error = TRUE;
        return NULL;
      }
      return GenConstant(tempToken->type, tempToken->value);
    default:
      break;
  }

  int isCall = (tempToken->type == LEFT_PAREN) ||
               ((tempToken->type == SYMBOL) && (strcmp(ValueToString(tempToken->value), "=") == 0));
  if (!isCall) {
    SyntaxErrorMessage("singleton or standard fuzzy set (Numeric expression expected)");
    *error = TRUE;
    return NULL;
  }
  if (constantsOnly) {
    SyntaxErrorMessage("numeric expression (Constants Only Allowed)");
    *error = TRUE;
    return NULL;
  }

  struct expr *theExpr = (tempToken->type == LEFT_PAREN) ? Function1Parse(readSource)
                                                          : Function0Parse(readSource);
  if (theExpr == NULL) {
    *error = TRUE;
    return NULL;
  }
  if (GetStaticConstraintChecking() && (theExpr->type == FUNCTION_CALL)) {
    char rt = ExpressionFunctionType(theExpr);
    if ((rt != 'd') && (rt != 'f') && (rt != 'i') && (rt != 'n') && (rt != 'l')) {
      SyntaxErrorMessage("numeric expression (Expected numeric result from function)");
      ReturnExpression(theExpr);
      *error = TRUE;
      return NULL;
    }
  }
  return theExpr;
}

}  // extern "C"
