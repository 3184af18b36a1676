/*
 * factrhs.cpp: facts written as text, parsed into the expressions that
 * build them. One parser serves assert actions, deffacts, assert-string and
 * fact files: an ordered fact becomes one packing node over its field
 * expressions, a template fact one expression per slot in slot order, a
 * fuzzy fact its fuzzy value expression; an optional certainty factor
 * follows the closing parenthesis.
 */
#include "factrhs.h"

#include <string.h>

#include "bload.h"
#include "cfdef.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "factrete.h"
#include "fuzzypsr.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "pattern.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "tmpltdef.h"
#include "tmpltrhs.h"
#include "tmpltutl.h"

namespace {

// Turns tokens into assert expressions, and a string straight into a fact. GetRHSPattern is the
// centre: it finds or creates the template, passes the body to the parser that suits it, and then
// looks one token ahead for a certainty factor. Its result is a DEFTEMPLATE_PTR node with the
// certainty factor in argList and the field expressions in nextArg, the shape that BuildRHSAssert
// wraps in assert calls and StringToFact evaluates. NULL can mean either a normal end or a
// failure, so callers must look at the error flag. The pretty-print buffer moves along with the
// tokens, so reads and buffer calls must stay in step.
struct expr *NewAssertCall(struct expr *pattern)
{
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction("assert"));
  call->argList = pattern;
  return call;
}

/* The certainty factor after a pattern's closing parenthesis, when the
   next token is CF or cf; any other token is left for the caller. */
int ParseFactCF(const char *readSource, struct token *theToken, int constantsOnly,
                struct expr **cfExpression)
{
  *cfExpression = NULL;
  SavePPBuffer(" ");
  GetToken(readSource, theToken);
  if ((theToken->type != SYMBOL) || ((strcmp(ValueToString(theToken->value), "CF") != 0) &&
                                     (strcmp(ValueToString(theToken->value), "cf") != 0))) {
    UnGetToken(theToken);
    PPBackup();
    return TRUE;
  }

  SavePPBuffer(" ");
  GetToken(readSource, theToken);
  int error = FALSE;
  struct expr *cf = tokenToFloatExpression(readSource, theToken, &error, constantsOnly);
  if (error || (cf == NULL)) {
    ReturnExpression(cf);
    return FALSE;
  }
  // Only a literal can be checked while parsing. A variable or function call has no value yet, so
  // its range has to be checked when it is evaluated, as StringToFact does.
  if (cf->type == FLOAT) {
    double value = ValueToDouble(cf->value);
    if (cfOutOfRange(value)) {
      ReturnExpression(cf);
      cfRangeError();
      return FALSE;
    }
  }
  *cfExpression = cf;
  return TRUE;
}

}  // namespace

extern "C" {

// Parses facts until the closing parenthesis. One fact gives a single assert call; (a) (b) gives a
// progn holding two assert calls in source order. With readFirstParen FALSE the caller has already
// read the first token into theToken. When atLeastOne is zero, NULL with the error flag clear
// means that there were no facts.
struct expr *BuildRHSAssert(const char *logicalName, struct token *theToken, int *error,
                            int atLeastOne, int readFirstParen, const char *whereParsed)
{
  struct expr *lastOne = NULL, *nextOne, *assertList = NULL;
  int moreThanOne = FALSE;

  *error = FALSE;
  if ((readFirstParen == FALSE) && (theToken->type == RIGHT_PAREN)) {
    if (atLeastOne) {
      *error = TRUE;
      SyntaxErrorMessage(whereParsed);
    }
    return NULL;
  }

  while ((nextOne = GetRHSPattern(logicalName, theToken, error, FALSE, readFirstParen, TRUE,
                                  RIGHT_PAREN)) != NULL) {
    PPCRAndIndent();
    struct expr *call = NewAssertCall(nextOne);
    if (lastOne == NULL) assertList = call;
    else {
      lastOne->nextArg = call;
      moreThanOne = TRUE;
    }
    lastOne = call;
    // From the second fact on the opening token has to be read here, because GetRHSPattern gives
    // back the token it peeked at after the previous fact.
    readFirstParen = TRUE;
  }

  // The loop ends in the same way at the closing parenthesis and on a failure; only the flag tells
  // them apart. The calls built so far are released.
  if (*error) {
    ReturnExpression(assertList);
    return NULL;
  }

  // Removes the parenthesis as scanned and the line break put after the last fact, so that the
  // parenthesis follows the fact directly.
  if (theToken->type == RIGHT_PAREN) {
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
  }

  if (assertList == NULL) {
    if (atLeastOne) {
      *error = TRUE;
      SyntaxErrorMessage(whereParsed);
    }
    return NULL;
  }

  if (!moreThanOne) return assertList;
  struct expr *progn = GenConstant(FUNCTION_CALL, FindFunction("progn"));
  progn->argList = assertList;
  return progn;
}

// Returns NULL without an error only when checkFirstParen is set and the first token is endType,
// which is how a list of facts ends. On success the certainty factor, if any, has been consumed as
// well.
struct expr *GetRHSPattern(const char *readSource, struct token *tempToken, int *error,
                           int constantsOnly, int readFirstParen, int checkFirstParen,
                           int endType)
{
  *error = FALSE;
  if (readFirstParen) GetToken(readSource, tempToken);

  if (checkFirstParen) {
    if (tempToken->type == endType) return NULL;
    if (tempToken->type != LEFT_PAREN) {
      SyntaxErrorMessage("RHS patterns");
      *error = TRUE;
      return NULL;
    }
  }

  GetToken(readSource, tempToken);
  // Both = and : are scanned as symbols, but they introduce expressions and cannot name a
  // relation.
  if ((tempToken->type != SYMBOL) || (strcmp(ValueToString(tempToken->value), "=") == 0) ||
      (strcmp(ValueToString(tempToken->value), ":") == 0)) {
    SyntaxErrorMessage("first field of a RHS pattern");
    *error = TRUE;
    return NULL;
  }

  const char *templateName = ValueToString(tempToken->value);
  if (ReservedPatternSymbol(templateName, NULL)) {
    ReservedPatternSymbolErrorMsg(templateName, "a relation name");
    *error = TRUE;
    return NULL;
  }
  if (FindModuleSeparator(templateName)) {
    IllegalModuleSpecifierMessage();
    *error = TRUE;
    return NULL;
  }

  int count;
  struct deftemplate *theDeftemplate = (struct deftemplate *) FindImportedConstruct(
      "deftemplate", NULL, templateName, &count, TRUE, NULL);
  // The name is looked up across the modules visible from here, so it can match more than one
  // template.
  if (count > 1) {
    AmbiguousReferenceErrorMessage("deftemplate", templateName);
    *error = TRUE;
    return NULL;
  }
  if (theDeftemplate == NULL) {
    if (Bloaded()) {
      PrintErrorMessage("FACTRHS", 1, FALSE, "Template %s does not exist for assert.\n",
                        templateName);
      *error = TRUE;
      return NULL;
    }
    // The new template would belong to the current module, so a clash with an imported or exported
    // name has to be found before it is created.
    if (FindImportExportConflict("deftemplate", GetCurrentModule(), templateName)) {
      ImportExportConflictMessage("implied deftemplate", templateName, NULL, NULL);
      *error = TRUE;
      return NULL;
    }
    theDeftemplate = CreateImpliedDeftemplate((SYMBOL_HN *) tempToken->value, TRUE);
  }

  struct expr *head = GenConstant(DEFTEMPLATE_PTR, theDeftemplate);

  if (theDeftemplate->fuzzyTemplate != NULL) {
    head->nextArg =
        ParseAssertFuzzyFact(readSource, tempToken, error, constantsOnly, theDeftemplate, TRUE);
  } else if (!theDeftemplate->implied) {
    head->nextArg = ParseAssertTemplate(readSource, tempToken, error, endType, constantsOnly,
                                        theDeftemplate);
  } else {
    struct expr *firstOne =
        GetAssertArguments(readSource, tempToken, error, endType, constantsOnly, "RHS patterns");
    // GetAssertArguments has already released its own list, so only the head is left to free.
    if (*error) {
      ReturnExpression(head);
      return NULL;
    }

    // The node needs a bitmap atom as its value, so a single zero byte is supplied.
    // FactStoreMultifield ignores it and reads the arguments.
    unsigned char zero = 0;
    struct expr *store = GenConstant(FACT_STORE_MULTIFIELD, AddBitMap(&zero, 1));
    store->argList = firstOne;
    head->nextArg = store;
  }

  if (*error) {
    ReturnExpression(head);
    return NULL;
  }

  struct expr *cf;
  if (!ParseFactCF(readSource, tempToken, constantsOnly, &cf)) {
    *error = TRUE;
    ReturnExpression(head);
    return NULL;
  }
  // NULL here means that no certainty factor was written; StringToFact then leaves the fact's own
  // value alone.
  head->argList = cf;
  return head;
}

// NULL means the end token when the error flag is clear and a failure when it is set. The
// printError flag is cleared only when a nested function parser failed, so that its failure does
// not draw a second, general message.
struct expr *GetAssertArgument(const char *logicalName, struct token *theToken, int *error,
                               int endType, int constantsOnly, int *printError)
{
  *printError = TRUE;
  GetToken(logicalName, theToken);
  if (theToken->type == endType) return NULL;

  if ((theToken->type == LEFT_PAREN) ||
      ((theToken->type == SYMBOL) && (strcmp(ValueToString(theToken->value), "=") == 0))) {
    if (constantsOnly) {
      *error = TRUE;
      return NULL;
    }
    struct expr *nextField = (theToken->type == LEFT_PAREN) ? Function1Parse(logicalName)
                                                             : Function0Parse(logicalName);
    if (nextField == NULL) {
      *printError = FALSE;
      *error = TRUE;
      return NULL;
    }
    // The nested parser reads tokens of its own, so theToken is made to describe the parenthesis
    // that closed the call. The caller does not take it for its own end token, because the result
    // is not NULL.
    theToken->type = RIGHT_PAREN;
    theToken->value = AddSymbol(")");
    theToken->printForm = (char *) ")";
    return nextField;
  }

  switch (theToken->type) {
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
    case FLOAT:
    case INTEGER:
      return GenConstant(theToken->type, theToken->value);
    case SINGLEFIELD_VARIABLE:
    case MULTIFIELD_VARIABLE:
    case GLOBAL_VARIABLE:
    case MULTIFIELD_GLOBAL_VARIABLE:
      if (constantsOnly) {
        *error = TRUE;
        return NULL;
      }
      return GenConstant(theToken->type, theToken->value);
    default:
      *error = TRUE;
      return NULL;
  }
}

// Links the arguments in source order and leaves the end token in theToken. An empty list returns
// NULL too, so callers must test the error flag and not the result.
struct expr *GetAssertArguments(const char *logicalName, struct token *theToken, int *error,
                                int endType, int constantsOnly, const char *where)
{
  struct expr *firstOne = NULL, *lastOne = NULL, *nextOne;
  int printError;
  SavePPBuffer(" ");
  while ((nextOne = GetAssertArgument(logicalName, theToken, error, endType, constantsOnly,
                                      &printError)) != NULL) {
    if (lastOne == NULL) firstOne = nextOne;
    else lastOne->nextArg = nextOne;
    lastOne = nextOne;
    // A blank is pending after each argument, and the one written before the loop plays that part
    // when there are none, so the two backups below always have a blank and the end token to
    // remove.
    SavePPBuffer(" ");
  }
  if (*error) {
    if (printError) SyntaxErrorMessage(where);
    ReturnExpression(firstOne);
    return NULL;
  }
  // The blank after the last argument and the end token as scanned give
  // way to the end token alone.
  PPBackup();
  PPBackup();
  SavePPBuffer(theToken->printForm);
  return firstOne;
}

// The result is a filled fact that has not been asserted and belongs to the caller. Function calls
// in the text are allowed and evaluated here; variables are refused, because no rule or function
// has bound them.
struct fact *StringToFact(const char *str)
{
  struct token theToken;
  int error = FALSE;

  OpenStringSource("assert_str", str, 0);
  struct expr *assertArgs =
      GetRHSPattern("assert_str", &theToken, &error, FALSE, TRUE, TRUE, RIGHT_PAREN);
  CloseStringSource("assert_str");
  // The look for a certainty factor may have pushed a token back. It must not survive its source,
  // or the next read from another source would receive it.
  ClearTheUnToken();

  if (error || (assertArgs == NULL)) return NULL;

  if (ExpressionContainsVariables(assertArgs, FALSE)) {
    LocalVariableErrorMessage("the assert-string function");
    SetEvaluationError(TRUE);
    ReturnExpression(assertArgs);
    return NULL;
  }

  struct deftemplate *theDeftemplate = (struct deftemplate *) assertArgs->value;
  // An ordered fact has one packing node and so one field holding a multifield; a template fact
  // has one expression per slot.
  long numberOfFields = CountArguments(assertArgs->nextArg);
  struct fact *factPtr = CreateFactBySize((unsigned long) numberOfFields);
  factPtr->whichDeftemplate = theDeftemplate;

  /* The same checks as the assert function: a certainty factor must be a
     number from 0.0 to 1.0, and a single-field slot takes no multifield. */
  int refused = FALSE;
  // Cleared so that the check after the loop sees only errors raised by the evaluations below.
  SetEvaluationError(FALSE);
  if (assertArgs->argList != NULL) {
    DATA_OBJECT cf;
    EvaluateExpression(assertArgs->argList, &cf);
    if ((cf.type != INTEGER) && (cf.type != FLOAT)) {
      cfNonNumberError();
      refused = TRUE;
    } else {
      // An integer is widened first, so CF 1 is stored as 1.0 and CF 2 fails the range check.
      factPtr->factCF = (cf.type == INTEGER) ? (double) ValueToLong(cf.value)
                                             : ValueToDouble(cf.value);
      if (cfOutOfRange(factPtr->factCF)) {
        cfRangeError();
        refused = TRUE;
      }
    }
  }

  // Without a slot list the single-field check below is skipped, as the one field of an ordered
  // fact is meant to hold a multifield.
  struct templateSlot *slotPtr = theDeftemplate->implied ? NULL : theDeftemplate->slotList;
  long i = 0;
  for (struct expr *tempPtr = assertArgs->nextArg; tempPtr != NULL;
       tempPtr = tempPtr->nextArg, i++) {
    DATA_OBJECT theResult;
    EvaluateExpression(tempPtr, &theResult);
    if ((slotPtr != NULL) && (!slotPtr->multislot) && (theResult.type == MULTIFIELD)) {
      MultiIntoSingleFieldSlotError(slotPtr, theDeftemplate);
      theResult.type = SYMBOL;
      theResult.value = AddSymbol("FALSE");
      refused = TRUE;
    }
    factPtr->theProposition.theFields[i].type = theResult.type;
    factPtr->theProposition.theFields[i].value = theResult.value;
    if (slotPtr != NULL) slotPtr = slotPtr->next;
  }

  ReturnExpression(assertArgs);
  // Refusals and evaluation errors meet here, after all fields are done; both leave the evaluation
  // error set and return the fact to its allocator.
  if (refused || GetEvaluationError()) {
    SetEvaluationError(TRUE);
    ReturnFact(factPtr);
    return NULL;
  }
  return factPtr;
}

}  // extern "C"
