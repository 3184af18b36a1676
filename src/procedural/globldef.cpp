/*
 * globldef.cpp: the defglobal record and its values. This unit owns the
 * construct kind "defglobal" with its module item, the two expression
 * kinds through which code reads a global (by name, resolved when it is
 * read, and by pointer, resolved when it was parsed), the value setter with
 * its watch trace, reset, and the scope scan of the globals window.
 *
 * A defglobal's value is its own: a multifield stored in it is always a
 * private copy, and a multifield read out of it is a fresh copy, so that a
 * later change of the global never shows through a value read earlier.
 */
#include "globldef.h"
#include "globlcmp.h"

#include <string.h>

#include "bload.h"
#include "globlbin.h"
#include "conscomp.h"
#include "commline.h"
#include "constrct.h"
#include "cstrccom.h"
#include "expressn.h"
#include "globlbsc.h"
#include "globlcom.h"
#include "globlpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "strngrtr.h"
#include "symbol.h"
#include "utility.h"

extern "C" {

struct construct *DefglobalConstruct = NULL;
int DefglobalModuleIndex = -1;
int WatchGlobals = FALSE;
int ChangeToGlobals = FALSE;

}  // extern "C"

namespace {

/* Where GetNextDefglobalInScope stands, and the module change index seen
   at the last scope scan. */
struct defmodule *ScopeModule = NULL;
long LastScopeChangeIndex = -1;


// Copies a defglobal's value out; a multifield goes out as a new copy.
void CopyGlobalValue(struct defglobal *theGlobal, DATA_OBJECT *result) {
  if (theGlobal->current.type == MULTIFIELD) {
    DuplicateMultifield(result, &theGlobal->current);
    AddToMultifieldList(result->value);
    return;
  }
  result->type = theGlobal->current.type;
  result->value = theGlobal->current.value;
  result->begin = theGlobal->current.begin;
  result->end = theGlobal->current.end;
}

// Releases the defglobal's value; its own multifield is freed outright,
// since nothing else refers to it.
void ReleaseGlobalValue(struct defglobal *theGlobal) {
  ValueDeinstall(&theGlobal->current);
  if (theGlobal->current.type == MULTIFIELD) ReturnMultifield(theGlobal->current.value);
  SetFalseResult(&theGlobal->current);
}

// Stores a value as the defglobal's own and installs it.
void StoreGlobalValue(struct defglobal *theGlobal, DATA_OBJECT *value) {
  if (value->type == MULTIFIELD) {
    DuplicateMultifield(&theGlobal->current, value);
  } else {
    theGlobal->current.type = value->type;
    theGlobal->current.value = value->value;
    theGlobal->current.begin = value->begin;
    theGlobal->current.end = value->end;
  }
  ValueInstall(&theGlobal->current);
}

BOOLEAN EvaluateGlobalByName(void *theValue, DATA_OBJECT *result) {
  int count;
  const char *name = ValueToString(theValue);
  struct defglobal *theGlobal = FindImportedDefglobal(name, &count);
  if (theGlobal == NULL) {
    PrintErrorMessage("GLOBLDEF", 1, FALSE, "Global variable ?*%s* is unbound.\n", name);
  } else if (count > 1) {
    AmbiguousReferenceErrorMessage("defglobal", name);
    theGlobal = NULL;
  }
  if (theGlobal == NULL) {
    SetFalseResult(result);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  CopyGlobalValue(theGlobal, result);
  return TRUE;
}

BOOLEAN EvaluateGlobalPointer(void *theValue, DATA_OBJECT *result) {
  CopyGlobalValue(static_cast<struct defglobal *>(theValue), result);
  return TRUE;
}

void DecrementDefglobalBusyCount(void *theValue) {
  if (!ClearInProgress) static_cast<struct defglobal *>(theValue)->busyCount--;
}

void IncrementDefglobalBusyCount(void *theValue) { static_cast<struct defglobal *>(theValue)->busyCount++; }

struct entityRecord GlobalInfo = {GLOBAL_VARIABLE, 0, 0, 0,
                                  NULL, NULL, NULL, EvaluateGlobalByName,
                                  NULL, NULL, NULL, NULL, NULL, NULL, NULL};

struct entityRecord DefglobalPtrRecord = {DEFGLOBAL_PTR, 0, 0, 0,
                                          NULL, NULL, NULL, EvaluateGlobalPointer,
                                          NULL, DecrementDefglobalBusyCount, IncrementDefglobalBusyCount,
                                          NULL, NULL, NULL, NULL};

void *AllocateModule() { return get_struct(defglobalModule); }

void ReturnModule(struct defmodule *, void *theItem) {
  FreeConstructHeaderModule(static_cast<struct defmoduleItemHeader *>(theItem), DefglobalConstruct);
  rtn_struct(defglobalModule, theItem);
}

void ReleaseDefglobal(void *vTheGlobal) {
  struct defglobal *theGlobal = static_cast<struct defglobal *>(vTheGlobal);
  ReleaseGlobalValue(theGlobal);
  RemoveHashedExpression(theGlobal->initial);
  DeinstallConstructHeader(&theGlobal->header);
  rtn_struct(defglobal, theGlobal);
  ChangeToGlobals = TRUE;
}

inline bool NoEvaluationUnderWay() {
  return (CurrentEvaluationDepth == 0) && (!EvaluatingTopLevelCommand) && (CurrentExpression == NULL);
}

// Gives one defglobal its initial value again. It is busy while its
// initial expression runs, so that the expression cannot delete it; the
// walk skips the ones the expression deletes.
void ResetOneDefglobal(void *g, void *) {
  struct defglobal *theGlobal = static_cast<struct defglobal *>(g);
  DATA_OBJECT value;
  theGlobal->busyCount++;
  EvaluateExpression(theGlobal->initial, &value);
  theGlobal->busyCount--;
  if (EvaluationError) {
    SetEvaluationError(FALSE);
    SetFalseResult(&value);
  }
  QSetDefglobalValue(theGlobal, &value, FALSE);
}

}  // namespace

extern "C" {

void InitializeDefglobals(void) {
  InstallPrimitive(&GlobalInfo, GLOBAL_VARIABLE);
  InstallPrimitive(&DefglobalPtrRecord, DEFGLOBAL_PTR);

  DefglobalModuleIndex = RegisterModuleItem("defglobal", AllocateModule, ReturnModule, BloadDefglobalModuleReference,
                                            DefglobalCModuleReference, FindDefglobal);
  DefglobalCompilerSetup();
  DefglobalBinarySetup();
  AddPortConstructItem("defglobal", SYMBOL);

  DefglobalBasicCommands();
  DefglobalCommandDefinitions();

  DefglobalConstruct =
      AddConstruct("defglobal", "defglobals", ParseDefglobal, FindDefglobal, GetConstructNamePointer,
                   GetConstructPPForm, GetConstructModuleItem, GetNextDefglobal, SetNextConstruct,
                   IsDefglobalDeletable, Undefglobal, ReleaseDefglobal);
}

void *FindDefglobal(const char *name) { return FindNamedConstruct(name, DefglobalConstruct); }

struct defglobal *QFindDefglobal(struct symbolHashNode *name) {
  return static_cast<struct defglobal *>(FindConstructInModuleItem(
      static_cast<struct defmoduleItemHeader *>(GetModuleItem(NULL, DefglobalModuleIndex)), name));
}

struct defglobal *FindImportedDefglobal(const char *name, int *count) {
  return static_cast<struct defglobal *>(FindImportedConstruct("defglobal", NULL, name, count, TRUE, NULL));
}

void *GetNextDefglobal(void *previous) { return GetNextConstructItem(previous, DefglobalModuleIndex); }

struct defglobalModule *GetDefglobalModuleItem(struct defmodule *theModule) {
  return reinterpret_cast<struct defglobalModule *>(GetConstructModuleItemByIndex(theModule, DefglobalModuleIndex));
}

int IsDefglobalDeletable(void *theGlobal) {
  if (Bloaded() || CompiledConstruct(theGlobal)) return FALSE;
  return (static_cast<struct defglobal *>(theGlobal)->busyCount == 0) ? TRUE : FALSE;
}

int Undefglobal(void *theGlobal) { return Undefconstruct(theGlobal, DefglobalConstruct); }

void QGetDefglobalValue(void *theGlobal, DATA_OBJECT *result) {
  CopyGlobalValue(static_cast<struct defglobal *>(theGlobal), result);
}

int GetDefglobalValue(const char *name, DATA_OBJECT *result) {
  struct defglobal *theGlobal = static_cast<struct defglobal *>(FindDefglobal(name));
  if (theGlobal == NULL) return FALSE;
  CopyGlobalValue(theGlobal, result);
  return TRUE;
}

int SetDefglobalValue(const char *name, DATA_OBJECT *value) {
  struct defglobal *theGlobal = static_cast<struct defglobal *>(FindDefglobal(name));
  if (theGlobal == NULL) return FALSE;
  QSetDefglobalValue(theGlobal, value, FALSE);
  return TRUE;
}

void QSetDefglobalValue(struct defglobal *theGlobal, DATA_OBJECT *value, int resetVar) {
  if (resetVar) {
    EvaluateExpression(theGlobal->initial, value);
    if (EvaluationError) SetFalseResult(value);
  }

  if (theGlobal->watch) {
    PrintVORLA(WTRACE, ":== ?*");
    PrintVORLA(WTRACE, ValueToString(theGlobal->header.name));
    PrintVORLA(WTRACE, "* ==> ");
    PrintDataObject(WTRACE, value);
    PrintVORLA(WTRACE, " <== ");
    PrintDataObject(WTRACE, &theGlobal->current);
    PrintVORLA(WTRACE, "\n");
  }

  // The new value is stored before the old one goes, so that a value
  // sharing atoms with the old one keeps them counted.
  DATA_OBJECT old = theGlobal->current;
  StoreGlobalValue(theGlobal, value);
  ValueDeinstall(&old);
  if (old.type == MULTIFIELD) ReturnMultifield(old.value);

  ChangeToGlobals = TRUE;

  if (NoEvaluationUnderWay()) PeriodicCleanup(TRUE, FALSE);
}

void GetDefglobalValueForm(char *buffer, size_t bufferLength, void *vTheGlobal) {
  struct defglobal *theGlobal = static_cast<struct defglobal *>(vTheGlobal);
  static const char *const Destination = "GlobalValueForm";
  OpenStringDestination(Destination, buffer, bufferLength);
  PrintVORLA(Destination, "?*");
  PrintVORLA(Destination, ValueToString(theGlobal->header.name));
  PrintVORLA(Destination, "* = ");
  PrintDataObject(Destination, &theGlobal->current);
  CloseStringDestination(Destination);
}

int GetGlobalsChanged(void) { return ChangeToGlobals; }

void SetGlobalsChanged(int value) { ChangeToGlobals = value; }

int GetDefglobalWatch(void *theGlobal) { return static_cast<struct defglobal *>(theGlobal)->watch; }

void SetDefglobalWatch(int newState, void *theGlobal) {
  static_cast<struct defglobal *>(theGlobal)->watch = newState ? 1 : 0;
}

void ResetDefglobals(void) {
  if (!GetResetGlobals()) return;
  DoForAllConstructs(ResetOneDefglobal, DefglobalModuleIndex, TRUE, NULL);
}

void UpdateDefglobalScope(void) {
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    struct defglobalModule *item = GetDefglobalModuleItem(theModule);
    for (struct constructHeader *h = item->header.firstItem; h != NULL; h = h->next) {
      struct defglobal *theGlobal = reinterpret_cast<struct defglobal *>(h);
      if (theModule == GetCurrentModule()) {
        theGlobal->inScope = 1;
      } else {
        int count;
        void *imported = FindImportedConstruct("defglobal", NULL, ValueToString(h->name), &count, FALSE, NULL);
        theGlobal->inScope = (imported == theGlobal) ? 1 : 0;
      }
    }
  }
}

void *GetNextDefglobalInScope(void *previous) {
  struct constructHeader *next;
  if (previous == NULL) {
    if (LastScopeChangeIndex != ModuleChangeIndex) {
      UpdateDefglobalScope();
      LastScopeChangeIndex = ModuleChangeIndex;
    }
    ScopeModule = GetNextDefmodule(NULL);
    next = (ScopeModule != NULL) ? GetDefglobalModuleItem(ScopeModule)->header.firstItem : NULL;
  } else {
    next = static_cast<struct constructHeader *>(previous)->next;
  }
  while (ScopeModule != NULL) {
    for (; next != NULL; next = next->next) {
      if (reinterpret_cast<struct defglobal *>(next)->inScope) return next;
    }
    ScopeModule = GetNextDefmodule(ScopeModule);
    next = (ScopeModule != NULL) ? GetDefglobalModuleItem(ScopeModule)->header.firstItem : NULL;
  }
  return NULL;
}

}  // extern "C"
