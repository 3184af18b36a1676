/*
 * classini.cpp: start-up of the object system. Registers the defclass
 * construct kind with its module item, value type, hooks, language
 * functions and watch items, then sets up the message-handler half.
 */
#include "classini.h"
#include "objrtbld.h"

#include "classcom.h"
#include "classexm.h"
#include "classfun.h"
#include "classinf.h"
#include "classpsr.h"
#include "constrct.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "defins.h"
#include "inscom.h"
#include "insfile.h"
#include "insquery.h"
#include "insmoddp.h"
#include "insmult.h"
#include "msgcom.h"
#include "objbin.h"
#include "objcmp.h"
#include "watch.h"

extern "C" {

// Holds the four watch switches of the object system and brings that system up. SetupObjectSystem
// pins the symbols that class code compares by address, installs the class value type, registers
// the defclass module item and construct, and adds hooks, language functions and watch items. It
// ends by calling the set-up of instances, queries, message handlers, definstances, binary images
// and object patterns. The steps fill globals such as DefclassModuleIndex and DefclassConstruct
// and run in a fixed order.
int WatchInstances = FALSE;
int WatchSlots = FALSE;
int WatchMessages = FALSE;
int WatchHandlers = FALSE;

}  // extern "C"

namespace {

// The construct and module tables take a lookup that returns a void pointer, while FindDefclass
// returns a DEFCLASS pointer. The wrapper bridges the two without casting the function pointer.
void *FindDefclassItem(const char *name) { return FindDefclass(name); }

void *GetNextDefclassItem(void *cls) { return GetNextDefclass(cls); }

// A value holding a class keeps the class busy while it is held.
struct entityRecord DefclassPtrRecord = {DEFCLASS_PTR, 1, 0, 0,
                                         NULL, NULL, NULL, NULL, NULL,
                                         DecrementDefclassBusyCount, IncrementDefclassBusyCount,
                                         NULL, NULL, NULL, NULL};

// Adds the atom and raises its use count, so that symbol clean-up does not free it while a global
// still points to it.
SYMBOL_HN *PinnedSymbol(const char *text)
{
  SYMBOL_HN *atom = AddSymbol(text);
  IncrementSymbolCount(atom);
  return atom;
}

}  // namespace

extern "C" {

void SetupObjectSystem(void)
{
  // These globals are compared by address later: ParseSlot refuses a slot whose name token is
  // ISA_SYMBOL or NAME_SYMBOL. They must be set before a defclass is parsed.
  ISA_SYMBOL = PinnedSymbol("is-a");
  NAME_SYMBOL = PinnedSymbol("name");
  INITIAL_OBJECT_SYMBOL = PinnedSymbol("initial-object");

  InstallPrimitive(&DefclassPtrRecord, DEFCLASS_PTR);
  DefclassModuleIndex = RegisterModuleItem("defclass", AllocateDefclassModule, ReturnDefclassModule,
                                           BloadDefclassModuleReference, DefclassCModuleReference,
                                           FindDefclassItem);
  // The parser entered here answers TRUE for an error and FALSE for a class that was installed.
  DefclassConstruct = AddConstruct("defclass", "defclasses", ParseDefclass, FindDefclassItem,
                                   GetConstructNamePointer, GetConstructPPForm,
                                   GetConstructModuleItem, GetNextDefclassItem, SetNextConstruct,
                                   IsDefclassDeletable, Undefclass, RemoveDefclass);
  /* Deletes every instance: it runs after the hooks that only ask, so that a
     refused clear keeps the instances, and before the facts hook. */
  AddClearReadyFunction("defclass", InstancesPurge, -90);
  // Makes the predefined classes again on a clear, so that later defclasses still find
  // superclasses to name.
  AddClearFunction("defclass", CreateSystemClasses, 0);
  InitializeClasses();
  AddPortConstructItem("defclass", SYMBOL);
  AddAfterModuleDefinedFunction("defclass", UpdateClassScopes, 0);
  SetupObjectsCompiler();

  // The two digits in the last argument bound the number of call arguments: "11w" takes exactly
  // one, "01" none or one, "23w" two or three. A change in how a function reads its arguments has
  // to be matched here.
  DefineFunction2("undefclass", 'v', PTIF UndefclassCommand, "UndefclassCommand", "11w");
  AddSaveFunction("defclass", SaveDefclasses, 10);

  DefineFunction2("ppdefclass", 'v', PTIF PPDefclassCommand, "PPDefclassCommand", "11w");
  DefineFunction2("list-defclasses", 'v', PTIF ListDefclassesCommand, "ListDefclassesCommand", "01");
  DefineFunction2("get-defclass-list", 'm', PTIF GetDefclassListFunction, "GetDefclassListFunction", "01");
  DefineFunction2("defclass-module", 'w', PTIF GetDefclassModuleCommand, "GetDefclassModuleCommand", "11w");
  DefineFunction2("superclassp", 'b', PTIF SuperclassPCommand, "SuperclassPCommand", "22w");
  DefineFunction2("subclassp", 'b', PTIF SubclassPCommand, "SubclassPCommand", "22w");
  DefineFunction2("class-existp", 'b', PTIF ClassExistPCommand, "ClassExistPCommand", "11w");
  DefineFunction2("class-abstractp", 'b', PTIF ClassAbstractPCommand, "ClassAbstractPCommand", "11w");
  DefineFunction2("class-reactivep", 'b', PTIF ClassReactivePCommand, "ClassReactivePCommand", "11w");
  DefineFunction2("message-handler-existp", 'b', PTIF MessageHandlerExistPCommand, "MessageHandlerExistPCommand", "23w");
  DefineFunction2("slot-existp", 'b', PTIF SlotExistPCommand, "SlotExistPCommand", "23w");
  DefineFunction2("slot-writablep", 'b', PTIF SlotWritablePCommand, "SlotWritablePCommand", "22we");
  DefineFunction2("slot-initablep", 'b', PTIF SlotInitablePCommand, "SlotInitablePCommand", "22we");
  DefineFunction2("slot-publicp", 'b', PTIF SlotPublicPCommand, "SlotPublicPCommand", "22we");
  DefineFunction2("slot-direct-accessp", 'b', PTIF SlotDirectAccessPCommand, "SlotDirectAccessPCommand", "22we");
  DefineFunction2("describe-class", 'v', PTIF DescribeClassCommand, "DescribeClassCommand", "11w");
  DefineFunction2("browse-classes", 'v', PTIF BrowseClassesCommand, "BrowseClassesCommand", "01w");
  // The code 'm' marks a multifield result, which the function writes through the dataObject
  // pointer it is given instead of returning it.
  DefineFunction2("class-slots", 'm', PTIF ClassSlotsCommand, "ClassSlotsCommand", "12w");
  DefineFunction2("class-superclasses", 'm', PTIF ClassSuperclassesCommand, "ClassSuperclassesCommand", "12w");
  DefineFunction2("class-subclasses", 'm', PTIF ClassSubclassesCommand, "ClassSubclassesCommand", "12w");
  DefineFunction2("get-defmessage-handler-list", 'm', PTIF GetDefmessageHandlersListCmd, "GetDefmessageHandlersListCmd", "02w");
  DefineFunction2("slot-facets", 'm', PTIF SlotFacetsCommand, "SlotFacetsCommand", "22w");
  DefineFunction2("slot-sources", 'm', PTIF SlotSourcesCommand, "SlotSourcesCommand", "22w");
  DefineFunction2("slot-types", 'm', PTIF SlotTypesCommand, "SlotTypesCommand", "22w");
  DefineFunction2("slot-allowed-values", 'm', PTIF SlotAllowedValuesCommand, "SlotAllowedValuesCommand", "22w");
  DefineFunction2("slot-range", 'm', PTIF SlotRangeCommand, "SlotRangeCommand", "22w");
  DefineFunction2("slot-cardinality", 'm', PTIF SlotCardinalityCommand, "SlotCardinalityCommand", "22w");

  // Both items use the same access and print callbacks; the second argument, 0 or 1, tells them
  // which of the two switches is meant.
  AddWatchItem("instances", 0, &WatchInstances, 75, DefclassWatchAccess, DefclassWatchPrint);
  AddWatchItem("slots", 1, &WatchSlots, 74, DefclassWatchAccess, DefclassWatchPrint);

  SetupInstances();
  SetupInstanceModDupCommands();
  SetupInstanceMultifieldCommands();
  SetupQuery();
  SetupInstanceFileCommands();
  SetupMessageHandlers();
  SetupDefinstances();
  /* The image items of definstances, classes and object patterns come in
     the file in the reverse order of their set-up. */
  SetupObjectsBload();
  SetupObjectPatternStuff();
}

}  // extern "C"
