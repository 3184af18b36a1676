/*
 * vorladde.cpp: the IPC service. One listening Unix-domain socket; each
 * accepted conversation is non-blocking with its own input buffer, and a
 * message is handled only when it is complete. Pokes to COMPLETE, BATCH
 * and LOAD and requests for COMPLETE are served; LOAD and BATCH are
 * answered busy while the engine runs, a modal dialog is up or a list is
 * being filled.
 *
 * At most DDE_CONVERSATION_LIMIT conversations are served at once, and
 * only on descriptors the view's watch can take (below FD_SETSIZE): a
 * connection beyond either is answered with an error and closed at once.
 * One descriptor is held in reserve, so that a connection can still be
 * taken off the queue and refused when the process has no other left.
 */
#include "vorladde.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "commline.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "ddeproto.h"
#include "diag_win.h"
#include "filecom.h"
#include "managers.h"
#include "memory.h"
#include "menu.h"
#include "router.h"
#include "strngrtr.h"
#include "winmain.h"
#include "winplat.h"

namespace {

struct Conversation {
  std::vector<unsigned char> input;
  std::string topic;
  bool connected = false;
  // Set while one of its messages is being handled: a nested pump only
  // buffers what arrives meanwhile.
  bool handling = false;
  bool closing = false;
};

int State = DDE_NOT_STARTED;
bool Enabled = true;
int ListenFd = -1;
// The reserve descriptor (a copy of the listening socket), -1 while used.
int SpareFd = -1;
std::string SocketPath;
// The path as a plain block, for removal from a signal handler.
char *SignalPath = NULL;
std::map<int, Conversation> Conversations;
void (*Watch)(int, void (*)(int)) = NULL;
void (*Unwatch)(int) = NULL;
bool HandlersInstalled = false;
// The process that made the socket: a forked child that exits leaves it.
pid_t Owner = 0;

void RemoveSocketFile() {
  if (!SocketPath.empty() && (getpid() == Owner)) unlink(SocketPath.c_str());
  SocketPath.clear();
  char *old = SignalPath;
  SignalPath = NULL;
  free(old);
}

// The socket goes with the process however it ends: at exit, and on the
// signals that end it by default.
void OnFatalSignal(int sig) {
  if ((SignalPath != NULL) && (getpid() == Owner)) unlink(SignalPath);
  signal(sig, SIG_DFL);
  raise(sig);
}

void RemoveAtExit() {
  if ((ListenFd >= 0) && (getpid() == Owner)) RemoveSocketFile();
}

void InstallExitHandlers() {
  if (HandlersInstalled) return;
  HandlersInstalled = true;
  atexit(RemoveAtExit);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    if ((sigaction(sig, NULL, &old) == 0) && (old.sa_handler == SIG_DFL)) {
      struct sigaction action;
      memset(&action, 0, sizeof(action));
      action.sa_handler = OnFatalSignal;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, NULL);
    }
  }
}

void CloseConversation(int fd) {
  if (Unwatch != NULL) Unwatch(fd);
  close(fd);
  Conversations.erase(fd);
}

bool Answer(int fd, int kind, const std::string &text = std::string()) {
  return DDEWriteMessage(fd, kind, text.data(), text.size()) != 0;
}

// A new block from the engine's memory holding the data and a NUL.
char *EngineCopy(const unsigned char *data, size_t length) {
  char *copy = static_cast<char *>(genalloc(length + 1));
  if (copy == NULL) return NULL;
  memcpy(copy, data, length);
  copy[length] = '\0';
  return copy;
}

// The main window is disabled while a modal dialog runs: the focus stays
// with the dialog.
void FocusMainWindow() {
  if ((WinDialog.hwnd != 0) && (ModalDialogCount() == 0)) SetFocus(WinDialog.hwnd);
}

void PokeComplete(const unsigned char *data, size_t length) {
  char *word = GetCommandCompletionString(reinterpret_cast<const char *>(data), length);
  if (word != NULL) {
    DoCommandCompletion(word, FALSE);
    free(word);
  } else {
    MessageBeep(0);
    SetCompleteString("");
  }
}

// LOAD and BATCH: the answer kind.
int PokeRun(bool batch, const unsigned char *data, size_t length) {
  FocusMainWindow();
  if (DDEBusy()) return DDE_MSG_BUSY;
  char *copy = EngineCopy(data, length);
  if (copy == NULL) return DDE_MSG_ERROR;
  if (batch) {
    // The batch owns the copy from here, and frees it when refused.
    if (!OpenStringBatch("BatchSelection", copy, FALSE)) return DDE_MSG_ERROR;
  } else {
    PrintVORLA(WVORLA, "Loading Selection...\n");
    FlushCommandString();
    if (OpenTextSource("vorlread", copy, 0, length)) {
      SetPrintWhileLoading(TRUE);
      LoadConstructsFromLogicalName("vorlread");
      SetPrintWhileLoading(FALSE);
      CloseStringSource("vorlread");
    }
    PrintVORLA("stdout", "VORLA> ");
    genfree(copy, length + 1);
  }
  if (WinDialog.hwnd != 0) InvalidateRect(WinDialog.hwnd, NULL, TRUE);
  HWND editor = FindWindow("VorlaEditWClass", NULL);
  if (editor != 0) SetFocus(editor);
  return DDE_MSG_ACK;
}

// Handles one whole message; false when the conversation is over.
bool Handle(int fd, int kind, const unsigned char *data, size_t length) {
  Conversation &c = Conversations[fd];
  if (kind == DDE_MSG_DISCONNECT) return false;
  if (kind == DDE_MSG_CONNECT) {
    const unsigned char *nul = static_cast<const unsigned char *>(memchr(data, '\0', length));
    std::string service(reinterpret_cast<const char *>(data), (nul != NULL) ? nul - data : length);
    if (c.connected || (service != DDE_SERVICE_NAME)) {
      Answer(fd, DDE_MSG_ERROR, c.connected ? "already connected" : "no such service");
      return false;
    }
    c.topic = (nul != NULL) ? std::string(reinterpret_cast<const char *>(nul + 1), data + length - nul - 1)
                            : std::string();
    c.connected = true;
    return Answer(fd, DDE_MSG_ACK);
  }
  if (!c.connected) {
    Answer(fd, DDE_MSG_ERROR, "not connected");
    return false;
  }
  std::string topic = c.topic;
  if (kind == DDE_MSG_REQUEST) {
    if (topic != "COMPLETE") return Answer(fd, DDE_MSG_ERROR, "no data for this topic");
    return Answer(fd, DDE_MSG_TEXT, GetCompleteString());
  }
  if (kind != DDE_MSG_POKE) return Answer(fd, DDE_MSG_ERROR, "unknown message");
  bool known = (topic == "COMPLETE") || (topic == "BATCH") || (topic == "LOAD");
  if (!known) {
    FocusMainWindow();
    return Answer(fd, DDE_MSG_NOT_PROCESSED);
  }
  if (memchr(data, '\0', length) != NULL) return Answer(fd, DDE_MSG_ERROR, "the data holds a NUL character");
  if (topic == "COMPLETE") {
    PokeComplete(data, length);
    return Answer(fd, DDE_MSG_ACK);
  }
  int reply = PokeRun(topic == "BATCH", data, length);
  if (reply == DDE_MSG_ERROR) return Answer(fd, DDE_MSG_ERROR, "the text could not be taken");
  return Answer(fd, reply);
}

void TakeSpare() {
  if ((SpareFd < 0) && (ListenFd >= 0)) SpareFd = fcntl(ListenFd, F_DUPFD_CLOEXEC, 0);
}

void Refuse(int fd) {
  Answer(fd, DDE_MSG_ERROR, DDE_TOO_MANY_CONVERSATIONS);
  close(fd);
}

// Takes one waiting connection; -1 when none waits. Out of descriptors,
// the reserve makes room to take the connection, which is then refused:
// left queued, it would keep the listening socket readable for ever.
int AcceptOne() {
  for (;;) {
    int fd = accept4(ListenFd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (((errno != EMFILE) && (errno != ENFILE)) || (SpareFd < 0)) return -1;
    close(SpareFd);
    SpareFd = -1;
    fd = accept4(ListenFd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) Refuse(fd);
    TakeSpare();
    if (fd < 0) return -1;
  }
}

void AcceptConversations() {
  TakeSpare();
  for (;;) {
    int fd = AcceptOne();
    if (fd < 0) return;
    struct ucred peer;
    socklen_t size = sizeof(peer);
    if ((getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) || (peer.uid != geteuid())) {
      close(fd);
      continue;
    }
    if ((fd >= FD_SETSIZE) || (Conversations.size() >= DDE_CONVERSATION_LIMIT)) {
      Refuse(fd);
      continue;
    }
    Conversations[fd] = Conversation();
    if (Watch != NULL) Watch(fd, DDEDescriptorReady);
  }
}

// Reads what has arrived; false when the peer hung up or the input
// grows past what any whole message could need.
bool ReadInput(int fd, Conversation &c) {
  unsigned char chunk[65536];
  for (;;) {
    int kind;
    size_t start, length;
    if (DDEParseMessage(c.input.data(), c.input.size(), &kind, &start, &length) < 0) return true;
    if (c.input.size() > 2 * (DDE_PAYLOAD_LIMIT + DDE_HEADER_SIZE)) return false;
    ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n > 0) {
      c.input.insert(c.input.end(), chunk, chunk + n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return (errno == EAGAIN) || (errno == EWOULDBLOCK);
  }
}

void ServeConversation(int fd) {
  auto it = Conversations.find(fd);
  if (it == Conversations.end()) return;
  bool open = ReadInput(fd, it->second);
  if (it->second.handling) {
    // A nested pump: the outer handling takes the buffered messages. A
    // conversation that is over is no longer watched, so that the nested
    // pump does not spin on it.
    int kind;
    size_t start, length;
    Conversation &c = it->second;
    if (!open || (DDEParseMessage(c.input.data(), c.input.size(), &kind, &start, &length) < 0)) {
      if (!c.closing && (Unwatch != NULL)) Unwatch(fd);
      c.closing = true;
    }
    return;
  }
  it->second.handling = true;
  for (;;) {
    it = Conversations.find(fd);
    if (it == Conversations.end()) return;
    Conversation &c = it->second;
    int kind;
    size_t start, length;
    int parsed = DDEParseMessage(c.input.data(), c.input.size(), &kind, &start, &length);
    if (parsed < 0) {
      Answer(fd, DDE_MSG_ERROR, "the message is too long");
      open = false;
      break;
    }
    if (parsed == 0) break;
    std::vector<unsigned char> payload(c.input.begin() + start, c.input.begin() + start + length);
    c.input.erase(c.input.begin(), c.input.begin() + start + length);
    static const unsigned char none = 0;
    if (!Handle(fd, kind, payload.empty() ? &none : payload.data(), length)) {
      open = false;
      break;
    }
    if (ListenFd < 0) return;  // The service was shut down meanwhile.
  }
  it = Conversations.find(fd);
  if (it == Conversations.end()) return;
  it->second.handling = false;
  if (!open || it->second.closing) CloseConversation(fd);
}

// Answers whether a live server listens at the path.
bool Live(const char *path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
  bool live = connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)) == 0;
  close(fd);
  return live;
}

void Say(const std::string &text) {
  fprintf(stderr, "vorla-window: %s\n", text.c_str());
  PrintVORLA(WVORLA, (text + "\n").c_str());
}

}  // namespace

extern "C" {

void SetDDEEnabled(int enabled) { Enabled = (enabled != FALSE); }

void SetDDEWatcher(void (*watch)(int fd, void (*ready)(int fd)), void (*unwatch)(int fd)) {
  Watch = watch;
  Unwatch = unwatch;
}

int StartUpDDE(void) {
  if (!Enabled || (ListenFd >= 0)) return FALSE;
  const char *why = NULL;
  char *path = DDESocketPath(TRUE, &why);
  if (path == NULL) {
    Say(std::string("the IPC service is off: ") + why + ".");
    return FALSE;
  }
  std::string place = path;
  free(path);
  struct sockaddr_un address;
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (place.size() >= sizeof(address.sun_path)) {
    Say("the IPC service is off: the socket path " + place + " is too long.");
    return FALSE;
  }
  memcpy(address.sun_path, place.c_str(), place.size() + 1);
  struct stat st;
  if (lstat(place.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || (st.st_uid != geteuid())) {
      Say("the IPC service is off: " + place + " is not a socket of this user.");
      return FALSE;
    }
    if (Live(place.c_str())) {
      Say("another VORLA window serves IPC at " + place + "; this one runs without the service.");
      return FALSE;
    }
    unlink(place.c_str());  // Left behind by a program that ended.
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return FALSE;
  if (fd >= FD_SETSIZE) {
    Say("the IPC service is off: no descriptor below " + std::to_string(FD_SETSIZE) + " is free.");
    close(fd);
    return FALSE;
  }
  mode_t old = umask(077);
  int bound = bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
  umask(old);
  if ((bound != 0) || (listen(fd, 16) != 0)) {
    Say("the IPC service is off: cannot listen at " + place + ": " + strerror(errno) + ".");
    close(fd);
    return FALSE;
  }
  ListenFd = fd;
  Owner = getpid();
  SocketPath = place;
  SignalPath = strdup(place.c_str());
  TakeSpare();
  InstallExitHandlers();
  State = DDE_RUNNING;
  if (Watch != NULL) Watch(ListenFd, DDEDescriptorReady);
  return TRUE;
}

void ShutDownDDE(void) {
  while (!Conversations.empty()) CloseConversation(Conversations.begin()->first);
  if (ListenFd >= 0) {
    if (Unwatch != NULL) Unwatch(ListenFd);
    close(ListenFd);
    ListenFd = -1;
    if (SpareFd >= 0) close(SpareFd);
    SpareFd = -1;
    RemoveSocketFile();
  }
  if (State == DDE_RUNNING) State = DDE_UNREGISTERED;
}

void QuitDDE(void) {
  if (State == DDE_UNREGISTERED) State = DDE_UNINITIALISED;
}

int GetDDEState(void) { return State; }

void DDEDescriptorReady(int fd) {
  if ((fd == ListenFd) && (fd >= 0)) {
    AcceptConversations();
    return;
  }
  ServeConversation(fd);
}

const char *DDESocketInUse(void) { return (ListenFd >= 0) ? SocketPath.c_str() : NULL; }

size_t DDEConversationCount(void) { return Conversations.size(); }

int DDEBusy(void) {
  return (EngineBusy() || (ModalDialogCount() > 0) || (CompletionActive() != FALSE) || (ManagerFillActive() != FALSE))
             ? TRUE
             : FALSE;
}

}  // extern "C"
