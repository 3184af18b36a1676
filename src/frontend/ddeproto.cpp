/*
 * ddeproto.cpp: the IPC service's wire form and the socket's place.
 */
#include "ddeproto.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// A directory only this user may enter: created when asked and missing.
bool PrivateDirectory(const std::string &dir, bool make, const char **why) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link at this path fails the directory test below
  // even when it points to a suitable directory.
  if (lstat(dir.c_str(), &st) != 0) {
    if ((errno != ENOENT) || !make) {
      *why = "the socket directory is missing";
      return false;
    }
    // EEXIST is accepted because another process may create the directory after the first lstat.
    // The second lstat then fills st, which the checks below need.
    if ((mkdir(dir.c_str(), 0700) != 0) && (errno != EEXIST)) {
      *why = "the socket directory cannot be created";
      return false;
    }
    if (lstat(dir.c_str(), &st) != 0) {
      *why = "the socket directory cannot be examined";
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = "the socket directory is not a directory";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *why = "the socket directory belongs to another user";
    return false;
  }
  // 0700 & 077 is 0 and passes; 0750 leaves 050 and is refused.
  if ((st.st_mode & 077) != 0) {
    *why = "the socket directory is open to other users";
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

char *DDESocketPath(int make_directory, const char **why) {
  static const char *ignored;
  if (why == NULL) why = &ignored;
  *why = "";
  const char *override = getenv(DDE_SOCKET_VARIABLE);
  if ((override != NULL) && (*override != '\0')) return strdup(override);
  std::string dir;
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls through to the temporary directory, where user 1000
  // gets /tmp/vorla-1000 if TMPDIR is no absolute path either.
  if ((runtime != NULL) && (runtime[0] == '/')) {
    dir = std::string(runtime) + "/vorla";
  } else {
    const char *tmp = getenv("TMPDIR");
    dir = std::string(((tmp != NULL) && (tmp[0] == '/')) ? tmp : "/tmp") + "/vorla-" +
          std::to_string(static_cast<unsigned long>(geteuid()));
  }
  if (!PrivateDirectory(dir, make_directory != 0, why)) return NULL;
  return strdup((dir + "/" DDE_SERVICE_NAME).c_str());
}

int DDEWriteMessage(int fd, int kind, const void *payload, size_t length) {
  if (length > DDE_PAYLOAD_LIMIT) return 0;
  // The length goes out high byte first whatever the machine's byte order: 258 becomes 0, 0, 1, 2.
  unsigned char header[DDE_HEADER_SIZE] = {static_cast<unsigned char>(kind),
                                           static_cast<unsigned char>(length >> 24),
                                           static_cast<unsigned char>(length >> 16),
                                           static_cast<unsigned char>(length >> 8),
                                           static_cast<unsigned char>(length)};
  std::string whole(reinterpret_cast<const char *>(header), DDE_HEADER_SIZE);
  if (length > 0) whole.append(static_cast<const char *>(payload), length);
  size_t done = 0;
  // send may take only part of the bytes, so done marks where the next call resumes. MSG_NOSIGNAL
  // turns a closed peer into an error return instead of a SIGPIPE.
  while (done < whole.size()) {
    ssize_t n = send(fd, whole.data() + done, whole.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if ((n < 0) && (errno == EINTR)) {
      continue;
    } else if ((n < 0) && ((errno == EAGAIN) || (errno == EWOULDBLOCK))) {
      // A peer that takes nothing for five seconds is given up.
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) return 0;
    } else {
      return 0;
    }
  }
  return 1;
}

int DDEParseMessage(const unsigned char *buffer, size_t size, int *kind, size_t *payload_start,
                    size_t *length) {
  if (size < DDE_HEADER_SIZE) return 0;
  size_t n = (static_cast<size_t>(buffer[1]) << 24) | (static_cast<size_t>(buffer[2]) << 16) |
             (static_cast<size_t>(buffer[3]) << 8) | static_cast<size_t>(buffer[4]);
  // Tested before completeness, so an oversized message is rejected from its header alone, without
  // waiting for its payload.
  if (n > DDE_PAYLOAD_LIMIT) return -1;
  // The subtraction cannot wrap, since size is at least 5 here. With 8 bytes held, a length of 3
  // is complete and 4 must wait, leaving the outputs untouched.
  if (size - DDE_HEADER_SIZE < n) return 0;
  *kind = buffer[0];
  *payload_start = DDE_HEADER_SIZE;
  *length = n;
  return 1;
}

}  // extern "C"
