/*
 * msgpass.cpp: delivers a message to a value. The destination's class (an
 * instance's own class, or the system class of any other value's type)
 * gives the applicable handlers along its precedence list; they run as one
 * chain with the message's arguments as the parameters of every handler.
 * Also the functions that work only inside a handler and the traces "MSG"
 * and "HND".
 */
#include "msgpass.h"

#include <cstring>
#include <string>

#include "argacces.h"
#include "classcom.h"
#include "classfun.h"
#include "classini.h"
#include "commline.h"
#include "constrct.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "insfun.h"
#include "memory.h"
#include "msgfun.h"
#include "prccode.h"
#include "prcdrfun.h"
#include "prntutil.h"
#include "router.h"
#include "utility.h"

extern "C" {

// Carries a message from the send functions to a result through DeliverMessage, which binds the
// arguments, resolves the destination to a class, builds the chain and starts it. Progress through
// the chain lives in shared globals: RunHandler points CurrentCore at the link it runs and
// NextHandlerLink at the link after it, and RunHandlerSequence and CallNextHandler continue from
// there. Code that starts a nested run therefore saves both and puts them back afterwards. The
// slot functions take ?self from parameter 0 and the running handler's class from CurrentCore.
SYMBOL_HN *CurrentMessageName = NULL;
HANDLER_CHAIN_LINK *CurrentCore = NULL;
HANDLER_CHAIN_LINK *NextHandlerLink = NULL;
HANDLER_CHAIN_LINK *MessageChainHead = NULL;

}  // extern "C"

namespace {

// Makes the link current and runs its handler. Both globals stay set on return: nested runs put
// them back, so NextHandlerLink then still names link->next, and that is how the loops of
// RunHandlerSequence advance. A caller that needs the earlier values must save them first.
void RunHandler(HANDLER_CHAIN_LINK *link, DATA_OBJECT *result)
{
  CurrentCore = link;
  NextHandlerLink = link->next;
  HANDLER *hnd = link->hnd;
  if (hnd->trace) WatchHandler(WTRACE, link, ">>");
  // The check reads CurrentCore, so the link has to be current by now. On a wrong count the body
  // is skipped, the evaluation error stays set, and the closing trace is still printed.
  if (CheckHandlerArgCount()) {
    EvaluateProcActions(hnd->cls->header.whichModule->theModule, hnd->actions,
                        hnd->localVarCount, result, UnboundHandlerErr);
  }
  if (hnd->trace) WatchHandler(WTRACE, link, "<<");
  // A return ends only the handler it stands in; if the flag stayed set, it would still be up when
  // the next handler or the caller continues.
  ReturnFlag = FALSE;
}

int LinkType(HANDLER_CHAIN_LINK *link) { return (int) link->hnd->type; }

// Runs the part of the chain after the arounds, starting at NextHandlerLink, which the caller must
// have set. For a chain B1, P1, P2, A1 it runs B1 and P1, steps over P2 and runs A1. Only P1
// writes to result.
void RunHandlerSequence(DATA_OBJECT *result)
{
  if (GetHaltExecution()) return;
  HANDLER_CHAIN_LINK *savedCore = CurrentCore;
  HANDLER_CHAIN_LINK *savedNext = NextHandlerLink;
  // Values of befores and afters land here and are dropped, so they cannot overwrite the primary's
  // result.
  DATA_OBJECT scratch;
  int stop = FALSE;

  // Each RunHandler call moves NextHandlerLink one link on. The loop ends at the first link of
  // another type, at the end of the chain or on a halt.
  while (!stop && (NextHandlerLink != NULL) && (LinkType(NextHandlerLink) == MBEFORE)) {
    RunHandler(NextHandlerLink, &scratch);
    if ((NextHandlerLink == NULL) || GetHaltExecution()) stop = TRUE;
  }
  if (!stop && (NextHandlerLink != NULL) && (LinkType(NextHandlerLink) == MPRIMARY)) {
    RunHandler(NextHandlerLink, result);
    if ((NextHandlerLink == NULL) || GetHaltExecution()) stop = TRUE;
    // Later primaries run only through call-next-handler.
    while (!stop && (NextHandlerLink != NULL) && (LinkType(NextHandlerLink) == MPRIMARY)) {
      NextHandlerLink = NextHandlerLink->next;
    }
    if (NextHandlerLink == NULL) stop = TRUE;
  }
  while (!stop && (NextHandlerLink != NULL) && (LinkType(NextHandlerLink) == MAFTER)) {
    RunHandler(NextHandlerLink, &scratch);
    if ((NextHandlerLink == NULL) || GetHaltExecution()) stop = TRUE;
  }
  // An around that got here through call-next-handler is still running and needs its own position
  // in the chain back.
  CurrentCore = savedCore;
  NextHandlerLink = savedNext;
}

// Shared path of all sends: args is the destination followed by the message arguments, and mname
// the message. The result is FALSE unless a handler run gives another value and no evaluation
// error is left at the end.
void DeliverMessage(DATA_OBJECT *result, struct expr *args, SYMBOL_HN *mname)
{
  SetFalseResult(result);
  SetEvaluationError(FALSE);
  // Returns before restore exists, so nothing has been changed yet and nothing needs putting back.
  if (GetHaltExecution()) return;

  // What the delivery changes is put back on every way out, in this order.
  struct Restore {
    DATA_OBJECT *result;
    // This and oldName are read from the globals when restore is constructed, which is before the
    // executing flag and the message name are changed, so they hold the sender's values.
    int oldExecuting = ExecutingConstruct();
    SYMBOL_HN *oldName = CurrentMessageName;
    // The destination instance whose busy count was raised, or NULL when the destination is no
    // instance or was rejected.
    INSTANCE_RECORD *held = NULL;
    bool paramsPushed = false;
    // Set once a class has been found. Until then result holds only the FALSE stored at the start
    // and needs no propagation.
    bool delivered = false;
    // The depth goes down before PropagateReturnValue, so the result is handled at the sender's
    // depth, and that happens before PeriodicCleanup runs. The error test comes last, so a failed
    // delivery gives FALSE whatever a handler has stored.
    ~Restore()
    {
      if (delivered) ReturnFlag = FALSE;
      if (held != NULL) held->busy--;
      if (paramsPushed) PopProcParameters();
      CurrentEvaluationDepth--;
      CurrentMessageName = oldName;
      if (delivered) PropagateReturnValue(result);
      PeriodicCleanup(FALSE, TRUE);
      SetExecutingConstruct(oldExecuting);
      if (delivered && GetEvaluationError()) SetFalseResult(result);
    }
  } restore{result};
  SetExecutingConstruct(TRUE);
  CurrentEvaluationDepth++;

  // The arguments belong to the sender: they are evaluated before the
  // message becomes current, so that a handler-only function among them
  // sees the message (if any) that the send stands in.
  PushProcParameters(args, (int) CountArguments(args), ValueToString(mname), "message",
                     UnboundHandlerErr);
  // A failed push leaves paramsPushed false, so the destructor does not pop a parameter frame that
  // belongs to the sender.
  if (GetEvaluationError()) return;
  restore.paramsPushed = true;
  CurrentMessageName = mname;

  DEFCLASS *cls = NULL;
  INSTANCE_RECORD *ins = NULL;
  // The push has already evaluated the destination as parameter 0. Working on that value means the
  // destination expression is evaluated once only.
  DATA_OBJECT *self = &ProcParamArray[0];
  int type = GetpType(self);
  if (type == INSTANCE_ADDRESS) {
    ins = (INSTANCE_RECORD *) GetpValue(self);
    if (ins->garbage) {
      StaleInstanceAddress("send");
      SetEvaluationError(TRUE);
    } else if (!DefclassInScope(ins->cls, NULL)) {
      NoInstanceError(ValueToString(ins->name), "send");
    } else {
      cls = ins->cls;
      // The count marks the instance as in use while its handlers run; the destructor takes it
      // back through held.
      ins->busy++;
      restore.held = ins;
    }
  } else if (type == INSTANCE_NAME) {
    ins = FindInstanceBySymbol((SYMBOL_HN *) GetpValue(self));
    if (ins == NULL) {
      PrintErrorMessage("MSGPASS", 2, FALSE, "No such instance %s in function send.\n",
                        ValueToString(GetpValue(self)));
      SetEvaluationError(TRUE);
    } else {
      // The name in parameter 0 is replaced by the address it stands for. ReferencedSlot and
      // DynamicSlot cast the value of ?self to an instance record without testing its type, so a
      // name left here would be read as a record.
      SetpType(self, INSTANCE_ADDRESS);
      SetpValue(self, ins);
      cls = ins->cls;
      ins->busy++;
      restore.held = ins;
    }
  } else if ((type >= 0) && (type < 10)) {
    // Types 0 to 9 index the table of system classes; a type outside that range is a system fault.
    cls = PrimitiveClassMap[type];
  } else {
    VORLASystemFault("MSGPASS", 1, 2);
  }
  // With no class there is no chain to build. Since delivered is still false, result keeps its
  // initial FALSE.
  if (GetEvaluationError() || (cls == NULL)) return;
  restore.delivered = true;

  // NULL means that no primary handler exists. JoinHandlerLinks has then printed the message,
  // freed the links and set the evaluation error, which makes the destructor store FALSE.
  HANDLER_CHAIN_LINK *chain = BuildHandlerChain(cls, mname);
  if (chain != NULL) {
    // A send can stand inside a handler of another message, whose place in its own chain must
    // survive this delivery.
    HANDLER_CHAIN_LINK *savedCore = CurrentCore;
    HANDLER_CHAIN_LINK *savedNext = NextHandlerLink;
    HANDLER_CHAIN_LINK *savedHead = MessageChainHead;
    MessageChainHead = chain;
    // With an around in front, only that handler is started here; the rest of the chain runs if it
    // uses call-next-handler. Otherwise the whole sequence is run at once.
    if (LinkType(chain) == MAROUND) {
      CurrentCore = chain;
      NextHandlerLink = chain->next;
      if (WatchMessages) WatchMessage(WTRACE, ">>");
      RunHandler(chain, result);
      if (WatchMessages) WatchMessage(WTRACE, "<<");
    } else {
      // No handler is running yet, and RunHandlerSequence takes its starting point from
      // NextHandlerLink.
      CurrentCore = NULL;
      NextHandlerLink = chain;
      if (WatchMessages) WatchMessage(WTRACE, ">>");
      RunHandlerSequence(result);
      if (WatchMessages) WatchMessage(WTRACE, "<<");
    }
    // Gives back the busy counts that the links hold on their handlers and classes, now that no
    // handler of this chain can still be running.
    DestroyHandlerLinks(chain);
    CurrentCore = savedCore;
    NextHandlerLink = savedNext;
    MessageChainHead = savedHead;
  }
}

// Adds the link at the end of a list held by its two ends. The bottom pointer is read only when
// the list is not empty, and link->next must already be NULL.
void AppendLink(HANDLER_CHAIN_LINK **top, HANDLER_CHAIN_LINK **bottom, HANDLER_CHAIN_LINK *link)
{
  if (*top == NULL) {
    *top = link;
  } else {
    (*bottom)->next = link;
  }
  *bottom = link;
}

void StaticSlotReferenceError(DEFCLASS *cls, unsigned slotId, INSTANCE_RECORD *ins)
{
  std::string className = ClassNameText(cls);
  PrintErrorMessage("MSGPASS", 3, FALSE, "Static reference to slot %s of class %s does not apply to %s\n",
                    ValueToString(FindIDSlotName(slotId)), className.c_str(), InstanceNameAndClassText(ins).c_str());
  SetEvaluationError(TRUE);
}

// The slot of ?self that a direct slot reference names, or none after the
// error when the reference does not apply to ?self's class.
INSTANCE_SLOT *ReferencedSlot(void *value, INSTANCE_RECORD **insOut)
{
  // The two ids are copied out: a bitmap's bytes need not be aligned (those
  // of a compiled program stand one after another in a byte array).
  unsigned short ids[2];
  // MakeSlotAccessReference stored the ids in this order: the class that defines the slot, then
  // the slot name.
  memcpy(ids, ValueToBitMap(value), sizeof(ids));
  DATA_OBJECT *self = GetNthMessageArgument(0);
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) self->value;
  *insOut = ins;
  // A handler may outlive its instance (unmake-instance of ?self, reset):
  // the deleted instance has no slot values left to read or write.
  if (ins->garbage) {
    std::string reference = std::string("?self:") + ValueToString(FindIDSlotName(ids[1]));
    StaleInstanceAddress(reference.c_str());
    SetEvaluationError(TRUE);
    return NULL;
  }
  DEFCLASS *owner = ClassIDMap[ids[0]];
  DEFCLASS *cls = ins->cls;
  // slotIndexByName holds positions counted from 1, with 0 for a name the class has no slot for.
  // The range test must come first because the table ends at maxSlotNameId. An entry of 3 leads to
  // slotAddresses[2].
  if ((ids[1] > cls->maxSlotNameId) || (cls->slotIndexByName[ids[1]] == 0)) {
    StaticSlotReferenceError(owner, ids[1], ins);
    return NULL;
  }
  INSTANCE_SLOT *sp = ins->slotAddresses[cls->slotIndexByName[ids[1]] - 1];
  // A subclass instance is accepted while it inherits the slot. If a class below the owner has
  // redefined the slot, its descriptor names that other class and the compiled reference no longer
  // applies.
  if ((cls != owner) && (sp->desc->owner != owner)) {
    StaticSlotReferenceError(owner, ids[1], ins);
    return NULL;
  }
  return sp;
}

// Gives the slot's own value without copying the multifield. The range is inclusive from 0: three
// fields give end 2, and an empty multifield gives end -1.
void SlotValueResult(INSTANCE_SLOT *sp, DATA_OBJECT *result)
{
  SetpType(result, sp->type);
  SetpValue(result, sp->value);
  if (sp->type == MULTIFIELD) {
    result->begin = 0;
    result->end = GetMFLength(sp->value) - 1;
  }
}

// Evaluates the values and stores them; the stored value is the result.
void StoreSlotValues(INSTANCE_RECORD *ins, INSTANCE_SLOT *sp, struct expr *values, DATA_OBJECT *result)
{
  DATA_OBJECT value;
  if (EvaluateAndStoreInDataObject((int) sp->desc->multiple, values, &value) &&
      PutSlotValue(ins, sp, &value, NULL)) {
    SlotValueResult(sp, result);
    return;
  }
  SetFalseResult(result);
  SetEvaluationError(TRUE);
}

BOOLEAN EvaluateSlotRead(void *value, DATA_OBJECT *result)
{
  INSTANCE_RECORD *ins;
  INSTANCE_SLOT *sp = ReferencedSlot(value, &ins);
  if (sp == NULL) {
    SetFalseResult(result);
    return FALSE;
  }
  SlotValueResult(sp, result);
  return TRUE;
}

BOOLEAN EvaluateSlotWrite(void *value, DATA_OBJECT *result)
{
  SetFalseResult(result);
  INSTANCE_RECORD *ins;
  INSTANCE_SLOT *sp = ReferencedSlot(value, &ins);
  if (sp == NULL) return FALSE;
  // Slots that can never be written are refused by CheckSelfSlotReference while the handler is
  // parsed. An initialize-only slot passes there, because only the run can tell whether an
  // initialization is under way.
  if (sp->desc->initializeOnly && !WithinInit) {
    InstanceWriteDenied(sp, ins);
    return FALSE;
  }
  // The arguments of this node are the new values alone; ReplaceSlotWriteReference has removed the
  // slot variable from in front of them.
  StoreSlotValues(ins, sp, CurrentExpression->argList, result);
  return GetEvaluationError() ? FALSE : TRUE;
}

// The slot of ?self named by argument 1 of dynamic-get or dynamic-put, after
// the checks both share.
INSTANCE_SLOT *DynamicSlot(const char *func, INSTANCE_RECORD **insOut)
{
  // The current-message check comes first because the code below relies on parameter 0 being
  // ?self.
  if (CheckCurrentMessage(func, TRUE) == FALSE) return NULL;
  DATA_OBJECT name;
  EvaluateExpression(CurrentExpression->argList, &name);
  if (GetType(name) != SYMBOL) {
    ExpectedTypeError1(func, 1, "symbol");
    SetEvaluationError(TRUE);
    return NULL;
  }
  INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetNthMessageArgument(0)->value;
  *insOut = ins;
  INSTANCE_SLOT *sp = FindInstanceSlot(ins, (SYMBOL_HN *) GetValue(name));
  if (sp == NULL) {
    SlotExistError(DOToString(name), func);
    return NULL;
  }
  return sp;
}

// A private slot is open only to handlers of the class that defines it, so a handler of a subclass
// is refused although its instance has the slot. With no running handler there is no class to
// compare and access is granted.
int VisibleToRunningHandler(INSTANCE_SLOT *sp)
{
  if (sp->desc->publicVisibility || (CurrentCore == NULL) || (sp->desc->owner == CurrentCore->hnd->cls)) {
    return TRUE;
  }
  SlotVisibilityViolationError(sp->desc, CurrentCore->hnd->cls);
  SetEvaluationError(TRUE);
  return FALSE;
}

void PrintNothing(const char *, void *) {}

// These two records connect the node types HANDLER_GET and HANDLER_PUT, which the handler parser
// writes into expressions, with the functions that evaluate them.
struct entityRecord HandlerGetRecord = {HANDLER_GET, 0, 1, 1, PrintNothing, PrintNothing, NULL,
                                        EvaluateSlotRead, NULL, NULL, NULL, NULL, NULL,
                                        NULL, NULL};
struct entityRecord HandlerPutRecord = {HANDLER_PUT, 0, 1, 1, PrintNothing, PrintNothing, NULL,
                                        EvaluateSlotWrite, NULL, NULL, NULL, NULL, NULL,
                                        NULL, NULL};

}  // namespace

extern "C" {

void InstanceWriteDenied(INSTANCE_SLOT *sp, INSTANCE_RECORD *ins)
{
  PrintErrorMessage("MSGFUN", 3, FALSE, "%s slot in %s: write access denied.\n",
                    ValueToString(sp->desc->slotName->name), InstanceNameAndClassText(ins).c_str());
  SetEvaluationError(TRUE);
}


void InstallSlotAccessPrimitives(void)
{
  InstallPrimitive(&HandlerGetRecord, HANDLER_GET);
  InstallPrimitive(&HandlerPutRecord, HANDLER_PUT);
}

// Sends from C code to a known instance. The destination node lives on the stack in front of
// remargs, which stays the caller's. A NULL resultbuf discards the value; the return value is
// FALSE if an evaluation error is set.
int DirectMessage(SYMBOL_HN *msg, INSTANCE_RECORD *ins, DATA_OBJECT *resultbuf, struct expr *remargs)
{
  DATA_OBJECT temp;
  if (resultbuf == NULL) resultbuf = &temp;
  struct expr destination;
  destination.type = INSTANCE_ADDRESS;
  destination.value = ins;
  destination.argList = NULL;
  destination.nextArg = remargs;
  DeliverMessage(resultbuf, &destination, msg);
  return GetEvaluationError() ? FALSE : TRUE;
}

// Sends from C code with the message and its arguments given as text. The constant expression
// built here belongs to this function and is returned on both the error path and the normal one.
void Send(DATA_OBJECT *idata, const char *msg, const char *args, DATA_OBJECT *result)
{
  SetEvaluationError(FALSE);
  SetFalseResult(result);
  // The name is only looked up. If no such symbol exists, the send ends with the same no-handler
  // message that a chain without primaries gives.
  SYMBOL_HN *msym = FindSymbol(msg);
  if (msym == NULL) {
    PrintNoHandlerError(msg);
    SetEvaluationError(TRUE);
    return;
  }
  struct expr *iexp = GenConstant(idata->type, idata->value);
  int error = FALSE;
  iexp->nextArg = ParseConstantArguments(args, &error);
  if (error) {
    ReturnExpression(iexp);
    SetEvaluationError(TRUE);
    return;
  }
  DeliverMessage(result, iexp, msym);
  ReturnExpression(iexp);
  // Cleans up only when called from outside any evaluation; inside one, values still in use by the
  // running expressions could be affected.
  if ((CurrentEvaluationDepth == 0) && !EvaluatingTopLevelCommand && (CurrentExpression == NULL)) {
    PeriodicCleanup(TRUE, FALSE);
  }
}

void SendCommand(DATA_OBJECT *result)
{
  SetFalseResult(result);
  DATA_OBJECT message;
  if (ArgTypeCheck("send", 2, SYMBOL, &message) == FALSE) return;
  // The node is copied so that the message name can be left out of the list without changing the
  // program's expression. For (send [a] move 1 2) the list becomes [a] 1 2.
  struct expr destination = *CurrentExpression->argList;
  destination.nextArg = CurrentExpression->argList->nextArg->nextArg;
  DeliverMessage(result, &destination, (SYMBOL_HN *) GetValue(message));
}

// Argument 0 is ?self and the message's own arguments start at 1. There is no range check, so n
// must be below ProcParamArraySize.
DATA_OBJECT *GetNthMessageArgument(int n) { return &ProcParamArray[n]; }

int CheckHandlerArgCount(void)
{
  HANDLER *hnd = CurrentCore->hnd;
  // A maxParams of -1 stands for a wildcard parameter, which leaves only a lower limit. Both
  // counts include ?self, hence the 1 taken off in the message: a handler with parameters ?a ?b
  // has minParams 3 and is reported as expecting exactly 2.
  int ok = (hnd->maxParams == -1) ? (ProcParamArraySize >= hnd->minParams)
                                   : (ProcParamArraySize == hnd->minParams);
  if (ok) return TRUE;
  SetEvaluationError(TRUE);
  PrintErrorMessage("MSGFUN", 2, FALSE, "Message-handler %s %s in class %s expected %s%ld argument(s).\n",
                    ValueToString(hnd->name), hndquals[hnd->type], ValueToString(hnd->cls->header.name), (hnd->maxParams == -1) ? "at least " : "exactly ", (long) (hnd->minParams - 1));
  return FALSE;
}

void WatchMessage(const char *logicalName, const char *tstring)
{
  PrintVORLA(logicalName, "MSG ");
  PrintVORLA(logicalName, tstring);
  PrintVORLA(logicalName, " ");
  PrintVORLA(logicalName, ValueToString(CurrentMessageName));
  PrintVORLA(logicalName, " ED:");
  PrintLongInteger(logicalName, (long) CurrentEvaluationDepth);
  PrintProcParamArray(logicalName);
}

void WatchHandler(const char *logicalName, HANDLER_CHAIN_LINK *hndl, const char *tstring)
{
  PrintVORLA(logicalName, "HND ");
  PrintVORLA(logicalName, tstring);
  PrintVORLA(logicalName, " ");
  PrintHandler(logicalName, hndl->hnd, TRUE);
  PrintVORLA(logicalName, "       ED:");
  PrintLongInteger(logicalName, (long) CurrentEvaluationDepth);
  PrintProcParamArray(logicalName);
}

// Undoes FindApplicableOfName for each link: it lowers both busy counts before the link is
// returned. An empty list is accepted.
void DestroyHandlerLinks(HANDLER_CHAIN_LINK *mhead)
{
  while (mhead != NULL) {
    HANDLER_CHAIN_LINK *next = mhead->next;
    mhead->hnd->busy--;
    DecrementDefclassBusyCount(mhead->hnd->cls);
    rtn_struct(handlerLink, mhead);
    mhead = next;
  }
}

// Collects one list per handler type, with the type as index. Walking the precedence list from its
// front puts the handlers of more specific classes first, except among the afters.
HANDLER_CHAIN_LINK *BuildHandlerChain(DEFCLASS *cls, SYMBOL_HN *mname)
{
  HANDLER_CHAIN_LINK *tops[4] = {NULL, NULL, NULL, NULL};
  HANDLER_CHAIN_LINK *bots[4] = {NULL, NULL, NULL, NULL};
  for (unsigned i = 0; i < cls->precedence.count; i++) {
    FindApplicableOfName(cls->precedence.classes[i], tops, bots, mname);
  }
  return JoinHandlerLinks(tops, bots, mname);
}

void FindApplicableOfName(DEFCLASS *cls, HANDLER_CHAIN_LINK *tops[4], HANDLER_CHAIN_LINK *bots[4],
                          SYMBOL_HN *mname)
{
  int position = FindHandlerNameGroup(cls, mname);
  if (position == -1) return;
  // handlerOrder keeps handlers of the same name next to each other, so the scan starts at the
  // group's first position and stops at the first other name.
  for (int i = position; i < (int) cls->handlerCount; i++) {
    HANDLER *hnd = &cls->handlers[cls->handlerOrder[i]];
    if (hnd->name != mname) break;
    HANDLER_CHAIN_LINK *link = get_struct(handlerLink);
    link->hnd = hnd;
    link->next = NULL;
    // The counts show that the handler and its class are in use, so that a redefinition during the
    // run can be refused; DestroyHandlerLinks lowers them again.
    hnd->busy++;
    IncrementDefclassBusyCount(hnd->cls);
    int type = (int) hnd->type;
    // Afters are put in front, which makes them run from the least specific class to the most
    // specific. If class A precedes B, the after of A is linked first and that of B then goes
    // before it.
    if ((type == MAFTER) && (tops[type] != NULL)) {
      link->next = tops[type];
      tops[type] = link;
    } else {
      AppendLink(&tops[type], &bots[type], link);
    }
  }
}

HANDLER_CHAIN_LINK *JoinHandlerLinks(HANDLER_CHAIN_LINK *tops[4], HANDLER_CHAIN_LINK *bots[4],
                                     SYMBOL_HN *mname)
{
  // Arounds, befores and afters cannot run without a primary. The links already made must be given
  // back here, or their busy counts would stay raised.
  if (tops[MPRIMARY] == NULL) {
    PrintNoHandlerError(ValueToString(mname));
    for (int i = MAROUND; i <= MAFTER; i++) DestroyHandlerLinks(tops[i]);
    SetEvaluationError(TRUE);
    return NULL;
  }
  HANDLER_CHAIN_LINK *head = NULL;
  HANDLER_CHAIN_LINK *tail = NULL;
  for (int i = MAROUND; i <= MAFTER; i++) {
    if (tops[i] == NULL) continue;
    if (head == NULL) {
      head = tops[i];
    } else {
      tail->next = tops[i];
    }
    // The after chain grows at its head, so its bottom stays the link that
    // started it, which is still its tail.
    tail = bots[i];
  }
  return head;
}

// An around may go on to whatever follows it, a primary only to another primary. Befores and
// afters have no next handler, and neither has code whose current parameters are not those of the
// handler.
int NextHandlerAvailable(void)
{
  if ((CurrentCore == NULL) || !HandlerParametersCurrent()) return FALSE;
  int type = LinkType(CurrentCore);
  if (type == MAROUND) return (NextHandlerLink != NULL) ? TRUE : FALSE;
  if (type == MPRIMARY) {
    return ((NextHandlerLink != NULL) && (LinkType(NextHandlerLink) == MPRIMARY)) ? TRUE : FALSE;
  }
  return FALSE;
}

void CallNextHandler(DATA_OBJECT *result)
{
  SetFalseResult(result);
  SetEvaluationError(FALSE);
  if (GetHaltExecution()) return;
  if (NextHandlerAvailable() == FALSE) {
    PrintErrorMessage("MSGPASS", 1, FALSE, "Shadowed message-handlers not applicable in current context.\n");
    SetEvaluationError(TRUE);
    return;
  }
  // Both function names share this code, and the function record of the call tells them apart.
  // call-next-handler keeps the current parameters, whereas override-next-handler pushes a new set
  // made of the same ?self and its own arguments.
  int overriding = (CurrentExpression->value == (void *) FindFunction("override-next-handler"));
  if (overriding) {
    DATA_OBJECT *self = &ProcParamArray[0];
    struct expr selfArg;
    // A multifield ?self is passed on as a constant naming the current
    // parameter record itself.
    if (GetpType(self) == MULTIFIELD) {
      selfArg.type = MULTIFIELD;
      selfArg.value = self;
    } else {
      selfArg.type = (short) GetpType(self);
      selfArg.value = GetpValue(self);
    }
    selfArg.argList = NULL;
    selfArg.nextArg = CurrentExpression->argList;
    PushProcParameters(&selfArg, (int) CountArguments(&selfArg), ValueToString(CurrentMessageName),
                       "message", UnboundHandlerErr);
    // As in DeliverMessage, a failed push is not followed by a pop.
    if (GetEvaluationError()) {
      ReturnFlag = FALSE;
      return;
    }
  }
  HANDLER_CHAIN_LINK *savedCore = CurrentCore;
  HANDLER_CHAIN_LINK *savedNext = NextHandlerLink;
  // From an around, the next link is either another around, run alone, or the start of the
  // befores, primaries and afters, run as a sequence. From a primary it is the primary that this
  // one shadows.
  if (LinkType(CurrentCore) == MAROUND) {
    if (LinkType(NextHandlerLink) == MAROUND) {
      RunHandler(NextHandlerLink, result);
    } else {
      RunHandlerSequence(result);
    }
  } else {
    RunHandler(NextHandlerLink, result);
  }
  // The calling handler goes on after this call, and with its position restored it can call the
  // next handler again.
  CurrentCore = savedCore;
  NextHandlerLink = savedNext;
  if (overriding) PopProcParameters();
  ReturnFlag = FALSE;
}

void DynamicHandlerGetSlot(DATA_OBJECT *result)
{
  SetFalseResult(result);
  INSTANCE_RECORD *ins;
  INSTANCE_SLOT *sp = DynamicSlot("dynamic-get", &ins);
  if ((sp == NULL) || !VisibleToRunningHandler(sp)) return;
  SlotValueResult(sp, result);
}

void DynamicHandlerPutSlot(DATA_OBJECT *result)
{
  SetFalseResult(result);
  INSTANCE_RECORD *ins;
  INSTANCE_SLOT *sp = DynamicSlot("dynamic-put", &ins);
  if (sp == NULL) return;
  // The two tests together refuse a read-only slot always and an initialize-only slot outside an
  // initialization. They stand before the evaluation of the new values, so a refused write does
  // not run those expressions.
  if (sp->desc->noWrite && !(sp->desc->initializeOnly && WithinInit)) {
    InstanceWriteDenied(sp, ins);
    return;
  }
  if (sp->desc->initializeOnly && !WithinInit) {
    InstanceWriteDenied(sp, ins);
    return;
  }
  if (!VisibleToRunningHandler(sp)) return;
  DATA_OBJECT value;
  if (EvaluateAndStoreInDataObject((int) sp->desc->multiple, CurrentExpression->argList->nextArg, &value) &&
      PutSlotValue(ins, sp, &value, NULL)) {
    SlotValueResult(sp, result);
  }
}

}  // extern "C"
