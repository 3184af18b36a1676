// Batch sources (echo, nesting, fall-through to the next "stdin" router,
// string batches), batch*, the dribble transcript and the file commands.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>

#include "capture_router.h"
#include "commline.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "filecom.h"
#include "memory.h"
#include "router.h"
#include "strngrtr.h"
#include "sysdep.h"

namespace {

std::string &Shown = capture::Text;  // everything printed on the standard names
std::string Keys;    // what the keyboard router answers on "stdin"
size_t KeyPosition = 0;
int Recorded = 0;

int ClaimsStdin(const char *name) { return strcmp(name, "stdin") == 0; }
int KeyGetc(const char *)
{
  if (KeyPosition >= Keys.size()) return -1;
  return (unsigned char) Keys[KeyPosition++];
}
int KeyUngetc(int, const char *)
{
  if (KeyPosition > 0) KeyPosition--;
  return 1;
}

void RecordCall() { Recorded++; }
void HaltingCall()
{
  Recorded++;
  SetEvaluationError(TRUE);
  SetHaltExecution(TRUE);
}

// The keyboard router and the two test functions, once per program.
void StartFileCommandTests()
{
  capture::Install("shown", 30, {"stdout", "wvorla", "werror", "wwarning", "wdialog", "wdisplay", "wtrace"});
  AddRouter("keys", 10, ClaimsStdin, NULL, KeyGetc, KeyUngetc, NULL);
  DefineFunction2("test-record", 'v', PTIF RecordCall, "RecordCall", "00");
  DefineFunction2("test-halt", 'v', PTIF HaltingCall, "HaltingCall", "00");
}

// Each run names its files after its process id: several checkouts may test at once.
std::string TempPath(const std::string &leaf)
{
  if (leaf.empty()) return ::testing::TempDir();
  return ::testing::TempDir() + "vorla-" + std::to_string(getpid()) + "-" + leaf;
}

std::string WriteFile(const std::string &leaf, const std::string &text)
{
  std::string path = TempPath(leaf);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string ReadBatch()
{
  std::string read;
  for (int c; (c = LLGetcBatch("stdin", TRUE)) != -1;) read += (char) c;
  return read;
}

class FileCommandTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeVORLA, StartFileCommandTests});
  }
  void SetUp() override
  {
    Shown.clear();
    Keys.clear();
    KeyPosition = 0;
    Recorded = 0;
    VORLAInputCount = -1;
  }
  void TearDown() override
  {
    CloseAllBatchSources();
    DribbleOff();
    VORLAInputCount = -1;
  }
};

TEST_F(FileCommandTest, BatchEchoesEachLineAndRunsAnInnerBatchFirst)
{
  std::string outer = WriteFile("outer.bat", "one\ntwo\nlast");
  std::string inner = WriteFile("inner.bat", "in1\nin2\n");
  std::string after = WriteFile("after.bat", "after\n");

  ASSERT_TRUE(OpenBatch(outer.c_str(), FALSE));
  EXPECT_TRUE(BatchActive());
  std::string read;
  for (int c; (c = LLGetcBatch("stdin", TRUE)) != '\n';) read += (char) c;
  EXPECT_EQ(read, "one");
  EXPECT_EQ(Shown, "one\n");

  ASSERT_TRUE(OpenBatch(inner.c_str(), FALSE));  // runs before the rest of outer
  ASSERT_TRUE(OpenBatch(after.c_str(), TRUE));   // runs after everything pending
  Keys = "K";
  EXPECT_EQ(ReadBatch(), "in1\nin2\ntwo\nlastafter\n");
  EXPECT_EQ(KeyPosition, 0u);  // the command loop's end of input is not passed on
  // The last line of outer has no newline and is still echoed at the end.
  EXPECT_EQ(Shown, "one\nin1\nin2\ntwo\nlastafter\n");
  EXPECT_FALSE(BatchActive());
  EXPECT_FALSE(DeleteRouter("batch"));  // removed with the last source
}

// A NUL byte in a batch file is dropped before the command loop and the
// echo see it: the line echoed is the command that runs.
TEST_F(FileCommandTest, ANulByteInABatchFileIsDroppedFromTheCommandAndItsEcho)
{
  using namespace std::string_literals;
  std::string path = WriteFile("nul-echo.bat", "(+ 1\0" "2 3)\n\0(+ 4 5)\n"s);
  ASSERT_TRUE(OpenBatch(path.c_str(), FALSE));
  EXPECT_EQ(ReadBatch(), "(+ 12 3)\n(+ 4 5)\n");
  EXPECT_EQ(Shown, "(+ 12 3)\n(+ 4 5)\n");
}

TEST_F(FileCommandTest, ReadingStdinContinuesFromTheKeyboardWhenTheBatchEnds)
{
  std::string path = WriteFile("short.bat", "xy");
  Keys = "K";
  ASSERT_TRUE(OpenBatch(path.c_str(), FALSE));
  EXPECT_EQ(GetcVORLA("stdin"), 'x');
  EXPECT_EQ(UngetcVORLA('x', "stdin"), 'x');
  EXPECT_EQ(GetcVORLA("stdin"), 'x');
  EXPECT_EQ(GetcVORLA("stdin"), 'y');
  EXPECT_EQ(GetcVORLA("stdin"), 'K');
  EXPECT_EQ(Shown, "xy");  // echoed once, despite the push-back
  EXPECT_FALSE(BatchActive());
  EXPECT_EQ(GetcVORLA("stdin"), -1);
}

TEST_F(FileCommandTest, StringBatchOwnsItsTextAndARefusedOneReleasesIt)
{
  const char *text = "(a)\n(b)\n";
  char *owned = (char *) gm2(strlen(text) + 1);
  strcpy(owned, text);
  ASSERT_TRUE(OpenStringBatch("dde-batch", owned, FALSE));
  EXPECT_EQ(ReadBatch(), text);
  EXPECT_EQ(Shown, text);
  EXPECT_FALSE(QueryRouters("dde-batch"));  // its string source was closed

  // A name already open as a string source is refused without installing
  // anything, and the handed-over text goes back to the memory pool.
  ASSERT_TRUE(OpenStringSource("taken", "zzz", 0));
  std::string body(332, 'q');
  char *refused = (char *) gm2(body.size() + 1);
  strcpy(refused, body.c_str());
  EXPECT_FALSE(OpenStringBatch("taken", refused, FALSE));
  EXPECT_FALSE(BatchActive());
  EXPECT_FALSE(DeleteRouter("batch"));
  EXPECT_EQ((void *) MemoryTable[body.size() + 1], (void *) refused);
  CloseStringSource("taken");
}

TEST_F(FileCommandTest, CloseAllBatchSourcesShowsThePendingLineAndEmptiesTheStack)
{
  std::string first = WriteFile("first.bat", "abc\ndef\n");
  std::string second = WriteFile("second.bat", "ghi\n");
  ASSERT_TRUE(OpenBatch(first.c_str(), FALSE));
  ASSERT_TRUE(OpenBatch(second.c_str(), TRUE));
  EXPECT_EQ(LLGetcBatch("stdin", TRUE), 'a');
  EXPECT_EQ(LLGetcBatch("stdin", TRUE), 'b');
  EXPECT_FALSE(CloseAllBatchSources());
  EXPECT_EQ(Shown, "ab");
  EXPECT_FALSE(BatchActive());
  EXPECT_EQ(LLGetcBatch("stdin", TRUE), -1);
  EXPECT_FALSE(RemoveBatch());
}

TEST_F(FileCommandTest, MissingFilesReportTheOpenError)
{
  struct Case {
    int (*open)(const char *);
    const char *function;
  } cases[] = {
      {[](const char *f) { return OpenBatch(f, FALSE); }, "batch"},
      {BatchStar, "batch*"},
      {DribbleOn, "dribble-on"},
  };
  // A directory opens on some systems but cannot be read as a file.
  std::string directory = TempPath("");
  for (const std::string &missing : {TempPath("no/such/dir/file.bat"), directory}) {
    for (const Case &c : cases) {
      Shown.clear();
      EXPECT_FALSE(c.open(missing.c_str()));
      EXPECT_EQ(Shown, std::string("[ARGACCES2] Function ") + c.function +
                           " was unable to open file " + missing + ".\n");
    }
  }
  EXPECT_FALSE(BatchActive());
  EXPECT_FALSE(DribbleActive());
}

TEST_F(FileCommandTest, BatchStarRunsCompleteCommandsSilently)
{
  std::string path = WriteFile("star.bat",
                               "(+ 1 2)\n"
                               "(test-record)\n"
                               "\n"
                               "(test-halt)\n"
                               "(test-record)\n"
                               "(test-record)");  // no line end: not run
  EXPECT_TRUE(BatchStar(path.c_str()));
  EXPECT_EQ(Shown, "");
  EXPECT_EQ(Recorded, 3);  // a halt does not stop the following commands
  EXPECT_FALSE(GetHaltExecution());
  EXPECT_FALSE(GetEvaluationError());

  std::string withNul = WriteFile("nul.bat", std::string("(test-record)\n\0\n(test-record)\n", 30));
  Recorded = 0;
  EXPECT_TRUE(BatchStar(withNul.c_str()));
  EXPECT_EQ(Recorded, 2);
}

TEST_F(FileCommandTest, BatchStarOfItselfStopsWithAnErrorInsteadOfOverflowing)
{
  std::string path = TempPath("self.bat");
  WriteFile("self.bat", "(test-record)\n(batch* \"" + path + "\")\n(test-record)\n");
  EXPECT_TRUE(BatchStar(path.c_str()));
  const std::string message = "[FILECOM1] Function batch* cannot run file " + path +
                              ": files run by batch* are nested too deeply.\n";
  EXPECT_EQ(Shown, message);  // once, from the innermost level only
  EXPECT_GE(Recorded, 32);
  EXPECT_EQ(Recorded % 2, 0);  // every level that ran also finished its file

  // The limit is on nesting, not on how many files run one after another.
  Shown.clear();
  std::string once = WriteFile("once.bat", "(test-record)\n");
  for (int i = 0; i < 100; i++) ASSERT_TRUE(BatchStar(once.c_str()));
  EXPECT_EQ(Shown, "");
}

TEST_F(FileCommandTest, DribbleRecordsOutputAndTypedInputInOrder)
{
  std::string path = TempPath("session.out");
  ASSERT_TRUE(DribbleOn(path.c_str()));
  EXPECT_TRUE(DribbleActive());

  PrintVORLA("stdout", "banner\n");  // while a command runs: straight to the file
  VORLAInputCount = 0;               // a command is being typed
  PrintVORLA("wvorla", "VORLA> ");
  Keys = "(ab\bc)\n";
  for (size_t i = 0; i < Keys.size(); i++) GetcVORLA("stdin");
  VORLAInputCount = -1;
  PrintVORLA("werror", "oops\n");
  Keys = "r";  // read by a running command: straight to the file
  KeyPosition = 0;
  GetcVORLA("stdin");
  PrintVORLA("wdisplay", "a\bshown\n");  // no input is being edited: kept as printed

  // Each text still reaches the router below the transcript.
  EXPECT_EQ(Shown, "banner\nVORLA> oops\na\bshown\n");
  EXPECT_TRUE(DribbleOff());
  EXPECT_FALSE(DribbleActive());
  EXPECT_EQ(ReadFile(path), "banner\nVORLA> (ac)\noops\nra\bshown\n");
  EXPECT_TRUE(DribbleOff());  // nothing open: still TRUE
}

TEST_F(FileCommandTest, DribbleFlushesPendingInputWhenClosedAndSwitchesFiles)
{
  std::string first = TempPath("first.out");
  std::string second = TempPath("second.out");
  ASSERT_TRUE(DribbleOn(first.c_str()));
  VORLAInputCount = 0;
  Keys = "typed";
  for (size_t i = 0; i < Keys.size(); i++) GetcVORLA("stdin");
  EXPECT_EQ(UngetcVORLA('d', "stdin"), 1);  // the push-back leaves the transcript too

  ASSERT_TRUE(DribbleOn(second.c_str()));  // closes the first transcript
  EXPECT_EQ(ReadFile(first), "type");
  VORLAInputCount = -1;
  PrintVORLA("stdout", "two\n");
  char elsewhere[8];
  OpenStringDestination("elsewhere", elsewhere, sizeof(elsewhere));
  PrintVORLA("elsewhere", "x");  // not one of the standard names: not copied
  CloseStringDestination("elsewhere");
  EXPECT_STREQ(elsewhere, "x");
  EXPECT_TRUE(DribbleOff());
  EXPECT_EQ(ReadFile(second), "two\n");

  // A failing dribble-on has closed the open transcript first.
  ASSERT_TRUE(DribbleOn(first.c_str()));
  EXPECT_FALSE(DribbleOn(TempPath("no/such/dir/x.out").c_str()));
  EXPECT_FALSE(DribbleActive());
}

class FileCommandDeathTest : public FileCommandTest {};

TEST_F(FileCommandDeathTest, ExitClosesTheTranscriptWithItsPendingInput)
{
  std::string path = TempPath("exit.out");
  remove(path.c_str());
  EXPECT_EXIT(
      {
        DribbleOn(path.c_str());
        PrintVORLA("stdout", "out\n");
        VORLAInputCount = 0;
        Keys = "(exit)";
        for (size_t i = 0; i < Keys.size(); i++) GetcVORLA("stdin");
        ExitVORLA(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), "out\n(exit)");
}

TEST_F(FileCommandTest, FileCommandsThroughTheCommandLine)
{
  std::string good = WriteFile("good.vrl", "; only a comment\n");
  std::string bad = WriteFile("bad.vrl", "(deffunction 1)\n");
  std::string missing = TempPath("missing.vrl");

  struct Case {
    std::string command;
    std::string expectedStart;  // what the command shows first
    std::string result;         // the printed result line
  } cases[] = {
      {"(load* \"" + good + "\")\n", "", "TRUE\n"},
      {"(load* \"" + missing + "\")\n",
       "[ARGACCES2] Function load* was unable to open file " + missing + ".\n", "FALSE\n"},
      {"(load \"" + missing + "\")\n",
       "[ARGACCES2] Function load was unable to open file " + missing + ".\n", "FALSE\n"},
      {"(save \"" + TempPath("no/such/dir/s.vrl") + "\")\n",
       "[ARGACCES2] Function save was unable to open file " + TempPath("no/such/dir/s.vrl") +
           ".\n",
       "FALSE\n"},
      {"(dribble-off)\n", "", "TRUE\n"},
      {"(batch* \"" + missing + "\")\n",
       "[ARGACCES2] Function batch* was unable to open file " + missing + ".\n", "FALSE\n"},
  };
  for (const Case &c : cases) {
    Shown.clear();
    RouteCommand(c.command.c_str(), TRUE);
    EXPECT_EQ(Shown, c.expectedStart + c.result) << c.command;
  }

  // A parse error gives FALSE without the open-error message.
  Shown.clear();
  RouteCommand(("(load* \"" + bad + "\")\n").c_str(), TRUE);
  EXPECT_EQ(Shown.find("ARGACCES2"), std::string::npos);
  ASSERT_GE(Shown.size(), 6u);
  EXPECT_EQ(Shown.substr(Shown.size() - 6), "FALSE\n");

  // A wrong argument count is refused by the command.
  Shown.clear();
  RouteCommand("(dribble-off 1)\n", TRUE);
  EXPECT_NE(Shown.find("dribble-off"), std::string::npos);
  EXPECT_FALSE(DribbleActive());

  // So is exit with an argument, and the program goes on.
  Shown.clear();
  RouteCommand("(exit 1)\n", TRUE);
  EXPECT_NE(Shown.find("Function exit expected exactly 0 argument(s)"), std::string::npos);
}

// The binary image commands come together with the driver that does the
// work, or not at all: never one without the other, and never under
// another signature than the other file commands.
TEST_F(FileCommandTest, FileCommandsAreRegisteredWithOneFileName)
{
  const char *const names[] = {"batch", "batch*", "dribble-on", "save", "load", "load*"};
  for (const char *name : names) {
    struct FunctionDefinition *function = FindFunction(name);
    ASSERT_NE(function, nullptr) << name;
    EXPECT_EQ(function->returnType, 'b') << name;
    EXPECT_STREQ(function->restrictions, "11k") << name;
  }
  ASSERT_NE(FindFunction("dribble-off"), nullptr);
  EXPECT_STREQ(FindFunction("dribble-off")->restrictions, "00");

  struct FunctionDefinition *bsave = FindFunction("bsave");
  struct FunctionDefinition *bload = FindFunction("bload");
  EXPECT_EQ(bsave == NULL, bload == NULL);
  for (struct FunctionDefinition *function : {bsave, bload}) {
    if (function == NULL) continue;
    EXPECT_EQ(function->returnType, 'b');
    EXPECT_STREQ(function->restrictions, "11k");
  }
  if (bsave == NULL) {
    // Until then a call is an unknown function, not a pretended success.
    Shown.clear();
    RouteCommand("(bsave \"image.bin\")\n", TRUE);
    EXPECT_EQ(Shown.find("TRUE"), std::string::npos);
    EXPECT_NE(Shown.find("bsave"), std::string::npos);
  }
}

} // namespace
