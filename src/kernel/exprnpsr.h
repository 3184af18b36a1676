/*
 * exprnpsr.h: the expression parser. It reads function calls, arguments
 * and groups of actions through the scanner and builds expression trees:
 * it resolves a called name to a deffunction, generic function or language
 * function, hands functions with their own syntax to their parser,
 * rewrites sequence expansions ($?x arguments) into expansion calls, checks
 * language-function calls against their restriction strings, and keeps the
 * stack of return/break contexts of the procedural parsers.
 */
#ifndef VORLA_EXPRNPSR_H
#define VORLA_EXPRNPSR_H

#include "setup.h"
#include "expressn.h"

VORLA_BEGIN_C

struct token;
struct FunctionDefinition;

/* One saved pair of return/break flags. */
struct savedContexts
  {
   short returnContext;
   short breakContext;
   struct savedContexts *next;
  };

/* Whether return and break are allowed at the place being parsed. */
extern int ReturnContext;
extern int BreakContext;
extern struct savedContexts *svContexts;
/* FALSE: $?x in function-call arguments is read as ?x. */
extern int SequenceOpMode;

struct expr *Function0Parse(const char *logicalName);
struct expr *Function1Parse(const char *logicalName);
struct expr *Function2Parse(const char *logicalName, const char *name);
struct expr *CollectArguments(struct expr *top, const char *logicalName);
struct expr *ArgumentParse(const char *logicalName, int *errorFlag);
struct expr *ParseAtomOrExpression(const char *logicalName, struct token *useToken);
struct expr *GroupActions(const char *logicalName, struct token *theToken,
                          int readFirstToken, const char *endWord);
/* expandFcall and expandFunction are the records of "(expansion-call)" and
   "expand$" (FindFunction). */
int ReplaceSequenceExpansionOps(struct expr *actions, struct expr *fcallexp,
                                struct FunctionDefinition *expandFcall,
                                struct FunctionDefinition *expandFunction);
int CheckExpressionAgainstRestrictions(struct expr *theExpression, const char *restrictions,
                                       const char *functionName);
void PushRtnBrkContexts(void);
void PopRtnBrkContexts(void);
int SetSequenceOperatorRecognition(int value);
int GetSequenceOperatorRecognition(void);
struct expr *ParseConstantArguments(const char *argstr, int *error);

VORLA_END_C

#endif
