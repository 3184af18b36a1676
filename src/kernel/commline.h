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
