/*
 * watch.h: named trace switches. Each subsystem that traces registers its
 * items here with a pointer to its own switch; watch, unwatch and
 * list-watch-items turn them on and off by name, all at once, or for single
 * constructs through the item's access routine.
 */
#ifndef VORLA_WATCH_H
#define VORLA_WATCH_H

#include "setup.h"

VORLA_BEGIN_C

struct expr;

/* Sets the watch state of the constructs named by the argument expressions,
   or of all the item's constructs when there are none; FALSE on a bad name. */
typedef int (*WATCH_ACCESS_FUNCTION)(int code, int newState, struct expr *argExprs);
/* Lists the watch state of the named (or all) constructs; FALSE on a bad name. */
typedef int (*WATCH_PRINT_FUNCTION)(const char *logicalName, int code, struct expr *argExprs);

struct watchItem {
  const char *name;
  int *flag;
  int code;
  int priority;
  WATCH_ACCESS_FUNCTION accessFunction;
  WATCH_PRINT_FUNCTION printFunction;
  struct watchItem *next;
};

int AddWatchItem(const char *name, int code, int *flag, int priority,
                 WATCH_ACCESS_FUNCTION accessFunction, WATCH_PRINT_FUNCTION printFunction);
int SetWatchItem(const char *itemName, int newState, struct expr *argExprs);
int GetWatchItem(const char *itemName);
const char *GetNthWatchName(int whichItem);
int GetNthWatchValue(int whichItem);
int Watch(const char *itemName);
int Unwatch(const char *itemName);

void WatchCommand(void);
void UnwatchCommand(void);
void ListWatchItemsCommand(void);
void WatchFunctionDefinitions(void);

VORLA_END_C

#endif
