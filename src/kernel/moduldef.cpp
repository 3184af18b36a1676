/*
 * moduldef.cpp: defmodules. Owns the list of modules, the module items
 * (construct kinds that live in modules) and each module's item headers, the
 * current module with its save/restore stack and change notification, the
 * splitting of module-qualified names, the visibility search through import
 * and export lists, the per-module lister and the defmodule functions.
 * Modules are found by name through an index beside the list, and the
 * visibility search clears only the marks it set, so that neither costs
 * a walk of every module.
 */
#include "moduldef.h"

#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "argacces.h"
#include "bload.h"
#include "constrct.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "modulbin.h"
#include "modulcmp.h"
#include "modulpsr.h"
#include "nameidx.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

struct defmodule *ListOfDefmodules = NULL;
struct defmodule *LastDefmodule = NULL;
struct defmodule *CurrentModule = NULL;
long ModuleChangeIndex = 0L;
struct moduleItem *ListOfModuleItems = NULL;
int NumberOfModuleItems = 0;
int MainModuleRedefinable = TRUE;

namespace {

struct moduleItem *LastModuleItem = NULL;
struct moduleStackItem *ModuleStack = NULL;
int ChangeNotification = TRUE;
long NumberOfDefmodules = 0L;
/* The number of defmodules that existed when MAIN was last given a
   definition; MAIN's text is saved after the last of them. */
long MainDefinedAfter = 0L;
struct callFunctionItem *AfterModuleChangeFunctions = NULL;
struct callFunctionItem *AfterModuleDefinedFunctions = NULL;

struct ModuleNameKey {
  static const void *First(struct defmodule *) { return NULL; }
  static const void *Second(struct defmodule *theModule) { return theModule->name; }
};

/* Every module of the list, by name. */
RecordIndex<struct defmodule, ModuleNameKey> ModulesByName;

/* The modules whose visitedFlag is set: every flag set is set through
   MarkModuleVisited, so unmarking touches only these. */
std::vector<struct defmodule *> VisitedModules;

/* The import items that name each module as their source, with the module
   that holds them, and the modules that export anything, in definition
   order: the conflict tests follow imports backwards from the modules that
   can be seen from elsewhere instead of searching from every module. */
struct ImportEdge {
  struct defmodule *importer;
  struct portItem *item;
};
std::unordered_map<struct defmodule *, std::vector<ImportEdge>> ImportersOf;
std::vector<struct defmodule *> ExportingModules;

void ForgetModulePorts(void)
{
  ImportersOf.clear();
  ExportingModules.clear();
}

void IndexModuleList(void)
{
  ModulesByName.Clear();
  ForgetModulePorts();
  for (struct defmodule *m = ListOfDefmodules; m != NULL; m = m->next) ModulesByName.Insert(m, NULL);
  for (struct defmodule *m = ListOfDefmodules; m != NULL; m = m->next) NoteModulePorts(m);
}

struct defmodule *AsModule(void *theModule)
{
  return (struct defmodule *) theModule;
}

// Builds a module's item headers: one per module item, made by the item's
// allocate function, owned by the module and with an empty construct list.
struct defmoduleItemHeader *NewItemHeader(struct moduleItem *item, struct defmodule *theModule)
{
  if (item->allocateFunction == NULL) return NULL;
  struct defmoduleItemHeader *header = (struct defmoduleItemHeader *) (*item->allocateFunction)();
  if (header == NULL) return NULL;
  header->theModule = theModule;
  header->firstItem = NULL;
  header->lastItem = NULL;
  return header;
}

void ReturnItemsArray(struct defmodule *theModule)
{
  if (theModule->itemsArray == NULL) return;
  rm(theModule->itemsArray, sizeof(struct defmoduleItemHeader *) * (size_t) NumberOfModuleItems);
  theModule->itemsArray = NULL;
}

void ReleasePortList(struct portItem *list)
{
  while (list != NULL) {
    struct portItem *next = list->next;
    if (list->moduleName != NULL) DecrementSymbolCount(list->moduleName);
    if (list->constructType != NULL) DecrementSymbolCount(list->constructType);
    if (list->constructName != NULL) DecrementSymbolCount(list->constructName);
    rtn_struct(portItem, list);
    list = next;
  }
}

void ReturnDefmodule(struct defmodule *theModule)
{
  SetCurrentModule(theModule);

  if (theModule->itemsArray != NULL) {
    for (struct moduleItem *item = ListOfModuleItems; item != NULL; item = item->next) {
      void *header = theModule->itemsArray[item->moduleIndex];
      if (header != NULL) ForgetModuleItemConstructs((struct defmoduleItemHeader *) header);
      if ((item->freeFunction != NULL) && (header != NULL)) (*item->freeFunction)(theModule, header);
    }
    ReturnItemsArray(theModule);
  }

  DecrementSymbolCount(theModule->name);
  ReleasePortList(theModule->importList);
  ReleasePortList(theModule->exportList);
  if (theModule->ppForm != NULL) rm(theModule->ppForm, strlen(theModule->ppForm) + 1);
  rtn_struct(defmodule, theModule);
}

void ClearDefmodules(void)
{
  if (Bloaded()) return;
  RemoveAllDefmodules();
  CreateMainModule();
  MainModuleRedefinable = TRUE;
  MainDefinedAfter = 0L;
}

void SaveDefmoduleText(const char *logicalName, struct defmodule *theModule)
{
  if (theModule->ppForm == NULL) return;
  PrintInChunks(logicalName, theModule->ppForm);
  PrintVORLA(logicalName, "\n");
}

// Modules are written in definition order. MAIN comes first in the list but
// may have been given its definition, with imports from other modules,
// only after those were defined; its text goes where it was defined.
void SaveDefmodules(const char *logicalName)
{
  struct defmodule *mainModule = ListOfDefmodules;
  if (mainModule == NULL) return;
  bool mainSaved = (MainDefinedAfter <= 1L);
  if (mainSaved) SaveDefmoduleText(logicalName, mainModule);
  for (struct defmodule *theModule = mainModule->next; theModule != NULL;
       theModule = theModule->next) {
    SaveDefmoduleText(logicalName, theModule);
    if (!mainSaved && (theModule->bsaveID >= MainDefinedAfter - 1L)) {
      SaveDefmoduleText(logicalName, mainModule);
      mainSaved = true;
    }
  }
  if (!mainSaved) SaveDefmoduleText(logicalName, mainModule);
}

void *NextDefmoduleItem(void *theModule)
{
  return GetNextDefmodule(theModule);
}

char *DefmoduleNameItem(void *theModule)
{
  return GetDefmoduleName(theModule);
}

// The item covers the construct keyword and name: a none keyword or name on
// the item stands for all of them.
int PortItemCovers(struct portItem *item, SYMBOL_HN *constructType, SYMBOL_HN *constructName)
{
  if ((item->constructType != NULL) && (item->constructType != constructType)) return FALSE;
  if ((item->constructName != NULL) && (item->constructName != constructName)) return FALSE;
  return TRUE;
}

/* The construct of the name the current module itself sees, counted when
   it is defined there (or the current module is the one being defined). */
void *SearchCurrentModuleOnly(struct defmodule *matchModule, struct moduleItem *theModuleItem,
                              const char *name, int *count, int searchCurrent,
                              struct defmodule *definingModule)
{
  struct defmodule *theModule = CurrentModule;
  if (!searchCurrent || ((matchModule != NULL) && (theModule != matchModule))) return NULL;
  void *found = (*theModuleItem->findFunction)(name);
  if (theModule == definingModule) {
    (*count)++;
  } else if (found != NULL) {
    struct defmoduleItemHeader *header = ((struct constructHeader *) found)->whichModule;
    if ((header != NULL) && (header->theModule == theModule)) (*count)++;
  }
  return found;
}

void *SearchImportedConstructModules(SYMBOL_HN *constructType, struct defmodule *matchModule,
                                     struct moduleItem *theModuleItem, SYMBOL_HN *constructName,
                                     int *count, int searchCurrent,
                                     struct defmodule *definingModule)
{
  struct defmodule *theModule = CurrentModule;

  if (theModule->visitedFlag) return NULL;

  void *result = SearchCurrentModuleOnly(matchModule, theModuleItem, ValueToString(constructName),
                                         count, searchCurrent, definingModule);

  MarkModuleVisited(theModule);

  for (struct portItem *importItem = theModule->importList; importItem != NULL;
       importItem = importItem->next) {
    if (!PortItemCovers(importItem, constructType, constructName)) continue;

    struct defmodule *source = FindDefmodule(ValueToString(importItem->moduleName));
    if (source == NULL) continue;

    int exported = FALSE;
    for (struct portItem *exportItem = source->exportList; exportItem != NULL;
         exportItem = exportItem->next) {
      if (PortItemCovers(exportItem, constructType, constructName)) {
        exported = TRUE;
        break;
      }
    }
    if (!exported) continue;

    SetCurrentModule(source);
    void *found = SearchImportedConstructModules(constructType, matchModule, theModuleItem,
                                                 constructName, count, TRUE, definingModule);
    if (found != NULL) result = found;
  }

  return result;
}

}  // namespace

void InitializeDefmodules(void)
{
  AddClearFunction("defmodule", ClearDefmodules, 2000);
  AddSaveFunction("defmodule", SaveDefmodules, 1100);

  DefineFunction2("get-defmodule-list", 'm', PTIF GetDefmoduleListFunction,
                  "GetDefmoduleListFunction", "00");
  DefineFunction2("list-defmodules", 'v', PTIF ListDefmodulesCommand, "ListDefmodulesCommand",
                  "00");
  DefineFunction2("ppdefmodule", 'v', PTIF PPDefmoduleCommand, "PPDefmoduleCommand", "11w");

  DefmoduleBinarySetup();
  DefmoduleCompilerSetup();

  CreateMainModule();

  AddConstruct("defmodule", "defmodules", ParseDefmodule, NULL, NULL, NULL, NULL, NULL, NULL,
               NULL, NULL, NULL);

  DefineFunction2("get-current-module", 'w', PTIF GetCurrentModuleCommand,
                  "GetCurrentModuleCommand", "00");
  DefineFunction2("set-current-module", 'w', PTIF SetCurrentModuleCommand,
                  "SetCurrentModuleCommand", "11w");
}

/* ----------------------------------------------------------------------
   Module items and modules
   ---------------------------------------------------------------------- */

/* A kind registered while modules already exist gets a header in each of
   them, so that every itemsArray always has one entry per module item. */
int RegisterModuleItem(const char *name, void *(*allocateFunction)(void),
                       void (*freeFunction)(struct defmodule *, void *),
                       void *(*bloadModuleReference)(int),
                       void (*cModuleReference)(FILE *, int, int, int),
                       void *(*findFunction)(const char *))
{
  struct moduleItem *newItem = get_struct(moduleItem);
  newItem->name = name;
  newItem->moduleIndex = NumberOfModuleItems;
  newItem->allocateFunction = allocateFunction;
  newItem->freeFunction = freeFunction;
  newItem->bloadModuleReference = bloadModuleReference;
  newItem->cModuleReference = cModuleReference;
  newItem->findFunction = findFunction;
  newItem->next = NULL;

  if (LastModuleItem == NULL) ListOfModuleItems = newItem;
  else LastModuleItem->next = newItem;
  LastModuleItem = newItem;

  size_t oldSize = sizeof(struct defmoduleItemHeader *) * (size_t) NumberOfModuleItems;
  size_t newSize = oldSize + sizeof(struct defmoduleItemHeader *);
  for (struct defmodule *theModule = ListOfDefmodules; theModule != NULL;
       theModule = theModule->next) {
    struct defmoduleItemHeader **items = (struct defmoduleItemHeader **) gm2(newSize);
    if (theModule->itemsArray != NULL) {
      memcpy(items, theModule->itemsArray, oldSize);
      rm(theModule->itemsArray, oldSize);
    }
    items[newItem->moduleIndex] = NewItemHeader(newItem, theModule);
    theModule->itemsArray = items;
  }

  NumberOfModuleItems++;
  return newItem->moduleIndex;
}

struct moduleItem *GetListOfModuleItems(void)
{
  return ListOfModuleItems;
}

int GetNumberOfModuleItems(void)
{
  return NumberOfModuleItems;
}

struct moduleItem *FindModuleItem(const char *name)
{
  /* Callers name their kind by the text it was registered with, mostly
     the same literal, and ask for one kind many times running. */
  static struct moduleItem *lastFound = NULL;
  if ((lastFound != NULL) && ((lastFound->name == name) || (strcmp(lastFound->name, name) == 0)))
    return lastFound;
  for (struct moduleItem *item = ListOfModuleItems; item != NULL; item = item->next) {
    if ((item->name == name) || (strcmp(item->name, name) == 0)) {
      lastFound = item;
      return item;
    }
  }
  return NULL;
}

void *GetModuleItem(void *theModule, int moduleIndex)
{
  struct defmodule *module = (theModule == NULL) ? CurrentModule : AsModule(theModule);
  if ((module == NULL) || (module->itemsArray == NULL)) return NULL;
  if ((moduleIndex < 0) || (moduleIndex >= NumberOfModuleItems)) return NULL;
  return module->itemsArray[moduleIndex];
}

void SetModuleItem(void *theModule, int moduleIndex, void *theHeader)
{
  struct defmodule *module = (theModule == NULL) ? CurrentModule : AsModule(theModule);
  if ((module == NULL) || (module->itemsArray == NULL)) return;
  if ((moduleIndex < 0) || (moduleIndex >= NumberOfModuleItems)) return;
  module->itemsArray[moduleIndex] = (struct defmoduleItemHeader *) theHeader;
}

void AllocateDefmoduleItems(struct defmodule *theModule)
{
  if (NumberOfModuleItems == 0) {
    theModule->itemsArray = NULL;
    return;
  }
  theModule->itemsArray = (struct defmoduleItemHeader **) gm2(
      sizeof(struct defmoduleItemHeader *) * (size_t) NumberOfModuleItems);
  for (struct moduleItem *item = ListOfModuleItems; item != NULL; item = item->next) {
    theModule->itemsArray[item->moduleIndex] = NewItemHeader(item, theModule);
  }
}

void CreateMainModule(void)
{
  struct defmodule *mainModule = get_struct(defmodule);
  mainModule->name = AddSymbol("MAIN");
  IncrementSymbolCount(mainModule->name);
  mainModule->ppForm = NULL;
  mainModule->importList = NULL;
  mainModule->exportList = NULL;
  mainModule->visitedFlag = FALSE;
  mainModule->bsaveID = 0L;
  mainModule->next = NULL;
  AllocateDefmoduleItems(mainModule);

  NumberOfDefmodules = 1L;
  ListOfDefmodules = mainModule;
  LastDefmodule = mainModule;
  ModulesByName.Insert(mainModule, NULL);

  // Saved places that referred to removed modules come back to MAIN.
  for (struct moduleStackItem *entry = ModuleStack; entry != NULL; entry = entry->next) {
    if (entry->savedModule == NULL) entry->savedModule = mainModule;
  }

  SetCurrentModule(mainModule);
}

struct defmodule *GetNextDefmodule(void *theModule)
{
  return (theModule == NULL) ? ListOfDefmodules : AsModule(theModule)->next;
}

char *GetDefmoduleName(void *theModule)
{
  return ValueToString(AsModule(theModule)->name);
}

char *GetDefmodulePPForm(void *theModule)
{
  return AsModule(theModule)->ppForm;
}

struct defmodule *FindDefmodule(const char *name)
{
  SYMBOL_HN *theName = FindSymbol(name);
  if (theName == NULL) return NULL;
  bool several;
  return ModulesByName.Lookup(NULL, theName, &several);
}

/* Installs a list of modules made elsewhere (an image). A module item the
   image has no header for, a kind it was made without, gets an empty one,
   so that every kind finds its list in every module. */
// Called whenever a list of modules is installed whole (a compiled image):
// the kinds rebuild there what their records do not hold.
#define MAXIMUM_MODULE_LIST_FUNCTIONS 8
static void (*ModuleListInstalledFunctions[MAXIMUM_MODULE_LIST_FUNCTIONS])(void);
static size_t ModuleListInstalledCount = 0;

void SetListOfDefmodules(void *firstModule)
{
  // The modules made at start-up stay allocated and reachable, with the
  // atoms of the start-up tables they were made with.
  static struct defmodule *startupModules = NULL;
  if ((startupModules == NULL) && (ListOfDefmodules != AsModule(firstModule))) {
    startupModules = ListOfDefmodules;
  }
  ListOfDefmodules = AsModule(firstModule);
  LastDefmodule = ListOfDefmodules;
  NumberOfDefmodules = 0L;
  // The constructs of the modules given are entered by whoever made their
  // lists, once the lists are complete.
  ForgetAllConstructs();
  VisitedModules.clear();
  IndexModuleList();
  if (LastDefmodule == NULL) return;
  for (struct defmodule *m = ListOfDefmodules; m != NULL; m = m->next) {
    NumberOfDefmodules++;
    LastDefmodule = m;
    if (m->itemsArray == NULL) continue;
    for (struct moduleItem *item = ListOfModuleItems; item != NULL; item = item->next) {
      if (m->itemsArray[item->moduleIndex] == NULL) {
        m->itemsArray[item->moduleIndex] = NewItemHeader(item, m);
      }
    }
  }
  for (size_t i = 0; i < ModuleListInstalledCount; i++) ModuleListInstalledFunctions[i]();
}

void AddModuleListInstalledFunction(void (*theFunction)(void))
{
  if (ModuleListInstalledCount < MAXIMUM_MODULE_LIST_FUNCTIONS) {
    ModuleListInstalledFunctions[ModuleListInstalledCount++] = theFunction;
  }
}

void RemoveAllDefmodules(void)
{
  struct defmodule *theModule = ListOfDefmodules;
  while (theModule != NULL) {
    struct defmodule *next = theModule->next;
    ReturnDefmodule(theModule);
    theModule = next;
  }

  for (struct moduleStackItem *entry = ModuleStack; entry != NULL; entry = entry->next) {
    entry->savedModule = NULL;
  }

  ListOfDefmodules = NULL;
  CurrentModule = NULL;
  LastDefmodule = NULL;
  ModulesByName.Clear();
  ForgetModulePorts();
  ForgetAllConstructs();
  VisitedModules.clear();
}

long GetNumberOfDefmodules(void)
{
  return NumberOfDefmodules;
}

void SetNumberOfDefmodules(long count)
{
  NumberOfDefmodules = count;
}

int AddAfterModuleDefinedFunction(const char *name, void (*routine)(void), int priority)
{
  AfterModuleDefinedFunctions =
      AddFunctionToCallList(name, priority, routine, AfterModuleDefinedFunctions);
  return TRUE;
}

void AddDefmoduleToList(struct defmodule *theModule)
{
  theModule->next = NULL;
  if (LastDefmodule == NULL) ListOfDefmodules = theModule;
  else LastDefmodule->next = theModule;
  LastDefmodule = theModule;
  theModule->bsaveID = NumberOfDefmodules++;
  ModulesByName.Insert(theModule, NULL);
}

void NoteMainModuleDefinition(void)
{
  MainDefinedAfter = NumberOfDefmodules;
}

void RunAfterModuleDefinedFunctions(void)
{
  for (struct callFunctionItem *hook = AfterModuleDefinedFunctions; hook != NULL;) {
    struct callFunctionItem *next = hook->next;
    (*hook->function)();
    hook = next;
  }
}

/* ----------------------------------------------------------------------
   Current module
   ---------------------------------------------------------------------- */

struct defmodule *GetCurrentModule(void)
{
  return CurrentModule;
}

struct defmodule *SetCurrentModule(void *theModule)
{
  struct defmodule *previous = CurrentModule;
  CurrentModule = AsModule(theModule);

  if (ChangeNotification) {
    ModuleChangeIndex++;
    for (struct callFunctionItem *hook = AfterModuleChangeFunctions; hook != NULL;) {
      struct callFunctionItem *next = hook->next;
      (*hook->function)();
      hook = next;
    }
  }
  return previous;
}

void SaveCurrentModule(void)
{
  struct moduleStackItem *entry = get_struct(moduleStackItem);
  entry->changeCallbacksEnabled = ChangeNotification;
  entry->savedModule = CurrentModule;
  entry->next = ModuleStack;
  ModuleStack = entry;
  ChangeNotification = FALSE;
}

void RestoreCurrentModule(void)
{
  struct moduleStackItem *entry = ModuleStack;
  if (entry == NULL) return;
  ModuleStack = entry->next;
  CurrentModule = entry->savedModule;
  ChangeNotification = entry->changeCallbacksEnabled;
  rtn_struct(moduleStackItem, entry);
}

int AddAfterModuleChangeFunction(const char *name, void (*routine)(void), int priority)
{
  AfterModuleChangeFunctions =
      AddFunctionToCallList(name, priority, routine, AfterModuleChangeFunctions);
  return TRUE;
}

/* ----------------------------------------------------------------------
   Names and visibility
   ---------------------------------------------------------------------- */

size_t FindModuleSeparator(const char *text)
{
  for (size_t i = 0; text[i] != '\0'; i++) {
    if ((text[i] == ':') && (text[i + 1] == ':')) return i + 1;
  }
  return 0;
}

struct symbolHashNode *ExtractModuleName(size_t position, const char *text)
{
  if (position <= 1) return NULL;
  std::string moduleName(text, position - 1);
  return AddSymbol(moduleName.c_str());
}

struct symbolHashNode *ExtractConstructName(size_t position, const char *text)
{
  if (position == 0) return AddSymbol(text);
  if (text[position + 1] == '\0') return NULL;
  return AddSymbol(text + position + 1);
}

char *ExtractModuleAndConstructName(const char *text)
{
  size_t separator = FindModuleSeparator(text);
  if (separator == 0) return (char *) text;

  SYMBOL_HN *moduleName = ExtractModuleName(separator, text);
  if (moduleName == NULL) return NULL;
  struct defmodule *theModule = FindDefmodule(ValueToString(moduleName));
  if (theModule == NULL) return NULL;
  SYMBOL_HN *constructName = ExtractConstructName(separator, text);
  if (constructName == NULL) return NULL;

  SetCurrentModule(theModule);
  return ValueToString(constructName);
}

void *FindImportedConstruct(const char *constructType, void *matchModule, const char *name,
                            int *count, int searchCurrent, void *definingModule)
{
  *count = 0;
  if (FindModuleSeparator(name) != 0) return NULL;
  if (CurrentModule == NULL) return NULL;

  SaveCurrentModule();

  struct moduleItem *theModuleItem = FindModuleItem(constructType);
  if ((theModuleItem == NULL) || (theModuleItem->findFunction == NULL)) {
    RestoreCurrentModule();
    return NULL;
  }

  MarkModulesAsUnvisited();
  void *result;
  if (CurrentModule->importList == NULL) {
    /* A module that imports nothing sees its own constructs only: the
       search stops in it, and the names need no atoms. */
    result = SearchCurrentModuleOnly(AsModule(matchModule), theModuleItem, name, count, searchCurrent,
                                     AsModule(definingModule));
  } else {
    SYMBOL_HN *typeSymbol = AddSymbol(constructType);
    SYMBOL_HN *nameSymbol = AddSymbol(name);
    result = SearchImportedConstructModules(typeSymbol, AsModule(matchModule), theModuleItem,
                                            nameSymbol, count, searchCurrent,
                                            AsModule(definingModule));
  }
  // No mark outlives the search: the module being defined, searched from
  // here, may yet be refused and freed.
  MarkModulesAsUnvisited();
  RestoreCurrentModule();
  return result;
}

void MarkModulesAsUnvisited(void)
{
  if (CurrentModule != NULL) CurrentModule->visitedFlag = FALSE;
  for (struct defmodule *theModule : VisitedModules) theModule->visitedFlag = FALSE;
  VisitedModules.clear();
}

void MarkModuleVisited(struct defmodule *theModule)
{
  if (theModule->visitedFlag) return;
  theModule->visitedFlag = TRUE;
  VisitedModules.push_back(theModule);
}

void NoteModulePorts(struct defmodule *theModule)
{
  if (theModule->exportList != NULL) {
    // Only MAIN, given its definition over the module made at start-up,
    // can be noted twice.
    bool known = false;
    if (strcmp(GetDefmoduleName(theModule), "MAIN") == 0) {
      for (struct defmodule *m : ExportingModules) known = known || (m == theModule);
    }
    if (!known) ExportingModules.push_back(theModule);
  }
  for (struct portItem *item = theModule->importList; item != NULL; item = item->next) {
    struct defmodule *source = FindDefmodule(ValueToString(item->moduleName));
    if (source != NULL) ImportersOf[source].push_back({theModule, item});
  }
}

int AnyModuleImports(void)
{
  return ImportersOf.empty() ? FALSE : TRUE;
}

void ModulesImportedBy(struct defmodule *theModule, void (*action)(struct defmodule *, void *),
                       void *userData)
{
  // Every module reached through import items, whatever they name.
  std::vector<struct defmodule *> reached, pending{theModule};
  std::unordered_map<struct defmodule *, bool> seen{{theModule, true}};
  while (!pending.empty()) {
    struct defmodule *m = pending.back();
    pending.pop_back();
    for (struct portItem *item = m->importList; item != NULL; item = item->next) {
      struct defmodule *source = FindDefmodule(ValueToString(item->moduleName));
      if ((source == NULL) || seen[source]) continue;
      seen[source] = true;
      reached.push_back(source);
      pending.push_back(source);
    }
  }
  for (struct defmodule *m : reached) (*action)(m, userData);
}

/* Whether some module would see the construct through two modules once it
   is defined in definingModule: the answer FindImportedConstruct, asked
   from every module that imports, would give, found from the other end.
   A module counts when it is the defining module or defines the name
   itself; only a module that exports the name can be seen from another.
   From each such module the imports that reach it are followed backwards;
   a module reached from two of them, or reached while counting itself,
   sees the name twice. */
int ImportedNameSeenTwice(const char *constructType, struct moduleItem *theModuleItem,
                          struct defmodule *definingModule, const char *name)
{
  if (ImportersOf.empty()) return FALSE;
  SYMBOL_HN *typeSymbol = AddSymbol(constructType);
  SYMBOL_HN *nameSymbol = AddSymbol(name);

  SaveCurrentModule();
  auto counts = [&](struct defmodule *m) {
    if (m == definingModule) return true;
    SetCurrentModule(m);
    void *found = (*theModuleItem->findFunction)(name);
    if (found == NULL) return false;
    struct defmoduleItemHeader *header = ((struct constructHeader *) found)->whichModule;
    return (header != NULL) && (header->theModule == m);
  };
  auto exports = [&](struct defmodule *m) {
    for (struct portItem *item = m->exportList; item != NULL; item = item->next) {
      if (PortItemCovers(item, typeSymbol, nameSymbol)) return true;
    }
    return false;
  };

  std::unordered_map<struct defmodule *, struct defmodule *> reachedFrom;
  int seenTwice = FALSE;
  for (size_t i = 0; (i < ExportingModules.size()) && !seenTwice; i++) {
    struct defmodule *source = ExportingModules[i];
    if (!exports(source) || (ImportersOf.find(source) == ImportersOf.end()) || !counts(source))
      continue;
    struct defmodule *&mark = reachedFrom[source];
    if ((mark != NULL) && (mark != source)) {
      seenTwice = TRUE;
      break;
    }
    mark = source;
    std::vector<struct defmodule *> pending{source};
    while (!pending.empty() && !seenTwice) {
      struct defmodule *m = pending.back();
      pending.pop_back();
      if (!exports(m)) continue;
      auto edges = ImportersOf.find(m);
      if (edges == ImportersOf.end()) continue;
      for (const ImportEdge &edge : edges->second) {
        if (!PortItemCovers(edge.item, typeSymbol, nameSymbol)) continue;
        struct defmodule *&from = reachedFrom[edge.importer];
        if (from == source) continue;
        if ((from != NULL) || counts(edge.importer)) {
          seenTwice = TRUE;
          break;
        }
        from = source;
        pending.push_back(edge.importer);
      }
    }
  }
  RestoreCurrentModule();
  return seenTwice;
}

void AmbiguousReferenceErrorMessage(const char *constructType, const char *name)
{
  PrintFormatted(WERROR, "Ambiguous reference to %s %s.\nIt is imported from more than one module.\n",
                 constructType, name);
}

void IllegalModuleSpecifierMessage(void)
{
  PrintErrorMessage("MODULDEF", 1, TRUE, "Illegal use of the module specifier.\n");
}

void ListItemsDriver(const char *logicalName, void *theModule, const char *singleName,
                     const char *pluralName, void *(*nextFunction)(void *),
                     char *(*nameFunction)(void *),
                     void (*printFunction)(const char *, void *),
                     int (*selectionFunction)(void *))
{
  int allModules = (theModule == NULL);
  struct defmodule *module = allModules ? ListOfDefmodules : AsModule(theModule);
  long count = 0L;

  SaveCurrentModule();
  for (; module != NULL; module = allModules ? module->next : NULL) {
    if (allModules) {
      PrintVORLA(logicalName, GetDefmoduleName(module));
      PrintVORLA(logicalName, ":\n");
    }
    SetCurrentModule(module);

    for (void *item = (*nextFunction)(NULL); item != NULL; item = (*nextFunction)(item)) {
      if (GetHaltExecution()) {
        RestoreCurrentModule();
        return;
      }
      count++;
      if ((selectionFunction != NULL) && ((*selectionFunction)(item) == FALSE)) continue;

      if (nameFunction != NULL) {
        char *itemName = (*nameFunction)(item);
        if ((itemName == NULL) || (itemName[0] == '\0')) continue;
        if (allModules) PrintVORLA(logicalName, "   ");
        PrintVORLA(logicalName, itemName);
        PrintVORLA(logicalName, "\n");
      } else if (printFunction != NULL) {
        if (allModules) PrintVORLA(logicalName, "   ");
        (*printFunction)(logicalName, item);
        PrintVORLA(logicalName, "\n");
      }
    }
  }

  if (singleName != NULL) PrintTally(logicalName, count, singleName, pluralName);
  RestoreCurrentModule();
}

/* ----------------------------------------------------------------------
   Defmodule commands
   ---------------------------------------------------------------------- */

void ListDefmodules(const char *logicalName)
{
  long count = 0L;
  for (struct defmodule *theModule = ListOfDefmodules; theModule != NULL;
       theModule = theModule->next) {
    PrintVORLA(logicalName, GetDefmoduleName(theModule));
    PrintVORLA(logicalName, "\n");
    count++;
  }
  PrintTally(logicalName, count, "defmodule", "defmodules");
}

int PPDefmodule(const char *name, const char *logicalName)
{
  struct defmodule *theModule = FindDefmodule(name);
  if (theModule == NULL) {
    CantFindItemErrorMessage("defmodule", name);
    return FALSE;
  }
  if (theModule->ppForm != NULL) PrintInChunks(logicalName, theModule->ppForm);
  return TRUE;
}

void GetDefmoduleList(struct dataObject *result)
{
  OldGetConstructList(result, NextDefmoduleItem, DefmoduleNameItem);
}

void GetDefmoduleListFunction(struct dataObject *result)
{
  GetDefmoduleList(result);
}

void ListDefmodulesCommand(void)
{
  if (ArgCountCheck("list-defmodules", EXACTLY, 0) == -1) return;
  ListDefmodules(WDISPLAY);
}

void PPDefmoduleCommand(void)
{
  char *name = GetConstructName("ppdefmodule", "defmodule name");
  if (name == NULL) return;
  PPDefmodule(name, WDISPLAY);
}

struct symbolHashNode *GetCurrentModuleCommand(void)
{
  ArgCountCheck("get-current-module", EXACTLY, 0);
  if (CurrentModule == NULL) return (SYMBOL_HN *) VORLAFalseSymbol;
  return CurrentModule->name;
}

struct symbolHashNode *SetCurrentModuleCommand(void)
{
  if (CurrentModule == NULL) return (SYMBOL_HN *) VORLAFalseSymbol;
  SYMBOL_HN *previousName = CurrentModule->name;

  if (ArgCountCheck("set-current-module", EXACTLY, 1) == -1) return previousName;

  DATA_OBJECT argument;
  if (ArgTypeCheck("set-current-module", 1, SYMBOL, &argument) == FALSE) return previousName;

  const char *name = DOToString(argument);
  struct defmodule *theModule = FindDefmodule(name);
  if (theModule == NULL) {
    CantFindItemErrorMessage("defmodule", name);
    return previousName;
  }
  SetCurrentModule(theModule);
  return previousName;
}
