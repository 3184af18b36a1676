/*
 * modulpsr.cpp: the defmodule construct. Parses a module's name, comment and
 * its import and export clauses into port item lists, verifies that
 * every import is backed by an export of its source module, refuses a module
 * whose imports would make a name ambiguous, and answers for the other
 * construct parsers whether a new construct would make an imported name
 * ambiguous somewhere.
 */
#include "modulpsr.h"

#include <string.h>

#include <unordered_map>
#include <vector>

#include "bload.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

namespace {

struct portConstructItem *ListOfPortConstructItems = NULL;

void NotExportedErrorMessage(const char *moduleName, const char *constructType,
                             const char *constructName)
{
  PrintErrorMessage("MODULPSR", 1, TRUE, "Module %s does not export ", moduleName);
  if (constructType == NULL) {
    PrintVORLA(WERROR, "any constructs");
  } else if (constructName == NULL) {
    PrintFormatted(WERROR, "any %s constructs", constructType);
  } else {
    PrintFormatted(WERROR, "the %s %s", constructType, constructName);
  }
  PrintVORLA(WERROR, ".\n");
}

// Port items made while parsing hold no counts on their symbols.
void FreeUncountedPortList(struct portItem *list)
{
  while (list != NULL) {
    struct portItem *next = list->next;
    rtn_struct(portItem, list);
    list = next;
  }
}

void CountPortList(struct portItem *list)
{
  for (; list != NULL; list = list->next) {
    if (list->moduleName != NULL) IncrementSymbolCount(list->moduleName);
    if (list->constructType != NULL) IncrementSymbolCount(list->constructType);
    if (list->constructName != NULL) IncrementSymbolCount(list->constructName);
  }
}

struct portItem *NewPortItem(SYMBOL_HN *moduleName, SYMBOL_HN *constructType,
                             SYMBOL_HN *constructName)
{
  struct portItem *item = get_struct(portItem);
  item->moduleName = moduleName;
  item->constructType = constructType;
  item->constructName = constructName;
  item->next = NULL;
  return item;
}

int IsVariable(struct token *theToken, const char *name)
{
  return (theToken->type == SINGLEFIELD_VARIABLE) &&
         (strcmp(ValueToString(theToken->value), name) == 0);
}

/* Reads ?ALL or ?NONE and the closing parenthesis after it; ?ALL gives one
   item with the given keyword (none for all kinds). Answers TRUE on error. */
int ParseAllOrNone(const char *readSource, struct token *theToken, SYMBOL_HN *moduleName,
                   SYMBOL_HN *constructType, const char *errorText, struct portItem **list)
{
  struct portItem *newItem = NULL;
  if (IsVariable(theToken, "ALL")) {
    newItem = NewPortItem(moduleName, constructType, NULL);
  } else if (!IsVariable(theToken, "NONE")) {
    SyntaxErrorMessage(errorText);
    return TRUE;
  }

  GetToken(readSource, theToken);
  if (theToken->type != RIGHT_PAREN) {
    if (newItem != NULL) rtn_struct(portItem, newItem);
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken->printForm);
    SyntaxErrorMessage(errorText);
    return TRUE;
  }

  if (newItem != NULL) {
    newItem->next = *list;
    *list = newItem;
  }
  return FALSE;
}

/* Reads the items of one import or export clause up to its closing
   parenthesis, linking each new item at the front of list. */
int ParsePortItems(const char *readSource, SYMBOL_HN *moduleName, const char *errorText,
                   struct portItem **list)
{
  struct token theToken;

  SavePPBuffer(" ");
  GetToken(readSource, &theToken);

  if (theToken.type == SINGLEFIELD_VARIABLE) {
    return ParseAllOrNone(readSource, &theToken, moduleName, NULL, errorText, list);
  }

  if (theToken.type != SYMBOL) {
    SyntaxErrorMessage(errorText);
    return TRUE;
  }

  struct portConstructItem *kind = ValidPortConstructItem(ValueToString(theToken.value));
  if (kind == NULL) {
    SyntaxErrorMessage(errorText);
    return TRUE;
  }
  SYMBOL_HN *constructType = (SYMBOL_HN *) theToken.value;

  SavePPBuffer(" ");
  GetToken(readSource, &theToken);

  if (theToken.type == SINGLEFIELD_VARIABLE) {
    return ParseAllOrNone(readSource, &theToken, moduleName, constructType, errorText, list);
  }

  if (theToken.type == RIGHT_PAREN) {
    SyntaxErrorMessage(errorText);
    return TRUE;
  }

  while (theToken.type != RIGHT_PAREN) {
    if (theToken.type != kind->typeExpected) {
      SyntaxErrorMessage(errorText);
      return TRUE;
    }
    struct portItem *newItem = NewPortItem(moduleName, constructType, (SYMBOL_HN *) theToken.value);
    newItem->next = *list;
    *list = newItem;

    SavePPBuffer(" ");
    GetToken(readSource, &theToken);
  }

  PPBackup();
  PPBackup();
  SavePPBuffer(")");
  return FALSE;
}

int ExportListCovers(struct portItem *exportList, SYMBOL_HN *constructType,
                     SYMBOL_HN *constructName)
{
  for (struct portItem *item = exportList; item != NULL; item = item->next) {
    if (item->constructType == NULL) return TRUE;
    if (item->constructType != constructType) continue;
    if ((item->constructName == NULL) || (constructName == NULL) ||
        (item->constructName == constructName)) {
      return TRUE;
    }
  }
  return FALSE;
}

int ParseImportSpec(const char *readSource, struct defmodule *newModule)
{
  struct token theToken;

  SavePPBuffer(" ");
  GetToken(readSource, &theToken);
  if (theToken.type != SYMBOL) {
    SyntaxErrorMessage("defmodule import specification");
    return TRUE;
  }

  struct defmodule *source = FindDefmodule(ValueToString(theToken.value));
  if (source == NULL) {
    CantFindItemErrorMessage("defmodule", ValueToString(theToken.value));
    return TRUE;
  }
  if (source->exportList == NULL) {
    NotExportedErrorMessage(GetDefmoduleName(source), NULL, NULL);
    return TRUE;
  }

  struct portItem *oldImportList = newModule->importList;
  if (ParsePortItems(readSource, (SYMBOL_HN *) theToken.value, "defmodule import specification",
                     &newModule->importList)) {
    return TRUE;
  }
  if (newModule->importList == oldImportList) return FALSE;

  // Every item of this import clause, in the order written, must be covered
  // by an export of the source module.
  std::vector<struct portItem *> newItems;
  for (struct portItem *item = newModule->importList; item != oldImportList; item = item->next) {
    newItems.push_back(item);
  }
  for (auto it = newItems.rbegin(); it != newItems.rend(); ++it) {
    struct portItem *item = *it;
    if (item->constructType == NULL) continue;
    if (!ExportListCovers(source->exportList, item->constructType, item->constructName)) {
      NotExportedErrorMessage(GetDefmoduleName(source), ValueToString(item->constructType),
                              (item->constructName == NULL) ? NULL
                                                            : ValueToString(item->constructName));
      return TRUE;
    }
  }

  // A named construct need not exist yet in its source module. A saved
  // knowledge base writes every defmodule before the constructs, so a
  // module that imports a construct by name is read back before that
  // construct is defined; refusing it there would lose the module and all
  // that is defined in it. The export check above is what can be verified
  // when the module is defined, exactly as for an import of ?ALL.
  return FALSE;
}

int ParsePortClauses(const char *readSource, struct token *theToken,
                      struct defmodule *newModule)
{
  while (theToken->type != RIGHT_PAREN) {
    if (theToken->type != LEFT_PAREN) {
      SyntaxErrorMessage("defmodule");
      return TRUE;
    }
    GetToken(readSource, theToken);
    if (theToken->type != SYMBOL) {
      SyntaxErrorMessage("defmodule");
      return TRUE;
    }

    int error;
    if (strcmp(ValueToString(theToken->value), "import") == 0) {
      error = ParseImportSpec(readSource, newModule);
    } else if (strcmp(ValueToString(theToken->value), "export") == 0) {
      error = ParsePortItems(readSource, NULL, "defmodule export specification",
                             &newModule->exportList);
    } else {
      SyntaxErrorMessage("defmodule");
      return TRUE;
    }
    if (error) return TRUE;

    PPCRAndIndent();
    GetToken(readSource, theToken);
    if (theToken->type == RIGHT_PAREN) {
      PPBackup();
      PPBackup();
      SavePPBuffer(")");
    }
  }
  return FALSE;
}

/* The constructs of the port kinds in the modules a new module imports
   from, directly or not, counted by kind and name: a name defined in one
   of them only cannot be seen twice. */
struct ReachedNames {
  std::vector<struct construct *> kinds;
  std::unordered_map<struct construct *, std::unordered_map<SYMBOL_HN *, int>> definers;
  bool twice = false;
};

void CountReachedNames(struct defmodule *theModule, void *userData)
{
  ReachedNames *names = (ReachedNames *) userData;
  SaveCurrentModule();
  SetCurrentModule(theModule);
  for (struct construct *kind : names->kinds) {
    auto &counts = names->definers[kind];
    for (void *c = (*kind->getNextFunction)(NULL); c != NULL; c = (*kind->getNextFunction)(c)) {
      if (++counts[GetConstructNamePointer(c)] > 1) names->twice = true;
    }
  }
  RestoreCurrentModule();
}

/* A new module may not see one name of a port kind through two modules. */
int FindMultipleImportExportConflicts(struct defmodule *newModule)
{
  // Without imports the new module sees nothing from other modules.
  if (newModule->importList == NULL) return FALSE;

  // Only a name that two of the modules it imports from define can be
  // seen twice; the full search below then finds the first such name.
  ReachedNames names;
  for (struct portConstructItem *portKind = ListOfPortConstructItems; portKind != NULL;
       portKind = portKind->next) {
    struct construct *kind = FindConstruct(portKind->constructName);
    if ((kind != NULL) && (kind->getNextFunction != NULL)) names.kinds.push_back(kind);
  }
  ModulesImportedBy(newModule, CountReachedNames, &names);
  if (!names.twice) return FALSE;

  SaveCurrentModule();
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    for (struct portConstructItem *portKind = ListOfPortConstructItems; portKind != NULL;
         portKind = portKind->next) {
      struct construct *kind = FindConstruct(portKind->constructName);
      if ((kind == NULL) || (kind->getNextFunction == NULL)) continue;

      SetCurrentModule(theModule);
      for (void *theConstruct = (*kind->getNextFunction)(NULL); theConstruct != NULL;
           theConstruct = (*kind->getNextFunction)(theConstruct)) {
        const char *constructName = GetConstructNameString(theConstruct);
        int count = 0;
        SetCurrentModule(newModule);
        FindImportedConstruct(portKind->constructName, NULL, constructName, &count, FALSE, NULL);
        if (count > 1) {
          ImportExportConflictMessage("defmodule", GetDefmoduleName(newModule),
                                      portKind->constructName, constructName);
          RestoreCurrentModule();
          return TRUE;
        }
        SetCurrentModule(theModule);
      }
    }
  }
  RestoreCurrentModule();
  return FALSE;
}

void *FindDefmoduleByName(const char *name)
{
  return FindDefmodule(name);
}

// Only MAIN may be given a definition over an existing module, and only
// until it has been given ports.
int DefmoduleRedefinable(void *theModule)
{
  return (strcmp(GetDefmoduleName(theModule), "MAIN") == 0) && MainModuleRedefinable;
}

}  // namespace

int ParseDefmodule(const char *readSource)
{
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(defmodule ");

  if (Bloaded()) {
    CannotLoadWithBloadMessage("defmodule");
    return TRUE;
  }

  struct token inputToken;
  SYMBOL_HN *defmoduleName =
      GetConstructNameAndComment(readSource, &inputToken, "defmodule", FindDefmoduleByName,
                                 DefmoduleRedefinable, "+", TRUE, TRUE, FALSE);
  if (defmoduleName == NULL) return TRUE;

  struct defmodule *newModule;
  int isMain = (strcmp(ValueToString(defmoduleName), "MAIN") == 0);
  if (isMain) {
    newModule = FindDefmodule("MAIN");
  } else {
    newModule = get_struct(defmodule);
    newModule->name = defmoduleName;
    newModule->ppForm = NULL;
    newModule->itemsArray = NULL;
    newModule->visitedFlag = FALSE;
    newModule->bsaveID = 0L;
    newModule->next = NULL;
  }
  newModule->importList = NULL;
  newModule->exportList = NULL;

  int error = ParsePortClauses(readSource, &inputToken, newModule);
  if (!error) error = FindMultipleImportExportConflicts(newModule);

  if (error) {
    FreeUncountedPortList(newModule->importList);
    FreeUncountedPortList(newModule->exportList);
    newModule->importList = NULL;
    newModule->exportList = NULL;
    if (!isMain) rtn_struct(defmodule, newModule);
    return TRUE;
  }

  if (!isMain) {
    IncrementSymbolCount(newModule->name);
  } else {
    NoteMainModuleDefinition();
    if ((newModule->importList != NULL) || (newModule->exportList != NULL))
      MainModuleRedefinable = FALSE;
  }
  CountPortList(newModule->importList);
  CountPortList(newModule->exportList);
  NoteModulePorts(newModule);
  if (!isMain) AllocateDefmoduleItems(newModule);

  SavePPBuffer("\n");
  if (newModule->ppForm != NULL) rm(newModule->ppForm, strlen(newModule->ppForm) + 1);
  newModule->ppForm = GetConserveMemory() ? NULL : CopyPPBuffer();

  if (!isMain) AddDefmoduleToList(newModule);

  SetCurrentModule(newModule);
  RunAfterModuleDefinedFunctions();
  return FALSE;
}

struct portConstructItem *AddPortConstructItem(const char *constructName, int typeExpected)
{
  struct portConstructItem *newItem = get_struct(portConstructItem);
  newItem->constructName = constructName;
  newItem->typeExpected = typeExpected;
  newItem->next = ListOfPortConstructItems;
  ListOfPortConstructItems = newItem;
  return newItem;
}

struct portConstructItem *ValidPortConstructItem(const char *constructName)
{
  for (struct portConstructItem *item = ListOfPortConstructItems; item != NULL;
       item = item->next) {
    if (strcmp(item->constructName, constructName) == 0) return item;
  }
  return NULL;
}

int FindImportExportConflict(const char *constructType, void *theModule, const char *name)
{
  if (ValidPortConstructItem(constructType) == NULL) return FALSE;
  if (FindModuleSeparator(name) != 0) return FALSE;
  struct moduleItem *theModuleItem = FindModuleItem(constructType);
  if ((theModuleItem == NULL) || (theModuleItem->findFunction == NULL)) return FALSE;

  return ImportedNameSeenTwice(constructType, theModuleItem, (struct defmodule *) theModule, name);
}
