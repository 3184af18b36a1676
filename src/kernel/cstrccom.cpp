/*
 * cstrccom.cpp: the construct commands shared by every kind: undefine,
 * pretty-print, list, get-list, module and watch. Each works through the
 * kind's construct record and the defmodule services, walking modules in
 * module order and constructs in definition order.
 */
#include "cstrccom.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "bload.h"
#include "commline.h"
#include "constrct.h"
#include "evaluatn.h"
#include "expressn.h"
#include "moduldef.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

namespace {

// The type text of a kind's name argument, "defrule name" and the like.
std::string NameArgumentText(struct construct *theKind)
{
  return std::string(theKind->constructName) + " name";
}

// Gives NULL for a construct without a name symbol, so callers that may meet one have to test the
// result before printing it.
char *ConstructName(struct construct *theKind, void *theConstruct)
{
  SYMBOL_HN *name = (*theKind->getNameFunction)(theConstruct);
  return (name == NULL) ? NULL : ValueToString(name);
}

// True only when no function call is being evaluated, no top-level command is running and no
// expression is current. Undefconstruct tests this before it starts a cleanup, since values still
// in use by a running evaluation could otherwise be reclaimed.
inline int OutsideEvaluation()
{
  return (CurrentEvaluationDepth == 0) && (!EvaluatingTopLevelCommand) &&
         (CurrentExpression == NULL);
}

/* Reads the optional module argument of the list commands: none gives the
   current module, "*" all modules. Answers FALSE after an error. */
int GetListModuleArgument(const char *commandName, struct defmodule **theModule)
{
  // A count of -1 means the argument check failed; *theModule is then left unset, so callers must
  // stop on FALSE.
  long count = ArgCountCheck(commandName, NO_MORE_THAN, 1);
  if (count == -1) return FALSE;
  if (count == 0) {
    *theModule = GetCurrentModule();
    return TRUE;
  }
  // A NULL module is a valid answer here, standing for all modules, so failure has to travel in a
  // separate flag rather than in the pointer.
  int error = FALSE;
  *theModule = GetModuleName(commandName, 1, &error);
  return !error;
}

void PrintWatchState(const char *logicalName, const char *name, int state)
{
  PrintVORLA(logicalName, name);
  PrintVORLA(logicalName, state ? " = on\n" : " = off\n");
}

/* Evaluates one watch argument and finds the construct it names; reports
   a bad argument under functionName at the given position. */
void *WatchArgumentConstruct(struct construct *theKind, struct expr *argument,
                             const char *functionName, long position, int *evaluationFailed)
{
  DATA_OBJECT value;
  *evaluationFailed = FALSE;
  // A failed evaluation returns without the type error below, which is kept for arguments that
  // evaluated but name no construct.
  if (EvaluateExpression(argument, &value)) {
    *evaluationFailed = TRUE;
    return NULL;
  }
  void *theConstruct = NULL;
  // Only a symbol is looked up. A value of another type leaves theConstruct NULL and so gets the
  // same error as an unknown name.
  if (GetType(value) == SYMBOL) theConstruct = LookupConstruct(theKind, DOToString(value), TRUE);
  if (theConstruct == NULL) {
    ExpectedTypeError1(functionName, position, theKind->constructName);
  }
  return theConstruct;
}

}  // namespace

// Looks a construct up by name in one module, without searching imports; LookupConstruct does the
// wider search. The caller's current module is saved first, and every exit below must restore it.
void *FindNamedConstruct(const char *name, struct construct *theKind)
{
  SaveCurrentModule();

  const char *plainName = ExtractModuleAndConstructName(name);
  if (plainName == NULL) {
    RestoreCurrentModule();
    return NULL;
  }
  // Names are compared as symbol nodes, not as text. If the symbol table holds no such symbol, no
  // construct can bear the name and the search ends early.
  SYMBOL_HN *nameSymbol = FindSymbol(plainName);
  if (nameSymbol == NULL) {
    RestoreCurrentModule();
    return NULL;
  }

  void *theConstruct;
  // A kind registered as a module item is searched through that module's item header. Other kinds
  // have no such header, so their constructs are walked one by one with getNextFunction.
  struct moduleItem *item = FindModuleItem(theKind->constructName);
  if (item != NULL) {
    theConstruct = FindConstructInModuleItem(
        (struct defmoduleItemHeader *) GetModuleItem(NULL, item->moduleIndex), nameSymbol);
  } else {
    for (theConstruct = (*theKind->getNextFunction)(NULL); theConstruct != NULL;
         theConstruct = (*theKind->getNextFunction)(theConstruct)) {
      if ((*theKind->getNameFunction)(theConstruct) == nameSymbol) break;
    }
  }

  RestoreCurrentModule();
  return theConstruct;
}

// Resolves a name through the import-aware search first and uses the kind's own findFunction only
// as a fallback. NULL means either not found, which is silent, or ambiguous, which has already
// been reported.
void *LookupConstruct(struct construct *theKind, const char *name, int moduleNameAllowed)
{
  int count;
  void *theConstruct = FindImportedConstruct(theKind->constructName, NULL, name, &count, TRUE, NULL);
  // More than one match means the name is visible from several modules; no choice is made among
  // them.
  if (count > 1) {
    AmbiguousReferenceErrorMessage(theKind->constructName, name);
    return NULL;
  }
  if (theConstruct != NULL) return theConstruct;
  // The fallback needs three things: the caller's permission, a module separator in the name, and
  // a kind that supplies a findFunction.
  if (moduleNameAllowed && (FindModuleSeparator(name) != 0) && (theKind->findFunction != NULL)) {
    return (*theKind->findFunction)(name);
  }
  return NULL;
}

int DeleteNamedConstruct(const char *name, struct construct *theKind)
{
  // Constructs that came from a loaded binary image can't be deleted singly, so every request is
  // refused while one is present.
  if (Bloaded()) return FALSE;

  void *theConstruct = (*theKind->findFunction)(name);
  if (theConstruct != NULL) return (*theKind->deleteFunction)(theConstruct);

  // The wildcard is tried after the ordinary lookup, so a construct actually called * would be
  // deleted by itself. A NULL construct asks deleteFunction to remove all of them, and the answer
  // is TRUE whatever that call returns.
  if (strcmp(name, "*") == 0) {
    (*theKind->deleteFunction)(NULL);
    return TRUE;
  }
  return FALSE;
}

void UndefconstructCommand(const char *commandName, struct construct *theKind)
{
  std::string typeText = NameArgumentText(theKind);
  char *name = GetConstructName(commandName, typeText.c_str());
  if (name == NULL) return;

  // Checking for existence first separates the two messages: an unknown name is reported as not
  // found, while a FALSE from the deletion below means the construct exists but can't be removed.
  // The wildcard skips this check.
  if (((*theKind->findFunction)(name) == NULL) && (strcmp(name, "*") != 0)) {
    CantFindItemErrorMessage(theKind->constructName, name);
    return;
  }
  if (DeleteNamedConstruct(name, theKind) == FALSE) {
    CantDeleteItemErrorMessage(theKind->constructName, name);
  }
}

// With NULL, deletes each deletable construct that getNextFunction yields, reporting those it has
// to leave and answering FALSE if there were any. With one construct, a refusal is silent and the
// caller reports it.
int Undefconstruct(void *theConstruct, struct construct *theKind)
{
  int success = TRUE;

  if (theConstruct == NULL) {
    void *current = (*theKind->getNextFunction)(NULL);
    while (current != NULL) {
      // The successor must be fetched before the construct is freed, because getNextFunction would
      // otherwise read released memory.
      void *next = (*theKind->getNextFunction)(current);
      if ((*theKind->isDeletableFunction)(current)) {
        RemoveConstructFromModule(current);
        (*theKind->freeFunction)(current);
      } else {
        CantDeleteItemErrorMessage(theKind->constructName, ConstructName(theKind, current));
        success = FALSE;
      }
      current = next;
    }
  } else {
    // Unlinking from the module comes before freeing, since the unlinking works on the construct
    // itself.
    if (!(*theKind->isDeletableFunction)(theConstruct)) return FALSE;
    RemoveConstructFromModule(theConstruct);
    (*theKind->freeFunction)(theConstruct);
  }

  if (OutsideEvaluation()) PeriodicCleanup(TRUE, FALSE);
  return success;
}

void PPConstructCommand(const char *commandName, struct construct *theKind)
{
  std::string typeText = NameArgumentText(theKind);
  char *name = GetConstructName(commandName, typeText.c_str());
  if (name == NULL) return;

  if (PPConstruct(name, WDISPLAY, theKind) == FALSE) {
    CantFindItemErrorMessage(theKind->constructName, name);
  }
}

// FALSE means only that the name wasn't found. A construct that has no stored source text prints
// nothing and still answers TRUE.
int PPConstruct(const char *name, const char *logicalName, struct construct *theKind)
{
  void *theConstruct = (*theKind->findFunction)(name);
  if (theConstruct == NULL) return FALSE;

  char *ppForm = (*theKind->getPPFormFunction)(theConstruct);
  if (ppForm != NULL) PrintInChunks(logicalName, ppForm);
  return TRUE;
}

struct symbolHashNode *GetConstructModuleCommand(const char *commandName,
                                                 struct construct *theKind)
{
  std::string typeText = NameArgumentText(theKind);
  char *name = GetConstructName(commandName, typeText.c_str());
  // Errors yield the symbol FALSE rather than NULL, so the language function always has a symbol
  // to return.
  if (name == NULL) return (SYMBOL_HN *) VORLAFalseSymbol;

  struct defmodule *theModule = GetConstructModule(name, theKind);
  if (theModule == NULL) {
    CantFindItemErrorMessage(theKind->constructName, name);
    return (SYMBOL_HN *) VORLAFalseSymbol;
  }
  return theModule->name;
}

struct defmodule *GetConstructModule(const char *name, struct construct *theKind)
{
  // Zero means the name has no module prefix. For a name such as A::b the answer comes from the
  // prefix A alone, and b isn't looked up.
  size_t separator = FindModuleSeparator(name);
  if (separator != 0) {
    SYMBOL_HN *moduleName = ExtractModuleName(separator, name);
    if (moduleName == NULL) return NULL;
    return FindDefmodule(ValueToString(moduleName));
  }

  int count;
  void *theConstruct = FindImportedConstruct(theKind->constructName, NULL, name, &count, TRUE, NULL);
  if (theConstruct == NULL) return NULL;
  // Reading whichModule through this cast requires each construct to begin with a constructHeader.
  struct defmoduleItemHeader *header = ((struct constructHeader *) theConstruct)->whichModule;
  return (header == NULL) ? NULL : header->theModule;
}

void GetConstructListFunction(const char *commandName, struct dataObject *result,
                              struct construct *theKind)
{
  struct defmodule *theModule;
  if (!GetListModuleArgument(commandName, &theModule)) {
    SetMultifieldErrorValue(result);
    return;
  }
  GetConstructList(result, theKind, theModule);
}

// Builds a multifield of construct names in two passes, counting first because the multifield is
// created at its final size. A NULL theModule means all modules.
void GetConstructList(struct dataObject *result, struct construct *theKind, void *theModule)
{
  int allModules = (theModule == NULL);
  struct defmodule *first = allModules ? GetNextDefmodule(NULL) : (struct defmodule *) theModule;

  SaveCurrentModule();

  long count = 0L;
  // With a single module the step expression gives NULL, so the same loop runs exactly once.
  for (struct defmodule *module = first; module != NULL;
       module = allModules ? GetNextDefmodule(module) : NULL) {
    // getNextFunction(NULL) starts from the current module, so each module has to be made current
    // before its constructs are walked.
    SetCurrentModule(module);
    for (void *c = (*theKind->getNextFunction)(NULL); c != NULL; c = (*theKind->getNextFunction)(c)) {
      count++;
    }
  }

  struct multifield *theList = CreateMultifield(count);
  long index = 0L;
  std::string qualified;
  for (struct defmodule *module = first; module != NULL;
       module = allModules ? GetNextDefmodule(module) : NULL) {
    SetCurrentModule(module);
    // The index test keeps the second pass within the size counted by the first.
    for (void *c = (*theKind->getNextFunction)(NULL); (c != NULL) && (index < count);
         c = (*theKind->getNextFunction)(c)) {
      SYMBOL_HN *name = (*theKind->getNameFunction)(c);
      SetMFType(theList, index, SYMBOL);
      // Across modules the same name may occur twice, so each is qualified, for example
      // MAIN::start. For one module the existing name symbol is used as it is.
      if (allModules) {
        qualified.assign(GetDefmoduleName(module));
        qualified.append("::");
        qualified.append(ValueToString(name));
        SetMFValue(theList, index, AddSymbol(qualified.c_str()));
      } else {
        SetMFValue(theList, index, name);
      }
      index++;
    }
  }

  RestoreCurrentModule();

  SetpType(result, MULTIFIELD);
  SetpValue(result, theList);
  result->begin = 0;
  // The end is inclusive: three names give 0 to 2, and an empty list gives 0 to -1.
  result->end = count - 1;
}

void ListConstructCommand(const char *commandName, struct construct *theKind)
{
  struct defmodule *theModule;
  if (!GetListModuleArgument(commandName, &theModule)) return;
  ListConstruct(theKind, WDISPLAY, theModule);
}

// Prints names module by module, with headings and indentation only when all modules are listed. A
// halt request is tested per module and per construct, and ends the listing without a tally.
void ListConstruct(struct construct *theKind, const char *logicalName, void *theModule)
{
  int allModules = (theModule == NULL);
  struct defmodule *module = allModules ? GetNextDefmodule(NULL) : (struct defmodule *) theModule;
  long count = 0L;

  SaveCurrentModule();
  for (; module != NULL; module = allModules ? GetNextDefmodule(module) : NULL) {
    if (GetHaltExecution()) {
      RestoreCurrentModule();
      return;
    }
    if (allModules) {
      PrintVORLA(logicalName, GetDefmoduleName(module));
      PrintVORLA(logicalName, ":\n");
    }
    SetCurrentModule(module);
    for (void *c = (*theKind->getNextFunction)(NULL); c != NULL; c = (*theKind->getNextFunction)(c)) {
      if (GetHaltExecution()) {
        RestoreCurrentModule();
        return;
      }
      // Counting happens before the name test, so a construct without a name still adds to the
      // tally though no line is printed for it.
      count++;
      char *name = ConstructName(theKind, c);
      if (name == NULL) continue;
      if (allModules) PrintVORLA(logicalName, "   ");
      PrintVORLA(logicalName, name);
      PrintVORLA(logicalName, "\n");
    }
  }

  PrintTally(logicalName, count, theKind->constructName, theKind->pluralName);
  RestoreCurrentModule();
}

// Writes the stored source text of each construct in every module; those without such text are
// skipped.
void SaveConstruct(const char *logicalName, struct construct *theKind)
{
  SaveCurrentModule();
  for (struct defmodule *module = GetNextDefmodule(NULL); module != NULL;
       module = GetNextDefmodule(module)) {
    SetCurrentModule(module);
    for (void *c = (*theKind->getNextFunction)(NULL); c != NULL; c = (*theKind->getNextFunction)(c)) {
      char *ppForm = (*theKind->getPPFormFunction)(c);
      if (ppForm != NULL) {
        PrintInChunks(logicalName, ppForm);
        PrintVORLA(logicalName, "\n");
      }
    }
  }
  RestoreCurrentModule();
}

// Without arguments, sets the watch state of every construct in every module. Otherwise only the
// named ones change, in order.
int ConstructSetWatchAccess(struct construct *theKind, int newState, struct expr *argExprs,
                            int (*getWatch)(void *), void (*setWatch)(int, void *))
{
  (void) getWatch;

  if (argExprs == NULL) {
    SaveCurrentModule();
    for (struct defmodule *module = GetNextDefmodule(NULL); module != NULL;
         module = GetNextDefmodule(module)) {
      SetCurrentModule(module);
      for (void *c = (*theKind->getNextFunction)(NULL); c != NULL;
           c = (*theKind->getNextFunction)(c)) {
        (*setWatch)(newState, c);
      }
    }
    RestoreCurrentModule();
    return TRUE;
  }

  // Positions start at 2 so that error messages count these arguments after the first argument of
  // the command.
  long position = 2;
  for (struct expr *argument = argExprs; argument != NULL; argument = argument->nextArg, position++) {
    int evaluationFailed;
    void *theConstruct = WatchArgumentConstruct(theKind, argument, "watch", position, &evaluationFailed);
    // Stops at the first bad argument; constructs named before it keep their new state.
    if (theConstruct == NULL) return FALSE;
    (*setWatch)(newState, theConstruct);
  }
  return TRUE;
}

// Follows the same two paths as ConstructSetWatchAccess but only reads states. Module headings
// appear just when no constructs are named.
int ConstructPrintWatchAccess(struct construct *theKind, const char *logicalName,
                              struct expr *argExprs, int (*getWatch)(void *),
                              void (*setWatch)(int, void *))
{
  (void) setWatch;

  if (argExprs == NULL) {
    SaveCurrentModule();
    for (struct defmodule *module = GetNextDefmodule(NULL); module != NULL;
         module = GetNextDefmodule(module)) {
      SetCurrentModule(module);
      PrintVORLA(logicalName, GetDefmoduleName(module));
      PrintVORLA(logicalName, ":\n");
      for (void *c = (*theKind->getNextFunction)(NULL); c != NULL;
           c = (*theKind->getNextFunction)(c)) {
        PrintVORLA(logicalName, "   ");
        PrintWatchState(logicalName, ConstructName(theKind, c), (*getWatch)(c));
      }
    }
    RestoreCurrentModule();
    return TRUE;
  }

  long position = 2;
  for (struct expr *argument = argExprs; argument != NULL; argument = argument->nextArg, position++) {
    int evaluationFailed;
    void *theConstruct =
        WatchArgumentConstruct(theKind, argument, "list-watch-items", position, &evaluationFailed);
    if (theConstruct == NULL) return FALSE;
    PrintWatchState(logicalName, ConstructName(theKind, theConstruct), (*getWatch)(theConstruct));
  }
  return TRUE;
}
