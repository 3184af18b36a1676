/*
 * dffnxpsr.cpp: the deffunction parser. The deffunction is entered with
 * its parameter counts before its body is read, so that the body may call
 * it; a redefinition keeps the record (callers point at it) and moves it to
 * the end of its module's list.
 */
#include "dffnxpsr.h"

#include <string.h>

#include "bload.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "dffnxfun.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "genrcfun.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prccode.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

namespace {

// The deffunction of that name in the current module, if any.
DEFFUNCTION *FindInCurrentModule(SYMBOL_HN *name) {
  return static_cast<DEFFUNCTION *>(FindConstructInModuleItem(
      static_cast<struct defmoduleItemHeader *>(GetModuleItem(NULL, DeffunctionModuleIndex)), name));
}

// Refuses names that belong to a construct kind, a language function, a
// visible generic function, or a deffunction that is running now.
bool CheckDeffunctionName(SYMBOL_HN *name) {
  const char *text = ValueToString(name);
  if (FindConstruct(text) != NULL) {
    PrintErrorMessage("DFFNXPSR", 1, FALSE, "Deffunctions are not allowed to replace constructs.\n");
    return false;
  }
  if (FindFunction(text) != NULL) {
    PrintErrorMessage("DFFNXPSR", 2, FALSE, "Deffunctions are not allowed to replace external functions.\n");
    return false;
  }
  DEFGENERIC *theGeneric = LookupDefgenericInScope(text);
  if (theGeneric != NULL) {
    struct defmodule *owner = GetConstructModuleItem(theGeneric)->theModule;
    if (owner == GetCurrentModule()) {
      PrintErrorMessage("DFFNXPSR", 3, FALSE, "Deffunctions are not allowed to replace generic functions.\n");
    } else {
      PrintErrorMessage("DFFNXPSR", 5, FALSE, "Defgeneric %s imported from module %s conflicts with this deffunction.\n",
                        text, GetDefmoduleName(owner));
    }
    return false;
  }
  DEFFUNCTION *existing = FindInCurrentModule(name);
  if ((existing != NULL) && CompiledConstruct(existing)) {
    CompiledConstructMessage("deffunction", text);
    return false;
  }
  if (existing != NULL && existing->executing > 0) {
    PrintErrorMessage("DFFNXPSR", 4, FALSE, "Deffunction %s may not be redefined while it is executing.\n",
                      text);
    return false;
  }
  return true;
}

// Enters the deffunction with its parameter counts and no body yet.
DEFFUNCTION *EnterDeffunction(SYMBOL_HN *name, int minimum, int maximum) {
  DEFFUNCTION *theDeffunction = FindInCurrentModule(name);
  if (theDeffunction != NULL) {
    ReleaseDeffunctionActions(theDeffunction);
    SetConstructPPForm(theDeffunction, NULL);
    RemoveConstructFromModule(theDeffunction);
    theDeffunction->header.next = NULL;
    AddConstructToModule(theDeffunction);
  } else {
    theDeffunction = get_struct(deffunctionStruct);
    IncrementSymbolCount(name);
    InitializeConstructHeader("deffunction", theDeffunction, name);
    theDeffunction->busy = 0;
    theDeffunction->executing = 0;
    theDeffunction->trace = WatchDeffunctions ? 1 : 0;
    theDeffunction->code = NULL;
    theDeffunction->numberOfLocalVars = 0;
    AddConstructToModule(theDeffunction);
  }
  theDeffunction->minNumberOfParameters = (short) minimum;
  theDeffunction->maxNumberOfParameters = (short) maximum;
  return theDeffunction;
}

}  // namespace

extern "C" {

int ParseDeffunction(const char *readSource) {
  struct token theToken;

  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(deffunction ");

  if (Bloaded()) {
    CannotLoadWithBloadMessage("deffunctions");
    return TRUE;
  }

  SYMBOL_HN *name = GetConstructNameAndComment(readSource, &theToken, "deffunction", FindDeffunction, NULL, "!",
                                               TRUE, TRUE, TRUE);
  if (name == NULL) return TRUE;
  if (!CheckDeffunctionName(name)) return TRUE;

  SYMBOL_HN *wildcard;
  int minimum, maximum, error;
  struct expr *parameters =
      ParseProcParameters(readSource, &theToken, NULL, &wildcard, &minimum, &maximum, &error, NULL);
  if (error) return TRUE;

  DEFFUNCTION *theDeffunction = EnterDeffunction(name, minimum, maximum);

  PPCRAndIndent();
  ReturnContext = TRUE;
  int localCount = 0;
  struct expr *actions = ParseProcActions("deffunction", readSource, &theToken, parameters, wildcard, NULL, NULL,
                                          &localCount, NULL);
  ReturnExpression(parameters);

  // The body ends at the construct's closing parenthesis; anything else
  // there is an error, not the silent end of the body.
  if ((actions != NULL) && (theToken.type != RIGHT_PAREN)) {
    SyntaxErrorMessage("deffunction");
    ReturnPackedExpression(actions);
    actions = NULL;
  }

  if (actions == NULL) {
    if (theDeffunction->busy == 0) {
      RemoveConstructFromModule(theDeffunction);
      RemoveDeffunction(theDeffunction);
    }
    return TRUE;
  }

  PPBackup();
  PPBackup();
  SavePPBuffer(")\n");

  theDeffunction->numberOfLocalVars = (short) localCount;
  InstallDeffunctionActions(theDeffunction, actions);
  SetConstructPPForm(theDeffunction, GetConserveMemory() ? NULL : CopyPPBuffer());
  return FALSE;
}

}  // extern "C"
