/*
 * globlbsc.cpp: the construct commands of defglobals (list, pretty-print,
 * delete, module, name list), their save and reset hooks and the watch
 * item "globals", all through the kernel's generic construct commands.
 */
#include "globlbsc.h"

#include "constrct.h"
#include "cstrccom.h"
#include "extnfunc.h"
#include "globldef.h"
#include "router.h"
#include "watch.h"

namespace {

// Binds the generic construct routines to defglobals: each wrapper adds DefglobalConstruct to its
// arguments, reading it at call time rather than at registration.
void SaveDefglobals(const char *logicalName) { SaveConstruct(logicalName, DefglobalConstruct); }

// The first parameter is ignored but must stay, because AddWatchItem receives this function as a
// callback.
int DefglobalWatchAccess(int, int newState, struct expr *argExprs) {
  return ConstructSetWatchAccess(DefglobalConstruct, newState, argExprs, GetDefglobalWatch, SetDefglobalWatch);
}

int DefglobalWatchPrint(const char *logicalName, int, struct expr *argExprs) {
  return ConstructPrintWatchAccess(DefglobalConstruct, logicalName, argExprs, GetDefglobalWatch,
                                   SetDefglobalWatch);
}

}  // namespace

extern "C" {

void DefglobalBasicCommands(void) {
  AddSaveFunction("defglobal", SaveDefglobals, 40);
  AddResetFunction("defglobal", ResetDefglobals, 50);

  // The return code must fit the handler's C signature: 'm' fills a DATA_OBJECT, 'v' returns
  // nothing, 'w' returns a pointer. The digits bound the argument count, so "01w" lets the
  // argument be left out and "11w" demands exactly one.
  DefineFunction2("get-defglobal-list", 'm', PTIF GetDefglobalListFunction, "GetDefglobalListFunction", "01w");
  DefineFunction2("undefglobal", 'v', PTIF UndefglobalCommand, "UndefglobalCommand", "11w");
  DefineFunction2("defglobal-module", 'w', PTIF DefglobalModuleFunction, "DefglobalModuleFunction", "11w");
  DefineFunction2("list-defglobals", 'v', PTIF ListDefglobalsCommand, "ListDefglobalsCommand", "01w");
  DefineFunction2("ppdefglobal", 'v', PTIF PPDefglobalCommand, "PPDefglobalCommand", "11w");

  // WatchGlobals is passed by address, so the watch code shares the flag itself instead of a copy.
  AddWatchItem("globals", 0, &WatchGlobals, 0, DefglobalWatchAccess, DefglobalWatchPrint);
}

void GetDefglobalListFunction(DATA_OBJECT_PTR result) {
  GetConstructListFunction("get-defglobal-list", result, DefglobalConstruct);
}

void UndefglobalCommand(void) { UndefconstructCommand("undefglobal", DefglobalConstruct); }

void *DefglobalModuleFunction(void) {
  return GetConstructModuleCommand("defglobal-module", DefglobalConstruct);
}

void ListDefglobalsCommand(void) { ListConstructCommand("list-defglobals", DefglobalConstruct); }

void PPDefglobalCommand(void) { PPConstructCommand("ppdefglobal", DefglobalConstruct); }

// Unlike ListDefglobalsCommand, C callers name the output and module directly.
void ListDefglobals(const char *logicalName, void *theModule) {
  ListConstruct(DefglobalConstruct, logicalName, theModule);
}

void GetDefglobalList(DATA_OBJECT_PTR result, void *theModule) {
  GetConstructList(result, DefglobalConstruct, theModule);
}

// The construct name comes first and the output second, whereas ListDefglobals takes its output
// first; both being strings, a swap would compile.
int PPDefglobal(const char *name, const char *logicalName) {
  return PPConstruct(name, logicalName, DefglobalConstruct);
}

}  // extern "C"
