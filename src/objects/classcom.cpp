/*
 * classcom.cpp: class lookup by name, by module and by scope; the defclass
 * kind's members of the construct command family (next, deletable,
 * undefine, pretty-print, list, module, watch, save) and the predicates
 * about classes.
 */
#include "classcom.h"

#include <cstring>

#include "argacces.h"
#include "bload.h"
#include "classfun.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrccom.h"
#include "evaluatn.h"
#include "moduldef.h"
#include "msgfun.h"
#include "prntutil.h"
#include "router.h"

namespace {

// The installed class of that bare name for which the test holds, searching
// the name's bucket of the class table.
template <typename Test>
DEFCLASS *FindClassInTable(const char *name, Test test)
{
  // A name for which FindSymbol finds no symbol cannot belong to a class, so the search ends
  // before the table is hashed. The returned atom also serves as the key that the bucket walk
  // compares by address rather than by text.
  SYMBOL_HN *atom = FindSymbol(name);
  if (atom == NULL) return NULL;
  for (DEFCLASS *cls = ClassTable[HashClass(atom)]; cls != NULL; cls = cls->nextInBucket) {
    // Entries that share the bucket but not the name are passed over, and so is a class that is
    // not yet installed, even when its name matches. The caller's test comes last, so it only sees
    // installed classes of the right name.
    if ((cls->header.name == atom) && cls->installed && test(cls)) return cls;
  }
  return NULL;
}

struct defmodule *ClassModule(DEFCLASS *cls) { return cls->header.whichModule->theModule; }

// Splits a module-qualified name: answers the bare name and sets *theModule
// (none for an unknown module); a name without specifier leaves it alone.
const char *SplitClassName(const char *text, struct defmodule **theModule, int *qualified)
{
  // A separator position of 0 stands for a name without a module. In that case *theModule keeps
  // the value the caller put there, which is how FindDefclass supplies the current module as its
  // default.
  size_t separator = FindModuleSeparator(text);
  *qualified = (separator != 0);
  if (separator == 0) return text;
  SYMBOL_HN *moduleName = ExtractModuleName(separator, text);
  *theModule = (moduleName != NULL) ? FindDefmodule(ValueToString(moduleName)) : NULL;
  SYMBOL_HN *className = ExtractConstructName(separator, text);
  // An unknown module and an unusable class part both give NULL. Callers therefore have to test
  // the result before they use *theModule.
  if ((*theModule == NULL) || (className == NULL)) return NULL;
  return ValueToString(className);
}

void SaveClassHandlers(const char *logicalName, DEFCLASS *cls)
{
  // Handler indices start at 1: passing 0 asks for the first one, and an answer of 0 ends the
  // walk. A handler without stored text is skipped.
  for (unsigned i = GetNextDefmessageHandler(cls, 0); i != 0;
       i = GetNextDefmessageHandler(cls, i)) {
    char *ppForm = GetDefmessageHandlerPPForm(cls, i);
    if (ppForm != NULL) {
      PrintInChunks(logicalName, ppForm);
      PrintVORLA(logicalName, "\n");
    }
  }
}

void SaveUserClass(void *theConstruct, void *userData)
{
  DEFCLASS *cls = (DEFCLASS *) theConstruct;
  const char *logicalName = (const char *) userData;
  char *ppForm = GetConstructPPForm(cls);
  // A class without stored text is passed over together with its handlers, because the return
  // comes before SaveClassHandlers. The class text goes out first so that its handlers follow the
  // class they belong to.
  if (ppForm == NULL) return;
  PrintInChunks(logicalName, ppForm);
  PrintVORLA(logicalName, "\n");
  SaveClassHandlers(logicalName, cls);
}

// User handlers of the system classes are written after every class, so that
// a handler is read back only once the classes it may name exist.
void SaveSystemClassHandlers(void *theConstruct, void *userData)
{
  DEFCLASS *cls = (DEFCLASS *) theConstruct;
  if (cls->system) SaveClassHandlers((const char *) userData, cls);
}

int SymbolArgument(const char *func, long position, DATA_OBJECT *value)
{
  return ArgTypeCheck(func, position, SYMBOL, value);
}

}  // namespace

extern "C" {

// Finds a class in exactly one module, the one in the qualifier or else the current one. System
// classes match whatever the module is, so they are found under any known qualifier.
DEFCLASS *FindDefclass(const char *classAndModuleName)
{
  struct defmodule *theModule = GetCurrentModule();
  int qualified;
  const char *name = SplitClassName(classAndModuleName, &theModule, &qualified);
  if (name == NULL) return NULL;
  return FindClassInTable(name, [theModule](DEFCLASS *cls) {
    return cls->system || (ClassModule(cls) == theModule);
  });
}

// A bare name is resolved by what the current module can see, while a qualified name must match
// the module that holds the class. Unlike FindDefclass, the qualified search makes no exception
// for system classes.
DEFCLASS *LookupDefclassByMdlOrScope(const char *classAndModuleName)
{
  struct defmodule *theModule = NULL;
  int qualified;
  const char *name = SplitClassName(classAndModuleName, &theModule, &qualified);
  if (name == NULL) return NULL;
  if (!qualified) return LookupDefclassInScope(name);
  return FindClassInTable(name, [theModule](DEFCLASS *cls) { return ClassModule(cls) == theModule; });
}

DEFCLASS *LookupDefclassInScope(const char *className)
{
  return FindClassInTable(className, [](DEFCLASS *cls) { return DefclassInScope(cls, NULL); });
}

// With a NULL module the first installed class of that name in the bucket is answered. If several
// modules hold the name, the order of the bucket decides which one that is.
DEFCLASS *LookupDefclassAnywhere(struct defmodule *theModule, const char *className)
{
  return FindClassInTable(className, [theModule](DEFCLASS *cls) {
    return (theModule == NULL) || (ClassModule(cls) == theModule);
  });
}

// The scope is a bitmap with one bit per module, indexed by the module's bsaveID. For ordinal 10
// the byte is 10 / 8 = 1 and the bit is 10 % 8 = 2, so the mask is 4. A NULL module means the
// current one.
int DefclassInScope(DEFCLASS *cls, struct defmodule *theModule)
{
  if (theModule == NULL) theModule = GetCurrentModule();
  if ((cls->scope == NULL) || (theModule == NULL)) return FALSE;
  long ordinal = theModule->bsaveID;
  // An ordinal past the end of the bitmap counts as out of scope; the test keeps the next line
  // from reading beyond the contents.
  if ((size_t) (ordinal / 8) >= cls->scope->size) return FALSE;
  return (cls->scope->contents[ordinal / 8] & (1 << (ordinal % 8))) ? TRUE : FALSE;
}

DEFCLASS *GetNextDefclass(void *cls)
{
  return (DEFCLASS *) GetNextConstructItem(cls, DefclassModuleIndex);
}

int IsDefclassDeletable(void *vclass)
{
  DEFCLASS *cls = (DEFCLASS *) vclass;
  // These conditions rule out deletion whatever the use of the class; only when none holds is
  // IsClassBeingUsed asked. The class is dereferenced here, so NULL does not mean "all classes" as
  // it does in Undefclass.
  if (Bloaded() || cls->system || CompiledConstruct(cls)) return FALSE;
  return IsClassBeingUsed(cls) ? FALSE : TRUE;
}

int Undefclass(void *cls)
{
  if (Bloaded()) return FALSE;
  // NULL asks for the removal of all user classes. The Bloaded test above comes first, so neither
  // form of the call changes anything while a binary image is loaded.
  if (cls == NULL) return RemoveAllUserClasses();
  return DeleteClassUAG((DEFCLASS *) cls);
}

void ListDefclasses(const char *logicalName, struct defmodule *theModule)
{
  ListConstruct(DefclassConstruct, logicalName, theModule);
}

void GetDefclassList(DATA_OBJECT *returnValue, struct defmodule *theModule)
{
  GetConstructList(returnValue, DefclassConstruct, theModule);
}

// The walk starts at 1 because entry 0 of a precedence list is the class itself. With the list C,
// B, A for class C, the answer is TRUE for B and A but FALSE for C, so no class counts as its own
// superclass or subclass.
int HasSuperclass(DEFCLASS *c1, DEFCLASS *c2)
{
  for (unsigned i = 1; i < c1->precedence.count; i++) {
    if (c1->precedence.classes[i] == c2) return TRUE;
  }
  return FALSE;
}

// NULL means that one of the two arguments failed its check. *cls is set even when only the slot
// argument fails. The symbol returned is not yet known to name a slot of the class; callers look
// that up themselves.
SYMBOL_HN *CheckClassAndSlot(const char *func, DEFCLASS **cls)
{
  *cls = CheckClassArgument(func, 1);
  if (*cls == NULL) return NULL;
  DATA_OBJECT value;
  if (SymbolArgument(func, 2, &value) == FALSE) return NULL;
  return (SYMBOL_HN *) GetValue(value);
}

void SaveDefclasses(const char *logicalName)
{
  // The logical name travels through the untyped user data, and both callbacks cast it back to a
  // const string, so the const dropped here is never used to write.
  DoForAllConstructs(SaveUserClass, DefclassModuleIndex, FALSE, (void *) logicalName);
  DoForAllConstructs(SaveSystemClassHandlers, DefclassModuleIndex, FALSE, (void *) logicalName);
}

int GetDefclassWatchInstances(void *cls) { return ((DEFCLASS *) cls)->watchInstances; }

void SetDefclassWatchInstances(int newState, void *cls)
{
  DEFCLASS *theClass = (DEFCLASS *) cls;
  // A request on an abstract class is silently ignored and its flag keeps its value. This also
  // holds when the watch state is set for all classes at once.
  if (theClass->abstract) return;
  theClass->watchInstances = newState ? 1 : 0;
}

int GetDefclassWatchSlots(void *cls) { return ((DEFCLASS *) cls)->watchSlots; }

void SetDefclassWatchSlots(int newState, void *cls) { ((DEFCLASS *) cls)->watchSlots = newState ? 1 : 0; }

// The code tells apart the two watch items that share this routine: 0 is for instances and any
// other value is for slots. DefclassWatchPrint has to read the code the same way, or listing would
// show a different flag from the one being set.
int DefclassWatchAccess(int code, int newState, struct expr *argExprs)
{
  if (code == 0) {
    return ConstructSetWatchAccess(DefclassConstruct, newState, argExprs,
                                   GetDefclassWatchInstances, SetDefclassWatchInstances);
  }
  return ConstructSetWatchAccess(DefclassConstruct, newState, argExprs, GetDefclassWatchSlots,
                                 SetDefclassWatchSlots);
}

int DefclassWatchPrint(const char *logicalName, int code, struct expr *argExprs)
{
  if (code == 0) {
    return ConstructPrintWatchAccess(DefclassConstruct, logicalName, argExprs,
                                     GetDefclassWatchInstances, SetDefclassWatchInstances);
  }
  return ConstructPrintWatchAccess(DefclassConstruct, logicalName, argExprs,
                                   GetDefclassWatchSlots, SetDefclassWatchSlots);
}

// The arguments are swapped on purpose: the first class is a superclass of the second when it
// appears in the second one's precedence list.
int SuperclassP(void *firstClass, void *secondClass)
{
  return HasSuperclass((DEFCLASS *) secondClass, (DEFCLASS *) firstClass);
}

int SubclassP(void *firstClass, void *secondClass)
{
  return HasSuperclass((DEFCLASS *) firstClass, (DEFCLASS *) secondClass);
}

int ClassAbstractP(void *cls) { return ((DEFCLASS *) cls)->abstract; }

int ClassReactiveP(void *cls) { return ((DEFCLASS *) cls)->reactive; }

DEFCLASS *CheckClassArgument(const char *func, long position)
{
  DATA_OBJECT value;
  // A wrong argument type returns here without ClassExistError, so only one error is reported for
  // the argument.
  if (SymbolArgument(func, position, &value) == FALSE) return NULL;
  DEFCLASS *cls = LookupDefclassByMdlOrScope(DOToString(value));
  if (cls == NULL) ClassExistError(func, DOToString(value));
  return cls;
}

void UndefclassCommand(void) { UndefconstructCommand("undefclass", DefclassConstruct); }

void PPDefclassCommand(void) { PPConstructCommand("ppdefclass", DefclassConstruct); }

void ListDefclassesCommand(void) { ListConstructCommand("list-defclasses", DefclassConstruct); }

void GetDefclassListFunction(DATA_OBJECT *returnValue)
{
  GetConstructListFunction("get-defclass-list", returnValue, DefclassConstruct);
}

SYMBOL_HN *GetDefclassModuleCommand(void)
{
  return GetConstructModuleCommand("defclass-module", DefclassConstruct);
}

int SuperclassPCommand(void)
{
  DEFCLASS *c1 = CheckClassArgument("superclassp", 1);
  // A failed first argument ends the command before the second is evaluated, so FALSE can mean an
  // error as well as a negative answer.
  if (c1 == NULL) return FALSE;
  DEFCLASS *c2 = CheckClassArgument("superclassp", 2);
  if (c2 == NULL) return FALSE;
  return SuperclassP(c1, c2);
}

int SubclassPCommand(void)
{
  DEFCLASS *c1 = CheckClassArgument("subclassp", 1);
  if (c1 == NULL) return FALSE;
  DEFCLASS *c2 = CheckClassArgument("subclassp", 2);
  if (c2 == NULL) return FALSE;
  return SubclassP(c1, c2);
}

// This command does its own lookup instead of calling CheckClassArgument, because an unknown class
// is here a valid answer of FALSE and not an error.
int ClassExistPCommand(void)
{
  DATA_OBJECT value;
  if (SymbolArgument("class-existp", 1, &value) == FALSE) return FALSE;
  return (LookupDefclassByMdlOrScope(DOToString(value)) != NULL) ? TRUE : FALSE;
}

int ClassAbstractPCommand(void)
{
  DEFCLASS *cls = CheckClassArgument("class-abstractp", 1);
  return (cls == NULL) ? FALSE : ClassAbstractP(cls);
}

int ClassReactivePCommand(void)
{
  DEFCLASS *cls = CheckClassArgument("class-reactivep", 1);
  return (cls == NULL) ? FALSE : ClassReactiveP(cls);
}

int MessageHandlerExistPCommand(void)
{
  DEFCLASS *cls = CheckClassArgument("message-handler-existp", 1);
  if (cls == NULL) return FALSE;
  DATA_OBJECT value;
  if (SymbolArgument("message-handler-existp", 2, &value) == FALSE) return FALSE;
  SYMBOL_HN *message = (SYMBOL_HN *) GetValue(value);
  // Without a third argument the question is about a primary handler. A third argument replaces
  // this type, and one that HandlerType rejects sets the evaluation error before FALSE is
  // returned.
  int type = MPRIMARY;
  if (RtnArgCount() == 3) {
    DATA_OBJECT typeValue;
    if (SymbolArgument("message-handler-existp", 3, &typeValue) == FALSE) return FALSE;
    type = HandlerType("message-handler-existp", DOToString(typeValue));
    if (type == MERROR) {
      SetEvaluationError(TRUE);
      return FALSE;
    }
  }
  return (FindHandlerByAddress(cls, message, (unsigned) type) != NULL) ? TRUE : FALSE;
}

}  // extern "C"
