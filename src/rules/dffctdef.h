/*
 * dffctdef.h: the deffacts construct, lists of facts that every reset
 * asserts again.
 */
#ifndef VORLA_DFFCTDEF_H
#define VORLA_DFFCTDEF_H

#include "setup.h"
#include "constrct.h"
#include "moduldef.h"

/* Lays out the deffacts record and its per-module item, and declares the functions that find,
   delete and free such records. */
struct expr;
struct construct;

struct deffacts {
  /* Must stay the first member: records are linked by their header address and cast back to struct
     deffacts. */
  struct constructHeader header;
  /* May be NULL, in which case a reset skips the record. */
  struct expr *assertCall;
};

struct deffactsModule {
  struct defmoduleItemHeader header;
};

#define GetDeffactsName(x) GetConstructNameString(x)
#define GetDeffactsPPForm(x) GetConstructPPForm(x)
#define DeffactsModule(x) GetConstructModuleName(x)

VORLA_BEGIN_C

extern struct construct *DeffactsConstruct;
extern int DeffactsModuleIndex;

void InitializeDeffacts(void);
void *FindDeffacts(const char *name);
void *GetNextDeffacts(void *theDeffacts);
struct deffactsModule *GetDeffactsModuleItem(void *theModule);
int IsDeffactsDeletable(void *theDeffacts);
int Undeffacts(void *theDeffacts);
void DiscardDeffacts(void *theDeffacts);

VORLA_END_C

#endif
