/*
 * insfun.cpp: the instance table and the checks and lookups of slot values
 * that classes already need. No instance can be made yet: the table is
 * empty, and deleting all instances has nothing to do.
 */
#include "insfun.h"

#include "classfun.h"
#include "cstrnchk.h"
#include "evaluatn.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"

extern "C" {

long GetGlobalNumberOfInstances(void) { return 0; }

void *FindInstanceBySymbol(struct symbolHashNode *moduleAndInstanceName)
{
  (void) moduleAndInstanceName;
  return NULL;
}

int FindInstanceTemplateSlot(DEFCLASS *cls, SYMBOL_HN *sname)
{
  int id = FindSlotNameID(sname);
  if ((id < 0) || ((unsigned) id > cls->maxSlotNameId) || (cls->slotIndexByName == NULL)) return -1;
  unsigned short entry = cls->slotIndexByName[id];
  return (entry == 0) ? -1 : (int) entry - 1;
}

int EvaluateAndStoreInDataObject(int mfp, struct expr *theExp, DATA_OBJECT *val)
{
  val->type = MULTIFIELD;
  val->begin = 0;
  val->end = -1;
  if (theExp == NULL) {
    val->value = CreateMultifield(0L);
    return TRUE;
  }
  if ((mfp == 0) && (theExp->nextArg == NULL)) {
    EvaluateExpression(theExp, val);
  } else {
    StoreInMultifield(val, theExp, TRUE);
  }
  return EvaluationError ? FALSE : TRUE;
}

void PrintSlot(const char *logicalName, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand)
{
  (void) ins;
  PrintVORLA(logicalName, "slot ");
  PrintVORLA(logicalName, ValueToString(sd->slotName->name));
  if (sd->owner != NULL) {
    PrintVORLA(logicalName, " of class ");
    PrintVORLA(logicalName, ValueToString(sd->owner->header.name));
  }
  PrintVORLA(logicalName, " found in ");
  if (theCommand != NULL) PrintVORLA(logicalName, theCommand);
}

int ValidSlotValue(DATA_OBJECT *val, SLOT_DESC *sd, INSTANCE_RECORD *ins, const char *theCommand)
{
  if ((GetpType(val) == MULTIFIELD) && (sd->multiple == 0)) {
    PrintErrorID("INSFUN", 7, FALSE);
    PrintDataObject(WERROR, val);
    PrintVORLA(WERROR, " illegal for single-field ");
    PrintSlot(WERROR, sd, ins, theCommand);
    PrintVORLA(WERROR, ".\n");
    SetEvaluationError(TRUE);
    return FALSE;
  }
  if (GetpType(val) == RVOID) {
    PrintErrorID("INSFUN", 8, FALSE);
    PrintVORLA(WERROR, "Void function illegal value for ");
    PrintSlot(WERROR, sd, ins, theCommand);
    PrintVORLA(WERROR, ".\n");
    SetEvaluationError(TRUE);
    return FALSE;
  }
  if (GetDynamicConstraintChecking()) {
    int violation = ConstraintCheckDataObject(val, sd->constraint);
    if (violation != NO_VIOLATION) {
      PrintErrorID("CSTRNCHK", 1, FALSE);
      PrintDataObject(WERROR, val);
      PrintVORLA(WERROR, " for ");
      PrintSlot(WERROR, sd, ins, theCommand);
      ConstraintViolationErrorMessage(NULL, NULL, 0, 0, NULL, 0, violation, sd->constraint, FALSE);
      SetEvaluationError(TRUE);
      return FALSE;
    }
  }
  return TRUE;
}

void SlotExistError(const char *sname, const char *func)
{
  PrintErrorID("INSFUN", 3, FALSE);
  PrintVORLA(WERROR, "No such slot ");
  PrintVORLA(WERROR, sname);
  PrintVORLA(WERROR, " in function ");
  PrintVORLA(WERROR, func);
  PrintVORLA(WERROR, ".\n");
  SetEvaluationError(TRUE);
}

void DestroyAllInstances(void) {}

void CleanupInstances(void) {}

}  // extern "C"
