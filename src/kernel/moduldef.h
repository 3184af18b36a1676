/*
 * moduldef.h: defmodules. The list of modules, the registry of construct
 * kinds that live in modules (module items), the current module with its
 * save/restore stack and change counter, the per-module item headers, the
 * splitting of module-qualified names (module, "::", name), the search for a
 * construct visible from the current module through imports and exports,
 * a generic per-module lister and the defmodule language functions.
 */
#ifndef VORLA_MODULDEF_H
#define VORLA_MODULDEF_H

#include <stdio.h>

#include "setup.h"

struct symbolHashNode;
struct constructHeader;
struct dataObject;

/* The head of the constructs of one kind in one module; each kind's module
   record begins with it. */
struct defmoduleItemHeader {
  struct defmodule *theModule;
  struct constructHeader *firstItem;
  struct constructHeader *lastItem;
};

/* One item of an import or export list. moduleName is the source module
   of an import (none in an export); a none constructType stands for every
   kind and a none constructName for every construct of the kind. */
struct portItem {
  struct symbolHashNode *moduleName;
  struct symbolHashNode *constructType;
  struct symbolHashNode *constructName;
  struct portItem *next;
};

struct defmodule {
  struct symbolHashNode *name;
  char *ppForm;
  struct defmoduleItemHeader **itemsArray;
  struct portItem *importList;
  struct portItem *exportList;
  int visitedFlag;
  long bsaveID;
  struct defmodule *next;
};

/* One per construct kind that lives in modules; moduleIndex is the kind's
   slot in every module's itemsArray. */
struct moduleItem {
  const char *name;
  int moduleIndex;
  void *(*allocateFunction)(void);
  void (*freeFunction)(struct defmodule *theModule, void *theHeader);
  void *(*bloadModuleReference)(int moduleIndex);
  void (*cModuleReference)(FILE *theFile, int moduleIndex, int imageID, int maxIndices);
  void *(*findFunction)(const char *name);
  struct moduleItem *next;
};

struct moduleStackItem {
  int changeCallbacksEnabled;
  struct defmodule *savedModule;
  struct moduleStackItem *next;
};

VORLA_BEGIN_C

extern struct defmodule *ListOfDefmodules;
extern struct defmodule *LastDefmodule;
extern struct defmodule *CurrentModule;
extern long ModuleChangeIndex;
extern struct moduleItem *ListOfModuleItems;
extern int NumberOfModuleItems;
extern int MainModuleRedefinable;

void InitializeDefmodules(void);

/* Module items and modules. */
int RegisterModuleItem(const char *name, void *(*allocateFunction)(void),
                       void (*freeFunction)(struct defmodule *, void *),
                       void *(*bloadModuleReference)(int),
                       void (*cModuleReference)(FILE *, int, int, int),
                       void *(*findFunction)(const char *));
struct moduleItem *GetListOfModuleItems(void);
int GetNumberOfModuleItems(void);
struct moduleItem *FindModuleItem(const char *name);
void *GetModuleItem(void *theModule, int moduleIndex);
void SetModuleItem(void *theModule, int moduleIndex, void *theHeader);
void CreateMainModule(void);
struct defmodule *GetNextDefmodule(void *theModule);
char *GetDefmoduleName(void *theModule);
char *GetDefmodulePPForm(void *theModule);
struct defmodule *FindDefmodule(const char *name);
void SetListOfDefmodules(void *firstModule);
/* theFunction runs after every SetListOfDefmodules, once the modules and
   their item headers are in place. */
void AddModuleListInstalledFunction(void (*theFunction)(void));
void RemoveAllDefmodules(void);
long GetNumberOfDefmodules(void);
void SetNumberOfDefmodules(long count);
int AddAfterModuleDefinedFunction(const char *name, void (*routine)(void), int priority);
/* Used by the defmodule parser: gives a new module its item headers, links
   it at the end of the list with the next bsaveID, and runs the
   after-module-defined functions. */
void AllocateDefmoduleItems(struct defmodule *theModule);
void AddDefmoduleToList(struct defmodule *theModule);
void RunAfterModuleDefinedFunctions(void);
/* Used by the defmodule parser when MAIN is given a definition: save writes
   that definition after the modules that existed at that time, so that its
   imports name modules already read back. */
void NoteMainModuleDefinition(void);

/* Current module. */
struct defmodule *GetCurrentModule(void);
struct defmodule *SetCurrentModule(void *theModule);
void SaveCurrentModule(void);
void RestoreCurrentModule(void);
int AddAfterModuleChangeFunction(const char *name, void (*routine)(void), int priority);

/* Names and visibility. */
size_t FindModuleSeparator(const char *text);
struct symbolHashNode *ExtractModuleName(size_t position, const char *text);
struct symbolHashNode *ExtractConstructName(size_t position, const char *text);
char *ExtractModuleAndConstructName(const char *text);
void *FindImportedConstruct(const char *constructType, void *matchModule,
                            const char *name, int *count, int searchCurrent,
                            void *definingModule);
void MarkModulesAsUnvisited(void);
/* Sets the module's visitedFlag; MarkModulesAsUnvisited clears the flags
   set this way, which are the only ones ever set. */
void MarkModuleVisited(struct defmodule *theModule);
/* The defmodule parser notes each accepted module's import and export
   lists here; the lists of modules installed whole are noted by
   SetListOfDefmodules. */
void NoteModulePorts(struct defmodule *theModule);
int AnyModuleImports(void);
/* Calls action for every module reached from theModule through its import
   items and theirs, whatever the items name; theModule itself excluded. */
void ModulesImportedBy(struct defmodule *theModule, void (*action)(struct defmodule *, void *),
                       void *userData);
/* The test behind FindImportExportConflict: TRUE when, with the construct
   of that kind and name defined in definingModule, some module would see
   it through more than one module. */
int ImportedNameSeenTwice(const char *constructType, struct moduleItem *theModuleItem,
                          struct defmodule *definingModule, const char *name);
void AmbiguousReferenceErrorMessage(const char *constructType, const char *name);
void IllegalModuleSpecifierMessage(void);
void ListItemsDriver(const char *logicalName, void *theModule,
                     const char *singleName, const char *pluralName,
                     void *(*nextFunction)(void *), char *(*nameFunction)(void *),
                     void (*printFunction)(const char *logicalName, void *theItem),
                     int (*selectionFunction)(void *));

/* Defmodule commands and their language functions. */
void ListDefmodules(const char *logicalName);
int PPDefmodule(const char *name, const char *logicalName);
void GetDefmoduleList(struct dataObject *result);
void GetDefmoduleListFunction(struct dataObject *result);
void ListDefmodulesCommand(void);
void PPDefmoduleCommand(void);
struct symbolHashNode *GetCurrentModuleCommand(void);
struct symbolHashNode *SetCurrentModuleCommand(void);

VORLA_END_C

#endif
