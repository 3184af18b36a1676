/*
 * globlcom.h: the defglobal commands that are not generic construct
 * commands: the reset-globals switch and show-defglobals.
 */
#ifndef VORLA_GLOBLCOM_H
#define VORLA_GLOBLCOM_H

#include "setup.h"

VORLA_BEGIN_C

struct defmodule;

void DefglobalCommandDefinitions(void);
int SetResetGlobalsCommand(void);
int GetResetGlobalsCommand(void);
void ShowDefglobalsCommand(void);
/* Whether reset gives every defglobal its initial value again (initially
   TRUE); the setter answers the old setting. */
int GetResetGlobals(void);
int SetResetGlobals(int value);
/* Names and values of the defglobals of one module, or of every module
   under its name when theModule is none. */
void ShowDefglobals(const char *logicalName, struct defmodule *theModule);

VORLA_END_C

#endif
