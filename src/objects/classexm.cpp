/*
 * classexm.cpp: examining classes. The predicates about slots of a class,
 * the class description of describe-class with its facet and constraint
 * tables, and the subclass tree of browse-classes.
 */
#include "classexm.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "argacces.h"
#include "classcom.h"
#include "classfun.h"
#include "evaluatn.h"
#include "insfun.h"
#include "msgcom.h"
#include "prntutil.h"
#include "router.h"
#include "strngrtr.h"

namespace {

// The template slot of the class that a slot predicate asks about, or none
// after the error the predicate's rules call for.
SLOT_DESC *CheckSlot(const char *func, int errorFlag, int inheritFlag, DEFCLASS **clsOut = NULL)
{
  DEFCLASS *cls;
  SYMBOL_HN *sname = CheckClassAndSlot(func, &cls);
  // The class is handed out before the slot is checked, so the caller may receive a class along
  // with a NULL slot. It is NULL when the class argument itself failed.
  if (clsOut != NULL) *clsOut = cls;
  if (sname == NULL) return NULL;
  int position = FindInstanceTemplateSlot(cls, sname);
  if (position == -1) {
    if (errorFlag) SlotExistError(ValueToString(sname), func);
    return NULL;
  }
  SLOT_DESC *sd = cls->instanceTemplate[position];
  // A slot owned by another class is accepted only with inheritFlag. Without it, as for
  // slot-publicp, asking about an inherited slot is an evaluation error and not just a negative
  // answer.
  if ((sd->owner == cls) || inheritFlag) return sd;
  PrintErrorMessage("CLASSEXM", 1, FALSE, "Inherited slot %s from class %s is not valid for function %s\n",
                    ValueToString(sname), ClassNameText(sd->owner).c_str(), func);
  SetEvaluationError(TRUE);
  return NULL;
}

// The silent counterpart of CheckSlot for callers that already hold a class. An unknown name, a
// slot missing from the template and an inherited slot without inheritFlag all give NULL with no
// message.
SLOT_DESC *LookupSlot(void *cls, const char *sname, int inheritFlag)
{
  SYMBOL_HN *atom = FindSymbol(sname);
  if (atom == NULL) return NULL;
  DEFCLASS *theClass = (DEFCLASS *) cls;
  int position = FindInstanceTemplateSlot(theClass, atom);
  if (position == -1) return NULL;
  SLOT_DESC *sd = theClass->instanceTemplate[position];
  return ((sd->owner == theClass) || inheritFlag) ? sd : NULL;
}

int Writable(SLOT_DESC *sd) { return sd->noWrite ? FALSE : TRUE; }
// A slot closed to writing can still be set at initialization. With noWrite and initializeOnly
// both set, Writable answers FALSE and Initable answers TRUE.
int Initable(SLOT_DESC *sd) { return (sd->noWrite == 0) || sd->initializeOnly; }

void PrintRule(const char *logicalName, char ch)
{
  std::string line(80, ch);
  line += "\n";
  PrintVORLA(logicalName, line.c_str());
}

// The format must contain exactly one string conversion, since only one argument is passed. The
// result is cut to 63 characters, which is enough for the column formats of DescribeClass: the
// widest gives 16 characters of name plus " : ", 19 in all.
std::string Format(const char *format, const char *text)
{
  char buffer[64];
  snprintf(buffer, sizeof(buffer), format, text);
  return buffer;
}

// Each result is four characters wide, like the other fixed columns of the slot table, so the
// columns after it stay aligned.
const char *AccessorColumn(SLOT_DESC *sd)
{
  const char *text = GetCreateAccessorString(sd);
  if (strcmp(text, "R") == 0) return " R  ";
  if (strcmp(text, "W") == 0) return " W  ";
  if (strcmp(text, "RW") == 0) return "RW  ";
  return "NIL ";
}

// Prints the classes from which the slot takes its facets: the owner, and
// for a composite slot the classes further along its precedence list first.
int PrintSlotSources(const char *logicalName, SYMBOL_HN *sname, CLASS_LINK_LIST *sprec,
                     unsigned theIndex)
{
  for (; theIndex < sprec->count; theIndex++) {
    DEFCLASS *cls = sprec->classes[theIndex];
    SLOT_DESC *csp = FindClassSlot(cls, sname);
    // A class without the slot contributes nothing. One whose slot is marked noInherit counts only
    // at index 0, where the list starts with the owner itself.
    if ((csp == NULL) || ((theIndex != 0) && csp->noInherit)) continue;
    // The recursion prints the later sources before this class, and its result tells whether a
    // separating space is needed. If A is composite and the next class B has a plain slot of that
    // name, the output is "B A". A slot that is not composite ends the chain, so classes after it
    // are not looked at.
    if (csp->composite && PrintSlotSources(logicalName, sname, sprec, theIndex + 1)) {
      PrintVORLA(logicalName, " ");
    }
    PrintClassName(logicalName, cls, FALSE);
    return TRUE;
  }
  return FALSE;
}

// Gives one four-character cell: blank for a type that is not allowed, "+" for one allowed freely
// and "#" for one allowed with a restriction.
const char *TypeColumn(int allowed, int restricted)
{
  if (!allowed) return "    ";
  return restricted ? " #  " : " +  ";
}

void PrintConstraintColumns(const char *logicalName, SLOT_DESC *sd)
{
  CONSTRAINT_RECORD *cr = sd->constraint;
  // No constraint record means that everything is allowed, so the line shows every type as free,
  // an open range and, for a multifield slot, an open cardinality.
  if (cr == NULL) {
    PrintVORLA(logicalName, " +   +   +   +   +   +   +   +  RNG:[-oo..+oo]");
    if (sd->multiple) PrintVORLA(logicalName, " CRD:[0..+oo]");
    return;
  }
  int any = cr->anyAllowed;
  int anyRestriction = cr->anyRestriction;
  // The order of these calls must match the heading SYM STR INN INA EXA FTA INT FLT printed by
  // DisplaySlotConstraintInfo, because the cells carry no label of their own. anyAllowed turns on
  // every column, and anyRestriction marks every allowed one as restricted.
  PrintVORLA(logicalName, TypeColumn(cr->symbolsAllowed || any, cr->symbolRestriction || anyRestriction));
  PrintVORLA(logicalName, TypeColumn(cr->stringsAllowed || any, cr->stringRestriction || anyRestriction));
  PrintVORLA(logicalName, TypeColumn(cr->instanceNamesAllowed || any,
                                     cr->instanceNameRestriction || anyRestriction));
  PrintVORLA(logicalName, TypeColumn(cr->instanceAddressesAllowed || any, anyRestriction));
  PrintVORLA(logicalName, TypeColumn(cr->externalAddressesAllowed || any, anyRestriction));
  PrintVORLA(logicalName, TypeColumn(cr->factAddressesAllowed || any, anyRestriction));
  PrintVORLA(logicalName, TypeColumn(cr->integersAllowed || any, cr->integerRestriction || anyRestriction));
  PrintVORLA(logicalName, TypeColumn(cr->floatsAllowed || any, cr->floatRestriction || anyRestriction));
  // A range only has meaning for numbers, so it is left out when neither integers nor floats can
  // occur in the slot.
  if (cr->integersAllowed || cr->floatsAllowed || any) {
    PrintVORLA(logicalName, "RNG:[");
    PrintExpression(logicalName, cr->minValue);
    PrintVORLA(logicalName, "..");
    PrintExpression(logicalName, cr->maxValue);
    PrintVORLA(logicalName, "] ");
  }
  if (sd->multiple) {
    PrintVORLA(logicalName, "CRD:[");
    PrintExpression(logicalName, cr->minFields);
    PrintVORLA(logicalName, "..");
    PrintExpression(logicalName, cr->maxFields);
    PrintVORLA(logicalName, "]");
  }
}

void DisplaySlotBasicInfo(const char *logicalName, const std::string &slotFormat,
                          const std::string &overrideFormat, DEFCLASS *cls)
{
  // The headings pass through the same formats as the rows below them, so they line up whatever
  // widths DescribeClass has chosen.
  PrintVORLA(logicalName, Format(slotFormat.c_str(), "SLOTS").c_str());
  PrintVORLA(logicalName, "FLD DEF PRP ACC STO MCH SRC VIS CRT ");
  PrintVORLA(logicalName, Format(overrideFormat.c_str(), "OVRD-MSG").c_str());
  PrintVORLA(logicalName, "SOURCE(S)\n");
  for (unsigned i = 0; i < cls->templateSlotCount; i++) {
    SLOT_DESC *sd = cls->instanceTemplate[i];
    PrintVORLA(logicalName, Format(slotFormat.c_str(), ValueToString(sd->slotName->name)).c_str());
    PrintVORLA(logicalName, sd->multiple ? "MLT " : "SGL ");
    // The order of the tests matters: noDefault wins over dynamicDefault, and in the access column
    // initializeOnly wins over noWrite, so a slot with both of those flags shows INT and not R.
    PrintVORLA(logicalName, sd->noDefault ? "NIL " : (sd->dynamicDefault ? "DYN " : "STC "));
    PrintVORLA(logicalName, sd->noInherit ? "NIL " : "INH ");
    PrintVORLA(logicalName, sd->initializeOnly ? "INT " : (sd->noWrite ? " R  " : "RW  "));
    PrintVORLA(logicalName, sd->shared ? "SHR " : "LCL ");
    PrintVORLA(logicalName, sd->reactive ? "RCT " : "NIL ");
    PrintVORLA(logicalName, sd->composite ? "CMP " : "EXC ");
    PrintVORLA(logicalName, sd->publicVisibility ? "PUB " : "PRV ");
    PrintVORLA(logicalName, AccessorColumn(sd));
    // A slot that cannot be written shows NIL here instead of its override message. DescribeClass
    // leaves such slots out when it measures this column.
    const char *override = sd->noWrite ? "NIL" : ValueToString(sd->overrideMessage);
    PrintVORLA(logicalName, Format(overrideFormat.c_str(), override).c_str());
    // The search starts from the precedence list of the slot's owner, not of the described class,
    // so an inherited slot is traced from the class that defines it.
    PrintSlotSources(logicalName, sd->slotName->name, &sd->owner->precedence, 0);
    PrintVORLA(logicalName, "\n");
  }
}

void DisplaySlotConstraintInfo(const char *logicalName, const std::string &slotFormat, DEFCLASS *cls)
{
  static const char destination[] = "***describe-class***";
  PrintVORLA(logicalName, Format(slotFormat.c_str(), "SLOTS").c_str());
  PrintVORLA(logicalName, "SYM STR INN INA EXA FTA INT FLT\n");
  for (unsigned i = 0; i < cls->templateSlotCount; i++) {
    SLOT_DESC *sd = cls->instanceTemplate[i];
    // The constraint columns are written through a string destination placed right after the slot
    // name, so the whole line is gathered here before it is printed. With the widest name column,
    // 19 characters are used and 82 - 19 = 63 bytes remain, including the terminator.
    char buffer[82];
    snprintf(buffer, sizeof(buffer), "%s", Format(slotFormat.c_str(), ValueToString(sd->slotName->name)).c_str());
    size_t used = strlen(buffer);
    OpenStringDestination(destination, buffer + used, sizeof(buffer) - used);
    PrintConstraintColumns(destination, sd);
    // The destination is closed before the buffer is printed, and the next slot opens it again
    // under the same name with a new start address and size.
    CloseStringDestination(destination);
    PrintVORLA(logicalName, buffer);
    PrintVORLA(logicalName, "\n");
  }
}

size_t Clamp(size_t value, size_t low, size_t high)
{
  if (value < low) return low;
  return (value > high) ? high : value;
}

// Looks through the whole precedence list, so inherited handlers count too. DescribeClass passes
// the same list to DisplayHandlersInLinks, which keeps its heading from appearing over an empty
// section.
int HasHandlers(DEFCLASS *cls)
{
  for (unsigned i = 0; i < cls->precedence.count; i++) {
    if (cls->precedence.classes[i]->handlerCount != 0) return TRUE;
  }
  return FALSE;
}

// Walks the subclass links depth first and indents two spaces per level, so depth 2 gives four
// spaces. A class with several direct superclasses is reached once through each of them; its whole
// subtree is printed each time, and the star marks it.
void PrintSubclassTree(const char *logicalName, DEFCLASS *cls, int depth)
{
  for (int i = 0; i < depth; i++) PrintVORLA(logicalName, "  ");
  PrintVORLA(logicalName, ValueToString(cls->header.name));
  if (cls->superclasses.count > 1) PrintVORLA(logicalName, " *");
  PrintVORLA(logicalName, "\n");
  for (unsigned i = 0; i < cls->subclasses.count; i++) {
    PrintSubclassTree(logicalName, cls->subclasses.classes[i], depth + 1);
  }
}

}  // namespace

extern "C" {

int SlotExistP(void *cls, const char *sname, int inheritFlag)
{
  return (LookupSlot(cls, sname, inheritFlag) != NULL) ? TRUE : FALSE;
}

// Inherited slots count here, and a slot that does not exist gives FALSE without a message. The
// command of the same purpose goes through CheckSlot and reports an error instead.
int SlotWritableP(void *cls, const char *sname)
{
  SLOT_DESC *sd = LookupSlot(cls, sname, TRUE);
  return (sd != NULL) && Writable(sd);
}

int SlotInitableP(void *cls, const char *sname)
{
  SLOT_DESC *sd = LookupSlot(cls, sname, TRUE);
  return (sd != NULL) && Initable(sd);
}

int SlotPublicP(void *cls, const char *sname)
{
  // Only a slot owned by the class itself is considered, so an inherited slot answers FALSE even
  // when it is public.
  SLOT_DESC *sd = LookupSlot(cls, sname, FALSE);
  return (sd != NULL) && sd->publicVisibility;
}

int SlotDirectAccessP(void *cls, const char *sname)
{
  SLOT_DESC *sd = LookupSlot(cls, sname, TRUE);
  // The class may access a slot directly if it defines the slot itself, whatever its visibility,
  // or if the slot is public. A private inherited slot is the case that fails.
  return (sd != NULL) && (sd->publicVisibility || (sd->owner == (DEFCLASS *) cls));
}

int SlotExistPCommand(void)
{
  int inheritFlag = FALSE;
  // The optional keyword is checked before the class and slot arguments, so a bad keyword is the
  // error reported even if the others are wrong as well.
  if (RtnArgCount() == 3) {
    DATA_OBJECT keyword;
    if (ArgTypeCheck("slot-existp", 3, SYMBOL, &keyword) == FALSE) return FALSE;
    if (strcmp(DOToString(keyword), "inherit") != 0) {
      ExpectedTypeError1("slot-existp", 3, "keyword \"inherit\"");
      SetEvaluationError(TRUE);
      return FALSE;
    }
    inheritFlag = TRUE;
  }
  DEFCLASS *cls;
  SYMBOL_HN *sname = CheckClassAndSlot("slot-existp", &cls);
  if (sname == NULL) return FALSE;
  // Using SlotExistP instead of CheckSlot makes a missing slot a plain FALSE. An inherited slot
  // likewise gives FALSE unless the keyword was present.
  return SlotExistP(cls, ValueToString(sname), inheritFlag);
}

int SlotWritablePCommand(void)
{
  SLOT_DESC *sd = CheckSlot("slot-writablep", TRUE, TRUE);
  return (sd != NULL) && Writable(sd);
}

int SlotInitablePCommand(void)
{
  SLOT_DESC *sd = CheckSlot("slot-initablep", TRUE, TRUE);
  return (sd != NULL) && Initable(sd);
}

int SlotPublicPCommand(void)
{
  SLOT_DESC *sd = CheckSlot("slot-publicp", TRUE, FALSE);
  return (sd != NULL) && sd->publicVisibility;
}

int SlotDirectAccessPCommand(void)
{
  DEFCLASS *cls;
  // The class is needed as well as the slot, because ownership by that very class is one of the
  // two ways to pass the test.
  SLOT_DESC *sd = CheckSlot("slot-direct-accessp", TRUE, TRUE, &cls);
  return (sd != NULL) && (sd->publicVisibility || (sd->owner == cls));
}

// AccessorColumn compares these texts literally, so a change to one of them must be made there too
// or the column falls back to NIL.
const char *GetCreateAccessorString(void *vsd)
{
  SLOT_DESC *sd = (SLOT_DESC *) vsd;
  if (sd->createReadAccessor && sd->createWriteAccessor) return "RW";
  if (sd->createReadAccessor) return "R";
  if (sd->createWriteAccessor) return "W";
  return "NIL";
}

void DescribeClass(const char *logicalName, void *vcls)
{
  DEFCLASS *cls = (DEFCLASS *) vcls;
  PrintRule(logicalName, '=');
  PrintRule(logicalName, '*');
  // Reactivity is reported only for concrete classes, since the text speaks of direct instances
  // and an abstract class has none.
  if (cls->abstract) {
    PrintVORLA(logicalName, "Abstract: direct instances of this class cannot be created.\n\n");
  } else {
    PrintVORLA(logicalName, "Concrete: direct instances of this class can be created.\n");
    PrintVORLA(logicalName, cls->reactive
                                ? "Reactive: direct instances of this class can match defrule patterns.\n\n"
                                : "Non-reactive: direct instances of this class cannot match defrule patterns.\n\n");
  }
  PrintPackedClassLinks(logicalName, "Direct Superclasses:", &cls->superclasses);
  PrintPackedClassLinks(logicalName, "Inheritance Precedence:", &cls->precedence);
  PrintPackedClassLinks(logicalName, "Direct Subclasses:", &cls->subclasses);

  if (cls->templateSlotCount != 0) {
    PrintRule(logicalName, '-');
    size_t nameWidth = 0;
    size_t overrideWidth = 0;
    for (unsigned i = 0; i < cls->templateSlotCount; i++) {
      SLOT_DESC *sd = cls->instanceTemplate[i];
      size_t length = strlen(ValueToString(sd->slotName->name));
      if (length > nameWidth) nameWidth = length;
      // Only writable slots are measured, because the others show NIL, which always fits in the
      // minimum width of 8.
      if (sd->noWrite == 0) {
        length = strlen(ValueToString(sd->overrideMessage));
        if (length > overrideWidth) overrideWidth = length;
      }
    }
    // The lower limits are the lengths of the headings "SLOTS" and "OVRD-MSG"; the upper ones keep
    // long names from stretching the table. A longest slot name of 22 characters gives a width of
    // 16, and one of 3 gives 5.
    nameWidth = Clamp(nameWidth, 5, 16);
    overrideWidth = Clamp(overrideWidth, 8, 12);
    char format[32];
    // Builds a format for later use: the doubled percent sign leaves a single one in the result.
    // Width 16 yields "%-16.16s : ", which pads short names on the right and cuts long ones, so
    // every row has the same layout.
    snprintf(format, sizeof(format), "%%-%zu.%zus : ", nameWidth, nameWidth);
    std::string slotFormat = format;
    snprintf(format, sizeof(format), "%%-%zu.%zus ", overrideWidth, overrideWidth);
    std::string overrideFormat = format;
    DisplaySlotBasicInfo(logicalName, slotFormat, overrideFormat, cls);
    PrintVORLA(logicalName, "\nConstraint information for slots:\n\n");
    DisplaySlotConstraintInfo(logicalName, slotFormat, cls);
  }
  if (HasHandlers(cls)) {
    PrintRule(logicalName, '-');
    PrintVORLA(logicalName, "Recognized message-handlers:\n");
    DisplayHandlersInLinks(logicalName, &cls->precedence, 0);
  }
  PrintRule(logicalName, '*');
  PrintRule(logicalName, '=');
}

void BrowseClasses(const char *logicalName, void *cls)
{
  PrintSubclassTree(logicalName, (DEFCLASS *) cls, 0);
}

void DescribeClassCommand(void)
{
  DEFCLASS *cls = CheckClassArgument("describe-class", 1);
  if (cls != NULL) DescribeClass(WDISPLAY, cls);
}

void BrowseClassesCommand(void)
{
  DEFCLASS *cls;
  if (RtnArgCount() == 0) {
    // Without an argument the tree starts at the class OBJECT, looked up by the scope of the
    // current module. Nothing is printed if no class comes back from either branch.
    cls = LookupDefclassByMdlOrScope("OBJECT");
  } else {
    cls = CheckClassArgument("browse-classes", 1);
  }
  if (cls != NULL) BrowseClasses(WDISPLAY, cls);
}

}  // extern "C"
