/*
 * genrcexe.cpp: generic dispatch. The arguments go once into the kernel's
 * parameter array; methods are tried in array order, which is precedence
 * order, and call-next-method walks on from the running method over the
 * same array. A system method runs its system function on the parameter
 * values. Busy counts of the generic function (for the whole dispatch) and
 * of the method under test or running keep both from being changed.
 */
#include "genrcexe.h"

#include "argacces.h"
#include "classcom.h"
#include "classfun.h"
#include "constrct.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "insfun.h"
#include "moduldef.h"
#include "prccode.h"
#include "prcdrfun.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

extern "C" {

// Carries a generic function call from its arguments to its result. EvaluateGenericCall enters
// GenericDispatch, which pushes the arguments, picks a method with NextApplicableMethod and hands
// it to RunMethod. CallNextMethod and NextMethodP resume that search after CurrentMethod on the
// parameters already pushed, while OverrideNextMethod starts a nested dispatch with new ones.
// CurrentGeneric and CurrentMethod are put back when a run ends, so nested calls unwind to the
// caller's state. A method returned by NextApplicableMethod has a raised busy count, which the
// receiver must lower.
DEFGENERIC *CurrentGeneric = NULL;
DEFMETHOD *CurrentMethod = NULL;
long GenericDispatchDepth = 0;
DATA_OBJECT *GenericCurrentArgument = NULL;

}  // extern "C"

namespace {

// The return value is a truth value, not a status: only the symbol FALSE gives FALSE, so a result
// of 0 still counts as true. A dispatch that finds no method also leaves FALSE, so errors have to
// be read from EvaluationError.
BOOLEAN EvaluateGenericCall(void *value, DATA_OBJECT *result) {
  GenericDispatch(static_cast<DEFGENERIC *>(value), NULL, NULL, CurrentExpression->argList, result);
  return (result->type == SYMBOL && result->value == VORLAFalseSymbol) ? FALSE : TRUE;
}

void DecrementGenericBusyCount(void *value) {
  // While ClearInProgress is set, value is not even dereferenced.
  if (!ClearInProgress) static_cast<DEFGENERIC *>(value)->busy--;
}

void IncrementGenericBusyCount(void *value) { static_cast<DEFGENERIC *>(value)->busy++; }

// The initializer is positional, so the evaluate, decrement and increment handlers must stay in
// the slots that entityRecord gives them.
struct entityRecord GenericEntityRecord = {GENERIC_CALL, 0, 0, 1,
                                           NULL, NULL, NULL, EvaluateGenericCall,
                                           NULL, DecrementGenericBusyCount, IncrementGenericBusyCount,
                                           NULL, NULL, NULL, NULL};

void PrintTraceName(DEFGENERIC *generic) {
  struct defmodule *owner = generic->header.whichModule->theModule;
  // The prefix depends on the current module at print time: area owned by GEO prints as GEO::area
  // from elsewhere and as area inside GEO.
  if (owner != GetCurrentModule()) {
    PrintVORLA(WTRACE, GetDefmoduleName(owner));
    PrintVORLA(WTRACE, "::");
  }
  PrintVORLA(WTRACE, ValueToString(generic->header.name));
}

void WatchGeneric(DEFGENERIC *generic, const char *direction) {
  PrintVORLA(WTRACE, "GNC ");
  PrintVORLA(WTRACE, direction);
  PrintVORLA(WTRACE, " ");
  PrintTraceName(generic);
  PrintVORLA(WTRACE, "  ED:");
  PrintLongInteger(WTRACE, CurrentEvaluationDepth);
  // Reads the live parameter array, so tracing must happen between the push and the pop of the
  // parameters.
  PrintProcParamArray(WTRACE);
}

void WatchMethod(DEFGENERIC *generic, DEFMETHOD *meth, const char *direction) {
  PrintVORLA(WTRACE, "MTH ");
  PrintVORLA(WTRACE, direction);
  PrintVORLA(WTRACE, " ");
  PrintTraceName(generic);
  PrintVORLA(WTRACE, ":#");
  // System methods are marked in front of the index: index 2 prints as :#SYS2, an explicit one as
  // :#2.
  if (meth->system) PrintVORLA(WTRACE, "SYS");
  PrintLongInteger(WTRACE, (long) meth->index);
  PrintVORLA(WTRACE, "  ED:");
  PrintLongInteger(WTRACE, CurrentEvaluationDepth);
  PrintProcParamArray(WTRACE);
}

// Runs a chosen method: a system method calls its function on the
// parameter values, any other runs its body with fresh local values.
void RunMethod(DEFGENERIC *generic, DEFMETHOD *meth, DATA_OBJECT *result) {
  if (meth->system) {
    // A temporary node on the stack carries the call. The method's actions only supply the
    // function, and the argument list stands for values already evaluated, so the caller's
    // expressions are not run a second time.
    struct expr call;
    call.type = FUNCTION_CALL;
    call.value = meth->actions->value;
    call.argList = GetProcParamExpressions();
    call.nextArg = NULL;
    EvaluateExpression(&call, result);
  } else {
    EvaluateProcActions(generic->header.whichModule->theModule, meth->actions, meth->localVarCount, result,
                        UnboundMethodErr);
  }
}

// Returns NULL for an instance name that matches no instance, for an instance already marked
// garbage and for types without an entry in the map. IsMethodApplicable turns that NULL into an
// evaluation error.
DEFCLASS *ClassOfArgument(DATA_OBJECT *value) {
  if (value->type == INSTANCE_NAME) {
    INSTANCE_RECORD *ins = FindInstanceBySymbol((SYMBOL_HN *) value->value);
    return (ins != NULL) ? ins->cls : NULL;
  }
  if (value->type == INSTANCE_ADDRESS) {
    INSTANCE_RECORD *ins = (INSTANCE_RECORD *) value->value;
    return ins->garbage ? NULL : ins->cls;
  }
  // The bound keeps the type inside the range used to index PrimitiveClassMap.
  if (value->type < 10) return PrimitiveClassMap[value->type];
  return NULL;
}

// The system class INSTANCE, the direct superclass of INSTANCE-NAME.
DEFCLASS *InstanceClass() {
  DEFCLASS *instanceName = PrimitiveClassMap[INSTANCE_NAME];
  return ((instanceName != NULL) && (instanceName->superclasses.count != 0)) ? instanceName->superclasses.classes[0]
                                                                             : NULL;
}

// The listed types are alternatives, so one match is enough. For an instance, cls is the
// instance's own class, say PUMP, which need not inherit from the class for names or addresses;
// the tests on value->type cover restrictions that ask for the kind of reference instead.
bool ClassRestrictionMet(RESTRICTION *rst, DATA_OBJECT *value, DEFCLASS *cls) {
  for (unsigned i = 0; i < rst->tcnt; i++) {
    DEFCLASS *wanted = static_cast<DEFCLASS *>(rst->types[i]);
    if ((wanted == cls) || HasSuperclass(cls, wanted)) return true;
    if ((wanted == PrimitiveClassMap[INSTANCE_ADDRESS]) && (value->type == INSTANCE_ADDRESS)) return true;
    if ((wanted == PrimitiveClassMap[INSTANCE_NAME]) && (value->type == INSTANCE_NAME)) return true;
    if ((wanted == InstanceClass()) && ((value->type == INSTANCE_ADDRESS) || (value->type == INSTANCE_NAME))) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

void InstallGenericCallRecord(void) { InstallPrimitive(&GenericEntityRecord, GENERIC_CALL); }

// With meth given, only that method is tried and prevmeth is ignored. Otherwise the search starts
// after prevmeth, or at the first method when prevmeth is NULL.
void GenericDispatch(DEFGENERIC *generic, DEFMETHOD *prevmeth, DEFMETHOD *meth, struct expr *params,
                     DATA_OBJECT *result) {
  SetFalseResult(result);
  EvaluationError = FALSE;
  // Leaves before any count is raised, so there is nothing to undo, and result already holds
  // FALSE.
  if (HaltExecution) return;

  int oldExecuting = ExecutingConstruct();
  SetExecutingConstruct(TRUE);
  DEFGENERIC *previousGeneric = CurrentGeneric;
  DEFMETHOD *previousMethod = CurrentMethod;
  CurrentEvaluationDepth++;
  generic->busy++;
  GenericDispatchDepth++;

  // The arguments belong to the caller: call-next-method or next-methodp
  // among them act on the caller's method, so this call's generic function
  // becomes current only once they are evaluated. The busy count raised
  // above keeps an argument from deleting it meanwhile.
  PushProcParameters(params, (int) CountArguments(params), ValueToString(generic->header.name), "generic function",
                     UnboundMethodErr);
  // Undoes just what was raised so far. CurrentGeneric and CurrentMethod still belong to the
  // caller, and PopProcParameters is left to the path where the push succeeded.
  if (EvaluationError) {
    generic->busy--;
    GenericDispatchDepth--;
    CurrentEvaluationDepth--;
    PeriodicCleanup(FALSE, TRUE);
    SetExecutingConstruct(oldExecuting);
    return;
  }
  // Has to be set before any applicability test, because IsMethodApplicable names CurrentGeneric
  // in its error message.
  CurrentGeneric = generic;

  if (meth != NULL) {
    if (IsMethodApplicable(meth)) {
      // Matches the count that NextApplicableMethod leaves raised, so the single decrement after
      // the run balances both branches.
      meth->busy++;
      CurrentMethod = meth;
    } else {
      PrintErrorMessage("GENRCEXE", 4, FALSE, "Generic function ");
      SetEvaluationError(TRUE);
      CurrentMethod = NULL;
      PrintGenericName(WERROR, generic);
      PrintFormatted(WERROR, " method #%ld is not applicable to the given arguments.\n",
                     (long) meth->index);
    }
  } else {
    CurrentMethod = NextApplicableMethod(generic, prevmeth);
  }

  if (CurrentMethod != NULL) {
    // The raised busy count makes the deletion functions refuse to replace the method array, so
    // this pointer stays valid during the run.
    DEFMETHOD *running = CurrentMethod;
    if (generic->trace) WatchGeneric(generic, ">>");
    if (running->trace) WatchMethod(generic, running, ">>");
    RunMethod(generic, running, result);
    running->busy--;
    if (running->trace) WatchMethod(generic, running, "<<");
    if (generic->trace) WatchGeneric(generic, "<<");
  } else if (!EvaluationError) {
    PrintErrorMessage("GENRCEXE", 1, FALSE, "No applicable methods for ");
    PrintGenericName(WERROR, generic);
    PrintVORLA(WERROR, ".\n");
    SetEvaluationError(TRUE);
  }

  generic->busy--;
  GenericDispatchDepth--;
  // A return inside the method ends that method only; left set, the flag would also end the
  // caller's actions.
  ReturnFlag = FALSE;
  PopProcParameters();
  CurrentGeneric = previousGeneric;
  CurrentMethod = previousMethod;
  CurrentEvaluationDepth--;
  // The result is handed on after the depth has dropped to the caller's level and before the
  // cleanup runs, so keep these steps in this order.
  PropagateReturnValue(result);
  PeriodicCleanup(FALSE, TRUE);
  SetExecutingConstruct(oldExecuting);
}

int IsMethodApplicable(DEFMETHOD *meth) {
  long count = ProcParamArraySize;
  // A maximum of -1 means a wildcard. With a minimum of 2, a wildcard method takes 2 or more
  // arguments; any other maximum demands exactly 2.
  if ((count < meth->minRestrictions) || ((count > meth->minRestrictions) && (meth->maxRestrictions != -1))) {
    return FALSE;
  }
  // j stops at the last restriction, which then serves all remaining arguments: with 2
  // restrictions and 4 arguments it runs 0, 1, 1, 1.
  for (long i = 0, j = 0; i < count; i++) {
    RESTRICTION *rst = &meth->restrictions[j];
    DATA_OBJECT *value = &ProcParamArray[i];
    // Without types the class is never looked up, so a value whose class cannot be determined
    // still passes this part.
    if (rst->tcnt != 0) {
      DEFCLASS *cls = ClassOfArgument(value);
      if (cls == NULL) {
        PrintErrorMessage("GENRCEXE", 3, FALSE, "Unable to determine class of ");
        PrintDataObject(WERROR, value);
        PrintVORLA(WERROR, " in generic function ");
        PrintGenericName(WERROR, CurrentGeneric);
        PrintVORLA(WERROR, ".\n");
        SetEvaluationError(TRUE);
        return FALSE;
      }
      if (!ClassRestrictionMet(rst, value, cls)) return FALSE;
    }
    if (rst->query != NULL) {
      // Saved and restored because a query may itself call a generic function whose queries set
      // this pointer.
      DATA_OBJECT *previous = GenericCurrentArgument;
      GenericCurrentArgument = value;
      DATA_OBJECT answer;
      EvaluateExpression(rst->query, &answer);
      GenericCurrentArgument = previous;
      if ((answer.type == SYMBOL) && (answer.value == VORLAFalseSymbol)) return FALSE;
    }
    if (j + 1 < meth->restrictionCount) j++;
  }
  return TRUE;
}

// The after pointer must point into this generic function's own array, since its position comes
// from pointer subtraction: position 2 makes the search start at 3.
DEFMETHOD *NextApplicableMethod(DEFGENERIC *generic, DEFMETHOD *after) {
  long start = (after == NULL) ? 0 : (long) (after - generic->methods) + 1;
  for (long i = start; i < (long) generic->mcnt; i++) {
    DEFMETHOD *meth = &generic->methods[i];
    // Raised before the test because restriction queries run arbitrary expressions that might try
    // to delete methods. On success the count stays raised for the caller.
    meth->busy++;
    if (IsMethodApplicable(meth)) return meth;
    meth->busy--;
    // Tells a failed test from a plain mismatch; after an error no further method is tried.
    if (EvaluationError) return NULL;
  }
  return NULL;
}

// Supplies the tail of a message and prints method #0 when no method is current.
void UnboundMethodErr(void) {
  PrintVORLA(WERROR, "generic function ");
  if (CurrentGeneric != NULL) PrintGenericName(WERROR, CurrentGeneric);
  PrintFormatted(WERROR, " method #%ld.\n",
                 (long) ((CurrentMethod != NULL) ? (long) CurrentMethod->index : 0L));
}

int NextMethodP(void) {
  if ((CurrentGeneric == NULL) || (CurrentMethod == NULL)) return FALSE;
  DEFMETHOD *next = NextApplicableMethod(CurrentGeneric, CurrentMethod);
  if (next == NULL) return FALSE;
  // The method found is not going to run, so its count is released at once. CallNextMethod
  // searches again, which evaluates the restriction queries a second time.
  next->busy--;
  return TRUE;
}

// Pushes no parameters and leaves CurrentGeneric alone: the next method sees the same argument
// values as the running one.
void CallNextMethod(DATA_OBJECT *result) {
  SetFalseResult(result);
  if (HaltExecution) return;
  DEFMETHOD *previous = CurrentMethod;
  DEFMETHOD *next = ((CurrentGeneric != NULL) && (previous != NULL))
                        ? NextApplicableMethod(CurrentGeneric, previous)
                        : NULL;
  if (next == NULL) {
    CurrentMethod = previous;
    if (!EvaluationError) {
      PrintErrorMessage("GENRCEXE", 2, FALSE, "Shadowed methods not applicable in current context.\n");
      SetEvaluationError(TRUE);
    }
    return;
  }
  DEFGENERIC *generic = CurrentGeneric;
  // Makes a further call-next-method in the body continue after this method rather than find it
  // again.
  CurrentMethod = next;
  if (next->trace) WatchMethod(generic, next, ">>");
  RunMethod(generic, next, result);
  next->busy--;
  if (next->trace) WatchMethod(generic, next, "<<");
  CurrentMethod = previous;
  ReturnFlag = FALSE;
}

void CallSpecificMethod(DATA_OBJECT *result) {
  SetFalseResult(result);
  DATA_OBJECT name;
  DATA_OBJECT index;
  if (ArgTypeCheck("call-specific-method", 1, SYMBOL, &name) == FALSE) return;
  if (ArgTypeCheck("call-specific-method", 2, INTEGER, &index) == FALSE) return;
  DEFGENERIC *generic = CheckGenericExists("call-specific-method", DOToString(name));
  if (generic == NULL) return;
  int position = CheckMethodExists("call-specific-method", generic, (long) ValueToLong(GetValue(index)));
  if (position == -1) return;
  DEFMETHOD *meth = &generic->methods[position];
  // GenericDispatch evaluates the arguments before it raises the method's count itself. Holding it
  // here keeps an argument from deleting the method and leaving meth dangling.
  meth->busy++;
  // The first two arguments select the method, the rest are passed on: area 2 5 6 calls method 2
  // of area with 5 and 6.
  GenericDispatch(generic, NULL, meth, CurrentExpression->argList->nextArg->nextArg, result);
  meth->busy--;
}

void OverrideNextMethod(DATA_OBJECT *result) {
  SetFalseResult(result);
  if (HaltExecution) return;
  if ((CurrentGeneric == NULL) || (CurrentMethod == NULL)) {
    PrintErrorMessage("GENRCEXE", 2, FALSE, "Shadowed methods not applicable in current context.\n");
    SetEvaluationError(TRUE);
    return;
  }
  // The new arguments are evaluated while the running method is still current, then the search
  // starts after it, so the running method is not picked again.
  GenericDispatch(CurrentGeneric, CurrentMethod, NULL, CurrentExpression->argList, result);
}

// Outside a restriction query the pointer is NULL and the answer is FALSE. The begin and end
// fields are copied too, since a multifield value needs its bounds.
void GetGenericCurrentArgument(DATA_OBJECT *result) {
  if (GenericCurrentArgument == NULL) {
    SetFalseResult(result);
    return;
  }
  result->type = GenericCurrentArgument->type;
  result->value = GenericCurrentArgument->value;
  result->begin = GenericCurrentArgument->begin;
  result->end = GenericCurrentArgument->end;
}

}  // extern "C"
