/*
 * utility.cpp: the hook lists (one ordering rule for every registry of
 * named callbacks), the periodic cleanup that collects ephemeral atoms and
 * multifields, and growable strings. Owns the cleanup and periodic lists
 * and the collection thresholds.
 */
#include "utility.h"

#include <string.h>

#include "evaluatn.h"
#include "memory.h"
#include "multifld.h"
#include "symbol.h"

#define COUNT_INCREMENT 1000UL
#define SIZE_INCREMENT 10240UL

unsigned long CurrentEphemeralCountMax = COUNT_INCREMENT;
unsigned long CurrentEphemeralSizeMax = SIZE_INCREMENT;

namespace {

struct callFunctionItem *ListOfCleanupFunctions = NULL;
struct callFunctionItem *ListOfPeriodicFunctions = NULL;

/* Evaluation depth at the end of the previous collection. */
int LastEvaluationDepth = -1;

/* Halts raised by periodic functions so far. */
unsigned long PeriodicHaltCount = 0;

void CallFunctionList(struct callFunctionItem *list)
{
  /* The next entry is taken first so that a hook may remove itself. */
  while (list != NULL) {
    struct callFunctionItem *next = list->next;
    (*list->function)();
    list = next;
  }
}

/* Grows a buffer to newSize, keeping its text. NULL only when the memory
   manager's out-of-memory function lets the allocation fail. */
char *GrowBuffer(char *buffer, size_t oldSize, size_t newSize)
{
  return (char *) genrealloc(buffer, oldSize, newSize);
}

} // namespace

extern "C" {

/* The halt flag is clear while the periodic functions run, so that one
   raised by them is seen even when it was already set. */
void CallPeriodicFunctions(void)
{
  int halted = HaltExecution;
  HaltExecution = FALSE;
  CallFunctionList(ListOfPeriodicFunctions);
  if (HaltExecution) PeriodicHaltCount++;
  if (halted) HaltExecution = TRUE;
}

unsigned long GetPeriodicHaltCount(void)
{
  return PeriodicHaltCount;
}

int InputHaltRaised(size_t bytes)
{
  /* About a millisecond of reading from a fast device. */
  static const size_t Interval = 65536;
  static size_t unchecked = 0;
  unchecked += bytes;
  if (unchecked < Interval) return FALSE;
  unchecked = 0;
  unsigned long before = PeriodicHaltCount;
  CallPeriodicFunctions();
  return (PeriodicHaltCount != before) ? TRUE : FALSE;
}

void PeriodicCleanup(int cleanupAllDepths, int useHeuristics)
{
  CallPeriodicFunctions();

  if (CurrentEvaluationDepth < LastEvaluationDepth) {
    LastEvaluationDepth = CurrentEvaluationDepth;
    CurrentEphemeralCountMax = COUNT_INCREMENT;
    CurrentEphemeralSizeMax = SIZE_INCREMENT;
  }

  if (useHeuristics && (EphemeralItemCount < CurrentEphemeralCountMax) &&
      (EphemeralItemSize < CurrentEphemeralSizeMax)) {
    return;
  }

  /* At depth -1 every ephemeral value with no references qualifies. */
  int savedDepth = CurrentEvaluationDepth;
  if (cleanupAllDepths) CurrentEvaluationDepth = -1;

  FlushMultifields();
  CallFunctionList(ListOfCleanupFunctions);
  RemoveEphemeralAtoms();

  if (cleanupAllDepths) CurrentEvaluationDepth = savedDepth;

  if (EphemeralItemCount + COUNT_INCREMENT > CurrentEphemeralCountMax) {
    CurrentEphemeralCountMax = EphemeralItemCount + COUNT_INCREMENT;
  }
  if (EphemeralItemSize + SIZE_INCREMENT > CurrentEphemeralSizeMax) {
    CurrentEphemeralSizeMax = EphemeralItemSize + SIZE_INCREMENT;
  }

  LastEvaluationDepth = CurrentEvaluationDepth;
}

int AddCleanupFunction(const char *name, void (*theFunction)(void), int priority)
{
  ListOfCleanupFunctions = AddFunctionToCallList(name, priority, theFunction,
                                                 ListOfCleanupFunctions);
  return TRUE;
}

int AddPeriodicFunction(const char *name, void (*theFunction)(void), int priority)
{
  ListOfPeriodicFunctions = AddFunctionToCallList(name, priority, theFunction,
                                                  ListOfPeriodicFunctions);
  return TRUE;
}

int RemoveCleanupFunction(const char *name)
{
  int found;
  ListOfCleanupFunctions = RemoveFunctionFromCallList(name, ListOfCleanupFunctions, &found);
  return found;
}

int RemovePeriodicFunction(const char *name)
{
  int found;
  ListOfPeriodicFunctions = RemoveFunctionFromCallList(name, ListOfPeriodicFunctions, &found);
  return found;
}

struct callFunctionItem *AddFunctionToCallList(const char *name, int priority,
                                               void (*theFunction)(void),
                                               struct callFunctionItem *head)
{
  struct callFunctionItem *newPtr = get_struct(callFunctionItem);
  newPtr->name = name;
  newPtr->function = theFunction;
  newPtr->priority = priority;

  /* Pass every entry of higher priority: among equals the newest runs first. */
  struct callFunctionItem *lastPtr = NULL;
  struct callFunctionItem *currentPtr = head;
  while ((currentPtr != NULL) && (priority < currentPtr->priority)) {
    lastPtr = currentPtr;
    currentPtr = currentPtr->next;
  }

  newPtr->next = currentPtr;
  if (lastPtr == NULL) return newPtr;
  lastPtr->next = newPtr;
  return head;
}

struct callFunctionItem *RemoveFunctionFromCallList(const char *name,
                                                    struct callFunctionItem *head,
                                                    int *found)
{
  *found = FALSE;
  struct callFunctionItem *lastPtr = NULL;
  for (struct callFunctionItem *currentPtr = head; currentPtr != NULL;
       lastPtr = currentPtr, currentPtr = currentPtr->next) {
    if (strcmp(name, currentPtr->name) != 0) continue;
    *found = TRUE;
    if (lastPtr == NULL) head = currentPtr->next;
    else lastPtr->next = currentPtr->next;
    rtn_struct(callFunctionItem, currentPtr);
    break;
  }
  return head;
}

static const size_t LongBufferSize = 4096;

char *ExpandStringWithChar(int inchar, char *str, size_t *pos, size_t *max, size_t newSize)
{
  /* Room is needed for the character and the terminator. */
  if ((str == NULL) || (*pos + 1 >= *max)) {
    if (newSize < *pos + 2) newSize = *pos + 2;
    /* Callers ask for a fixed step (80 characters); once a buffer is long,
       grow it by half instead so that a long text is not copied over and
       over. */
    if ((str != NULL) && (*max >= LongBufferSize) && (newSize < *max + *max / 2))
      newSize = *max + *max / 2;
    char *grown = GrowBuffer(str, (str == NULL) ? 0 : *max, newSize);
    if (grown == NULL) return str;
    str = grown;
    *max = newSize;
  }

  if (inchar == '\b') {
    if (*pos > 0) (*pos)--;
  } else {
    str[*pos] = (char) inchar;
    (*pos)++;
  }
  str[*pos] = '\0';
  return str;
}

char *AppendToString(const char *appendStr, char *oldStr, size_t *oldPos, size_t *oldMax)
{
  size_t length = strlen(appendStr);
  size_t needed = length + *oldPos + 1;

  if ((oldStr == NULL) || (needed > *oldMax)) {
    oldStr = GrowBuffer(oldStr, (oldStr == NULL) ? 0 : *oldMax, needed);
    if (oldStr == NULL) return NULL;
    *oldMax = needed;
  }

  memcpy(oldStr + *oldPos, appendStr, length + 1);
  *oldPos += length;
  return oldStr;
}

char *AppendNToString(const char *appendStr, char *oldStr, size_t length,
                      size_t *oldPos, size_t *oldMax)
{
  if (length == 0) return oldStr;

  /* The piece ends at its own terminator when it has one: no bytes past the
     end of the text are read and no NUL lands inside the result. */
  size_t pieceLength = strnlen(appendStr, length);
  size_t needed = *oldPos + pieceLength + 1;

  if ((oldStr == NULL) || (needed > *oldMax)) {
    oldStr = GrowBuffer(oldStr, (oldStr == NULL) ? 0 : *oldMax, needed);
    if (oldStr == NULL) return NULL;
    *oldMax = needed;
  }

  memcpy(oldStr + *oldPos, appendStr, pieceLength);
  *oldPos += pieceLength;
  oldStr[*oldPos] = '\0';
  return oldStr;
}

char *AppendStrings(const char *str1, const char *str2)
{
  size_t pos = 0, max = 0;
  char *buffer = AppendToString(str1, NULL, &pos, &max);
  if (buffer != NULL) buffer = AppendToString(str2, buffer, &pos, &max);
  if (buffer == NULL) return NULL;

  SYMBOL_HN *result = AddSymbol(buffer);
  rm(buffer, max);
  return ValueToString(result);
}

char *StringPrintForm(const char *str)
{
  /* Built byte by byte rather than through ExpandStringWithChar, which
     would take a backspace inside the text as an edit. */
  size_t length = 2;
  for (const char *p = str; *p != '\0'; p++) length += ((*p == '"') || (*p == '\\')) ? 2 : 1;

  size_t size = length + 1;
  char *buffer = (char *) gm2(size);
  size_t pos = 0;
  buffer[pos++] = '"';
  for (const char *p = str; *p != '\0'; p++) {
    if ((*p == '"') || (*p == '\\')) buffer[pos++] = '\\';
    buffer[pos++] = *p;
  }
  buffer[pos++] = '"';
  buffer[pos] = '\0';

  SYMBOL_HN *result = AddSymbol(buffer);
  rm(buffer, size);
  return ValueToString(result);
}

} // extern "C"
