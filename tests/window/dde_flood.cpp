// A hostile client of the window program's IPC service: it opens COUNT
// conversations at once and holds them until the file RELEASE appears.
//
//   dde_flood COUNT RELEASE
//
// It prints "held H refused R" once every connection has its answer (a
// refused one must carry the service's error text and be hung up), and,
// after the release, "served S": how many of the held conversations still
// answer a request. Exit status 0 unless something unexpected came.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ddeproto.h"
#include "vorladde.h"

namespace {

// One answer within the time; kind 0 when none came, -1 when hung up.
int ReadAnswer(int fd, std::string *text, int milliseconds) {
  std::vector<unsigned char> buffer;
  for (;;) {
    int kind;
    size_t start, length;
    if (DDEParseMessage(buffer.data(), buffer.size(), &kind, &start, &length) > 0) {
      text->assign(reinterpret_cast<const char *>(buffer.data() + start), length);
      return kind;
    }
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0) return 0;
    unsigned char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if ((n < 0) && (errno == EINTR)) continue;
    if (n <= 0) return -1;
    buffer.insert(buffer.end(), chunk, chunk + n);
  }
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc != 3) {
    fprintf(stderr, "usage: dde_flood COUNT RELEASE\n");
    return 1;
  }
  int count = atoi(argv[1]);
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  rlim_t wanted = static_cast<rlim_t>(count) + 64;
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = (limit.rlim_max < wanted) ? limit.rlim_max : wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  const char *why = NULL;
  char *path = DDESocketPath(0, &why);
  if (path == NULL) {
    fprintf(stderr, "dde_flood: no socket place: %s\n", why);
    return 1;
  }
  struct sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
  free(path);

  std::string connect = std::string(DDE_SERVICE_NAME) + '\0' + "COMPLETE";
  std::vector<int> fds;
  for (int i = 0; i < count; i++) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      fprintf(stderr, "dde_flood: socket %d: %s\n", i, strerror(errno));
      return 1;
    }
    if (::connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)) != 0) {
      fprintf(stderr, "dde_flood: connect %d: %s\n", i, strerror(errno));
      return 1;
    }
    // A refused connection may be hung up before this is written.
    DDEWriteMessage(fd, DDE_MSG_CONNECT, connect.data(), connect.size());
    fds.push_back(fd);
  }
  std::vector<int> held;
  int refused = 0, odd = 0;
  for (int fd : fds) {
    std::string text;
    int kind = ReadAnswer(fd, &text, 20000);
    if (kind == DDE_MSG_ACK) {
      held.push_back(fd);
      continue;
    }
    if ((kind == DDE_MSG_ERROR) && (text == DDE_TOO_MANY_CONVERSATIONS) && (ReadAnswer(fd, &text, 20000) == -1))
      refused++;
    else
      odd++;
    close(fd);
  }
  printf("held %zu refused %d\n", held.size(), refused);
  fflush(stdout);

  struct stat st;
  for (int i = 0; (i < 1200) && (stat(argv[2], &st) != 0); i++) {
    struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  int served = 0;
  for (int fd : held) {
    std::string text;
    if (DDEWriteMessage(fd, DDE_MSG_REQUEST, NULL, 0) && (ReadAnswer(fd, &text, 20000) == DDE_MSG_TEXT)) served++;
    DDEWriteMessage(fd, DDE_MSG_DISCONNECT, NULL, 0);
    close(fd);
  }
  printf("served %d\n", served);
  if (odd > 0) fprintf(stderr, "dde_flood: %d connections had an unexpected answer\n", odd);
  return (odd > 0) ? 1 : 0;
}
