// Router dispatch by priority and activity, the ROUTER1 report, the exit
// path, the fast-load and fast-save streams, and the "fileio" and "string"
// routers (reads, push-back, cut destinations, collected texts, full-width
// positions).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "capture_router.h"
#include "filertr.h"
#include "memory.h"
#include "router.h"
#include "strngrtr.h"
#include "symbol.h"

namespace {

// Output captured per router name: "name:logical:text" pieces.
std::vector<std::string> Printed;
std::vector<std::string> Exits;
std::string ErrorText;

int ClaimsStdout(const char *name) { return strcmp(name, "stdout") == 0; }
int ClaimsWerror(const char *name) { return strcmp(name, "werror") == 0; }
int PrintOld(const char *, const char *text) { Printed.push_back("old:" + std::string(text)); return 1; }
int PrintNew(const char *, const char *text) { Printed.push_back("new:" + std::string(text)); return 1; }
int PrintError(const char *, const char *text) { ErrorText += text; return 1; }
int GetcSeven(const char *) { return '7'; }
int GetcCR(const char *) { return '\r'; }
int ExitOld(int status) { Exits.push_back("old:" + std::to_string(status)); return 1; }
int ExitAborts(int status)
{
  Exits.push_back("aborter:" + std::to_string(status));
  AbortExit();
  return 1;
}
int ExitDeletesItself(int) { Exits.push_back("self"); DeleteRouter("selfdelete"); return 1; }
int NotTrue(const char *) { return 2; }

class RouterTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables, InitializeFileRouter, InitializeStringRouter});
  }
  void SetUp() override
  {
    Printed.clear();
    Exits.clear();
    ErrorText.clear();
  }
};

TEST_F(RouterTest, HighestPriorityThenNewestPrints)
{
  AddRouter("old", 20, ClaimsStdout, PrintOld, GetcSeven, NULL, ExitOld);
  AddRouter("new", 20, ClaimsStdout, PrintNew, NULL, NULL, NULL);
  AddRouter("low", 5, ClaimsStdout, PrintOld, NULL, NULL, NULL);
  EXPECT_EQ(PrintVORLA("stdout", "x"), 1);
  EXPECT_EQ(Printed, (std::vector<std::string>{"new:x"}));

  // "new" has no getc routine: reading goes on to the next router that has one.
  EXPECT_EQ(GetcVORLA("stdout"), '7');

  // A deactivated router is skipped for output.
  EXPECT_TRUE(DeactivateRouter("new"));
  PrintVORLA("stdout", "y");
  EXPECT_EQ(Printed.back(), "old:y");
  EXPECT_TRUE(ActivateRouter("new"));
  PrintVORLA("stdout", "z");
  EXPECT_EQ(Printed.back(), "new:z");

  EXPECT_FALSE(ActivateRouter("missing"));
  EXPECT_FALSE(DeactivateRouter("missing"));
  EXPECT_TRUE(DeleteRouter("new"));
  EXPECT_FALSE(DeleteRouter("new"));
  EXPECT_TRUE(DeleteRouter("old"));
  EXPECT_TRUE(DeleteRouter("low"));
}

TEST_F(RouterTest, QueryMustAnswerExactlyTrue)
{
  AddRouter("two", 100, NotTrue, PrintNew, NULL, NULL, NULL);
  AddRouter("errors", 100, ClaimsWerror, PrintError, NULL, NULL, NULL);
  EXPECT_FALSE(QueryRouters("anything"));
  EXPECT_EQ(PrintVORLA("anything", "x"), 0);
  EXPECT_TRUE(Printed.empty());
  EXPECT_TRUE(QueryRouters("werror"));
  DeleteRouter("two");
  DeleteRouter("errors");
}

TEST_F(RouterTest, UnclaimedNameReportsRouter1ButUnclaimedWerrorIsSilent)
{
  AddRouter("errors", 100, ClaimsWerror, PrintError, NULL, NULL, NULL);
  EXPECT_EQ(PrintVORLA("nowhere", "lost"), 0);
  EXPECT_EQ(ErrorText, "[ROUTER1] Logical name nowhere was not recognized by any routers\n");

  ErrorText.clear();
  EXPECT_EQ(GetcVORLA("nowhere"), -1);
  EXPECT_EQ(UngetcVORLA('a', "nowhere"), -1);
  EXPECT_EQ(ErrorText, "[ROUTER1] Logical name nowhere was not recognized by any routers\n"
                       "[ROUTER1] Logical name nowhere was not recognized by any routers\n");

  // With nobody taking "werror" (the file router would serve it on standard
  // output), an error about an error is dropped instead of recursing.
  DeleteRouter("errors");
  DeactivateRouter("fileio");
  EXPECT_EQ(PrintVORLA("werror", "dropped"), 0);
  EXPECT_EQ(PrintVORLA("nowhere", "lost"), 0);
  ActivateRouter("fileio");
}

TEST_F(RouterTest, CarriageReturnReadsAsNewline)
{
  AddRouter("cr", 100, ClaimsStdout, NULL, GetcCR, NULL, NULL);
  EXPECT_EQ(GetcVORLA("stdout"), '\n');
  DeleteRouter("cr");

  OpenStringSource("cr-source", "a\rb", 0);
  EXPECT_EQ(GetcVORLA("cr-source"), 'a');
  EXPECT_EQ(GetcVORLA("cr-source"), '\n');
  EXPECT_EQ(GetcVORLA("cr-source"), 'b');
  CloseStringSource("cr-source");
}

TEST_F(RouterTest, ExitCallsActiveExitRoutinesAndCanBeAborted)
{
  AddRouter("inactive", 50, ClaimsStdout, NULL, NULL, NULL, ExitOld);
  DeactivateRouter("inactive");
  AddRouter("aborter", 40, NULL, NULL, NULL, NULL, ExitAborts);
  AddRouter("selfdelete", 30, NULL, NULL, NULL, NULL, ExitDeletesItself);
  ExitVORLA(4);  // returns because an exit routine aborted it
  EXPECT_EQ(Exits, (std::vector<std::string>{"aborter:4", "self"}));
  EXPECT_FALSE(DeleteRouter("selfdelete"));

  // The abort flag does not outlive one exit.
  Exits.clear();
  ExitVORLA(6);
  EXPECT_EQ(Exits, (std::vector<std::string>{"aborter:6"}));
  DeleteRouter("aborter");
  DeleteRouter("inactive");
}

int ExitReport(int status)
{
  fprintf(stderr, "exit routine got %d\n", status);
  return 1;
}

class RouterDeathTest : public RouterTest {};

TEST_F(RouterDeathTest, ExitEndsTheProgramWithItsStatus)
{
  EXPECT_EXIT(
      {
        AddRouter("reporter", 10, NULL, NULL, NULL, NULL, ExitReport);
        ExitCommand();
      },
      ::testing::ExitedWithCode(255), "exit routine got -1");
  EXPECT_EXIT(ExitVORLA(3), ::testing::ExitedWithCode(3), "");
}

TEST_F(RouterTest, StringSourceReadsBytesPushBackAndEnd)
{
  ASSERT_TRUE(OpenStringSource("abc", "abc", 0));
  EXPECT_EQ(GetcVORLA("abc"), 97);
  EXPECT_EQ(UngetcVORLA(97, "abc"), 1);
  EXPECT_EQ(GetcVORLA("abc"), 97);
  EXPECT_EQ(GetcVORLA("abc"), 98);
  EXPECT_EQ(GetcVORLA("abc"), 99);
  EXPECT_EQ(GetcVORLA("abc"), -1);
  EXPECT_EQ(GetcVORLA("abc"), -1);
  UngetcVORLA(-1, "abc");
  EXPECT_EQ(GetcVORLA("abc"), -1);
  // Push-backs past the end walk back to the last byte.
  UngetcVORLA(-1, "abc");
  UngetcVORLA(-1, "abc");
  UngetcVORLA(-1, "abc");
  EXPECT_EQ(GetcVORLA("abc"), 99);

  // A taken name is refused and the open source is unchanged.
  EXPECT_FALSE(OpenStringSource("abc", "xyz", 0));
  EXPECT_EQ(GetcVORLA("abc"), -1);
  EXPECT_TRUE(CloseStringSource("abc"));
  EXPECT_FALSE(CloseStringSource("abc"));
  EXPECT_FALSE(QueryRouters("abc"));

  // Start and maximum positions; a NULL text is an empty source.
  ASSERT_TRUE(OpenTextSource("part", "abcdef", 2, 4));
  EXPECT_EQ(GetcVORLA("part"), 'c');
  EXPECT_EQ(GetcVORLA("part"), 'd');
  EXPECT_EQ(GetcVORLA("part"), -1);
  CloseStringSource("part");
  ASSERT_TRUE(OpenStringSource("empty", NULL, 7));
  EXPECT_EQ(GetcVORLA("empty"), -1);
  EXPECT_EQ(UngetcVORLA('x', "empty"), 1);
  EXPECT_EQ(GetcVORLA("empty"), -1);
  CloseStringSource("empty");
}

TEST_F(RouterTest, HighBytesAreNotEndOfInput)
{
  const char text[] = {'a', (char) 0xff, (char) 0x80, 'b', '\0'};
  ASSERT_TRUE(OpenStringSource("high", text, 0));
  EXPECT_EQ(GetcVORLA("high"), 'a');
  EXPECT_EQ(GetcVORLA("high"), 255);
  EXPECT_EQ(GetcVORLA("high"), 128);
  EXPECT_EQ(GetcVORLA("high"), 'b');
  EXPECT_EQ(GetcVORLA("high"), -1);
  CloseStringSource("high");
}

TEST_F(RouterTest, NewestStringRouterOfEachNameIsFound)
{
  ASSERT_TRUE(OpenStringSource("one", "1", 0));
  ASSERT_TRUE(OpenStringSource("two", "2", 0));
  EXPECT_EQ(GetcVORLA("one"), '1');
  EXPECT_EQ(GetcVORLA("two"), '2');
  // Closing the one last read must not leave a stale lookup behind.
  CloseStringSource("two");
  EXPECT_FALSE(QueryRouters("two"));
  ASSERT_TRUE(OpenStringSource("two", "3", 0));
  EXPECT_EQ(GetcVORLA("two"), '3');
  CloseStringSource("two");
  CloseStringSource("one");
}

TEST_F(RouterTest, StringDestinationCutsAtItsSizeAndStaysTerminated)
{
  char buffer[8];
  memset(buffer, 'Z', sizeof(buffer));
  ASSERT_TRUE(OpenStringDestination("dest", buffer, 5));
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_FALSE(OpenStringDestination("dest", buffer, 5));
  EXPECT_EQ(PrintVORLA("dest", "ab"), 1);
  EXPECT_STREQ(buffer, "ab");
  PrintVORLA("dest", "cdef");
  EXPECT_STREQ(buffer, "abcd");
  PrintVORLA("dest", "gh");
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(std::string(buffer + 5, 3), "ZZZ");  // nothing past the buffer
  // Destinations are not read.
  EXPECT_EQ(GetcVORLA("dest"), -1);
  EXPECT_EQ(UngetcVORLA('a', "dest"), 0);
  EXPECT_TRUE(CloseStringDestination("dest"));

  // A text longer than the room, then nothing more once the room is gone.
  memset(buffer, 'Z', sizeof(buffer));
  OpenStringDestination("dest", buffer, 4);
  PrintVORLA("dest", "abcdefgh");
  EXPECT_STREQ(buffer, "abc");
  PrintVORLA("dest", "i");
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(std::string(buffer + 4, 4), "ZZZZ");
  CloseStringDestination("dest");

  // Sizes 0 and 1 never write a character; size 0 writes nothing at all.
  memset(buffer, 'Z', sizeof(buffer));
  OpenStringDestination("dest", buffer, 0);
  PrintVORLA("dest", "abc");
  EXPECT_EQ(buffer[0], 'Z');
  CloseStringDestination("dest");
  OpenStringDestination("dest", buffer, 1);
  PrintVORLA("dest", "abc");
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'Z');
  CloseStringDestination("dest");

  // A source ignores printing.
  OpenStringSource("src", "abc", 0);
  EXPECT_EQ(PrintVORLA("src", "zzz"), 1);
  EXPECT_EQ(GetcVORLA("src"), 'a');
  CloseStringSource("src");
}

// A collected text keeps every piece whole, past any buffer size; a
// collection inside another (a value printed within a printed value) gets
// its own text, and each name is gone once its collection ends.
TEST_F(RouterTest, PrintedTextCollectsWholeAndNests)
{
  std::string inner, outerName, innerName;
  std::string big(100000, 'x');
  std::string outer = PrintedText([&](const char *name) {
    outerName = name;
    PrintVORLA(name, "<");
    PrintVORLA(name, big.c_str());
    inner = PrintedText([&](const char *nested) {
      innerName = nested;
      PrintVORLA(nested, "in");
      PrintVORLA(nested, "ner");
    });
    PrintVORLA(name, inner.c_str());
    PrintVORLA(name, ">");
  });
  EXPECT_EQ(inner, "inner");
  EXPECT_EQ(outer, "<" + big + "inner>");
  EXPECT_NE(outerName, innerName);
  EXPECT_FALSE(QueryRouters(outerName.c_str()));
  EXPECT_FALSE(QueryRouters(innerName.c_str()));
  EXPECT_EQ(PrintedText([](const char *) {}), "");
}

TEST_F(RouterTest, StringRoutersUseFullWidthPositions)
{
  const size_t size = 100000;
  std::string text(size - 1, 'x');
  for (size_t i = 0; i < text.size(); i += 1000) text[i] = 'y';

  std::vector<char> buffer(size, 'Z');
  ASSERT_TRUE(OpenStringDestination("bigdest", buffer.data(), size));
  for (size_t done = 0; done < text.size(); done += 7000) {
    PrintVORLA("bigdest", text.substr(done, 7000).c_str());
  }
  EXPECT_EQ(std::string(buffer.data()), text);
  PrintVORLA("bigdest", "overflow");
  EXPECT_EQ(std::string(buffer.data()), text);
  CloseStringDestination("bigdest");

  ASSERT_TRUE(OpenStringSource("bigsrc", text.c_str(), 65530));
  std::string read;
  for (int c; (c = GetcVORLA("bigsrc")) != -1;) read += (char) c;
  EXPECT_EQ(read, text.substr(65530));
  CloseStringSource("bigsrc");
}

FILE *TempWithText(const char *text)
{
  FILE *f = tmpfile();
  fputs(text, f);
  rewind(f);
  return f;
}

TEST_F(RouterTest, FastLoadStreamIsReadThroughItsNameAndNests)
{
  // Without a registered stream the name is an ordinary, unclaimed name.
  AddRouter("errors", 100, ClaimsWerror, PrintError, NULL, NULL, NULL);
  EXPECT_EQ(GetcVORLA(FastLoadName), -1);
  EXPECT_NE(ErrorText.find("was not recognized"), std::string::npos);

  FILE *outer = TempWithText("o\r\nx");
  FILE *inner = TempWithText("i");
  SetFastLoad(outer);
  EXPECT_EQ(GetcVORLA(FastLoadName), 'o');
  EXPECT_EQ(GetcVORLA(FastLoadName), '\n');

  // A load inside the load saves the outer stream and restores it.
  FILE *saved = GetFastLoad();
  SetFastLoad(inner);
  EXPECT_EQ(GetcVORLA(FastLoadName), 'i');
  EXPECT_EQ(GetcVORLA(FastLoadName), -1);
  SetFastLoad(saved);

  EXPECT_EQ(GetcVORLA(FastLoadName), '\n');
  EXPECT_EQ(UngetcVORLA('\n', FastLoadName), '\n');
  EXPECT_EQ(GetcVORLA(FastLoadName), '\n');
  EXPECT_EQ(GetcVORLA(FastLoadName), 'x');
  SetFastLoad(NULL);
  EXPECT_EQ(GetFastLoad(), nullptr);
  fclose(outer);
  fclose(inner);

  // A string router may use the same text as a name without being mistaken
  // for the stream: the stream is recognised by identity only.
  SetFastLoad(TempWithText("s"));
  OpenStringSource("*fast-load*", "t", 0);
  EXPECT_EQ(GetcVORLA(std::string("*fast-load*").c_str()), 't');
  EXPECT_EQ(GetcVORLA(FastLoadName), 's');
  CloseStringSource("*fast-load*");
  fclose(GetFastLoad());
  SetFastLoad(NULL);
  DeleteRouter("errors");
}

TEST_F(RouterTest, FastSaveStreamTakesOutputDirectly)
{
  FILE *f = tmpfile();
  SetFastSave(f);
  EXPECT_EQ(GetFastSave(), f);
  EXPECT_EQ(PrintVORLA(FastSaveName, "(deffacts a)\n"), 2);
  SetFastSave(NULL);
  rewind(f);
  char line[64] = {0};
  ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
  EXPECT_STREQ(line, "(deffacts a)\n");
  fclose(f);
}

std::string TempPath(const char *leaf)
{
  return std::string(::testing::TempDir()) + leaf;
}

TEST_F(RouterTest, FileRouterOpensWritesReadsAndCloses)
{
  std::string path = TempPath("router-file.txt");
  ASSERT_TRUE(OpenFile(path.c_str(), "w", "out"));
  EXPECT_TRUE(QueryRouters("out"));
  EXPECT_EQ(PrintVORLA("out", "hello\n"), 1);
  EXPECT_TRUE(CloseFile("out"));
  EXPECT_FALSE(CloseFile("out"));
  EXPECT_FALSE(FindFile("out"));

  ASSERT_TRUE(OpenFile(path.c_str(), "r", "in"));
  EXPECT_EQ(GetcVORLA("in"), 'h');
  EXPECT_EQ(UngetcVORLA('h', "in"), 'h');
  std::string read;
  for (int c; (c = GetcVORLA("in")) != -1;) read += (char) c;
  EXPECT_EQ(read, "hello\n");

  // A reused logical name: the newest file wins until it is closed.
  std::string other = TempPath("router-other.txt");
  FILE *o = fopen(other.c_str(), "w");
  fputs("Q", o);
  fclose(o);
  ASSERT_TRUE(OpenFile(other.c_str(), "r", "in"));
  EXPECT_EQ(GetcVORLA("in"), 'Q');
  EXPECT_TRUE(CloseFile("in"));
  EXPECT_TRUE(FindFile("in"));
  EXPECT_TRUE(CloseAllFiles());
  EXPECT_FALSE(CloseAllFiles());
  EXPECT_FALSE(FindFile("in"));

  EXPECT_FALSE(OpenFile(TempPath("no/such/dir/file").c_str(), "r", "bad"));
  EXPECT_FALSE(FindFile("bad"));

  // The standard names are served by the run-time library's streams.
  EXPECT_EQ(FindFptr("stdout"), stdout);
  EXPECT_EQ(FindFptr("stdin"), stdin);
  for (const char *name : {"wtrace", "wdialog", "wvorla", "wdisplay", "werror", "wwarning"}) {
    EXPECT_EQ(FindFptr(name), stdout) << name;
  }
  remove(path.c_str());
  remove(other.c_str());
}

// Files are read without their NUL bytes, through the fast-load stream of
// load and through files opened under a logical name alike: the scanner
// would take a NUL for the end of its input. Other control bytes pass.
TEST_F(RouterTest, FileSourcesDropNulBytes)
{
  const char bytes[] = {'a', '\0', 'b', '\0', '\0', '\x03', 'c', '\0'};
  std::string path = TempPath("router-nul.txt");
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes, 1, sizeof(bytes), f);
  fclose(f);

  auto readAll = [](const char *name) {
    std::string read;
    for (int c; (c = GetcVORLA(name)) != -1;) read += (char) c;
    return read;
  };
  ASSERT_TRUE(OpenFile(path.c_str(), "r", "nul-in"));
  EXPECT_EQ(readAll("nul-in"), "ab\x03" "c");
  EXPECT_TRUE(CloseFile("nul-in"));

  FILE *stream = fopen(path.c_str(), "rb");
  SetFastLoad(stream);
  EXPECT_EQ(readAll(FastLoadName), "ab\x03" "c");
  SetFastLoad(NULL);
  fclose(stream);
  remove(path.c_str());
}

} // namespace
