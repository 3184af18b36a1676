/*
 * extnfunc.h: the registry of language functions. Every built-in function
 * is one FunctionDefinition: its name, the name and pointer of the routine
 * that implements it, the letter that says how evaluation turns the
 * routine's result into a value, an optional special parser and the string
 * that restricts its arguments. Generated C source initialises these records
 * positionally, so the field order is fixed.
 */
#ifndef VORLA_EXTNFUNC_H
#define VORLA_EXTNFUNC_H

#include "setup.h"
#include "expressn.h"

VORLA_BEGIN_C

struct symbolHashNode;

/* Every language routine is stored under this one pointer type and called
   back through the type its return letter implies. PTIF passes through the
   generic "void (*)(void)" so that registering a routine of any signature
   is an intended conversion, not a warning. */
typedef int (*VORLA_FUNCTION_PTR)(void);
#define PTIF (VORLA_FUNCTION_PTR) (void (*)(void))

/* A special parser: given the fresh call node and the logical name being
   read, it reads the arguments up to and including ")" and answers the node,
   or NULL after reporting an error. */
typedef struct expr *(*VORLA_FUNCTION_PARSER)(struct expr *callNode, const char *logicalName);

struct FunctionDefinition
  {
   struct symbolHashNode *callName;
   const char *cName;
   char returnType;
   VORLA_FUNCTION_PTR functionPointer;
   VORLA_FUNCTION_PARSER parser;
   const char *restrictions;
   short overloadable;
   short sequenceUse;
   long bsaveIndex;
   struct FunctionDefinition *next;
  };

/* One entry of the name index over the registry. */
struct FunctionHash
  {
   struct FunctionDefinition *fdPtr;
   struct FunctionHash *next;
  };

#define SIZE_FUNCTION_HASH 51

#define ValueFunctionType(target) (((struct FunctionDefinition *) (target))->returnType)
#define ExpressionFunctionType(target) (((struct FunctionDefinition *) ((target)->value))->returnType)
#define ExpressionFunctionPointer(target) (((struct FunctionDefinition *) ((target)->value))->functionPointer)
#define ExpressionFunctionCallName(target) (((struct FunctionDefinition *) ((target)->value))->callName)
#define ExpressionFunctionRealName(target) (((struct FunctionDefinition *) ((target)->value))->cName)

int DefineFunction(const char *name, int returnType, VORLA_FUNCTION_PTR pointer,
                   const char *routineName);
int DefineFunction2(const char *name, int returnType, VORLA_FUNCTION_PTR pointer,
                    const char *routineName, const char *restrictions);
int AddFunctionParser(const char *name, VORLA_FUNCTION_PARSER parser);
int RemoveFunctionParser(const char *name);
int FuncSeqOvlFlags(const char *name, int sequenceUse, int overloadable);
struct FunctionDefinition *FindFunction(const char *name);
struct FunctionDefinition *GetFunctionList(void);
void InstallFunctionList(struct FunctionDefinition *list);
int GetNthRestriction(struct FunctionDefinition *function, long position);
const char *GetArgumentTypeName(int letter);

VORLA_END_C

#endif
