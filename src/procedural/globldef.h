/*
 * globldef.h: defglobals: the global variables of the knowledge base. Each
 * belongs to a module, holds one value and keeps the expression of its
 * initial value so that reset can give it again.
 */
#ifndef VORLA_GLOBLDEF_H
#define VORLA_GLOBLDEF_H

#include "setup.h"
#include "constrct.h"
#include "evaluatn.h"
#include "moduldef.h"

VORLA_BEGIN_C

struct expr;
struct symbolHashNode;

struct defglobal {
  struct constructHeader header;
  unsigned int watch : 1;
  unsigned int inScope : 1;
  /* Expression nodes that point at this defglobal. */
  int32_t busyCount;
  /* The defglobal's own value; a multifield is always its private copy. */
  DATA_OBJECT current;
  /* Hashed expression of the initial value. */
  struct expr *initial;
};

struct defglobalModule {
  struct defmoduleItemHeader header;
};

extern struct construct *DefglobalConstruct;
extern int DefglobalModuleIndex;
/* Switch of the watch item "globals". */
extern int WatchGlobals;
/* Set whenever a defglobal is made, changed or deleted. */
extern int ChangeToGlobals;

void InitializeDefglobals(void);

void *FindDefglobal(const char *name);
struct defglobal *QFindDefglobal(struct symbolHashNode *name);
void *GetNextDefglobal(void *previous);
struct defglobalModule *GetDefglobalModuleItem(struct defmodule *theModule);
int IsDefglobalDeletable(void *theGlobal);
int Undefglobal(void *theGlobal);
int GetDefglobalValue(const char *name, DATA_OBJECT *result);
int SetDefglobalValue(const char *name, DATA_OBJECT *value);
void QSetDefglobalValue(struct defglobal *theGlobal, DATA_OBJECT *value, int resetVar);
void QGetDefglobalValue(void *theGlobal, DATA_OBJECT *result);
void GetDefglobalValueForm(char *buffer, size_t bufferLength, void *theGlobal);
int GetGlobalsChanged(void);
void SetGlobalsChanged(int value);
int GetDefglobalWatch(void *theGlobal);
void SetDefglobalWatch(int newState, void *theGlobal);
void UpdateDefglobalScope(void);
void *GetNextDefglobalInScope(void *previous);
void ResetDefglobals(void);
/* Looks a global up among the defglobals visible from the current module;
   count receives the number found. */
struct defglobal *FindImportedDefglobal(const char *name, int *count);

VORLA_END_C

#endif
