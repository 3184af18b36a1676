/*
 * kbmain.c: the program around a knowledge base compiled from generated C
 * source. It starts the engine, installs the compiled knowledge base with
 * its image initialiser (InitCImage_ followed by VORLA_IMAGE_ID, 1 unless
 * the build says otherwise) and runs the command loop over the standard
 * streams, with the console program's start-up options (-f, -f2, -l).
 */
#include <stdio.h>
#include <string.h>

#include "vorla.h"

#ifndef VORLA_IMAGE_ID
#define VORLA_IMAGE_ID 1
#endif
#define VORLA_JOIN(a, b) a##b
#define VORLA_INIT_NAME(id) VORLA_JOIN(InitCImage_, id)

void VORLA_INIT_NAME(VORLA_IMAGE_ID)(void);

static int PushedBack = -1;

static int TerminalQuery(const char *logicalName) {
  static const char *const claimed[] = {WVORLA, STDOUT, STDIN, WDIALOG,
                                        WDISPLAY, WTRACE, WERROR, WWARNING};
  for (size_t i = 0; i < sizeof(claimed) / sizeof(claimed[0]); i++) {
    if (strcmp(logicalName, claimed[i]) == 0) return TRUE;
  }
  return FALSE;
}

static int TerminalPrint(const char *logicalName, const char *text) {
  (void) logicalName;
  fputs(text, stdout);
  return TRUE;
}

static int TerminalGetc(const char *logicalName) {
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

static int TerminalUngetc(int ch, const char *logicalName) {
  (void) logicalName;
  if (ch == -1) return -1;
  PushedBack = ch;
  return ch;
}

static int TerminalExit(int status) {
  (void) status;
  fflush(stdout);
  return TRUE;
}

int main(int argc, char *argv[]) {
  InitializeVORLA();
  VORLA_INIT_NAME(VORLA_IMAGE_ID)();
  NoteCompiledImage();
  AddRouter("stdin", 20, TerminalQuery, TerminalPrint, TerminalGetc, TerminalUngetc, TerminalExit);
  RerouteStdin(argc, argv);
  CommandLoop();
  return 0;
}
