/*
 * utility.h: the priority-ordered hook lists every registry of named
 * callbacks is built on, the periodic cleanup that decides when ephemeral
 * atoms and multifields are collected, and growable strings.
 */
#ifndef VORLA_UTILITY_H
#define VORLA_UTILITY_H

#include "setup.h"

VORLA_BEGIN_C

/* One entry of a hook list. The list is ordered highest priority first; a
   new entry goes before older entries of equal priority. The routine takes
   no arguments unless the list's owner says otherwise (owners cast). */
struct callFunctionItem {
  const char *name;
  void (*function)(void);
  int priority;
  struct callFunctionItem *next;
};

/* Collection thresholds compared with the pending ephemeral items. */
extern unsigned long CurrentEphemeralCountMax;
extern unsigned long CurrentEphemeralSizeMax;

void PeriodicCleanup(int cleanupAllDepths, int useHeuristics);

/* Calls every periodic function, as PeriodicCleanup does first, without
   collecting anything: work that reads no evaluation results (the
   construct loader between constructs) gives the front end its chance to
   run this way. */
void CallPeriodicFunctions(void);
/* How many times a periodic function has raised the halt flag. The front
   end halts from there (an interrupt, its halt command), so a change of
   this count tells a halt asked for by the user from one raised by an
   error. */
unsigned long GetPeriodicHaltCount(void);
/* Readers of outside input (files, devices, the terminal) count here the
   bytes they take, NUL bytes they drop included: once in a bounded number
   of bytes the periodic functions run, so that an interrupt reaches a
   reader of a source without end. TRUE when they raised a halt, at which
   the reader stops as its command does at a halt. */
int InputHaltRaised(size_t bytes);

int AddCleanupFunction(const char *name, void (*theFunction)(void), int priority);
int AddPeriodicFunction(const char *name, void (*theFunction)(void), int priority);
int RemoveCleanupFunction(const char *name);
int RemovePeriodicFunction(const char *name);

struct callFunctionItem *AddFunctionToCallList(const char *name, int priority,
                                               void (*theFunction)(void),
                                               struct callFunctionItem *head);
struct callFunctionItem *RemoveFunctionFromCallList(const char *name,
                                                    struct callFunctionItem *head,
                                                    int *found);

/* Growable strings: the caller holds the buffer, the position of its
   terminating NUL and its allocated size. */
char *ExpandStringWithChar(int inchar, char *str, size_t *pos, size_t *max, size_t newSize);
char *AppendToString(const char *appendStr, char *oldStr, size_t *oldPos, size_t *oldMax);
char *AppendNToString(const char *appendStr, char *oldStr, size_t length,
                      size_t *oldPos, size_t *oldMax);
char *AppendStrings(const char *str1, const char *str2);
char *StringPrintForm(const char *str);

VORLA_END_C

#ifdef __cplusplus
/* Paces the walks of a garbage list (retracted facts, deleted instances)
   whose entries wait until nothing holds them and the evaluation has
   returned above the depth they were made at. Inside an evaluation a walk
   that leaves entries behind is not repeated at that depth or deeper until
   the list has doubled, so that deleting many things from one deep loop
   stays linear instead of walking the same waiting entries again at every
   cleanup; at top level, and once the evaluation returns above the depth of
   the last walk, every cleanup walks as before. */
struct GarbageWalkPace {
  size_t entries = 0;
  size_t leftAfterWalk = 0;
  int walkDepth = -1;

  bool Due(int depth) const
  {
    return (depth <= 0) || (depth < walkDepth) || (entries >= 2 * leftAfterWalk + 64);
  }
  void Walked(int depth)
  {
    walkDepth = depth;
    leftAfterWalk = entries;
  }
};
#endif

#endif
