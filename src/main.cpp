/*
 * main.cpp: the console program. It builds the engine, installs a terminal
 * router over the process's standard streams in place of the window front
 * end, processes the start-up options (-f, -f2, -l) and runs the command
 * loop, which ends the program at the end of standard input. At a terminal,
 * an interrupt (Ctrl-C) halts what is running, as the window's halt command
 * does, instead of ending the program.
 */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "commline.h"
#include "evaluatn.h"
#include "router.h"
#include "sysdep.h"
#include "utility.h"

namespace {

// One character pushed back on "stdin"; -1 when there is none.
int PushedBack = -1;

// Set by the interrupt handler, which may do nothing more; the halt flag is
// raised from here by the loops' periodic functions and by the next read.
volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) { Interrupted = 1; }

void TakeInterrupt() {
  if (Interrupted) {
    Interrupted = 0;
    SetHaltExecution(TRUE);
  }
}

void CatchInterrupts() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // a read waiting for a key returns at once
  sigaction(SIGINT, &action, NULL);
  AddPeriodicFunction("interrupt", TakeInterrupt, 0);
}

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
    if ((ch == EOF) && Interrupted && ferror(stdin)) {
      // The interrupt cut the wait for a key short: the line ends here and
      // the command loop, seeing the halt, drops what was typed.
      clearerr(stdin);
      ch = '\n';
    }
    TakeInterrupt();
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
  if (isatty(STDIN_FILENO)) CatchInterrupts();
  RerouteStdin(argc, argv);
  CommandLoop();
  return 0;
}
