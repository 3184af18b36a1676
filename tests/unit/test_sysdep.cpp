// Start-up (pinned keywords, the second call), the system call with the
// text it hands the front end, the clock, the binary input file, the files
// the save commands write and the start-up options.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "commline.h"
#include "file_size_limit.h"
#include "evaluatn.h"
#include "filecom.h"
#include "moduldef.h"
#include "capture_router.h"
#include "router.h"
#include "strngfun.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"

// The front end's command runner, replaced here to see the text it gets.
std::vector<std::string> SystemCommands;
// Stores a copy of the text instead of running it, so a test can compare exactly what the system
// call built. The C linkage gives it the plain symbol name, and the 0 stands for a command that
// succeeded.
extern "C" int FrontEndSystem(const char *commandText) {
  SystemCommands.push_back(commandText);
  return 0;
}

namespace {

// An alias, not a copy: clearing Shown empties the capture router's own buffer.
std::string &Shown = capture::Text;

std::string TempPath(const char *name) { return std::string(::testing::TempDir()) + name; }

// The stream is closed when the function returns, so the bytes are on file before a test opens the
// path. Binary mode keeps them unchanged.
void WriteFile(const std::string &path, const std::string &contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// The engine is started once per suite and lives on between tests. SetUp empties just the two
// recorders, so modules, symbol counts and open batches carry over. SaveTargetTest inherits the
// suite set-up, which therefore runs again for it.
class SysdepTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitializeVORLA();
    capture::Install("show", 100, {"stdout", "werror", "wwarning", "wdialog", "wvorla"});
  }
  void SetUp() override {
    Shown.clear();
    SystemCommands.clear();
  }
};

TEST_F(SysdepTest, PinnedKeywordsSurviveCollection) {
  // Collects at all depths and without regard to thresholds. A word that nothing holds is gone
  // after this, so what the test still finds must be pinned.
  PeriodicCleanup(TRUE, FALSE);
  size_t count = 0, common = 0;
  struct symbolMatch *matches = FindSymbolMatches("allow", &count, &common);
  std::set<std::string> found;
  // The names are copied into the set because the match list is given back on the next line.
  for (struct symbolMatch *m = matches; m != NULL; m = m->next) found.insert(ValueToString(m->match));
  ReturnSymbolMatches(matches);
  for (const char *word : {"allowed-symbols", "allowed-strings", "allowed-numbers", "allowed-integers",
                           "allowed-floats", "allowed-values", "allowed-lexemes", "allowed-instances"}) {
    EXPECT_EQ(found.count(word), 1u) << word;
  }
  SYMBOL_HN *field = FindSymbol("field");
  SYMBOL_HN *multifield = FindSymbol("multifield");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(multifield, nullptr);
  EXPECT_GE(field->count, 2);
  // Just a lower bound here, so another holder of this word does not fail the test.
  EXPECT_GE(multifield->count, 1);
  // Words that nothing but the keyword step holds: "field" is pinned twice.
  EXPECT_EQ(field->count, 2);
  for (const char *word : {"breadth", "every-cycle", "override-message", "no-inherit", "of"}) {
    SYMBOL_HN *symbol = FindSymbol(word);
    ASSERT_NE(symbol, nullptr) << word;
    EXPECT_EQ(symbol->count, 1) << word;
  }
}

TEST_F(SysdepTest, SecondInitializationChangesNothing) {
  SYMBOL_HN *field = FindSymbol("field");
  // Read before the second call: if the keyword step ran again, its two pins would raise the count
  // of "field" from 2 to 4.
  long before = field->count;
  InitializeVORLA();
  EXPECT_EQ(field->count, before);
}

TEST_F(SysdepTest, SystemJoinsItsArgumentsWithoutBlanks) {
  EXPECT_EQ(RouteCommand("(system dir /w)\n", TRUE), TRUE);
  ASSERT_EQ(SystemCommands.size(), 1u);
  // "dir" and "/w" arrive as two arguments and are joined with nothing between them.
  EXPECT_EQ(SystemCommands[0], "dir/w");
  EXPECT_EQ(Shown, "");

  // A blank has to be part of an argument: "ls " followed by -l gives "ls -l".
  EXPECT_EQ(RouteCommand("(system \"ls \" -l)\n", TRUE), TRUE);
  ASSERT_EQ(SystemCommands.size(), 2u);
  EXPECT_EQ(SystemCommands[1], "ls -l");

  // An empty text is not handed on.
  EXPECT_EQ(RouteCommand("(system \"\")\n", TRUE), TRUE);
  EXPECT_EQ(SystemCommands.size(), 2u);
}

TEST_F(SysdepTest, SystemRefusesANonLexemeAtRunTime) {
  // The progn wrapper hides the type of 5 until it is evaluated, so the check reached is the one
  // made while system runs.
  EXPECT_EQ(RouteCommand("(system (progn 5))\n", TRUE), TRUE);
  EXPECT_TRUE(SystemCommands.empty());
  EXPECT_EQ(Shown, "[ARGACCES5] Function system expected argument #1 to be of type symbol or string\n");
  Shown.clear();
  // Both flags are cleared so that nothing left by the refused call can stop or colour the next
  // one.
  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  EXPECT_EQ(RouteCommand("(system ok (progn 5))\n", TRUE), TRUE);
  // The valid first argument is not run on its own: a bad argument later in the list drops the
  // whole command.
  EXPECT_TRUE(SystemCommands.empty());
  EXPECT_NE(Shown.find("argument #2"), std::string::npos) << Shown;
}

// Only what the clock guarantees is checked: a pause of 300 ms is at least
// 0.3 seconds on it (less one millisecond of truncation), and readings are
// whole milliseconds. How much longer the pause took depends on the machine.
TEST_F(SysdepTest, TimeCountsSecondsInMilliseconds) {
  double first = gentime();
  struct timespec pause = {0, 300 * 1000 * 1000};
  nanosleep(&pause, NULL);
  double second = gentime();
  EXPECT_GE(second - first, 0.299);
  for (double reading : {first, second}) {
    double milliseconds = reading * 1000.0;
    // The tolerance, a thousandth of a millisecond, absorbs floating-point error: a reading such
    // as 12.345 times 1000 need not be exactly 12345.
    EXPECT_NEAR(milliseconds, std::round(milliseconds), 1e-3) << reading;
  }
}

TEST_F(SysdepTest, BinaryFileReadsSeeksAndZeroesWhatIsMissing) {
  std::string path = TempPath("vorla_genread.bin");
  std::string contents;
  // The pattern repeats after 251 bytes, which divides no power of two, so a block read from the
  // wrong offset would differ: 65536 leaves a remainder of 25. The length of 70000 also goes past
  // what 16 bits can count.
  for (int i = 0; i < 70000; i++) contents += static_cast<char>(i * 7 % 251);
  WriteFile(path, contents);

  ASSERT_EQ(GenOpen("bload", path.c_str()), TRUE);
  // Filled with 'x' beforehand, so bytes that a short read left untouched fail the comparison.
  std::vector<char> buffer(70000, 'x');
  GenRead(buffer.data(), 70000);
  EXPECT_TRUE(memcmp(buffer.data(), contents.data(), 70000) == 0);

  // The offset counts from the current position: after 70000 bytes have been read, -10 leads to
  // byte 69990.
  GenSeek(-10);
  char tail[10];
  GenRead(tail, 10);
  EXPECT_TRUE(memcmp(tail, contents.data() + 69990, 10) == 0);

  // At the end of the file a read yields zeros, never stale bytes.
  char beyond[4] = {'x', 'x', 'x', 'x'};
  GenRead(beyond, 4);
  EXPECT_EQ(std::string(beyond, 4), std::string(4, '\0'));
  GenClose();
  remove(path.c_str());

  // A failed open reports the error itself and leaves nothing to close.
  EXPECT_EQ(GenOpen("bload", "/nonexistent/vorla.bin"), FALSE);
  EXPECT_EQ(Shown, "[ARGACCES2] Function bload was unable to open file /nonexistent/vorla.bin.\n");
}

TEST_F(SysdepTest, StartupOptions) {
  std::string construct = TempPath("vorla_option.vrl");
  std::string batch = TempPath("vorla_option.bat");
  std::string batchStar = TempPath("vorla_option_star.bat");
  // The module is the evidence that -l loaded the file; the system call in the third file is the
  // evidence that -f2 ran it.
  WriteFile(construct, "(defmodule OPTIONLOADED)\n");
  WriteFile(batch, "(+ 1 2)\n");
  WriteFile(batchStar, "(system from-batch-star)\n");

  // An empty shown means no output at all, otherwise it is a text the output must contain. An
  // option that stands alone stays silent even when it is unknown or lacks its file; after another
  // argument it is reported. So "-f2" shows nothing, while "x -f2" gives both messages.
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"vorla", "-x"}, ""},
      {{"vorla", "-f"}, ""},
      {{"vorla", "-x", "y"}, "[SYSDEP2] Invalid option\n[SYSDEP2] Invalid option\n"},
      {{"vorla", "-l", construct, "-f"}, "[SYSDEP1] No file found for -f option\n"},
      {{"vorla", "-f2", batchStar}, ""},
      {{"vorla", "-f2"}, ""},
      {{"vorla", "x", "-f2"}, "[SYSDEP2] Invalid option\n[SYSDEP1] No file found for -f2 option\n"},
      {{"vorla", "-l", "/nonexistent.vrl", "-l"}, "[SYSDEP1] No file found for -l option\n"},
      // Load is silent about a file it cannot open; start-up reports it.
      {{"vorla", "-l", "/nonexistent.vrl"},
       "[ARGACCES2] Function load was unable to open file /nonexistent.vrl.\n"},
  };
  for (const Case &c : cases) {
    Shown.clear();
    SystemCommands.clear();
    std::vector<char *> argv;
    // The pointers refer to the strings inside the case, which outlive the call. The cast is there
    // because the parameter is a plain char array.
    for (const std::string &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
    RerouteStdin(static_cast<int>(argv.size()), argv.data());
    // Empty needs its own comparison, since find("") succeeds on any text.
    if (c.shown.empty()) EXPECT_EQ(Shown, "") << c.args[1];
    else EXPECT_NE(Shown.find(c.shown), std::string::npos) << c.args[1] << ": " << Shown;
  }
  EXPECT_NE(FindDefmodule("OPTIONLOADED"), nullptr);

  // The loop ran this option too, so the record is emptied to make a count of exactly 1
  // meaningful.
  SystemCommands.clear();
  std::vector<std::string> starArgs = {"vorla", "-f2", batchStar};
  std::vector<char *> argv;
  for (const std::string &a : starArgs) argv.push_back(const_cast<char *>(a.c_str()));
  RerouteStdin(3, argv.data());
  ASSERT_EQ(SystemCommands.size(), 1u);
  // The command is there as soon as RerouteStdin returns: -f2 evaluates its file during start-up.
  EXPECT_EQ(SystemCommands[0], "from-batch-star");

  std::vector<std::string> batchArgs = {"vorla", "-f", batch};
  argv.clear();
  for (const std::string &a : batchArgs) argv.push_back(const_cast<char *>(a.c_str()));
  // Checked first to show that none of the runs above left a batch open; otherwise the TRUE below
  // would prove nothing.
  EXPECT_EQ(BatchActive(), FALSE);
  RerouteStdin(3, argv.data());
  EXPECT_EQ(BatchActive(), TRUE);
  std::string read;
  // An int, so that the end mark -1 stays distinct from any byte.
  int ch;
  while ((ch = LLGetcBatch("stdin", TRUE)) != -1) read += static_cast<char>(ch);
  // Unlike -f2, -f merely opens the file as input: the text comes back unevaluated, one character
  // at a time. Reading to the end also closes the batch.
  EXPECT_EQ(read, "(+ 1 2)\n");
  EXPECT_EQ(BatchActive(), FALSE);

  remove(construct.c_str());
  remove(batch.c_str());
  remove(batchStar.c_str());
}

// Every save command, on the kinds of target a user may name. Device nodes
// and the FIFO are made in a scratch folder: a save that went wrong there
// harms nothing else on the machine.
class SaveTargetTest : public SysdepTest {
 protected:
  void SetUp() override {
    SysdepTest::SetUp();
    std::string pattern = TempPath("vorla_saves_XXXXXX");
    // mkdtemp writes the unique name over the X characters in place, so folder_ can be set only
    // after it. A failed assertion here keeps the test body from running.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Gives the save commands something to write. The assert comes after the reset because a reset
    // removes existing facts.
    for (const char *command : {"(clear)\n", "(deftemplate kept (slot x))\n", "(reset)\n",
                                 "(assert (kept (x 1)))\n"})
      RouteCommand(command, FALSE);
    ASSERT_EQ(Shown, "");
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    // This is the C library's system, not the recorded command runner. The quotes keep a folder
    // name with blanks in one piece.
    EXPECT_EQ(system(command.c_str()), 0);
    RouteCommand("(clear)\n", TRUE);
  }
  std::string Path(const char *name) const { return folder_ + "/" + name; }

  // Runs the save of each command onto path; TRUE, or an instance count
  // above zero, is a save that succeeded.
  static bool Saved(const char *command, const std::string &path) {
    std::string call = std::string("(") + command + " \"" + path + "\")";
    DATA_OBJECT result;
    Eval(call.c_str(), &result);
    // The flags are cleared after a failure too, so the next command in a loop starts afresh; the
    // result has already been stored.
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
    // A count of 0 is taken as a failure, so there must be at least one instance to save.
    if (GetType(result) == INTEGER) return ValueToLong(GetValue(result)) > 0;
    return (GetType(result) == SYMBOL) && (strcmp(ValueToString(GetValue(result)), "TRUE") == 0);
  }
  // A character device made here, or "" where this process may not make or
  // write one (no privilege, or a folder on a file system without devices).
  std::string Device(const char *name, unsigned major, unsigned minor) const {
    std::string path = Path(name);
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) return "";
    // On a file system mounted without devices the node can be made but not opened, so opening it
    // is the real test. A node left behind goes with the folder in TearDown.
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return "";
    close(fd);
    return path;
  }

  // The order matters: DevicesAreWrittenInPlace pairs these by index with its list of error codes.
  static constexpr const char *Commands[] = {"save", "save-facts", "save-instances", "bsave",
                                             "bsave-instances"};
  std::string folder_;
};

// A file that cannot be opened reads as an empty string.
std::string Contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SaveTargetTest, LinkIsFollowedAndModeAndOwnerKept) {
  for (const char *command : Commands) {
    std::string target = Path("real"), link = Path("link");
    WriteFile(target, "old");
    // The link text is relative, so it resolves inside the scratch folder where the link itself
    // stands.
    ASSERT_EQ(symlink("real", link.c_str()), 0);
    EXPECT_TRUE(Saved(command, link)) << command << ": " << Shown;
    struct stat info;
    // lstat looks at the link itself; stat would follow it and could not tell whether a save had
    // put a regular file in its place.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << command << ": the link was replaced";
    EXPECT_NE(Contents(target), "old") << command << ": the link's target was not written";
    // Only the link goes, since symlink would fail on an existing name in the next round. The
    // target stays for the second half.
    unlink(link.c_str());

    // A mode that a freshly made file would not usually get, so a save that swaps in a new file
    // without copying the mode shows up.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    bool root = (geteuid() == 0);
    // Giving a file to another owner takes privilege, so the owner checks are left out for an
    // ordinary user.
    if (root) {
      ASSERT_EQ(chown(target.c_str(), 1234, 4321), 0);
    }
    EXPECT_TRUE(Saved(command, target)) << command << ": " << Shown;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file-type bits and keeps the permission and set-id bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << command;
    if (root) {
      EXPECT_EQ(info.st_uid, 1234u) << command;
      EXPECT_EQ(info.st_gid, 4321u) << command;
    }
    unlink(target.c_str());
  }
}

TEST_F(SaveTargetTest, AFailedWriteKeepsTheOldFile) {
  for (const char *command : Commands) {
    std::string target = Path("kept");
    WriteFile(target, std::string(4096, 'k'));
    Shown.clear();
    // The old file is written before the limit applies. Its 4096 bytes are far above the limit of
    // 16, so finding them intact afterwards means they were not rewritten during the save.
    EXPECT_FALSE(WithFileSizeLimit(16, [&] { return Saved(command, target); })) << command;
    EXPECT_NE(Shown.find("["), std::string::npos) << command << ": no error reported";
    EXPECT_EQ(Contents(target), std::string(4096, 'k')) << command;
    unlink(target.c_str());
  }
  // Nothing but the scratch folder's own files is left: no temporary file.
  DIR *folder = opendir(folder_.c_str());
  ASSERT_NE(folder, nullptr);
  // Each round unlinked its target, so 0 is expected. The leading-dot test leaves out the folder's
  // own "." and ".." entries.
  int entries = 0;
  while (struct dirent *entry = readdir(folder)) entries += (entry->d_name[0] != '.');
  closedir(folder);
  EXPECT_EQ(entries, 0);
}

TEST_F(SaveTargetTest, FifoIsWrittenIntoForItsReader) {
  for (const char *command : Commands) {
    std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader, so the reader must be a process of
    // its own while this one saves.
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      int fd = open(fifo.c_str(), O_RDONLY);
      char buffer[4096];
      ssize_t got, total = 0;
      while ((got = read(fd, buffer, sizeof(buffer))) > 0) total += got;
      // The loop above ends when the last writer closes the FIFO. The exit status tells the parent
      // whether any byte came through, and _exit skips the exit handlers and buffers inherited
      // from the test program.
      _exit(total > 0 ? 0 : 1);
    }
    EXPECT_TRUE(Saved(command, fifo)) << command << ": " << Shown;
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    // Kept in a variable because it also decides whether the reader has to be killed before the
    // wait below.
    bool kept = S_ISFIFO(info.st_mode);
    EXPECT_TRUE(kept) << command << ": the FIFO was replaced";
    // A reader of a replaced FIFO would wait for a writer for ever.
    if (!kept) kill(reader, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    // A killed reader did not exit normally, so it fails this check as well.
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0)) << command << ": nothing read";
    unlink(fifo.c_str());
  }
}

TEST_F(SaveTargetTest, DevicesAreWrittenInPlace) {
  // On Linux these numbers name the device on which writes fail for lack of space and the one that
  // accepts and discards everything.
  std::string full = Device("full", 1, 7), null = Device("null", 1, 3);
  if (full.empty() || null.empty()) GTEST_SKIP() << "device nodes cannot be made here";
  // Entry i belongs to Commands[i], so both lists must keep the same order and length. The two
  // instance saves share one code.
  const char *errors[] = {"[CONSTRCT2]", "[FACTCOM1]", "[INSFILE5]", "[BSAVE3]", "[INSFILE5]"};
  for (size_t i = 0; i < sizeof(errors) / sizeof(errors[0]); i++) {
    const char *command = Commands[i];
    Shown.clear();
    EXPECT_FALSE(Saved(command, full)) << command;
    EXPECT_NE(Shown.find(errors[i]), std::string::npos) << command << ": " << Shown;
    EXPECT_TRUE(Saved(command, null)) << command << ": " << Shown;
    for (const std::string &device : {full, null}) {
      struct stat info;
      ASSERT_EQ(lstat(device.c_str(), &info), 0);
      // A save that renamed a new file over the path would leave a regular file here.
      EXPECT_TRUE(S_ISCHR(info.st_mode)) << command << ": " << device << " was replaced";
    }
  }
}

}  // namespace
