/*
 * testmode.h: the window program's state dump. Under the environment
 * switch VORLA_WINDOW_DUMP (a file path) the program writes, on request
 * and at its end, what its windows show: the terminal's lines, each
 * window's title, visibility and scroll bars, the open dialog's controls,
 * the menus with their states, the cursor, and the message boxes and
 * beeps so far.
 */
#ifndef VORLA_TESTMODE_H
#define VORLA_TESTMODE_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

#define TEST_DUMP_VARIABLE "VORLA_WINDOW_DUMP"

void WriteStateDump(FILE *stream);
/* Writes the dump to a file beside the path and renames it into place,
   so that a reader never sees half a dump; FALSE on failure. */
int DumpStateToFile(const char *path);

VORLA_END_C

#endif
