/*
 * prccode.cpp: procedure-call support shared by deffunctions, methods,
 * message handlers and rule actions.
 *
 * Parsing: a parameter list of ?name and $?name variables, a body grouped
 * into one expression, and every variable of the body replaced by a direct
 * reference (a parameter position, the wildcard parameter, or a slot of the
 * body's local-variable array, which bind assigns). The references are
 * expression nodes of four primitive types whose values are bit-map atoms
 * interned by content.
 *
 * Running: the evaluated arguments of the call being executed live in
 * ProcParamArray; each call saves its caller's array (with the caller's
 * wildcard value, parameter expressions and unbound-variable reporter) on a
 * stack. The wildcard multifield is built on demand and kept installed
 * until the call ends. Each body runs with a fresh local-variable array in
 * its construct's module.
 */
#include "prccode.h"

#include <string.h>

#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "globlpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "pprint.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

DATA_OBJECT *ProcParamArray = NULL;
long ProcParamArraySize = 0;
struct expr *ParamExpressionArray = NULL;
DATA_OBJECT *WildcardMultifieldValue = NULL;
long WildcardFirstPosition = 0;
DATA_OBJECT *LocalVariableValues = NULL;
void (*UnboundVariableReporter)(void) = NULL;

namespace {

/* One saved caller state per active call. The wildcard's first position
   is saved with the wildcard value it describes, so that a caller whose
   wildcard was built before a nested call still finds it valid after. */
struct ParamStackEntry {
  struct procParamStackItem item;
  long savedWildcardFirstPosition;
};

ParamStackEntry *ParamStack = NULL;

/* Number of slots in LocalVariableValues, for the bounds of the local
   variable references. */
long LocalVariableCount = 0;

/* The reference payloads stored in the bit-map atoms. */
struct LocalGetReference {
  unsigned short first;   /* bit 0 clear, bits 1-15 the local index */
  unsigned short second;  /* bit 0 the wildcard flag, bits 1-15 the position */
};

struct entityRecord ProcedurePrimitives[4];

inline unsigned short ReadShortReference(void *bitMapAtom)
{
  unsigned short value;
  memcpy(&value, ValueToBitMap(bitMapAtom), sizeof(value));
  return value;
}

inline void *ShortReference(long value)
{
  unsigned short word = (unsigned short) value;
  return AddBitMap(&word, sizeof(word));
}

inline void CopyValue(DATA_OBJECT *dst, const DATA_OBJECT *src)
{
  dst->type = src->type;
  dst->value = src->value;
  dst->begin = src->begin;
  dst->end = src->end;
}


/* Releases a wildcard multifield: it goes to the collector, which frees it
   once nothing else holds it. */
void ReleaseWildcardMultifield(DATA_OBJECT *wildcard)
{
  MultifieldDeinstall(wildcard->value);
  AddToMultifieldList(wildcard->value);
}

/* The 1-based place of a name in a parameter list, 0 when absent. */
long FindProcParameter(struct symbolHashNode *name, struct expr *parameterList)
{
  long position = 1;
  for (; parameterList != NULL; parameterList = parameterList->nextArg, position++) {
    if (parameterList->value == (void *) name) return position;
  }
  return 0;
}

inline int IsBindCall(struct expr *node, struct FunctionDefinition *bindFunction)
{
  return (bindFunction != NULL) && (node->type == FUNCTION_CALL) &&
         (node->value == (void *) bindFunction) && (node->argList != NULL) &&
         (node->argList->type == SYMBOL);
}

/* Offers every bind call of a body, depth first and arguments before the
   call, to the alternate bind routine. */
int ReplaceProcBinds(struct expr *actions, int (*alternateBind)(struct expr *, void *), void *userData,
                     struct FunctionDefinition *bindFunction)
{
  for (; actions != NULL; actions = actions->nextArg) {
    if (actions->argList == NULL) continue;
    if (ReplaceProcBinds(actions->argList, alternateBind, userData, bindFunction)) return TRUE;
    if (IsBindCall(actions, bindFunction)) {
      SYMBOL_HN *bindName = (SYMBOL_HN *) actions->argList->value;
      int answer = (*alternateBind)(actions, userData);
      if (answer == 1) {
        RemoveParsedBindName(bindName);
      } else if (answer < 0) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

int ReplaceVariables(const char *bodytype, struct expr *actions, struct expr *parameterList,
                     struct symbolHashNode *wildcard, int (*alternateVariable)(struct expr *, void *),
                     void *userData, struct FunctionDefinition *bindFunction)
{
  for (; actions != NULL; actions = actions->nextArg) {
    if (actions->type == SINGLEFIELD_VARIABLE) {
      SYMBOL_HN *bindName = (SYMBOL_HN *) actions->value;
      long position = FindProcParameter(bindName, parameterList);
      long boundPosition = SearchParsedBindNames(bindName);

      if ((position == 0) && (boundPosition == 0)) {
        if ((alternateVariable == NULL) || ((*alternateVariable)(actions, userData) != 1)) {
          PrintErrorMessage("PRCCODE", 3, TRUE, "Undefined variable %s referenced in %s.\n",
                            ValueToString(bindName), bodytype);
          return TRUE;
        }
      } else if (boundPosition == 0) {
        actions->type = (short) ((bindName == wildcard) ? WILDCARD_PARAMETER_REFERENCE : PARAMETER_REFERENCE);
        actions->value = ShortReference(position);
      } else {
        struct expr *alternative = NULL;
        if (alternateVariable != NULL) {
          alternative = GenConstant(actions->type, actions->value);
          int answer = (*alternateVariable)(alternative, userData);
          if (answer == 0) {
            ReturnExpression(alternative);
            alternative = NULL;
          } else if (answer < 0) {
            ReturnExpression(alternative);
            return TRUE;
          }
        }
        struct LocalGetReference reference;
        memset(&reference, 0, sizeof(reference));
        reference.first = (unsigned short) (boundPosition << 1);
        reference.second = (unsigned short) ((position << 1) | ((bindName == wildcard) ? 1 : 0));
        actions->type = LOCAL_VARIABLE_GET;
        actions->value = AddBitMap(&reference, sizeof(reference));
        actions->argList = GenConstant(SYMBOL, bindName);
        actions->argList->nextArg = alternative;
      }
    } else if (actions->type == GLOBAL_VARIABLE) {
      if (ReplaceGlobalVariable(actions) == FALSE) return TRUE;
    }

    if ((alternateVariable != NULL) && ((*alternateVariable)(actions, userData) < 0)) return TRUE;

    if (actions->argList != NULL) {
      if (ReplaceVariables(bodytype, actions->argList, parameterList, wildcard, alternateVariable,
                           userData, bindFunction)) {
        return TRUE;
      }
      long bindIndex;
      if (IsBindCall(actions, bindFunction) &&
          ((bindIndex = SearchParsedBindNames((SYMBOL_HN *) actions->argList->value)) > 0)) {
        struct expr *nameNode = actions->argList;
        actions->type = LOCAL_VARIABLE_BIND;
        actions->value = ShortReference(bindIndex);
        actions->argList = nameNode->nextArg;
        nameNode->nextArg = NULL;
        ReturnExpression(nameNode);
      }
    }
  }
  return FALSE;
}

/* The local-variable slot a reference names, or NULL when it lies outside
   the array of the body being executed. */
inline DATA_OBJECT *LocalSlot(long index)
{
  if ((index < 1) || (index > LocalVariableCount) || (LocalVariableValues == NULL)) return NULL;
  return &LocalVariableValues[index - 1];
}

inline DATA_OBJECT *ParameterSlot(long position)
{
  if ((position < 1) || (position > ProcParamArraySize) || (ProcParamArray == NULL)) return NULL;
  return &ProcParamArray[position - 1];
}

BOOLEAN RtnProcParam(void *value, DATA_OBJECT *result)
{
  DATA_OBJECT *src = ParameterSlot(ReadShortReference(value));
  if (src == NULL) {
    SetFalseResult(result);
    SetEvaluationError(TRUE);
    return TRUE;
  }
  CopyValue(result, src);
  return TRUE;
}

BOOLEAN RtnProcWild(void *value, DATA_OBJECT *result)
{
  GrabProcWildargs(result, ReadShortReference(value));
  return TRUE;
}

BOOLEAN GetProcBind(void *value, DATA_OBJECT *result)
{
  struct LocalGetReference reference;
  memcpy(&reference, ValueToBitMap(value), sizeof(reference));
  long index = reference.first >> 1;
  long position = reference.second >> 1;
  int isWildcard = reference.second & 1;
  struct expr *nameNode = CurrentExpression->argList;

  DATA_OBJECT *src = LocalSlot(index);
  if ((src != NULL) && (src->auxInfo == VORLATrueSymbol)) {
    CopyValue(result, src);
    return TRUE;
  }

  if ((nameNode != NULL) && (nameNode->nextArg != NULL)) {
    EvaluateExpression(nameNode->nextArg, result);
    return TRUE;
  }

  if ((position != 0) && isWildcard) {
    GrabProcWildargs(result, (int) position);
    return TRUE;
  }
  if ((position != 0) && (ParameterSlot(position) != NULL)) {
    CopyValue(result, ParameterSlot(position));
    return TRUE;
  }

  PrintErrorMessage("PRCCODE", 5, FALSE, "Variable %s",
                    (nameNode != NULL) ? ValueToString(nameNode->value) : "");
  SetEvaluationError(TRUE);
  if (UnboundVariableReporter != NULL) {
    PrintVORLA(WERROR, " unbound in ");
    (*UnboundVariableReporter)();
  } else {
    PrintVORLA(WERROR, " unbound.\n");
  }
  SetFalseResult(result);
  return TRUE;
}

BOOLEAN PutProcBind(void *value, DATA_OBJECT *result)
{
  DATA_OBJECT *dst = LocalSlot(ReadShortReference(value));
  struct expr *arguments = CurrentExpression->argList;

  if (dst == NULL) {
    SetFalseResult(result);
    SetEvaluationError(TRUE);
    return TRUE;
  }

  if (arguments == NULL) {
    if (dst->auxInfo == VORLATrueSymbol) ValueDeinstall(dst);
    dst->auxInfo = VORLAFalseSymbol;
    SetFalseResult(result);
    return TRUE;
  }

  if (arguments->nextArg != NULL) {
    StoreInMultifield(result, arguments, TRUE);
  } else {
    EvaluateExpression(arguments, result);
  }

  /* The new value is installed before the old one is released; no
     collection can run in between, so the order only keeps the counts
     above 0 while a variable is rebound to its own value. */
  DATA_OBJECT old = *dst;
  int wasBound = (dst->auxInfo == VORLATrueSymbol);
  CopyValue(dst, result);
  dst->auxInfo = VORLATrueSymbol;
  ValueInstall(dst);
  if (wasBound) ValueDeinstall(&old);
  return TRUE;
}

void InitProcedurePrimitive(struct entityRecord *record, int type, BOOLEAN (*evaluate)(void *, DATA_OBJECT *))
{
  memset(record, 0, sizeof(*record));
  record->type = (unsigned int) type;
  record->bitMap = 1;
  record->evaluateFunction = evaluate;
}

}  // namespace

/*************************************************************/
/* InstallProcedurePrimitives: makes the four reference node */
/*   kinds evaluable.                                        */
/*************************************************************/
void InstallProcedurePrimitives(void)
{
  InitProcedurePrimitive(&ProcedurePrimitives[0], PARAMETER_REFERENCE, RtnProcParam);
  InitProcedurePrimitive(&ProcedurePrimitives[1], WILDCARD_PARAMETER_REFERENCE, RtnProcWild);
  InitProcedurePrimitive(&ProcedurePrimitives[2], LOCAL_VARIABLE_GET, GetProcBind);
  InitProcedurePrimitive(&ProcedurePrimitives[3], LOCAL_VARIABLE_BIND, PutProcBind);
  for (int i = 0; i < 4; i++) InstallPrimitive(&ProcedurePrimitives[i], (int) ProcedurePrimitives[i].type);
}

/*******************************************************************/
/* ParseProcParameters: reads "(" ?name ... [$?name] ")" and       */
/*   appends the names to a parameter list. Answers the list, or   */
/*   NULL (with error TRUE and the list freed) after an error.     */
/*******************************************************************/
struct expr *ParseProcParameters(const char *readSource, struct token *tkn, struct expr *parameterList,
                                 struct symbolHashNode **wildcard, int *min, int *max, int *error,
                                 int (*checkName)(const char *))
{
  struct expr *lastOne = NULL;
  int namesRead = FALSE;

  *wildcard = NULL;
  *min = 0;
  *error = TRUE;
  for (struct expr *nextOne = parameterList; nextOne != NULL; nextOne = nextOne->nextArg) {
    (*min)++;
    lastOne = nextOne;
  }

  if (tkn->type != LEFT_PAREN) {
    SyntaxErrorMessage("parameter list");
    ReturnExpression(parameterList);
    return NULL;
  }

  GetToken(readSource, tkn);
  while ((tkn->type == SINGLEFIELD_VARIABLE) || (tkn->type == MULTIFIELD_VARIABLE)) {
    for (struct expr *check = parameterList; check != NULL; check = check->nextArg) {
      if (check->value == tkn->value) {
        PrintErrorMessage("PRCCODE", 7, FALSE, "Duplicate parameter names not allowed.\n");
        ReturnExpression(parameterList);
        return NULL;
      }
    }
    if (*wildcard != NULL) {
      PrintErrorMessage("PRCCODE", 8, FALSE, "No parameters allowed after wildcard parameter.\n");
      ReturnExpression(parameterList);
      return NULL;
    }
    if ((checkName != NULL) && (*checkName)(ValueToString(tkn->value))) {
      ReturnExpression(parameterList);
      return NULL;
    }

    struct expr *nextOne = GenConstant(tkn->type, tkn->value);
    if (tkn->type == MULTIFIELD_VARIABLE) {
      *wildcard = (SYMBOL_HN *) tkn->value;
    } else {
      (*min)++;
    }
    if (lastOne == NULL) {
      parameterList = nextOne;
    } else {
      lastOne->nextArg = nextOne;
    }
    lastOne = nextOne;
    SavePPBuffer(" ");
    namesRead = TRUE;
    GetToken(readSource, tkn);
  }

  if (tkn->type != RIGHT_PAREN) {
    SyntaxErrorMessage("parameter list");
    ReturnExpression(parameterList);
    return NULL;
  }

  if (namesRead) {
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
  }

  *error = FALSE;
  *max = (*wildcard != NULL) ? -1 : *min;
  return parameterList;
}

/*******************************************************************/
/* ParseProcActions: reads a body, replaces its variables and      */
/*   answers it packed, or NULL after an error.                    */
/*******************************************************************/
struct expr *ParseProcActions(const char *bodytype, const char *readSource, struct token *tkn,
                              struct expr *params, struct symbolHashNode *wildcard,
                              int (*alternateVariable)(struct expr *, void *),
                              int (*alternateBind)(struct expr *, void *), int *localCount,
                              void *userData)
{
  ClearParsedBindNames();
  struct expr *actions = GroupActions(readSource, tkn, TRUE, NULL);
  if (actions == NULL) {
    ClearParsedBindNames();
    return NULL;
  }

  struct FunctionDefinition *bindFunction = FindFunction("bind");

  if ((alternateBind != NULL) && ReplaceProcBinds(actions, alternateBind, userData, bindFunction)) {
    ReturnExpression(actions);
    ClearParsedBindNames();
    return NULL;
  }

  *localCount = (int) CountParsedBindNames();
  if (ReplaceVariables(bodytype, actions, params, wildcard, alternateVariable, userData, bindFunction)) {
    ReturnExpression(actions);
    ClearParsedBindNames();
    return NULL;
  }

  /* Compact the progn wrapper of GroupActions. */
  if (actions->argList == NULL) {
    ReturnExpression(actions);
    actions = GenConstant(SYMBOL, VORLAFalseSymbol);
  } else if (actions->argList->nextArg == NULL) {
    struct expr *wrapper = actions;
    actions = actions->argList;
    wrapper->argList = NULL;
    ReturnExpression(wrapper);
  }

  struct expr *packed = PackExpression(actions);
  ReturnExpression(actions);
  ClearParsedBindNames();
  return packed;
}

int ReplaceProcVars(const char *bodytype, struct expr *actions, struct expr *parameterList,
                    struct symbolHashNode *wildcard, int (*alternateVariable)(struct expr *, void *),
                    void *userData)
{
  return ReplaceVariables(bodytype, actions, parameterList, wildcard, alternateVariable, userData,
                          FindFunction("bind"));
}

struct expr *GenProcWildcardReference(int position)
{
  return GenConstant(WILDCARD_PARAMETER_REFERENCE, ShortReference(position));
}

/*******************************************************************/
/* PushProcParameters: evaluates the arguments of a call into a    */
/*   new parameter array and makes it current, saving the caller's */
/*   state. After an evaluation error nothing changes and the      */
/*   caller must not pop.                                          */
/*******************************************************************/
void PushProcParameters(struct expr *parameterList, int numberOfParameters, const char *procedureName,
                        const char *bodytype, void (*unboundErrorFunction)(void))
{
  DATA_OBJECT *newArray = NULL;
  long newSize = 0;

  if ((numberOfParameters > 0) && (parameterList != NULL)) {
    newArray = (DATA_OBJECT *) gm2(sizeof(DATA_OBJECT) * (size_t) numberOfParameters);
    DATA_OBJECT temp;
    for (; (parameterList != NULL) && (newSize < numberOfParameters); parameterList = parameterList->nextArg) {
      if ((EvaluateExpression(parameterList, &temp) == TRUE) || (temp.type == RVOID)) {
        if (temp.type == RVOID) {
          PrintErrorMessage("PRCCODE", 2, FALSE, "Functions without a return value are illegal as %s arguments.\n",
                            bodytype);
          SetEvaluationError(TRUE);
        }
        PrintErrorMessage("PRCCODE", 6, FALSE, "This error occurred while evaluating arguments for the %s %s.\n",
                          bodytype, procedureName);
        rm(newArray, sizeof(DATA_OBJECT) * (size_t) numberOfParameters);
        return;
      }
      newArray[newSize].auxInfo = NULL;
      newArray[newSize].next = NULL;
      CopyValue(&newArray[newSize], &temp);
      newSize++;
    }
    if (newSize < numberOfParameters) {
      /* Fewer arguments than announced: keep the array exactly as long as
         what it holds, so that no reference reads an unset slot. */
      DATA_OBJECT *exact = (newSize == 0) ? NULL : (DATA_OBJECT *) gm2(sizeof(DATA_OBJECT) * (size_t) newSize);
      if (exact != NULL) memcpy(exact, newArray, sizeof(DATA_OBJECT) * (size_t) newSize);
      rm(newArray, sizeof(DATA_OBJECT) * (size_t) numberOfParameters);
      newArray = exact;
    }
  }

  ParamStackEntry *entry = (ParamStackEntry *) gm2(sizeof(ParamStackEntry));
  entry->item.savedParamArray = ProcParamArray;
  entry->item.savedParamArraySize = ProcParamArraySize;
  entry->item.savedParamExpressions = ParamExpressionArray;
  entry->item.savedWildcardValue = WildcardMultifieldValue;
  entry->item.savedUnboundReporter = UnboundVariableReporter;
  entry->item.next = (ParamStack == NULL) ? NULL : &ParamStack->item;
  entry->savedWildcardFirstPosition = WildcardFirstPosition;
  ParamStack = entry;

  ProcParamArray = newArray;
  ProcParamArraySize = newSize;
  ParamExpressionArray = NULL;
  WildcardMultifieldValue = NULL;
  WildcardFirstPosition = 0;
  UnboundVariableReporter = unboundErrorFunction;
}

/*******************************************************************/
/* PopProcParameters: ends a call: frees its parameter array and   */
/*   expressions, releases its wildcard value and restores the     */
/*   caller's state.                                               */
/*******************************************************************/
void PopProcParameters(void)
{
  if (ParamStack == NULL) return;

  if (ProcParamArray != NULL) rm(ProcParamArray, sizeof(DATA_OBJECT) * (size_t) ProcParamArraySize);
  if (ParamExpressionArray != NULL) rm(ParamExpressionArray, sizeof(struct expr) * (size_t) ProcParamArraySize);
  if (WildcardMultifieldValue != NULL) {
    ReleaseWildcardMultifield(WildcardMultifieldValue);
    rtn_struct(dataObject, WildcardMultifieldValue);
  }

  ParamStackEntry *entry = ParamStack;
  ParamStack = (entry->item.next == NULL) ? NULL : (ParamStackEntry *) entry->item.next;
  ProcParamArray = entry->item.savedParamArray;
  ProcParamArraySize = entry->item.savedParamArraySize;
  ParamExpressionArray = entry->item.savedParamExpressions;
  WildcardMultifieldValue = entry->item.savedWildcardValue;
  WildcardFirstPosition = entry->savedWildcardFirstPosition;
  UnboundVariableReporter = entry->item.savedUnboundReporter;
  rm(entry, sizeof(ParamStackEntry));
}

/*******************************************************************/
/* GetProcParamExpressions: the parameters as a chain of constant  */
/*   expressions, built on first use (methods pass them on).       */
/*******************************************************************/
struct expr *GetProcParamExpressions(void)
{
  if ((ProcParamArray == NULL) || (ParamExpressionArray != NULL)) return ParamExpressionArray;

  ParamExpressionArray = (struct expr *) gm2(sizeof(struct expr) * (size_t) ProcParamArraySize);
  for (long i = 0; i < ProcParamArraySize; i++) {
    ParamExpressionArray[i].type = (short) ProcParamArray[i].type;
    ParamExpressionArray[i].value =
        (ProcParamArray[i].type != MULTIFIELD) ? ProcParamArray[i].value : (void *) &ProcParamArray[i];
    ParamExpressionArray[i].argList = NULL;
    ParamExpressionArray[i].nextArg = ((i + 1) != ProcParamArraySize) ? &ParamExpressionArray[i + 1] : NULL;
  }
  return ParamExpressionArray;
}

/*******************************************************************/
/* EvaluateProcActions: runs a body in its module with a fresh     */
/*   array of local variables.                                     */
/*******************************************************************/
void EvaluateProcActions(struct defmodule *theModule, struct expr *actions, int localCount,
                         DATA_OBJECT *result, void (*printConstructName)(void))
{
  DATA_OBJECT *oldLocalValues = LocalVariableValues;
  long oldLocalCount = LocalVariableCount;

  DATA_OBJECT *locals = NULL;
  if (localCount > 0) {
    locals = (DATA_OBJECT *) gm2(sizeof(DATA_OBJECT) * (size_t) localCount);
    for (int i = 0; i < localCount; i++) {
      locals[i].auxInfo = VORLAFalseSymbol;
      locals[i].type = SYMBOL;
      locals[i].value = VORLAFalseSymbol;
      locals[i].begin = 0;
      locals[i].end = -1;
      locals[i].next = NULL;
    }
  }
  LocalVariableValues = locals;
  LocalVariableCount = (localCount > 0) ? localCount : 0;

  struct defmodule *oldModule = GetCurrentModule();
  if ((theModule != NULL) && (oldModule != theModule)) SetCurrentModule(theModule);

  if (EvaluateExpression(actions, result)) SetFalseResult(result);

  if (oldModule != GetCurrentModule()) SetCurrentModule(oldModule);

  if ((printConstructName != NULL) && HaltExecution) {
    PrintErrorMessage("PRCCODE", 4, FALSE, "Execution halted during the actions of ");
    (*printConstructName)();
  }

  /* A body that returns its wildcard parameter keeps the multifield: it is
     handed to the collector instead of being freed with the call. */
  if ((WildcardMultifieldValue != NULL) && (result->type == MULTIFIELD) &&
      (result->value == WildcardMultifieldValue->value)) {
    ReleaseWildcardMultifield(WildcardMultifieldValue);
    rtn_struct(dataObject, WildcardMultifieldValue);
    WildcardMultifieldValue = NULL;
  }

  if (locals != NULL) {
    for (int i = 0; i < localCount; i++) {
      if (locals[i].auxInfo == VORLATrueSymbol) ValueDeinstall(&locals[i]);
    }
    rm(locals, sizeof(DATA_OBJECT) * (size_t) localCount);
  }

  LocalVariableValues = oldLocalValues;
  LocalVariableCount = oldLocalCount;
}

void PrintProcParamArray(const char *logicalName)
{
  PrintVORLA(logicalName, " (");
  for (long i = 0; i < ProcParamArraySize; i++) {
    PrintDataObject(logicalName, &ProcParamArray[i]);
    if (i != ProcParamArraySize - 1) PrintVORLA(logicalName, " ");
  }
  PrintVORLA(logicalName, ")\n");
}

/*******************************************************************/
/* GrabProcWildargs: result becomes the multifield of all          */
/*   arguments from position on, multifield arguments spliced. The */
/*   multifield is built once per position and kept installed      */
/*   until the call ends or another position is asked for.         */
/*******************************************************************/
void GrabProcWildargs(DATA_OBJECT *result, int position)
{
  if (position < 1) position = 1;

  result->type = MULTIFIELD;
  result->begin = 0;

  if (WildcardMultifieldValue == NULL) {
    WildcardMultifieldValue = get_struct(dataObject);
    WildcardMultifieldValue->auxInfo = NULL;
    WildcardMultifieldValue->type = MULTIFIELD;
    WildcardMultifieldValue->begin = 0;
    WildcardMultifieldValue->next = NULL;
  } else if (WildcardFirstPosition == position) {
    result->end = WildcardMultifieldValue->end;
    result->value = WildcardMultifieldValue->value;
    return;
  } else {
    ReleaseWildcardMultifield(WildcardMultifieldValue);
  }

  WildcardFirstPosition = position;

  long size = 0;
  for (long i = position - 1; i < ProcParamArraySize; i++) {
    if (ProcParamArray[i].type == MULTIFIELD) {
      size += ProcParamArray[i].end - ProcParamArray[i].begin + 1;
    } else {
      size++;
    }
  }

  struct multifield *theSegment = CreateMultifield2(size);
  long j = 0;
  for (long i = position - 1; i < ProcParamArraySize; i++) {
    if (ProcParamArray[i].type != MULTIFIELD) {
      theSegment->theFields[j].type = ProcParamArray[i].type;
      theSegment->theFields[j].value = ProcParamArray[i].value;
      j++;
    } else {
      struct multifield *val = (struct multifield *) ProcParamArray[i].value;
      for (long k = ProcParamArray[i].begin; k <= ProcParamArray[i].end; k++, j++) {
        theSegment->theFields[j] = val->theFields[k];
      }
    }
  }

  WildcardMultifieldValue->value = theSegment;
  WildcardMultifieldValue->end = size - 1;
  result->value = theSegment;
  result->end = size - 1;
  MultifieldInstall(theSegment);
}
