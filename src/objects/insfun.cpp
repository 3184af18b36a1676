/*
 * insfun.cpp: instance records and the instance table. Instances of one
 * name share a bucket and lie next to each other in its chain; every
 * instance is also on its class's list and on the global list in creation
 * order. A deleted instance that is still referred to waits on the garbage
 * list. Every slot value is stored through DirectPutSlotValue, which keeps
 * reference counts, the "slots" trace, the basis copy of the rule network
 * and the report of reactive changes.
 */
#include "insfun.h"

#include <cstring>

#include "argacces.h"
#include "classcom.h"
#include "classfun.h"
#include "cstrnchk.h"
#include "drive.h"
#include "evaluatn.h"
#include "insmngr.h"
#include "memory.h"
#include "moduldef.h"
#include "msgcom.h"
#include "msgfun.h"
#include "msgpass.h"
#include "multifld.h"
#include "objrtmch.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

extern "C" {

// Keeps the instance records, their slots and the hash table that finds them by name. A lookup
// goes from a name to its run in one bucket chain, then chooses by module and scope. Slot writes
// pass from PutSlotValue, which checks, to DirectPutSlotValue, which stores and tells the rule
// network. A record goes in stages: RemoveInstanceData gives up its slots, and CleanupInstances
// frees it once nothing holds it and evaluation is back at a shallower depth.
// InitializeInstanceTable must run before any lookup, and InstanceLinked and InstanceUnlinked must
// be told of records entering and leaving the table.
struct patternEntityRecord InstanceInfo = {
    {INSTANCE_ADDRESS, 0, 0, 0, PrintInstanceBracketForm, PrintInstanceAddressForm, NULL, NULL,
     NULL, DecrementInstanceCount, IncrementInstanceCount, NULL, NULL, NULL, NULL},
    ReleaseInstanceBasis,
    RetainInstanceBasis,
    AssertInstanceEntity};

// A placeholder for an instance address with no instance behind it. It is marked garbage, so
// CheckInstance turns it down, and its name is null, which printing code has to allow for.
INSTANCE_RECORD DummyInstance;
INSTANCE_RECORD **InstanceTable = NULL;
namespace {
// HashInstance reads this size both as the modulus and to tell which hash is in force, so it must
// change together with the table.
size_t InstanceTableSize = INSTANCE_TABLE_HASH_SIZE;
size_t InstancesInTable = 0;
}  // namespace
INSTANCE_RECORD *InstanceList = NULL;
INSTANCE_RECORD *InstanceListBottom = NULL;
long GlobalNumberOfInstances = 0;
int ChangesToInstances = FALSE;
IGARBAGE *InstanceGarbageList = NULL;
// While this is set, CleanupInstances frees nothing, so links of deleted records can still be
// followed.
int MaintainGarbageInstances = FALSE;
int WithinInit = FALSE;
int MkInsMsgPass = TRUE;

}  // extern "C"

// Decides whether a walk of the garbage list is due at the current depth; its count of entries
// must go down with each entry freed.
GarbageWalkPace InstanceGarbagePace;

namespace {

struct defmodule *ClassModule(DEFCLASS *cls) { return cls->header.whichModule->theModule; }

// Gives up the reference a slot holds. A multifield is a copy made for the slot, so it also goes
// onto the multifield list; an atom is only counted down.
void ReleaseSlotValue(int type, void *value)
{
  if (type == MULTIFIELD) {
    MultifieldDeinstall(value);
    AddToMultifieldList(value);
  } else {
    AtomDeinstall(type, value);
  }
}

// The run of instances of one name begins at the first of that name in its
// bucket chain.
INSTANCE_RECORD *FirstOfName(SYMBOL_HN *name)
{
  for (INSTANCE_RECORD *ins = InstanceTable[HashInstance(name)]; ins != NULL; ins = ins->nxtHash) {
    if (ins->name == name) return ins;
  }
  return NULL;
}

// Searches the imports of theModule depth first for an instance with the name of first whose class
// belongs to the imported module and is in scope from currentModule. The visited flag ends cycles
// of imports, so the caller must clear the flags beforehand. A module whose imports gave nothing
// falls back to an instance of a system class, whichever module that class is in.
INSTANCE_RECORD *SearchImportedModulesForInstance(struct defmodule *theModule,
                                                  struct defmodule *currentModule,
                                                  INSTANCE_RECORD *first)
{
  if (theModule->visitedFlag) return NULL;
  MarkModuleVisited(theModule);
  for (struct portItem *item = theModule->importList; item != NULL; item = item->next) {
    struct defmodule *source = FindDefmodule(ValueToString(item->moduleName));
    if (source == NULL) continue;
    for (INSTANCE_RECORD *ins = first; (ins != NULL) && (ins->name == first->name); ins = ins->nxtHash) {
      if ((ClassModule(ins->cls) == source) && DefclassInScope(ins->cls, currentModule)) return ins;
    }
    INSTANCE_RECORD *found = SearchImportedModulesForInstance(source, currentModule, first);
    if (found != NULL) return found;
  }
  for (INSTANCE_RECORD *ins = first; (ins != NULL) && (ins->name == first->name); ins = ins->nxtHash) {
    if (ins->cls->system) return ins;
  }
  return NULL;
}

// Tells the network about the instances of cls, then goes down to the subclasses. A class takes
// part only if its template holds this very descriptor: one that redefines the slot has a
// different descriptor, so its instances are skipped while its subclasses are still visited. The
// traversal mark stops a second report where inheritance paths meet.
void PropagateSharedSlotChange(int traversal, DEFCLASS *cls, SLOT_DESC *sd)
{
  if (TestTraversalID(cls->traversalMarks, traversal)) return;
  SetTraversalID(cls->traversalMarks, traversal);
  unsigned id = sd->slotName->id;
  if ((id <= cls->maxSlotNameId) && (cls->slotIndexByName != NULL) && (cls->slotIndexByName[id] != 0) &&
      (cls->instanceTemplate[cls->slotIndexByName[id] - 1] == sd)) {
    for (INSTANCE_RECORD *ins = cls->firstInstance; ins != NULL; ins = ins->nxtClass) {
      ObjectNetworkAction(OBJECT_MODIFY, ins, (int) id);
    }
  }
  for (unsigned i = 0; i < cls->subclasses.count; i++) {
    PropagateSharedSlotChange(traversal, cls->subclasses.classes[i], sd);
  }
}

}  // namespace

extern "C" {

// Counts holders of the address; CleanupInstances keeps a record for as long as busy is not 0.
void IncrementInstanceCount(void *ins) { ((INSTANCE_RECORD *) ins)->busy++; }

void DecrementInstanceCount(void *ins) { ((INSTANCE_RECORD *) ins)->busy--; }

void InitializeInstanceTable(void)
{
  InstanceTable = (INSTANCE_RECORD **) genalloc(sizeof(INSTANCE_RECORD *) * INSTANCE_TABLE_HASH_SIZE);
  for (int i = 0; i < INSTANCE_TABLE_HASH_SIZE; i++) InstanceTable[i] = NULL;
  memset(&DummyInstance, 0, sizeof(DummyInstance));
  DummyInstance.header.theInfo = &InstanceInfo;
  DummyInstance.garbage = 1;
}

/* The table of the starting size hashes the name's atom bucket; a grown
   one the full-width hash of the name, since atom buckets stop at 1013. */
size_t HashInstance(SYMBOL_HN *cname)
{
  if (InstanceTableSize != INSTANCE_TABLE_HASH_SIZE)
    return HashWide(SymbolWideHash(cname), InstanceTableSize);
  uint32_t tally = (uint32_t) cname->bucket * 11329u;
  return (size_t) (tally % INSTANCE_TABLE_HASH_SIZE);
}

/* Doubling keeps each run of instances of one name together and in its
   order: the chains are moved record by record to the ends of the new
   ones. */
void InstanceLinked(void)
{
  // The caller must have linked the new record into its chain already, because a doubling moves
  // just what the chains hold. The table grows when there are more records than buckets: with 8
  // buckets, the ninth record brings 16.
  if (++InstancesInTable <= InstanceTableSize) return;
  INSTANCE_RECORD **old = InstanceTable;
  size_t oldSize = InstanceTableSize;
  // The size changes before any record is moved, since HashInstance works from it and must give
  // slots of the new table.
  InstanceTableSize *= 2;
  InstanceTable = (INSTANCE_RECORD **) genalloc(sizeof(INSTANCE_RECORD *) * InstanceTableSize);
  // With the last record of each new chain at hand, appending needs no walk. Inserting at the head
  // would turn each run around, and lookups return the first match.
  INSTANCE_RECORD **tails = (INSTANCE_RECORD **) genalloc(sizeof(INSTANCE_RECORD *) * InstanceTableSize);
  for (size_t i = 0; i < InstanceTableSize; i++) InstanceTable[i] = tails[i] = NULL;
  for (size_t i = 0; i < oldSize; i++) {
    INSTANCE_RECORD *ins = old[i];
    while (ins != NULL) {
      // The next record is fetched before the links are rewritten; after that nxtHash no longer
      // leads along the old chain.
      INSTANCE_RECORD *next = ins->nxtHash;
      size_t slot = HashInstance(ins->name);
      ins->hashTableIndex = slot;
      ins->prvHash = tails[slot];
      ins->nxtHash = NULL;
      if (tails[slot] == NULL)
        InstanceTable[slot] = ins;
      else
        tails[slot]->nxtHash = ins;
      tails[slot] = ins;
      ins = next;
    }
  }
  genfree(tails, sizeof(INSTANCE_RECORD *) * InstanceTableSize);
  genfree(old, sizeof(INSTANCE_RECORD *) * oldSize);
}

void InstanceUnlinked(void) { InstancesInTable--; }

long GetGlobalNumberOfInstances(void) { return GlobalNumberOfInstances; }

// A plain name is looked up in the current module alone. A name with the separator at position 1
// is searched in the current module and then its imports. A name with a module before the
// separator is searched in that module, with scope still judged from the current one. An unknown
// module gives NULL without a message.
INSTANCE_RECORD *FindInstanceBySymbol(SYMBOL_HN *moduleAndInstanceName)
{
  const char *text = ValueToString(moduleAndInstanceName);
  size_t separator = FindModuleSeparator(text);
  struct defmodule *current = GetCurrentModule();
  if (separator == 0) return FindInstanceInModule(moduleAndInstanceName, current, current, FALSE);
  SYMBOL_HN *bare = ExtractConstructName(separator, text);
  if (bare == NULL) return NULL;
  if (separator == 1) return FindInstanceInModule(bare, current, current, TRUE);
  SYMBOL_HN *moduleName = ExtractModuleName(separator, text);
  struct defmodule *theModule = (moduleName != NULL) ? FindDefmodule(ValueToString(moduleName)) : NULL;
  if (theModule == NULL) return NULL;
  return FindInstanceInModule(bare, theModule, current, FALSE);
}

INSTANCE_RECORD *FindInstanceInModule(SYMBOL_HN *instanceName, struct defmodule *theModule,
                                      struct defmodule *currentModule, int searchImports)
{
  INSTANCE_RECORD *first = FirstOfName(instanceName);
  if (first == NULL) return NULL;
  // The loop ends at the first other name, which is right only because records of one name lie
  // next to each other.
  for (INSTANCE_RECORD *ins = first; (ins != NULL) && (ins->name == instanceName); ins = ins->nxtHash) {
    if ((ClassModule(ins->cls) == theModule) && DefclassInScope(ins->cls, currentModule)) return ins;
  }
  if (!searchImports) return NULL;
  // The flags are cleared before the search so that no old mark hides a module, and after it so
  // that none is left for the next user.
  MarkModulesAsUnvisited();
  INSTANCE_RECORD *found = SearchImportedModulesForInstance(theModule, currentModule, first);
  MarkModulesAsUnvisited();
  return found;
}

// Gives the slot's position in the class's template, or -1 if the class has no such slot. The
// table stores the position plus 1 so that 0 can mean absent: an entry of 3 is position 2. The id
// is compared with maxSlotNameId first because the table ends there.
int FindInstanceTemplateSlot(DEFCLASS *cls, SYMBOL_HN *sname)
{
  int id = FindSlotNameID(sname);
  if ((id < 0) || ((unsigned) id > cls->maxSlotNameId) || (cls->slotIndexByName == NULL)) return -1;
  unsigned short entry = cls->slotIndexByName[id];
  return (entry == 0) ? -1 : (int) entry - 1;
}

// slotAddresses runs parallel to the class's template, so the template position serves as its
// index for local and shared slots alike.
INSTANCE_SLOT *FindInstanceSlot(INSTANCE_RECORD *ins, SYMBOL_HN *sname)
{
  int position = FindInstanceTemplateSlot(ins->cls, sname);
  return (position == -1) ? NULL : ins->slotAddresses[position];
}

// With mfp 0 and a single expression the value is kept as it comes, so a single field stays one;
// otherwise the values are gathered into one multifield. No expression gives the empty multifield,
// begin 0 and end -1. The result follows the global error flag, so an error already standing on
// entry also gives FALSE.
int EvaluateAndStoreInDataObject(int mfp, struct expr *theExp, DATA_OBJECT *val)
{
  val->type = MULTIFIELD;
  val->begin = 0;
  val->end = -1;
  if (theExp == NULL) {
    val->value = CreateMultifield(0L);
    return TRUE;
  }
  if ((mfp == 0) && (theExp->nextArg == NULL)) {
    EvaluateExpression(theExp, val);
  } else {
    StoreInMultifield(val, theExp, TRUE);
  }
  return EvaluationError ? FALSE : TRUE;
}

// Refuses a multifield for a single-field slot and a void value in any case, but tests constraints
// only while dynamic checking is on. Each refusal prints its message and sets the evaluation
// error, so the caller has only to pass FALSE on. ins may be null; the message then names the
// class.
int ValidSlotValue(DATA_OBJECT *val, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand)
{
  if ((GetpType(val) == MULTIFIELD) && (sd->multiple == 0)) {
    std::string value = DataObjectText(val);
    PrintErrorMessage("INSFUN", 7, FALSE, "%s illegal for single-field %s.\n", value.c_str(),
                      SlotText(sd, ins, theCommand).c_str());
    SetEvaluationError(TRUE);
    return FALSE;
  }
  if (GetpType(val) == RVOID) {
    PrintErrorMessage("INSFUN", 8, FALSE, "Void function illegal value for %s.\n",
                      SlotText(sd, ins, theCommand).c_str());
    SetEvaluationError(TRUE);
    return FALSE;
  }
  if (GetDynamicConstraintChecking()) {
    int violation = ConstraintCheckDataObject(val, sd->constraint);
    if (violation != NO_VIOLATION) {
      std::string value = DataObjectText(val);
      std::string slot = SlotText(sd, ins, theCommand);
      PrintErrorMessage("CSTRNCHK", 1, FALSE, "%s for %s%s", value.c_str(), slot.c_str(),
                        ConstraintViolationText(NULL, FALSE, 0, NULL, 0, violation, sd->constraint).c_str());
      SetEvaluationError(TRUE);
      return FALSE;
    }
  }
  return TRUE;
}

// The checked way to set a slot. Code that calls DirectPutSlotValue itself must make sure the
// value suits the slot.
int PutSlotValue(INSTANCE_RECORD *ins, INSTANCE_SLOT *sp, DATA_OBJECT *val, const char *theCommand)
{
  if (ValidSlotValue(val, sp->desc, ins, theCommand) == FALSE) return FALSE;
  return DirectPutSlotValue(ins, sp, val);
}

int DirectPutSlotValue(INSTANCE_RECORD *ins, INSTANCE_SLOT *sp, DATA_OBJECT *val)
{
  if (val == NULL) {
    VORLASystemFault("INSFUN", 1, 2);
  }
  SLOT_DESC *sd = sp->desc;
  // A slot must not change under the matcher, so the write is refused before anything is touched.
  // A shared slot counts even when this instance's class is not reactive, since another class that
  // holds the slot may be.
  if (JoinOperationInProgress && sd->reactive && (ins->cls->reactive || sd->shared)) {
    PrintErrorMessage("INSFUN", 5, FALSE, "Cannot modify reactive instance slots while\n  pattern-matching is in process.\n");
    SetEvaluationError(TRUE);
    return FALSE;
  }
  // basisSlots exists while the network retains the instance. A null value there means the slot
  // has not changed since, so only the first write copies the old value and later ones leave it
  // alone. The copy takes its own reference before the slot gives up its reference below.
  if (ins->basisSlots != NULL) {
    INSTANCE_SLOT *basis = &ins->basisSlots[ins->cls->slotIndexByName[sd->slotName->id] - 1];
    if (basis->value == NULL) {
      basis->type = sp->type;
      basis->value = sp->value;
      if (basis->type == MULTIFIELD) {
        MultifieldInstall(basis->value);
      } else {
        AtomInstall(basis->type, basis->value);
      }
    }
  }
  if (sd->multiple) {
    if (sp->value != NULL) {
      MultifieldDeinstall(sp->value);
      AddToMultifieldList(sp->value);
    }
    sp->type = MULTIFIELD;
    struct multifield *stored;
    if (GetpType(val) == MULTIFIELD) {
      // The slot gets its own copy of the range, starting at 0: begin 2 and end 4 give three
      // fields, moved to 0, 1 and 2. The empty range 0 to -1 gives a count of 0.
      long count = val->end - val->begin + 1;
      stored = CreateMultifield2(count);
      for (long i = 0; i < count; i++) {
        SetMFType(stored, i, GetMFType(val->value, val->begin + i));
        SetMFValue(stored, i, GetMFValue(val->value, val->begin + i));
      }
    } else {
      // A single value put into a multislot becomes a multifield of one field, so a multislot
      // holds a multifield after any write.
      stored = CreateMultifield2(1L);
      SetMFType(stored, 0, GetpType(val));
      SetMFValue(stored, 0, GetpValue(val));
    }
    sp->value = stored;
    MultifieldInstall(stored);
  } else {
    if (sp->value != NULL) AtomDeinstall(sp->type, sp->value);
    sp->type = (unsigned) GetpType(val);
    sp->value = GetpValue(val);
    AtomInstall(sp->type, sp->value);
  }
  if (ins->cls->watchSlots) {
    PrintVORLA(WTRACE, sd->shared ? "::= shared slot " : "::= local slot ");
    PrintVORLA(WTRACE, ValueToString(sd->slotName->name));
    PrintVORLA(WTRACE, " in instance ");
    PrintVORLA(WTRACE, ValueToString(ins->name));
    PrintVORLA(WTRACE, " <- ");
    if (sp->type == MULTIFIELD) {
      PrintMultifield(WTRACE, sp->value, 0, GetMFLength(sp->value) - 1, TRUE);
    } else {
      PrintAtom(WTRACE, (int) sp->type, sp->value);
    }
    PrintVORLA(WTRACE, "\n");
  }
  ChangesToInstances = TRUE;
  // The network hears of the change only now that the new value is in the slot. This must stay
  // after the store.
  if (ins->cls->reactive && sd->reactive) {
    if (!sd->shared) {
      ObjectNetworkAction(OBJECT_MODIFY, ins, (int) sd->slotName->id);
    } else {
      int traversal = GetTraversalID();
      if (traversal == -1) {
        PrintErrorMessage("INSFUN", 6, FALSE, "Unable to pattern-match on shared slot %s in class %s.\n",
                          ValueToString(sd->slotName->name), ValueToString(sd->owner->header.name));
      } else {
        // A shared slot changes for all its holders at once, so the walk starts at the class that
        // owns the slot and not at the class of ins.
        PropagateSharedSlotChange(traversal, sd->owner, sd);
        ReleaseTraversalID();
      }
    }
  }
  return TRUE;
}

// Evaluates the first argument of the running call, which must have one, and finds its instance:
// an address directly, a symbol or instance name by lookup. NULL comes back only after a message
// and with the evaluation error set.
INSTANCE_RECORD *CheckInstance(const char *func)
{
  DATA_OBJECT temp;
  EvaluateExpression(CurrentExpression->argList, &temp);
  if (GetType(temp) == INSTANCE_ADDRESS) {
    INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetValue(temp);
    if (ins->garbage) {
      StaleInstanceAddress(func);
      SetEvaluationError(TRUE);
      return NULL;
    }
    return ins;
  }
  if ((GetType(temp) == INSTANCE_NAME) || (GetType(temp) == SYMBOL)) {
    INSTANCE_RECORD *ins = FindInstanceBySymbol((SYMBOL_HN *) GetValue(temp));
    if (ins == NULL) NoInstanceError(DOToString(temp), func);
    return ins;
  }
  PrintErrorMessage("INSFUN", 1, FALSE, "Expected a valid instance in function %s.\n", func);
  SetEvaluationError(TRUE);
  return NULL;
}

void NoInstanceError(const char *iname, const char *func)
{
  PrintErrorMessage("INSFUN", 2, FALSE, "No such instance %s in function %s.\n", iname, func);
  SetEvaluationError(TRUE);
}

void SlotExistError(const char *sname, const char *func)
{
  PrintErrorMessage("INSFUN", 3, FALSE, "No such slot %s in function %s.\n", sname, func);
  SetEvaluationError(TRUE);
}

// Only prints, unlike NoInstanceError and SlotExistError; the caller sets the evaluation error
// itself, as CheckInstance does.
void StaleInstanceAddress(const char *func)
{
  PrintErrorMessage("INSFUN", 4, FALSE, "Invalid instance-address in function %s.\n", func);
}

int GetInstancesChanged(void) { return ChangesToInstances; }

void SetInstancesChanged(int changed) { ChangesToInstances = changed; }

void PrintSlot(const char *logicalName, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand)
{
  PrintVORLA(logicalName, SlotText(sd, ins, theCommand).c_str());
}

void PrintInstanceNameAndClass(const char *logicalName, INSTANCE_RECORD *ins, int linefeedFlag)
{
  PrintVORLA(logicalName, InstanceNameAndClassText(ins).c_str());
  if (linefeedFlag) PrintVORLA(logicalName, "\n");
}

// Releases the slot values and arrays but keeps the record, its name and its class pointer, which
// printing and later cleanup still read. A slot address that points into its descriptor is shared,
// and that value goes only with the last holder: at a sharedCount of 2, the first removal leaves
// it in place.
void RemoveInstanceData(INSTANCE_RECORD *ins)
{
  DecrementDefclassBusyCount(ins->cls);
  for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    if (sp == &sp->desc->sharedValue) {
      if ((--sp->desc->sharedCount == 0) && (sp->value != NULL)) {
        ReleaseSlotValue((int) sp->type, sp->value);
        sp->value = NULL;
      }
    } else if (sp->value != NULL) {
      ReleaseSlotValue((int) sp->type, sp->value);
      sp->value = NULL;
    }
  }
  if (ins->cls->templateSlotCount != 0) {
    genfree(ins->slotAddresses, sizeof(INSTANCE_SLOT *) * ins->cls->templateSlotCount);
    if (ins->cls->localSlotCount != 0) genfree(ins->slots, sizeof(INSTANCE_SLOT) * ins->cls->localSlotCount);
  }
  ins->slotAddresses = NULL;
  ins->slots = NULL;
}

void CleanupInstances(void)
{
  if (MaintainGarbageInstances || !InstanceGarbagePace.Due(CurrentEvaluationDepth)) return;
  IGARBAGE *previous = NULL;
  IGARBAGE *entry = InstanceGarbageList;
  while (entry != NULL) {
    INSTANCE_RECORD *ins = entry->ins;
    // A record is freed when no one holds its address, it was made deeper than the current level,
    // and the network has let it go. A record of depth 3 stays at level 3 and goes at level 2.
    if ((ins->busy == 0) && (ins->depth > CurrentEvaluationDepth) && (ins->header.busyCount == 0)) {
      EphemeralItemCount -= 2;
      EphemeralItemSize -= 77;
      // The name is held until now because a stale instance is still printed with it.
      DecrementSymbolCount(ins->name);
      rtn_struct(instance, ins);
      // The following entry is read before this one is given back, and previous stays put, so the
      // chain remains whole when several entries in a row are freed.
      IGARBAGE *next = entry->next;
      if (previous == NULL) {
        InstanceGarbageList = next;
      } else {
        previous->next = next;
      }
      rtn_struct(igarbage, entry);
      InstanceGarbagePace.entries--;
      entry = next;
    } else {
      previous = entry;
      entry = entry->next;
    }
  }
  InstanceGarbagePace.Walked(CurrentEvaluationDepth);
}

void DestroyAllInstances(void)
{
  SaveCurrentModule();
  int oldMaintain = MaintainGarbageInstances;
  // Deleted records must outlast the loop, which reads nxtList from an instance after its delete
  // message.
  MaintainGarbageInstances = TRUE;
  INSTANCE_RECORD *ins = InstanceList;
  while (ins != NULL) {
    // The delete message runs with the module of the instance's class as the current one; the
    // caller's module comes back at the end.
    SetCurrentModule(ins->cls->header.whichModule->theModule);
    DirectMessage(DELETE_SYMBOL, ins, NULL, NULL);
    // Handlers run by the message may delete further instances, so records already marked garbage
    // are skipped and get no second message.
    ins = ins->nxtList;
    while ((ins != NULL) && ins->garbage) ins = ins->nxtList;
  }
  MaintainGarbageInstances = oldMaintain;
  RestoreCurrentModule();
}

void PrintInstanceBracketForm(const char *logicalName, void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  if (ins->garbage) {
    PrintVORLA(logicalName, "<stale instance [");
    // The name can be null here: DummyInstance is cleared to zero and marked garbage, so it takes
    // this branch.
    PrintVORLA(logicalName, (ins->name != NULL) ? ValueToString(ins->name) : "");
    PrintVORLA(logicalName, "]>");
    return;
  }
  PrintVORLA(logicalName, "[");
  PrintVORLA(logicalName, ValueToString(GetFullInstanceName(ins)));
  PrintVORLA(logicalName, "]");
}

void PrintInstanceAddressForm(const char *logicalName, void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  // This setting wins over AddressesToStrings: an instance is written as a bracketed name without
  // quotes. In both branches DummyInstance is tested before anything reads the name, which it does
  // not have.
  if (InstanceAddressesToNames) {
    if (ins == &DummyInstance) {
      PrintVORLA(logicalName, "\"<Dummy Instance>\"");
    } else {
      PrintVORLA(logicalName, "[");
      PrintVORLA(logicalName, ValueToString(GetFullInstanceName(ins)));
      PrintVORLA(logicalName, "]");
    }
    return;
  }
  if (AddressesToStrings) PrintVORLA(logicalName, "\"");
  if (ins == &DummyInstance) {
    PrintVORLA(logicalName, "<Dummy Instance>");
  } else if (ins->garbage) {
    PrintVORLA(logicalName, "<Stale Instance-");
    PrintVORLA(logicalName, ValueToString(ins->name));
    PrintVORLA(logicalName, ">");
  } else {
    PrintVORLA(logicalName, "<Instance-");
    PrintVORLA(logicalName, ValueToString(GetFullInstanceName(ins)));
    PrintVORLA(logicalName, ">");
  }
  if (AddressesToStrings) PrintVORLA(logicalName, "\"");
}

// The first holder gets an array with one empty entry per template slot, which DirectPutSlotValue
// fills as slots change; later holders only raise the count. The test for 0 must therefore come
// before the increment.
void RetainInstanceBasis(void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  if ((ins->header.busyCount == 0) && (ins->cls->templateSlotCount != 0)) {
    ins->basisSlots = (INSTANCE_SLOT *) genalloc(sizeof(INSTANCE_SLOT) * ins->cls->templateSlotCount);
    for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
      ins->basisSlots[i].desc = ins->slotAddresses[i]->desc;
      ins->basisSlots[i].type = 0;
      ins->basisSlots[i].value = NULL;
    }
  }
  ins->header.busyCount++;
}

// Acts on the last release only. A record that has become garbage by then gives up its slot data
// here. The basis values have references of their own, so they are released separately, and only
// where a slot had changed.
void ReleaseInstanceBasis(void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  if (--ins->header.busyCount != 0) return;
  if (ins->garbage) RemoveInstanceData(ins);
  if ((ins->cls->templateSlotCount != 0) && (ins->basisSlots != NULL)) {
    for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
      INSTANCE_SLOT *basis = &ins->basisSlots[i];
      if (basis->value == NULL) continue;
      if (basis->type == MULTIFIELD) {
        MultifieldDeinstall(basis->value);
      } else {
        AtomDeinstall((int) basis->type, basis->value);
      }
    }
    genfree(ins->basisSlots, sizeof(INSTANCE_SLOT) * ins->cls->templateSlotCount);
    ins->basisSlots = NULL;
  }
}

void AssertInstanceEntity(void *vins)
{
  // An assert concerns the whole instance, so -1 stands where a modify passes a slot id.
  ObjectNetworkAction(OBJECT_ASSERT, (INSTANCE_RECORD *) vins, -1);
}

}  // extern "C"

std::string InstanceNameAndClassText(INSTANCE_RECORD *ins)
{
  return std::string("[") + ValueToString(GetFullInstanceName(ins)) + "] of " + ClassNameText(ins->cls);
}

// Builds the phrase for slot errors, such as "slot x of instance [a] found in bload-instances". An
// instance is named in preference to the owning class. Without a command the text names the
// handler now running, if there is one.
std::string SlotText(SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand)
{
  std::string text = std::string("slot ") + ValueToString(sd->slotName->name);
  if (ins != NULL) {
    text += std::string(" of instance [") + ValueToString(ins->name) + "]";
  } else if (sd->owner != NULL) {
    text += std::string(" of class ") + ValueToString(sd->owner->header.name);
  }
  text += " found in ";
  if (theCommand != NULL) {
    text += theCommand;
  } else if (CurrentCore != NULL) {
    text += HandlerText(CurrentCore->hnd);
  }
  return text;
}
