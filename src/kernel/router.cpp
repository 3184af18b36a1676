/*
 * router.cpp: the router registry and dispatch of output, input and
 * push-back by logical name, the fast-load and fast-save streams, the
 * orderly exit and the exit function. The "fileio" and "string" routers
 * live in filertr.cpp and strngrtr.cpp.
 */
#include "router.h"

#include <string.h>

#include "argacces.h"
#include "extnfunc.h"
#include "filertr.h"
#include "memory.h"
#include "prioritylist.h"
#include "prntutil.h"
#include "strngrtr.h"
#include "sysdep.h"
#include "utility.h"

// Keeps routers in one priority-ordered list and hands each print, read or push-back to the first
// active router that has the needed routine and whose query accepts the logical name. While a
// fast-load or fast-save stream is set, its name goes straight to that stream and the list is not
// searched. Exit walks the same list, calling the routines of active routers before the program
// ends, unless one of them cancels it through a shared flag.
const char FastLoadName[] = "*fast-load*";
const char FastSaveName[] = "*fast-save*";

namespace {

struct router *ListOfRouters = NULL;
FILE *FastLoadFilePtr = NULL;
FILE *FastSaveFilePtr = NULL;
// Cleared when ExitVORLA starts, set by AbortExit, and read once the exit routines have run.
int Abort = FALSE;

// Dispatchers test for their own routine before calling this, so a router lacking it is passed
// over without its query being run.
inline bool Accepts(struct router *r, const char *logicalName)
{
  return r->active && (r->query != NULL) && ((*r->query)(logicalName) == TRUE);
}

inline bool IsFastLoad(const char *logicalName)
{
  return (FastLoadFilePtr != NULL) && (logicalName == FastLoadName);
}

inline bool IsFastSave(const char *logicalName)
{
  return (FastSaveFilePtr != NULL) && (logicalName == FastSaveName);
}

struct router *FindRouter(const char *routerName)
{
  for (struct router *r = ListOfRouters; r != NULL; r = r->next) {
    if (strcmp(r->name, routerName) == 0) return r;
  }
  return NULL;
}

} // namespace

extern "C" {

void InitializeDefaultRouters(void)
{
  DefineFunction2("exit", 'v', PTIF ExitCommand, "ExitCommand", "00");
  InitializeFileRouter();
  InitializeStringRouter();
}

// Adding priority 20 to a list of 40, 20, 10 gives 40, new 20, old 20, 10, so the newest of equals
// is asked first. Names are not checked for duplicates.
int AddRouter(const char *routerName, int priority,
              int (*queryFunction)(const char *),
              int (*printFunction)(const char *, const char *),
              int (*getcFunction)(const char *),
              int (*ungetcFunction)(int, const char *),
              int (*exitFunction)(int))
{
  struct router *newPtr = get_struct(router);
  // Only the pointer is kept, so the caller's text must last as long as the router.
  newPtr->name = routerName;
  newPtr->active = TRUE;
  newPtr->priority = priority;
  newPtr->query = queryFunction;
  newPtr->print = printFunction;
  newPtr->exit = exitFunction;
  newPtr->getc = getcFunction;
  newPtr->ungetc = ungetcFunction;

  /* A new router goes before every router of equal or lower priority. */
  InsertByPriority(&ListOfRouters, newPtr);
  return TRUE;
}

// Removes the first router of that name; a later one with the same name stays listed.
int DeleteRouter(const char *routerName)
{
  struct router *lastPtr = NULL;
  for (struct router *r = ListOfRouters; r != NULL; lastPtr = r, r = r->next) {
    if (strcmp(r->name, routerName) != 0) continue;
    if (lastPtr == NULL) ListOfRouters = r->next;
    else lastPtr->next = r->next;
    rtn_struct(router, r);
    return TRUE;
  }
  return FALSE;
}

int ActivateRouter(const char *routerName)
{
  struct router *r = FindRouter(routerName);
  if (r == NULL) return FALSE;
  r->active = TRUE;
  return TRUE;
}

int DeactivateRouter(const char *routerName)
{
  struct router *r = FindRouter(routerName);
  if (r == NULL) return FALSE;
  r->active = FALSE;
  return TRUE;
}

// Asks the list alone: the stream shortcuts are not considered, and TRUE does not promise that the
// accepting router has a print or getc routine.
int QueryRouters(const char *logicalName)
{
  for (struct router *r = ListOfRouters; r != NULL; r = r->next) {
    if (Accepts(r, logicalName)) return TRUE;
  }
  return FALSE;
}

// Returns 2 for the fast-save stream, 1 when a router took the text, and 0 when nothing did.
int PrintVORLA(const char *logicalName, const char *str)
{
  if ((logicalName == NULL) || (str == NULL)) return 0;

  if (IsFastSave(logicalName)) {
    fputs(str, FastSaveFilePtr);
    return 2;
  }

  for (struct router *r = ListOfRouters; r != NULL; r = r->next) {
    if ((r->print != NULL) && Accepts(r, logicalName)) {
      (*r->print)(logicalName, str);
      return 1;
    }
  }

  /* An unroutable "werror" is dropped: this ends the recursion of an error
     about an error. */
  if (strcmp(logicalName, WERROR) != 0) UnrecognizedRouterMessage(logicalName);
  return 0;
}

int GetcVORLA(const char *logicalName)
{
  int inchar;

  if (logicalName == NULL) return -1;

  if (IsFastLoad(logicalName)) return ReadFastLoadChar(FastLoadFilePtr);

  for (struct router *r = ListOfRouters; r != NULL; r = r->next) {
    if ((r->getc != NULL) && Accepts(r, logicalName)) {
      inchar = (*r->getc)(logicalName);
      // Callers see newlines only; a router that delivers a carriage return and then a newline
      // therefore yields two newlines.
      return (inchar == '\r') ? '\n' : inchar;
    }
  }

  UnrecognizedRouterMessage(logicalName);
  return -1;
}

int UngetcVORLA(int ch, const char *logicalName)
{
  if (logicalName == NULL) return -1;

  if (IsFastLoad(logicalName)) return ungetc(ch, FastLoadFilePtr);

  for (struct router *r = ListOfRouters; r != NULL; r = r->next) {
    if ((r->ungetc != NULL) && Accepts(r, logicalName)) {
      return (*r->ungetc)(ch, logicalName);
    }
  }

  UnrecognizedRouterMessage(logicalName);
  return -1;
}

// Clearing the flag first means an AbortExit made before this call has no effect. One made by an
// exit routine does not stop the loop: the remaining routines still run, and then control returns
// to the caller.
void ExitVORLA(int status)
{
  Abort = FALSE;

  /* The next router is taken before the call: an exit routine may delete
     its own router. */
  struct router *r = ListOfRouters;
  while (r != NULL) {
    struct router *next = r->next;
    if ((r->active == TRUE) && (r->exit != NULL)) (*r->exit)(status);
    r = next;
  }

  if (Abort) return;
  genexit(status);
}

void AbortExit(void)
{
  Abort = TRUE;
}

void ExitCommand(void)
{
  if (ArgCountCheck("exit", EXACTLY, 0) == -1) return;
  ExitVORLA(-1);
}

void SetFastLoad(FILE *stream)
{
  // The former stream is neither closed nor remembered here, so the caller keeps charge of it.
  // NULL turns the shortcut off.
  FastLoadFilePtr = stream;
}

FILE *GetFastLoad(void)
{
  return FastLoadFilePtr;
}

void SetFastSave(FILE *stream)
{
  FastSaveFilePtr = stream;
}

FILE *GetFastSave(void)
{
  return FastSaveFilePtr;
}

void UnrecognizedRouterMessage(const char *logicalName)
{
  PrintErrorMessage("ROUTER", 1, FALSE, "Logical name %s was not recognized by any routers\n", logicalName);
}

} // extern "C"
