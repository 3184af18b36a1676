/*
 * insmult.cpp: editing multifield slots. The message forms store the new
 * multifield through the slot's put- message; the direct forms work on
 * ?self inside a handler and store it directly.
 */
#include "insmult.h"

#include <cstring>
#include <string>

#include "argacces.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "insfun.h"
#include "msgfun.h"
#include "msgpass.h"
#include "multifld.h"
#include "multifun.h"
#include "prntutil.h"
#include "router.h"

namespace {

// Edits a multifield slot by computing a whole new multifield and storing that, never by changing
// the slot in place. Both forms check the arguments, wrap the slot's present value in a data
// object, edit it into a second one and then store the result. They differ at the ends: the
// message form takes the instance from its first argument and stores by sending put-, while the
// direct form takes it from the running message and calls PutSlotValue. A failed check or edit
// stops before anything is stored.
enum Operation { REPLACE, INSERT, DELETE_OP };

// Checks the slot-name argument and those after it; the slot or NULL.
INSTANCE_SLOT *CheckMultifieldSlotArguments(Operation op, const char *func, INSTANCE_RECORD *ins,
                                            struct expr *arg, long *rb, long *re, DATA_OBJECT *values)
{
  // Position of the slot name in the call, used for error messages. Direct forms have it first;
  // message forms have the instance before it. So a bad start index is reported as argument 2 in a
  // direct form and 3 in a message form.
  long p = (arg == CurrentExpression->argList) ? 1 : 2;
  SetEvaluationError(FALSE);
  DATA_OBJECT temp;
  EvaluateExpression(arg, &temp);
  if (GetType(temp) != SYMBOL) {
    ExpectedTypeError1(func, p, "symbol");
    SetEvaluationError(TRUE);
    return NULL;
  }
  INSTANCE_SLOT *sp = FindInstanceSlot(ins, (SYMBOL_HN *) GetValue(temp));
  if (sp == NULL) {
    SlotExistError(DOToString(temp), func);
    SetEvaluationError(TRUE);
    return NULL;
  }
  // The callers treat the slot's value as a struct multifield without looking at its type, which
  // holds only for slots that pass this test.
  if (!sp->desc->multiple) {
    PrintErrorMessage("INSMULT", 1, FALSE, "Function %s cannot be used on single-field slot %s in instance %s.\n",
                      func, ValueToString(sp->desc->slotName->name), ValueToString(ins->name));
    SetEvaluationError(TRUE);
    return NULL;
  }
  arg = arg->nextArg;
  EvaluateExpression(arg, &temp);
  if (GetType(temp) != INTEGER) {
    ExpectedTypeError1(func, p + 1, "integer");
    SetEvaluationError(TRUE);
    return NULL;
  }
  *rb = (long) ValueToLong(GetValue(temp));
  // Insertion has a single position, so re keeps the caller's 0 and arg stays on that position.
  if ((op == REPLACE) || (op == DELETE_OP)) {
    arg = arg->nextArg;
    EvaluateExpression(arg, &temp);
    if (GetType(temp) != INTEGER) {
      ExpectedTypeError1(func, p + 2, "integer");
      SetEvaluationError(TRUE);
      return NULL;
    }
    *re = (long) ValueToLong(GetValue(temp));
  }
  // In both cases arg now rests on the last index, so its successor is the first value expression.
  // Deletion takes no values and leaves the output untouched.
  if ((op == REPLACE) || (op == INSERT)) {
    if (!EvaluateAndStoreInDataObject(TRUE, arg->nextArg, values)) return NULL;
  }
  return sp;
}

// Wraps the slot's own multifield without copying it. The range covers all fields: length 3 gives
// 0 to 2, and an empty slot gives 0 to -1. The slot must be a multifield slot.
void CurrentValue(INSTANCE_SLOT *sp, DATA_OBJECT *value)
{
  value->type = MULTIFIELD;
  value->value = sp->value;
  value->begin = 0;
  value->end = ((struct multifield *) sp->value)->multifieldLength - 1;
}

// Writes the edited multifield to dst and returns zero on failure, in which case dst must not be
// used. The values argument is ignored for deletion, where the callers leave it unset.
int Edit(Operation op, DATA_OBJECT *dst, DATA_OBJECT *src, long rb, long re, DATA_OBJECT *values,
         const char *func)
{
  switch (op) {
    case REPLACE:
      return ReplaceMultiValueField(dst, src, rb, re, values, func);
    case INSERT:
      return InsertMultiValueField(dst, src, rb, values, func);
    default:
      return DeleteMultiValueField(dst, src, rb, re, func);
  }
}

// Leaves the result FALSE unless the put- message is sent; from then on the result is whatever
// that message answers, so a user put- handler decides what the caller sees.
void MessageForm(DATA_OBJECT *result, Operation op, const char *func)
{
  SetFalseResult(result);
  DATA_OBJECT temp;
  if (ArgTypeCheck(func, 1, INSTANCE_OR_INSTANCE_NAME, &temp) == FALSE) {
    SetEvaluationError(TRUE);
    return;
  }
  INSTANCE_RECORD *ins;
  if (GetType(temp) == INSTANCE_ADDRESS) {
    ins = (INSTANCE_RECORD *) GetValue(temp);
    // An address can outlive its instance, so it needs this test; a name is looked up afresh
    // below.
    if (ins->garbage) {
      StaleInstanceAddress(func);
      SetEvaluationError(TRUE);
      return;
    }
  } else {
    ins = FindInstanceBySymbol((SYMBOL_HN *) GetValue(temp));
    if (ins == NULL) {
      NoInstanceError(DOToString(temp), func);
      return;
    }
  }
  long rb = 0, re = 0;
  DATA_OBJECT values, current, edited;
  INSTANCE_SLOT *sp = CheckMultifieldSlotArguments(op, func, ins, CurrentExpression->argList->nextArg,
                                                   &rb, &re, &values);
  if (sp == NULL) return;
  CurrentValue(sp, &current);
  if (!Edit(op, &edited, &current, rb, re, &values, func)) return;
  struct expr arg;
  memset(&arg, 0, sizeof(arg));
  arg.type = MULTIFIELD;
  // Points at a local object, which stays valid because DirectMessage returns before this function
  // does. The zeroed nextArg makes it the only argument.
  arg.value = &edited;
  DirectMessage(sp->desc->slotName->putHandlerName, ins, result, &arg);
}

int DirectForm(Operation op, const char *func)
{
  // Must come first: message argument 0 is the active instance only while a handler is running.
  if (!CheckCurrentMessage(func, TRUE)) return FALSE;
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetNthMessageArgument(0)->value;
  long rb = 0, re = 0;
  DATA_OBJECT values, current, edited;
  INSTANCE_SLOT *sp = CheckMultifieldSlotArguments(op, func, ins, CurrentExpression->argList, &rb, &re,
                                                   &values);
  if (sp == NULL) return FALSE;
  CurrentValue(sp, &current);
  if (!Edit(op, &edited, &current, rb, re, &values, func)) return FALSE;
  // Held in a named string so that the text behind c_str() lasts through the call that may print
  // it.
  std::string place = std::string("function ") + func;
  return PutSlotValue(ins, sp, &edited, place.c_str()) ? TRUE : FALSE;
}

}  // namespace

extern "C" {

void MVSlotReplaceCommand(DATA_OBJECT *result) { MessageForm(result, REPLACE, "slot-replace$"); }
void MVSlotInsertCommand(DATA_OBJECT *result) { MessageForm(result, INSERT, "slot-insert$"); }
void MVSlotDeleteCommand(DATA_OBJECT *result) { MessageForm(result, DELETE_OP, "slot-delete$"); }
int DirectMVReplaceCommand(void) { return DirectForm(REPLACE, "direct-slot-replace$"); }
int DirectMVInsertCommand(void) { return DirectForm(INSERT, "direct-slot-insert$"); }
int DirectMVDeleteCommand(void) { return DirectForm(DELETE_OP, "direct-slot-delete$"); }

void SetupInstanceMultifieldCommands(void)
{
  // Registers each routine under two names, so mv-slot-insert and slot-insert$ behave alike.
  // Columns 0 to 2 are the direct forms, which return a truth value; columns 3 to 5 are the
  // message forms, which fill in a result object. The column order must match the calls below.
  for (int pass = 0; pass < 2; pass++) {
    const char *names[2][6] = {
        {"direct-mv-replace", "direct-mv-insert", "direct-mv-delete", "mv-slot-replace", "mv-slot-insert",
         "mv-slot-delete"},
        {"slot-direct-replace$", "slot-direct-insert$", "slot-direct-delete$", "slot-replace$", "slot-insert$",
         "slot-delete$"}};
    DefineFunction2(names[pass][0], 'b', PTIF DirectMVReplaceCommand, "DirectMVReplaceCommand", "4**wii");
    DefineFunction2(names[pass][1], 'b', PTIF DirectMVInsertCommand, "DirectMVInsertCommand", "3**wi");
    DefineFunction2(names[pass][2], 'b', PTIF DirectMVDeleteCommand, "DirectMVDeleteCommand", "33iw");
    DefineFunction2(names[pass][3], 'u', PTIF MVSlotReplaceCommand, "MVSlotReplaceCommand", "5*uewii");
    DefineFunction2(names[pass][4], 'u', PTIF MVSlotInsertCommand, "MVSlotInsertCommand", "4*uewi");
    DefineFunction2(names[pass][5], 'u', PTIF MVSlotDeleteCommand, "MVSlotDeleteCommand", "44iew");
  }
}

}  // extern "C"
