/*
 * dffnxfun.cpp: the deffunction construct kind: its module item, the call
 * node type, lookup, deletion, the commands, the save hooks (forward
 * declarations first, so that a saved construct may call a deffunction
 * saved after it) and the watch item "deffunctions".
 */
#include "dffnxfun.h"
#include "dffnxcmp.h"
#include "dffnxbin.h"

#include <string.h>

#include <string>

#include "bload.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrccom.h"
#include "dffnxexe.h"
#include "dffnxpsr.h"
#include "expressn.h"
#include "extnfunc.h"
#include "argacces.h"
#include "memory.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "watch.h"

extern "C" {

// Ties deffunctions into the kernel. SetupDeffunctions registers the module item, the construct
// kind and the call node type; it has to run first, because lookup, listing and deletion work
// through the construct pointer and module index it fills in. A parsed call evaluates through the
// entity record, which passes the node's arguments to CallDeffunction. Two counts on each record
// decide what may be freed: busy follows references from installed expressions, executing follows
// running calls.
struct construct *DeffunctionConstruct = NULL;
// Stays -1 until RegisterModuleItem hands out the real index, so iterating over deffunctions has
// no meaning before setup.
int DeffunctionModuleIndex = -1;
DEFFUNCTION *ExecutingDeffunction = NULL;
int WatchDeffunctions = FALSE;

}  // extern "C"

namespace {

inline DEFFUNCTION *AsDeffunction(void *theDeffunction) { return static_cast<DEFFUNCTION *>(theDeffunction); }

// The value is the call node's deffunction, and the arguments come from CurrentExpression, which
// must still be the call node here. The return value is FALSE only for the symbol FALSE, so a body
// that yields the integer 0 still counts as true. A call with a wrong argument count ends as
// FALSE, since CallDeffunction stores that before its checks.
BOOLEAN EvaluateDeffunctionCall(void *value, DATA_OBJECT *result) {
  CallDeffunction(AsDeffunction(value), CurrentExpression->argList, result);
  return (result->type == SYMBOL && result->value == VORLAFalseSymbol) ? FALSE : TRUE;
}

// During a clear the record is not touched at all. Otherwise each decrement must match an earlier
// increment: busy is an unsigned short, so going below 0 would wrap to 65535 and block deletion.
void DecrementDeffunctionBusyCount(void *value) {
  if (!ClearInProgress) AsDeffunction(value)->busy--;
}

void IncrementDeffunctionBusyCount(void *value) { AsDeffunction(value)->busy++; }

// The initializers are positional, with the decrement hook ahead of the increment hook. Both have
// the same signature, so swapping them would still compile and would turn the busy counts around.
struct entityRecord DeffunctionEntityRecord = {DEFFUNCTION_CALL, 0, 0, 1,
                                               NULL, NULL, NULL, EvaluateDeffunctionCall,
                                               NULL, DecrementDeffunctionBusyCount,
                                               IncrementDeffunctionBusyCount,
                                               NULL, NULL, NULL, NULL};

void *AllocateModule() { return get_struct(deffunctionModule); }

// The header lives inside theItem, so it has to be processed before rtn_struct gives the memory
// back.
void ReturnModule(struct defmodule *, void *theItem) {
  FreeConstructHeaderModule(static_cast<struct defmoduleItemHeader *>(theItem), DeffunctionConstruct);
  rtn_struct(deffunctionModule, theItem);
}

// Refuses a clear while a call is in progress, since the clear could free the body being run.
// CallDeffunction sets ExecutingDeffunction before it evaluates the arguments, so a clear made
// from an argument is refused too.
int ClearDeffunctionsReady() { return (ExecutingDeffunction == NULL) ? TRUE : FALSE; }

// A forward declaration with the same parameter count, so that a saved
// file may call a deffunction before its full definition is read. With
// more than one module the name carries its module, since the file's
// defmodules change the current module before the declarations are read.
void SaveDeffunctionHeader(void *theConstruct, void *userData) {
  const char *logicalName = static_cast<const char *>(userData);
  DEFFUNCTION *theDeffunction = AsDeffunction(theConstruct);
  // A deffunction has no text when it was parsed while memory was being conserved or was only
  // partially deleted; it then gets no forward declaration.
  if (theDeffunction->header.ppForm == NULL) return;

  PrintVORLA(logicalName, "(deffunction ");
  if (GetNumberOfDefmodules() > 1) {
    PrintVORLA(logicalName, GetDefmoduleName(theDeffunction->header.whichModule->theModule));
    PrintVORLA(logicalName, "::");
  }
  PrintVORLA(logicalName, ValueToString(theDeffunction->header.name));
  PrintVORLA(logicalName, " (");
  // Only the parameter count matters to callers, so invented names stand in for the real ones. A
  // deffunction f with two regular parameters is written as (deffunction f (?p0 ?p1)), and with a
  // wildcard as (deffunction f (?p0 ?p1 $?wildargs)).
  for (int i = 0; i < theDeffunction->minNumberOfParameters; i++) {
    std::string parameter = "?p" + std::to_string(i);
    PrintVORLA(logicalName, parameter.c_str());
    if (i != theDeffunction->minNumberOfParameters - 1) PrintVORLA(logicalName, " ");
  }
  if (theDeffunction->maxNumberOfParameters == -1) {
    if (theDeffunction->minNumberOfParameters != 0) PrintVORLA(logicalName, " ");
    PrintVORLA(logicalName, "$?wildargs))\n\n");
  } else {
    PrintVORLA(logicalName, "))\n\n");
  }
}

void SaveDeffunctionHeaders(const char *logicalName) {
  // The cast only fits the name through the void pointer of the iterator; SaveDeffunctionHeader
  // turns it back into a const string and does not write to it.
  DoForAllConstructs(SaveDeffunctionHeader, DeffunctionModuleIndex, FALSE,
                     const_cast<char *>(logicalName));
}

void SaveDeffunctions(const char *logicalName) { SaveConstruct(logicalName, DeffunctionConstruct); }

// The lambda drops the int that SetDeffunctionWatch returns, giving the generic code a setter
// without a result.
int DeffunctionWatchAccess(int, int newState, struct expr *argExprs) {
  return ConstructSetWatchAccess(DeffunctionConstruct, newState, argExprs, GetDeffunctionWatch,
                                 [](int state, void *d) { SetDeffunctionWatch(state, d); });
}

int DeffunctionWatchPrint(const char *logicalName, int, struct expr *argExprs) {
  return ConstructPrintWatchAccess(DeffunctionConstruct, logicalName, argExprs, GetDeffunctionWatch,
                                   [](int state, void *d) { SetDeffunctionWatch(state, d); });
}

// Deletes every deffunction of the current module: first every body that
// can go is released, so that references among the module's own
// deffunctions no longer keep them busy; then every deffunction that
// nothing else uses is removed.
int DeleteAllDeffunctions() {
  // Two passes are needed because of mutual calls. If a calls b and b comes first in the list, a
  // single pass would find b with busy 1 and keep it; releasing a's body beforehand brings b to 0.
  // Deffunctions that are running or compiled keep their bodies, so whatever those call stays
  // busy.
  int success = TRUE;
  for (void *d = GetNextDeffunction(NULL); d != NULL; d = GetNextDeffunction(d)) {
    DEFFUNCTION *theDeffunction = AsDeffunction(d);
    if ((theDeffunction->executing > 0) || CompiledConstruct(theDeffunction)) {
      CantDeleteItemErrorMessage("deffunction", GetConstructNameString(theDeffunction));
      success = FALSE;
    } else {
      ReleaseDeffunctionActions(theDeffunction);
    }
  }

  void *d = GetNextDeffunction(NULL);
  while (d != NULL) {
    // The successor is fetched first because RemoveDeffunction may free d in this round.
    void *next = GetNextDeffunction(d);
    DEFFUNCTION *theDeffunction = AsDeffunction(d);
    if ((theDeffunction->executing == 0) && !CompiledConstruct(theDeffunction)) {
      // Expressions elsewhere still point at this record, so it stays in the module without its
      // body. Dropping its text also keeps it out of the forward declarations of a save.
      if (theDeffunction->busy > 0) {
        PrintWarningMessage("DFFNXFUN", 1, FALSE, "Deffunction %s only partially deleted due to usage by other constructs.\n",
                            GetConstructNameString(theDeffunction));
        SetConstructPPForm(theDeffunction, NULL);
        success = FALSE;
      } else {
        RemoveConstructFromModule(theDeffunction);
        RemoveDeffunction(theDeffunction);
      }
    }
    d = next;
  }
  return success;
}

}  // namespace

extern "C" {

void SetupDeffunctions(void) {
  InstallPrimitive(&DeffunctionEntityRecord, DEFFUNCTION_CALL);

  DeffunctionModuleIndex =
      RegisterModuleItem("deffunction", AllocateModule, ReturnModule, BloadDeffunctionModuleReference,
                         DeffunctionCModuleReference, FindDeffunction);
  SetupDeffunctionCompiler();
  SetupDeffunctionsBload();
  DeffunctionConstruct =
      AddConstruct("deffunction", "deffunctions", ParseDeffunction, FindDeffunction, GetConstructNamePointer,
                   GetConstructPPForm, GetConstructModuleItem, GetNextDeffunction, SetNextConstruct,
                   IsDeffunctionDeletable, Undeffunction, RemoveDeffunction);
  // The remaining registrations rely on DeffunctionConstruct and the module index set above. Of
  // the two save hooks, the one with priority 1000 writes the forward declarations ahead of the
  // full definitions at priority 0.
  AddClearReadyFunction("deffunction", ClearDeffunctionsReady, 0);
  AddPortConstructItem("deffunction", SYMBOL);
  AddSaveFunction("deffunction-headers", SaveDeffunctionHeaders, 1000);
  AddSaveFunction("deffunctions", SaveDeffunctions, 0);

  DefineFunction2("undeffunction", 'v', PTIF UndeffunctionCommand, "UndeffunctionCommand", "11w");
  DefineFunction2("list-deffunctions", 'v', PTIF ListDeffunctionsCommand, "ListDeffunctionsCommand", "01");
  DefineFunction2("ppdeffunction", 'v', PTIF PPDeffunctionCommand, "PPDeffunctionCommand", "11w");
  DefineFunction2("get-deffunction-list", 'm', PTIF GetDeffunctionListFunction, "GetDeffunctionListFunction",
                  "01");
  DefineFunction2("deffunction-module", 'w', PTIF GetDeffunctionModuleCommand, "GetDeffunctionModuleCommand",
                  "11w");

  AddWatchItem("deffunctions", 0, &WatchDeffunctions, 32, DeffunctionWatchAccess, DeffunctionWatchPrint);
}

void *FindDeffunction(const char *name) { return FindNamedConstruct(name, DeffunctionConstruct); }

DEFFUNCTION *LookupDeffunctionByMdlOrScope(const char *name) {
  // The pointer is NULL until setup has run; a lookup made earlier finds nothing instead of
  // passing NULL on.
  if (DeffunctionConstruct == NULL) return NULL;
  return AsDeffunction(LookupConstruct(DeffunctionConstruct, name, TRUE));
}

DEFFUNCTION *LookupDeffunctionInScope(const char *name) {
  if (DeffunctionConstruct == NULL) return NULL;
  return AsDeffunction(LookupConstruct(DeffunctionConstruct, name, FALSE));
}

void *GetNextDeffunction(void *previous) { return GetNextConstructItem(previous, DeffunctionModuleIndex); }

DEFFUNCTION_MODULE *GetDeffunctionModuleItem(struct defmodule *theModule) {
  // The cast holds because the item header is the first member of deffunctionModule; keep it
  // there.
  return reinterpret_cast<DEFFUNCTION_MODULE *>(GetConstructModuleItemByIndex(theModule, DeffunctionModuleIndex));
}

// Both counts must be 0: a deffunction called from the top level may have no stored references and
// yet be running.
int IsDeffunctionDeletable(void *theDeffunction) {
  if (Bloaded() || CompiledConstruct(theDeffunction)) return FALSE;
  DEFFUNCTION *d = AsDeffunction(theDeffunction);
  return (d->busy == 0 && d->executing == 0) ? TRUE : FALSE;
}

int Undeffunction(void *theDeffunction) {
  // This test also covers the NULL request, because DeleteAllDeffunctions does not look for a
  // loaded binary image itself.
  if (Bloaded()) return FALSE;
  if (theDeffunction == NULL) return DeleteAllDeffunctions();
  if (IsDeffunctionDeletable(theDeffunction) == FALSE) return FALSE;
  RemoveConstructFromModule(theDeffunction);
  RemoveDeffunction(theDeffunction);
  return TRUE;
}

// The caller must have unlinked the record already. The body goes first, since releasing it reads
// and writes the record, and the memory goes last.
void RemoveDeffunction(void *vTheDeffunction) {
  DEFFUNCTION *theDeffunction = AsDeffunction(vTheDeffunction);
  if (theDeffunction == NULL) return;
  ReleaseDeffunctionActions(theDeffunction);
  DeinstallConstructHeader(&theDeffunction->header);
  rtn_struct(deffunctionStruct, theDeffunction);
}

// ExpressionInstall raises busy for each call node in the body, including recursive ones, so the
// old count is put back afterwards. With busy 3 and a body that calls itself twice, the count goes
// to 5 and returns to 3. Calls to other deffunctions keep their increments.
void InstallDeffunctionActions(DEFFUNCTION *theDeffunction, struct expr *actions) {
  unsigned short ownBusy = theDeffunction->busy;
  theDeffunction->code = actions;
  ExpressionInstall(actions);
  theDeffunction->busy = ownBusy;
}

// Mirrors the install: without restoring the count, a recursive deffunction at busy 0 would wrap
// to 65535. Setting code to NULL makes a second release harmless, which matters because
// DeleteAllDeffunctions releases bodies first and RemoveDeffunction then releases again.
void ReleaseDeffunctionActions(DEFFUNCTION *theDeffunction) {
  if (theDeffunction->code == NULL) return;
  unsigned short ownBusy = theDeffunction->busy;
  ExpressionDeinstall(theDeffunction->code);
  theDeffunction->busy = ownBusy;
  ReturnPackedExpression(theDeffunction->code);
  theDeffunction->code = NULL;
}

void ListDeffunctions(const char *logicalName, void *theModule) {
  ListConstruct(DeffunctionConstruct, logicalName, theModule);
}

void GetDeffunctionList(DATA_OBJECT_PTR result, void *theModule) {
  GetConstructList(result, DeffunctionConstruct, theModule);
}

int CheckDeffunctionCall(void *vTheDeffunction, int argCount) {
  DEFFUNCTION *theDeffunction = AsDeffunction(vTheDeffunction);
  if (theDeffunction == NULL) return FALSE;
  int minimum = theDeffunction->minNumberOfParameters;
  // With a minimum of 2, a maximum of 2 accepts exactly two arguments, while a maximum of -1
  // accepts two or more.
  if (argCount >= minimum && (argCount <= minimum || theDeffunction->maxNumberOfParameters == -1)) return TRUE;
  int relation = (theDeffunction->maxNumberOfParameters == -1 && argCount < minimum) ? AT_LEAST : EXACTLY;
  ExpectedCountError(GetConstructNameString(theDeffunction), relation, minimum);
  return FALSE;
}

int GetDeffunctionWatch(void *theDeffunction) { return AsDeffunction(theDeffunction)->trace; }

int SetDeffunctionWatch(int newState, void *theDeffunction) {
  // Any nonzero state is stored as 1, but the caller gets back newState as it was passed, not the
  // previous setting.
  AsDeffunction(theDeffunction)->trace = newState ? 1 : 0;
  return newState;
}

// The command functions supply only their command name and the construct record; the kind-specific
// work comes from the hooks given to AddConstruct.
void UndeffunctionCommand(void) { UndefconstructCommand("undeffunction", DeffunctionConstruct); }

void ListDeffunctionsCommand(void) { ListConstructCommand("list-deffunctions", DeffunctionConstruct); }

void PPDeffunctionCommand(void) { PPConstructCommand("ppdeffunction", DeffunctionConstruct); }

void GetDeffunctionListFunction(DATA_OBJECT_PTR result) {
  GetConstructListFunction("get-deffunction-list", result, DeffunctionConstruct);
}

struct symbolHashNode *GetDeffunctionModuleCommand(void) {
  return GetConstructModuleCommand("deffunction-module", DeffunctionConstruct);
}

}  // extern "C"
