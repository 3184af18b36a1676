/*
 * classinf.cpp: answers about a class or one of its slots as multifield
 * values: its slots, superclasses, subclasses and handlers, and a slot's
 * facets, sources, types, allowed values, range and cardinality.
 */
#include "classinf.h"

#include <cstring>
#include <vector>

#include "argacces.h"
#include "classcom.h"
#include "classexm.h"
#include "classfun.h"
#include "evaluatn.h"
#include "insfun.h"
#include "msgfun.h"
#include "multifld.h"
#include "prntutil.h"

namespace {

// Answers questions about classes and slots by gathering type and value pairs in a vector, which
// StoreFields turns into a multifield result. Each command goes through ClassInfoCommand or
// SlotInfoCommand, which check the arguments and then call the same routine that C code can call
// directly. Slot questions search the class's instance template, so inherited slots are found too.
// An unknown slot gives an empty multifield, whereas the allowed-values and range queries give
// FALSE when the slot exists but has nothing to report.
struct Field {
  int type;
  void *value;
};

// Builds a new multifield and makes the result span all of it. The bounds are inclusive: three
// fields give 0 to 2, and an empty list gives 0 to -1.
void StoreFields(DATA_OBJECT *result, const std::vector<Field> &fields)
{
  struct multifield *mf = CreateMultifield((long) fields.size());
  for (size_t i = 0; i < fields.size(); i++) {
    SetMFType(mf, i, fields[i].type);
    SetMFValue(mf, i, fields[i].value);
  }
  SetpType(result, MULTIFIELD);
  SetpValue(result, mf);
  result->begin = 0;
  result->end = (long) fields.size() - 1;
}

Field Symbol(const char *text) { return Field{SYMBOL, AddSymbol(text)}; }
Field Atom(SYMBOL_HN *atom) { return Field{SYMBOL, atom}; }
// Copies just the node's type and value, leaving out arguments, so it suits constants such as
// those in a constraint.
Field Value(struct expr *e) { return Field{e->type, e->value}; }


// The template slot named by a slot information call, or none after the
// argument error (the result is then an empty multifield).
SLOT_DESC *SlotInfoArgs(const char *func, DEFCLASS **cls, DATA_OBJECT *result)
{
  // The result is made valid before any check, so each early return leaves an empty multifield
  // behind.
  StoreFields(result, {});
  SYMBOL_HN *sname = CheckClassAndSlot(func, cls);
  if (sname == NULL) return NULL;
  int position = FindInstanceTemplateSlot(*cls, sname);
  if (position == -1) {
    SlotExistError(ValueToString(sname), func);
    return NULL;
  }
  return (*cls)->instanceTemplate[position];
}

SLOT_DESC *LookupTemplateSlot(void *cls, const char *sname)
{
  // Only looks the text up: a name that is not yet a symbol cannot name a slot, and no symbol is
  // created for asking.
  SYMBOL_HN *atom = FindSymbol(sname);
  if (atom == NULL) return NULL;
  int position = FindInstanceTemplateSlot((DEFCLASS *) cls, atom);
  return (position == -1) ? NULL : ((DEFCLASS *) cls)->instanceTemplate[position];
}

// Walks downward depth first, listing a class before its subclasses. The mark is set before
// descending, so a class with two parents, such as INSTANCE-ADDRESS, is listed once.
void CollectSubclasses(DEFCLASS *cls, int traversal, std::vector<Field> &fields)
{
  for (unsigned i = 0; i < cls->subclasses.count; i++) {
    DEFCLASS *sub = cls->subclasses.classes[i];
    if (TestTraversalID(sub->traversalMarks, traversal)) continue;
    SetTraversalID(sub->traversalMarks, traversal);
    fields.push_back(Atom(sub->header.name));
    CollectSubclasses(sub, traversal, fields);
  }
}

// Adds three fields per handler, namely class, handler name and handler type, so two handlers make
// six fields.
void CollectHandlers(DEFCLASS *cls, std::vector<Field> &fields)
{
  for (unsigned i = 0; i < cls->handlerCount; i++) {
    fields.push_back(Atom(cls->header.name));
    fields.push_back(Atom(cls->handlers[i].name));
    fields.push_back(Symbol(hndquals[cls->handlers[i].type]));
  }
}

typedef void (*SlotInfoRoutine)(void *, const char *, DATA_OBJECT *);

void SlotInfoCommand(const char *func, SlotInfoRoutine routine, DATA_OBJECT *result)
{
  DEFCLASS *cls;
  SLOT_DESC *sd = SlotInfoArgs(func, &cls, result);
  // The slot goes on by name, and the routine looks it up again; this lets commands and C callers
  // share one signature.
  if (sd != NULL) (*routine)(cls, ValueToString(sd->slotName->name), result);
}

typedef void (*ClassInfoRoutine)(void *, DATA_OBJECT *, int);

void ClassInfoCommand(const char *func, ClassInfoRoutine routine, DATA_OBJECT *result)
{
  int inhp;
  void *cls = ClassInfoFnxArgs(func, &inhp);
  if (cls == NULL) {
    StoreFields(result, {});
    return;
  }
  (*routine)(cls, result, inhp);
}

}  // namespace

extern "C" {

// Returns the class named by the first argument, or NULL after an error. A second argument must be
// the symbol inherit and turns the flag on; the flag is FALSE in every other case, including
// errors.
void *ClassInfoFnxArgs(const char *fnx, int *inhp)
{
  *inhp = FALSE;
  if (RtnArgCount() == 0) {
    ExpectedCountError(fnx, AT_LEAST, 1);
    SetEvaluationError(TRUE);
    return NULL;
  }
  DEFCLASS *cls = CheckClassArgument(fnx, 1);
  if (cls == NULL) return NULL;
  if (RtnArgCount() == 2) {
    DATA_OBJECT keyword;
    RtnUnknown(2, &keyword);
    if ((GetType(keyword) != SYMBOL) || (strcmp(DOToString(keyword), "inherit") != 0)) {
      SyntaxErrorMessage(fnx);
      SetEvaluationError(TRUE);
      return NULL;
    }
    *inhp = TRUE;
  }
  return cls;
}

void ClassSlots(void *vcls, DATA_OBJECT *result, int inhp)
{
  DEFCLASS *cls = (DEFCLASS *) vcls;
  std::vector<Field> fields;
  if (inhp) {
    // The template covers inherited slots as well, while the other branch lists only those defined
    // in the class.
    for (unsigned i = 0; i < cls->templateSlotCount; i++) {
      fields.push_back(Atom(cls->instanceTemplate[i]->slotName->name));
    }
  } else {
    for (unsigned i = 0; i < cls->slotCount; i++) fields.push_back(Atom(cls->slots[i].slotName->name));
  }
  StoreFields(result, fields);
}

void ClassSuperclasses(void *vcls, DATA_OBJECT *result, int inhp)
{
  DEFCLASS *cls = (DEFCLASS *) vcls;
  std::vector<Field> fields;
  CLASS_LINK_LIST *list = inhp ? &cls->precedence : &cls->superclasses;
  // The precedence list starts with the class itself, so the inherited answer begins at 1. For
  // INTEGER that gives NUMBER, PRIMITIVE, OBJECT, and without inheritance just NUMBER.
  for (unsigned i = inhp ? 1 : 0; i < list->count; i++) fields.push_back(Atom(list->classes[i]->header.name));
  StoreFields(result, fields);
}

void ClassSubclasses(void *vcls, DATA_OBJECT *result, int inhp)
{
  DEFCLASS *cls = (DEFCLASS *) vcls;
  std::vector<Field> fields;
  if (!inhp) {
    for (unsigned i = 0; i < cls->subclasses.count; i++) {
      fields.push_back(Atom(cls->subclasses.classes[i]->header.name));
    }
    StoreFields(result, fields);
    return;
  }
  // Counting and filling take one walk each, each with its own mark.
  for (int pass = 0; pass < 2; pass++) {
    int traversal = GetTraversalID();
    // No mark was obtained, so there is none to release; the answer becomes empty.
    if (traversal == -1) {
      StoreFields(result, {});
      return;
    }
    // Both passes collect the same list, so the first result must be dropped or every subclass
    // would appear twice.
    fields.clear();
    CollectSubclasses(cls, traversal, fields);
    ReleaseTraversalID();
  }
  StoreFields(result, fields);
}

void GetDefmessageHandlerList(void *vcls, DATA_OBJECT *result, int inhp)
{
  std::vector<Field> fields;
  // NULL asks for the handlers of every class that GetNextDefclass returns; the inherit flag then
  // plays no part.
  if (vcls == NULL) {
    for (DEFCLASS *cls = GetNextDefclass(NULL); cls != NULL; cls = GetNextDefclass(cls)) {
      CollectHandlers(cls, fields);
    }
  } else {
    DEFCLASS *cls = (DEFCLASS *) vcls;
    if (inhp) {
      // Runs backwards through the precedence list, from the most general class to the class
      // itself. The index is signed because the loop ends at -1.
      for (long i = (long) cls->precedence.count - 1; i >= 0; i--) {
        CollectHandlers(cls->precedence.classes[i], fields);
      }
    } else {
      CollectHandlers(cls, fields);
    }
  }
  StoreFields(result, fields);
}

void SlotFacets(void *cls, const char *sname, DATA_OBJECT *result)
{
  SLOT_DESC *sd = LookupTemplateSlot(cls, sname);
  if (sd == NULL) {
    StoreFields(result, {});
    return;
  }
  std::vector<Field> fields;
  // The ten answers are told apart by position alone, so each facet must add exactly one field and
  // the order must stay.
  fields.push_back(Symbol(sd->multiple ? "MLT" : "SGL"));
  // The absence of a default is tested first and hides the dynamic flag.
  fields.push_back(Symbol(sd->noDefault ? "NIL" : (sd->dynamicDefault ? "DYN" : "STC")));
  fields.push_back(Symbol(sd->noInherit ? "NIL" : "INH"));
  // Initialize-only takes priority: such a slot reports INT whatever its noWrite flag says.
  fields.push_back(Symbol(sd->initializeOnly ? "INT" : (sd->noWrite ? "R" : "RW")));
  fields.push_back(Symbol(sd->shared ? "SHR" : "LCL"));
  fields.push_back(Symbol(sd->reactive ? "RCT" : "NIL"));
  fields.push_back(Symbol(sd->composite ? "CMP" : "EXC"));
  fields.push_back(Symbol(sd->publicVisibility ? "PUB" : "PRV"));
  fields.push_back(Symbol(GetCreateAccessorString(sd)));
  fields.push_back(sd->noWrite ? Symbol("NIL") : Atom(sd->overrideMessage));
  StoreFields(result, fields);
}

void SlotSources(void *cls, const char *sname, DATA_OBJECT *result)
{
  SLOT_DESC *sd = LookupTemplateSlot(cls, sname);
  if (sd == NULL) {
    StoreFields(result, {});
    return;
  }
  // Only a composite slot has sources beyond its owner.
  std::vector<DEFCLASS *> sources = {sd->owner};
  if (sd->composite) {
    CLASS_LINK_LIST *prec = &sd->owner->precedence;
    for (unsigned i = 1; i < prec->count; i++) {
      SLOT_DESC *csp = FindClassSlot(prec->classes[i], sd->slotName->name);
      // A class without its own definition of the slot, or with one that is not inherited,
      // contributes nothing, but the search continues past it.
      if ((csp == NULL) || csp->noInherit) continue;
      // Inserting at the front lists the most general source first. If C owns the slot, B's
      // version is composite and A's is not, the answer is A B C, and the search ends at A.
      sources.insert(sources.begin(), prec->classes[i]);
      if (csp->composite == 0) break;
    }
  }
  std::vector<Field> fields;
  for (DEFCLASS *source : sources) fields.push_back(Atom(source->header.name));
  StoreFields(result, fields);
}

void SlotTypes(void *cls, const char *sname, DATA_OBJECT *result)
{
  SLOT_DESC *sd = LookupTemplateSlot(cls, sname);
  if (sd == NULL) {
    StoreFields(result, {});
    return;
  }
  CONSTRAINT_RECORD *cr = sd->constraint;
  // A slot without a constraint record accepts every type. This is settled first, so the record is
  // not read when it is NULL.
  int any = (cr == NULL) || cr->anyAllowed;
  const int allowed[8] = {
      any || cr->floatsAllowed,           any || cr->integersAllowed,
      any || cr->symbolsAllowed,          any || cr->stringsAllowed,
      any || cr->externalAddressesAllowed, any || cr->factAddressesAllowed,
      any || cr->instanceAddressesAllowed, any || cr->instanceNamesAllowed};
  // Runs parallel to the array above: entry i of both must concern the same type.
  const int typeCodes[8] = {FLOAT,           INTEGER,      SYMBOL,           STRING,
                            EXTERNAL_ADDRESS, FACT_ADDRESS, INSTANCE_ADDRESS, INSTANCE_NAME};
  std::vector<Field> fields;
  for (int i = 0; i < 8; i++) {
    if (allowed[i]) fields.push_back(Atom(PrimitiveClassMap[typeCodes[i]]->header.name));
  }
  StoreFields(result, fields);
}

void SlotAllowedValues(void *cls, const char *sname, DATA_OBJECT *result)
{
  SLOT_DESC *sd = LookupTemplateSlot(cls, sname);
  if (sd == NULL) {
    StoreFields(result, {});
    return;
  }
  // FALSE means the slot exists but has no list of allowed values, unlike the empty multifield for
  // an unknown slot.
  if ((sd->constraint == NULL) || (sd->constraint->restrictionList == NULL)) {
    SetFalseResult(result);
    return;
  }
  std::vector<Field> fields;
  for (struct expr *e = sd->constraint->restrictionList; e != NULL; e = e->nextArg) fields.push_back(Value(e));
  StoreFields(result, fields);
}

void SlotRange(void *cls, const char *sname, DATA_OBJECT *result)
{
  SLOT_DESC *sd = LookupTemplateSlot(cls, sname);
  if (sd == NULL) {
    StoreFields(result, {});
    return;
  }
  CONSTRAINT_RECORD *cr = sd->constraint;
  // A range applies only if numbers are possible. A missing constraint record also yields FALSE
  // here, though SlotCardinality answers that case with default bounds.
  if ((cr == NULL) || !(cr->anyAllowed || cr->floatsAllowed || cr->integersAllowed)) {
    SetFalseResult(result);
    return;
  }
  StoreFields(result, {Value(cr->minValue), Value(cr->maxValue)});
}

void SlotCardinality(void *cls, const char *sname, DATA_OBJECT *result)
{
  SLOT_DESC *sd = LookupTemplateSlot(cls, sname);
  // A single-field slot has no cardinality and is answered like an unknown one.
  if ((sd == NULL) || (sd->multiple == 0)) {
    StoreFields(result, {});
    return;
  }
  CONSTRAINT_RECORD *cr = sd->constraint;
  if (cr == NULL) {
    // Without a constraint the bounds are zero and positive infinity, so any number of fields is
    // allowed.
    StoreFields(result, {Field{INTEGER, AddLong(0)}, Atom((SYMBOL_HN *) PositiveInfinity)});
    return;
  }
  StoreFields(result, {Value(cr->minFields), Value(cr->maxFields)});
}

// The text is the name the user typed, passed along for error messages.
void ClassSlotsCommand(DATA_OBJECT *result) { ClassInfoCommand("class-slots", ClassSlots, result); }

void ClassSuperclassesCommand(DATA_OBJECT *result)
{
  ClassInfoCommand("class-superclasses", ClassSuperclasses, result);
}

void ClassSubclassesCommand(DATA_OBJECT *result)
{
  ClassInfoCommand("class-subclasses", ClassSubclasses, result);
}

void GetDefmessageHandlersListCmd(DATA_OBJECT *result)
{
  // No arguments means all classes here. This is checked first because ClassInfoFnxArgs would
  // report the missing argument as an error.
  if (RtnArgCount() == 0) {
    GetDefmessageHandlerList(NULL, result, FALSE);
    return;
  }
  ClassInfoCommand("get-defmessage-handler-list", GetDefmessageHandlerList, result);
}

void SlotFacetsCommand(DATA_OBJECT *result) { SlotInfoCommand("slot-facets", SlotFacets, result); }
void SlotSourcesCommand(DATA_OBJECT *result) { SlotInfoCommand("slot-sources", SlotSources, result); }
void SlotTypesCommand(DATA_OBJECT *result) { SlotInfoCommand("slot-types", SlotTypes, result); }

void SlotAllowedValuesCommand(DATA_OBJECT *result)
{
  SlotInfoCommand("slot-allowed-values", SlotAllowedValues, result);
}

void SlotRangeCommand(DATA_OBJECT *result) { SlotInfoCommand("slot-range", SlotRange, result); }

void SlotCardinalityCommand(DATA_OBJECT *result)
{
  SlotInfoCommand("slot-cardinality", SlotCardinality, result);
}

}  // extern "C"
