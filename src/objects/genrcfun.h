/*
 * genrcfun.h: generic functions and their methods. A generic function is a
 * construct with an array of methods kept most specific first; each method
 * restricts its parameters to classes and optional query expressions. This
 * unit holds the records, the lookups, the deletion of generic functions and
 * methods, the method descriptions and the checks the commands share.
 */
#ifndef VORLA_GENRCFUN_H
#define VORLA_GENRCFUN_H

#include "setup.h"
#include "constrct.h"
#include "evaluatn.h"
#include "moduldef.h"

VORLA_BEGIN_C

struct expr;
struct defclass;

/* Highest method index: indexes are kept in 16 bits, and 0 ends the walk of
   GetNextDefmethod. */
#define MAX_METHOD_INDEX 32767

/* One parameter's restriction: the classes it accepts (none: any class),
   in the order written, and an optional query. */
struct restriction {
  void **types;
  struct expr *query;
  unsigned short tcnt;
};
typedef struct restriction RESTRICTION;

struct method {
  unsigned short index;
  /* Raised while the method is tested for applicability or runs. */
  long busy;
  /* Parameter counts are full width here, so that no parameter list is too
     long for them; a binary image that stores them narrower refuses values
     that do not fit. */
  int restrictionCount;
  int minRestrictions;
  /* Equal to the minimum, or -1 when the last parameter is a wildcard. */
  int maxRestrictions;
  int localVarCount;
  unsigned system : 1;
  unsigned trace : 1;
  RESTRICTION *restrictions;
  struct expr *actions;
  char *ppForm;
};
typedef struct method DEFMETHOD;

struct defgenericStruct {
  struct constructHeader header;
  /* Call nodes in other constructs plus dispatches under way; calls in the
     generic function's own methods are never counted. */
  long busy;
  unsigned short trace;
  /* Most specific first; reallocated whole on every change. */
  DEFMETHOD *methods;
  unsigned short mcnt;
  /* The index the next method without an explicit index receives. */
  unsigned short new_index;
};
typedef struct defgenericStruct DEFGENERIC;

struct defgenericModule {
  struct defmoduleItemHeader header;
};
typedef struct defgenericModule DEFGENERIC_MODULE;

extern struct construct *DefgenericConstruct;
extern int DefgenericModuleIndex;
/* Switches of the watch items "generic-functions" and "methods". */
extern int WatchGenerics;
extern int WatchMethods;
/* The busy count of a generic function saved while methods are installed
   or released, so that their own calls of it are never counted. */
extern long OldGenericBusySave;

/* Lookups. */
void *FindDefgeneric(const char *name);
DEFGENERIC *LookupDefgenericByMdlOrScope(const char *name);
DEFGENERIC *LookupDefgenericInScope(const char *name);
void *GetNextDefgeneric(void *previous);
DEFGENERIC_MODULE *GetDefgenericModuleItem(struct defmodule *theModule);

/* Methods, by index. */
unsigned GetNextDefmethod(void *generic, unsigned index);
int FindMethodByIndex(DEFGENERIC *generic, unsigned index);
int MethodsExecuting(DEFGENERIC *generic);
char *GetDefmethodPPForm(void *generic, unsigned index);
void GetDefmethodDescription(char *buffer, int size, void *generic, unsigned index);
void PrintMethod(char *buffer, int size, DEFMETHOD *meth);
int GetDefmethodWatch(void *generic, unsigned index);
void SetDefmethodWatch(int newState, void *generic, unsigned index);
int GetDefgenericWatch(void *generic);
int SetDefgenericWatch(int newState, void *generic);

/* Deletion. */
int IsDefgenericDeletable(void *generic);
int IsDefmethodDeletable(void *generic, unsigned index);
int Undefgeneric(void *generic);
int Undefmethod(void *generic, unsigned index);
void RemoveDefgeneric(void *generic);
int RemoveAllExplicitMethods(DEFGENERIC *generic);
void DeleteMethodInfo(DEFGENERIC *generic, DEFMETHOD *meth);
int ClearDefmethods(void);
int ClearDefgenerics(void);

/* Names and checks shared by the commands. */
void PrintGenericName(const char *logicalName, DEFGENERIC *generic);
DEFGENERIC *CheckGenericExists(const char *functionName, const char *name);
int CheckMethodExists(const char *functionName, DEFGENERIC *generic, long index);
void MethodAlterError(DEFGENERIC *generic);

VORLA_END_C

#endif
