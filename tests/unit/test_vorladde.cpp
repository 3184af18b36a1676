// The IPC service without a display: the socket's place and its checks,
// the conversation protocol as a client speaks it (connect, poke,
// request, answers, busy, limits, split messages), LOAD and BATCH, and
// the socket's life (stale, live second instance, not a socket, removal,
// the off switch).
#include "window_fixture.h"

#include <errno.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <set>
#include <vector>
#include <string>

#include "cstrcpsr.h"
#include "ddeproto.h"
#include "dffnxfun.h"
#include "filecom.h"
#include "menu.h"
#include "symbol.h"

namespace {

using window::Lines;

std::string Scratch;
std::set<int> Watched;

void TestWatch(int fd, void (*)(int)) { Watched.insert(fd); }
void TestUnwatch(int fd) { Watched.erase(fd); }

std::string SocketFile() { return Scratch + "/VORLA"; }

// Serves every watched descriptor until nothing more happens.
void Pump() {
  for (int round = 0; round < 4; round++) {
    std::set<int> now = Watched;
    for (int fd : now) {
      if (Watched.count(fd) != 0) DDEDescriptorReady(fd);
    }
  }
}

int Connect(const std::string &path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Reply {
  int kind = 0;  // 0: no answer; -1: the server hung up
  std::string text;
};

// The next answer on a client socket, after the server has been pumped.
Reply Read(int fd) {
  Pump();
  Reply reply;
  std::string buffer;
  for (;;) {
    int kind;
    size_t start, length;
    if (DDEParseMessage(reinterpret_cast<const unsigned char *>(buffer.data()), buffer.size(), &kind, &start,
                        &length) > 0) {
      reply.kind = kind;
      reply.text = buffer.substr(start, length);
      return reply;
    }
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) return reply;
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) {
      reply.kind = -1;
      return reply;
    }
    buffer.append(chunk, n);
  }
}

Reply Send(int fd, int kind, const std::string &payload) {
  // Symbols an earlier completion's scan left are dropped, as the
  // command loop does between commands, so that each word has the
  // matches the test gives it.
  RemoveEphemeralAtoms();
  EXPECT_TRUE(DDEWriteMessage(fd, kind, payload.data(), payload.size()));
  return Read(fd);
}

// A connected client on a topic.
int Open(const std::string &topic) {
  int fd = Connect(SocketFile());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(Send(fd, DDE_MSG_CONNECT, std::string(DDE_SERVICE_NAME) + '\0' + topic).kind, DDE_MSG_ACK);
  return fd;
}

class DDETest : public window::WindowTest {
 protected:
  static void SetUpTestSuite() {
    char name[] = "/tmp/vorla-dde-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Scratch = name;
    setenv(DDE_SOCKET_VARIABLE, SocketFile().c_str(), 1);
    SetDDEWatcher(TestWatch, TestUnwatch);
    window::WithDDE = true;
  }
  static void TearDownTestSuite() {
    ShutDownDDE();
    rmdir(Scratch.c_str());
  }
  void SetUp() override {
    window::WindowTest::SetUp();
    // A word of one completion only: more would open the list dialog.
    static bool word = false;
    if (!word) IncrementSymbolCount(AddSymbol("zq-dde-word"));
    word = true;
    SetDDEEnabled(TRUE);
    if (DDESocketInUse() == NULL) {
      ASSERT_TRUE(StartUpDDE());
    }
    CloseAllBatchSources();
    SetCompleteString("");
  }
  void TearDown() override {
    CloseAllBatchSources();
    EvaluatingTopLevelCommand = FALSE;
    window::WindowTest::TearDown();
  }
};

TEST_F(DDETest, ConnectIsAcceptedForAnyTopicOfTheServiceOnly) {
  struct Case {
    std::string connect;
    int answer;
    bool stays;
  } cases[] = {
      {std::string("VORLA") + '\0' + "COMPLETE", DDE_MSG_ACK, true},
      {std::string("VORLA") + '\0' + "ANYTHING", DDE_MSG_ACK, true},
      {"VORLA", DDE_MSG_ACK, true},
      {std::string("OTHER") + '\0' + "COMPLETE", DDE_MSG_ERROR, false},
      {std::string("VORLAX") + '\0' + "LOAD", DDE_MSG_ERROR, false},
  };
  for (const Case &c : cases) {
    int fd = Connect(SocketFile());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Send(fd, DDE_MSG_CONNECT, c.connect).kind, c.answer) << c.connect;
    if (c.stays) {
      EXPECT_EQ(Send(fd, DDE_MSG_DISCONNECT, "").kind, -1) << "disconnect hangs up";
    } else {
      EXPECT_EQ(Read(fd).kind, -1) << "a refused connect hangs up: " << c.connect;
    }
    close(fd);
  }
  Pump();
  EXPECT_EQ(DDEConversationCount(), 0u);
}

TEST_F(DDETest, MessagesOutsideTheConversationRulesAreErrors) {
  int fd = Connect(SocketFile());
  EXPECT_EQ(Send(fd, DDE_MSG_POKE, "(+ 1 2)").kind, DDE_MSG_ERROR) << "a poke before connect";
  EXPECT_EQ(Read(fd).kind, -1);
  close(fd);

  fd = Open("COMPLETE");
  EXPECT_EQ(Send(fd, 'Z', "").kind, DDE_MSG_ERROR) << "an unknown kind";
  EXPECT_EQ(Send(fd, DDE_MSG_POKE, std::string("(def") + '\0' + "x").kind, DDE_MSG_ERROR) << "an embedded NUL";
  EXPECT_EQ(Send(fd, DDE_MSG_CONNECT, std::string("VORLA") + '\0' + "LOAD").kind, DDE_MSG_ERROR)
      << "a second connect";
  close(fd);

  fd = Open("BATCH");
  EXPECT_EQ(Send(fd, DDE_MSG_REQUEST, "DDEData").kind, DDE_MSG_ERROR) << "a request off COMPLETE";
  close(fd);

  fd = Open("ELSEWHERE");
  EXPECT_EQ(Send(fd, DDE_MSG_POKE, "text").kind, DDE_MSG_NOT_PROCESSED);
  close(fd);

  // A length past the limit is refused before its payload arrives.
  fd = Open("LOAD");
  unsigned char header[] = {DDE_MSG_POKE, 0x7f, 0xff, 0xff, 0xff};
  ASSERT_EQ(send(fd, header, sizeof(header), 0), 5);
  Reply reply = Read(fd);
  EXPECT_EQ(reply.kind, DDE_MSG_ERROR);
  EXPECT_EQ(reply.text, "the message is too long");
  EXPECT_EQ(Read(fd).kind, -1);
  close(fd);
  Pump();
  EXPECT_EQ(DDEConversationCount(), 0u);
}

TEST_F(DDETest, AMessageIsHandledOnlyWhenItHasArrivedWhole) {
  int fd = Open("COMPLETE");
  std::string poke("\x50\x00\x00\x00\x09(zq-dde-w", 14);
  for (size_t cut : {size_t(2), size_t(5), size_t(9)}) {
    SetCompleteString("");
    RemoveEphemeralAtoms();
    ASSERT_EQ(send(fd, poke.data(), cut, 0), static_cast<ssize_t>(cut));
    EXPECT_EQ(Read(fd).kind, 0) << "nothing is answered after " << cut << " bytes";
    ASSERT_EQ(send(fd, poke.data() + cut, poke.size() - cut, 0), static_cast<ssize_t>(poke.size() - cut));
    EXPECT_EQ(Read(fd).kind, DDE_MSG_ACK);
    EXPECT_STREQ(GetCompleteString(), "zq-dde-word");
  }
  close(fd);
}

TEST_F(DDETest, CompletePokeThenRequestGivesTheCompletion) {
  int fd = Open("COMPLETE");
  Reply empty = Send(fd, DDE_MSG_REQUEST, "");
  EXPECT_EQ(empty.kind, DDE_MSG_TEXT);
  EXPECT_EQ(empty.text, "") << "before any completion";

  struct Case {
    std::string text;
    std::string completion;
    bool beeps;
  } cases[] = {
      {"(zq-dde-w", "zq-dde-word", false},
      {"(printout t (zq-dde", "zq-dde-word", false},
      {"(zq-dde-w ", "", true},  // a blank ends the word
      {"(zzqqxx", "", true},   // no such symbol
  };
  for (const Case &c : cases) {
    SetCompleteString("stale");
    unsigned long beeps = GetBeepCount();
    EXPECT_EQ(Send(fd, DDE_MSG_POKE, c.text).kind, DDE_MSG_ACK) << c.text;
    Reply reply = Send(fd, DDE_MSG_REQUEST, "DDEData");
    EXPECT_EQ(reply.kind, DDE_MSG_TEXT);
    EXPECT_EQ(reply.text, c.completion) << c.text;
    EXPECT_EQ(GetBeepCount() > beeps, c.beeps) << c.text;
  }
  close(fd);
}

TEST_F(DDETest, LoadTakesTheTextAsConstructsAndDiscardsATypedCommand) {
  window::TypeAtPrompt("(partly typed");
  int fd = Open("LOAD");
  // The text is taken by its length: a loader reading past it would see
  // the bytes of the next message.
  EXPECT_EQ(Send(fd, DDE_MSG_POKE, "(deffunction dde-loaded () 42)").kind, DDE_MSG_ACK);
  EXPECT_NE(FindDeffunction("dde-loaded"), nullptr);
  EXPECT_EQ(window::CommandText(), "");
  std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "(partly typedLoading Selection...");
  EXPECT_EQ(lines[lines.size() - 2], "Defining deffunction: dde-loaded");
  EXPECT_EQ(lines.back(), "VORLA> ");

  // Errors in the text are the loader's to report; the poke is still taken.
  EXPECT_EQ(Send(fd, DDE_MSG_POKE, "(deffunction)").kind, DDE_MSG_ACK);
  close(fd);
}

TEST_F(DDETest, LoadAndBatchAreBusyWhileTheEngineIsButCompleteIsServed) {
  int batch = Open("BATCH");
  EXPECT_EQ(Send(batch, DDE_MSG_POKE, "(+ 1 2)\n").kind, DDE_MSG_ACK);
  EXPECT_TRUE(BatchActive());
  EXPECT_EQ(Send(batch, DDE_MSG_POKE, "(+ 3 4)\n").kind, DDE_MSG_BUSY) << "a batch still runs";
  int load = Open("LOAD");
  EXPECT_EQ(Send(load, DDE_MSG_POKE, "(deffunction dde-busy () 1)").kind, DDE_MSG_BUSY);
  EXPECT_EQ(FindDeffunction("dde-busy"), nullptr);
  CloseAllBatchSources();

  EvaluatingTopLevelCommand = TRUE;
  EXPECT_EQ(Send(load, DDE_MSG_POKE, "(deffunction dde-busy () 1)").kind, DDE_MSG_BUSY);
  EXPECT_EQ(Send(batch, DDE_MSG_POKE, "(+ 1 2)\n").kind, DDE_MSG_BUSY);
  int complete = Open("COMPLETE");
  EXPECT_EQ(Send(complete, DDE_MSG_POKE, "(zq-dde").kind, DDE_MSG_ACK);
  EXPECT_EQ(Send(complete, DDE_MSG_REQUEST, "").text, "zq-dde-word");
  EvaluatingTopLevelCommand = FALSE;
  EXPECT_EQ(Send(load, DDE_MSG_POKE, "(deffunction dde-busy () 1)").kind, DDE_MSG_ACK);
  EXPECT_NE(FindDeffunction("dde-busy"), nullptr);
  for (int fd : {batch, load, complete}) close(fd);
}

// A LOAD poke that the pump serves while a manager fills its list, or
// while the manager is open, is refused; the dialog keeps the focus.
int FillClient = -1;
int FillReply = 0;
LRESULT PokeWhileFilling(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_TIMER) return DefWindowProc(hwnd, message, wParam, lParam);
  FillReply = Send(FillClient, DDE_MSG_POKE, "(deffunction dde-fill () 1)").kind;
  return 0;
}

TEST_F(DDETest, LoadIsBusyWhileAManagerFillsOrIsOpen) {
  static bool registered = false;
  if (!registered) {
    WNDCLASS poker = {0, PokeWhileFilling, hInst, NULL, 0, TRUE, NULL, "DDEFillPoker"};
    ASSERT_TRUE(RegisterClass(&poker));
    registered = true;
  }
  HWND poker = CreateWindow("DDEFillPoker", "", 0, 0, 0, 10, 10, 0, 0, hInst, NULL);
  RouteCommand("(defglobal ?*dde-listed* = 1)", FALSE);
  FillClient = Open("LOAD");
  FillReply = 0;
  // The fill pumps the queue after each entry: the poke comes then.
  PostMessage(poker, WM_TIMER, 1, 0);
  window::DialogSteps.push_back([](HWND dialog) {
    EXPECT_EQ(Send(FillClient, DDE_MSG_POKE, "(deffunction dde-open () 1)").kind, DDE_MSG_BUSY);
    EXPECT_EQ(GetFocus(), dialog);
    PostMessage(dialog, WM_COMMAND, 346, 0);
  });
  SendMessage(WinDialog.hwnd, WM_COMMAND, 130, 0);
  EXPECT_EQ(FillReply, DDE_MSG_BUSY);
  EXPECT_EQ(FindDeffunction("dde-fill"), nullptr);
  EXPECT_EQ(FindDeffunction("dde-open"), nullptr);
  EXPECT_EQ(Send(FillClient, DDE_MSG_POKE, "(deffunction dde-after () 1)").kind, DDE_MSG_ACK);
  EXPECT_NE(FindDeffunction("dde-after"), nullptr);
  close(FillClient);
  DestroyWindow(poker);
  RouteCommand("(clear)", FALSE);
}

// A connection the service cannot take is answered and hung up at once.
void ExpectRefused(int fd, const char *why) {
  Reply reply = Read(fd);
  EXPECT_EQ(reply.kind, DDE_MSG_ERROR) << why;
  EXPECT_EQ(reply.text, DDE_TOO_MANY_CONVERSATIONS) << why;
  EXPECT_EQ(Read(fd).kind, -1) << why;
}

TEST_F(DDETest, ConversationsBeyondTheLimitAreRefusedAndASlotIsTakenAgainOnceFree) {
  std::vector<int> held;
  for (int i = 0; i < DDE_CONVERSATION_LIMIT; i++) held.push_back(Open("COMPLETE"));
  EXPECT_EQ(DDEConversationCount(), static_cast<size_t>(DDE_CONVERSATION_LIMIT));
  for (int i = 0; i < 3; i++) {
    int extra = Connect(SocketFile());
    ASSERT_GE(extra, 0);
    ExpectRefused(extra, "beyond the limit");
    close(extra);
  }
  EXPECT_EQ(DDEConversationCount(), static_cast<size_t>(DDE_CONVERSATION_LIMIT));
  // The held ones are still served.
  EXPECT_EQ(Send(held.back(), DDE_MSG_REQUEST, "").kind, DDE_MSG_TEXT);
  close(held.back());
  held.pop_back();
  Pump();
  int again = Open("COMPLETE");
  EXPECT_EQ(Send(again, DDE_MSG_REQUEST, "").kind, DDE_MSG_TEXT);
  held.push_back(again);
  for (int fd : held) close(fd);
  Pump();
  EXPECT_EQ(DDEConversationCount(), 0u);
}

TEST_F(DDETest, NoDescriptorAtOrAboveTheWatchLimitIsWatchedAndNoneLeftStillRefuses) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max < static_cast<rlim_t>(FD_SETSIZE + 64)) GTEST_SKIP() << "the descriptor limit is too low";
  struct rlimit raised = saved;
  raised.rlim_cur = FD_SETSIZE + 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  // Every descriptor below the watch limit is taken.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::vector<int> fillers = {ends[0], ends[1]};
  for (;;) {
    int fd = dup(ends[0]);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
    if (fd >= FD_SETSIZE) break;
  }
  int high = Connect(SocketFile());
  ASSERT_GE(high, FD_SETSIZE);
  ExpectRefused(high, "a descriptor the watch cannot take");
  close(high);
  for (int fd : Watched) EXPECT_LT(fd, FD_SETSIZE);

  // No descriptor left at all: the connection is still taken off the
  // queue and refused.
  for (;;) {
    int fd = dup(ends[0]);
    if (fd < 0) break;
    fillers.push_back(fd);
  }
  close(fillers.back());
  fillers.pop_back();
  int last = Connect(SocketFile());
  ASSERT_GE(last, 0);
  ExpectRefused(last, "no descriptor left");
  close(last);

  for (int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  int fd = Open("COMPLETE");
  EXPECT_EQ(Send(fd, DDE_MSG_REQUEST, "").kind, DDE_MSG_TEXT);
  close(fd);
  Pump();
  EXPECT_EQ(DDEConversationCount(), 0u);
}

TEST_F(DDETest, SocketFileRulesAtStartAndItsRemoval) {
  ShutDownDDE();
  struct stat st;
  EXPECT_NE(lstat(SocketFile().c_str(), &st), 0) << "shut-down removes the socket";

  // The switch keeps the service off.
  SetDDEEnabled(FALSE);
  EXPECT_FALSE(StartUpDDE());
  EXPECT_NE(lstat(SocketFile().c_str(), &st), 0);
  SetDDEEnabled(TRUE);

  // A live server at the place: this program runs without the service.
  int other = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, SocketFile().c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(other, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(other, 1), 0);
  ClearDialogWnd();
  EXPECT_FALSE(StartUpDDE());
  EXPECT_EQ(Lines()[0], "another VORLA window serves IPC at " + SocketFile() +
                            "; this one runs without the service.");
  EXPECT_EQ(lstat(SocketFile().c_str(), &st), 0) << "the other's socket stays";

  // Once that one has gone without removing it, the stale file is replaced.
  close(other);
  EXPECT_TRUE(StartUpDDE());
  int fd = Open("COMPLETE");
  close(fd);
  ShutDownDDE();

  // Something that is not a socket is never removed.
  FILE *f = fopen(SocketFile().c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_FALSE(StartUpDDE());
  EXPECT_EQ(lstat(SocketFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  unlink(SocketFile().c_str());
}

TEST_F(DDETest, TheSocketPlaceIsAPrivateDirectoryOfThisUser) {
  std::string saved = getenv(DDE_SOCKET_VARIABLE);
  unsetenv(DDE_SOCKET_VARIABLE);
  std::string runtime = Scratch + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const char *why = NULL;

  EXPECT_EQ(DDESocketPath(FALSE, &why), nullptr) << "missing and not to be made";
  char *path = DDESocketPath(TRUE, &why);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), runtime + "/vorla/VORLA");
  free(path);
  struct stat st;
  ASSERT_EQ(stat((runtime + "/vorla").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  chmod((runtime + "/vorla").c_str(), 0755);
  EXPECT_EQ(DDESocketPath(TRUE, &why), nullptr);
  EXPECT_STREQ(why, "the socket directory is open to other users");
  rmdir((runtime + "/vorla").c_str());
  symlink("/tmp", (runtime + "/vorla").c_str());
  EXPECT_EQ(DDESocketPath(TRUE, &why), nullptr) << "a link is not the directory";
  unlink((runtime + "/vorla").c_str());

  // Without the runtime directory: a per-user one under TMPDIR.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", runtime.c_str(), 1);
  path = DDESocketPath(TRUE, &why);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), runtime + "/vorla-" + std::to_string(geteuid()) + "/VORLA");
  rmdir((runtime + "/vorla-" + std::to_string(geteuid())).c_str());
  free(path);
  unsetenv("TMPDIR");
  rmdir(runtime.c_str());
  setenv(DDE_SOCKET_VARIABLE, saved.c_str(), 1);
}

}  // namespace
