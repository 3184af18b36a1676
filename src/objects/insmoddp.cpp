/*
 * insmoddp.cpp: modify-instance and duplicate-instance. A command collects
 * its slot overrides, then sends a system message to the instance whose
 * USER handler does the work, so that user handlers can wrap it. A flag set
 * only while a command delivers its message keeps the handlers from running
 * when they are called from anywhere else.
 */
#include "insmoddp.h"

#include <cstring>

#include "argacces.h"
#include "classcom.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "insfun.h"
#include "insmngr.h"
#include "inspsr.h"
#include "memory.h"
#include "msgcom.h"
#include "msgpass.h"
#include "multifld.h"
#include "objrtmch.h"
#include "prntutil.h"
#include "router.h"

namespace {

// Runs modify-instance and duplicate-instance in two stages joined by a message. A command
// evaluates its overrides into one array, looks up the instance, raises the flag below and sends
// the array's address as a message argument. The handler clears the flag, then stores the
// overrides one by one, either directly or through put- messages. The array belongs to the
// command, which frees it once the message returns, so a handler may use it only while the message
// runs. Commands save and restore the flag, which lets them nest.
short ModDupFlag = FALSE;

// Reads the name of the call being evaluated, so one routine registered under several names
// reports errors under the name actually used. CurrentExpression must still be the command's own
// call.
const char *CalledName()
{
  return ValueToString(((struct FunctionDefinition *) CurrentExpression->value)->callName);
}


// One allocated block of count elements; the count is kept because rm needs the size in bytes.
// With no overrides it holds NULL and 0.
struct OverrideArray {
  DATA_OBJECT *values;
  long count;
};

// Releases the array only, not what its elements point to. The reset makes a second call do
// nothing.
void FreeOverrides(OverrideArray &ovr)
{
  if (ovr.values != NULL) rm(ovr.values, sizeof(DATA_OBJECT) * (size_t) ovr.count);
  ovr.values = NULL;
  ovr.count = 0;
}

// Evaluates the overrides (slot name, holder of values) into a chained
// array; an empty chain gives none. FALSE after an error.
int CollectSlotOverrideValues(struct expr *first, OverrideArray &ovr)
{
  // Set before the first return, so the structure is in a known state whichever way this function
  // ends.
  ovr.values = NULL;
  ovr.count = 0;
  long nodes = 0;
  for (struct expr *e = first; e != NULL; e = e->nextArg) nodes++;
  // The parser writes two nodes for each override, a slot name and a holder, so four nodes make a
  // count of 2.
  if (nodes / 2 == 0) return TRUE;
  const char *func = CalledName();
  long count = nodes / 2;
  DATA_OBJECT *values = (DATA_OBJECT *) gm2(sizeof(DATA_OBJECT) * (size_t) count);
  memset(values, 0, sizeof(DATA_OBJECT) * (size_t) count);
  ovr.values = values;
  ovr.count = count;
  struct expr *e = first;
  // Each step skips a name and its holder; after the last pair e becomes NULL.
  for (long i = 0; i < count; i++, e = e->nextArg->nextArg) {
    DATA_OBJECT name;
    if (EvaluateExpression(e, &name)) {
      FreeOverrides(ovr);
      return FALSE;
    }
    if (GetType(name) != SYMBOL) {
      ExpectedTypeError1(func, i + 1, "slot name");
      SetEvaluationError(TRUE);
      FreeOverrides(ovr);
      return FALSE;
    }
    // The holder node is never evaluated itself; only its argument list, the value expressions,
    // is.
    if (!EvaluateAndStoreInDataObject(FALSE, e->nextArg->argList, &values[i])) {
      FreeOverrides(ovr);
      return FALSE;
    }
    // The slot name travels in auxInfo and the elements are linked through next, so a handler
    // needs nothing but the address of the first element: neither count nor names are sent
    // separately.
    values[i].auxInfo = GetValue(name);
    values[i].next = (i + 1 < count) ? &values[i + 1] : NULL;
  }
  return TRUE;
}

// The instance is the first argument, so the overrides start at the second. They are evaluated
// before the instance is looked up, because their expressions can run other code that changes
// which instances exist.
void ModifyCommand(DATA_OBJECT *result, const char *message)
{
  SetFalseResult(result);
  OverrideArray ovr;
  if (!CollectSlotOverrideValues(CurrentExpression->argList->nextArg, ovr)) return;
  INSTANCE_RECORD *ins = CheckInstance(CalledName());
  if (ins == NULL) {
    FreeOverrides(ovr);
    return;
  }
  struct expr arg;
  memset(&arg, 0, sizeof(arg));
  arg.type = EXTERNAL_ADDRESS;
  // NULL when there are no overrides; the handler's loop then runs zero times and the modification
  // still succeeds.
  arg.value = ovr.values;
  short oldFlag = ModDupFlag;
  ModDupFlag = TRUE;
  DirectMessage(FindSymbol(message), ins, result, &arg);
  // Needed although the handler clears the flag itself: a user handler may answer without passing
  // the message on, and the flag would then stay raised after the command.
  ModDupFlag = oldFlag;
  FreeOverrides(ovr);
}

// Overrides start at the third argument here, since the parser puts a new name second in every
// case, using a gensym* call when the text has no "to" part.
void DuplicateCommand(DATA_OBJECT *result, const char *message)
{
  SetFalseResult(result);
  OverrideArray ovr;
  if (!CollectSlotOverrideValues(CurrentExpression->argList->nextArg->nextArg, ovr)) return;
  INSTANCE_RECORD *ins = CheckInstance(CalledName());
  DATA_OBJECT newName;
  // The new name is checked only once the instance is found, so a bad instance gives no second
  // error about the name.
  if ((ins == NULL) || (ArgTypeCheck(CalledName(), 2, INSTANCE_NAME, &newName) == FALSE)) {
    FreeOverrides(ovr);
    return;
  }
  struct expr args[2];
  memset(args, 0, sizeof(args));
  // The handler reads these by position: message argument 0 is the instance itself, 1 the new name
  // and 2 the override chain.
  args[0].type = INSTANCE_NAME;
  args[0].value = GetValue(newName);
  args[0].nextArg = &args[1];
  args[1].type = EXTERNAL_ADDRESS;
  args[1].value = ovr.values;
  short oldFlag = ModDupFlag;
  ModDupFlag = TRUE;
  DirectMessage(FindSymbol(message), ins, result, args);
  ModDupFlag = oldFlag;
  FreeOverrides(ovr);
}

// Runs a command with object pattern matching delayed, then restores the earlier setting instead
// of switching the delay off, so a call made inside an outer delay does not end it early.
void WithDelay(DATA_OBJECT *result, void (*routine)(DATA_OBJECT *))
{
  int old = SetDelayObjectPatternMatching(TRUE);
  (*routine)(result);
  SetDelayObjectPatternMatching(old);
}

// Sends the slot's put- message with one value; FALSE when the send fails
// or a user handler refuses the value by answering FALSE.
int PutByMessage(INSTANCE_RECORD *ins, INSTANCE_SLOT *sp, DATA_OBJECT *value)
{
  struct expr arg;
  memset(&arg, 0, sizeof(arg));
  arg.type = value->type;
  // A multifield is passed as the whole data object because its begin and end are kept there;
  // other types pass the bare value.
  arg.value = (value->type == MULTIFIELD) ? (void *) value : value->value;
  DATA_OBJECT answer;
  SYMBOL_HN *putName = sp->desc->slotName->putHandlerName;
  DirectMessage(putName, ins, &answer, &arg);
  if (GetEvaluationError()) return FALSE;
  // The symbol FALSE alone does not prove a refusal. It counts as one only if a user-written
  // handler applies to this message; with system handlers alone the value is taken as stored.
  if ((GetType(answer) == SYMBOL) && (GetValue(answer) == VORLAFalseSymbol)) {
    return OnlySystemHandlers(ins->cls, putName);
  }
  return TRUE;
}

// Stores one value directly; a single value for a multifield slot becomes
// a one-field multifield.
int PutDirect(INSTANCE_RECORD *ins, INSTANCE_SLOT *sp, DATA_OBJECT *value, const char *place)
{
  // The wrapping is done on a copy, so the caller's override stays as it was. For example, red for
  // a multifield slot becomes a multifield of length 1 with begin and end both 0. A multifield
  // value is passed on unwrapped whatever the slot, leaving PutSlotValue to judge it.
  DATA_OBJECT stored = *value;
  if (sp->desc->multiple && (value->type != MULTIFIELD)) {
    struct multifield *mf = CreateMultifield(1L);
    SetMFType(mf, 0, value->type);
    SetMFValue(mf, 0, value->value);
    stored.type = MULTIFIELD;
    stored.value = mf;
    stored.begin = 0;
    stored.end = 0;
  }
  return PutSlotValue(ins, sp, &stored, place);
}

// Applies the overrides in order and stops at the first failure, leaving the result FALSE. Nothing
// is rolled back: if the third override fails, the first two stay stored.
void ModifyHandler(DATA_OBJECT *result, int byMessages)
{
  SetFalseResult(result);
  if (!ModDupFlag) {
    PrintErrorMessage("INSMODDP", 1, FALSE, "Direct/message-modify message valid only in modify-instance.\n");
    SetEvaluationError(TRUE);
    return;
  }
  // Cleared before any put- message goes out, so user code run by those messages cannot enter one
  // of these handlers on the strength of this command's flag.
  ModDupFlag = FALSE;
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetNthMessageArgument(0)->value;
  if (ins->garbage) {
    StaleInstanceAddress("modify-instance");
    SetEvaluationError(TRUE);
    return;
  }
  DATA_OBJECT *ovr = (DATA_OBJECT *) GetNthMessageArgument(1)->value;
  for (; ovr != NULL; ovr = ovr->next) {
    INSTANCE_SLOT *sp = FindInstanceSlot(ins, (SYMBOL_HN *) ovr->auxInfo);
    if (sp == NULL) {
      SlotExistError(ValueToString(ovr->auxInfo), "modify-instance");
      SetEvaluationError(TRUE);
      return;
    }
    int ok = byMessages ? PutByMessage(ins, sp, ovr) : PutDirect(ins, sp, ovr, "modify-instance");
    if (!ok) return;
  }
  SetpValue(result, VORLATrueSymbol);
}

// Builds a new instance of the same class, applies the overrides, copies the remaining slots from
// the source and, in the message form only, sends init. A failure while slots are being filled
// removes the copy again, unlike modify, which keeps what it has stored.
void DuplicateHandler(DATA_OBJECT *result, int byMessages)
{
  SetFalseResult(result);
  if (!ModDupFlag) {
    PrintErrorMessage("INSMODDP", 2, FALSE, "Direct/message-duplicate message valid only in duplicate-instance.\n");
    SetEvaluationError(TRUE);
    return;
  }
  ModDupFlag = FALSE;
  INSTANCE_RECORD *src = (INSTANCE_RECORD *) GetNthMessageArgument(0)->value;
  SYMBOL_HN *newName = (SYMBOL_HN *) GetNthMessageArgument(1)->value;
  DATA_OBJECT *ovr = (DATA_OBJECT *) GetNthMessageArgument(2)->value;
  if (src->garbage) {
    StaleInstanceAddress("duplicate-instance");
    SetEvaluationError(TRUE);
    return;
  }
  // Names are shared symbol nodes, so comparing the pointers compares the names.
  if (src->name == newName) {
    PrintErrorMessage("INSMODDP", 3, FALSE, "Instance copy must have a different name in duplicate-instance.\n");
    SetEvaluationError(TRUE);
    return;
  }
  int oldMkInsMsgPass = MkInsMsgPass;
  MkInsMsgPass = byMessages ? 1 : 0;
  INSTANCE_RECORD *dst = BuildInstance(newName, src->cls, TRUE);
  // Restored before the NULL test, so a failed build does not leave the changed setting behind.
  MkInsMsgPass = oldMkInsMsgPass;
  if (dst == NULL) return;
  // Marks the copy as in use while handlers run that might delete it. Every exit below this point
  // must lower the count exactly once.
  dst->busy++;
  int ok = TRUE;
  for (; ok && (ovr != NULL); ovr = ovr->next) {
    INSTANCE_SLOT *sp = FindInstanceSlot(dst, (SYMBOL_HN *) ovr->auxInfo);
    if (sp == NULL) {
      SlotExistError(ValueToString(ovr->auxInfo), "duplicate-instance");
      ok = FALSE;
      break;
    }
    ok = byMessages ? PutByMessage(dst, sp, ovr) : PutDirect(dst, sp, ovr, "duplicate-instance");
    // Marks the slot so that the copying loop below does not overwrite the override with the
    // source's value.
    sp->override = 1;
  }
  // Source and copy have the same class, so index i is the same slot in both.
  for (unsigned i = 0; ok && (i < dst->cls->localSlotCount); i++) {
    INSTANCE_SLOT *dsp = &dst->slots[i];
    if (dsp->override) continue;
    INSTANCE_SLOT *ssp = &src->slots[i];
    DATA_OBJECT value;
    value.type = ssp->type;
    value.value = ssp->value;
    if (value.type == MULTIFIELD) {
      value.begin = 0;
      // The end index is inclusive: three fields give 0 to 2, and an empty multifield gives an end
      // of -1.
      value.end = ((struct multifield *) value.value)->multifieldLength - 1;
    }
    if (byMessages) {
      struct expr *arg = ConvertValueToExpression(&value);
      DATA_OBJECT answer;
      SYMBOL_HN *putName = dsp->desc->slotName->putHandlerName;
      DirectMessage(putName, dst, &answer, arg);
      // Returned before the answer is examined, so the expression is freed on success and failure
      // alike.
      ReturnExpression(arg);
      if (GetEvaluationError() ||
          ((GetType(answer) == SYMBOL) && (GetValue(answer) == VORLAFalseSymbol) &&
           !OnlySystemHandlers(dst->cls, putName))) {
        ok = FALSE;
      }
    } else if (!PutSlotValue(dst, dsp, &value, "duplicate-instance")) {
      ok = FALSE;
    }
  }
  // The half-filled copy is removed and the result stays FALSE, so a caller never receives the
  // name of an incomplete instance.
  if (!ok) {
    dst->busy--;
    QuashInstance(dst);
    SetEvaluationError(TRUE);
    return;
  }
  if (byMessages) {
    // Copied values count as given just as overrides do, so every template slot carries the mark
    // when init is sent, not only those named in the call.
    for (unsigned i = 0; i < dst->cls->templateSlotCount; i++) {
      dst->slotAddresses[i]->override = 1;
    }
    dst->initializeInProgress = 1;
    int oldWithin = WithinInit;
    WithinInit = TRUE;
    DirectMessage(INIT_SYMBOL, dst, NULL, NULL);
    WithinInit = oldWithin;
  }
  dst->busy--;
  // An init handler may have deleted the copy, in which case there is no instance to name and the
  // command ends in an error.
  if (dst->garbage) {
    SetEvaluationError(TRUE);
    return;
  }
  SetpType(result, INSTANCE_NAME);
  SetpValue(result, GetFullInstanceName(dst));
}

}  // namespace

extern "C" {

// Searches the handlers of each class in the precedence list, comparing name nodes by pointer. One
// user-written handler of any kind gives FALSE; a message with no handlers at all gives TRUE.
int OnlySystemHandlers(DEFCLASS *cls, SYMBOL_HN *msg)
{
  for (unsigned c = 0; c < cls->precedence.count; c++) {
    DEFCLASS *each = cls->precedence.classes[c];
    for (unsigned i = 0; i < each->handlerCount; i++) {
      if ((each->handlers[i].name == msg) && !each->handlers[i].system) return FALSE;
    }
  }
  return TRUE;
}

void ModifyInstance(DATA_OBJECT *result) { ModifyCommand(result, "direct-modify"); }
void MsgModifyInstance(DATA_OBJECT *result) { ModifyCommand(result, "message-modify"); }
void DuplicateInstance(DATA_OBJECT *result) { DuplicateCommand(result, "direct-duplicate"); }
void MsgDuplicateInstance(DATA_OBJECT *result) { DuplicateCommand(result, "message-duplicate"); }
// The plain command names are registered with these delaying forms; the names starting with
// active- get the undelayed routines above.
void InactiveModifyInstance(DATA_OBJECT *result) { WithDelay(result, ModifyInstance); }
void InactiveMsgModifyInstance(DATA_OBJECT *result) { WithDelay(result, MsgModifyInstance); }
void InactiveDuplicateInstance(DATA_OBJECT *result) { WithDelay(result, DuplicateInstance); }
void InactiveMsgDuplicateInstance(DATA_OBJECT *result) { WithDelay(result, MsgDuplicateInstance); }
void DirectModifyMsgHandler(DATA_OBJECT *result) { ModifyHandler(result, FALSE); }
void MsgModifyMsgHandler(DATA_OBJECT *result) { ModifyHandler(result, TRUE); }
void DirectDuplicateMsgHandler(DATA_OBJECT *result) { DuplicateHandler(result, FALSE); }
void MsgDuplicateMsgHandler(DATA_OBJECT *result) { DuplicateHandler(result, TRUE); }

void SetupInstanceModDupCommands(void)
{
  static const struct {
    const char *name;
    void (*routine)(DATA_OBJECT *);
    const char *routineName;
  } commands[] = {
      {"modify-instance", InactiveModifyInstance, "InactiveModifyInstance"},
      {"active-modify-instance", ModifyInstance, "ModifyInstance"},
      {"message-modify-instance", InactiveMsgModifyInstance, "InactiveMsgModifyInstance"},
      {"active-message-modify-instance", MsgModifyInstance, "MsgModifyInstance"},
      {"duplicate-instance", InactiveDuplicateInstance, "InactiveDuplicateInstance"},
      {"active-duplicate-instance", DuplicateInstance, "DuplicateInstance"},
      {"message-duplicate-instance", InactiveMsgDuplicateInstance, "InactiveMsgDuplicateInstance"},
      {"active-message-duplicate-instance", MsgDuplicateInstance, "MsgDuplicateInstance"},
      {"(direct-modify)", DirectModifyMsgHandler, "DirectModifyMsgHandler"},
      {"(message-modify)", MsgModifyMsgHandler, "MsgModifyMsgHandler"},
      {"(direct-duplicate)", DirectDuplicateMsgHandler, "DirectDuplicateMsgHandler"},
      {"(message-duplicate)", MsgDuplicateMsgHandler, "MsgDuplicateMsgHandler"},
  };
  for (const auto &c : commands) {
    DefineFunction2(c.name, 'u', PTIF c.routine, c.routineName, NULL);
    // Names in parentheses are the handler bodies, which are not written as ordinary calls and so
    // need no parser. The eight commands share one parser, which tells them apart by name.
    if (c.name[0] != '(') AddFunctionParser(c.name, ParseInitializeInstance);
  }
}

}  // extern "C"
