/*
 * main.cpp: the console program. It builds the engine, installs a terminal
 * router over the process's standard streams in place of the window front
 * end, processes the start-up options (-f, -f2, -l) and runs the command
 * loop, which ends the program at the end of standard input.
 */
#include <stdio.h>
#include <string.h>

#include "commline.h"
#include "router.h"
#include "sysdep.h"

namespace {

// One character pushed back on "stdin"; -1 when there is none.
int PushedBack = -1;

int TerminalQuery(const char *logicalName) {
  static const char *const claimed[] = {WVORLA, STDOUT, STDIN, WDIALOG,
                                        WDISPLAY, WTRACE, WERROR, WWARNING};
  for (const char *name : claimed) {
    if (strcmp(logicalName, name) == 0) return TRUE;
  }
  return FALSE;
}

int TerminalPrint(const char *logicalName, const char *text) {
  (void) logicalName;
  fputs(text, stdout);
  return TRUE;
}

int TerminalGetc(const char *logicalName) {
  (void) logicalName;
  int ch;
  if (PushedBack != -1) {
    ch = PushedBack;
    PushedBack = -1;
  } else {
    fflush(stdout);
    ch = getchar();
  }
  return (ch == '\r') ? '\n' : ch;
}

int TerminalUngetc(int ch, const char *logicalName) {
  (void) logicalName;
  if (ch == -1) return -1;
  PushedBack = ch;
  return ch;
}

int TerminalExit(int status) {
  (void) status;
  fflush(stdout);
  return TRUE;
}

}  // namespace

int main(int argc, char *argv[]) {
  InitializeVORLA();
  AddRouter("stdin", 20, TerminalQuery, TerminalPrint, TerminalGetc, TerminalUngetc, TerminalExit);
  RerouteStdin(argc, argv);
  CommandLoop();
  return 0;
}
