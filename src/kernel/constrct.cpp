/*
 * constrct.cpp: the construct framework. Keeps the list of construct kinds,
 * the operations on the constructHeader every construct begins with, the
 * per-module construct lists, and runs reset, clear and save through their
 * priority-ordered hook lists. Registers the clear and reset functions and
 * the "compilations" watch item.
 *
 * Beside the lists it keeps one name index of every listed construct of
 * every kind, keyed by the module item header the construct is listed
 * under and its name symbol, so that finding a construct by name and
 * unlinking it cost the same however many constructs a module holds.
 */
#include "constrct.h"

#include <stdio.h>
#include <string.h>

#include <unordered_map>
#include <vector>

#include "argacces.h"
#include "commline.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "nameidx.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"
#include "watch.h"

// Reset and Clear both test these flags, which outlive the hook walks and the final garbage
// collection. A Reset started during a reset returns silently, while a Clear started during a
// reset or a clear is refused with an error message.
int ResetInProgress = FALSE;
int ClearInProgress = FALSE;
long ConstructsInParse = 0;

namespace {

// New kinds go in at the front, so the most recently added kind comes first.
struct construct *ListOfConstructs = NULL;

// The four lists share one item type whose function takes no arguments and returns nothing.
// Clear-ready and save hooks have other signatures, so they are cast when added and must be cast
// back to their real type before the call.
struct callFunctionItem *ListOfResetFunctions = NULL;
struct callFunctionItem *ListOfClearFunctions = NULL;
struct callFunctionItem *ListOfClearReadyFunctions = NULL;
struct callFunctionItem *ListOfSaveFunctions = NULL;

// Reset calls this before any hook; a FALSE answer cancels the whole reset.
int (*BeforeResetFunction)(void) = NULL;

int WatchCompilations = TRUE;
int PrintWhileLoading = FALSE;
int Executing = FALSE;

// The cast holds only because a constructHeader is the first member of every construct record; a
// kind that put anything before it would have its fields misread here.
inline struct constructHeader *Header(void *theConstruct)
{
  return (struct constructHeader *) theConstruct;
}

// Both key parts are pointers read from the record itself, so names match by symbol address and
// not by text. Set whichModule and name before the construct is listed, and leave them alone until
// it is unlinked.
struct ListedConstructKey {
  static const void *First(struct constructHeader *header) { return header->whichModule; }
  static const void *Second(struct constructHeader *header) { return header->name; }
};

/* Every construct of every module's lists; each entry's second pointer is
   the construct before it in its list (none for the first). */
RecordIndex<struct constructHeader, ListedConstructKey> ListedConstructs;

// Does nothing for a construct that is not in the index, so lists linked by other means can still
// be edited before they are indexed.
void SetPredecessor(struct constructHeader *header, struct constructHeader *previous)
{
  auto *entry = ListedConstructs.Locate(header);
  if (entry != NULL) entry->aux = previous;
}

/* The constructs one running DoForAllConstructs is to visit in one module,
   taken before the first action runs. An action may delete any of them;
   a deleted one is crossed out here before it is freed, so the walk
   neither visits nor reads it. Walks nest (an action may start another). */
struct ConstructWalk {
  // Deleted entries become NULL instead of being removed, which keeps the loop index in
  // DoForAllConstructs and the stored positions valid.
  std::vector<struct constructHeader *> pending;
  // Where each pending construct stands; made at the first deletion.
  std::unordered_map<struct constructHeader *, size_t> positions;
  // A walk in which nothing is deleted never pays for the map; after the first deletion, each
  // further one is a single lookup instead of a search.
  bool positionsMade = false;
  struct ConstructWalk *outer = NULL;
};

// The innermost running walk. Each walk lives in the stack frame of its DoForAllConstructs call
// and must be unlinked before that call returns.
struct ConstructWalk *RunningWalks = NULL;

// Goes through the outer walks too, since one construct can be pending in several. If an outer
// walk holds A, B, C and the action on A starts a second walk that deletes C, C becomes NULL in
// both, and the outer walk later visits only B.
void CrossOutOfWalks(struct constructHeader *header)
{
  for (struct ConstructWalk *walk = RunningWalks; walk != NULL; walk = walk->outer) {
    if (!walk->positionsMade) {
      for (size_t i = 0; i < walk->pending.size(); i++) walk->positions[walk->pending[i]] = i;
      walk->positionsMade = true;
    }
    auto found = walk->positions.find(header);
    // Not an error: this walk may be over another kind or another module.
    if (found == walk->positions.end()) continue;
    walk->pending[found->second] = NULL;
    walk->positions.erase(found);
  }
}

/* Every construct leaves the index through here. */
void Unindex(struct constructHeader *header)
{
  // Must run while the record is still allocated, because the index key is read from its fields.
  ListedConstructs.Erase(header);
  if (RunningWalks != NULL) CrossOutOfWalks(header);
}

void IndexModuleItemList(struct defmoduleItemHeader *item)
{
  struct constructHeader *previous = NULL;
  for (struct constructHeader *header = item->firstItem; header != NULL; header = header->next) {
    ListedConstructs.Insert(header, previous);
    previous = header;
  }
}

// The whole-knowledge-base operations collect garbage only when entered
// from outside any evaluation.
inline int OutsideEvaluation()
{
  // A reset typed as a command runs with EvaluatingTopLevelCommand set, so it skips the
  // collection; a direct call from a host program with no evaluation under way performs it.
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
  // The two name strings are kept as pointers and not copied, so they must live as long as the
  // kind stays registered.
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

// Unlinks and frees the first kind with this keyword and answers FALSE if there is none. Only the
// kind record goes; constructs of that kind stay in their module lists.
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
  // Fills in the header but does not list the construct; AddConstructToModule does that. An
  // unknown kind name leaves whichModule NULL, and such a construct must not be passed to
  // AddConstructToModule, which follows that pointer. The name's use count is not raised here,
  // although DeinstallConstructHeader lowers it, so the matching increment belongs to the caller's
  // side.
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
  // The header takes ownership of the text. The size given back is computed from the string
  // length, so the buffer must have been allocated at exactly length plus one, and the new text
  // must not be the pointer already held.
  if (header->ppForm != NULL) rm(header->ppForm, strlen(header->ppForm) + 1);
  header->ppForm = ppForm;
}

void DeinstallConstructHeader(void *theConstruct)
{
  struct constructHeader *header = Header(theConstruct);
  // The name pointer stays set after its count is lowered, so call this once per construct. The
  // text pointer is cleared.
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
  // A construct of an unknown kind, or a list header without a module, has no module name to give.
  if ((item == NULL) || (item->theModule == NULL)) return NULL;
  return GetDefmoduleName(item->theModule);
}

void SetNextConstruct(void *theConstruct, void *nextConstruct)
{
  // Changes the link alone: neither the list's lastItem nor the predecessor kept in the index
  // follows. Lists chained this way need IndexAllConstructs afterwards.
  Header(theConstruct)->next = Header(nextConstruct);
}

void *GetNextConstructItem(void *theConstruct, int moduleIndex)
{
  // Given a construct, the answer is its successor and moduleIndex is ignored; NULL asks for the
  // first construct of the list that moduleIndex selects.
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

  // The old tail is recorded as predecessor, so this must come before lastItem moves. Adding A to
  // an empty list stores no predecessor and makes A both first and last; adding B then stores A,
  // links A to B and makes B the last.
  ListedConstructs.Insert(header, item->lastItem);
  if (item->lastItem == NULL) item->firstItem = header;
  else item->lastItem->next = header;
  item->lastItem = header;
  header->next = NULL;
}

// Unlinks without freeing, and leaves whichModule and the name in place. With an index entry the
// predecessor is known at once; otherwise the list is walked to find it.
void RemoveConstructFromModule(void *theConstruct)
{
  struct constructHeader *header = Header(theConstruct);
  struct defmoduleItemHeader *item = header->whichModule;
  auto *entry = (item == NULL) ? NULL : ListedConstructs.Locate(header);
  struct constructHeader *last = NULL;

  if (entry != NULL) {
    // Read the predecessor before Unindex, which erases the entry it is stored in.
    last = entry->aux;
    Unindex(header);
  } else {
    // This path bypasses Unindex, so running walks have to be told separately.
    if (RunningWalks != NULL) CrossOutOfWalks(header);
    // Not entered in the index: only the list can tell where it is.
    struct constructHeader *current = (item == NULL) ? NULL : item->firstItem;
    while ((current != NULL) && (current != header)) {
      last = current;
      current = current->next;
    }
    if (current == NULL) {
      // Reached when the construct has no list header or is missing from its list; nothing has
      // been unlinked at this point.
      VORLASystemFault("CSTRCPSR", 1, 2);
      return;
    }
  }

  // With A, B, C listed, removing B gives last = A: A now links to C, and C's stored predecessor
  // becomes A. Removing C instead moves lastItem back to B. Removing a sole construct leaves both
  // ends NULL.
  if (last == NULL) item->firstItem = header->next;
  else last->next = header->next;
  if (item->lastItem == header) item->lastItem = last;
  // Has to precede clearing header->next, which still names the successor whose stored predecessor
  // is now out of date.
  if (header->next != NULL) SetPredecessor(header->next, last);
  header->next = NULL;
}

void *FindConstructInModuleItem(struct defmoduleItemHeader *item, struct symbolHashNode *name)
{
  if ((item == NULL) || (name == NULL)) return NULL;
  bool several;
  // The index also reports whether more than one entry has this key; only then is the slower walk
  // needed to honour list order.
  struct constructHeader *found = ListedConstructs.Lookup(item, name, &several);
  if (!several) return found;
  // Two constructs of one name in one list: the list decides.
  for (struct constructHeader *header = item->firstItem; header != NULL; header = header->next) {
    if (header->name == name) return header;
  }
  return NULL;
}

void ForgetModuleItemConstructs(struct defmoduleItemHeader *item)
{
  if (item == NULL) return;
  // The list links stay as they are, so the caller can still walk the list to free it. Call this
  // before the records are freed, since each one is read here.
  for (struct constructHeader *header = item->firstItem; header != NULL; header = header->next) {
    Unindex(header);
  }
}

void ForgetAllConstructs(void)
{
  ListedConstructs.Clear();
  for (struct ConstructWalk *walk = RunningWalks; walk != NULL; walk = walk->outer) {
    // The size is kept so that a running loop simply steps over NULLs to its end.
    walk->pending.assign(walk->pending.size(), NULL);
    walk->positions.clear();
    // Marking the empty map as made stops a later deletion from rebuilding it out of the NULL
    // entries.
    walk->positionsMade = true;
  }
}

void IndexAllConstructs(void)
{
  // Starting from empty prevents double entries for constructs that were already indexed. Running
  // walks are not touched.
  ListedConstructs.Clear();
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    // A module may have no item array, or empty slots in it; both are skipped.
    if (theModule->itemsArray == NULL) continue;
    for (int i = 0; i < GetNumberOfModuleItems(); i++) {
      if (theModule->itemsArray[i] != NULL) IndexModuleItemList(theModule->itemsArray[i]);
    }
  }
}

void FreeConstructHeaderModule(struct defmoduleItemHeader *theHeader,
                               struct construct *theKind)
{
  struct constructHeader *current = theHeader->firstItem;
  while (current != NULL) {
    // The successor is fetched first because freeFunction releases the record. Unindex must also
    // come before the free. Neighbours are not relinked one by one, since the whole list is going.
    struct constructHeader *next = current->next;
    Unindex(current);
    (*theKind->freeFunction)(current);
    current = next;
  }
  // Leaves a valid empty list, to which constructs can be added again.
  theHeader->firstItem = NULL;
  theHeader->lastItem = NULL;
}

// Answers the number of modules entered, counting those with no constructs, or -1 if an
// interruptible walk was halted. With three modules the answer is 3, but a halt noticed while
// visiting the second gives -1. Constructs that an action adds to the module being walked are not
// visited in this pass.
long DoForAllConstructs(void (*action)(void *, void *), int moduleIndex, int interruptible,
                        void *userData)
{
  long moduleCount = 0L;
  struct ConstructWalk walk;
  walk.outer = RunningWalks;
  // From here on, deletions made by actions reach this walk's pending list.
  RunningWalks = &walk;

  SaveCurrentModule();
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    if (interruptible && GetHaltExecution()) {
      moduleCount = -1L;
      break;
    }
    SetCurrentModule(theModule);
    moduleCount++;

    struct defmoduleItemHeader *item =
        (struct defmoduleItemHeader *) GetModuleItem(theModule, moduleIndex);
    // The pending list is refilled for each module, so positions from the previous module would
    // point at the wrong entries and are dropped with it.
    walk.pending.clear();
    walk.positions.clear();
    walk.positionsMade = false;
    for (struct constructHeader *c = (item == NULL) ? NULL : item->firstItem; c != NULL; c = c->next) {
      walk.pending.push_back(c);
    }
    for (size_t i = 0; i < walk.pending.size(); i++) {
      // Checked before each construct, so a halt raised by one action prevents the next.
      if (interruptible && GetHaltExecution()) {
        moduleCount = -1L;
        break;
      }
      if (walk.pending[i] != NULL) (*action)(walk.pending[i], userData);
    }
    // The inner break leaves only the construct loop; this one ends the module loop, so the
    // current module is still restored below.
    if (moduleCount < 0) break;
  }
  RestoreCurrentModule();
  // The walk is a local variable, so the global pointer must let go of it before returning.
  RunningWalks = walk.outer;
  return moduleCount;
}

void OldGetConstructList(struct dataObject *result, void *(*nextFunction)(void *),
                         char *(*nameFunction)(void *))
{
  long count = 0L;
  // The first pass only counts, because the multifield's size is fixed when it is created; the
  // second pass fills it.
  for (void *item = (*nextFunction)(NULL); item != NULL; item = (*nextFunction)(item)) count++;

  struct multifield *theList = CreateMultifield(count);
  SetpType(result, MULTIFIELD);
  SetpValue(result, theList);
  result->begin = 0;
  // Bounds are inclusive and start at 0: three constructs give 0 to 2, and none gives 0 to -1, an
  // empty range.
  result->end = count - 1;

  long index = 0;
  // The index test keeps the second pass from writing beyond the multifield, whatever the next
  // function returns.
  for (void *item = (*nextFunction)(NULL); (item != NULL) && (index < count);
       item = (*nextFunction)(item)) {
    if (GetHaltExecution()) {
      // A halt replaces the partly filled list with the error value, so no caller sees half a
      // result.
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

  // Outside any evaluation an old halt is cleared so that it cannot stop this reset. Inside one it
  // is kept, and the hook loop below then runs nothing.
  if (CurrentEvaluationDepth == 0) SetHaltExecution(FALSE);

  if ((BeforeResetFunction != NULL) && ((*BeforeResetFunction)() == FALSE)) {
    ResetInProgress = FALSE;
    return;
  }

  for (struct callFunctionItem *hook = ListOfResetFunctions;
       (hook != NULL) && (!GetHaltExecution());) {
    // Fetched before the call so that a hook may remove itself. Unlike the clear loop, this one
    // stops as soon as execution is halted.
    struct callFunctionItem *next = hook->next;
    (*hook->function)();
    hook = next;
  }

  // Done even when a halt cut the hooks short, so a reset that was not cancelled ends in MAIN if
  // that module exists.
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
     walked, and code run by a definition the modules and constructs its
     parser holds. */
  if (ResetInProgress || ClearInProgress || (ConstructsInParse > 0) || (ClearReady() == FALSE)) {
    PrintErrorMessage("CONSTRCT", 1, FALSE, "Some constructs are still in use. Clear cannot continue.\n");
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
  // Stops at the first hook that answers FALSE; with no hooks the answer is TRUE. The link is read
  // after the call, so a ready hook must not remove itself while it runs.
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
  // Dropped here: a caller that must tell a failed open from an incomplete write uses
  // SaveConstructsToFile directly.
  int opened;
  return SaveConstructsToFile(fileName, &opened);
}

int SaveConstructsToFile(const char *fileName, int *opened)
{
  struct SaveFile save;
  *opened = OpenSaveFile(fileName, "w", &save);
  if (!*opened) return FALSE;

  // Remembered so that a save started while another fast save is active hands the stream back
  // afterwards.
  FILE *outerSave = GetFastSave();
  SetFastSave(save.stream);

  for (struct callFunctionItem *hook = ListOfSaveFunctions; hook != NULL; hook = hook->next) {
    // Hooks print to a logical name, not to a FILE; the fast save stream set above is where that
    // output lands.
    void (*saveHook)(const char *) = (void (*)(const char *)) hook->function;
    (*saveHook)(FastSaveName);
  }

  // Restored before the file is closed, so later output cannot go to a closed stream.
  SetFastSave(outerSave);

  if (!CloseSaveFile(&save, TRUE)) {
    IncompleteWriteMessage("CONSTRCT", 2, fileName);
    return FALSE;
  }
  return TRUE;
}

int AddResetFunction(const char *name, void (*routine)(void), int priority)
{
  // The call list function returns the head, which can change when an item is inserted by
  // priority, so the result must be stored back.
  ListOfResetFunctions = AddFunctionToCallList(name, priority, routine, ListOfResetFunctions);
  return TRUE;
}

int RemoveResetFunction(const char *name)
{
  int found;
  // The head is stored back here too, as the removed hook may have been the first; found tells
  // whether the name was listed.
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
  // The cast only fits the routine into the shared item type; ClearReady casts it back before
  // calling it and reading its answer.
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
  // Stored under the shared type in the same way; SaveConstructsToFile restores the one-argument
  // signature.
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
  // The previous routine is returned so that a caller can chain to it or put it back later.
  // Passing NULL removes the check.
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
  // Only recorded here: neither Reset nor Clear consults this flag. A clear-ready hook can read it
  // through ExecutingConstruct.
  Executing = flag;
}

int GetCompilationsWatch(void)
{
  return WatchCompilations;
}

int SetCompilationsWatch(int flag)
{
  // The old setting is returned so that a caller can switch the flag for a while and then restore
  // it.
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
