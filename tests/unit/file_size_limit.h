// A file size limit for the scope of one call, so that a test sees what a
// write that fails part way does (a full disk, a quota) on a real file:
// writes beyond the limit fail instead of raising the signal that would end
// the test program.
#ifndef VORLA_TESTS_FILE_SIZE_LIMIT_H
#define VORLA_TESTS_FILE_SIZE_LIMIT_H

#include <signal.h>
#include <sys/resource.h>

// Runs call() with writes limited to bytes per file, then lifts the limit.
template <typename Call>
auto WithFileSizeLimit(rlim_t bytes, Call call)
{
  struct rlimit limit, small;
  getrlimit(RLIMIT_FSIZE, &limit);
  small = limit;
  small.rlim_cur = bytes;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  auto result = call();
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  return result;
}

#endif
