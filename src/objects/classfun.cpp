/*
 * classfun.cpp: the class table and the slot-name table, class ids and the
 * id map, the traversal marks that let several walks of the hierarchy run at
 * once, the eighteen system classes that every clear rebuilds, the scope
 * bitmaps that tell from which modules a class is visible, and the removal
 * of classes singly, with their subclasses, or all at once.
 */
#include "classfun.h"

#include <cstring>
#include <map>
#include <string>

#include "bload.h"
#include "classini.h"
#include "classcom.h"
#include "constrct.h"
#include "evaluatn.h"
#include "insfun.h"
#include "memory.h"
#include "moduldef.h"
#include "msgpass.h"
#include "prntutil.h"
#include "router.h"

extern "C" {

// Keeps classes in a hash table and in a map indexed by id, keeps shared slot names in a counted
// table, and builds and tears down classes across them. InitializeClasses must allocate the tables
// before CreateSystemClasses fills them. A live class is linked from several places: its bucket
// chain, the id map, its parents' subclass lists and its module. RemoveDefclass undoes the first
// three, and its callers here take the class out of the module beforehand. Slot names, symbols and
// scope bitmaps are reference counted, so each holder gives back what it took.
DEFCLASS **ClassTable = NULL;
SLOT_NAME **SlotNameTable = NULL;
DEFCLASS **ClassIDMap = NULL;
// One past the highest id in use, not a count of classes: ids freed in the middle leave NULL
// entries below it.
unsigned short MaxClassID = 0;
// Indexed by type code, as SlotTypes does with FLOAT, INTEGER and the others, so the fill order in
// CreateSystemClasses must follow those codes.
DEFCLASS *PrimitiveClassMap[10];
SYMBOL_HN *ISA_SYMBOL = NULL;
SYMBOL_HN *NAME_SYMBOL = NULL;
SYMBOL_HN *INITIAL_OBJECT_SYMBOL = NULL;
struct construct *DefclassConstruct = NULL;
int DefclassModuleIndex = -1;
// Both the number of walks in progress and the next mark that GetTraversalID hands out.
unsigned char TraversalIDsInUse = 0;

}  // extern "C"

namespace {

// Number of entries allocated for ClassIDMap, kept because freeing needs the size. It is a
// multiple of CLASS_ID_MAP_CHUNK, or zero with no map.
size_t ClassIDMapCapacity = 0;

// One bit per module, rounded so that a byte index of ordinal / 8 fits for ordinals up to the
// module count: 7 modules give 1 byte, 8 give 2.
size_t ScopeBytes() { return (size_t) (GetNumberOfDefmodules() / 8) + 1; }

// Replaces the scope bitmap of a class by one holding the given bytes.
void StoreScope(DEFCLASS *cls, const char *bytes, size_t size)
{
  // The new bitmap is counted before the old one is given up, so the count cannot touch zero in
  // between if both are the same bitmap.
  BITMAP_HN *scope = AddBitMap(bytes, (unsigned) size);
  IncrementBitMapCount(scope);
  if (cls->scope != NULL) DecrementBitMapCount(cls->scope);
  cls->scope = scope;
}

// TRUE when the user class can be reached by name from the current module.
int VisibleFromCurrentModule(DEFCLASS *cls)
{
  int count;
  struct defmodule *home = cls->header.whichModule->theModule;
  // The answer depends on which module is current; SetClassScope relies on this by switching
  // modules before each call.
  return FindImportedConstruct("defclass", home, ValueToString(cls->header.name), &count, TRUE,
                               NULL) != NULL;
}

// An empty array is represented by NULL, and FreeArray accepts that same pair of NULL and zero.
void *NewArray(size_t bytes) { return (bytes == 0) ? NULL : genalloc(bytes); }

// The byte count must equal the one used to allocate, which is why callers compute it from the
// count before changing that count.
void FreeArray(void *block, size_t bytes)
{
  if ((block != NULL) && (bytes != 0)) genfree(block, bytes);
}

// The dynamicDefault flag tells what defaultValue points to: a packed expression, or a single data
// object. Each goes back to its own allocator, so the flag must not change while a default is
// held.
void FreeSlotDefault(SLOT_DESC *sd)
{
  if (sd->defaultValue == NULL) return;
  if (sd->dynamicDefault) {
    ReturnPackedExpression((struct expr *) sd->defaultValue);
  } else {
    rtn_struct(dataObject, sd->defaultValue);
  }
  sd->defaultValue = NULL;
}

// Clears the id's entry and shrinks the map when the highest id goes. A lower id leaves a hole
// that AssignClassID does not refill.
void ReleaseClassID(DEFCLASS *cls)
{
  // A class that never received an id still has id 0 from NewClass; comparing the entry keeps it
  // from clearing the entry of the class that really owns id 0.
  if ((cls->id >= MaxClassID) || (ClassIDMap[cls->id] != cls)) return;
  ClassIDMap[cls->id] = NULL;
  // Releasing the top id also sweeps holes beneath it: with 20 and 21 already free, releasing 22
  // takes MaxClassID from 23 down to 20.
  if (cls->id + 1 != MaxClassID) return;
  while ((MaxClassID > 0) && (ClassIDMap[MaxClassID - 1] == NULL)) MaxClassID--;
  // Rounds up to whole chunks. If the chunk were 30, a MaxClassID of 31 would keep 60 entries, 30
  // would keep 30 and 0 none. AssignClassID depends on this, as it grows the map exactly when
  // MaxClassID reaches a multiple of the chunk.
  size_t wanted = ((MaxClassID + CLASS_ID_MAP_CHUNK - 1) / CLASS_ID_MAP_CHUNK) * CLASS_ID_MAP_CHUNK;
  if (wanted == ClassIDMapCapacity) return;
  DEFCLASS **map = (DEFCLASS **) NewArray(sizeof(DEFCLASS *) * wanted);
  // Copies the whole kept capacity rather than MaxClassID entries, so that the NULLs above
  // MaxClassID come along.
  if (wanted != 0) memcpy(map, ClassIDMap, sizeof(DEFCLASS *) * wanted);
  FreeArray(ClassIDMap, sizeof(DEFCLASS *) * ClassIDMapCapacity);
  ClassIDMap = map;
  ClassIDMapCapacity = wanted;
}

// A superclass can already be gone when a clear frees the classes of one
// module after those of another; a class still in the id map exists.
int ClassStillExists(DEFCLASS *cls)
{
  return (cls->id < MaxClassID) && (ClassIDMap[cls->id] == cls);
}

// Makes one system class below the given superclass.
DEFCLASS *AddSystemClass(const char *name, DEFCLASS *parent)
{
  DEFCLASS *sys = NewClass(AddSymbol(name));
  sys->abstract = TRUE;
  sys->reactive = FALSE;
  sys->system = TRUE;
  InstallClass(sys, TRUE);
  sys->bucket = (unsigned short) HashClass(sys->header.name);
  if (parent == NULL) {
    sys->precedence.count = 1;
    sys->precedence.classes = (DEFCLASS **) NewArray(sizeof(DEFCLASS *));
    sys->precedence.classes[0] = sys;
  } else {
    // Position -1 appends to the list.
    AddClassLink(&sys->superclasses, parent, -1);
    // With one parent, the precedence list is the class followed by the parent's complete list.
    // INTEGER gets INTEGER, NUMBER, PRIMITIVE, OBJECT: 3 from NUMBER plus 1. The parent must
    // therefore be finished first.
    sys->precedence.count = (unsigned short) (parent->precedence.count + 1);
    sys->precedence.classes =
        (DEFCLASS **) NewArray(sizeof(DEFCLASS *) * sys->precedence.count);
    sys->precedence.classes[0] = sys;
    memcpy(sys->precedence.classes + 1, parent->precedence.classes,
           sizeof(DEFCLASS *) * parent->precedence.count);
    AddClassLink(&parent->subclasses, sys, -1);
  }
  sys->nextInBucket = ClassTable[sys->bucket];
  ClassTable[sys->bucket] = sys;
  // Bit 0 alone is set, which stands for the module whose bsaveID is 0. UpdateClassScopes adds the
  // bits of later modules.
  char firstModule = 1;
  StoreScope(sys, &firstModule, 1);
  return sys;
}

// A class counts as used when it or a class anywhere below it has a nonzero busy count. The search
// stops at the first one found.
int IsClassBeingUsedWalk(DEFCLASS *cls, int depth)
{
  // The hierarchy is acyclic, so the depth bounds itself; this guard only
  // keeps a corrupted table from recursing without end.
  if (depth > 65535) return TRUE;
  if (cls->busy > 0) return TRUE;
  for (unsigned i = 0; i < cls->subclasses.count; i++) {
    if (IsClassBeingUsedWalk(cls->subclasses.classes[i], depth + 1)) return TRUE;
  }
  return FALSE;
}

}  // namespace

extern "C" {

// The id map is not made here; it stays NULL until the first AssignClassID.
void InitializeClasses(void)
{
  ClassTable = (DEFCLASS **) genalloc(sizeof(DEFCLASS *) * CLASS_TABLE_HASH_SIZE);
  for (int i = 0; i < CLASS_TABLE_HASH_SIZE; i++) ClassTable[i] = NULL;
  SlotNameTable = (SLOT_NAME **) genalloc(sizeof(SLOT_NAME *) * SLOT_NAME_TABLE_HASH_SIZE);
  for (int i = 0; i < SLOT_NAME_TABLE_HASH_SIZE; i++) SlotNameTable[i] = NULL;
}

// Works from the symbol's own bucket number instead of its text, so names sharing a symbol bucket
// also share a class bucket. The unsigned product may wrap without harm to the result's range.
unsigned HashClass(SYMBOL_HN *className)
{
  uint32_t tally = (uint32_t) className->bucket * 11329u;
  return (unsigned) (tally % CLASS_TABLE_HASH_SIZE);
}

DEFCLASS *NewClass(SYMBOL_HN *className)
{
  DEFCLASS *cls = get_struct(defclass);
  // Zeroing gives empty link lists, no slots or handlers, a zero busy count and an uninstalled
  // state. It has to precede the header setup, which it would otherwise wipe out.
  memset(cls, 0, sizeof(DEFCLASS));
  InitializeConstructHeader("defclass", cls, className);
  cls->reactive = TRUE;
  // The watch flags are taken from the global settings at creation time and reduced to 0 or 1.
  cls->watchInstances = WatchInstances ? 1 : 0;
  cls->watchSlots = WatchSlots ? 1 : 0;
  return cls;
}

// The two directions are not mirror images. Installing counts only the class name, while
// uninstalling also gives back the scope, the slots' override messages and defaults, and the
// handlers' names and actions, whose counts are taken elsewhere. The installed flag makes a
// repeated call in the same direction do nothing.
void InstallClass(DEFCLASS *cls, int set)
{
  if ((set == FALSE) && (cls->installed == 0)) return;
  if ((set != FALSE) && (cls->installed != 0)) return;
  if (set) {
    cls->installed = 1;
    IncrementSymbolCount(cls->header.name);
    return;
  }
  cls->installed = 0;
  DecrementSymbolCount(cls->header.name);
  if (cls->scope != NULL) {
    DecrementBitMapCount(cls->scope);
    cls->scope = NULL;
  }
  for (unsigned i = 0; i < cls->slotCount; i++) {
    SLOT_DESC *sd = &cls->slots[i];
    DecrementSymbolCount(sd->overrideMessage);
    if (sd->defaultValue == NULL) continue;
    // Releases what the default refers to, not its memory; FreeSlotDefault later frees the memory
    // using the same flag.
    if (sd->dynamicDefault) {
      ExpressionDeinstall((struct expr *) sd->defaultValue);
    } else {
      ValueDeinstall((DATA_OBJECT *) sd->defaultValue);
    }
  }
  for (unsigned i = 0; i < cls->handlerCount; i++) {
    HANDLER *hnd = &cls->handlers[i];
    DecrementSymbolCount(hnd->name);
    if (hnd->actions != NULL) ExpressionDeinstall(hnd->actions);
  }
}

// Pushes the class at the head of its chain without looking for a duplicate. The bucket is stored
// so that removal need not hash the name again.
void PutClassInTable(DEFCLASS *cls)
{
  cls->bucket = (unsigned short) HashClass(cls->header.name);
  cls->nextInBucket = ClassTable[cls->bucket];
  ClassTable[cls->bucket] = cls;
}

// The chain is singly linked, so the predecessor is tracked during the search. A class that is not
// in its chain is left as it was.
void RemoveClassFromTable(DEFCLASS *cls)
{
  DEFCLASS *previous = NULL;
  for (DEFCLASS *entry = ClassTable[cls->bucket]; entry != NULL; entry = entry->nextInBucket) {
    if (entry == cls) {
      if (previous == NULL) {
        ClassTable[cls->bucket] = cls->nextInBucket;
      } else {
        previous->nextInBucket = cls->nextInBucket;
      }
      cls->nextInBucket = NULL;
      return;
    }
    previous = entry;
  }
}

// Ids are handed out only at the top, so a class keeps its id while others come and go, and the
// map may contain gaps.
void AssignClassID(DEFCLASS *cls)
{
  // Zero is a multiple too, so the first call allocates the first chunk. At any other multiple the
  // map is full and needs one more chunk.
  if ((MaxClassID % CLASS_ID_MAP_CHUNK) == 0) {
    size_t grown = (size_t) MaxClassID + CLASS_ID_MAP_CHUNK;
    DEFCLASS **map = (DEFCLASS **) genalloc(sizeof(DEFCLASS *) * grown);
    if (MaxClassID != 0) memcpy(map, ClassIDMap, sizeof(DEFCLASS *) * MaxClassID);
    for (size_t i = MaxClassID; i < grown; i++) map[i] = NULL;
    FreeArray(ClassIDMap, sizeof(DEFCLASS *) * ClassIDMapCapacity);
    ClassIDMap = map;
    ClassIDMapCapacity = grown;
  }
  ClassIDMap[MaxClassID] = cls;
  cls->id = MaxClassID++;
}

// Replaces the packed array by one exactly one entry longer, so pointers into the old array become
// stale. In a list of 3, position 1 keeps entry 0, puts the class at 1 and shifts the old 1 and 2
// to 2 and 3. A negative or too large position appends.
void AddClassLink(CLASS_LINK_LIST *src, DEFCLASS *cls, int position)
{
  unsigned count = src->count;
  DEFCLASS **grown = (DEFCLASS **) genalloc(sizeof(DEFCLASS *) * (count + 1));
  unsigned at = ((position < 0) || ((unsigned) position > count)) ? count : (unsigned) position;
  for (unsigned i = 0; i < at; i++) grown[i] = src->classes[i];
  grown[at] = cls;
  for (unsigned i = at; i < count; i++) grown[i + 1] = src->classes[i];
  FreeArray(src->classes, sizeof(DEFCLASS *) * count);
  src->classes = grown;
  src->count = (unsigned short) (count + 1);
}

// Removes the first matching link and keeps the order of the rest. No match changes nothing, and
// removing the last link leaves a NULL array with count 0.
void DeleteSubclassLink(DEFCLASS *sclass, DEFCLASS *cls)
{
  CLASS_LINK_LIST *src = &sclass->subclasses;
  unsigned count = src->count;
  unsigned at;
  for (at = 0; at < count; at++) {
    if (src->classes[at] == cls) break;
  }
  if (at == count) return;
  DEFCLASS **shrunk = (DEFCLASS **) NewArray(sizeof(DEFCLASS *) * (count - 1));
  for (unsigned i = 0, j = 0; i < count; i++) {
    if (i != at) shrunk[j++] = src->classes[i];
  }
  FreeArray(src->classes, sizeof(DEFCLASS *) * count);
  src->classes = shrunk;
  src->count = (unsigned short) (count - 1);
}

// The classes themselves are not touched. Pass deleteTop as FALSE for lists embedded in a class,
// as RemoveDefclass does; TRUE also frees the list header, which must then have been allocated on
// its own.
void DeletePackedClassLinks(CLASS_LINK_LIST *plp, int deleteTop)
{
  if (plp == NULL) return;
  FreeArray(plp->classes, sizeof(DEFCLASS *) * plp->count);
  plp->classes = NULL;
  plp->count = 0;
  if (deleteTop) rtn_struct(classLinkList, plp);
}

void DeleteClassLinks(CLASS_LINK *chain)
{
  while (chain != NULL) {
    // The successor is read before the node is freed.
    CLASS_LINK *next = chain->next;
    rtn_struct(classLink, chain);
    chain = next;
  }
}

// Returns the shared entry for a slot name, making it on first use. Each call adds one use and
// must be matched by one DeleteSlotName. With usenewid the id is fixed by the caller, and an
// existing entry under another id is a system fault.
SLOT_NAME *AddSlotName(SYMBOL_HN *slotName, unsigned newid, int usenewid)
{
  unsigned bucket = HashClass(slotName) % SLOT_NAME_TABLE_HASH_SIZE;
  for (SLOT_NAME *entry = SlotNameTable[bucket]; entry != NULL; entry = entry->next) {
    // Names are compared as symbol pointers, so both sides must come from the symbol table.
    if (entry->name != slotName) continue;
    if (usenewid && (entry->id != newid)) {
      VORLASystemFault("CLASSFUN", 1, 2);
    }
    entry->useCount++;
    return entry;
  }

  SLOT_NAME *entry = get_struct(slotName);
  entry->name = slotName;
  entry->bucket = (unsigned short) bucket;
  entry->useCount = 1;
  if (usenewid) {
    entry->id = (unsigned short) newid;
  } else {
    // Takes the lowest free id: with 0, 1 and 3 in use, the new name gets 2. Each candidate costs
    // a scan of the whole table.
    unsigned candidate = 0;
    while (FindIDSlotNameHash(candidate) != NULL) candidate++;
    entry->id = (unsigned short) candidate;
  }
  entry->next = SlotNameTable[bucket];
  SlotNameTable[bucket] = entry;
  IncrementSymbolCount(slotName);
  // A slot called age gets the handler name put-age, whose symbol is counted for as long as the
  // entry lives.
  std::string putName = std::string("put-") + ValueToString(slotName);
  entry->putHandlerName = AddSymbol(putName.c_str());
  IncrementSymbolCount(entry->putHandlerName);
  entry->bsaveIndex = 0L;
  return entry;
}

// Gives back one use; only the last one unlinks the entry and releases its two symbols. NULL is
// accepted, which lets callers pass a failed lookup straight in.
void DeleteSlotName(SLOT_NAME *slotName)
{
  if (slotName == NULL) return;
  if (--slotName->useCount != 0) return;
  SLOT_NAME *previous = NULL;
  for (SLOT_NAME *entry = SlotNameTable[slotName->bucket]; entry != NULL; entry = entry->next) {
    if (entry == slotName) {
      if (previous == NULL) {
        SlotNameTable[slotName->bucket] = entry->next;
      } else {
        previous->next = entry->next;
      }
      break;
    }
    previous = entry;
  }
  DecrementSymbolCount(slotName->name);
  DecrementSymbolCount(slotName->putHandlerName);
  rtn_struct(slotName, slotName);
}

// Returns -1 for a name no entry holds; 0 is a possible id, so callers must not test for zero.
int FindSlotNameID(SYMBOL_HN *slotName)
{
  unsigned bucket = HashClass(slotName) % SLOT_NAME_TABLE_HASH_SIZE;
  for (SLOT_NAME *entry = SlotNameTable[bucket]; entry != NULL; entry = entry->next) {
    if (entry->name == slotName) return (int) entry->id;
  }
  return -1;
}

// The table is hashed by name, so finding an id means walking every chain until it turns up.
SLOT_NAME *FindIDSlotNameHash(unsigned id)
{
  for (int i = 0; i < SLOT_NAME_TABLE_HASH_SIZE; i++) {
    for (SLOT_NAME *entry = SlotNameTable[i]; entry != NULL; entry = entry->next) {
      if (entry->id == id) return entry;
    }
  }
  return NULL;
}

SYMBOL_HN *FindIDSlotName(unsigned id)
{
  SLOT_NAME *entry = FindIDSlotNameHash(id);
  return (entry != NULL) ? entry->name : NULL;
}

// Looks only at slots the class defines itself; inherited ones are found through the instance
// template instead.
SLOT_DESC *FindClassSlot(DEFCLASS *cls, SYMBOL_HN *slotName)
{
  for (unsigned i = 0; i < cls->slotCount; i++) {
    if (cls->slots[i].slotName->name == slotName) return &cls->slots[i];
  }
  return NULL;
}

void IncrementDefclassBusyCount(void *cls) { ((DEFCLASS *) cls)->busy++; }

void DecrementDefclassBusyCount(void *cls)
{
  // Returns before the pointer is used, so the class is not touched at all while a clear runs.
  if (ClearInProgress) return;
  ((DEFCLASS *) cls)->busy--;
}

int IsClassBeingUsed(DEFCLASS *cls) { return IsClassBeingUsedWalk(cls, 0); }

// Frees a class and all it owns. The order matters: the parents' links go first, counts are given
// back while slots and handlers can still be read, and the id is released just before the
// structure itself.
void RemoveDefclass(void *vclass)
{
  DEFCLASS *cls = (DEFCLASS *) vclass;

  for (unsigned i = 0; i < cls->superclasses.count; i++) {
    DEFCLASS *parent = cls->superclasses.classes[i];
    if (ClassStillExists(parent)) DeleteSubclassLink(parent, cls);
  }
  RemoveClassFromTable(cls);
  // Must precede the freeing below, since it walks the slots, defaults and handlers to give back
  // their counts.
  InstallClass(cls, FALSE);
  DeletePackedClassLinks(&cls->superclasses, FALSE);
  DeletePackedClassLinks(&cls->precedence, FALSE);
  DeletePackedClassLinks(&cls->subclasses, FALSE);

  for (unsigned i = 0; i < cls->slotCount; i++) {
    SLOT_DESC *sd = &cls->slots[i];
    FreeSlotDefault(sd);
    DeleteSlotName(sd->slotName);
    RemoveConstraint(sd->constraint);
  }
  // The template holds pointers to slot descriptors, so only the pointer array is freed. The index
  // array is addressed by slot name id, hence the extra entry: a highest id of 7 needs 8 entries.
  if (cls->templateSlotCount != 0) {
    FreeArray(cls->instanceTemplate, sizeof(SLOT_DESC *) * cls->templateSlotCount);
    FreeArray(cls->slotIndexByName, sizeof(unsigned short) * (cls->maxSlotNameId + 1u));
  }
  FreeArray(cls->slots, sizeof(SLOT_DESC) * cls->slotCount);

  for (unsigned i = 0; i < cls->handlerCount; i++) {
    HANDLER *hnd = &cls->handlers[i];
    if (hnd->actions != NULL) ReturnPackedExpression(hnd->actions);
    if (hnd->ppForm != NULL) genfree(hnd->ppForm, strlen(hnd->ppForm) + 1);
  }
  if (cls->handlerCount != 0) {
    FreeArray(cls->handlers, sizeof(HANDLER) * cls->handlerCount);
    FreeArray(cls->handlerOrder, sizeof(unsigned short) * cls->handlerCount);
  }
  SetConstructPPForm(cls, NULL);
  ReleaseClassID(cls);
  rtn_struct(defclass, cls);
}

// Deletes the subclasses depth first and then the class. A failure part way returns FALSE, but
// subclasses already removed stay removed.
int DeleteClassUAG(DEFCLASS *cls)
{
  while (cls->subclasses.count != 0) {
    // Entry 0 is taken each time because removing a child unlinks it here and moves the next one
    // up. If the count did not fall, the loop would never end, so that is treated as failure.
    unsigned before = cls->subclasses.count;
    if ((DeleteClassUAG(cls->subclasses.classes[0]) == FALSE) ||
        (cls->subclasses.count == before)) {
      return FALSE;
    }
  }
  if (IsDefclassDeletable(cls) == FALSE) return FALSE;
  RemoveConstructFromModule(cls);
  RemoveDefclass(cls);
  return TRUE;
}

int RemoveAllUserClasses(void)
{
  if (Bloaded()) return FALSE;
  // Skips only the leading run of system classes. The removal loop does not test the flag again,
  // so it relies on system classes coming before user classes in this order.
  DEFCLASS *cls = GetNextDefclass(NULL);
  while ((cls != NULL) && cls->system) cls = GetNextDefclass(cls);
  int success = TRUE;
  while (cls != NULL) {
    // The successor is fetched first because the class may be freed in this round. A class that
    // cannot be deleted is reported and the rest are still tried.
    DEFCLASS *next = GetNextDefclass(cls);
    if (IsDefclassDeletable(cls)) {
      RemoveConstructFromModule(cls);
      RemoveDefclass(cls);
    } else {
      success = FALSE;
      CantDeleteItemErrorMessage("defclass", ValueToString(cls->header.name));
    }
    cls = next;
  }
  return success;
}

int InstancesPurge(void)
{
  /* A handler that is running would lose its own class and code. */
  if ((MessageChainHead != NULL) || (CurrentCore != NULL)) return FALSE;
  DestroyAllInstances();
  int depth = CurrentEvaluationDepth;
  // An evaluation depth of 0 is lowered to -1 for the cleanup only; the saved value is put back
  // afterwards.
  if (CurrentEvaluationDepth == 0) CurrentEvaluationDepth = -1;
  CleanupInstances();
  CurrentEvaluationDepth = depth;
  return (GetGlobalNumberOfInstances() == 0) ? TRUE : FALSE;
}

// Sets or clears the bit of the class and of everything below it: id 10 is bit 2 of byte 1. The
// map must reach the byte of the highest id met. Classes with several parents may be visited
// repeatedly, with the same outcome.
void MarkBitMapSubclasses(char *map, DEFCLASS *cls, int set)
{
  if (set) {
    map[cls->id / 8] |= (char) (1 << (cls->id % 8));
  } else {
    map[cls->id / 8] &= (char) ~(1 << (cls->id % 8));
  }
  for (unsigned i = 0; i < cls->subclasses.count; i++) {
    MarkBitMapSubclasses(map, cls->subclasses.classes[i], set);
  }
}

// Hands out a mark for one walk of the hierarchy, or -1 with the evaluation error set when all are
// taken. A caller that gets -1 holds nothing and must not release.
int GetTraversalID(void)
{
  if (TraversalIDsInUse >= MAX_TRAVERSALS) {
    PrintErrorMessage("CLASSFUN", 2, FALSE, "Maximum number of simultaneous class hierarchy\n  traversals exceeded %ld.\n",
                      (long) MAX_TRAVERSALS);
    SetEvaluationError(TRUE);
    return -1;
  }
  // Marks are cleared when taken, not when released, so leftovers of an earlier walk cannot hide
  // classes. Only classes in the table are reached.
  for (int i = 0; i < CLASS_TABLE_HASH_SIZE; i++) {
    for (DEFCLASS *cls = ClassTable[i]; cls != NULL; cls = cls->nextInBucket) {
      ClearTraversalID(cls->traversalMarks, TraversalIDsInUse);
    }
  }
  // With two walks running this returns 2 and leaves the counter at 3.
  return (int) TraversalIDsInUse++;
}

// Always gives back the latest mark, so nested walks have to end in the reverse order of their
// start.
void ReleaseTraversalID(void)
{
  if (TraversalIDsInUse > 0) TraversalIDsInUse--;
}

void PrintClassName(const char *logicalName, DEFCLASS *cls, int linefeedFlag)
{
  PrintVORLA(logicalName, ClassNameText(cls).c_str());
  if (linefeedFlag) PrintVORLA(logicalName, "\n");
}

void PrintPackedClassLinks(const char *logicalName, const char *title, CLASS_LINK_LIST *plinks)
{
  PrintVORLA(logicalName, title);
  for (unsigned i = 0; i < plinks->count; i++) {
    PrintVORLA(logicalName, " ");
    PrintClassName(logicalName, plinks->classes[i], FALSE);
  }
  PrintVORLA(logicalName, "\n");
}

void ClassExistError(const char *func, const char *cname)
{
  // The message names the class first and the function second, the reverse of the parameters.
  PrintErrorMessage("CLASSFUN", 1, FALSE, "Unable to find class %s in function %s.\n", cname, func);
  SetEvaluationError(TRUE);
}

// Builds the scope from nothing by asking every module in turn. The current module is switched for
// each question and restored before the bitmap is stored.
void SetClassScope(DEFCLASS *cls)
{
  size_t size = ScopeBytes();
  std::string bytes(size, '\0');
  SaveCurrentModule();
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    SetCurrentModule(theModule);
    if (VisibleFromCurrentModule(cls)) {
      // A bsaveID of 9 sets bit 1 of byte 1.
      bytes[(size_t) theModule->bsaveID / 8] |= (char) (1 << (theModule->bsaveID % 8));
    }
  }
  RestoreCurrentModule();
  StoreScope(cls, bytes.data(), size);
}

// Extends existing scopes by the current module alone: old bits are kept and its bit is added
// where the class is visible. Other modules are not asked again, unlike in SetClassScope.
void UpdateClassScopes(void)
{
  size_t size = ScopeBytes();
  struct defmodule *current = GetCurrentModule();
  long ordinal = current->bsaveID;
  // Classes that had one scope and are seen alike from the new module get
  // one scope again (the system classes all do): it is built once.
  std::map<std::pair<BITMAP_HN *, bool>, BITMAP_HN *> rebuilt;
  for (int i = 0; i < CLASS_TABLE_HASH_SIZE; i++) {
    for (DEFCLASS *cls = ClassTable[i]; cls != NULL; cls = cls->nextInBucket) {
      bool visible = cls->system || VisibleFromCurrentModule(cls);
      // The old bitmap and the visibility together determine the new contents, so a match can
      // share the finished bitmap instead of building it again.
      auto done = rebuilt.find({cls->scope, visible});
      if (done != rebuilt.end()) {
        IncrementBitMapCount(done->second);
        if (cls->scope != NULL) DecrementBitMapCount(cls->scope);
        cls->scope = done->second;
        continue;
      }
      BITMAP_HN *oldScope = cls->scope;
      std::string bytes(size, '\0');
      if (cls->scope != NULL) {
        size_t old = cls->scope->size;
        // Going from 7 to 8 modules lengthens the map from 1 byte to 2. Copying the smaller size
        // avoids overrunning either one, and added bytes stay zero.
        memcpy(bytes.data(), cls->scope->contents, (old < size) ? old : size);
      }
      if (visible) bytes[(size_t) ordinal / 8] |= (char) (1 << (ordinal % 8));
      StoreScope(cls, bytes.data(), size);
      rebuilt[{oldScope, visible}] = cls->scope;
    }
  }
}

void CreateSystemClasses(void)
{
  // These two names are created under fixed ids, so that they can later be found by ISA_ID and
  // NAME_ID.
  AddSlotName(ISA_SYMBOL, ISA_ID, TRUE);
  AddSlotName(NAME_SYMBOL, NAME_ID, TRUE);

  // Each parent has to exist before its children, because AddSystemClass copies the parent's
  // finished precedence list.
  DEFCLASS *object = AddSystemClass("OBJECT", NULL);
  DEFCLASS *primitive = AddSystemClass("PRIMITIVE", object);
  DEFCLASS *user = AddSystemClass("USER", object);
  DEFCLASS *number = AddSystemClass("NUMBER", primitive);
  DEFCLASS *integer = AddSystemClass("INTEGER", number);
  DEFCLASS *flt = AddSystemClass("FLOAT", number);
  DEFCLASS *lexeme = AddSystemClass("LEXEME", primitive);
  DEFCLASS *symbol = AddSystemClass("SYMBOL", lexeme);
  DEFCLASS *str = AddSystemClass("STRING", lexeme);
  DEFCLASS *multifield = AddSystemClass("MULTIFIELD", primitive);
  DEFCLASS *address = AddSystemClass("ADDRESS", primitive);
  DEFCLASS *externalAddress = AddSystemClass("EXTERNAL-ADDRESS", address);
  DEFCLASS *factAddress = AddSystemClass("FACT-ADDRESS", address);
  DEFCLASS *instance = AddSystemClass("INSTANCE", primitive);
  DEFCLASS *instanceAddress = AddSystemClass("INSTANCE-ADDRESS", instance);
  DEFCLASS *instanceName = AddSystemClass("INSTANCE-NAME", instance);
  DEFCLASS *fuzzyValue = AddSystemClass("FUZZY-VALUE", primitive);
  DEFCLASS *initialObject = AddSystemClass("INITIAL-OBJECT", user);

  // INSTANCE-ADDRESS gets a second parent by hand. Its precedence was INSTANCE-ADDRESS, INSTANCE,
  // PRIMITIVE, OBJECT; inserting at 2 puts ADDRESS between INSTANCE and PRIMITIVE, so both parents
  // precede their common ancestor. The three links must agree.
  AddClassLink(&instanceAddress->superclasses, address, -1);
  AddClassLink(&instanceAddress->precedence, address, 2);
  AddClassLink(&address->subclasses, instanceAddress, -1);
  initialObject->abstract = FALSE;
  initialObject->reactive = TRUE;

  // The position in this array becomes the index in PrimitiveClassMap, so entries cannot be
  // reordered freely.
  DEFCLASS *primitives[10] = {flt,             integer,     symbol,        str,
                              multifield,      externalAddress, factAddress, instanceAddress,
                              instanceName,    fuzzyValue};
  for (int i = 0; i < 10; i++) {
    PrimitiveClassMap[i] = primitives[i];
    AddConstructToModule(primitives[i]);
  }
  DEFCLASS *others[8] = {object, primitive, number, lexeme, address, instance, user, initialObject};
  for (DEFCLASS *cls : others) AddConstructToModule(cls);

  // Ids follow the order in which the module lists its classes, not the order of creation above.
  for (DEFCLASS *cls = GetNextDefclass(NULL); cls != NULL; cls = GetNextDefclass(cls)) {
    AssignClassID(cls);
  }
}

void InstallClassTables(DEFCLASS **classTable, SLOT_NAME **slotNameTable, DEFCLASS **classIDMap,
                        unsigned maxClassID)
{
  // The tables made at start-up stay reachable with the classes in them.
  [[maybe_unused]] static DEFCLASS **startupClassTable = NULL;
  [[maybe_unused]] static SLOT_NAME **startupSlotNameTable = NULL;
  [[maybe_unused]] static DEFCLASS **startupIDMap = NULL;
  if (startupClassTable == NULL) {
    startupClassTable = ClassTable;
    startupSlotNameTable = SlotNameTable;
    startupIDMap = ClassIDMap;
  } else {
    // From the second call on, the current id map is a copy made here and can be freed, unlike the
    // other two tables, which the caller supplied.
    FreeArray(ClassIDMap, sizeof(DEFCLASS *) * ClassIDMapCapacity);
  }
  ClassTable = classTable;
  SlotNameTable = slotNameTable;
  // Whole chunks again, as AssignClassID expects; entries beyond maxClassID are set to NULL.
  size_t capacity = ((maxClassID + CLASS_ID_MAP_CHUNK - 1) / CLASS_ID_MAP_CHUNK) * CLASS_ID_MAP_CHUNK;
  ClassIDMap = (DEFCLASS **) NewArray(sizeof(DEFCLASS *) * capacity);
  for (size_t i = 0; i < capacity; i++) ClassIDMap[i] = (i < maxClassID) ? classIDMap[i] : NULL;
  ClassIDMapCapacity = capacity;
  MaxClassID = (unsigned short) maxClassID;
}

void *AllocateDefclassModule(void)
{
  DEFCLASS_MODULE *item = get_struct(defclassModule);
  item->header.theModule = NULL;
  item->header.firstItem = NULL;
  item->header.lastItem = NULL;
  return item;
}

void ReturnDefclassModule(struct defmodule *theModule, void *theItem)
{
  (void) theModule;
  DEFCLASS_MODULE *item = (DEFCLASS_MODULE *) theItem;
  FreeConstructHeaderModule(&item->header, DefclassConstruct);
  // Gives back a use of the two fixed names; once an entry is gone, the lookup yields NULL and the
  // call does nothing.
  DeleteSlotName(FindIDSlotNameHash(ISA_ID));
  DeleteSlotName(FindIDSlotNameHash(NAME_ID));
  rtn_struct(defclassModule, item);
}

}  // extern "C"

std::string ClassNameText(DEFCLASS *cls)
{
  std::string text;
  // System classes print bare from everywhere. A user class CAR of module B reads B::CAR from
  // another module and CAR inside B. A class not yet placed in a module is printed bare as well.
  if ((cls->header.whichModule != NULL) && (cls->header.whichModule->theModule != GetCurrentModule()) &&
      (cls->system == 0)) {
    text += GetDefmoduleName(cls->header.whichModule->theModule);
    text += "::";
  }
  return text + ValueToString(cls->header.name);
}
