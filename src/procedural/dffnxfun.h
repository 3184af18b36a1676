/*
 * dffnxfun.h: deffunctions: user-defined functions written in the rule
 * language, with a fixed list of parameters, an optional trailing wildcard
 * parameter and a body of actions. Calls are resolved when they are
 * parsed: a call node of type DEFFUNCTION_CALL points at the record.
 */
#ifndef VORLA_DFFNXFUN_H
#define VORLA_DFFNXFUN_H

#include "setup.h"
#include "constrct.h"
#include "evaluatn.h"
#include "moduldef.h"

VORLA_BEGIN_C

struct expr;

struct deffunctionStruct {
  struct constructHeader header;
  /* References from expressions of other constructs; calls inside its own
     body are never counted. */
  unsigned short busy;
  /* Calls of it now running. */
  unsigned short executing;
  /* The deffunction's watch switch. */
  unsigned short trace;
  /* The packed body, or none. */
  struct expr *code;
  /* Number of regular parameters; the maximum equals it, or is -1 when a
     wildcard parameter ends the list. */
  short minNumberOfParameters;
  short maxNumberOfParameters;
  /* Number of distinct names that bind assigns in the body. */
  short numberOfLocalVars;
};

typedef struct deffunctionStruct DEFFUNCTION;

struct deffunctionModule {
  struct defmoduleItemHeader header;
};

typedef struct deffunctionModule DEFFUNCTION_MODULE;

extern struct construct *DeffunctionConstruct;
extern int DeffunctionModuleIndex;
/* The deffunction whose body runs now; none outside every call. */
extern DEFFUNCTION *ExecutingDeffunction;
/* Switch of the watch item "deffunctions". */
extern int WatchDeffunctions;

void SetupDeffunctions(void);

void *FindDeffunction(const char *name);
/* The deffunction visible from the current module; a module-qualified name
   is looked up directly. */
DEFFUNCTION *LookupDeffunctionByMdlOrScope(const char *name);
/* The deffunction visible from the current module (none for a qualified
   name); the expression parser resolves calls through it. */
DEFFUNCTION *LookupDeffunctionInScope(const char *name);
void *GetNextDeffunction(void *previous);
DEFFUNCTION_MODULE *GetDeffunctionModuleItem(struct defmodule *theModule);
int IsDeffunctionDeletable(void *theDeffunction);
/* Deletes one deffunction, or with none every deffunction of the current
   module; FALSE when something could not be deleted. */
int Undeffunction(void *theDeffunction);
/* Frees a deffunction that is no longer in its module's list. */
void RemoveDeffunction(void *theDeffunction);
void ListDeffunctions(const char *logicalName, void *theModule);
void GetDeffunctionList(DATA_OBJECT_PTR result, void *theModule);
/* Whether a call with argCount arguments fits the parameters; reports the
   count error and answers FALSE when it does not. */
int CheckDeffunctionCall(void *theDeffunction, int argCount);
int GetDeffunctionWatch(void *theDeffunction);
int SetDeffunctionWatch(int newState, void *theDeffunction);

void UndeffunctionCommand(void);
void ListDeffunctionsCommand(void);
void PPDeffunctionCommand(void);
void GetDeffunctionListFunction(DATA_OBJECT_PTR result);
struct symbolHashNode *GetDeffunctionModuleCommand(void);

/* Installs or deinstalls a body without changing the deffunction's own
   busy count, so that calls in its own body never keep it busy. */
void InstallDeffunctionActions(DEFFUNCTION *theDeffunction, struct expr *actions);
void ReleaseDeffunctionActions(DEFFUNCTION *theDeffunction);

VORLA_END_C

#endif
