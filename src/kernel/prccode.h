/*
 * prccode.h: procedure-call support shared by deffunctions, methods,
 * message handlers and rule actions. At parse time: parameter lists, body
 * grouping and the replacement of body variables by direct references. At
 * run time: the parameter array with its stack of callers, the wildcard
 * (rest) parameter built on demand, and the array of local variables that
 * bind assigns.
 */
#ifndef VORLA_PRCCODE_H
#define VORLA_PRCCODE_H

#include "setup.h"
#include "evaluatn.h"

struct expr;
struct token;
struct symbolHashNode;
struct defmodule;

/* One active call's saved caller state. */
struct procParamStackItem {
  DATA_OBJECT *savedParamArray;
  struct expr *savedParamExpressions;
  long savedParamArraySize;
  DATA_OBJECT *savedWildcardValue;
  void (*savedUnboundReporter)(void);
  struct procParamStackItem *next;
};

typedef struct procParamStackItem PROC_PARAM_STACK;

VORLA_BEGIN_C

extern DATA_OBJECT *ProcParamArray;
extern long ProcParamArraySize;
extern struct expr *ParamExpressionArray;
extern DATA_OBJECT *WildcardMultifieldValue;
extern long WildcardFirstPosition;
extern DATA_OBJECT *LocalVariableValues;
extern void (*UnboundVariableReporter)(void);

void InstallProcedurePrimitives(void);

struct expr *ParseProcParameters(const char *readSource, struct token *tkn,
                                 struct expr *parameterList,
                                 struct symbolHashNode **wildcard,
                                 int *min, int *max, int *error,
                                 int (*checkName)(const char *));
struct expr *ParseProcActions(const char *bodytype, const char *readSource,
                              struct token *tkn, struct expr *params,
                              struct symbolHashNode *wildcard,
                              int (*alternateVariable)(struct expr *, void *),
                              int (*alternateBind)(struct expr *, void *),
                              int *localCount, void *userData);
int ReplaceProcVars(const char *bodytype, struct expr *actions,
                    struct expr *parameterList, struct symbolHashNode *wildcard,
                    int (*alternateVariable)(struct expr *, void *),
                    void *userData);
struct expr *GenProcWildcardReference(int position);

void PushProcParameters(struct expr *parameterList, int numberOfParameters,
                        const char *procedureName, const char *bodytype,
                        void (*unboundErrorFunction)(void));
void PopProcParameters(void);
struct expr *GetProcParamExpressions(void);
void EvaluateProcActions(struct defmodule *theModule, struct expr *actions,
                         int localCount, DATA_OBJECT *result,
                         void (*printConstructName)(void));
void PrintProcParamArray(const char *logicalName);
void GrabProcWildargs(DATA_OBJECT *result, int position);

VORLA_END_C

#endif
