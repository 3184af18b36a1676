/*
 * winapp.cpp: the window program. It opens the display through the FLTK
 * view and hands over to the front end's entry point, which runs the
 * command loop until the program exits. Under the test switch (see
 * testmode.h) a SIGUSR1 asks for a state dump, written from the message
 * pump, and one more is written at exit.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "flview.h"
#include "testmode.h"
#include "winmain.h"
#include "winplat.h"

namespace {

std::string DumpPath;
int DumpPipe[2] = {-1, -1};

void OnDumpSignal(int) {
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(DumpPipe[1], &byte, 1);
  (void) ignored;
  errno = saved;
}

void DumpRequested(int fd) {
  char drain[64];
  while (read(fd, drain, sizeof(drain)) > 0) {
  }
  DumpStateToFile(DumpPath.c_str());
}

void DumpAtExit() { DumpStateToFile(DumpPath.c_str()); }

void StartTestMode(const char *path) {
  if (pipe(DumpPipe) != 0) {
    fprintf(stderr, "vorla-window: the state dump cannot be set up: %s\n", strerror(errno));
    return;
  }
  for (int fd : DumpPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  DumpPath = path;
  WatchDescriptor(DumpPipe[0], DumpRequested);
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnDumpSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, NULL);
  SetFrontEndExitHook(DumpAtExit);
}

}  // namespace

int main(int argc, char *argv[]) {
  SetProgramName(argv[0]);
  if (!OpenFltkView()) return 1;
  const char *dump = getenv(TEST_DUMP_VARIABLE);
  if ((dump != NULL) && (*dump != '\0')) StartTestMode(dump);

  std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  // The entry point comes back only when the program cannot start.
  int status = WINMAIN(1, 0, commandLine.c_str(), SW_SHOW);
  if (status == 0) fprintf(stderr, "vorla-window: the windows could not be created.\n");
  return 1;
}
