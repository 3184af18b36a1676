// The console program at a terminal: it runs on a pseudo-terminal, so that
// an interrupt key and the end-of-file key reach it as they do from a user.
#include <gtest/gtest.h>

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

class Console {
public:
  Console()
  {
    pid_ = forkpty(&fd_, NULL, NULL, NULL);
    if (pid_ == 0) {
      execl(VORLA_BINARY, "vorla", (char *) NULL);
      _exit(127);
    }
  }
  ~Console()
  {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, NULL, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool started() const { return pid_ > 0; }

  void Type(const std::string &keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), (ssize_t) keys.size()); }

  // Reads until the output so far ends with the text wanted, or gives up
  // after a generous wait; answers the output read.
  std::string ReadUntil(const std::string &wanted)
  {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if ((output_.size() >= wanted.size()) &&
          (output_.compare(output_.size() - wanted.size(), wanted.size(), wanted) == 0))
        break;
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof(buffer));
      if (n <= 0) break;
      output_.append(buffer, (size_t) n);
    }
    std::string seen = output_;
    output_.clear();
    return seen;
  }

  int Wait()
  {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

const std::string Prompt = "VORLA> ";

TEST(ConsoleTest, AnInterruptHaltsARunningLoopAndTheShellGoesOn)
{
  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  console.Type("(while TRUE do (bind ?x 1))\n");
  console.ReadUntil("(while TRUE do (bind ?x 1))\r\n");
  usleep(200000);
  console.Type("\x03");
  // The terminal itself echoes the key as ^C.
  EXPECT_EQ(console.ReadUntil("FALSE\r\n" + Prompt), "^CFALSE\r\n" + Prompt);
  console.Type("(+ 1 2)\n");
  EXPECT_EQ(console.ReadUntil("3\r\n" + Prompt), "(+ 1 2)\r\n3\r\n" + Prompt);
}

TEST(ConsoleTest, AnInterruptHaltsARunningRun)
{
  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  // A rule that replaces its own fact fires for ever until the run is halted.
  console.Type("(defrule step ?f <- (n ?x) => (retract ?f) (assert (n (+ ?x 1))))\n");
  console.ReadUntil(Prompt);
  console.Type("(assert (n 0))\n");
  console.ReadUntil(Prompt);
  console.Type("(run)\n");
  console.ReadUntil("(run)\r\n");
  usleep(200000);
  console.Type("\x03");
  EXPECT_EQ(console.ReadUntil(Prompt), "^C" + Prompt);
  // The halted run left one fact behind, and the agenda still holds its activation.
  console.Type("(length$ (get-fact-list))\n");
  EXPECT_EQ(console.ReadUntil("1\r\n" + Prompt), "(length$ (get-fact-list))\r\n1\r\n" + Prompt);
}

TEST(ConsoleTest, AnInterruptDropsAHalfTypedCommand)
{
  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  console.Type("(+ 1\n");
  console.ReadUntil("(+ 1\r\n");
  console.Type("\x03");
  // The half-typed command is dropped and a new prompt is shown at once.
  EXPECT_EQ(console.ReadUntil("\r\n" + Prompt), "^C\r\n" + Prompt);
  console.Type("(* 2 5)\n");
  EXPECT_EQ(console.ReadUntil("10\r\n" + Prompt), "(* 2 5)\r\n10\r\n" + Prompt);
}

// The loader looks for an interrupt between constructs: a long load stops
// at once, answers FALSE and leaves the shell at the prompt.
TEST(ConsoleTest, AnInterruptStopsALoad)
{
  const std::string path = std::string(::testing::TempDir()) + "vorla_console_load.vrl";
  {
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 60000; i++) fprintf(file, "(defmodule M%d)\n", i);
    fclose(file);
  }
  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  console.Type("(progn (printout t loading crlf) (load* \"" + path + "\"))\n");
  console.ReadUntil("loading\r\n");
  usleep(100000);
  console.Type("\x03");
  EXPECT_EQ(console.ReadUntil("FALSE\r\n" + Prompt), "^CFALSE\r\n" + Prompt);
  console.Type("(< 1 (length$ (get-defmodule-list)) 60001)\n");
  EXPECT_EQ(console.ReadUntil("\r\n" + Prompt),
            "(< 1 (length$ (get-defmodule-list)) 60001)\r\nTRUE\r\n" + Prompt);
  remove(path.c_str());
}

TEST(ConsoleTest, TheEndOfFileKeyEndsTheProgramWithStatusZero)
{
  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  console.Type("\x04");
  EXPECT_EQ(console.Wait(), 0);
}

TEST(ConsoleTest, ReadAndReadlineTakeTheTypedLines)
{
  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  console.Type("(read)\n");
  console.ReadUntil("(read)\r\n");
  // Blank lines are skipped and the rest of the token's line is dropped.
  console.Type("\n  \n12 abc\n");
  EXPECT_EQ(console.ReadUntil("12\r\n" + Prompt), "\r\n  \r\n12 abc\r\n12\r\n" + Prompt);
  console.Type("(readline)\n");
  console.ReadUntil("(readline)\r\n");
  console.Type(" a \"line\" \n");
  EXPECT_EQ(console.ReadUntil(Prompt), " a \"line\" \r\n\" a \"line\" \"\r\n" + Prompt);
}

// The help topic prompt ends the dialogue at an interrupt and at the end
// of input, and the shell goes on.
TEST(ConsoleTest, TheHelpPromptEndsAtAnInterruptAndAtTheEndOfFileKey)
{
  std::string path = ::testing::TempDir() + "console_help.txt";
  FILE *file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("0MBEGIN-ENTRY-MAIN\nThe main menu.\nEND-ENTRY\n", file);
  fclose(file);

  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  console.Type("(help-path \"" + path + "\")\n");
  console.ReadUntil(Prompt);
  console.Type("(help)\n");
  console.ReadUntil("MAIN Topic? ");
  console.Type("\x03");
  EXPECT_EQ(console.ReadUntil("\r\n" + Prompt), "^C\r\n" + Prompt);
  console.Type("(help)\n");
  console.ReadUntil("MAIN Topic? ");
  console.Type("\x04");
  EXPECT_EQ(console.ReadUntil("\r\n" + Prompt), "\r\n" + Prompt);
  console.Type("(+ 1 2)\n");
  EXPECT_EQ(console.ReadUntil("3\r\n" + Prompt), "(+ 1 2)\r\n3\r\n" + Prompt);
  remove(path.c_str());
}

// Every reader of outside input gives the interrupt its chance while it
// reads, so that a source without end (a zero device node made in a scratch
// folder) still stops at the interrupt key, with the result of a halt.
TEST(ConsoleTest, AnInterruptStopsAReaderOfAnEndlessSource)
{
  std::string folder = ::testing::TempDir() + "vorla_console_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::string zero = folder + "/zero";
  if (mknod(zero.c_str(), S_IFCHR | 0444, makedev(1, 5)) != 0) {
    rmdir(folder.c_str());
    GTEST_SKIP() << "device nodes cannot be made here";
  }
  Console console;
  if (!console.started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  console.ReadUntil(Prompt);
  console.Type("(open \"" + zero + "\" z \"r\")\n");
  console.ReadUntil("TRUE\r\n" + Prompt);
  // Each command is typed, the interrupt key follows once the text shows
  // that the command reads; then what the shell shows must follow.
  const std::string load = "(progn (printout t reading crlf) (load", reading = "reading\r\n";
  const struct {
    std::string command, started, shown;
  } cases[] = {
      {load + " \"" + zero + "\"))", reading, "^CFALSE\r\n"},
      {load + "* \"" + zero + "\"))", reading, "^CFALSE\r\n"},
      {"(progn (printout t reading crlf) (batch* \"" + zero + "\"))", reading, "^CFALSE\r\n"},
      {"(progn (printout t reading crlf) (load-facts \"" + zero + "\"))", reading, "^CFALSE\r\n"},
      {"(progn (printout t reading crlf) (fetch \"" + zero + "\"))", reading, "^CFALSE\r\n"},
      {"(readline z)", "(readline z)\r\n", "^C\"*** READ ERROR ***\"\r\n"},
      {"(read z)", "(read z)\r\n", "^C\"*** READ ERROR ***\"\r\n"},
      // batch answers at once; the interrupt ends the file that the
      // command loop reads next, and the halt it leaves ends the wait for
      // a line at the new prompt too.
      {"(batch \"" + zero + "\")", "TRUE\r\n", "^C" + Prompt + "\r\n"},
  };
  for (const auto &c : cases) {
    console.Type(c.command + "\n");
    console.ReadUntil(c.started);
    usleep(200000);
    console.Type("\x03");
    std::string seen = console.ReadUntil(c.shown + Prompt);
    EXPECT_EQ(seen, c.shown + Prompt) << c.command;
  }
  console.Type("(+ 1 2)\n");
  EXPECT_EQ(console.ReadUntil("3\r\n" + Prompt), "(+ 1 2)\r\n3\r\n" + Prompt);
  unlink(zero.c_str());
  rmdir(folder.c_str());
}

}  // namespace
