/*
 * defins.h: the definstances construct, lists of instances that every
 * reset makes again, and the definstances "initial-object" made at clear.
 */
#ifndef VORLA_DEFINS_H
#define VORLA_DEFINS_H

#include "constrct.h"
#include "moduldef.h"
#include "object.h"

VORLA_BEGIN_C

struct expr;
struct dataObject;

struct definstances {
  struct constructHeader header;
  unsigned short busy;
  struct expr *mkinstance;
};
typedef struct definstances DEFINSTANCES;

struct definstancesModule {
  struct defmoduleItemHeader header;
};
typedef struct definstancesModule DEFINSTANCES_MODULE;

extern struct construct *DefinstancesConstruct;
extern int DefinstancesModuleIndex;

void SetupDefinstances(void);
void *GetNextDefinstances(void *theDefinstances);
void *FindDefinstances(const char *name);
int IsDefinstancesDeletable(void *theDefinstances);
int Undefinstances(void *theDefinstances);
void ReleaseDefinstances(void *theDefinstances);
void UndefinstancesCommand(void);
void PPDefinstancesCommand(void);
void ListDefinstancesCommand(void);
void ListDefinstances(const char *logicalName, struct defmodule *theModule);
void GetDefinstancesListFunction(struct dataObject *result);
void GetDefinstancesList(struct dataObject *result, struct defmodule *theModule);
SYMBOL_HN *GetDefinstancesModuleCommand(void);
/* The clear action: the definstances "initial-object", which makes the
   instance [initial-object] at every reset. */
void CreateInitialObjectDefinstances(void);

VORLA_END_C

#endif
