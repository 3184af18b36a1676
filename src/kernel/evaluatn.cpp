/*
 * evaluatn.cpp: the evaluator. EvaluateExpression turns an expression tree
 * into a value: constants directly, language-function calls through their
 * return letter, unreplaced variables through the command-level bind list,
 * fuzzy-set constants with run-time parts through the fuzzy parser's
 * builder, and every other node kind through the entity record installed
 * in PrimitivesArray by the subsystem that owns it. Every evaluation ends by
 * lowering the depth stamps of its result to the current depth, so that a
 * value returned from a nested call survives until its caller stores it.
 *
 * The unit also owns the shared evaluation state (CurrentExpression, the
 * error and halt flags, CurrentEvaluationDepth) and the value operations
 * built on the entity records: printing, installing, copying, converting a
 * value back into constant expressions and hashing a single value.
 */
#include "evaluatn.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include "commline.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "fuzzylv.h"
#include "fuzzyval.h"
#include "memory.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "strngrtr.h"
#include "symbol.h"
#include "utility.h"
#include "dffnxfun.h"
#include "genrcfun.h"
#include "miscfun.h"
#include "prcdrfun.h"

struct expr *CurrentExpression = NULL;
int EvaluationError = FALSE;
int HaltExecution = FALSE;
int CurrentEvaluationDepth = 0;
struct entityRecord *PrimitivesArray[MAXIMUM_PRIMITIVES];

extern "C" void SetFalseResult(DATA_OBJECT *result)
{
  result->type = SYMBOL;
  result->value = VORLAFalseSymbol;
}

namespace {

/* The routine types behind the return letters. */
typedef void (*VoidRoutine)(void);
typedef int (*IntRoutine)(void);
typedef VORLA_INT (*LongRoutine)(void);
typedef double (*DoubleRoutine)(void);
typedef char (*CharRoutine)(void);
typedef void *(*PointerRoutine)(void);
typedef struct fuzzy_value *(*FuzzyRoutine)(void);
typedef void (*FillRoutine)(DATA_OBJECT *);

/* The registry stores every routine under one pointer type; the return
   letter says which type it really has. */
template <typename Routine>
inline Routine As(VORLA_FUNCTION_PTR routine)
{
  return reinterpret_cast<Routine>(reinterpret_cast<void (*)(void)>(routine));
}

/* No value (RVOID, whose value is FALSE as well). */
inline void SetVoidResult(DATA_OBJECT *returnValue)
{
  returnValue->type = RVOID;
  returnValue->value = VORLAFalseSymbol;
}

/* A result whose value is the pointer a routine answers, typed by the
   return letter. */
inline void SetPointerResult(DATA_OBJECT *returnValue, unsigned short type, VORLA_FUNCTION_PTR routine)
{
  returnValue->type = type;
  returnValue->value = As<PointerRoutine>(routine)();
}

/* Calls the routine of a language function and converts its result by the
   function's return letter. */
void CallFunction(struct FunctionDefinition *fptr, DATA_OBJECT *returnValue)
{
  VORLA_FUNCTION_PTR routine = fptr->functionPointer;

  switch (fptr->returnType) {
    case 'v':
      As<VoidRoutine>(routine)();
      SetVoidResult(returnValue);
      break;

    case 'b':
      returnValue->type = SYMBOL;
      returnValue->value = (As<IntRoutine>(routine)() != 0) ? VORLATrueSymbol : VORLAFalseSymbol;
      break;

    case 'a':
      SetPointerResult(returnValue, EXTERNAL_ADDRESS, routine);
      break;

    case 'i':
      returnValue->type = INTEGER;
      returnValue->value = AddLong((VORLA_INT) As<IntRoutine>(routine)());
      break;

    case 'l':
      returnValue->type = INTEGER;
      returnValue->value = AddLong(As<LongRoutine>(routine)());
      break;

    case 'd':
    case 'f':
      returnValue->type = FLOAT;
      returnValue->value = AddDouble(As<DoubleRoutine>(routine)());
      break;

    case 'F': {
      struct fuzzy_value *fv = As<FuzzyRoutine>(routine)();
      if (fv == NULL) {
        SetVoidResult(returnValue);
      } else {
        returnValue->type = FUZZY_VALUE;
        returnValue->value = AddFuzzyValue(fv);
        rtnFuzzyValue(fv);
      }
      break;
    }

    case 'c': {
      char text[2];
      text[0] = As<CharRoutine>(routine)();
      text[1] = '\0';
      returnValue->type = SYMBOL;
      returnValue->value = AddSymbol(text);
      break;
    }

    case 'o':
      SetPointerResult(returnValue, INSTANCE_NAME, routine);
      break;

    case 's':
      SetPointerResult(returnValue, STRING, routine);
      break;

    case 'w':
      SetPointerResult(returnValue, SYMBOL, routine);
      break;

    case 'x':
      SetPointerResult(returnValue, INSTANCE_ADDRESS, routine);
      break;

    case 'j':
    case 'k':
    case 'm':
    case 'n':
    case 'u':
      As<FillRoutine>(routine)(returnValue);
      break;

    default:
      VORLASystemFault("EVALUATN", 2, 5);
      SetFalseResult(returnValue);
      break;
  }
}

/* The value kinds whose record carries its own depth stamp (the atoms) and
   those whose owner lowers it through the entity record (facts and
   instances), as bit sets over the type codes. */
constexpr unsigned AtomDepthTypes = (1u << FLOAT) | (1u << INTEGER) | (1u << SYMBOL) |
                                    (1u << STRING) | (1u << INSTANCE_NAME) | (1u << FUZZY_VALUE);
constexpr unsigned EntityDepthTypes = (1u << FACT_ADDRESS) | (1u << INSTANCE_ADDRESS);

/* Lowers the depth stamp of one single value. Atoms carry their own depth;
   facts and instances are lowered by their owner through the entity
   record's propagateDepth operation. Every other kind has no depth. */
inline void PropagateReturnAtom(int type, void *value)
{
  if ((unsigned) type >= 32) return;
  unsigned kind = 1u << type;
  if (kind & AtomDepthTypes) {
    struct genericHashNode *atom = (struct genericHashNode *) value;
    if (atom->depth > CurrentEvaluationDepth) atom->depth = (short) CurrentEvaluationDepth;
  } else if (kind & EntityDepthTypes) {
    struct entityRecord *record = PrimitivesArray[type];
    if ((record != NULL) && (record->propagateDepth != NULL)) (*record->propagateDepth)(value);
  }
}

/* The selected fields of a multifield value, and the multifield itself.
   Depths only ever fall and a multifield's fields stay what they were made
   with, so once a return has lowered every field to some depth, returns at
   that depth or below leave them as they are: a variable holding a long
   multifield is then read in constant time instead of a walk of it. */
void PropagateReturnMultifield(DATA_OBJECT *vPtr)
{
  struct multifield *theSegment = (struct multifield *) vPtr->value;
  if (theSegment == NULL) return;
  if (theSegment->depth > CurrentEvaluationDepth) theSegment->depth = CurrentEvaluationDepth;
  if (theSegment->itemsDepth <= CurrentEvaluationDepth) return;

  long first = (vPtr->begin < 0) ? 0 : vPtr->begin;
  long last = (vPtr->end >= theSegment->multifieldLength) ? theSegment->multifieldLength - 1 : vPtr->end;
  struct field *fields = theSegment->theFields;
  for (long i = first; i <= last; i++) PropagateReturnAtom(fields[i].type, fields[i].value);
  if ((first == 0) && (last == theSegment->multifieldLength - 1)) theSegment->itemsDepth = CurrentEvaluationDepth;
}

inline void PropagateValue(DATA_OBJECT *vPtr)
{
  if (vPtr->type == MULTIFIELD)
    PropagateReturnMultifield(vPtr);
  else
    PropagateReturnAtom(vPtr->type, vPtr->value);
}

/* Evaluation recurses on the machine stack: a call evaluates its arguments
   and a deffunction or handler body its actions, so a runaway recursion
   would overflow the stack and kill the program. The evaluator measures how
   much stack the evaluations in progress use, from the frame of the
   outermost one, and refuses to go deeper than three quarters of the stack
   limit; the last quarter stays for what ran before the outermost
   evaluation and for the routines the deepest evaluation calls. */
long EvaluationNesting = 0;
uintptr_t OutermostFrame = 0;
size_t StackAllowance = 0;

size_t EvaluationStackAllowance()
{
  if (StackAllowance == 0) {
    size_t limit = 8u * 1024u * 1024u;
    struct rlimit stackLimit;
    if ((getrlimit(RLIMIT_STACK, &stackLimit) == 0) && (stackLimit.rlim_cur != RLIM_INFINITY) &&
        (stackLimit.rlim_cur < (rlim_t) limit * 32u)) {
      limit = (size_t) stackLimit.rlim_cur;
    }
    StackAllowance = limit / 4 * 3;
  }
  return StackAllowance;
}

/* The stack used between the outermost evaluation and a frame, whichever
   way the stack grows. */
inline size_t StackInUse(uintptr_t frame)
{
  return (frame < OutermostFrame) ? (size_t) (OutermostFrame - frame) : (size_t) (frame - OutermostFrame);
}

void NestingTooDeep(DATA_OBJECT *returnValue)
{
  PrintErrorMessage("EVALUATN", 6, FALSE, "Evaluation nested too deeply; the expression was not evaluated.\n");
  SetFalseResult(returnValue);
  SetEvaluationError(TRUE);
}

/* The entity record of a type code, or NULL when none is installed. */
inline struct entityRecord *PrimitiveRecord(int type)
{
  if ((type < 0) || (type >= MAXIMUM_PRIMITIVES)) return NULL;
  return PrimitivesArray[type];
}

}  // namespace

namespace {

/* Evaluates one node that is not NULL; the depth propagation is left to
   the caller. */
constexpr unsigned ConstantTypes = (1u << STRING) | (1u << SYMBOL) | (1u << FLOAT) |
                                   (1u << INTEGER) | (1u << INSTANCE_NAME) |
                                   (1u << INSTANCE_ADDRESS) | (1u << EXTERNAL_ADDRESS) |
                                   (1u << FUZZY_VALUE);

void EvaluateNode(struct expr *problem, DATA_OBJECT *returnValue)
{
  /* Calls and constants make up nearly every node evaluated; they are
     tested before the general dispatch. */
  unsigned type = problem->type;
  if (type == FUNCTION_CALL) {
    struct expr *oldArgument = CurrentExpression;
    CurrentExpression = problem;
    CallFunction((struct FunctionDefinition *) problem->value, returnValue);
    CurrentExpression = oldArgument;
    return;
  }
  if ((type < 32) && ((ConstantTypes >> type) & 1u)) {
    returnValue->type = (unsigned short) type;
    returnValue->value = problem->value;
    return;
  }

  switch (problem->type) {
    case STRING:
    case SYMBOL:
    case FLOAT:
    case INTEGER:
    case INSTANCE_NAME:
    case INSTANCE_ADDRESS:
    case EXTERNAL_ADDRESS:
    case FUZZY_VALUE:
      returnValue->type = (unsigned short) problem->type;
      returnValue->value = problem->value;
      break;

    case MULTIFIELD: {
      DATA_OBJECT *constant = (DATA_OBJECT *) problem->value;
      returnValue->type = MULTIFIELD;
      returnValue->value = constant->value;
      returnValue->begin = constant->begin;
      returnValue->end = constant->end;
      break;
    }

    case FUNCTION_CALL: {
      struct expr *oldArgument = CurrentExpression;
      CurrentExpression = problem;
      CallFunction((struct FunctionDefinition *) problem->value, returnValue);
      CurrentExpression = oldArgument;
      break;
    }

    case SINGLEFIELD_VARIABLE:
    case MULTIFIELD_VARIABLE:
      if (GetBoundVariable(returnValue, (SYMBOL_HN *) problem->value) == FALSE) {
        PrintErrorMessage("EVALUATN", 1, FALSE, "Variable %s is unbound\n",
                          ValueToString(problem->value));
        SetFalseResult(returnValue);
        SetEvaluationError(TRUE);
      }
      break;

    /* A $?*name* that no argument list expanded has no single value. */
    case MULTIFIELD_GLOBAL_VARIABLE:
      MisplacedExpansionMessage();
      SetFalseResult(returnValue);
      SetEvaluationError(TRUE);
      break;

    case SINGLETON_EXPRESSION:
    case S_FUNCTION:
    case Z_FUNCTION:
    case PI_FUNCTION: {
      struct fuzzy_value *fv = getConstantFuzzyValue(problem, &EvaluationError);
      if (fv != NULL) {
        returnValue->type = FUZZY_VALUE;
        returnValue->value = AddFuzzyValue(fv);
        rtnFuzzyValue(fv);
      } else {
        SetVoidResult(returnValue);
        SetEvaluationError(TRUE);
      }
      break;
    }

    default: {
      struct entityRecord *record = PrimitiveRecord(problem->type);
      if (record == NULL) {
        VORLASystemFault("EVALUATN", 3, 5);
        SetFalseResult(returnValue);
        return;
      }
      if (record->copyToEvaluate) {
        returnValue->type = (unsigned short) problem->type;
        returnValue->value = problem->value;
        break;
      }
      if (record->evaluateFunction == NULL) {
        VORLASystemFault("EVALUATN", 4, 5);
        SetFalseResult(returnValue);
        return;
      }
      struct expr *oldArgument = CurrentExpression;
      CurrentExpression = problem;
      (*record->evaluateFunction)(problem->value, returnValue);
      CurrentExpression = oldArgument;
      break;
    }
  }
}

}  // namespace

/*********************************************************************/
/* EvaluateExpression: evaluates an expression into returnValue and  */
/*   answers the evaluation error flag.                              */
/*********************************************************************/
int EvaluateExpression(struct expr *problem, DATA_OBJECT *returnValue)
{
  if (problem == NULL) {
    SetFalseResult(returnValue);
    return EvaluationError;
  }

  /* The frame address, not the address of a local: a sanitizer may keep
     locals away from the machine stack. */
  uintptr_t here = (uintptr_t) __builtin_frame_address(0);
  if (EvaluationNesting == 0) {
    OutermostFrame = here;
  } else if (StackInUse(here) > EvaluationStackAllowance()) {
    NestingTooDeep(returnValue);
    return EvaluationError;
  }

  EvaluationNesting++;
  EvaluateNode(problem, returnValue);
  EvaluationNesting--;

  PropagateValue(returnValue);
  return EvaluationError;
}

/******************************************************************/
/* InstallPrimitive: makes a type code evaluable, printable and   */
/*   installable through its entity record. Each slot is filled   */
/*   once.                                                        */
/******************************************************************/
void InstallPrimitive(struct entityRecord *thePrimitive, int whichPosition)
{
  if ((whichPosition < 0) || (whichPosition >= MAXIMUM_PRIMITIVES) ||
      (PrimitivesArray[whichPosition] != NULL)) {
    VORLASystemFault("EVALUATN", 5, 7);
    return;
  }
  PrimitivesArray[whichPosition] = thePrimitive;
}

/* A run-time error also halts whatever is running. */
void SetEvaluationError(int value)
{
  EvaluationError = value;
  if (value == TRUE) HaltExecution = TRUE;
}

int GetEvaluationError(void) { return EvaluationError; }

void SetHaltExecution(int value) { HaltExecution = value; }

int GetHaltExecution(void) { return HaltExecution; }

/*******************************************************/
/* ReturnValues: deinstalls a chain of pooled value    */
/*   records and gives the records back.               */
/*******************************************************/
void ReturnValues(DATA_OBJECT *garbagePtr)
{
  while (garbagePtr != NULL) {
    DATA_OBJECT *nextPtr = garbagePtr->next;
    ValueDeinstall(garbagePtr);
    rtn_struct(dataObject, garbagePtr);
    garbagePtr = nextPtr;
  }
}

/*******************************************************/
/* PrintDataObject: prints a value in external syntax. */
/*******************************************************/
void PrintDataObject(const char *fileid, DATA_OBJECT *argPtr)
{
  switch (argPtr->type) {
    case RVOID:
    case SYMBOL:
    case STRING:
    case INTEGER:
    case FLOAT:
    case EXTERNAL_ADDRESS:
    case FACT_ADDRESS:
    case INSTANCE_NAME:
    case INSTANCE_ADDRESS:
    case FUZZY_VALUE:
      PrintAtom(fileid, argPtr->type, argPtr->value);
      break;

    case MULTIFIELD:
      PrintMultifield(fileid, argPtr->value, argPtr->begin, argPtr->end, TRUE);
      break;

    default: {
      char buffer[40];
      snprintf(buffer, sizeof(buffer), "<UnknownPrintType%d>", (int) argPtr->type);
      PrintVORLA(fileid, buffer);
      SetHaltExecution(TRUE);
      SetEvaluationError(TRUE);
      break;
    }
  }
}

std::string DataObjectText(DATA_OBJECT *argPtr)
{
  return PrintedText([argPtr](const char *logicalName) { PrintDataObject(logicalName, argPtr); });
}

/* The neutral result of a multifield function after an error: an empty
   ephemeral multifield. */
void SetMultifieldErrorValue(DATA_OBJECT *returnValue)
{
  returnValue->type = MULTIFIELD;
  returnValue->value = CreateMultifield(0L);
  returnValue->begin = 1;
  returnValue->end = 0;
}

void ValueInstall(DATA_OBJECT *vPtr)
{
  if (vPtr->type == MULTIFIELD) {
    MultifieldInstall(vPtr->value);
  } else {
    AtomInstall(vPtr->type, vPtr->value);
  }
}

void ValueDeinstall(DATA_OBJECT *vPtr)
{
  if (vPtr->type == MULTIFIELD) {
    MultifieldDeinstall(vPtr->value);
  } else {
    AtomDeinstall(vPtr->type, vPtr->value);
  }
}

namespace {

/* One use more (Take) or one use less of what a value points to, by the
   value's type; installing and deinstalling differ only in the direction. */
template <bool Take>
void ChangeAtomUse(int type, void *vPtr)
{
  switch (type) {
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
    case GLOBAL_VARIABLE:
      if (Take) IncrementSymbolCount(vPtr); else DecrementSymbolCount(vPtr);
      break;

    case FLOAT:
      if (Take) IncrementFloatCount(vPtr); else DecrementFloatCount(vPtr);
      break;

    case INTEGER:
      if (Take) IncrementIntegerCount(vPtr); else DecrementIntegerCount(vPtr);
      break;

    case MULTIFIELD:
      if (Take) MultifieldInstall(vPtr); else MultifieldDeinstall(vPtr);
      break;

    case FUZZY_VALUE:
      if (Take) InstallFuzzyValue(vPtr); else DeinstallFuzzyValue(vPtr);
      break;

    case RVOID:
      break;

    default: {
      struct entityRecord *record = PrimitiveRecord(type);
      if (record == NULL) break;
      if (record->bitMap) {
        if (Take) IncrementBitMapCount(vPtr); else DecrementBitMapCount(vPtr);
        break;
      }
      void (*change)(void *) = Take ? record->incrementBusyCount : record->decrementBusyCount;
      if (change != NULL) (*change)(vPtr);
      break;
    }
  }
}

}  // namespace

/*********************************************************/
/* AtomInstall: takes one use of what a value points to. */
/*********************************************************/
void AtomInstall(int type, void *vPtr) { ChangeAtomUse<true>(type, vPtr); }

/************************************************************/
/* AtomDeinstall: gives up one use of what a value points   */
/*   to; the opposite of AtomInstall.                       */
/************************************************************/
void AtomDeinstall(int type, void *vPtr) { ChangeAtomUse<false>(type, vPtr); }

/*****************************************************************/
/* PropagateReturnValue: lowers the depth stamps of a value (and */
/*   of the selected fields of a multifield) to the current      */
/*   evaluation depth.                                           */
/*****************************************************************/
void PropagateReturnValue(DATA_OBJECT *vPtr)
{
  PropagateValue(vPtr);
}

/*****************************************************************/
/* CopyDataObject: copies a value; a multifield is duplicated so */
/*   that the copy holds exactly the selected range.             */
/*****************************************************************/
void CopyDataObject(DATA_OBJECT *dst, DATA_OBJECT *src, int garbageMultifield)
{
  if (src->type != MULTIFIELD) {
    dst->type = src->type;
    dst->value = src->value;
    return;
  }

  DuplicateMultifield(dst, src);
  if (garbageMultifield) AddToMultifieldList(dst->value);
}

/*************************************************************/
/* ConvertValueToExpression: constant expression(s) standing */
/*   for a value: one node for a single value, one node per  */
/*   selected field for a multifield, and a call of create$  */
/*   without arguments for an empty multifield.              */
/*************************************************************/
struct expr *ConvertValueToExpression(DATA_OBJECT *theValue)
{
  if (theValue->type != MULTIFIELD) return GenConstant(theValue->type, theValue->value);

  struct expr *head = NULL, *last = NULL;
  for (long i = theValue->begin; i <= theValue->end; i++) {
    struct expr *newItem = GenConstant(GetMFType(theValue->value, i), GetMFValue(theValue->value, i));
    if (last == NULL) {
      head = newItem;
    } else {
      last->nextArg = newItem;
    }
    last = newItem;
  }

  if (head == NULL) {
    /* Without create$ registered an empty multifield cannot be written as
       an expression; an empty result is the only sound answer then. */
    struct FunctionDefinition *create = FindFunction("create$");
    if (create == NULL) return NULL;
    return GenConstant(FUNCTION_CALL, create);
  }
  return head;
}

/*****************************************************************/
/* GetAtomicHashValue: a 16-bit hash of a single value, used by  */
/*   the constraint table. A position of 0 or more spreads equal */
/*   values at different positions over different buckets.       */
/*****************************************************************/
unsigned GetAtomicHashValue(int type, void *value, int position)
{
  unsigned tvalue;

  switch (type) {
    case FLOAT: {
      double number = ValueToDouble(value);
      uint64_t bits;
      memcpy(&bits, &number, sizeof(bits));
      tvalue = (unsigned) (bits & 0xFFFFu);
      break;
    }

    case INTEGER:
      tvalue = (unsigned) (((uint32_t) ValueToLong(value)) & 0xFFFFu);
      break;

    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
      tvalue = ((SYMBOL_HN *) value)->bucket;
      break;

    case EXTERNAL_ADDRESS:
    case FACT_ADDRESS:
    case INSTANCE_ADDRESS:
      tvalue = (unsigned) (((uintptr_t) value) & 0xFFFFu);
      break;

    default:
      tvalue = (unsigned) type;
      break;
  }

  if (position < 0) return tvalue & 0xFFFFu;
  return (tvalue * (unsigned) (position + 29)) & 0xFFFFu;
}

/*******************************************************************/
/* VORLAFunctionCall: calls a deffunction, generic function or     */
/*   language function by name with the constant arguments written */
/*   in a text. Answers TRUE on error.                             */
/*******************************************************************/
int VORLAFunctionCall(const char *name, const char *args, DATA_OBJECT *result)
{
  if ((CurrentEvaluationDepth == 0) && (!EvaluatingTopLevelCommand) && (CurrentExpression == NULL)) {
    PeriodicCleanup(TRUE, FALSE);
  }
  if (CurrentEvaluationDepth == 0) SetHaltExecution(FALSE);
  EvaluationError = FALSE;

  SetFalseResult(result);

  int error = FALSE;
  struct expr *argexps = ParseConstantArguments(args, &error);
  if (error == TRUE) return TRUE;

  struct expr *fcexp;
  void *theItem;
  if ((theItem = LookupDeffunctionInScope(name)) != NULL) {
    fcexp = GenConstant(DEFFUNCTION_CALL, theItem);
  } else if ((theItem = LookupDefgenericInScope(name)) != NULL) {
    fcexp = GenConstant(GENERIC_CALL, theItem);
  } else if ((theItem = FindFunction(name)) != NULL) {
    fcexp = GenConstant(FUNCTION_CALL, theItem);
  } else {
    PrintErrorMessage("EVALUATN", 2, FALSE, "No function, generic function or deffunction of name %s exists for external call.\n",
                      name);
    ReturnExpression(argexps);
    return TRUE;
  }

  /* The call is installed while it runs, so that the called construct is
     busy and the argument atoms cannot be collected under it. */
  fcexp->argList = argexps;
  ExpressionInstall(fcexp);
  EvaluateExpression(fcexp, result);
  ExpressionDeinstall(fcexp);
  ReturnExpression(fcexp);

  return EvaluationError;
}
