/*
 * main.cpp: the console program. It builds the engine, installs a terminal
 * router over the process's standard streams in place of the window front
 * end, processes the start-up options (-f, -f2, -l) and runs the command
 * loop, which ends the program at the end of standard input. At a terminal,
 * an interrupt (Ctrl-C) halts what is running, as the window's halt command
 * does, instead of ending the program.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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

// Standard input is read through this buffer rather than through stdio, so
// that a wait for input can also wait for an interrupt.
unsigned char InputBuffer[65536];
size_t InputNext = 0, InputEnd = 0;
int InputFd = STDIN_FILENO;

// The interrupt handler may do no more than note the interrupt: it sets
// the flag and writes a byte to a pipe that a wait for input watches. The
// halt flag is raised from here by the loops' periodic functions and by the
// next read.
volatile sig_atomic_t Interrupted = 0;
int InterruptPipe[2] = {-1, -1};

void OnInterrupt(int) {
  int saved = errno;
  Interrupted = 1;
  if (InterruptPipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(InterruptPipe[1], &byte, 1);
    (void) ignored;
  }
  errno = saved;
}

// Raises the halt flag for a noted interrupt. Input typed ahead is dropped
// with it, as the terminal drops the line it was collecting.
void TakeInterrupt() {
  if (Interrupted) {
    Interrupted = 0;
    char drain[64];
    while ((InterruptPipe[0] >= 0) && (read(InterruptPipe[0], drain, sizeof(drain)) > 0)) {
    }
    InputNext = InputEnd = 0;
    PushedBack = -1;
    SetHaltExecution(TRUE);
  }
}

// Installs the handler and, at a terminal, reads the terminal through a
// descriptor of its own that never blocks: a read woken for a line that the
// terminal then throws away on the interrupt key must not wait for the next
// line.
void CatchInterrupts() {
  if (pipe(InterruptPipe) != 0) return;
  for (int fd : InterruptPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const char *terminal = ttyname(STDIN_FILENO);
  int fd = (terminal != NULL) ? open(terminal, O_RDONLY | O_NONBLOCK | O_NOCTTY) : -1;
  if (fd >= 0) InputFd = fd;
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, NULL);
  AddPeriodicFunction("interrupt", TakeInterrupt, 0);
}

// The next byte of standard input, or EOF at its end. An interrupt while
// waiting ends the line at once: the command loop, seeing the halt, drops
// what was typed.
int ReadInput() {
  if (InputNext < InputEnd) return InputBuffer[InputNext++];
  for (;;) {
    // An interrupt already taken by a loop's periodic function shows as
    // the halt flag: the wait ends as for a new one.
    if (Interrupted || ((InterruptPipe[0] >= 0) && GetHaltExecution())) {
      TakeInterrupt();
      return '\n';
    }
    struct pollfd waits[2] = {{InputFd, POLLIN, 0}, {InterruptPipe[0], POLLIN, 0}};
    int ready = poll(waits, (InterruptPipe[0] >= 0) ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return EOF;
    }
    if (waits[1].revents != 0) continue;  // the interrupt is taken above
    ssize_t n = read(InputFd, InputBuffer, sizeof(InputBuffer));
    if (n < 0) {
      if ((errno == EINTR) || (errno == EAGAIN)) continue;
      return EOF;
    }
    if (n == 0) return EOF;
    InputNext = 0;
    InputEnd = (size_t) n;
    return InputBuffer[InputNext++];
  }
}

int TerminalQuery(const char *logicalName) {
  static const char *const claimed[] = {WVORLA, STDOUT, STDIN, WDIALOG,
                                        WDISPLAY, WTRACE, WERROR, WWARNING};
  // Every character a parser reads asks here first: the first letters
  // settle most names without a call.
  for (const char *name : claimed) {
    if ((logicalName[0] == name[0]) && (strcmp(logicalName, name) == 0)) return TRUE;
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
  if (Interrupted) {
    TakeInterrupt();
    return '\n';
  }
  int ch;
  if (PushedBack != -1) {
    ch = PushedBack;
    PushedBack = -1;
  } else {
    fflush(stdout);
    ch = ReadInput();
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
