/*
 * genrccom.cpp: start-up of the generic function kind and its commands:
 * deletion, pretty-printing and listing of generic functions and methods,
 * the method lists and restriction descriptions as multifields,
 * preview-generic, the watch items "generic-functions" and "methods", and
 * the save hooks (declarations first, methods after every other kind).
 */
#include "genrccom.h"

#include <string.h>

#include "argacces.h"
#include "bload.h"
#include "classcom.h"
#include "constrct.h"
#include "cstrccom.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "genrcbin.h"
#include "genrccmp.h"
#include "genrcexe.h"
#include "genrcpsr.h"
#include "inscom.h"
#include "memory.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "multifld.h"
#include "prccode.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "watch.h"

namespace {

// Registers the defgeneric and defmethod kinds and carries out the commands that list, describe,
// watch, preview and delete them. The command functions check the arguments of the current call,
// resolve a name to a DEFGENERIC and hand it to a worker such as ListDefmethods or
// GetMethodRestrictions. A method is known both by its index, the number users give, and by its
// position in the methods array; FindMethodByIndex and CheckMethodExists turn the first into the
// second. SetupGenericFunctions must run before the rest, since it sets DefgenericConstruct and
// DefgenericModuleIndex.
constexpr int DescriptionSize = 256;
constexpr int WatchDescriptionSize = 60;

inline DEFGENERIC *AsGeneric(void *generic) { return static_cast<DEFGENERIC *>(generic); }

void *AllocateDefgenericModule() {
  DEFGENERIC_MODULE *item = get_struct(defgenericModule);
  item->header.theModule = NULL;
  item->header.firstItem = NULL;
  item->header.lastItem = NULL;
  return item;
}

// The constructs are freed through the item's header, so the item itself is returned last.
void FreeDefgenericModule(struct defmodule *, void *theItem) {
  FreeConstructHeaderModule(static_cast<struct defmoduleItemHeader *>(theItem), DefgenericConstruct);
  rtn_struct(defgenericModule, theItem);
}

// Both conditions must hold. PreviewGeneric sets CurrentGeneric without running a method, so a
// clear requested while it evaluates arguments or restrictions is refused as well.
int ClearDefgenericsReady() { return ((CurrentGeneric == NULL) && (GenericDispatchDepth == 0)) ? TRUE : FALSE; }

void SaveDefgenerics(const char *logicalName) { SaveConstruct(logicalName, DefgenericConstruct); }

// Goes through the methods arrays module by module, because methods have no construct list of
// their own that SaveConstruct could walk.
void SaveDefmethods(const char *logicalName) {
  SaveCurrentModule();
  for (struct defmodule *module = GetNextDefmodule(NULL); module != NULL; module = GetNextDefmodule(module)) {
    SetCurrentModule(module);
    for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
      DEFGENERIC *generic = AsGeneric(g);
      for (unsigned i = 0; i < generic->mcnt; i++) {
        // A method without stored source text cannot be written out and is left out of the saved
        // file.
        if (generic->methods[i].ppForm == NULL) continue;
        PrintInChunks(logicalName, generic->methods[i].ppForm);
        PrintVORLA(logicalName, "\n");
      }
    }
  }
  RestoreCurrentModule();
}

int DefgenericWatchAccess(int, int newState, struct expr *argExprs) {
  // The lambda captures nothing, so it converts to the plain function pointer expected here.
  return ConstructSetWatchAccess(DefgenericConstruct, newState, argExprs, GetDefgenericWatch,
                                 [](int state, void *g) { SetDefgenericWatch(state, g); });
}

int DefgenericWatchPrint(const char *logicalName, int, struct expr *argExprs) {
  return ConstructPrintWatchAccess(DefgenericConstruct, logicalName, argExprs, GetDefgenericWatch,
                                   [](int state, void *g) { SetDefgenericWatch(state, g); });
}

// The index is the method's user-visible number, not its place in the array.
void MethodWatchPrintLine(const char *logicalName, void *generic, unsigned index) {
  char buffer[WatchDescriptionSize];
  GetDefmethodDescription(buffer, WatchDescriptionSize, generic, index);
  PrintVORLA(logicalName, ValueToString(AsGeneric(generic)->header.name));
  PrintVORLA(logicalName, " ");
  PrintVORLA(logicalName, buffer);
  PrintVORLA(logicalName, GetDefmethodWatch(generic, index) ? " = on\n" : " = off\n");
}

typedef void (*METHOD_PRINT)(const char *, void *, unsigned);
typedef void (*METHOD_SET)(int, void *, unsigned);

// Callers pass exactly one of printFunc and setFunc, and the null one selects the mode:
// logicalName and indent matter only when printing, newState only when setting.
void ApplyToMethod(const char *logicalName, int newState, METHOD_PRINT printFunc, METHOD_SET setFunc,
                   DEFGENERIC *generic, unsigned index, bool indent) {
  if (setFunc != NULL) {
    (*setFunc)(newState, generic, index);
  } else {
    if (indent) PrintVORLA(logicalName, "   ");
    (*printFunc)(logicalName, generic, index);
  }
}

// Without arguments it covers the methods of all modules. Otherwise the arguments are read as
// generic names, each followed by a method index; a name may stand alone only at the end, and then
// means all its methods. For example, "f 2 g" handles method 2 of f and then the whole of g, while
// "f g" fails because g is taken as f's index. An error returns FALSE, but pairs handled before it
// keep their new state.
int MethodWatchSupport(const char *funcName, const char *logicalName, int newState, METHOD_PRINT printFunc,
                       METHOD_SET setFunc, struct expr *argExprs) {
  if (argExprs == NULL) {
    SaveCurrentModule();
    for (struct defmodule *module = GetNextDefmodule(NULL); module != NULL; module = GetNextDefmodule(module)) {
      SetCurrentModule(module);
      if (setFunc == NULL) {
        PrintVORLA(logicalName, GetDefmoduleName(module));
        PrintVORLA(logicalName, ":\n");
      }
      for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
        // Index 0 both starts the walk and marks its end, so it cannot belong to a real method.
        for (unsigned i = GetNextDefmethod(g, 0); i != 0; i = GetNextDefmethod(g, i)) {
          ApplyToMethod(logicalName, newState, printFunc, setFunc, AsGeneric(g), i, true);
        }
      }
    }
    RestoreCurrentModule();
    return TRUE;
  }
  // Counts arguments for error messages; it starts at 2 because the watch item's name is the
  // first.
  long position = 2;
  while (argExprs != NULL) {
    DATA_OBJECT value;
    if (EvaluateExpression(argExprs, &value)) return FALSE;
    DEFGENERIC *generic = (GetType(value) == SYMBOL) ? LookupDefgenericByMdlOrScope(DOToString(value)) : NULL;
    if (generic == NULL) {
      ExpectedTypeError1(funcName, position, "generic function name");
      return FALSE;
    }
    argExprs = argExprs->nextArg;
    position++;
    DATA_OBJECT indexValue;
    bool haveIndex = false;
    if (argExprs != NULL) {
      if (EvaluateExpression(argExprs, &indexValue)) return FALSE;
      // A value that is not an integer becomes 0 and so fails the range test below, sharing its
      // error message. The range is checked before the cast to unsigned, which would turn -1 into
      // a large number.
      long index = (GetType(indexValue) == INTEGER) ? (long) ValueToLong(GetValue(indexValue)) : 0;
      if ((index < 1) || (index > MAX_METHOD_INDEX) || (FindMethodByIndex(generic, (unsigned) index) == -1)) {
        ExpectedTypeError1(funcName, position, "method index");
        return FALSE;
      }
      haveIndex = true;
      ApplyToMethod(logicalName, newState, printFunc, setFunc, generic, (unsigned) index, false);
      argExprs = argExprs->nextArg;
      position++;
    }
    if (!haveIndex) {
      for (unsigned i = GetNextDefmethod(generic, 0); i != 0; i = GetNextDefmethod(generic, i)) {
        ApplyToMethod(logicalName, newState, printFunc, setFunc, generic, i, false);
      }
    }
  }
  return TRUE;
}

// A generic function named by argument 1 of the current command.
DEFGENERIC *GenericArgument(const char *funcName) {
  DATA_OBJECT value;
  if (ArgTypeCheck(funcName, 1, SYMBOL, &value) == FALSE) return NULL;
  return CheckGenericExists(funcName, DOToString(value));
}

// The end field is inclusive: 4 fields give 0 to 3, and a length of 0 gives an end of -1, which
// marks an empty value.
void SetMultifieldSize(DATA_OBJECT *result, void *mf, long length) {
  result->type = MULTIFIELD;
  result->value = mf;
  result->begin = 0;
  result->end = length - 1;
}

}  // namespace

extern "C" {

void SetupGenericFunctions(void) {
  InstallGenericCallRecord();
  // This index and the construct pointer below are read when the callbacks run, not when they are
  // registered, so both must be set before a command, save or watch request arrives.
  DefgenericModuleIndex =
      RegisterModuleItem("defgeneric", AllocateDefgenericModule, FreeDefgenericModule,
                         BloadDefgenericModuleReference, DefgenericCModuleReference, FindDefgeneric);
  SetupGenericsBload();
  SetupGenericsCompiler();
  DefgenericConstruct =
      AddConstruct("defgeneric", "defgenerics", ParseDefgeneric, FindDefgeneric, GetConstructNamePointer,
                   GetConstructPPForm, GetConstructModuleItem, GetNextDefgeneric, SetNextConstruct,
                   IsDefgenericDeletable, Undefgeneric, RemoveDefgeneric);
  AddClearReadyFunction("defgeneric", ClearDefgenericsReady, 0);
  AddPortConstructItem("defgeneric", SYMBOL);
  // Only a parser is supplied. Methods live in arrays inside their generic function, so finding,
  // listing and deleting them goes through the generic and not through the construct hooks.
  AddConstruct("defmethod", "defmethods", ParseDefmethod, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  // The priorities let a saved file be loaded from top to bottom: generics are declared before
  // code that calls them, and methods follow the classes their restrictions may name.
  AddSaveFunction("defgeneric", SaveDefgenerics, 1000);
  AddSaveFunction("defmethod", SaveDefmethods, -1000);

  DefineFunction2("undefgeneric", 'v', PTIF UndefgenericCommand, "UndefgenericCommand", "11w");
  DefineFunction2("undefmethod", 'v', PTIF UndefmethodCommand, "UndefmethodCommand", "22*wg");
  DefineFunction2("call-next-method", 'u', PTIF CallNextMethod, "CallNextMethod", "00");
  FuncSeqOvlFlags("call-next-method", TRUE, FALSE);
  DefineFunction2("call-specific-method", 'u', PTIF CallSpecificMethod, "CallSpecificMethod", "2**wi");
  FuncSeqOvlFlags("call-specific-method", TRUE, FALSE);
  DefineFunction2("override-next-method", 'u', PTIF OverrideNextMethod, "OverrideNextMethod", NULL);
  FuncSeqOvlFlags("override-next-method", TRUE, FALSE);
  DefineFunction2("next-methodp", 'b', PTIF NextMethodP, "NextMethodP", "00");
  FuncSeqOvlFlags("next-methodp", TRUE, FALSE);
  // The parentheses keep this name from being read as one symbol in source text, so it is reached
  // through expressions built internally.
  DefineFunction2("(gnrc-current-arg)", 'u', PTIF GetGenericCurrentArgument, "GetGenericCurrentArgument", NULL);
  DefineFunction2("ppdefgeneric", 'v', PTIF PPDefgenericCommand, "PPDefgenericCommand", "11w");
  DefineFunction2("list-defgenerics", 'v', PTIF ListDefgenericsCommand, "ListDefgenericsCommand", "01");
  DefineFunction2("ppdefmethod", 'v', PTIF PPDefmethodCommand, "PPDefmethodCommand", "22*wi");
  DefineFunction2("list-defmethods", 'v', PTIF ListDefmethodsCommand, "ListDefmethodsCommand", "01w");
  DefineFunction2("preview-generic", 'v', PTIF PreviewGeneric, "PreviewGeneric", "1**w");
  DefineFunction2("get-defgeneric-list", 'm', PTIF GetDefgenericListFunction, "GetDefgenericListFunction", "01");
  DefineFunction2("get-defmethod-list", 'm', PTIF GetDefmethodListCommand, "GetDefmethodListCommand", "01w");
  DefineFunction2("get-method-restrictions", 'm', PTIF GetMethodRestrictionsCommand,
                  "GetMethodRestrictionsCommand", "22iw");
  DefineFunction2("defgeneric-module", 'w', PTIF GetDefgenericModuleCommand, "GetDefgenericModuleCommand", "11w");
  DefineFunction2("type", 'u', PTIF ClassCommand, "ClassCommand", "11");

  AddWatchItem("generic-functions", 0, &WatchGenerics, 34, DefgenericWatchAccess, DefgenericWatchPrint);
  AddWatchItem("methods", 0, &WatchMethods, 33, MethodWatchAccess, MethodWatchPrint);
}

void UndefgenericCommand(void) { UndefconstructCommand("undefgeneric", DefgenericConstruct); }

// Takes a generic name or "*", then a method index or "*". A null generic passed on to Undefmethod
// stands for all generics, and index 0 for all methods.
void UndefmethodCommand(void) {
  DATA_OBJECT value;
  if (ArgTypeCheck("undefmethod", 1, SYMBOL, &value) == FALSE) return;
  DEFGENERIC *generic = LookupDefgenericByMdlOrScope(DOToString(value));
  // The lookup comes first, so if a generic function is itself named "*", that one is chosen; the
  // wildcard meaning applies only when nothing is found.
  if ((generic == NULL) && (strcmp(DOToString(value), "*") != 0)) {
    PrintErrorMessage("GENRCCOM", 1, FALSE, "No such generic function %s in function undefmethod.\n",
                      DOToString(value));
    return;
  }
  RtnUnknown(2, &value);
  unsigned index = 0;
  if (GetType(value) == SYMBOL) {
    if (strcmp(DOToString(value), "*") != 0) {
      PrintErrorMessage("GENRCCOM", 2, FALSE, "Expected a valid method index in function undefmethod.\n");
      return;
    }
  } else if (GetType(value) == INTEGER) {
    long given = (long) ValueToLong(GetValue(value));
    // An explicit 0 has to be refused, since 0 is the internal value for "*" and would ask for
    // every method to be deleted.
    if (given == 0) {
      PrintErrorMessage("GENRCCOM", 2, FALSE, "Expected a valid method index in function undefmethod.\n");
      return;
    }
    // Out-of-range numbers are handled before the cast, because a negative one would wrap to a
    // large unsigned value. With no generic, 1 is passed as an ordinary nonzero index, so the
    // request cannot be taken for the all-methods form.
    if ((given < 1) || (given > MAX_METHOD_INDEX)) {
      if (generic != NULL) CheckMethodExists("undefmethod", generic, given);
      if (generic == NULL) Undefmethod(NULL, 1);
      return;
    }
    index = (unsigned) given;
  } else {
    PrintErrorMessage("GENRCCOM", 2, FALSE, "Expected a valid method index in function undefmethod.\n");
    return;
  }
  Undefmethod(generic, index);
}

void PPDefgenericCommand(void) { PPConstructCommand("ppdefgeneric", DefgenericConstruct); }

void ListDefgenericsCommand(void) { ListConstructCommand("list-defgenerics", DefgenericConstruct); }

void PPDefmethodCommand(void) {
  DATA_OBJECT name;
  DATA_OBJECT index;
  if (ArgTypeCheck("ppdefmethod", 1, SYMBOL, &name) == FALSE) return;
  if (ArgTypeCheck("ppdefmethod", 2, INTEGER, &index) == FALSE) return;
  DEFGENERIC *generic = CheckGenericExists("ppdefmethod", DOToString(name));
  if (generic == NULL) return;
  // Takes the index the user gave and returns the array position, or -1 when the method does not
  // exist; the two numbers can differ, so the array must be read with the result.
  int position = CheckMethodExists("ppdefmethod", generic, (long) ValueToLong(GetValue(index)));
  if (position == -1) return;
  if (generic->methods[position].ppForm != NULL) PrintInChunks(WDISPLAY, generic->methods[position].ppForm);
}

void ListDefmethodsCommand(void) {
  if (RtnArgCount() == 0) {
    ListDefmethods(WDISPLAY, NULL);
    return;
  }
  DEFGENERIC *generic = GenericArgument("list-defmethods");
  if (generic != NULL) ListDefmethods(WDISPLAY, generic);
}

// Sets up the state of a real generic call, then tests the methods in array order and prints those
// that apply without running their bodies. The argument expressions are still evaluated, and so
// are query restrictions, so their side effects do happen.
void PreviewGeneric(void) {
  // The tests of this flag further down must reflect this command alone, not an error left over
  // from earlier.
  EvaluationError = FALSE;
  DATA_OBJECT value;
  if (ArgTypeCheck("preview-generic", 1, SYMBOL, &value) == FALSE) return;
  DEFGENERIC *generic = LookupDefgenericByMdlOrScope(DOToString(value));
  if (generic == NULL) {
    PrintErrorMessage("GENRCFUN", 3, FALSE, "Unable to find generic function %s in function preview-generic.\n",
                      DOToString(value));
    return;
  }
  int oldExecuting = ExecutingConstruct();
  SetExecutingConstruct(TRUE);
  DEFGENERIC *previousGeneric = CurrentGeneric;
  CurrentGeneric = generic;
  CurrentEvaluationDepth++;
  // The first argument is the generic's name, so the arguments to dispatch on start with the
  // second.
  struct expr *arguments = CurrentExpression->argList->nextArg;
  PushProcParameters(arguments, (int) CountArguments(arguments), ValueToString(generic->header.name),
                     "generic function", UnboundMethodErr);
  // A failure while evaluating the arguments shows up in EvaluationError. The pop sits inside this
  // block, so it is paired only with a push that succeeded.
  if (!EvaluationError) {
    generic->busy++;
    bool any = false;
    for (unsigned i = 0; i < generic->mcnt; i++) {
      DEFMETHOD *meth = &generic->methods[i];
      // A restriction's query may evaluate user code while meth points into the methods array, so
      // the method and its generic both count as busy during the test. The method's count is
      // dropped before the error check, which keeps it balanced when the loop ends early.
      meth->busy++;
      bool applicable = IsMethodApplicable(meth) ? true : false;
      meth->busy--;
      if (EvaluationError) break;
      if (applicable) {
        char buffer[DescriptionSize];
        PrintMethod(buffer, DescriptionSize, meth);
        PrintGenericName(WDISPLAY, generic);
        PrintVORLA(WDISPLAY, " #");
        PrintVORLA(WDISPLAY, buffer);
        PrintVORLA(WDISPLAY, "\n");
        any = true;
      }
    }
    // After an error the remaining methods were not tested, so nothing can be said about whether
    // one applies.
    if (!any && !EvaluationError) {
      PrintVORLA(WDISPLAY, "No applicable methods for ");
      PrintGenericName(WDISPLAY, generic);
      PrintVORLA(WDISPLAY, ".\n");
    }
    generic->busy--;
    PopProcParameters();
  }
  // Reached on success and on error alike, so the outer call gets back its generic, depth and
  // executing flag.
  CurrentGeneric = previousGeneric;
  CurrentEvaluationDepth--;
  SetExecutingConstruct(oldExecuting);
}

void GetDefgenericListFunction(DATA_OBJECT *result) {
  GetConstructListFunction("get-defgeneric-list", result, DefgenericConstruct);
}

// A null generic makes the worker take every generic of the current module. On a bad name the
// result is still set, because the caller reads it either way.
void GetDefmethodListCommand(DATA_OBJECT *result) {
  if (RtnArgCount() == 0) {
    GetDefmethodList(NULL, result);
    return;
  }
  DEFGENERIC *generic = GenericArgument("get-defmethod-list");
  if (generic == NULL) {
    SetMultifieldErrorValue(result);
    return;
  }
  GetDefmethodList(generic, result);
}

void GetMethodRestrictionsCommand(DATA_OBJECT *result) {
  DEFGENERIC *generic = GenericArgument("get-method-restrictions");
  if (generic == NULL) {
    SetMultifieldErrorValue(result);
    return;
  }
  DATA_OBJECT index;
  if (ArgTypeCheck("get-method-restrictions", 2, INTEGER, &index) == FALSE) {
    SetMultifieldErrorValue(result);
    return;
  }
  // The cast to unsigned further down relies on the check that follows: a number that matches no
  // method, such as a negative one, does not get that far.
  long given = (long) ValueToLong(GetValue(index));
  if (CheckMethodExists("get-method-restrictions", generic, given) == -1) {
    SetMultifieldErrorValue(result);
    return;
  }
  GetMethodRestrictions(generic, (unsigned) given, result);
}

void *GetDefgenericModuleCommand(void) {
  return GetConstructModuleCommand("defgeneric-module", DefgenericConstruct);
}

void ListDefgenerics(const char *logicalName, struct defmodule *theModule) {
  ListConstruct(DefgenericConstruct, logicalName, theModule);
}

void GetDefgenericList(DATA_OBJECT *result, struct defmodule *theModule) {
  GetConstructList(result, DefgenericConstruct, theModule);
}

// Lists one generic, or those of the current module when generic is null, and ends with a single
// total for everything printed.
void ListDefmethods(const char *logicalName, DEFGENERIC *generic) {
  long count = 0;
  char buffer[DescriptionSize];
  auto listOne = [&](DEFGENERIC *g) {
    for (unsigned i = 0; i < g->mcnt; i++) {
      PrintMethod(buffer, DescriptionSize, &g->methods[i]);
      PrintGenericName(logicalName, g);
      PrintVORLA(logicalName, " #");
      PrintVORLA(logicalName, buffer);
      PrintVORLA(logicalName, "\n");
      count++;
    }
  };
  if (generic != NULL) {
    listOne(generic);
  } else {
    for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
      // Compares with the first generic so that a blank line goes between groups but not ahead of
      // the first.
      if (g != GetNextDefgeneric(NULL)) PrintVORLA(logicalName, "\n");
      listOne(AsGeneric(g));
    }
  }
  PrintTally(logicalName, count, "method", "methods");
}

// Works in two passes, counting first because the multifield's size is fixed when it is created.
// Both passes walk the same generics, so the fill matches the count: two generics with 2 and 1
// methods give 6 fields, a name and an index for each method.
void GetDefmethodList(DEFGENERIC *generic, DATA_OBJECT *result) {
  long count = 0;
  if (generic != NULL) {
    count = generic->mcnt;
  } else {
    for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) count += AsGeneric(g)->mcnt;
  }
  struct multifield *mf = CreateMultifield(count * 2);
  long field = 0;
  auto addOne = [&](DEFGENERIC *g) {
    for (unsigned i = 0; i < g->mcnt; i++) {
      SetMFType(mf, field, SYMBOL);
      SetMFValue(mf, field, g->header.name);
      field++;
      SetMFType(mf, field, INTEGER);
      SetMFValue(mf, field, AddLong((VORLA_INT) g->methods[i].index));
      field++;
    }
  };
  if (generic != NULL) {
    addOne(generic);
  } else {
    for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) addOne(AsGeneric(g));
  }
  SetMultifieldSize(result, mf, count * 2);
}

// Builds a flat description: minimum, maximum and number of restrictions, then one start position
// per restriction, then the restriction blocks themselves. A block holds the query flag, the class
// count and the class names.
void GetMethodRestrictions(DEFGENERIC *generic, unsigned index, DATA_OBJECT *result) {
  int position = FindMethodByIndex(generic, index);
  if (position == -1) {
    SetMultifieldErrorValue(result);
    return;
  }
  DEFMETHOD *meth = &generic->methods[position];
  long size = 3;
  // The 3 fixed fields per restriction are its start position, query flag and class count. Two
  // restrictions with 1 and 2 classes give 3 + 4 + 5 = 12 fields.
  for (int i = 0; i < meth->restrictionCount; i++) size += 3 + meth->restrictions[i].tcnt;
  struct multifield *mf = CreateMultifield(size);
  // Positions below are 1-based, as the description reports them.
  auto setInteger = [mf](long field, long value) {
    SetMFType(mf, field - 1, INTEGER);
    SetMFValue(mf, field - 1, AddLong((VORLA_INT) value));
  };
  auto setSymbol = [mf](long field, void *atom) {
    SetMFType(mf, field - 1, SYMBOL);
    SetMFValue(mf, field - 1, atom);
  };
  setInteger(1, meth->minRestrictions);
  setInteger(2, meth->maxRestrictions);
  setInteger(3, meth->restrictionCount);
  long position1 = 4;
  // The first block comes right after the start positions. With two restrictions of 1 and 2
  // classes, the positions sit in fields 4 and 5, and the blocks start at 6 and 9, the second
  // ending at field 12.
  long description = 4 + meth->restrictionCount;
  for (int i = 0; i < meth->restrictionCount; i++) {
    RESTRICTION *rst = &meth->restrictions[i];
    setInteger(position1++, description);
    setSymbol(description, (rst->query != NULL) ? VORLATrueSymbol : VORLAFalseSymbol);
    setInteger(description + 1, rst->tcnt);
    for (unsigned k = 0; k < rst->tcnt; k++) {
      setSymbol(description + 2 + (long) k, static_cast<DEFCLASS *>(rst->types[k])->header.name);
    }
    // Moves past the flag, the count and the names just written; a restriction without classes
    // takes 2 fields here. This must agree with the size computed above, or the writes would run
    // past the multifield.
    description += 2 + (long) rst->tcnt;
  }
  SetMultifieldSize(result, mf, size);
}

// The setter selects the setting mode, in which nothing is printed to logicalName, so NULL will do
// for it. The name passed first appears in error messages and follows the command that was given.
int MethodWatchAccess(int, int newState, struct expr *argExprs) {
  return MethodWatchSupport(newState ? "watch" : "unwatch", NULL, newState, NULL, SetDefmethodWatch, argExprs);
}

// With no setter the shared routine only prints, so the -1 passed as the new state is not used.
int MethodWatchPrint(const char *logicalName, int, struct expr *argExprs) {
  return MethodWatchSupport("list-watch-items", logicalName, -1, MethodWatchPrintLine, NULL, argExprs);
}

}  // extern "C"
