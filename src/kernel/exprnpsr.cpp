/*
 * exprnpsr.cpp: the expression parser. Function calls, their arguments and
 * groups of actions are read through the scanner into expression trees. A
 * called name resolves to a generic function, a language function or a
 * deffunction; language functions with their own syntax are handed to their
 * special parser; $?x arguments are rewritten into calls of the expansion
 * functions; language-function calls are checked against their restriction
 * strings while static constraint checking is on.
 *
 * Every error is printed where it is found and answered upward as NULL (or
 * TRUE); each level frees what it built, so a failed parse leaves no nodes
 * behind. The scanner echoes what is read into the pretty-print buffer;
 * this unit only tidies blanks before closing parentheses.
 */
#include "exprnpsr.h"

#include <string.h>

#include "argacces.h"
#include "constrnt.h"
#include "dffnxfun.h"
#include "extnfunc.h"
#include "genrcfun.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"

extern "C" {
int ReturnContext = FALSE;
int BreakContext = FALSE;
struct savedContexts *svContexts = NULL;
int SequenceOpMode = FALSE;
}

namespace {

constexpr const char *ExpansionCallName = "(expansion-call)";
constexpr const char *ExpandFunctionName = "expand$";
constexpr const char *ConstantArgumentsSource = "***VORLAFNXARGS***";

/* Calls nest through Function2Parse, which recurses once per level, and so
   do the evaluation, copying and freeing of the tree built. Text nested
   deeper than this is refused with a message instead of running the stack
   out. */
constexpr int MaximumCallNesting = 1000;
int CallNesting = 0;

/* Tokens that stand for themselves as an argument. */
inline bool IsArgumentToken(int type)
{
  switch (type) {
  case SYMBOL:
  case STRING:
  case INTEGER:
  case FLOAT:
  case INSTANCE_NAME:
  case GLOBAL_VARIABLE:
  case MULTIFIELD_GLOBAL_VARIABLE:
  case SINGLEFIELD_VARIABLE:
  case MULTIFIELD_VARIABLE:
    return true;
  default:
    return false;
  }
}

void ExpectedArgumentMessage()
{
  PrintErrorMessage("EXPRNPSR", 2, TRUE, "Expected a constant, variable, or expression.\n");
}

void MissingFunctionMessage(const char *name)
{
  PrintErrorMessage("EXPRNPSR", 3, TRUE, "Missing function declaration for %s.\n", name);
}

void NestingTooDeepMessage()
{
  PrintErrorMessage("EXPRNPSR", 8, TRUE, "Function calls are nested more than %ld levels deep.\n",
                    (long) MaximumCallNesting);
}

void SequenceNotAllowedMessage(const char *name)
{
  PrintErrorMessage("EXPRNPSR", 4, FALSE, "$ Sequence operator not a valid argument for %s.\n",
                    name);
}

/* Rewrites the sequence expansions of a freshly parsed call. */
int RewriteSequenceExpansions(struct expr *top)
{
  return ReplaceSequenceExpansionOps(top->argList, top, FindFunction(ExpansionCallName),
                                     FindFunction(ExpandFunctionName));
}

}  // namespace

extern "C" {

struct expr *Function0Parse(const char *logicalName)
{
  struct token theToken;

  GetToken(logicalName, &theToken);
  if (theToken.type != LEFT_PAREN) {
    SyntaxErrorMessage("function calls");
    return NULL;
  }
  return Function1Parse(logicalName);
}

struct expr *Function1Parse(const char *logicalName)
{
  struct token theToken;

  GetToken(logicalName, &theToken);
  if (theToken.type != SYMBOL) {
    PrintErrorMessage("EXPRNPSR", 1, TRUE, "A function name must be a symbol\n");
    return NULL;
  }
  return Function2Parse(logicalName, ValueToString(theToken.value));
}

static struct expr *ParseOneCall(const char *logicalName, const char *name);

struct expr *Function2Parse(const char *logicalName, const char *name)
{
  if (CallNesting >= MaximumCallNesting) {
    NestingTooDeepMessage();
    return NULL;
  }
  CallNesting++;
  struct expr *top = ParseOneCall(logicalName, name);
  CallNesting--;
  return top;
}

/* The body of Function2Parse, one call level. */
static struct expr *ParseOneCall(const char *logicalName, const char *name)
{
  if (FindModuleSeparator(name) != 0) {
    IllegalModuleSpecifierMessage();
    return NULL;
  }

  /* A generic function takes precedence over a language function of the
     same name; a deffunction is looked for only when neither exists. */
  struct FunctionDefinition *theFunction = FindFunction(name);
  DEFGENERIC *theGeneric = LookupDefgenericInScope(name);
  DEFFUNCTION *theDeffunction = NULL;
  if ((theFunction == NULL) && (theGeneric == NULL)) {
    theDeffunction = LookupDeffunctionInScope(name);
  }

  struct expr *top;
  if (theDeffunction != NULL) {
    top = GenConstant(DEFFUNCTION_CALL, theDeffunction);
  } else if (theGeneric != NULL) {
    top = GenConstant(GENERIC_CALL, theGeneric);
  } else if (theFunction != NULL) {
    top = GenConstant(FUNCTION_CALL, theFunction);
  } else {
    MissingFunctionMessage(name);
    return NULL;
  }

  PushRtnBrkContexts();
  ReturnContext = FALSE;
  BreakContext = FALSE;

  if ((top->type == FUNCTION_CALL) && (theFunction->parser != NULL)) {
    top = (*theFunction->parser)(top, logicalName);
    PopRtnBrkContexts();
    if (top == NULL) return NULL;
    if (RewriteSequenceExpansions(top)) {
      ReturnExpression(top);
      return NULL;
    }
    return top;
  }

  top = CollectArguments(top, logicalName);
  PopRtnBrkContexts();
  if (top == NULL) return NULL;

  if (RewriteSequenceExpansions(top)) {
    ReturnExpression(top);
    return NULL;
  }

  /* A call rewritten for sequence expansion is counted at run time, once the
     expanded arguments are known. */
  if ((top->type == FUNCTION_CALL) && (top->value != theFunction)) return top;

  if (top->type == FUNCTION_CALL) {
    if (GetStaticConstraintChecking() &&
        CheckExpressionAgainstRestrictions(top, theFunction->restrictions, name)) {
      ReturnExpression(top);
      return NULL;
    }
  } else if (top->type == DEFFUNCTION_CALL) {
    if (CheckDeffunctionCall(theDeffunction, (int) CountArguments(top->argList)) == FALSE) {
      ReturnExpression(top);
      return NULL;
    }
  }

  return top;
}

int ReplaceSequenceExpansionOps(struct expr *actions, struct expr *fcallexp,
                                struct FunctionDefinition *expandFcall,
                                struct FunctionDefinition *expandFunction)
{
  for (struct expr *theExp = actions; theExp != NULL; theExp = theExp->nextArg) {
    if ((SequenceOpMode == FALSE) && (theExp->type == MULTIFIELD_VARIABLE)) {
      theExp->type = SINGLEFIELD_VARIABLE;
    }

    bool isExpansion = (theExp->type == MULTIFIELD_VARIABLE) ||
                       (theExp->type == MULTIFIELD_GLOBAL_VARIABLE) ||
                       ((theExp->type == FUNCTION_CALL) && (expandFunction != NULL) &&
                        (theExp->value == (void *) expandFunction));

    if (isExpansion) {
      if ((fcallexp != NULL) && (fcallexp->type == FUNCTION_CALL) &&
          (((struct FunctionDefinition *) fcallexp->value)->sequenceUse == FALSE)) {
        SequenceNotAllowedMessage(ValueToString(ExpressionFunctionCallName(fcallexp)));
        return TRUE;
      }
      /* Without the expansion functions registered there is nothing to
         rewrite into: the operator cannot be used at all. */
      if ((expandFcall == NULL) || (expandFunction == NULL)) {
        const char *where = ExpandFunctionName;
        if ((fcallexp != NULL) && (fcallexp->type == FUNCTION_CALL)) {
          where = ValueToString(ExpressionFunctionCallName(fcallexp));
        }
        SequenceNotAllowedMessage(where);
        return TRUE;
      }

      if ((fcallexp != NULL) &&
          !((fcallexp->type == FUNCTION_CALL) && (fcallexp->value == (void *) expandFcall))) {
        struct expr *wrapped = GenConstant(fcallexp->type, fcallexp->value);
        wrapped->argList = fcallexp->argList;
        fcallexp->type = FUNCTION_CALL;
        fcallexp->value = expandFcall;
        fcallexp->argList = wrapped;
      }

      if (!((theExp->type == FUNCTION_CALL) && (theExp->value == (void *) expandFunction))) {
        int variableType = (theExp->type == MULTIFIELD_GLOBAL_VARIABLE) ? GLOBAL_VARIABLE
                                                                         : SINGLEFIELD_VARIABLE;
        struct expr *variable = GenConstant(variableType, theExp->value);
        theExp->type = FUNCTION_CALL;
        theExp->value = expandFunction;
        theExp->argList = variable;
      }
    }

    if (theExp->argList == NULL) continue;

    /* A call rewritten earlier (a nested call parsed on its own) already
       stands inside its expansion call: the arguments of the wrapped call
       are walked with the expansion call as their enclosing call, so that
       the wrapped call is not wrapped a second time. */
    if ((expandFcall != NULL) && (theExp->type == FUNCTION_CALL) &&
        (theExp->value == (void *) expandFcall)) {
      struct expr *wrapped = theExp->argList;
      if ((wrapped->argList != NULL) &&
          ReplaceSequenceExpansionOps(wrapped->argList, theExp, expandFcall, expandFunction)) {
        return TRUE;
      }
      continue;
    }

    bool isCall = (theExp->type == FUNCTION_CALL) || (theExp->type == GENERIC_CALL) ||
                  (theExp->type == DEFFUNCTION_CALL);
    if (ReplaceSequenceExpansionOps(theExp->argList, isCall ? theExp : fcallexp, expandFcall,
                                    expandFunction)) {
      return TRUE;
    }
  }
  return FALSE;
}

void PushRtnBrkContexts(void)
{
  struct savedContexts *entry = get_struct(savedContexts);
  entry->returnContext = (short) ReturnContext;
  entry->breakContext = (short) BreakContext;
  entry->next = svContexts;
  svContexts = entry;
}

void PopRtnBrkContexts(void)
{
  struct savedContexts *entry = svContexts;
  if (entry == NULL) return;
  ReturnContext = entry->returnContext;
  BreakContext = entry->breakContext;
  svContexts = entry->next;
  rtn_struct(savedContexts, entry);
}

int CheckExpressionAgainstRestrictions(struct expr *theExpression, const char *restrictions,
                                       const char *functionName)
{
  if (restrictions == NULL) return FALSE;

  char first = restrictions[0];
  if (!(((first >= '0') && (first <= '9')) || (first == '*'))) return FALSE;
  char second = restrictions[1];
  if (!(((second >= '0') && (second <= '9')) || (second == '*'))) return FALSE;

  long minimum = (first == '*') ? -1 : (long) (first - '0');
  long maximum = (second == '*') ? 10000 : (long) (second - '0');
  long count = CountArguments(theExpression->argList);

  if (minimum == maximum) {
    if (count != minimum) {
      ExpectedCountError(functionName, EXACTLY, minimum);
      return TRUE;
    }
  } else if (count < minimum) {
    ExpectedCountError(functionName, AT_LEAST, minimum);
    return TRUE;
  } else if (count > maximum) {
    ExpectedCountError(functionName, NO_MORE_THAN, maximum);
    return TRUE;
  }

  size_t length = strlen(restrictions);
  char defaultLetter = (length > 2) ? restrictions[2] : '*';
  if (defaultLetter == '*') defaultLetter = 'u';

  long position = 1;
  for (struct expr *argument = theExpression->argList; argument != NULL;
       argument = argument->nextArg, position++) {
    size_t index = (size_t) position + 2;
    char letter = (index < length) ? restrictions[index] : defaultLetter;
    if (letter == '*') letter = defaultLetter;

    if (CheckArgumentAgainstRestriction(argument, letter)) {
      ExpectedTypeError1(functionName, position, GetArgumentTypeName(letter));
      return TRUE;
    }
  }
  return FALSE;
}

struct expr *CollectArguments(struct expr *top, const char *logicalName)
{
  struct expr *lastOne = NULL;

  for (;;) {
    SavePPBuffer(" ");

    int errorFlag;
    struct expr *nextOne = ArgumentParse(logicalName, &errorFlag);
    if (errorFlag) {
      ReturnExpression(top);
      return NULL;
    }
    if (nextOne == NULL) break;

    if (lastOne == NULL) top->argList = nextOne;
    else lastOne->nextArg = nextOne;
    lastOne = nextOne;
  }

  /* Take back the blank and the ")" so that no blank precedes the closing
     parenthesis of the stored text. */
  PPBackup();
  PPBackup();
  SavePPBuffer(")");
  return top;
}

struct expr *ArgumentParse(const char *logicalName, int *errorFlag)
{
  struct token theToken;

  *errorFlag = FALSE;
  GetToken(logicalName, &theToken);

  if (theToken.type == RIGHT_PAREN) return NULL;
  if (IsArgumentToken(theToken.type)) return GenConstant(theToken.type, theToken.value);

  if (theToken.type == LEFT_PAREN) {
    struct expr *call = Function1Parse(logicalName);
    if (call == NULL) *errorFlag = TRUE;
    return call;
  }

  ExpectedArgumentMessage();
  *errorFlag = TRUE;
  return NULL;
}

struct expr *ParseAtomOrExpression(const char *logicalName, struct token *useToken)
{
  struct token tempToken;
  struct token *theToken = useToken;

  if (theToken == NULL) {
    theToken = &tempToken;
    GetToken(logicalName, theToken);
  }

  if (IsArgumentToken(theToken->type)) return GenConstant(theToken->type, theToken->value);
  if (theToken->type == LEFT_PAREN) return Function1Parse(logicalName);

  ExpectedArgumentMessage();
  return NULL;
}

struct expr *GroupActions(const char *logicalName, struct token *theToken, int readFirstToken,
                          const char *endWord)
{
  struct FunctionDefinition *progn = FindFunction("progn");
  if (progn == NULL) {
    MissingFunctionMessage("progn");
    return NULL;
  }

  struct expr *top = GenConstant(FUNCTION_CALL, progn);
  struct expr *lastOne = NULL;

  for (;;) {
    if (readFirstToken) GetToken(logicalName, theToken);
    else readFirstToken = TRUE;

    if ((theToken->type == SYMBOL) && (endWord != NULL) &&
        (strcmp(ValueToString(theToken->value), endWord) == 0)) {
      return top;
    }

    struct expr *nextOne;
    if (IsArgumentToken(theToken->type)) {
      nextOne = GenConstant(theToken->type, theToken->value);
    } else if (theToken->type == LEFT_PAREN) {
      nextOne = Function1Parse(logicalName);
      if (nextOne == NULL) {
        theToken->type = UNKNOWN_TOKEN;
        ReturnExpression(top);
        return NULL;
      }
    } else {
      break;
    }

    if (lastOne == NULL) top->argList = nextOne;
    else lastOne->nextArg = nextOne;
    lastOne = nextOne;

    PPCRAndIndent();
  }

  if (ReplaceSequenceExpansionOps(top, NULL, FindFunction(ExpansionCallName),
                                  FindFunction(ExpandFunctionName))) {
    ReturnExpression(top);
    return NULL;
  }
  return top;
}

int SetSequenceOperatorRecognition(int value)
{
  int previous = SequenceOpMode;
  SequenceOpMode = value;
  return previous;
}

int GetSequenceOperatorRecognition(void)
{
  return SequenceOpMode;
}

struct expr *ParseConstantArguments(const char *argstr, int *error)
{
  *error = FALSE;
  if (argstr == NULL) return NULL;

  if (OpenStringSource(ConstantArgumentsSource, argstr, 0) == FALSE) {
    PrintErrorMessage("EXPRNPSR", 6, FALSE, "Cannot read arguments for external call.\n");
    *error = TRUE;
    return NULL;
  }

  struct expr *top = NULL;
  struct expr *bot = NULL;
  struct token theToken;

  GetToken(ConstantArgumentsSource, &theToken);
  while (theToken.type != STOP_TOKEN) {
    if ((theToken.type != SYMBOL) && (theToken.type != STRING) && (theToken.type != FLOAT) &&
        (theToken.type != INTEGER) && (theToken.type != INSTANCE_NAME)) {
      PrintErrorMessage("EXPRNPSR", 7, FALSE, "Only constant arguments allowed for external VORLA function call.\n");
      ReturnExpression(top);
      CloseStringSource(ConstantArgumentsSource);
      *error = TRUE;
      return NULL;
    }

    struct expr *nextOne = GenConstant(theToken.type, theToken.value);
    if (bot == NULL) top = nextOne;
    else bot->nextArg = nextOne;
    bot = nextOne;

    GetToken(ConstantArgumentsSource, &theToken);
  }

  CloseStringSource(ConstantArgumentsSource);
  return top;
}

}  // extern "C"
