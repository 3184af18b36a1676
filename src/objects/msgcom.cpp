/*
 * msgcom.cpp: set-up of the message-handler half of the object system, the
 * commands that delete, print, list and preview handlers, and the watch
 * items "messages" and "message-handlers" with their per-handler arguments.
 */
#include "msgcom.h"

#include <cstring>

#include "argacces.h"
#include "bload.h"
#include "classcom.h"
#include "classfun.h"
#include "classinf.h"
#include "classini.h"
#include "constrct.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "moduldef.h"
#include "msgfun.h"
#include "msgpass.h"
#include "msgpsr.h"
#include "prntutil.h"
#include "router.h"
#include "watch.h"

extern "C" {

// Registers the message-handler functions, construct and watch items with the rest of the system,
// and carries out the commands that delete, print, list and preview handlers. SetupMessageHandlers
// has to run before these three symbols are used, since they are NULL until then. The commands
// check their arguments and then pass the work on, either to the handler table of a class or to a
// function here that takes a logical name. Both watch callbacks go through one driver, which
// selects handlers by class, name and type and applies a print or a set function to them. A
// preview builds a handler chain, prints its nesting and frees it.
SYMBOL_HN *INIT_SYMBOL = NULL;
SYMBOL_HN *DELETE_SYMBOL = NULL;
SYMBOL_HN *SELF_SYMBOL = NULL;

}  // extern "C"

namespace {

// The count taken here stands for the global that stores the returned pointer, so that the atom is
// kept while the pointer is in use.
SYMBOL_HN *PinnedSymbol(const char *text)
{
  SYMBOL_HN *atom = AddSymbol(text);
  IncrementSymbolCount(atom);
  return atom;
}

// The index counts from 1, as GetNextDefmessageHandler returns it. A printed line reads like "USER
// init primary = off".
void PrintHandlerWatchState(const char *logicalName, void *cls, unsigned theIndex)
{
  PrintVORLA(logicalName, ValueToString(((DEFCLASS *) cls)->header.name));
  PrintVORLA(logicalName, " ");
  PrintVORLA(logicalName, GetDefmessageHandlerName(cls, theIndex));
  PrintVORLA(logicalName, " ");
  PrintVORLA(logicalName, GetDefmessageHandlerType(cls, theIndex));
  PrintVORLA(logicalName, GetDefmessageHandlerWatch(cls, theIndex) ? " = on\n" : " = off\n");
}

typedef void (*HANDLER_PRINT)(const char *, void *, unsigned);
typedef void (*HANDLER_SET)(int, void *, unsigned);

// Applies one callback to the handlers of cls that pass both filters; a NULL hname or an htype of
// -1 leaves that filter open. The result is FALSE just when a name and a type were both given and
// nothing matched, so a class without handlers still counts as success when a filter is open.
int HandlerWatchClassDriver(DEFCLASS *cls, const char *hname, int htype, const char *logicalName,
                            int newState, int indentp, HANDLER_PRINT printFunc, HANDLER_SET setFunc)
{
  int found = FALSE;
  for (unsigned i = GetNextDefmessageHandler(cls, 0); i != 0; i = GetNextDefmessageHandler(cls, i)) {
    HANDLER *hnd = &cls->handlers[i - 1];
    if ((htype != -1) && ((int) hnd->type != htype)) continue;
    if ((hname != NULL) && (strcmp(ValueToString(hnd->name), hname) != 0)) continue;
    found = TRUE;
    // A set function takes precedence over printing, so a caller that sets may pass NULL for both
    // logicalName and printFunc.
    if (setFunc != NULL) {
      (*setFunc)(newState, cls, i);
    } else {
      if (indentp) PrintVORLA(logicalName, "   ");
      (*printFunc)(logicalName, cls, i);
    }
  }
  return ((hname != NULL) && (htype != -1) && !found) ? FALSE : TRUE;
}

// Without arguments the callback reaches the handlers of the classes in every module. Otherwise
// the arguments are read as groups of class, handler name and handler type, where the last group
// may stop early. A group is applied as soon as it is read, so an error in a later group leaves
// the earlier ones in effect.
int HandlerWatchDriver(const char *funcName, const char *logicalName, int newState,
                       HANDLER_PRINT printFunc, HANDLER_SET setFunc, struct expr *argExprs)
{
  if (argExprs == NULL) {
    // The class walk runs with one module current at a time, so the caller's module is saved here
    // and restored after the loop.
    SaveCurrentModule();
    for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
         theModule = GetNextDefmodule(theModule)) {
      SetCurrentModule(theModule);
      if (setFunc == NULL) {
        PrintVORLA(logicalName, GetDefmoduleName(theModule));
        PrintVORLA(logicalName, ":\n");
      }
      for (DEFCLASS *cls = GetNextDefclass(NULL); cls != NULL; cls = GetNextDefclass(cls)) {
        HandlerWatchClassDriver(cls, NULL, -1, logicalName, newState, TRUE, printFunc, setFunc);
      }
    }
    RestoreCurrentModule();
    return TRUE;
  }
  // Positions in error messages count the watch item's own name as argument 1, so the first class
  // is argument 2.
  long position = 2;
  while (argExprs != NULL) {
    long groupPosition = position;
    DATA_OBJECT value;
    if (EvaluateExpression(argExprs, &value)) return FALSE;
    // A value that is not a symbol becomes a NULL class and shares the error for an unknown class
    // name.
    DEFCLASS *cls = (GetType(value) == SYMBOL) ? LookupDefclassByMdlOrScope(DOToString(value)) : NULL;
    if (cls == NULL) {
      ExpectedTypeError1(funcName, position, "class name");
      return FALSE;
    }
    const char *hname = NULL;
    int htype = -1;
    argExprs = argExprs->nextArg;
    position++;
    // Whatever follows a class is taken as a handler name, so a second class can be given only
    // after a full group of three. With "A init primary B", B is read as a class; with "A B", B is
    // a handler name.
    if (argExprs != NULL) {
      if (EvaluateExpression(argExprs, &value)) return FALSE;
      if (GetType(value) != SYMBOL) {
        ExpectedTypeError1(funcName, position, "handler name");
        return FALSE;
      }
      hname = DOToString(value);
      argExprs = argExprs->nextArg;
      position++;
      if (argExprs != NULL) {
        if (EvaluateExpression(argExprs, &value)) return FALSE;
        if (GetType(value) != SYMBOL) {
          ExpectedTypeError1(funcName, position, "handler type");
          return FALSE;
        }
        htype = (int) HandlerType(funcName, DOToString(value));
        // HandlerType has already printed the error, so nothing is added here.
        if (htype == MERROR) return FALSE;
        argExprs = argExprs->nextArg;
        position++;
      }
    }
    if (HandlerWatchClassDriver(cls, hname, htype, logicalName, newState, FALSE, printFunc,
                                setFunc) == FALSE) {
      // The error points at the type argument: for a group whose class is argument 2, the name is
      // 3 and the type 4, which is groupPosition + 2.
      ExpectedTypeError1(funcName, groupPosition + ((htype != -1) ? 2 : 0), "handler");
      return FALSE;
    }
  }
  return TRUE;
}

int SetHandlerWatchItem(int code, int newState, struct expr *argExprs)
{
  (void) code;
  // Passing NULL for the logical name and print function is allowed because the driver prints
  // nothing when it has a set function.
  return HandlerWatchDriver(newState ? "watch" : "unwatch", NULL, newState, NULL,
                            SetDefmessageHandlerWatch, argExprs);
}

int ListHandlerWatchItem(const char *logicalName, int code, struct expr *argExprs)
{
  (void) code;
  // The -1 is a filler for newState, which is handed on to a set function and to nothing else.
  return HandlerWatchDriver("list-watch-items", logicalName, -1, PrintHandlerWatchState, NULL,
                            argExprs);
}

// Depth is shown by one "| " per enclosing handler, so a link at depth 2 starts with "| | >>".
void PrintPreviewLine(const char *logicalName, HANDLER_CHAIN_LINK *link, int depth, const char *dir)
{
  for (int i = 0; i < depth; i++) PrintVORLA(logicalName, "| ");
  PrintVORLA(logicalName, dir);
  PrintVORLA(logicalName, " ");
  PrintHandler(logicalName, link->hnd, TRUE);
}

// A primary handler encloses the next primary in the chain, so the recursion prints the opening
// lines going down and the closing lines coming back. The link after the last primary is passed up
// through all levels, which lets DisplayCore go on with the after handlers.
HANDLER_CHAIN_LINK *DisplayPrimaryNesting(const char *logicalName, HANDLER_CHAIN_LINK *link, int depth)
{
  PrintPreviewLine(logicalName, link, depth, ">>");
  HANDLER_CHAIN_LINK *after = link->next;
  if ((after != NULL) && (after->hnd->type == MPRIMARY)) {
    after = DisplayPrimaryNesting(logicalName, after, depth + 1);
  }
  PrintPreviewLine(logicalName, link, depth, "<<");
  return after;
}

// Expects the chain in the order around, before, primary, after. For around A, before B, primaries
// P and Q and after C it prints >>A, then at depth 1 >>B <<B >>P, at depth 2 >>Q <<Q, at depth 1
// again <<P >>C <<C, and at last <<A.
void DisplayCore(const char *logicalName, HANDLER_CHAIN_LINK *core, int depth)
{
  if (core == NULL) return;
  // An around handler encloses the whole rest of the chain, so the recursion handles everything
  // behind it and this call has nothing left to print.
  if (core->hnd->type == MAROUND) {
    PrintPreviewLine(logicalName, core, depth, ">>");
    DisplayCore(logicalName, core->next, depth + 1);
    PrintPreviewLine(logicalName, core, depth, "<<");
    return;
  }
  // Before and after handlers enclose nothing, so their opening and closing lines follow each
  // other at the same depth.
  while ((core != NULL) && (core->hnd->type == MBEFORE)) {
    PrintPreviewLine(logicalName, core, depth, ">>");
    PrintPreviewLine(logicalName, core, depth, "<<");
    core = core->next;
  }
  if ((core != NULL) && (core->hnd->type == MPRIMARY)) core = DisplayPrimaryNesting(logicalName, core, depth);
  while ((core != NULL) && (core->hnd->type == MAFTER)) {
    PrintPreviewLine(logicalName, core, depth, ">>");
    PrintPreviewLine(logicalName, core, depth, "<<");
    core = core->next;
  }
}

void MessageHandlerNotFound(const char *mname, const char *tname, const char *cname)
{
  PrintErrorMessage("MSGCOM", 2, FALSE, "Unable to find message-handler %s %s for class %s in function ppdefmessage-handler.\n",
                    mname, tname, cname);
  SetEvaluationError(TRUE);
}

}  // namespace

extern "C" {

// Pins the symbols, registers the handler set-up to be run on a clear, and binds the language
// names to their C functions. Several names share a function: "get" and "dynamic-get" do, as do
// "put" and "dynamic-put".
void SetupMessageHandlers(void)
{
  InstallSlotAccessPrimitives();
  INIT_SYMBOL = PinnedSymbol("init");
  DELETE_SYMBOL = PinnedSymbol("delete");
  AddClearFunction("defclass", MakeUserSystemHandlers, -100);
  SELF_SYMBOL = PinnedSymbol("self");
  AddConstruct("defmessage-handler", "defmessage-handlers", ParseDefmessageHandler, NULL, NULL, NULL,
               NULL, NULL, NULL, NULL, NULL, NULL);

  DefineFunction2("undefmessage-handler", 'v', PTIF UndefmessageHandlerCommand, "UndefmessageHandlerCommand", "23w");
  DefineFunction2("send", 'u', PTIF SendCommand, "SendCommand", "2*uuw");
  DefineFunction2("preview-send", 'v', PTIF PreviewSendCommand, "PreviewSendCommand", "22w");
  DefineFunction2("ppdefmessage-handler", 'v', PTIF PPDefmessageHandlerCommand, "PPDefmessageHandlerCommand", "23w");
  DefineFunction2("list-defmessage-handlers", 'v', PTIF ListDefmessageHandlersCommand, "ListDefmessageHandlersCommand", "02w");
  DefineFunction2("next-handlerp", 'b', PTIF NextHandlerAvailable, "NextHandlerAvailable", "00");
  FuncSeqOvlFlags("next-handlerp", TRUE, FALSE);
  DefineFunction2("call-next-handler", 'u', PTIF CallNextHandler, "CallNextHandler", "00");
  FuncSeqOvlFlags("call-next-handler", TRUE, FALSE);
  // Leads to the same C function as "call-next-handler", but is registered without the "00"
  // argument restriction.
  DefineFunction2("override-next-handler", 'u', PTIF CallNextHandler, "CallNextHandler", NULL);
  FuncSeqOvlFlags("override-next-handler", TRUE, FALSE);
  DefineFunction2("dynamic-get", 'u', PTIF DynamicHandlerGetSlot, "DynamicHandlerGetSlot", "11w");
  DefineFunction2("dynamic-put", 'u', PTIF DynamicHandlerPutSlot, "DynamicHandlerPutSlot", "1**w");
  DefineFunction2("get", 'u', PTIF DynamicHandlerGetSlot, "DynamicHandlerGetSlot", "11w");
  DefineFunction2("put", 'u', PTIF DynamicHandlerPutSlot, "DynamicHandlerPutSlot", "1**w");

  // "messages" has just the global flag, while "message-handlers" also has callbacks for single
  // handlers. InsertHandlerHeader copies WatchHandlers into each new handler as its starting trace
  // state.
  AddWatchItem("messages", 0, &WatchMessages, 36, NULL, NULL);
  AddWatchItem("message-handlers", 0, &WatchHandlers, 35, SetHandlerWatchItem, ListHandlerWatchItem);
}

void UndefmessageHandlerCommand(void)
{
  if (Bloaded()) {
    PrintErrorMessage("MSGCOM", 3, FALSE, "Unable to delete message-handlers.\n");
    return;
  }
  DATA_OBJECT value;
  if (ArgTypeCheck("undefmessage-handler", 1, SYMBOL, &value) == FALSE) return;
  DEFCLASS *cls = LookupDefclassByMdlOrScope(DOToString(value));
  // "*" is accepted where no class of that name is found; cls then stays NULL, which
  // DeleteHandlersByName takes to mean all classes it can walk.
  if ((cls == NULL) && (strcmp(DOToString(value), "*") != 0)) {
    ClassExistError("undefmessage-handler", DOToString(value));
    return;
  }
  DATA_OBJECT message;
  if (ArgTypeCheck("undefmessage-handler", 2, SYMBOL, &message) == FALSE) return;
  const char *tname = "primary";
  if (RtnArgCount() == 3) {
    DATA_OBJECT type;
    if (ArgTypeCheck("undefmessage-handler", 3, SYMBOL, &type) == FALSE) return;
    // NULL stands for any handler type. Leaving the argument out is different: it selects primary
    // handlers.
    tname = (strcmp(DOToString(type), "*") == 0) ? NULL : DOToString(type);
  }
  DeleteHandlersByName(cls, (SYMBOL_HN *) GetValue(message), tname);
}

void PPDefmessageHandlerCommand(void)
{
  DATA_OBJECT csym;
  DATA_OBJECT msym;
  if (ArgTypeCheck("ppdefmessage-handler", 1, SYMBOL, &csym) == FALSE) return;
  if (ArgTypeCheck("ppdefmessage-handler", 2, SYMBOL, &msym) == FALSE) return;
  const char *tname = "primary";
  if (RtnArgCount() == 3) {
    DATA_OBJECT tsym;
    if (ArgTypeCheck("ppdefmessage-handler", 3, SYMBOL, &tsym) == FALSE) return;
    tname = DOToString(tsym);
  }
  // HandlerType prints its own message for a bad type, so this branch just raises the evaluation
  // error.
  unsigned mtype = HandlerType("ppdefmessage-handler", tname);
  if (mtype == MERROR) {
    SetEvaluationError(TRUE);
    return;
  }
  DEFCLASS *cls = LookupDefclassByMdlOrScope(DOToString(csym));
  // An unknown class and an unknown handler both end as NULL and get the same message.
  HANDLER *hnd = (cls != NULL) ? FindHandlerByAddress(cls, (SYMBOL_HN *) GetValue(msym), mtype) : NULL;
  if (hnd == NULL) {
    MessageHandlerNotFound(DOToString(msym), tname, DOToString(csym));
    return;
  }
  // A handler without stored source text is found but prints nothing, and this is not treated as
  // an error.
  if (hnd->ppForm != NULL) PrintInChunks(WDISPLAY, hnd->ppForm);
}

void ListDefmessageHandlersCommand(void)
{
  if (RtnArgCount() == 0) {
    ListDefmessageHandlers(WDISPLAY, NULL, FALSE);
    return;
  }
  int inhp;
  void *cls = ClassInfoFnxArgs("list-defmessage-handlers", &inhp);
  if (cls != NULL) ListDefmessageHandlers(WDISPLAY, cls, inhp);
}

// With a class and inhp set, the class's precedence list is printed; with a class alone, just its
// own handlers. A NULL class walks the classes one by one and adds up their counts for the closing
// tally.
void ListDefmessageHandlers(const char *logicalName, void *vcls, int inhp)
{
  long count = 0;
  if (vcls != NULL) {
    DEFCLASS *cls = (DEFCLASS *) vcls;
    if (inhp) {
      count = DisplayHandlersInLinks(logicalName, &cls->precedence, 0);
    } else {
      // A one-element list on the stack lets a single class go through the same printing routine
      // as a precedence list.
      DEFCLASS *alone[1] = {cls};
      CLASS_LINK_LIST list = {1, alone};
      count = DisplayHandlersInLinks(logicalName, &list, 0);
    }
  } else {
    for (DEFCLASS *cls = GetNextDefclass(NULL); cls != NULL; cls = GetNextDefclass(cls)) {
      DEFCLASS *alone[1] = {cls};
      CLASS_LINK_LIST list = {1, alone};
      count += DisplayHandlersInLinks(logicalName, &list, 0);
    }
  }
  PrintTally(logicalName, count, "message-handler", "message-handlers");
}

void PreviewSendCommand(void)
{
  DEFCLASS *cls = CheckClassArgument("preview-send", 1);
  if (cls == NULL) return;
  DATA_OBJECT message;
  if (ArgTypeCheck("preview-send", 2, SYMBOL, &message) == FALSE) return;
  PreviewSend(WDISPLAY, cls, DOToString(message));
}

void PreviewSend(const char *logicalName, void *cls, const char *msgname)
{
  // FindSymbol looks the name up without adding it. A name that is no symbol yet cannot belong to
  // a handler, so there is nothing to preview.
  SYMBOL_HN *msym = FindSymbol(msgname);
  if (msym == NULL) return;
  HANDLER_CHAIN_LINK *core = BuildHandlerChain((DEFCLASS *) cls, msym);
  if (core == NULL) return;
  DisplayCore(logicalName, core, 0);
  // DisplayCore moves its own copy of the pointer, so core still points at the head and the whole
  // chain is released.
  DestroyHandlerLinks(core);
}

// Prints from the last class in the list back to theIndex, with the handlers of a class in
// definition order, and returns how many were printed.
long DisplayHandlersInLinks(const char *logicalName, CLASS_LINK_LIST *theList, unsigned theIndex)
{
  long count = 0;
  // The signed counter lets the loop end below zero: an empty list starts at -1 and prints
  // nothing.
  for (long i = (long) theList->count - 1; i >= (long) theIndex; i--) {
    DEFCLASS *cls = theList->classes[i];
    for (unsigned j = 0; j < cls->handlerCount; j++) {
      PrintHandler(logicalName, &cls->handlers[j], TRUE);
      count++;
    }
  }
  return count;
}

}  // extern "C"
