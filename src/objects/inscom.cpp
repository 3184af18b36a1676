/*
 * inscom.cpp: start-up of the instance half of the object system and the
 * language functions that list, print, delete, name, convert and test
 * instances, with the public operations through which other units and an
 * embedding program reach instances.
 */
#include "inscom.h"

#include <cstring>

#include "argacces.h"
#include "classcom.h"
#include "classfun.h"
#include "commline.h"
#include "constrct.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "insfun.h"
#include "insmngr.h"
#include "inspsr.h"
#include "memory.h"
#include "moduldef.h"
#include "msgcom.h"
#include "msgfun.h"
#include "msgpass.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "utility.h"

namespace {

// Runs the periodic cleanup only when no evaluation is under way, neither a nested one, a
// top-level command nor a current expression. Operations called from inside a running function
// therefore leave the cleanup to the outer level, whose values may still be in use.
void TopLevelCleanup()
{
  if ((CurrentEvaluationDepth == 0) && !EvaluatingTopLevelCommand && (CurrentExpression == NULL)) {
    PeriodicCleanup(TRUE, FALSE);
  }
}

BOOLEAN UnmakeInstanceEntity(void *ins) { return UnmakeInstance(ins); }


// The separator goes before each slot, so it decides between one line and one slot per line. An
// empty multifield slot prints as its bare name, as in (items), because its last index would be
// -1.
void PrintInstanceSlotsForm(const char *logicalName, INSTANCE_RECORD *ins, const char *separator)
{
  PrintInstanceNameAndClass(logicalName, ins, FALSE);
  for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    PrintVORLA(logicalName, separator);
    PrintVORLA(logicalName, "(");
    PrintVORLA(logicalName, ValueToString(sp->desc->slotName->name));
    if (sp->type != MULTIFIELD) {
      PrintVORLA(logicalName, " ");
      PrintAtom(logicalName, (int) sp->type, sp->value);
    } else if (GetMFLength(sp->value) > 0) {
      PrintVORLA(logicalName, " ");
      PrintMultifield(logicalName, sp->value, 0, GetMFLength(sp->value) - 1, FALSE);
    }
    PrintVORLA(logicalName, ")");
  }
}

// The traversal mark makes a class count once even when several superclasses lead to it: if D
// inherits from B and C, the second visit returns 0. Marks stay set for the whole traversal, so a
// caller can share one id across several calls.
long ListClassInstances(int traversal, const char *logicalName, DEFCLASS *cls, int inheritFlag, int indent)
{
  if (TestTraversalID(cls->traversalMarks, traversal)) return 0;
  SetTraversalID(cls->traversalMarks, traversal);
  long count = 0;
  for (INSTANCE_RECORD *ins = cls->firstInstance; (ins != NULL) && !GetHaltExecution(); ins = ins->nxtClass) {
    if (indent) PrintVORLA(logicalName, "   ");
    PrintInstanceNameAndClass(logicalName, ins, TRUE);
    count++;
  }
  if (inheritFlag) {
    for (unsigned i = 0; (i < cls->subclasses.count) && !GetHaltExecution(); i++) {
      count += ListClassInstances(traversal, logicalName, cls->subclasses.classes[i], TRUE, indent);
    }
  }
  return count;
}

long ListModuleInstances(int traversal, const char *logicalName, const char *className, int inheritFlag,
                         int allModules)
{
  if (className != NULL) {
    DEFCLASS *cls = LookupDefclassAnywhere(GetCurrentModule(), className);
    if (cls != NULL) return ListClassInstances(traversal, logicalName, cls, inheritFlag, allModules);
    // When all modules are being listed, a class missing from one module is no error, since
    // another module may have it.
    if (!allModules) ClassExistError("instances", className);
    return 0;
  }
  long count = 0;
  if (allModules) {
    for (DEFCLASS *cls = GetNextDefclass(NULL); cls != NULL; cls = GetNextDefclass(cls)) {
      // Inheritance is off here because the loop already goes through the classes themselves.
      count += ListClassInstances(traversal, logicalName, cls, FALSE, TRUE);
    }
    return count;
  }
  // This branch walks instances, not classes, so the listing covers each instance whose class is
  // in scope, and inheritFlag plays no part.
  for (INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetNextInstanceInScope(NULL); ins != NULL;
       ins = (INSTANCE_RECORD *) GetNextInstanceInScope(ins)) {
    if (GetHaltExecution()) break;
    PrintInstanceNameAndClass(logicalName, ins, TRUE);
    count++;
  }
  return count;
}

// The instance named or addressed by argument 1, or none after the error.
INSTANCE_RECORD *NamedOrAddressedInstance(const char *func, DATA_OBJECT *value)
{
  // The value must already be checked to be an instance address or a name; anything that is not an
  // address is looked up as a symbol. A stale address is reported instead of being returned.
  if (GetpType(value) == INSTANCE_ADDRESS) {
    INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetpValue(value);
    if (ins->garbage) {
      StaleInstanceAddress(func);
      SetEvaluationError(TRUE);
      return NULL;
    }
    return ins;
  }
  INSTANCE_RECORD *ins = FindInstanceBySymbol((SYMBOL_HN *) GetpValue(value));
  if (ins == NULL) NoInstanceError(ValueToString(GetpValue(value)), func);
  return ins;
}

// Valid only while CurrentExpression is a function call, because its value is read as a function
// definition.
const char *CalledName()
{
  return ValueToString(((struct FunctionDefinition *) CurrentExpression->value)->callName);
}

}  // namespace

extern "C" {

void SetupInstances(void)
{
  InitializeInstanceTable();
  // The hooks are filled in before the primitive is installed. Both accept NULL with a special
  // meaning: delete all instances, or start at the first one.
  InstanceInfo.base.deleteFunction = UnmakeInstanceEntity;
  InstanceInfo.base.getNextFunction = GetNextInstance;
  InstallPrimitive(&InstanceInfo.base, INSTANCE_ADDRESS);

  DefineFunction2("initialize-instance", 'u', PTIF InactiveInitializeInstance, "InactiveInitializeInstance", NULL);
  DefineFunction2("active-initialize-instance", 'u', PTIF InitializeInstanceCommand, "InitializeInstanceCommand", NULL);
  // The active and the plain forms share one parser, although they are bound to different
  // functions.
  AddFunctionParser("active-initialize-instance", ParseInitializeInstance);
  AddFunctionParser("initialize-instance", ParseInitializeInstance);
  DefineFunction2("make-instance", 'u', PTIF InactiveMakeInstance, "InactiveMakeInstance", NULL);
  DefineFunction2("active-make-instance", 'u', PTIF MakeInstanceCommand, "MakeInstanceCommand", NULL);
  AddFunctionParser("active-make-instance", ParseInitializeInstance);
  AddFunctionParser("make-instance", ParseInitializeInstance);
  DefineFunction2("init-slots", 'u', PTIF InitSlotsCommand, "InitSlotsCommand", "00");
  // This function takes no arguments in the call: the instance comes from argument 0 of the
  // message being handled, as it does for ppinstance.
  DefineFunction2("delete-instance", 'b', PTIF DeleteInstanceCommand, "DeleteInstanceCommand", "00");
  DefineFunction2("unmake-instance", 'b', PTIF UnmakeInstanceCommand, "UnmakeInstanceCommand", "1*e");
  DefineFunction2("instances", 'v', PTIF InstancesCommand, "InstancesCommand", "*3w");
  DefineFunction2("ppinstance", 'v', PTIF PPInstanceCommand, "PPInstanceCommand", "00");
  DefineFunction2("symbol-to-instance-name", 'u', PTIF SymbolToInstanceName, "SymbolToInstanceName", "11w");
  DefineFunction2("instance-name-to-symbol", 'w', PTIF InstanceNameToSymbol, "InstanceNameToSymbol", "11p");
  DefineFunction2("instance-address", 'u', PTIF InstanceAddressCommand, "InstanceAddressCommand", "12eep");
  DefineFunction2("instance-addressp", 'b', PTIF InstanceAddressPCommand, "InstanceAddressPCommand", "11");
  DefineFunction2("instance-namep", 'b', PTIF InstanceNamePCommand, "InstanceNamePCommand", "11");
  DefineFunction2("instance-name", 'u', PTIF InstanceNameCommand, "InstanceNameCommand", "11e");
  DefineFunction2("instancep", 'b', PTIF InstancePCommand, "InstancePCommand", "11");
  DefineFunction2("instance-existp", 'b', PTIF InstanceExistPCommand, "InstanceExistPCommand", "11e");
  DefineFunction2("class", 'u', PTIF ClassCommand, "ClassCommand", "11");

  AddCleanupFunction("instances", CleanupInstances, 0);
  AddResetFunction("instances", DestroyAllInstances, 60);
}

// Removes one instance, or all of them for NULL, without sending a delete message; UnmakeInstance
// is the variant that does send it. One failure makes the result FALSE but does not stop the loop.
int DeleteInstance(void *ins)
{
  int success = TRUE;
  if (ins != NULL) {
    success = QuashInstance((INSTANCE_RECORD *) ins);
  } else {
    INSTANCE_RECORD *each = InstanceList;
    while (each != NULL) {
      // The successor is fetched first, since the record may no longer be usable once it has been
      // quashed.
      INSTANCE_RECORD *next = each->nxtList;
      if (QuashInstance(each) == FALSE) success = FALSE;
      each = next;
    }
  }
  TopLevelCleanup();
  return success;
}

// Sends the delete message to one instance, or to each for NULL. Success is judged by the garbage
// mark and not by the message's result, because a handler may leave the instance alive. An
// instance that is already garbage gives FALSE.
int UnmakeInstance(void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  int oldMaintain = MaintainGarbageInstances;
  // Keeps quashed records in memory, as the garbage mark and nxtList are read after the message
  // has returned.
  MaintainGarbageInstances = TRUE;
  int success = TRUE;
  if (ins != NULL) {
    if (ins->garbage) {
      success = FALSE;
    } else {
      DirectMessage(DELETE_SYMBOL, ins, NULL, NULL);
      if (!ins->garbage) success = FALSE;
    }
  } else {
    ins = InstanceList;
    while (ins != NULL) {
      DirectMessage(DELETE_SYMBOL, ins, NULL, NULL);
      if (!ins->garbage) success = FALSE;
      // Handlers may delete other instances as well, so the walk also steps over records that
      // became garbage in the meantime and sends them no second message.
      ins = ins->nxtList;
      while ((ins != NULL) && ins->garbage) ins = ins->nxtList;
    }
  }
  // The old value is restored before the cleanup, so that a call nested in another one that keeps
  // garbage does not switch that off for the outer call.
  MaintainGarbageInstances = oldMaintain;
  CleanupInstances();
  TopLevelCleanup();
  return success;
}

// Parses the text as the body of a make-instance call and evaluates it. Returns NULL if the text
// is malformed or the call yields FALSE.
void *MakeInstance(const char *mkstr)
{
  static const char source[] = "***MKINS***";
  if (OpenStringSource(source, mkstr, 0) == FALSE) return NULL;
  DATA_OBJECT result;
  // Preset to FALSE so that the paths which never evaluate anything end in the NULL return below.
  SetFalseResult(&result);
  struct token tkn;
  GetToken(source, &tkn);
  if (tkn.type == LEFT_PAREN) {
    struct expr *top = GenConstant(FUNCTION_CALL, FindFunction("make-instance"));
    if (ParseSimpleInstance(top, source) != NULL) {
      GetToken(source, &tkn);
      // The text must end after the closing parenthesis: "(a of A)" is accepted, while "(a of A)
      // b" is a syntax error and creates nothing.
      if (tkn.type == STOP_TOKEN) {
        // The expression is installed for the duration of the evaluation, so that the atoms it
        // refers to are not collected while it runs.
        ExpressionInstall(top);
        EvaluateExpression(top, &result);
        ExpressionDeinstall(top);
      } else {
        SyntaxErrorMessage("instance definition");
      }
      ReturnExpression(top);
    }
  } else {
    SyntaxErrorMessage("instance definition");
  }
  CloseStringSource(source);
  TopLevelCleanup();
  if ((GetType(result) == SYMBOL) && (GetValue(result) == VORLAFalseSymbol)) return NULL;
  // The call yields the instance's name, which is looked up here to get the record.
  return FindInstanceBySymbol((SYMBOL_HN *) GetValue(result));
}

void *CreateRawInstance(void *cls, const char *iname)
{
  return BuildInstance(AddSymbol(iname), (DEFCLASS *) cls, FALSE);
}

void *FindInstance(struct defmodule *theModule, const char *iname, int searchImports)
{
  // Only searches the symbol table and does not add to it; if the name has no symbol, no instance
  // can bear it.
  SYMBOL_HN *name = FindSymbol(iname);
  if (name == NULL) return NULL;
  if (theModule == NULL) theModule = GetCurrentModule();
  return FindInstanceInModule(name, theModule, GetCurrentModule(), searchImports);
}

// Reads the mark in the record itself, so ins must be non-NULL and its memory must still exist.
int ValidInstanceAddress(void *ins) { return ((INSTANCE_RECORD *) ins)->garbage ? FALSE : TRUE; }

void DirectGetSlot(void *vins, const char *sname, DATA_OBJECT *result)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  SYMBOL_HN *name = FindSymbol(sname);
  // The tests come first so that no slot search is made on a stale instance or with a missing
  // name. Each such case, like an unknown slot, sets the evaluation error and gives FALSE.
  INSTANCE_SLOT *sp = (ins->garbage || (name == NULL)) ? NULL : FindInstanceSlot(ins, name);
  if (sp == NULL) {
    SetEvaluationError(TRUE);
    SetFalseResult(result);
    return;
  }
  SetpType(result, sp->type);
  SetpValue(result, sp->value);
  // The range covers the whole multifield: three values give 0 to 2, and an empty one gives an end
  // of -1, one below begin.
  if (sp->type == MULTIFIELD) {
    result->begin = 0;
    result->end = GetMFLength(sp->value) - 1;
  }
  PropagateReturnValue(result);
}

// Writes the slot without sending a message. A NULL value, a stale instance or an unknown slot
// sets the evaluation error; a refusal by PutSlotValue is passed on as FALSE.
int DirectPutSlot(void *vins, const char *sname, DATA_OBJECT *val)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  SYMBOL_HN *name = FindSymbol(sname);
  INSTANCE_SLOT *sp = (ins->garbage || (val == NULL) || (name == NULL)) ? NULL : FindInstanceSlot(ins, name);
  if (sp == NULL) {
    SetEvaluationError(TRUE);
    return FALSE;
  }
  if (PutSlotValue(ins, sp, val, "external put") == FALSE) return FALSE;
  TopLevelCleanup();
  return TRUE;
}

const char *GetInstanceName(void *ins)
{
  INSTANCE_RECORD *theInstance = (INSTANCE_RECORD *) ins;
  return theInstance->garbage ? NULL : ValueToString(theInstance->name);
}

void *GetInstanceClass(void *ins)
{
  INSTANCE_RECORD *theInstance = (INSTANCE_RECORD *) ins;
  return theInstance->garbage ? NULL : theInstance->cls;
}

// NULL starts the walk. A stale instance ends it with NULL, so a caller that deletes while walking
// must fetch the next instance before deleting the current one.
void *GetNextInstance(void *ins)
{
  if (ins == NULL) return InstanceList;
  INSTANCE_RECORD *theInstance = (INSTANCE_RECORD *) ins;
  return theInstance->garbage ? NULL : theInstance->nxtList;
}

// Works like GetNextInstance but passes over instances whose class is not in scope, so the answer
// may change if the module changes during a walk.
void *GetNextInstanceInScope(void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  if (ins == NULL) {
    ins = InstanceList;
  } else if (ins->garbage) {
    return NULL;
  } else {
    ins = ins->nxtList;
  }
  while ((ins != NULL) && !DefclassInScope(ins->cls, NULL)) ins = ins->nxtList;
  return ins;
}

// Follows the class's own chain; instances of its subclasses are not included.
void *GetNextInstanceInClass(void *cls, void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  if (ins == NULL) return ((DEFCLASS *) cls)->firstInstance;
  return ins->garbage ? NULL : ins->nxtClass;
}

// The destination is opened with buflen + 1, so buf needs one byte more than buflen says: a buflen
// of 80 calls for 81 bytes. A stale instance leaves buf untouched.
void GetInstancePPForm(char *buf, size_t buflen, void *vins)
{
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) vins;
  if (ins->garbage) return;
  static const char destination[] = "***InstancePPForm***";
  OpenStringDestination(destination, buf, buflen + 1);
  PrintInstanceSlotsForm(destination, ins, " ");
  CloseStringDestination(destination);
}

// A NULL module lists all modules, each under its name. One traversal id serves them all, so a
// named class found from several modules is listed and counted once.
void Instances(const char *logicalName, struct defmodule *theModule, const char *className, int inheritFlag)
{
  int traversal = GetTraversalID();
  // Nothing has been saved or reserved at this point, so leaving here needs no matching restore or
  // release.
  if (traversal == -1) return;
  SaveCurrentModule();
  long count = 0;
  if (theModule != NULL) {
    SetCurrentModule(theModule);
    count = ListModuleInstances(traversal, logicalName, className, inheritFlag, FALSE);
  } else {
    for (struct defmodule *each = GetNextDefmodule(NULL); each != NULL; each = GetNextDefmodule(each)) {
      PrintVORLA(logicalName, GetDefmoduleName(each));
      PrintVORLA(logicalName, ":\n");
      SetCurrentModule(each);
      count += ListModuleInstances(traversal, logicalName, className, inheritFlag, TRUE);
    }
  }
  RestoreCurrentModule();
  ReleaseTraversalID();
  // An interrupted listing prints no total, since the count would be incomplete.
  if (!GetHaltExecution()) PrintTally(logicalName, count, "instance", "instances");
}

// Quashes the instance directly instead of sending delete, which would start the message again
// from within its own handler.
int DeleteInstanceCommand(void)
{
  if (CheckCurrentMessage("delete-instance", TRUE) == FALSE) return FALSE;
  return QuashInstance((INSTANCE_RECORD *) GetNthMessageArgument(0)->value);
}

// Arguments are evaluated one by one, each after the previous deletion. In (unmake-instance [a]
// [a]) the second lookup therefore fails once the first has succeeded, and the result is FALSE
// though [a] is gone. An instance that refuses deletion does not stop the rest.
int UnmakeInstanceCommand(void)
{
  int success = TRUE;
  long count = RtnArgCount();
  for (long position = 1; position <= count; position++) {
    DATA_OBJECT value;
    struct expr *arg = CurrentExpression->argList;
    for (long i = 1; i < position; i++) arg = arg->nextArg;
    EvaluateExpression(arg, &value);
    INSTANCE_RECORD *ins = NULL;
    int all = FALSE;
    if ((GetType(value) == INSTANCE_NAME) || (GetType(value) == SYMBOL)) {
      ins = FindInstanceBySymbol((SYMBOL_HN *) GetValue(value));
      if (ins == NULL) {
        // The star means all instances only if no instance has that name.
        if (strcmp(DOToString(value), "*") != 0) {
          NoInstanceError(DOToString(value), "unmake-instance");
          return FALSE;
        }
        all = TRUE;
      }
    } else if (GetType(value) == INSTANCE_ADDRESS) {
      ins = (INSTANCE_RECORD *) GetValue(value);
      if (ins->garbage) {
        StaleInstanceAddress("unmake-instance");
        SetEvaluationError(TRUE);
        return FALSE;
      }
    } else {
      ExpectedTypeError1("unmake-instance", position, "instance-address, instance-name, or the symbol *");
      SetEvaluationError(TRUE);
      return FALSE;
    }
    if (UnmakeInstance(all ? NULL : ins) == FALSE) success = FALSE;
    // After the star the remaining arguments are not evaluated.
    if (all) return success;
  }
  return success;
}

void InstancesCommand(void)
{
  long count = RtnArgCount();
  struct defmodule *theModule = GetCurrentModule();
  const char *className = NULL;
  int inheritFlag = FALSE;
  DATA_OBJECT value;
  if (count >= 1) {
    if (ArgTypeCheck("instances", 1, SYMBOL, &value) == FALSE) return;
    theModule = FindDefmodule(DOToString(value));
    // An unknown module name is an error, except for the star, which leaves theModule NULL and so
    // selects all modules.
    if ((theModule == NULL) && (strcmp(DOToString(value), "*") != 0)) {
      SetEvaluationError(TRUE);
      ExpectedTypeError1("instances", 1, "defmodule name");
      return;
    }
  }
  if (count >= 2) {
    if (ArgTypeCheck("instances", 2, SYMBOL, &value) == FALSE) return;
    className = DOToString(value);
    if (LookupDefclassAnywhere(theModule, className) == NULL) {
      // A class that is really called * takes priority; otherwise the star stands for no class
      // filter.
      if (strcmp(className, "*") == 0) {
        className = NULL;
      } else {
        ClassExistError("instances", className);
        return;
      }
    }
  }
  if (count == 3) {
    if (ArgTypeCheck("instances", 3, SYMBOL, &value) == FALSE) return;
    if (strcmp(DOToString(value), "inherit") != 0) {
      SetEvaluationError(TRUE);
      ExpectedTypeError1("instances", 3, "keyword \"inherit\"");
      return;
    }
    // This has an effect only together with a class name; for the star it is accepted but changes
    // nothing.
    inheritFlag = TRUE;
  }
  Instances(WDISPLAY, theModule, className, inheritFlag);
}

void PPInstanceCommand(void)
{
  if (CheckCurrentMessage("ppinstance", TRUE) == FALSE) return;
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetNthMessageArgument(0)->value;
  // A handler may already have deleted its own instance, in which case nothing is printed.
  if (ins->garbage) return;
  PrintInstanceSlotsForm(WDISPLAY, ins, "\n");
  PrintVORLA(WDISPLAY, "\n");
}

void SymbolToInstanceName(DATA_OBJECT *result)
{
  if (ArgTypeCheck("symbol-to-instance-name", 1, SYMBOL, result) == FALSE) {
    SetFalseResult(result);
    return;
  }
  // The name keeps the symbol's own table entry; only the type changes, so x becomes [x] without a
  // new symbol.
  SetpType(result, INSTANCE_NAME);
}

void *InstanceNameToSymbol(void)
{
  DATA_OBJECT value;
  if (ArgTypeCheck("instance-name-to-symbol", 1, INSTANCE_NAME, &value) == FALSE) {
    return (SYMBOL_HN *) VORLAFalseSymbol;
  }
  return (SYMBOL_HN *) GetValue(value);
}

// With one argument it takes an address or a name; with two, a module and a name. The result
// starts as FALSE, which is what the error paths return.
void InstanceAddressCommand(DATA_OBJECT *result)
{
  SetFalseResult(result);
  if (RtnArgCount() == 1) {
    DATA_OBJECT value;
    if (ArgTypeCheck("instance-address", 1, INSTANCE_OR_INSTANCE_NAME, &value) == FALSE) return;
    INSTANCE_RECORD *ins = NamedOrAddressedInstance("instance-address", &value);
    if (ins != NULL) {
      SetpType(result, INSTANCE_ADDRESS);
      SetpValue(result, ins);
    }
    return;
  }
  DATA_OBJECT moduleArg;
  if (ArgTypeCheck("instance-address", 1, SYMBOL, &moduleArg) == FALSE) return;
  struct defmodule *theModule = FindDefmodule(DOToString(moduleArg));
  int searchImports = FALSE;
  if (theModule == NULL) {
    if (strcmp(DOToString(moduleArg), "*") != 0) {
      ExpectedTypeError1("instance-address", 1, "module name");
      SetEvaluationError(TRUE);
      return;
    }
    theModule = GetCurrentModule();
    // The star searches from the current module and includes imports, whereas a module given by
    // name is searched without them.
    searchImports = TRUE;
  }
  DATA_OBJECT nameArg;
  if (ArgTypeCheck("instance-address", 2, INSTANCE_NAME, &nameArg) == FALSE) return;
  INSTANCE_RECORD *ins =
      FindInstanceInModule((SYMBOL_HN *) GetValue(nameArg), theModule, GetCurrentModule(), searchImports);
  if (ins == NULL) {
    NoInstanceError(DOToString(nameArg), "instance-address");
    return;
  }
  SetpType(result, INSTANCE_ADDRESS);
  SetpValue(result, ins);
}

// Tests the type alone, so a stale address also gives TRUE; instance-existp tells whether the
// instance is still there.
int InstanceAddressPCommand(void)
{
  DATA_OBJECT value;
  EvaluateExpression(CurrentExpression->argList, &value);
  return (GetType(value) == INSTANCE_ADDRESS) ? TRUE : FALSE;
}

int InstanceNamePCommand(void)
{
  DATA_OBJECT value;
  EvaluateExpression(CurrentExpression->argList, &value);
  return (GetType(value) == INSTANCE_NAME) ? TRUE : FALSE;
}

void InstanceNameCommand(DATA_OBJECT *result)
{
  SetFalseResult(result);
  DATA_OBJECT value;
  if (ArgTypeCheck("instance-name", 1, INSTANCE_OR_INSTANCE_NAME, &value) == FALSE) return;
  INSTANCE_RECORD *ins = NamedOrAddressedInstance("instance-name", &value);
  if (ins != NULL) {
    SetpType(result, INSTANCE_NAME);
    SetpValue(result, ins->name);
  }
}

int InstancePCommand(void)
{
  DATA_OBJECT value;
  EvaluateExpression(CurrentExpression->argList, &value);
  return ((GetType(value) == INSTANCE_ADDRESS) || (GetType(value) == INSTANCE_NAME)) ? TRUE : FALSE;
}

// A stale address or an unknown name is an ordinary FALSE. Only a value of another type, such as
// an integer, sets the evaluation error.
int InstanceExistPCommand(void)
{
  DATA_OBJECT value;
  EvaluateExpression(CurrentExpression->argList, &value);
  if (GetType(value) == INSTANCE_ADDRESS) return ((INSTANCE_RECORD *) GetValue(value))->garbage ? FALSE : TRUE;
  if ((GetType(value) == INSTANCE_NAME) || (GetType(value) == SYMBOL)) {
    return (FindInstanceBySymbol((SYMBOL_HN *) GetValue(value)) != NULL) ? TRUE : FALSE;
  }
  ExpectedTypeError1("instance-existp", 1, "instance name, instance address or symbol");
  SetEvaluationError(TRUE);
  return FALSE;
}

void ClassCommand(DATA_OBJECT *result)
{
  SetFalseResult(result);
  DATA_OBJECT value;
  EvaluateExpression(CurrentExpression->argList, &value);
  const char *func = CalledName();
  DEFCLASS *cls = NULL;
  switch (GetType(value)) {
    // Instance addresses and names are handled apart from the other types because the class of the
    // instance is wanted, not the primitive class of the value.
    case INSTANCE_ADDRESS: {
      INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetValue(value);
      if (ins->garbage) {
        StaleInstanceAddress(func);
        SetEvaluationError(TRUE);
        return;
      }
      cls = ins->cls;
      break;
    }
    case INSTANCE_NAME: {
      INSTANCE_RECORD *ins = FindInstanceBySymbol((SYMBOL_HN *) GetValue(value));
      if (ins == NULL) {
        NoInstanceError(DOToString(value), func);
        return;
      }
      cls = ins->cls;
      break;
    }
    case FLOAT: case INTEGER: case SYMBOL: case STRING: case MULTIFIELD:
    case EXTERNAL_ADDRESS: case FACT_ADDRESS: case FUZZY_VALUE:
      // The type code is the index into the map, so 5 gives the entry for INTEGER. Types not
      // listed here go to the error below and are not used as an index.
      cls = PrimitiveClassMap[GetType(value)];
      break;
    default:
      PrintErrorMessage("INSCOM", 1, FALSE, "Undefined type in function %s.\n", func);
      SetEvaluationError(TRUE);
      return;
  }
  SetpType(result, SYMBOL);
  SetpValue(result, cls->header.name);
}

}  // extern "C"
