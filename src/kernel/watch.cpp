/*
 * watch.cpp: the registry of watch items, ordered highest priority first,
 * the watch, unwatch and list-watch-items commands, and the "wtrace" router
 * that swallows trace output while clear runs.
 */
#include "watch.h"

#include <string.h>

#include "argacces.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "prioritylist.h"
#include "router.h"
#include "symbol.h"

namespace {

// Linked through next and kept in priority order by AddWatchItem, so walks for "all", for listing
// and by position all see the same order.
struct watchItem *ListOfWatchItems = NULL;

struct watchItem *FindWatchItem(const char *itemName)
{
  for (struct watchItem *item = ListOfWatchItems; item != NULL; item = item->next) {
    if (strcmp(item->name, itemName) == 0) return item;
  }
  return NULL;
}

struct watchItem *NthWatchItem(int whichItem)
{
  // Positions count from 1. With three items, 3 takes two steps to the last one, while 4 takes a
  // third step onto NULL, which the callers must test for.
  if (whichItem < 1) return NULL;
  struct watchItem *item = ListOfWatchItems;
  for (int i = 1; (item != NULL) && (i < whichItem); i++) item = item->next;
  return item;
}

/* Sets one item: its own switch only when no constructs are named, then its
   access routine for the named (or all) constructs. */
int SetOneItem(struct watchItem *item, int newState, struct expr *argExprs)
{
  if (argExprs == NULL) *item->flag = newState;
  // An item without an access routine has nothing more to do and succeeds. A routine that returns
  // FALSE raises the evaluation error here, so callers need not raise it again.
  if ((item->accessFunction != NULL) &&
      ((*item->accessFunction)(item->code, newState, argExprs) == FALSE)) {
    SetEvaluationError(TRUE);
    return FALSE;
  }
  return TRUE;
}

void PrintItemState(const char *logicalName, struct watchItem *item)
{
  PrintVORLA(logicalName, item->name);
  PrintVORLA(logicalName, (*item->flag) ? " = on\n" : " = off\n");
}

/* Shared body of watch and unwatch. */
void WatchOrUnwatch(const char *functionName, int newState)
{
  DATA_OBJECT theValue;
  if (ArgTypeCheck(functionName, 1, SYMBOL, &theValue) == FALSE) return;
  const char *itemName = DOToString(theValue);
  // "all" is handled as a word of its own and never looked up, so item stays NULL for it.
  bool all = (strcmp(itemName, "all") == 0);
  struct watchItem *item = all ? NULL : FindWatchItem(itemName);
  if (!all && (item == NULL)) {
    SetEvaluationError(TRUE);
    ExpectedTypeError1(functionName, 1, "watchable symbol");
    return;
  }
  // The first argument is known to exist once ArgTypeCheck has passed; what follows it is the list
  // of construct names, or NULL when there are none.
  struct expr *argExprs = CurrentExpression->argList->nextArg;
  // The test of all must come first, because item is NULL in that case and may not be
  // dereferenced. Construct names make sense only for a single item that has an access routine to
  // take them.
  if ((argExprs != NULL) && (all || (item->accessFunction == NULL))) {
    SetEvaluationError(TRUE);
    ExpectedCountError(functionName, EXACTLY, 1);
    return;
  }
  // The result can be dropped: the name and state are already known to be valid, so the one
  // failure left is a refusing access routine, for which SetOneItem sets the error.
  SetWatchItem(itemName, newState, argExprs);
}

int WtraceQuery(const char *logicalName) { return strcmp(logicalName, WTRACE) == 0; }

// Reports the text as handled without writing it anywhere.
int WtracePrint(const char *, const char *) { return TRUE; }

}  // namespace

// Returns FALSE for a missing name or flag and for a name already registered. The name and flag
// are kept as pointers, not copied, so both must outlive the item; the flag stays the owner's
// variable, which watch and unwatch write directly.
int AddWatchItem(const char *name, int code, int *flag, int priority,
                 WATCH_ACCESS_FUNCTION accessFunction, WATCH_PRINT_FUNCTION printFunction)
{
  if ((name == NULL) || (flag == NULL) || (FindWatchItem(name) != NULL)) return FALSE;

  struct watchItem *item = get_struct(watchItem);
  item->name = name;
  item->flag = flag;
  item->code = code;
  item->priority = priority;
  item->accessFunction = accessFunction;
  item->printFunction = printFunction;

  /* After every item of higher priority, before those of equal or lower. */
  InsertByPriority(&ListOfWatchItems, item);
  return TRUE;
}

int SetWatchItem(const char *itemName, int newState, struct expr *argExprs)
{
  if ((newState != 0) && (newState != 1)) return FALSE;
  if (itemName == NULL) return FALSE;

  if (strcmp(itemName, "all") == 0) {
    // Stops at the first refusal: items earlier in the list keep the new state and later ones are
    // left untouched.
    for (struct watchItem *item = ListOfWatchItems; item != NULL; item = item->next) {
      if (SetOneItem(item, newState, argExprs) == FALSE) return FALSE;
    }
    return TRUE;
  }

  struct watchItem *item = FindWatchItem(itemName);
  if (item == NULL) return FALSE;
  return SetOneItem(item, newState, argExprs);
}

int GetWatchItem(const char *itemName)
{
  struct watchItem *item = (itemName != NULL) ? FindWatchItem(itemName) : NULL;
  // -1 marks an unknown name, since 0 already means a known item that is off.
  return (item != NULL) ? *item->flag : -1;
}

const char *GetNthWatchName(int whichItem)
{
  struct watchItem *item = NthWatchItem(whichItem);
  return (item != NULL) ? item->name : NULL;
}

int GetNthWatchValue(int whichItem)
{
  struct watchItem *item = NthWatchItem(whichItem);
  return (item != NULL) ? *item->flag : -1;
}

int Watch(const char *itemName) { return SetWatchItem(itemName, 1, NULL); }

int Unwatch(const char *itemName) { return SetWatchItem(itemName, 0, NULL); }

void WatchCommand(void) { WatchOrUnwatch("watch", 1); }

void UnwatchCommand(void) { WatchOrUnwatch("unwatch", 0); }

void ListWatchItemsCommand(void)
{
  if (CurrentExpression->argList == NULL) {
    for (struct watchItem *item = ListOfWatchItems; item != NULL; item = item->next)
      PrintItemState(WDISPLAY, item);
    return;
  }

  DATA_OBJECT theValue;
  // The argument may be of any type at this point; anything but a symbol naming an item gets the
  // type error below.
  if (RtnUnknown(1, &theValue) == NULL) return;
  struct watchItem *item =
      (GetType(theValue) == SYMBOL) ? FindWatchItem(DOToString(theValue)) : NULL;
  if (item == NULL) {
    SetEvaluationError(TRUE);
    ExpectedTypeError1("list-watch-items", 1, "watchable symbol");
    return;
  }

  struct expr *argExprs = CurrentExpression->argList->nextArg;
  if ((item->printFunction == NULL) && (argExprs != NULL)) {
    SetEvaluationError(TRUE);
    ExpectedCountError("list-watch-items", EXACTLY, 1);
    return;
  }
  PrintItemState(WDISPLAY, item);
  // The print routine also runs when no constructs are named, with argExprs NULL, after the line
  // for the item's own switch.
  if ((item->printFunction != NULL) &&
      ((*item->printFunction)(WDISPLAY, item->code, argExprs) == FALSE))
    SetEvaluationError(TRUE);
}

void WatchFunctionDefinitions(void)
{
  DefineFunction2("watch", 'v', PTIF WatchCommand, "WatchCommand", "1**w");
  DefineFunction2("unwatch", 'v', PTIF UnwatchCommand, "UnwatchCommand", "1**w");
  DefineFunction2("list-watch-items", 'v', PTIF ListWatchItemsCommand, "ListWatchItemsCommand", "0**w");

  // Registered but left inactive, so trace output is not swallowed until the router is activated.
  AddRouter("wtrace", 1000, WtraceQuery, WtracePrint, NULL, NULL, NULL);
  DeactivateRouter("wtrace");
}
