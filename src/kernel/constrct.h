/*
 * constrct.h: the construct framework. One `construct` record describes each
 * kind of construct to the kernel; every construct record of every kind
 * begins with a `constructHeader`. This unit keeps the list of kinds, the
 * header operations shared by all kinds, the per-module construct lists,
 * and the whole-knowledge-base operations reset, clear and save with their
 * hook lists. It also owns the "compilations" watch flag and the
 * print-while-loading flag read by the construct parsers.
 */
#ifndef VORLA_CONSTRCT_H
#define VORLA_CONSTRCT_H

#include "setup.h"

struct symbolHashNode;
struct defmodule;
struct defmoduleItemHeader;
struct dataObject;

/* The head every construct record of every kind starts with. */
struct constructHeader {
  struct symbolHashNode *name;
  char *ppForm;
  struct defmoduleItemHeader *whichModule;
  int32_t bsaveID;
  struct constructHeader *next;
};

/* One per kind of construct. Constructs are passed as untyped pointers so
   that each kind can hand in its own record, which begins with a
   constructHeader. */
struct construct {
  const char *constructName;
  const char *pluralName;
  int (*parseFunction)(const char *logicalName);
  void *(*findFunction)(const char *name);
  struct symbolHashNode *(*getNameFunction)(void *theConstruct);
  char *(*getPPFormFunction)(void *theConstruct);
  struct defmoduleItemHeader *(*getModuleItemFunction)(void *theConstruct);
  void *(*getNextFunction)(void *theConstruct);
  void (*setNextFunction)(void *theConstruct, void *nextConstruct);
  int (*isDeletableFunction)(void *theConstruct);
  int (*deleteFunction)(void *theConstruct);
  void (*freeFunction)(void *theConstruct);
  struct construct *next;
};

VORLA_BEGIN_C

/* TRUE while a reset or a clear is running. */
extern int ResetInProgress;
extern int ClearInProgress;
/* How many construct definitions are being parsed (code a definition
   evaluates, a global's initial value or a slot's default, may define
   more); a clear or a load started meanwhile would free what the parsers
   hold. */
extern long ConstructsInParse;

void InitializeConstructs(void);

/* Kinds. */
struct construct *AddConstruct(const char *constructName, const char *pluralName,
                               int (*parseFunction)(const char *),
                               void *(*findFunction)(const char *),
                               struct symbolHashNode *(*getNameFunction)(void *),
                               char *(*getPPFormFunction)(void *),
                               struct defmoduleItemHeader *(*getModuleItemFunction)(void *),
                               void *(*getNextFunction)(void *),
                               void (*setNextFunction)(void *, void *),
                               int (*isDeletableFunction)(void *),
                               int (*deleteFunction)(void *),
                               void (*freeFunction)(void *));
struct construct *FindConstruct(const char *keyword);
int RemoveConstruct(const char *keyword);
struct construct *GetListOfConstructs(void);

/* Headers and module lists. */
void InitializeConstructHeader(const char *kindName, void *theConstruct,
                               struct symbolHashNode *theName);
void SetConstructPPForm(void *theConstruct, char *ppForm);
void DeinstallConstructHeader(void *theConstruct);
char *GetConstructNameString(void *theConstruct);
struct symbolHashNode *GetConstructNamePointer(void *theConstruct);
char *GetConstructPPForm(void *theConstruct);
struct defmoduleItemHeader *GetConstructModuleItem(void *theConstruct);
char *GetConstructModuleName(void *theConstruct);
void SetNextConstruct(void *theConstruct, void *nextConstruct);
void *GetNextConstructItem(void *theConstruct, int moduleIndex);
struct defmoduleItemHeader *GetConstructModuleItemByIndex(void *theModule, int moduleIndex);
void AddConstructToModule(void *theConstruct);
void RemoveConstructFromModule(void *theConstruct);
/* The first construct named name in the list of that module item header,
   or none; found through the name index, not by walking the list. */
void *FindConstructInModuleItem(struct defmoduleItemHeader *item, struct symbolHashNode *name);
/* The name index follows every AddConstructToModule and
   RemoveConstructFromModule. Lists built another way (an image) are
   entered whole with IndexAllConstructs once every module's lists are in
   place; lists about to be freed are left with ForgetModuleItemConstructs
   (one header) or ForgetAllConstructs. */
void IndexAllConstructs(void);
void ForgetModuleItemConstructs(struct defmoduleItemHeader *item);
void ForgetAllConstructs(void);
void FreeConstructHeaderModule(struct defmoduleItemHeader *theHeader,
                               struct construct *theKind);
long DoForAllConstructs(void (*action)(void *theConstruct, void *userData),
                        int moduleIndex, int interruptible, void *userData);
void OldGetConstructList(struct dataObject *result, void *(*nextFunction)(void *),
                         char *(*nameFunction)(void *));

/* Whole-knowledge-base operations. */
void Reset(void);
void Clear(void);
int ClearReady(void);
int Save(const char *fileName);
/* As Save; *opened tells a caller whether a FALSE answer means the file
   could not be opened (nothing printed) or could not be written whole
   (already reported). */
int SaveConstructsToFile(const char *fileName, int *opened);
void ResetCommand(void);
void ClearCommand(void);

int AddResetFunction(const char *name, void (*routine)(void), int priority);
int RemoveResetFunction(const char *name);
int AddClearFunction(const char *name, void (*routine)(void), int priority);
int RemoveClearFunction(const char *name);
int AddClearReadyFunction(const char *name, int (*routine)(void), int priority);
int RemoveClearReadyFunction(const char *name);
/* A save hook prints its kind's constructs to the logical name it is given. */
int AddSaveFunction(const char *name, void (*routine)(const char *logicalName), int priority);
int RemoveSaveFunction(const char *name);
int (*SetBeforeResetFunction(int (*routine)(void)))(void);

int ExecutingConstruct(void);
void SetExecutingConstruct(int flag);
int GetCompilationsWatch(void);
int SetCompilationsWatch(int flag);
int GetPrintWhileLoading(void);
int SetPrintWhileLoading(int flag);

VORLA_END_C

#endif
