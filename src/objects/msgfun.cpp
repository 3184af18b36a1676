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
#include "classini.h"
#include "extnfunc.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"

extern "C" {

const char *hndquals[4] = {"around", "before", "primary", "after"};

unsigned HandlerType(const char *func, const char *str)
{
  for (unsigned i = MAROUND; i <= MAFTER; i++) {
    if (strcmp(str, hndquals[i]) == 0) return i;
  }
  PrintErrorID("MSGFUN", 7, FALSE);
  PrintVORLA(WERROR, "Unrecognized message-handler type in ");
  PrintVORLA(WERROR, func);
  PrintVORLA(WERROR, ".\n");
  return MERROR;
}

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
    if (!placed && ((other->bucket > mname->bucket) || (other == mname))) {
      order[j++] = (unsigned short) count;
      placed = TRUE;
    }
    order[j++] = cls->handlerOrder[i];
  }
  if (!placed) order[j] = (unsigned short) count;

  HANDLER *hnd = &handlers[count];
  memset(hnd, 0, sizeof(HANDLER));
  hnd->type = (unsigned) mtype;
  hnd->trace = WatchHandlers ? 1 : 0;
  hnd->name = mname;
  hnd->cls = cls;

  if (count != 0) {
    genfree(cls->handlers, sizeof(HANDLER) * count);
    genfree(cls->handlerOrder, sizeof(unsigned short) * count);
  }
  cls->handlers = handlers;
  cls->handlerOrder = order;
  cls->handlerCount = (unsigned short) (count + 1);
  return hnd;
}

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

HANDLER *FindHandlerByAddress(DEFCLASS *cls, SYMBOL_HN *mname, unsigned mtype)
{
  int index = FindHandlerByIndex(cls, mname, mtype);
  return (index == -1) ? NULL : &cls->handlers[index];
}

void NewSystemHandler(const char *cname, const char *mname, const char *fname, int extraargs)
{
  DEFCLASS *cls = LookupDefclassInScope(cname);
  if (cls == NULL) return;
  SYMBOL_HN *message = AddSymbol(mname);
  HANDLER *hnd = InsertHandlerHeader(cls, message, MPRIMARY);
  IncrementSymbolCount(message);
  hnd->system = 1;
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

void MakeUserSystemHandlers(void)
{
  NewSystemHandler("USER", "init", "init-slots", 0);
  NewSystemHandler("USER", "delete", "delete-instance", 0);
  NewSystemHandler("USER", "print", "ppinstance", 0);
  NewSystemHandler("USER", "direct-modify", "(direct-modify)", 1);
  NewSystemHandler("USER", "message-modify", "(message-modify)", 1);
  NewSystemHandler("USER", "direct-duplicate", "(direct-duplicate)", 2);
  NewSystemHandler("USER", "message-duplicate", "(message-duplicate)", 2);
}

void PrintHandler(const char *logicalName, HANDLER *hnd, int crtn)
{
  PrintVORLA(logicalName, ValueToString(hnd->name));
  PrintVORLA(logicalName, " ");
  PrintVORLA(logicalName, hndquals[hnd->type]);
  PrintVORLA(logicalName, " in class ");
  PrintClassName(logicalName, hnd->cls, crtn);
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

unsigned GetNextDefmessageHandler(void *cls, unsigned theIndex)
{
  DEFCLASS *theClass = (DEFCLASS *) cls;
  if (theIndex == 0) return (theClass->handlers != NULL) ? 1 : 0;
  if (theIndex == theClass->handlerCount) return 0;
  return theIndex + 1;
}

}  // extern "C"
