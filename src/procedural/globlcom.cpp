/*
 * globlcom.cpp: set-reset-globals, get-reset-globals and show-defglobals.
 */
#include "globlcom.h"

#include "argacces.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "globldef.h"
#include "moduldef.h"
#include "router.h"
#include "symbol.h"

namespace {

// ResetDefglobals reads this through GetResetGlobals; while it is FALSE, reset leaves the
// defglobals at their current values.
int ResetGlobals = TRUE;

// The cast from constructHeader back to defglobal works only while header stays the first member
// of that struct. HaltExecution is tested before each global, so a halt ends the listing at the
// next one. With an indent of three blanks, a global x holding 3 prints as "   ?*x* = 3".
void ShowModuleGlobals(const char *logicalName, struct defmodule *theModule, const char *indent) {
  struct defglobalModule *item = GetDefglobalModuleItem(theModule);
  for (struct constructHeader *h = item->header.firstItem; h != NULL && !HaltExecution; h = h->next) {
    struct defglobal *theGlobal = reinterpret_cast<struct defglobal *>(h);
    PrintVORLA(logicalName, indent);
    PrintVORLA(logicalName, "?*");
    PrintVORLA(logicalName, ValueToString(h->name));
    PrintVORLA(logicalName, "* = ");
    PrintDataObject(logicalName, &theGlobal->current);
    PrintVORLA(logicalName, "\n");
  }
}

}  // namespace

extern "C" {

void DefglobalCommandDefinitions(void) {
  DefineFunction2("set-reset-globals", 'b', PTIF SetResetGlobalsCommand, "SetResetGlobalsCommand", "11");
  DefineFunction2("get-reset-globals", 'b', PTIF GetResetGlobalsCommand, "GetResetGlobalsCommand", "00");
  DefineFunction2("show-defglobals", 'v', PTIF ShowDefglobalsCommand, "ShowDefglobalsCommand", "01w");
}

int GetResetGlobals(void) { return ResetGlobals; }

int SetResetGlobals(int value) {
  int old = ResetGlobals;
  ResetGlobals = value;
  return old;
}

int SetResetGlobalsCommand(void) {
  int old = GetResetGlobals();
  if (ArgCountCheck("set-reset-globals", EXACTLY, 1) == -1) return old;
  DATA_OBJECT arg;
  RtnUnknown(1, &arg);
  // Only the symbol FALSE turns the switch off, recognised by comparing pointers with
  // VORLAFalseSymbol. The number 0 or the string "FALSE" turns it on.
  SetResetGlobals((arg.type == SYMBOL && arg.value == VORLAFalseSymbol) ? FALSE : TRUE);
  return old;
}

int GetResetGlobalsCommand(void) {
  if (ArgCountCheck("get-reset-globals", EXACTLY, 0) == -1) return GetResetGlobals();
  return GetResetGlobals();
}

void ShowDefglobalsCommand(void) {
  long count = ArgCountCheck("show-defglobals", NO_MORE_THAN, 1);
  if (count == -1) return;
  struct defmodule *theModule = GetCurrentModule();
  if (count == 1) {
    int error;
    // The command stops on the error flag, not on a null module: a null module without an error
    // would make ShowDefglobals list every module. Without an argument only the current module is
    // shown.
    theModule = GetModuleName("show-defglobals", 1, &error);
    if (error) return;
  }
  ShowDefglobals(WDISPLAY, theModule);
}

void ShowDefglobals(const char *logicalName, struct defmodule *theModule) {
  if (theModule != NULL) {
    ShowModuleGlobals(logicalName, theModule, "");
    return;
  }
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL && !HaltExecution; m = GetNextDefmodule(m)) {
    PrintVORLA(logicalName, GetDefmoduleName(m));
    PrintVORLA(logicalName, ":\n");
    ShowModuleGlobals(logicalName, m, "   ");
  }
}

}  // extern "C"
