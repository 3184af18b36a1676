/*
 * msgfun.cpp: the handler table kept inside each class. The handler array
 * holds the handlers in the order in which they were first defined; the
 * order map sorts their indices by the atom-table bucket of the message
 * name, so that the handlers of one name stand together and are found by
 * binary search.
 */
#include "msgfun.h"

#include <cstring>

#include "classcom.h"
#include "classfun.h"
#include "bload.h"
#include "conscomp.h"
#include "classini.h"
#include "expressn.h"
#include "msgcom.h"
#include "msgpass.h"
#include "msgpsr.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "insfun.h"
#include "memory.h"
#include "prccode.h"
#include "prntutil.h"
#include "router.h"

extern "C" {

// Keeps the two arrays of a class, handlers and handlerOrder, in step while handlers are added,
// looked up and deleted. A lookup goes from a name to a position in the order map, from there to
// the index of the wanted type, and then to an address. Adding and removing handlers replaces both
// arrays, so a HANDLER pointer taken earlier must not be used afterwards. Deletion marks handlers
// first and then removes the marked ones together. Functions that take theIndex count from 1,
// while the lookups by symbol count from 0 and return -1 for no match.
const char *hndquals[4] = {"around", "before", "primary", "after"};

// Prints the error itself and returns MERROR for an unknown word, so callers need no message of
// their own. The match is exact, including case.
unsigned HandlerType(const char *func, const char *str)
{
  for (unsigned i = MAROUND; i <= MAFTER; i++) {
    if (strcmp(str, hndquals[i]) == 0) return i;
  }
  PrintErrorMessage("MSGFUN", 7, FALSE, "Unrecognized message-handler type in %s.\n", func);
  return MERROR;
}

// Adds a zeroed handler at the end of the array and puts its index into the order map. It neither
// looks for an existing handler of the same name and type nor counts a reference to mname;
// NewSystemHandler takes that count itself after the call.
HANDLER *InsertHandlerHeader(DEFCLASS *cls, SYMBOL_HN *mname, int mtype)
{
  unsigned count = cls->handlerCount;
  HANDLER *handlers = (HANDLER *) genalloc(sizeof(HANDLER) * (count + 1));
  unsigned short *order = (unsigned short *) genalloc(sizeof(unsigned short) * (count + 1));
  if (count != 0) memcpy(handlers, cls->handlers, sizeof(HANDLER) * count);

  unsigned j = 0;
  int placed = FALSE;
  for (unsigned i = 0; i < count; i++) {
    SYMBOL_HN *other = cls->handlers[cls->handlerOrder[i]].name;
    // The new index goes before the first larger bucket or before the first handler of the same
    // name, whichever comes first. This keeps buckets ascending and equal names together even when
    // names share a bucket. With A in bucket 5 and B in bucket 9 the order is 0, 1; a second A, at
    // index 2, makes it 2, 0, 1.
    if (!placed && ((other->bucket > mname->bucket) || (other == mname))) {
      order[j++] = (unsigned short) count;
      placed = TRUE;
    }
    order[j++] = cls->handlerOrder[i];
  }
  // No larger bucket and no equal name was met, so the new handler comes last; this also covers
  // the first handler of a class.
  if (!placed) order[j] = (unsigned short) count;

  HANDLER *hnd = &handlers[count];
  memset(hnd, 0, sizeof(HANDLER));
  hnd->type = (unsigned) mtype;
  hnd->trace = WatchHandlers ? 1 : 0;
  hnd->name = mname;
  hnd->cls = cls;

  // A class without handlers has no arrays to give back.
  if (count != 0) {
    genfree(cls->handlers, sizeof(HANDLER) * count);
    genfree(cls->handlerOrder, sizeof(unsigned short) * count);
  }
  cls->handlers = handlers;
  cls->handlerOrder = order;
  cls->handlerCount = (unsigned short) (count + 1);
  return hnd;
}

// Returns the first position of the name's group in handlerOrder, not an index into handlers, or
// -1. The search compares buckets, since that is what the map is sorted by.
int FindHandlerNameGroup(DEFCLASS *cls, SYMBOL_HN *mname)
{
  if (cls->handlerCount == 0) return -1;
  int low = 0;
  int high = (int) cls->handlerCount - 1;
  unsigned bucket = mname->bucket;
  auto nameAt = [cls](int position) { return cls->handlers[cls->handlerOrder[position]].name; };
  while (low <= high) {
    int middle = (low + high) / 2;
    unsigned middleBucket = nameAt(middle)->bucket;
    if (middleBucket == bucket) {
      // Different names can share a bucket, so the hit may belong to another name. The scan to the
      // left keeps overwriting found and so ends with the leftmost match. If there is none, the
      // group can only start to the right, where the first match is its beginning.
      int found = -1;
      for (int i = middle; (i >= low) && (nameAt(i)->bucket == bucket); i--) {
        if (nameAt(i) == mname) found = i;
      }
      if (found != -1) return found;
      for (int i = middle + 1; (i <= high) && (nameAt(i)->bucket == bucket); i++) {
        if (nameAt(i) == mname) return i;
      }
      return -1;
    }
    if (bucket < middleBucket) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

// Walks the name's group until the type matches, and stops at the first other name because equal
// names stand together. The result indexes handlers directly.
int FindHandlerByIndex(DEFCLASS *cls, SYMBOL_HN *mname, unsigned mtype)
{
  int position = FindHandlerNameGroup(cls, mname);
  if (position == -1) return -1;
  for (int i = position; i < (int) cls->handlerCount; i++) {
    HANDLER *hnd = &cls->handlers[cls->handlerOrder[i]];
    if (hnd->name != mname) break;
    if (hnd->type == mtype) return (int) cls->handlerOrder[i];
  }
  return -1;
}

// The pointer leads into the class's array and is valid until that array is next replaced.
HANDLER *FindHandlerByAddress(DEFCLASS *cls, SYMBOL_HN *mname, unsigned mtype)
{
  int index = FindHandlerByIndex(cls, mname, mtype);
  return (index == -1) ? NULL : &cls->handlers[index];
}

void NewSystemHandler(const char *cname, const char *mname, const char *fname, int extraargs)
{
  DEFCLASS *cls = LookupDefclassInScope(cname);
  // A class that is not found in scope is passed over without a message.
  if (cls == NULL) return;
  SYMBOL_HN *message = AddSymbol(mname);
  HANDLER *hnd = InsertHandlerHeader(cls, message, MPRIMARY);
  IncrementSymbolCount(message);
  hnd->system = 1;
  // The extra one is for ?self: "direct-duplicate" with 2 extra arguments gets exactly 3
  // parameters.
  hnd->minParams = hnd->maxParams = (short) (extraargs + 1);
  hnd->localVarCount = 0;
  // The body calls the language function that does the work; a function not
  // registered yet leaves the handler without a body.
  struct FunctionDefinition *body = FindFunction(fname);
  if (body != NULL) {
    hnd->actions = get_struct(expr);
    hnd->actions->type = FUNCTION_CALL;
    hnd->actions->value = body;
    hnd->actions->argList = NULL;
    hnd->actions->nextArg = NULL;
  }
}

const struct systemHandler UserSystemHandlers[USER_SYSTEM_HANDLERS] = {
    {"init", "init-slots", 0},
    {"delete", "delete-instance", 0},
    {"print", "ppinstance", 0},
    {"direct-modify", "(direct-modify)", 1},
    {"message-modify", "(message-modify)", 1},
    {"direct-duplicate", "(direct-duplicate)", 2},
    {"message-duplicate", "(message-duplicate)", 2},
};

// The handlers are added in table order, which becomes their definition order in USER.
void MakeUserSystemHandlers(void)
{
  for (const struct systemHandler &h : UserSystemHandlers)
    NewSystemHandler("USER", h.message, h.function, h.extraArguments);
}

void PrintHandler(const char *logicalName, HANDLER *hnd, int crtn)
{
  // The temporary string lives until the end of the full expression, so its text is valid during
  // the call.
  PrintVORLA(logicalName, HandlerText(hnd).c_str());
  if (crtn) PrintVORLA(logicalName, "\n");
}

// A busy count above zero marks a running handler. One such handler blocks deletion for the whole
// class, because removal moves the others to a new array as well.
int HandlersExecuting(DEFCLASS *cls)
{
  for (unsigned i = 0; i < cls->handlerCount; i++) {
    if (cls->handlers[i].busy > 0) return TRUE;
  }
  return FALSE;
}

// An mtype of -1 means any type, and the name "*" can stand for any name. With indicateMissing
// unset, as in a walk over all classes, a class without handlers counts as success. Refused system
// handlers make the result FALSE, but other handlers already marked are still removed.
int DeleteHandler(DEFCLASS *cls, SYMBOL_HN *mname, int mtype, int indicateMissing)
{
  if (CompiledConstruct(cls)) {
    HandlerDeleteError(ValueToString(cls->header.name));
    return FALSE;
  }
  if (cls->handlerCount == 0) {
    if (!indicateMissing) return TRUE;
    HandlerDeleteError(ValueToString(cls->header.name));
    return FALSE;
  }
  // This has to come before the removal, which frees the arrays and uses the busy counts as
  // scratch space.
  if (HandlersExecuting(cls)) {
    HandlerDeleteError(ValueToString(cls->header.name));
    return FALSE;
  }
  int success = TRUE;
  int wildcard = (strcmp(ValueToString(mname), "*") == 0);
  if (mtype == -1) {
    int found = FALSE;
    for (unsigned type = MAROUND; type <= MAFTER; type++) {
      HANDLER *hnd = FindHandlerByAddress(cls, mname, type);
      if (hnd == NULL) continue;
      found = TRUE;
      if (hnd->system) {
        SystemHandlerError();
        success = FALSE;
      } else {
        hnd->mark = 1;
      }
    }
    // "*" is first looked up as an ordinary name and acts as a wildcard only if no handler is
    // called that. The wildcard passes over system handlers without an error.
    if (!found && wildcard) {
      for (unsigned i = 0; i < cls->handlerCount; i++) {
        if (!cls->handlers[i].system) cls->handlers[i].mark = 1;
      }
    }
  } else {
    HANDLER *hnd = FindHandlerByAddress(cls, mname, (unsigned) mtype);
    if (hnd != NULL) {
      if (hnd->system) {
        if (indicateMissing) SystemHandlerError();
        success = FALSE;
      } else {
        hnd->mark = 1;
      }
    } else if (wildcard) {
      for (unsigned i = 0; i < cls->handlerCount; i++) {
        HANDLER *other = &cls->handlers[i];
        if (!other->system && (other->type == (unsigned) mtype)) other->mark = 1;
      }
    } else {
      if (indicateMissing) HandlerDeleteError(ValueToString(cls->header.name));
      success = FALSE;
    }
  }
  DeallocateMarkedHandlers(cls);
  return success;
}

// Releases what the marked handlers own, then builds smaller arrays from the rest. Callers make
// sure beforehand that no handler of the class is running.
void DeallocateMarkedHandlers(DEFCLASS *cls)
{
  unsigned count = cls->handlerCount;
  unsigned marked = 0;
  for (unsigned i = 0; i < count; i++) {
    HANDLER *hnd = &cls->handlers[i];
    if (hnd->mark) {
      DecrementSymbolCount(hnd->name);
      if (hnd->actions != NULL) {
        // The expression has to be deinstalled while it still exists, so this comes before its
        // memory is returned.
        ExpressionDeinstall(hnd->actions);
        ReturnPackedExpression(hnd->actions);
        hnd->actions = NULL;
      }
      if (hnd->ppForm != NULL) {
        genfree(hnd->ppForm, strlen(hnd->ppForm) + 1);
        hnd->ppForm = NULL;
      }
      marked++;
    } else {
      // No handler runs here, so the busy counts are free to tell each
      // survivor how many deleted handlers precede it.
      hnd->busy = (long) marked;
    }
  }
  // With nothing marked, each busy field was just set to 0, so the class can be left as it is.
  if (marked == 0) return;
  // The pointers become NULL along with the count because GetNextDefmessageHandler tests handlers
  // to see whether the class has any.
  if (marked == count) {
    genfree(cls->handlers, sizeof(HANDLER) * count);
    genfree(cls->handlerOrder, sizeof(unsigned short) * count);
    cls->handlers = NULL;
    cls->handlerOrder = NULL;
    cls->handlerCount = 0;
    return;
  }
  unsigned survivors = count - marked;
  HANDLER *handlers = (HANDLER *) genalloc(sizeof(HANDLER) * survivors);
  unsigned short *order = (unsigned short *) genalloc(sizeof(unsigned short) * survivors);
  unsigned j = 0;
  for (unsigned i = 0; i < count; i++) {
    HANDLER *hnd = &cls->handlers[cls->handlerOrder[i]];
    // An old index drops by the number of deleted handlers before it. With four handlers, index 1
    // marked and the order 2, 0, 1, 3, the shifts for 0, 2 and 3 are 0, 1 and 1, and the new order
    // is 1, 0, 2.
    if (!hnd->mark) order[j++] = (unsigned short) (cls->handlerOrder[i] - hnd->busy);
  }
  j = 0;
  for (unsigned i = 0; i < count; i++) {
    if (cls->handlers[i].mark) continue;
    handlers[j] = cls->handlers[i];
    // The shift is cleared again, or HandlersExecuting would take the handler for a running one.
    handlers[j].busy = 0;
    j++;
  }
  genfree(cls->handlers, sizeof(HANDLER) * count);
  genfree(cls->handlerOrder, sizeof(unsigned short) * count);
  cls->handlers = handlers;
  cls->handlerOrder = order;
  cls->handlerCount = (unsigned short) survivors;
}

// A NULL name means "*" and a NULL type name means any type. With a NULL class the walk goes on
// after a failure, and the result is FALSE if any class failed.
int DeleteHandlersByName(DEFCLASS *cls, SYMBOL_HN *mname, const char *tname)
{
  if (mname == NULL) mname = AddSymbol("*");
  int mtype = -1;
  if (tname != NULL) {
    mtype = (int) HandlerType("undefmessage-handler", tname);
    if (mtype == MERROR) return FALSE;
  }
  if (cls != NULL) return DeleteHandler(cls, mname, mtype, TRUE);
  int success = TRUE;
  for (DEFCLASS *each = GetNextDefclass(NULL); each != NULL; each = GetNextDefclass(each)) {
    if (DeleteHandler(each, mname, mtype, FALSE) == FALSE) success = FALSE;
  }
  return success;
}

const char *GetDefmessageHandlerName(void *cls, unsigned theIndex)
{
  return ValueToString(((DEFCLASS *) cls)->handlers[theIndex - 1].name);
}

const char *GetDefmessageHandlerType(void *cls, unsigned theIndex)
{
  return hndquals[((DEFCLASS *) cls)->handlers[theIndex - 1].type];
}

char *GetDefmessageHandlerPPForm(void *cls, unsigned theIndex)
{
  return ((DEFCLASS *) cls)->handlers[theIndex - 1].ppForm;
}

// Starts with 0 and returns 0 after the last handler. With three handlers the calls give 1, 2, 3
// and then 0.
unsigned GetNextDefmessageHandler(void *cls, unsigned theIndex)
{
  DEFCLASS *theClass = (DEFCLASS *) cls;
  if (theIndex == 0) return (theClass->handlers != NULL) ? 1 : 0;
  if (theIndex == theClass->handlerCount) return 0;
  return theIndex + 1;
}

int GetDefmessageHandlerWatch(void *cls, unsigned theIndex)
{
  return ((DEFCLASS *) cls)->handlers[theIndex - 1].trace;
}

void SetDefmessageHandlerWatch(int newState, void *cls, unsigned theIndex)
{
  ((DEFCLASS *) cls)->handlers[theIndex - 1].trace = newState ? 1 : 0;
}

unsigned FindDefmessageHandler(void *cls, const char *hname, const char *htypestr)
{
  unsigned type = HandlerType("handler-lookup", htypestr);
  if (type == MERROR) return 0;
  SYMBOL_HN *name = FindSymbol(hname);
  // A text that is no symbol yet cannot name a handler, and looking it up this way adds nothing to
  // the symbol table.
  if (name == NULL) return 0;
  int index = FindHandlerByIndex((DEFCLASS *) cls, name, type);
  // Turns the index into one that counts from 1, so that -1 for no match becomes 0.
  return (unsigned) (index + 1);
}

int IsDefmessageHandlerDeletable(void *cls, unsigned theIndex)
{
  DEFCLASS *theClass = (DEFCLASS *) cls;
  if (Bloaded() || theClass->handlers[theIndex - 1].system) return FALSE;
  return HandlersExecuting(theClass) ? FALSE : TRUE;
}

// Index 0 means all: every handler name of the class, or of each class in the walk if cls is NULL
// too. An index without a class is refused, since it identifies nothing on its own.
int UndefmessageHandler(void *cls, unsigned theIndex)
{
  if (Bloaded()) {
    PrintErrorMessage("MSGCOM", 3, FALSE, "Unable to delete message-handlers.\n");
    return FALSE;
  }
  if (cls == NULL) {
    if (theIndex != 0) {
      PrintErrorMessage("MSGCOM", 1, FALSE, "Incomplete message-handler specification for deletion.\n");
      return FALSE;
    }
    return DeleteHandlersByName(NULL, NULL, NULL);
  }
  DEFCLASS *theClass = (DEFCLASS *) cls;
  if (theIndex == 0) return DeleteHandlersByName(theClass, NULL, NULL);
  if (HandlersExecuting(theClass)) {
    HandlerDeleteError(ValueToString(theClass->header.name));
    return FALSE;
  }
  theClass->handlers[theIndex - 1].mark = 1;
  DeallocateMarkedHandlers(theClass);
  return TRUE;
}

// ?self and the message's arguments are the parameter array in force only
// while a message is current and no deffunction or method that a handler
// called has pushed an array of its own: every message array, and only a
// message array, is pushed with the handlers' unbound-variable reporter.
int HandlerParametersCurrent(void)
{
  return ((CurrentMessageName != NULL) && (UnboundVariableReporter == UnboundHandlerErr)) ? TRUE : FALSE;
}

// With insp set, ?self has to be an instance; without it, other values are accepted too. Each
// failed check prints its message and sets the evaluation error, so the caller just has to stop.
int CheckCurrentMessage(const char *func, int insp)
{
  if (!HandlerParametersCurrent()) {
    PrintErrorMessage("MSGFUN", 4, FALSE, "%s may only be called from within message-handlers.\n",
                      func);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  // Argument 0 is ?self. It may be read only after the test above has shown that the message's
  // parameter array is in force.
  DATA_OBJECT *self = GetNthMessageArgument(0);
  if (insp && (GetpType(self) != INSTANCE_ADDRESS)) {
    PrintErrorMessage("MSGFUN", 5, FALSE, "%s operates only on instances.\n", func);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  // This holds whatever insp says: an instance already marked as garbage is refused.
  if ((GetpType(self) == INSTANCE_ADDRESS) && ((INSTANCE_RECORD *) GetpValue(self))->garbage) {
    StaleInstanceAddress(func);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  return TRUE;
}

void UnboundHandlerErr(void)
{
  PrintVORLA(WERROR, "message-handler ");
  // Without a current handler there is no name to print, so the line is just ended.
  if (CurrentCore != NULL) {
    PrintHandler(WERROR, CurrentCore->hnd, TRUE);
  } else {
    PrintVORLA(WERROR, "\n");
  }
}

void PrintNoHandlerError(const char *msg)
{
  PrintErrorMessage("MSGFUN", 1, FALSE, "No applicable primary message-handlers found for %s.\n",
                    msg);
}

void SlotVisibilityViolationError(SLOT_DESC *sd, DEFCLASS *theDefclass)
{
  std::string owner = ClassNameText(sd->owner);
  // The name of the owner is held in a local string, while that of the other class is a temporary
  // that lasts until the call returns; both texts are valid while the message is printed.
  PrintErrorMessage("MSGFUN", 6, FALSE,
                    "Private slot %s of class %s cannot be accessed directly\n   by handlers attached to class %s\n",
                    ValueToString(sd->slotName->name), owner.c_str(), ClassNameText(theDefclass).c_str());
}

void HandlerDeleteError(const char *cname)
{
  PrintErrorMessage("MSGFUN", 8, FALSE, "Unable to delete message-handler(s) from class %s.\n",
                    cname);
}

}  // extern "C"

// The type number indexes hndquals, so a handler's text reads like "init primary in class USER".
std::string HandlerText(HANDLER *hnd)
{
  return std::string(ValueToString(hnd->name)) + " " + hndquals[hnd->type] + " in class " +
         ClassNameText(hnd->cls);
}
