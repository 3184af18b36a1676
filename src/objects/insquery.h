/*
 * insquery.h: instance-set queries. A query looks for combinations of
 * instances, one per member variable, that satisfy a query expression, and
 * answers whether one exists, returns them, or runs an action for them.
 * Queries nest: the running searches form a stack.
 */
#ifndef VORLA_INSQUERY_H
#define VORLA_INSQUERY_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;
struct expr;

struct querySolution {
  INSTANCE_RECORD **instances;
  struct querySolution *next;
};
typedef struct querySolution QUERY_SOLUTION;

struct querySearchCore {
  INSTANCE_RECORD **solutions;
  struct expr *query;
  struct expr *action;
  QUERY_SOLUTION *firstSolution;
  QUERY_SOLUTION *lastSolution;
  unsigned short solutionSize;
  /* Full width: an all-solutions search may store any number. */
  long solutionCount;
  struct dataObject *result;
};
typedef struct querySearchCore QUERY_SEARCH_CORE;

struct queryClassEntry {
  DEFCLASS *queryClass;
  struct defmodule *module;
  struct queryClassEntry *nextClass;
  struct queryClassEntry *nextMember;
};
typedef struct queryClassEntry QUERY_CLASS_ENTRY;

struct queryStackEntry {
  QUERY_SEARCH_CORE *core;
  struct queryStackEntry *next;
};
typedef struct queryStackEntry QUERY_STACK;

extern SYMBOL_HN *QUERY_DELIMETER_SYMBOL;
extern QUERY_SEARCH_CORE *ActiveQuery;
extern QUERY_STACK *QueryStack;
extern short QueryAbort;

void SetupQuery(void);
void *GetQueryInstance(void);
void GetQueryInstanceSlot(struct dataObject *result);
int AnyInstances(void);
void QueryFindInstance(struct dataObject *result);
void QueryFindAllInstances(struct dataObject *result);
void QueryDoForInstance(struct dataObject *result);
void QueryDoForAllInstances(struct dataObject *result);
void DelayedQueryDoForAllInstances(struct dataObject *result);

/* The special parsers (insqypsr.cpp). */
struct expr *ParseQueryNoAction(struct expr *top, const char *readSource);
struct expr *ParseQueryAction(struct expr *top, const char *readSource);

VORLA_END_C

#endif
