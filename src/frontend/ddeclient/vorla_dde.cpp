/*
 * vorla_dde.cpp: the client of the window program's IPC service.
 *
 *   vorla-dde TOPIC [--poke TEXT | --poke-file FILE | -] [--request]
 *
 * Connects to the service "VORLA" on the topic, pokes the text (given,
 * read from a file, or read from the standard input with "-"), then with
 * --request asks for the topic's text and prints it with a newline.
 * Exit status: 0 when every step was acknowledged, 2 when the program
 * was busy, 1 for any error.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ddeproto.h"

namespace {

const char *Usage = "usage: vorla-dde TOPIC [--poke TEXT | --poke-file FILE | -] [--request]\n";

int Fail(const std::string &text) {
  fprintf(stderr, "vorla-dde: %s\n", text.c_str());
  return 1;
}

bool ReadAll(FILE *in, std::string *out) {
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0) {
    out->append(chunk, n);
    if (out->size() > DDE_PAYLOAD_LIMIT) return false;
  }
  return !ferror(in);
}

// Reads one answer; false when the server hung up first.
bool ReadAnswer(int fd, int *kind, std::string *payload) {
  std::vector<unsigned char> buffer;
  unsigned char chunk[65536];
  for (;;) {
    size_t start, length;
    int parsed = DDEParseMessage(buffer.data(), buffer.size(), kind, &start, &length);
    if (parsed < 0) return false;
    if (parsed > 0) {
      payload->assign(reinterpret_cast<const char *>(buffer.data() + start), length);
      return true;
    }
    ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n > 0) {
      buffer.insert(buffer.end(), chunk, chunk + n);
    } else if ((n < 0) && (errno == EINTR)) {
      continue;
    } else {
      return false;
    }
  }
}

// One exchange: 0 acknowledged (or text), 2 busy, 1 error.
int Exchange(int fd, int kind, const std::string &payload, std::string *text) {
  // A server that refuses the conversation answers and hangs up at once,
  // perhaps before the message is written: its answer is still read.
  bool written = DDEWriteMessage(fd, kind, payload.data(), payload.size()) != 0;
  int answer;
  std::string reply;
  if (!ReadAnswer(fd, &answer, &reply) || (!written && (answer != DDE_MSG_ERROR)))
    return Fail("the service hung up");
  switch (answer) {
    case DDE_MSG_ACK: return 0;
    case DDE_MSG_TEXT:
      if (text != NULL) *text = reply;
      return 0;
    case DDE_MSG_BUSY:
      fprintf(stderr, "vorla-dde: busy\n");
      return 2;
    case DDE_MSG_NOT_PROCESSED: return Fail("the poke was not processed");
    case DDE_MSG_ERROR: return Fail(reply);
    default: return Fail("an unknown answer");
  }
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc < 2) {
    fputs(Usage, stderr);
    return 1;
  }
  std::string topic = argv[1];
  bool poke = false, request = false;
  std::string data;
  for (int i = 2; i < argc; i++) {
    std::string arg = argv[i];
    if (((arg == "--poke") || (arg == "--poke-file") || (arg == "-")) && poke) {
      fputs(Usage, stderr);
      return 1;
    }
    if ((arg == "--poke") && (i + 1 < argc)) {
      poke = true;
      data = argv[++i];
    } else if ((arg == "--poke-file") && (i + 1 < argc)) {
      poke = true;
      FILE *in = fopen(argv[++i], "rb");
      if (in == NULL) return Fail(std::string("cannot read ") + argv[i] + ": " + strerror(errno));
      bool read = ReadAll(in, &data);
      fclose(in);
      if (!read) return Fail(std::string("cannot read ") + argv[i] + " (or it is too large)");
    } else if (arg == "-") {
      poke = true;
      if (!ReadAll(stdin, &data)) return Fail("cannot read the standard input (or it is too large)");
    } else if (arg == "--request") {
      request = true;
    } else {
      fputs(Usage, stderr);
      return 1;
    }
  }
  const char *why = NULL;
  char *path = DDESocketPath(0, &why);
  if (path == NULL) return Fail(std::string("no VORLA window program is serving: ") + why);
  struct sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (strlen(path) >= sizeof(address.sun_path)) return Fail("the socket path is too long");
  strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if ((fd < 0) || (connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)) != 0))
    return Fail(std::string("no VORLA window program is serving at ") + path + ": " + strerror(errno));
  free(path);

  std::string connect = std::string(DDE_SERVICE_NAME) + '\0' + topic;
  int status = Exchange(fd, DDE_MSG_CONNECT, connect, NULL);
  if ((status == 0) && poke) status = Exchange(fd, DDE_MSG_POKE, data, NULL);
  std::string text;
  if ((status == 0) && request) {
    status = Exchange(fd, DDE_MSG_REQUEST, std::string(), &text);
    if (status == 0) printf("%s\n", text.c_str());
  }
  DDEWriteMessage(fd, DDE_MSG_DISCONNECT, NULL, 0);
  close(fd);
  return status;
}
