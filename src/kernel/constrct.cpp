/*
 * constrct.cpp: the construct framework. Keeps the list of construct kinds,
 * the operations on the constructHeader every construct begins with, the
 * per-module construct lists, and runs reset, clear and save through their
 * priority-ordered hook lists. Registers the clear and reset functions and
 * the "compilations" watch item.
 */
#include "constrct.h"

#include <stdio.h>
#include <string.h>

#include "argacces.h"
#include "commline.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"
#include "watch.h"

int ResetInProgress = FALSE;
int ClearInProgress = FALSE;

namespace {

struct construct *ListOfConstructs = NULL;

struct callFunctionItem *ListOfResetFunctions = NULL;
struct callFunctionItem *ListOfClearFunctions = NULL;
struct callFunctionItem *ListOfClearReadyFunctions = NULL;
struct callFunctionItem *ListOfSaveFunctions = NULL;

int (*BeforeResetFunction)(void) = NULL;

int WatchCompilations = TRUE;
int PrintWhileLoading = FALSE;
int Executing = FALSE;

inline struct constructHeader *Header(void *theConstruct)
{
  return (struct constructHeader *) theConstruct;
}

// The whole-knowledge-base operations collect garbage only when entered
// from outside any evaluation.
inline int OutsideEvaluation()
{
  return (CurrentEvaluationDepth == 0) && (!EvaluatingTopLevelCommand) &&
         (CurrentExpression == NULL);
}

}  // namespace

void InitializeConstructs(void)
{
  DefineFunction2("clear", 'v', PTIF ClearCommand, "ClearCommand", "00");
  DefineFunction2("reset", 'v', PTIF ResetCommand, "ResetCommand", "00");

  AddWatchItem("compilations", 0, &WatchCompilations, 30, NULL, NULL);
}

/* ----------------------------------------------------------------------
   Kinds
   ---------------------------------------------------------------------- */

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
                               void (*freeFunction)(void *))
{
  struct construct *newPtr = get_struct(construct);

  newPtr->constructName = constructName;
  newPtr->pluralName = pluralName;
  newPtr->parseFunction = parseFunction;
  newPtr->findFunction = findFunction;
  newPtr->getNameFunction = getNameFunction;
  newPtr->getPPFormFunction = getPPFormFunction;
  newPtr->getModuleItemFunction = getModuleItemFunction;
  newPtr->getNextFunction = getNextFunction;
  newPtr->setNextFunction = setNextFunction;
  newPtr->isDeletableFunction = isDeletableFunction;
  newPtr->deleteFunction = deleteFunction;
  newPtr->freeFunction = freeFunction;
  newPtr->next = ListOfConstructs;
  ListOfConstructs = newPtr;
  return newPtr;
}

struct construct *FindConstruct(const char *keyword)
{
  for (struct construct *kind = ListOfConstructs; kind != NULL; kind = kind->next) {
    if (strcmp(keyword, kind->constructName) == 0) return kind;
  }
  return NULL;
}

int RemoveConstruct(const char *keyword)
{
  struct construct *last = NULL;
  for (struct construct *kind = ListOfConstructs; kind != NULL; kind = kind->next) {
    if (strcmp(keyword, kind->constructName) == 0) {
      if (last == NULL) ListOfConstructs = kind->next;
      else last->next = kind->next;
      rtn_struct(construct, kind);
      return TRUE;
    }
    last = kind;
  }
  return FALSE;
}

struct construct *GetListOfConstructs(void)
{
  return ListOfConstructs;
}

/* ----------------------------------------------------------------------
   Construct headers and module lists
   ---------------------------------------------------------------------- */

void InitializeConstructHeader(const char *kindName, void *theConstruct,
                               struct symbolHashNode *theName)
{
  struct constructHeader *header = Header(theConstruct);
  struct moduleItem *item = FindModuleItem(kindName);

  header->whichModule =
      (item == NULL) ? NULL
                     : (struct defmoduleItemHeader *) GetModuleItem(NULL, item->moduleIndex);
  header->name = theName;
  header->ppForm = NULL;
  header->bsaveID = 0L;
  header->next = NULL;
}

void SetConstructPPForm(void *theConstruct, char *ppForm)
{
  struct constructHeader *header = Header(theConstruct);
  if (header->ppForm != NULL) rm(header->ppForm, strlen(header->ppForm) + 1);
  header->ppForm = ppForm;
}

void DeinstallConstructHeader(void *theConstruct)
{
  struct constructHeader *header = Header(theConstruct);
  if (header->name != NULL) DecrementSymbolCount(header->name);
  if (header->ppForm != NULL) {
    rm(header->ppForm, strlen(header->ppForm) + 1);
    header->ppForm = NULL;
  }
}

char *GetConstructNameString(void *theConstruct)
{
  struct constructHeader *header = Header(theConstruct);
  return (header->name == NULL) ? NULL : ValueToString(header->name);
}

struct symbolHashNode *GetConstructNamePointer(void *theConstruct)
{
  return Header(theConstruct)->name;
}

char *GetConstructPPForm(void *theConstruct)
{
  return Header(theConstruct)->ppForm;
}

struct defmoduleItemHeader *GetConstructModuleItem(void *theConstruct)
{
  return Header(theConstruct)->whichModule;
}

char *GetConstructModuleName(void *theConstruct)
{
  struct defmoduleItemHeader *item = Header(theConstruct)->whichModule;
  if ((item == NULL) || (item->theModule == NULL)) return NULL;
  return GetDefmoduleName(item->theModule);
}

void SetNextConstruct(void *theConstruct, void *nextConstruct)
{
  Header(theConstruct)->next = Header(nextConstruct);
}

void *GetNextConstructItem(void *theConstruct, int moduleIndex)
{
  if (theConstruct != NULL) return Header(theConstruct)->next;

  struct defmoduleItemHeader *item =
      (struct defmoduleItemHeader *) GetModuleItem(NULL, moduleIndex);
  return (item == NULL) ? NULL : item->firstItem;
}

struct defmoduleItemHeader *GetConstructModuleItemByIndex(void *theModule, int moduleIndex)
{
  return (struct defmoduleItemHeader *) GetModuleItem(theModule, moduleIndex);
}

void AddConstructToModule(void *theConstruct)
{
  struct constructHeader *header = Header(theConstruct);
  struct defmoduleItemHeader *item = header->whichModule;

  if (item->lastItem == NULL) item->firstItem = header;
  else item->lastItem->next = header;
  item->lastItem = header;
  header->next = NULL;
}

void RemoveConstructFromModule(void *theConstruct)
{
  struct constructHeader *header = Header(theConstruct);
  struct defmoduleItemHeader *item = header->whichModule;
  struct constructHeader *last = NULL;
  struct constructHeader *current = (item == NULL) ? NULL : item->firstItem;

  while ((current != NULL) && (current != header)) {
    last = current;
    current = current->next;
  }

  if (current == NULL) {
    VORLASystemError("CSTRCPSR", 1);
    ExitVORLA(2);
    return;
  }

  if (last == NULL) item->firstItem = header->next;
  else last->next = header->next;
  if (item->lastItem == header) item->lastItem = last;
  header->next = NULL;
}

void FreeConstructHeaderModule(struct defmoduleItemHeader *theHeader,
                               struct construct *theKind)
{
  struct constructHeader *current = theHeader->firstItem;
  while (current != NULL) {
    struct constructHeader *next = current->next;
    (*theKind->freeFunction)(current);
    current = next;
  }
  theHeader->firstItem = NULL;
  theHeader->lastItem = NULL;
}

long DoForAllConstructs(void (*action)(void *, void *), int moduleIndex, int interruptible,
                        void *userData)
{
  long moduleCount = 0L;

  SaveCurrentModule();
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    if (interruptible && GetHaltExecution()) {
      RestoreCurrentModule();
      return -1L;
    }
    SetCurrentModule(theModule);
    moduleCount++;

    struct defmoduleItemHeader *item =
        (struct defmoduleItemHeader *) GetModuleItem(theModule, moduleIndex);
    struct constructHeader *current = (item == NULL) ? NULL : item->firstItem;
    while (current != NULL) {
      if (interruptible && GetHaltExecution()) {
        RestoreCurrentModule();
        return -1L;
      }
      // The action may unlink the construct it is given.
      struct constructHeader *next = current->next;
      (*action)(current, userData);
      current = next;
    }
  }
  RestoreCurrentModule();
  return moduleCount;
}

void OldGetConstructList(struct dataObject *result, void *(*nextFunction)(void *),
                         char *(*nameFunction)(void *))
{
  long count = 0L;
  for (void *item = (*nextFunction)(NULL); item != NULL; item = (*nextFunction)(item)) count++;

  struct multifield *theList = CreateMultifield(count);
  SetpType(result, MULTIFIELD);
  SetpValue(result, theList);
  result->begin = 0;
  result->end = count - 1;

  long index = 0;
  for (void *item = (*nextFunction)(NULL); (item != NULL) && (index < count);
       item = (*nextFunction)(item)) {
    if (GetHaltExecution()) {
      SetMultifieldErrorValue(result);
      return;
    }
    SetMFType(theList, index, SYMBOL);
    SetMFValue(theList, index, AddSymbol((*nameFunction)(item)));
    index++;
  }
}

/* ----------------------------------------------------------------------
   Reset, clear and save
   ---------------------------------------------------------------------- */

void ResetCommand(void)
{
  if (ArgCountCheck("reset", EXACTLY, 0) == -1) return;
  Reset();
}

void ClearCommand(void)
{
  if (ArgCountCheck("clear", EXACTLY, 0) == -1) return;
  Clear();
}

void Reset(void)
{
  if (ResetInProgress) return;
  ResetInProgress = TRUE;

  if (CurrentEvaluationDepth == 0) SetHaltExecution(FALSE);

  if ((BeforeResetFunction != NULL) && ((*BeforeResetFunction)() == FALSE)) {
    ResetInProgress = FALSE;
    return;
  }

  for (struct callFunctionItem *hook = ListOfResetFunctions;
       (hook != NULL) && (!GetHaltExecution());) {
    struct callFunctionItem *next = hook->next;
    (*hook->function)();
    hook = next;
  }

  struct defmodule *mainModule = FindDefmodule("MAIN");
  if (mainModule != NULL) SetCurrentModule(mainModule);

  if (OutsideEvaluation()) PeriodicCleanup(TRUE, FALSE);

  ResetInProgress = FALSE;
}

void Clear(void)
{
  ActivateRouter(WTRACE);

  /* Code run by a reset or a clear walk (a deffacts value, a definstances
     slot, a global's initial value) would free the constructs still being
     walked. */
  if (ResetInProgress || ClearInProgress || (ClearReady() == FALSE)) {
    PrintErrorID("CONSTRCT", 1, FALSE);
    PrintVORLA(WERROR, "Some constructs are still in use. Clear cannot continue.\n");
    DeactivateRouter(WTRACE);
    return;
  }

  ClearInProgress = TRUE;
  for (struct callFunctionItem *hook = ListOfClearFunctions; hook != NULL;) {
    // A hook may remove itself from the list (the binary image's does).
    struct callFunctionItem *next = hook->next;
    (*hook->function)();
    hook = next;
  }
  DeactivateRouter(WTRACE);

  if (OutsideEvaluation()) PeriodicCleanup(TRUE, FALSE);

  ClearInProgress = FALSE;
}

int ClearReady(void)
{
  for (struct callFunctionItem *hook = ListOfClearReadyFunctions; hook != NULL;
       hook = hook->next) {
    int (*ready)(void) = (int (*)(void)) hook->function;
    if ((*ready)() == FALSE) return FALSE;
  }
  return TRUE;
}

/* Writes every construct as source text. A file that cannot be written or
   closed completely is reported here and answers FALSE, so that a save that
   ran out of room is never taken for a good one. */
int Save(const char *fileName)
{
  int opened;
  return SaveConstructsToFile(fileName, &opened);
}

int SaveConstructsToFile(const char *fileName, int *opened)
{
  struct SaveFile save;
  *opened = OpenSaveFile(fileName, "w", &save);
  if (!*opened) return FALSE;

  FILE *outerSave = GetFastSave();
  SetFastSave(save.stream);

  for (struct callFunctionItem *hook = ListOfSaveFunctions; hook != NULL; hook = hook->next) {
    void (*saveHook)(const char *) = (void (*)(const char *)) hook->function;
    (*saveHook)(FastSaveName);
  }

  SetFastSave(outerSave);

  if (!CloseSaveFile(&save, TRUE)) {
    IncompleteWriteMessage("CONSTRCT", 2, fileName);
    return FALSE;
  }
  return TRUE;
}

int AddResetFunction(const char *name, void (*routine)(void), int priority)
{
  ListOfResetFunctions = AddFunctionToCallList(name, priority, routine, ListOfResetFunctions);
  return TRUE;
}

int RemoveResetFunction(const char *name)
{
  int found;
  ListOfResetFunctions = RemoveFunctionFromCallList(name, ListOfResetFunctions, &found);
  return found;
}

int AddClearFunction(const char *name, void (*routine)(void), int priority)
{
  ListOfClearFunctions = AddFunctionToCallList(name, priority, routine, ListOfClearFunctions);
  return TRUE;
}

int RemoveClearFunction(const char *name)
{
  int found;
  ListOfClearFunctions = RemoveFunctionFromCallList(name, ListOfClearFunctions, &found);
  return found;
}

int AddClearReadyFunction(const char *name, int (*routine)(void), int priority)
{
  ListOfClearReadyFunctions = AddFunctionToCallList(name, priority, (void (*)(void)) routine,
                                                    ListOfClearReadyFunctions);
  return TRUE;
}

int RemoveClearReadyFunction(const char *name)
{
  int found;
  ListOfClearReadyFunctions = RemoveFunctionFromCallList(name, ListOfClearReadyFunctions, &found);
  return found;
}

int AddSaveFunction(const char *name, void (*routine)(const char *), int priority)
{
  ListOfSaveFunctions = AddFunctionToCallList(name, priority, (void (*)(void)) routine,
                                              ListOfSaveFunctions);
  return TRUE;
}

int RemoveSaveFunction(const char *name)
{
  int found;
  ListOfSaveFunctions = RemoveFunctionFromCallList(name, ListOfSaveFunctions, &found);
  return found;
}

int (*SetBeforeResetFunction(int (*routine)(void)))(void)
{
  int (*previous)(void) = BeforeResetFunction;
  BeforeResetFunction = routine;
  return previous;
}

int ExecutingConstruct(void)
{
  return Executing;
}

void SetExecutingConstruct(int flag)
{
  Executing = flag;
}

int GetCompilationsWatch(void)
{
  return WatchCompilations;
}

int SetCompilationsWatch(int flag)
{
  int previous = WatchCompilations;
  WatchCompilations = flag;
  return previous;
}

int GetPrintWhileLoading(void)
{
  return PrintWhileLoading;
}

int SetPrintWhileLoading(int flag)
{
  int previous = PrintWhileLoading;
  PrintWhileLoading = flag;
  return previous;
}
