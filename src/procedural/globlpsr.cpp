/*
 * globlpsr.cpp: the defglobal parser. One construct may define several
 * globals; each is evaluated at once and entered on its own, with a stored
 * form of its own that names its module, so that a later failure leaves
 * the earlier definitions in place. References to globals in parsed bodies
 * are resolved here to the defglobal visible from the current module.
 */
#include "globlpsr.h"

#include <string.h>

#include "bload.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "globldef.h"
#include "memory.h"
#include "miscfun.h"
#include "moduldef.h"
#include "multifld.h"
#include "modulpsr.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

namespace {

// Starts the stored form of the next definition: "(defglobal MODULE ".
void StartDefinitionForm(const char *moduleName) {
  // Must run after EnterDefglobal has copied the buffer, because the flush discards the text of
  // the definition just finished.
  FlushPPBuffer();
  SavePPBuffer("(defglobal ");
  SavePPBuffer(moduleName);
  SavePPBuffer(" ");
}

// Enters an evaluated definition in the current module and consumes the expression: the caller
// must not use or free it afterwards. The value stays the caller's, since a multifield is
// duplicated. A redefinition refills the existing record instead of making a new one, so
// DEFGLOBAL_PTR nodes that already point at it stay valid, and its busyCount and place in the
// module's list are kept.
void EnterDefglobal(SYMBOL_HN *name, DATA_OBJECT *value, struct expr *expression) {
  // The initial expression has run since ParseGlobalDefinition looked the name up, so this lookup
  // sees the module as that evaluation left it.
  struct defglobal *theGlobal = QFindDefglobal(name);
  bool existing = (theGlobal != NULL);
  if (existing) {
    // The name is counted again before the old header lets it go, so that
    // the count never passes through zero.
    IncrementSymbolCount(name);
    DeinstallConstructHeader(&theGlobal->header);
    // The struct copy still refers to the old multifield, which is private to this global and is
    // therefore freed outright once its contents are uninstalled.
    DATA_OBJECT old = theGlobal->current;
    ValueDeinstall(&old);
    if (old.type == MULTIFIELD) ReturnMultifield(old.value);
    RemoveHashedExpression(theGlobal->initial);
  } else {
    theGlobal = get_struct(defglobal);
    theGlobal->watch = WatchGlobals ? 1 : 0;
  }

  if (value->type == MULTIFIELD) {
    DuplicateMultifield(&theGlobal->current, value);
  } else {
    theGlobal->current.type = value->type;
    theGlobal->current.value = value->value;
    theGlobal->current.begin = value->begin;
    theGlobal->current.end = value->end;
  }
  theGlobal->current.auxInfo = NULL;
  theGlobal->current.next = NULL;
  ValueInstall(&theGlobal->current);

  // The global keeps the hashed form of the expression, which ResetOneDefglobal evaluates again on
  // reset; the parsed original is then returned.
  theGlobal->initial = AddHashedExpression(expression);
  ReturnExpression(expression);

  ChangeToGlobals = TRUE;
  // Redefining a global never switches its watch off: a flag set earlier survives, and a clear one
  // is set when WatchGlobals is on.
  if (!theGlobal->watch) theGlobal->watch = WatchGlobals ? 1 : 0;
  if (!existing) IncrementSymbolCount(name);
  SavePPBuffer("\n");

  // Only a new record is linked into the module. Adding an existing one again would put it in the
  // list twice, so there just the name is put back after the header was uninstalled.
  if (!existing) {
    theGlobal->busyCount = 0;
    InitializeConstructHeader("defglobal", theGlobal, name);
    AddConstructToModule(theGlobal);
  } else {
    theGlobal->header.name = name;
  }
  // The closing parenthesis and newline are already in the buffer, so the copy is a complete form
  // such as "(defglobal MAIN ?*x* = 3)" with its line end. With memory conservation on, no text is
  // kept.
  SetConstructPPForm(theGlobal, GetConserveMemory() ? NULL : CopyPPBuffer());
  theGlobal->inScope = 1;
}

// Reads one ?*name* = <expression> whose variable token has been read.
// Answers FALSE after an error.
bool ParseGlobalDefinition(const char *readSource, struct token *theToken) {
  if (theToken->type != GLOBAL_VARIABLE) {
    SyntaxErrorMessage("defglobal");
    return false;
  }
  SYMBOL_HN *name = static_cast<SYMBOL_HN *>(theToken->value);
  const char *text = ValueToString(name);

  if (GetPrintWhileLoading()) {
    if (GetCompilationsWatch()) {
      if (QFindDefglobal(name) != NULL) {
        PrintVORLA(WDIALOG, "Redefining defglobal: ?");
      } else {
        PrintVORLA(WDIALOG, "Defining defglobal: ");
      }
      PrintVORLA(WDIALOG, text);
      PrintVORLA(WDIALOG, "\n");
    } else {
      PrintVORLA(WDIALOG, ":");
    }
  }

  // This check and the one for compiled constructs come before the expression is parsed and
  // evaluated, so a refused name causes no side effects from its initial value.
  if (FindImportExportConflict("defglobal", GetCurrentModule(), text)) {
    ImportExportConflictMessage("defglobal", text, NULL, NULL);
    return false;
  }
  struct defglobal *existing = QFindDefglobal(name);
  if ((existing != NULL) && CompiledConstruct(existing)) {
    CompiledConstructMessage("defglobal", text);
    return false;
  }

  SavePPBuffer(" ");
  GetToken(readSource, theToken);
  if (theToken->type != SYMBOL || strcmp(ValueToString(theToken->value), "=") != 0) {
    SyntaxErrorMessage("defglobal");
    return false;
  }
  SavePPBuffer(" ");

  struct expr *expression = ParseAtomOrExpression(readSource, NULL);
  if (expression == NULL) return false;
  if (MisplacedExpansion(expression)) {
    ReturnExpression(expression);
    return false;
  }

  // An error flag left from earlier work is cleared so that it cannot be taken for a failure of
  // this expression.
  SetEvaluationError(FALSE);
  DATA_OBJECT value;
  // A true answer means evaluation failed. The expression is still owned here and must be
  // returned; an existing global of this name has not been touched by EnterDefglobal yet.
  if (EvaluateExpression(expression, &value)) {
    ReturnExpression(expression);
    return false;
  }

  SavePPBuffer(")");
  EnterDefglobal(name, &value, expression);
  return true;
}

}  // namespace

extern "C" {

// Answers TRUE for failure and FALSE for success, the reverse of ParseGlobalDefinition. An empty
// "(defglobal)" succeeds and defines nothing, because its first token is already the closing
// parenthesis.
int ParseDefglobal(const char *readSource) {
  struct token theToken;

  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(defglobal ");

  if (Bloaded()) {
    CannotLoadWithBloadMessage("defglobal");
    return TRUE;
  }

  GetToken(readSource, &theToken);
  if (theToken.type == SYMBOL) {
    const char *moduleName = ValueToString(theToken.value);
    // The symbol here must be a plain module name, so one containing a module separator is a
    // syntax error.
    if (FindModuleSeparator(moduleName) != 0) {
      SyntaxErrorMessage("defglobal");
      return TRUE;
    }
    struct defmodule *theModule = FindDefmodule(moduleName);
    if (theModule == NULL) {
      CantFindItemErrorMessage("defmodule", moduleName);
      return TRUE;
    }
    // Lookup and entry of the definitions work on the current module, so the named one is made
    // current before any is read. It is still current when this function returns.
    SetCurrentModule(theModule);
    SavePPBuffer(" ");
    GetToken(readSource, &theToken);
  } else {
    // The variable token is already in the buffer, so it is backed out, the module name inserted
    // and the token written again: "(defglobal ?*x*" becomes "(defglobal MAIN ?*x*".
    PPBackup();
    SavePPBuffer(GetDefmoduleName(GetCurrentModule()));
    SavePPBuffer(" ");
    SavePPBuffer(theToken.printForm);
  }

  const char *moduleName = GetDefmoduleName(GetCurrentModule());
  while (theToken.type != RIGHT_PAREN) {
    if (!ParseGlobalDefinition(readSource, &theToken)) return TRUE;
    // The new form must be started before the next token is read, so that the token's text lands
    // behind the module name.
    StartDefinitionForm(moduleName);
    GetToken(readSource, &theToken);
  }
  return FALSE;
}

// Rewrites the node in place, so that evaluation goes through EvaluateGlobalPointer without a
// lookup by name. On failure the node keeps its type and name. The reference is not added to
// busyCount here.
int ReplaceGlobalVariable(struct expr *theExpr) {
  int count;
  const char *name = ValueToString(theExpr->value);
  struct defglobal *theGlobal = FindImportedDefglobal(name, &count);
  if (theGlobal == NULL) {
    GlobalReferenceErrorMessage(name);
    return FALSE;
  }
  if (count > 1) {
    AmbiguousReferenceErrorMessage("defglobal", name);
    return FALSE;
  }
  theExpr->type = DEFGLOBAL_PTR;
  theExpr->value = theGlobal;
  return TRUE;
}

void GlobalReferenceErrorMessage(const char *variableName) {
  PrintErrorMessage("GLOBLPSR", 1, TRUE, "\nGlobal variable ?*%s* was referenced, but is not defined.\n",
                    variableName);
}

}  // extern "C"
