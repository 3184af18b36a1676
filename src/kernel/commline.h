/*
 * commline.h: the command loop. Characters are collected in the command
 * string until it holds a complete command, which is then routed: constants
 * echo, global variables show their value, constructs are parsed and any
 * other call is parsed, evaluated and its result printed.
 */
#ifndef VORLA_COMMLINE_H
#define VORLA_COMMLINE_H

#include "setup.h"

VORLA_BEGIN_C

/* Number of characters in the command string while the loop waits for
   input; -1 while a command is routed and before the loop starts. */
extern long VORLAInputCount;
/* TRUE while a function call typed at the top level is being evaluated. */
extern int EvaluatingTopLevelCommand;

int ExpandCommandString(int inchar);
void FlushCommandString(void);
void SetCommandString(const char *str);
void AppendCommandString(const char *str);
char *GetCommandString(void);
int CompleteCommand(const char *mstring);

/* Where a completeness scan of a command text stands. A text that only
   grows at its end can be scanned on from there: the answer is the one
   CompleteCommand gives for the whole text, and each character is looked
   at once however many times the text is asked about. */
struct commandScan {
  size_t position; /* characters of the text scanned so far */
  long depth;      /* parenthesis depth */
  int started;     /* a command or atom has begun at depth 0 */
  int unbalanced;  /* a ")" came at depth 0 before anything started */
  int place;       /* between tokens, in a string, after its backslash, in a comment, in an atom */
  int answer;      /* the answer once the text is complete, else 0 */
};
void ResetCommandScan(struct commandScan *scan);
/* Scans on from where the scan stands to the end of the text, whose first
   scan->position characters must be those it was last given. */
int CompleteCommandFrom(struct commandScan *scan, const char *mstring);
void CommandLoop(void);
void PrintPrompt(void);
void SetMemoryStatusFunction(int (*funptr)(void));
int RouteCommand(const char *command, int printResult);
int (*SetEventFunction(int (*theFunction)(void)))(void);
int TopLevelCommand(void);

/* The loop's built-in event function: one character from "stdin". */
int DefaultGetNextEvent(void);

VORLA_END_C

#endif
