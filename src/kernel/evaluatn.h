/*
 * evaluatn.h: evaluation of expression trees into value records, the
 * evaluation state shared by the whole engine (call node, error and halt
 * flags, evaluation depth), the table of primitive types through which other
 * subsystems make their own expression kinds evaluable, and the value-level
 * operations: printing, installing, depth propagation, copying and turning a
 * value back into constant expressions.
 */
#ifndef VORLA_EVALUATN_H
#define VORLA_EVALUATN_H

#include "setup.h"

struct expr;

/* A value. Whoever asks for a value owns the record it passes in. begin and
   end select the fields (counted from 0) of a multifield value; end is
   begin - 1 for an empty range. */
struct dataObject {
  void *auxInfo;
  unsigned short type;
  void *value;
  long begin;
  long end;
  struct dataObject *next;
};

typedef struct dataObject DATA_OBJECT;
typedef struct dataObject *DATA_OBJECT_PTR;

/* The descriptor of one primitive type installed into PrimitivesArray.
   Facts and instances carry an evaluation depth of their own: their
   records' propagateDepth operation lowers it to CurrentEvaluationDepth
   when such a value is returned (PropagateReturnValue calls it). */
struct entityRecord {
  unsigned int type : 13;
  unsigned int copyToEvaluate : 1;
  unsigned int bitMap : 1;
  unsigned int addsToRuleComplexity : 1;
  void (*shortPrintFunction)(const char *, void *);
  void (*longPrintFunction)(const char *, void *);
  BOOLEAN (*deleteFunction)(void *);
  BOOLEAN (*evaluateFunction)(void *, DATA_OBJECT *);
  void *(*getNextFunction)(void *);
  void (*decrementBusyCount)(void *);
  void (*incrementBusyCount)(void *);
  void (*propagateDepth)(void *);
  void (*markNeeded)(void *);
  void (*install)(void *);
  void (*deinstall)(void *);
};

/* Entities that rules match (facts, instances) add basis counting and the
   operation that drives them through their pattern network. */
struct patternEntityRecord {
  struct entityRecord base;
  void (*decrementBasisCount)(void *);
  void (*incrementBasisCount)(void *);
  void (*matchFunction)(void *);
};

typedef struct entityRecord ENTITY_RECORD;
typedef struct entityRecord *ENTITY_RECORD_PTR;

/* Accessors. GetDOBegin/GetDOEnd and SetDOBegin/SetDOEnd speak 1-based
   positions; the record itself stores 0-based ones. */
#define GetType(target)          ((target).type)
#define GetpType(target)         ((target)->type)
#define SetType(target, val)     ((target).type = (unsigned short) (val))
#define SetpType(target, val)    ((target)->type = (unsigned short) (val))
#define GetValue(target)         ((target).value)
#define GetpValue(target)        ((target)->value)
#define SetValue(target, val)    ((target).value = (void *) (val))
#define SetpValue(target, val)   ((target)->value = (void *) (val))

#define GetDOBegin(target)       ((target).begin + 1)
#define GetDOEnd(target)         ((target).end + 1)
#define GetpDOBegin(target)      ((target)->begin + 1)
#define GetpDOEnd(target)        ((target)->end + 1)
#define SetDOBegin(target, val)  ((target).begin = (long) ((val) - 1))
#define SetDOEnd(target, val)    ((target).end = (long) ((val) - 1))
#define SetpDOBegin(target, val) ((target)->begin = (long) ((val) - 1))
#define SetpDOEnd(target, val)   ((target)->end = (long) ((val) - 1))
#define GetDOLength(target)      (((target).end - (target).begin) + 1)
#define GetpDOLength(target)     (((target)->end - (target)->begin) + 1)

#define DOToString(target)       (ValueToString((target).value))
#define DOPToString(target)      (ValueToString((target)->value))
#define DOToDouble(target)       (ValueToDouble((target).value))
#define DOPToDouble(target)      (ValueToDouble((target)->value))
#define DOToLong(target)         (ValueToLong((target).value))
#define DOPToLong(target)        (ValueToLong((target)->value))
#define DOToPointer(target)      ((target).value)
#define DOPToPointer(target)     ((target)->value)

VORLA_BEGIN_C

/* Evaluation state. */
extern struct expr *CurrentExpression;
extern int EvaluationError;
extern int HaltExecution;
extern int CurrentEvaluationDepth;
extern struct entityRecord *PrimitivesArray[MAXIMUM_PRIMITIVES];

int EvaluateExpression(struct expr *theExpression, DATA_OBJECT *returnValue);
/* The neutral result of a function that fails or has nothing to answer:
   the symbol FALSE. */
void SetFalseResult(DATA_OBJECT *result);
void InstallPrimitive(struct entityRecord *thePrimitive, int whichPosition);

void SetEvaluationError(int value);
int GetEvaluationError(void);
void SetHaltExecution(int value);
int GetHaltExecution(void);

void PrintDataObject(const char *logicalName, DATA_OBJECT *argPtr);
void SetMultifieldErrorValue(DATA_OBJECT *returnValue);

void ValueInstall(DATA_OBJECT *vPtr);
void ValueDeinstall(DATA_OBJECT *vPtr);
void AtomInstall(int type, void *vPtr);
void AtomDeinstall(int type, void *vPtr);

void PropagateReturnValue(DATA_OBJECT *vPtr);
void ReturnValues(DATA_OBJECT *garbagePtr);
void CopyDataObject(DATA_OBJECT *dst, DATA_OBJECT *src, int garbageMultifield);
struct expr *ConvertValueToExpression(DATA_OBJECT *theValue);
unsigned GetAtomicHashValue(int type, void *value, int position);

int VORLAFunctionCall(const char *name, const char *args, DATA_OBJECT *result);

VORLA_END_C

#ifdef __cplusplus
#include <string>
/* The text PrintDataObject prints for the value. */
std::string DataObjectText(DATA_OBJECT *argPtr);
#endif

#endif
