/*
 * insmngr.cpp: instances are built with default slot values and linked
 * (replacing an older instance of the same name in the same module), then
 * initialized: slot overrides first, then the "init" message or the direct
 * evaluation of the class's defaults. QuashInstance deletes without
 * messages; a deleted instance still referred to waits on the garbage list.
 */
#include "insmngr.h"

#include <cstring>
#include <string>

#include "argacces.h"
#include "classcom.h"
#include "classfun.h"
#include "drive.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "insfun.h"
#include "lgcldpnd.h"
#include "memory.h"
#include "moduldef.h"
#include "msgcom.h"
#include "msgpass.h"
#include "msgfun.h"
#include "multifld.h"
#include "objrtmch.h"
#include "prntutil.h"
#include "router.h"

namespace {

// Prints the numbered INSMNGR message and sets the evaluation error, so callers only have to
// return. With a NULL name the after text is not printed, and before must then carry its own
// newline.
void InstanceError(int id, const char *before, const char *name, const char *after)
{
  PrintErrorMessage("INSMNGR", id, FALSE, "%s", before);
  if (name != NULL) {
    PrintFormatted(WERROR, "%s%s", name, after);
  }
  SetEvaluationError(TRUE);
}

void ReactiveMatchingError(int id, const char *what)
{
  PrintErrorMessage("INSMNGR", id, FALSE, "%s  pattern-matching is in process.\n", what);
  SetEvaluationError(TRUE);
}

// Gives each template slot an entry in slotAddresses, in template order, while only local slots
// get storage in slots. For a template of local A, shared B and local C, slotAddresses holds
// &slots[0], B's sharedValue and &slots[1].
void CreateInstanceSlots(INSTANCE_RECORD *ins, int initMessage)
{
  DEFCLASS *cls = ins->cls;
  // The record was zeroed by BuildInstance, so both slot pointers stay NULL for a class without
  // slots.
  if (cls->templateSlotCount == 0) return;
  ins->slotAddresses = (INSTANCE_SLOT **) genalloc(sizeof(INSTANCE_SLOT *) * cls->templateSlotCount);
  if (cls->localSlotCount != 0) {
    ins->slots = (INSTANCE_SLOT *) genalloc(sizeof(INSTANCE_SLOT) * cls->localSlotCount);
  }
  unsigned local = 0;
  for (unsigned i = 0; i < cls->templateSlotCount; i++) {
    SLOT_DESC *sd = cls->instanceTemplate[i];
    INSTANCE_SLOT *sp;
    if (sd->shared) {
      sd->sharedCount++;
      sp = &sd->sharedValue;
    } else {
      sp = &ins->slots[local++];
      sp->desc = sd;
      // genalloc'd storage is not cleared here, and the test for NULL below decides whether the
      // slot gets a placeholder.
      sp->value = NULL;
      sp->type = 0;
    }
    ins->slotAddresses[i] = sp;
    // True for every local slot, and for a shared slot that has no value yet. The placeholder, an
    // empty multifield or the symbol nil, gives the slot a counted value until initialization
    // stores the real one.
    if (sp->value == NULL) {
      // Marks the placeholder as not being a real value; ApplySlotDefaults complains if neither an
      // override nor a default has replaced it.
      sp->valueRequired = initMessage ? 1 : 0;
      if (sd->multiple) {
        sp->type = MULTIFIELD;
        sp->value = CreateMultifield2(0L);
        MultifieldInstall(sp->value);
      } else {
        sp->type = SYMBOL;
        sp->value = AddSymbol("nil");
        AtomInstall(SYMBOL, sp->value);
      }
    } else {
      sp->valueRequired = 0;
    }
    sp->override = 0;
  }
}

// The instance of that name whose class lies in the module of the new
// class, and the bucket node after which a new instance of that name goes.
INSTANCE_RECORD *FindOldInstance(SYMBOL_HN *iname, DEFCLASS *cls, INSTANCE_RECORD **insertAfter)
{
  struct defmodule *home = cls->header.whichModule->theModule;
  *insertAfter = NULL;
  INSTANCE_RECORD *ins = InstanceTable[HashInstance(iname)];
  // Symbols are compared by address. Instances sharing a name stand next to each other in the
  // bucket chain, so once the first is reached the second loop can stop at the first different
  // name.
  while ((ins != NULL) && (ins->name != iname)) {
    *insertAfter = ins;
    ins = ins->nxtHash;
  }
  while ((ins != NULL) && (ins->name == iname)) {
    if (ins->cls->header.whichModule->theModule == home) return ins;
    *insertAfter = ins;
    ins = ins->nxtHash;
  }
  // With a chain X, foo of module A, foo of module B, Y and a new foo for module C, insertAfter is
  // now B's foo, which keeps the run of equal names unbroken. A name not in the chain goes to its
  // end; an empty bucket leaves insertAfter NULL.
  return NULL;
}

// Puts the record on three doubly linked lists: its hash bucket, its class's instances and the
// global list, the last two in order of creation. The record must arrive zeroed, with cls and
// hashTableIndex set, since links that stay NULL are not written here.
void LinkInstance(INSTANCE_RECORD *ins, INSTANCE_RECORD *insertAfter)
{
  if (insertAfter == NULL) {
    ins->nxtHash = InstanceTable[ins->hashTableIndex];
    if (ins->nxtHash != NULL) ins->nxtHash->prvHash = ins;
    InstanceTable[ins->hashTableIndex] = ins;
  } else {
    ins->nxtHash = insertAfter->nxtHash;
    if (ins->nxtHash != NULL) ins->nxtHash->prvHash = ins;
    insertAfter->nxtHash = ins;
    ins->prvHash = insertAfter;
  }
  DEFCLASS *cls = ins->cls;
  ins->prvClass = cls->lastInstance;
  if (cls->lastInstance == NULL) {
    cls->firstInstance = ins;
  } else {
    cls->lastInstance->nxtClass = ins;
  }
  cls->lastInstance = ins;
  ins->prvList = InstanceListBottom;
  if (InstanceListBottom == NULL) {
    InstanceList = ins;
  } else {
    InstanceListBottom->nxtList = ins;
  }
  InstanceListBottom = ins;
  ChangesToInstances = TRUE;
  // Comes last because the table may grow on this call, so the record must already be in its
  // bucket; an insertAfter found earlier should not be used again afterwards.
  InstanceLinked();
}

// Takes the record off the same three lists, moving the head or tail pointer where the record
// stood at an end. The record's own link fields keep their old values.
void UnlinkInstance(INSTANCE_RECORD *ins)
{
  if (ins->prvHash == NULL) {
    InstanceTable[ins->hashTableIndex] = ins->nxtHash;
  } else {
    ins->prvHash->nxtHash = ins->nxtHash;
  }
  if (ins->nxtHash != NULL) ins->nxtHash->prvHash = ins->prvHash;
  InstanceUnlinked();
  DEFCLASS *cls = ins->cls;
  if (ins->prvClass == NULL) {
    cls->firstInstance = ins->nxtClass;
  } else {
    ins->prvClass->nxtClass = ins->nxtClass;
  }
  if (ins->nxtClass == NULL) {
    cls->lastInstance = ins->prvClass;
  } else {
    ins->nxtClass->prvClass = ins->prvClass;
  }
  if (ins->prvList == NULL) {
    InstanceList = ins->nxtList;
  } else {
    ins->prvList->nxtList = ins->nxtList;
  }
  if (ins->nxtList == NULL) {
    InstanceListBottom = ins->prvList;
  } else {
    ins->nxtList->prvList = ins->prvList;
  }
}

// Strips a module qualifier from the name, since instances are stored under bare names. The
// qualifier must name the module of the class: for a class in A, A::foo becomes foo and B::foo is
// an error. NULL means the error has been reported.
SYMBOL_HN *BareNewInstanceName(SYMBOL_HN *iname, DEFCLASS *cls)
{
  const char *text = ValueToString(iname);
  size_t separator = FindModuleSeparator(text);
  if (separator == 0) return iname;
  // A separator at position 1 leaves no room for a module name, so such a name is rejected below.
  SYMBOL_HN *moduleName = (separator > 1) ? ExtractModuleName(separator, text) : NULL;
  SYMBOL_HN *bare = ExtractConstructName(separator, text);
  if ((moduleName == NULL) || (bare == NULL) ||
      (FindDefmodule(ValueToString(moduleName)) != cls->header.whichModule->theModule)) {
    PrintErrorMessage("INSMNGR", 11, TRUE, "Invalid module specifier in new instance name.\n");
    SetEvaluationError(TRUE);
    return NULL;
  }
  return bare;
}

// Slots make no "put-" handler unless they ask for a write accessor; an
// override of such a slot by its default message is stored directly, as
// without messages, instead of failing for want of a handler.
int OverrideHandlerExists(DEFCLASS *cls, SLOT_DESC *sd)
{
  // An override message named explicitly by the slot is sent without first searching for a
  // handler.
  if (sd->overrideSpecified) return TRUE;
  for (unsigned i = 0; i < cls->precedence.count; i++) {
    if (FindHandlerByAddress(cls->precedence.classes[i], sd->overrideMessage, MPRIMARY) != NULL) return TRUE;
  }
  return FALSE;
}

void MakeInstanceWithDelay(DATA_OBJECT *result, void (*routine)(DATA_OBJECT *))
{
  // The former setting is put back rather than FALSE, so a nested call does not end the delay of
  // an outer one.
  int old = SetDelayObjectPatternMatching(TRUE);
  (*routine)(result);
  SetDelayObjectPatternMatching(old);
}

}  // namespace

extern "C" {

void AbstractClassInstanceError(const char *cname)
{
  InstanceError(3, "Cannot create instances of abstract class ", cname, ".\n");
}

void InactiveMakeInstance(DATA_OBJECT *result) { MakeInstanceWithDelay(result, MakeInstanceCommand); }

void InactiveInitializeInstance(DATA_OBJECT *result)
{
  MakeInstanceWithDelay(result, InitializeInstanceCommand);
}

// Evaluates the name and the class, builds the instance with placeholder slots, then initializes
// it from the remaining arguments. The result stays FALSE unless all of this succeeds.
void MakeInstanceCommand(DATA_OBJECT *result)
{
  SetFalseResult(result);
  struct expr *nameArg = CurrentExpression->argList;
  DATA_OBJECT temp;
  EvaluateExpression(nameArg, &temp);
  if ((GetType(temp) != SYMBOL) && (GetType(temp) != INSTANCE_NAME)) {
    InstanceError(1, "Expected a valid name for new instance.\n", NULL, NULL);
    return;
  }
  // Must be fetched now, because temp is reused for the class argument.
  SYMBOL_HN *iname = (SYMBOL_HN *) GetValue(temp);
  struct expr *classArg = nameArg->nextArg;
  DEFCLASS *cls;
  // The class argument may already hold a class pointer; otherwise it is evaluated and looked up
  // by name on every call.
  if (classArg->type == DEFCLASS_PTR) {
    cls = (DEFCLASS *) classArg->value;
  } else {
    EvaluateExpression(classArg, &temp);
    if (GetType(temp) != SYMBOL) {
      InstanceError(2, "Expected a valid class name for new instance.\n", NULL, NULL);
      return;
    }
    cls = LookupDefclassInScope(DOToString(temp));
    if (cls == NULL) {
      ClassExistError(ValueToString(((struct FunctionDefinition *) CurrentExpression->value)->callName),
                      DOToString(temp));
      return;
    }
  }
  INSTANCE_RECORD *ins = BuildInstance(iname, cls, TRUE);
  if (ins == NULL) return;
  if (RunInstanceInitialization(ins, classArg->nextArg)) {
    SetpType(result, INSTANCE_NAME);
    SetpValue(result, GetFullInstanceName(ins));
  } else {
    // A half-initialized instance is not kept. RunInstanceInitialization has set installed back to
    // 1 by now, without which QuashInstance would refuse.
    QuashInstance(ins);
  }
}

// Reruns initialization on an existing instance. Unlike make-instance, a failure leaves the
// instance in place, and the name returned is the bare one.
void InitializeInstanceCommand(DATA_OBJECT *result)
{
  SetFalseResult(result);
  INSTANCE_RECORD *ins = CheckInstance("initialize-instance");
  if (ins == NULL) return;
  if (RunInstanceInitialization(ins, CurrentExpression->argList->nextArg)) {
    SetpType(result, INSTANCE_NAME);
    SetpValue(result, ins->name);
  }
}

void InitSlotsCommand(DATA_OBJECT *result)
{
  SetFalseResult(result);
  // ApplySlotDefaults stops after a slot as soon as the error flag is set, so an old error would
  // cut it short and also spoil the test below.
  SetEvaluationError(FALSE);
  if (CheckCurrentMessage("init-slots", TRUE) == FALSE) return;
  // Message argument 0 is the instance that received the message.
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetNthMessageArgument(0)->value;
  ApplySlotDefaults(ins);
  if (!GetEvaluationError()) {
    SetpType(result, INSTANCE_ADDRESS);
    SetpValue(result, ins);
  }
}

// Creates and links an instance whose slots hold only placeholders; RunInstanceInitialization must
// follow to give them values. An older instance of the same name and module is deleted first.
// Returns NULL after any refusal.
INSTANCE_RECORD *BuildInstance(SYMBOL_HN *iname, DEFCLASS *cls, int initMessage)
{
  if (JoinOperationInProgress && cls->reactive) {
    ReactiveMatchingError(10, "Cannot create instances of reactive classes while\n");
    return NULL;
  }
  if (cls->abstract) {
    AbstractClassInstanceError(ValueToString(cls->header.name));
    return NULL;
  }
  iname = BareNewInstanceName(iname, cls);
  if (iname == NULL) return NULL;

  INSTANCE_RECORD *insertAfter;
  INSTANCE_RECORD *old = FindOldInstance(iname, cls, &insertAfter);
  if (old != NULL) {
    // An old instance with installed at 0 is in the middle of its own initialization, for example
    // when one of its slot values tries to make an instance of the same name.
    if (!old->installed) {
      InstanceError(4, "The instance ", ValueToString(iname),
                    " has a slot-value which depends on the instance definition.\n");
      return NULL;
    }
    // The busy count makes QuashInstance put the record on the garbage list instead of freeing it,
    // so old->garbage can still be read afterwards. The symbol count likewise protects the name.
    old->busy++;
    IncrementSymbolCount(old->name);
    if (!old->garbage) {
      if (MkInsMsgPass) {
        DirectMessage(DELETE_SYMBOL, old, NULL, NULL);
      } else {
        QuashInstance(old);
      }
    }
    old->busy--;
    DecrementSymbolCount(old->name);
    // Sending the delete message does not guarantee deletion, so the outcome is checked on the
    // record itself.
    if (!old->garbage) {
      InstanceError(5, "Unable to delete old instance ", ValueToString(iname), ".\n");
      return NULL;
    }
    // The old record left the chain: find the place again.
    FindOldInstance(iname, cls, &insertAfter);
  }

  INSTANCE_RECORD *ins = get_struct(instance);
  memset(ins, 0, sizeof(INSTANCE_RECORD));
  ins->header.theInfo = &InstanceInfo;
  ins->depth = CurrentEvaluationDepth;
  if (AddLogicalDependencies(&ins->header, FALSE) == FALSE) {
    // Nothing else hangs on the record yet, so returning the bare structure is enough. An old
    // instance of that name is already gone at this point.
    rtn_struct(instance, ins);
    return NULL;
  }
  ins->name = iname;
  ins->cls = cls;
  CreateInstanceSlots(ins, initMessage);
  ins->hashTableIndex = HashInstance(iname);
  LinkInstance(ins, insertAfter);

  if (cls->watchInstances) {
    PrintVORLA(WTRACE, "==>");
    PrintVORLA(WTRACE, " instance ");
    PrintInstanceNameAndClass(WTRACE, ins, TRUE);
  }
  ins->installed = 1;
  ins->depth = CurrentEvaluationDepth;
  // This count is given back by QuashInstance when it frees the record at once; a record on the
  // garbage list keeps it.
  IncrementSymbolCount(iname);
  IncrementDefclassBusyCount(cls);
  GlobalNumberOfInstances++;
  // The pattern network is told last, when the instance is linked, installed and counted.
  if (cls->reactive) ObjectNetworkAction(OBJECT_ASSERT, ins, -1);
  return ins;
}

// Returns TRUE only if this call deleted the instance. An instance already deleted yields FALSE
// without an error, while one still initializing, or a reactive one during a join, also raises an
// error.
int QuashInstance(INSTANCE_RECORD *ins)
{
  if (JoinOperationInProgress && ins->cls->reactive) {
    ReactiveMatchingError(12, "Cannot delete instances of reactive classes while\n");
    return FALSE;
  }
  if (ins->garbage) return FALSE;
  if (!ins->installed) {
    InstanceError(6, "Cannot delete instance ", ValueToString(ins->name), " during initialization.\n");
    return FALSE;
  }
  if (ins->cls->watchInstances) {
    PrintVORLA(WTRACE, "<==");
    PrintVORLA(WTRACE, " instance ");
    PrintInstanceNameAndClass(WTRACE, ins, TRUE);
  }
  RemoveEntityDependencies(&ins->header);
  // The retraction runs while the instance is still linked and its slot data still exist.
  if (ins->cls->reactive) ObjectNetworkAction(OBJECT_RETRACT, ins, -1);
  UnlinkInstance(ins);
  ins->installed = 0;
  GlobalNumberOfInstances--;
  // While header.busyCount is above zero something still refers to the instance, so its slot
  // values must outlive the deletion.
  if (ins->header.busyCount == 0) RemoveInstanceData(ins);
  // The record is freed at once only if nothing can still hold it. An instance made at depth 3 and
  // deleted at depth 3 goes on the garbage list; deleted at depth 2, with no counts held and
  // MaintainGarbageInstances off, it is freed.
  if ((ins->busy != 0) || (ins->depth <= CurrentEvaluationDepth) || MaintainGarbageInstances ||
      (ins->header.busyCount != 0)) {
    ins->garbage = 1;
    IGARBAGE *entry = get_struct(igarbage);
    entry->ins = ins;
    entry->next = InstanceGarbageList;
    InstanceGarbageList = entry;
    InstanceGarbagePace.entries++;
    EphemeralItemCount += 2;
    EphemeralItemSize += 77;
  } else {
    DecrementSymbolCount(ins->name);
    rtn_struct(instance, ins);
  }
  ChangesToInstances = TRUE;
  return TRUE;
}

// Qualifies the name only when the instance's home module is not the current one: foo of module A
// is foo inside A and A::foo elsewhere. A deleted instance gives its bare name without its class
// being consulted.
SYMBOL_HN *GetFullInstanceName(INSTANCE_RECORD *ins)
{
  if (ins == &DummyInstance) return AddSymbol("Dummy Instance");
  if (ins->garbage) return ins->name;
  struct defmodule *home = ins->cls->header.whichModule->theModule;
  if (home == GetCurrentModule()) return ins->name;
  std::string full = std::string(GetDefmoduleName(home)) + "::" + ValueToString(ins->name);
  return AddSymbol(full.c_str());
}

// Applies overrides, then defaults. Meanwhile installed is 0, which blocks deletion, replacement
// and a nested initialization, and busy is raised to hold the record. Both are restored on every
// path once they have been changed.
int RunInstanceInitialization(INSTANCE_RECORD *ins, struct expr *ovrexp)
{
  if (!ins->installed) {
    InstanceError(7, "Instance ", ValueToString(ins->name), " is already being initialized.\n");
    return FALSE;
  }
  ins->busy++;
  ins->installed = 0;
  if (ApplySlotOverrides(ins, ovrexp) == FALSE) {
    ins->installed = 1;
    ins->busy--;
    return FALSE;
  }
  // Permits ApplySlotDefaults to run, which clears the flag only after finishing all slots.
  ins->initializeInProgress = 1;
  int oldWithin = WithinInit;
  WithinInit = TRUE;
  if (MkInsMsgPass) {
    DirectMessage(INIT_SYMBOL, ins, NULL, NULL);
  } else {
    ApplySlotDefaults(ins);
  }
  WithinInit = oldWithin;
  ins->busy--;
  ins->installed = 1;
  if (GetEvaluationError()) {
    PrintErrorMessage("INSMNGR", 8, FALSE, "An error occurred during the initialization of instance %s.\n",
                      ValueToString(ins->name));
    return FALSE;
  }
  // Still set if an init handler ended without error but never got as far as init-slots; that
  // counts as a failed initialization.
  return ins->initializeInProgress ? FALSE : TRUE;
}

// The list alternates slot names with nodes whose argList holds the values: for x 5 and y 1 2 it
// is x, node(5), y, node(1 2), hence the double step in the loop. The first failure stops it, and
// overrides already stored stay stored.
int ApplySlotOverrides(INSTANCE_RECORD *ins, struct expr *ovrexp)
{
  SetEvaluationError(FALSE);
  int oldWithin = WithinInit;
  for (; ovrexp != NULL; ovrexp = ovrexp->nextArg->nextArg) {
    DATA_OBJECT slotName;
    if (EvaluateExpression(ovrexp, &slotName) || (GetType(slotName) != SYMBOL)) {
      InstanceError(9, "Expected a valid slot name for slot-override.\n", NULL, NULL);
      return FALSE;
    }
    INSTANCE_SLOT *sp = FindInstanceSlot(ins, (SYMBOL_HN *) GetValue(slotName));
    if (sp == NULL) {
      PrintErrorMessage("INSMNGR", 13, FALSE, "Slot %s does not exist in instance %s.\n",
                        DOToString(slotName), ValueToString(ins->name));
      SetEvaluationError(TRUE);
      return FALSE;
    }
    // Set only around the store, so slot-name expressions are evaluated under the caller's
    // setting.
    WithinInit = TRUE;
    struct expr *values = ovrexp->nextArg->argList;
    if (MkInsMsgPass && OverrideHandlerExists(ins->cls, sp->desc)) {
      DirectMessage(sp->desc->overrideMessage, ins, NULL, values);
    } else if (MkInsMsgPass && sp->desc->noWrite) {
      // Without its own handler a read-only slot takes no override.
      InstanceWriteDenied(sp, ins);
    } else {
      DATA_OBJECT value;
      if (EvaluateAndStoreInDataObject((int) sp->desc->multiple, values, &value)) {
        PutSlotValue(ins, sp, &value, "function make-instance");
      }
    }
    WithinInit = oldWithin;
    if (GetEvaluationError()) return FALSE;
    // Reached only after a successful store; it tells ApplySlotDefaults to leave this slot alone.
    sp->override = 1;
  }
  return TRUE;
}

// Fills every slot that had no override. It runs once per initialization: the flag tested here is
// set by RunInstanceInitialization and cleared at the end, so a second init-slots in the same init
// is an error.
void ApplySlotDefaults(INSTANCE_RECORD *ins)
{
  if (!ins->initializeInProgress) {
    PrintErrorMessage("INSMNGR", 15, FALSE, "init-slots not valid in this context.\n");
    SetEvaluationError(TRUE);
    return;
  }
  for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    SLOT_DESC *sd = sp->desc;
    if (sp->override) {
      // The mark is used up here, so a later initialization without this override applies the
      // default again.
      sp->override = 0;
    } else if (sd->dynamicDefault) {
      // A dynamic default is evaluated anew for each initialization, for shared slots too.
      DATA_OBJECT value;
      if (EvaluateAndStoreInDataObject((int) sd->multiple, (struct expr *) sd->defaultValue, &value)) {
        PutSlotValue(ins, sp, &value, "function init-slots");
      }
    } else if (((sd->shared == 0) || (sd->sharedCount == 1)) && (sd->noDefault == 0)) {
      // A static default reaches a shared slot only while sharedCount is 1. A second instance
      // raises it to 2, so creating it leaves the value the first may have changed.
      DirectPutSlotValue(ins, sp, (DATA_OBJECT *) sd->defaultValue);
    } else if (sp->valueRequired) {
      PrintErrorMessage("INSMNGR", 14, FALSE, "Override required for slot %s in instance %s.\n",
                        ValueToString(sd->slotName->name), ValueToString(ins->name));
      SetEvaluationError(TRUE);
    }
    // Cleared after the first pass, so initializing again lets a slot without a default keep its
    // current value instead of demanding an override.
    sp->valueRequired = 0;
    if (ins->garbage) {
      PrintFormatted(WERROR, "%s instance deleted by slot-override evaluation.\n",
                     ValueToString(ins->name));
      SetEvaluationError(TRUE);
    }
    if (GetEvaluationError()) return;
  }
  ins->initializeInProgress = 0;
}

}  // extern "C"
