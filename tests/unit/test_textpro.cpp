// Text-entry files from outside: trees as deep as the file's levels make
// them, error texts that fit the caller's buffer, and a help dialogue that
// ends cleanly at a halt or at the end of input.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <unistd.h>
#include <string>

#include "capture_router.h"
#include "evaluatn.h"
#include "router.h"
#include "strngfun.h"
#include "sysdep.h"
#include "textpro.h"

namespace {

std::string Keys;  // what "stdin" answers
// Index of the next character to hand out; it must go back to 0 whenever Keys is changed.
size_t KeyPosition = 0;
bool HaltOnRead = false;

int ClaimsStdin(const char *name) { return strcmp(name, "stdin") == 0; }
// With HaltOnRead set, the halt arrives in the middle of a read, and the newline lets the line
// being read end. Otherwise characters come from Keys, then -1 on every further call. The unsigned
// cast keeps byte 255 from looking like -1.
int KeyGetc(const char *) {
  if (HaltOnRead) {
    SetHaltExecution(TRUE);
    return '\n';
  }
  if (KeyPosition >= Keys.size()) return -1;
  return static_cast<unsigned char>(Keys[KeyPosition++]);
}
// Just steps back, since Keys still holds the character; at the start there is nothing to undo.
int KeyUngetc(int, const char *) {
  if (KeyPosition > 0) KeyPosition--;
  return 1;
}

// Each run writes under its own process id: several checkouts may test at once.
std::string WriteFile(const std::string &leaf, const std::string &text) {
  std::string path = ::testing::TempDir() + "vorla-" + std::to_string(getpid()) + "-" + leaf;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class TextEntryTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() {
    capture::StartOnce({InitializeVORLA});
    capture::Install("capture-text", 100, {STDOUT, WERROR, WDIALOG, WDISPLAY});
    AddRouter("keys", 30, ClaimsStdin, NULL, KeyGetc, KeyUngetc, NULL);
  }
  void SetUp() override {
    capture::CleanTest::SetUp();
    Keys.clear();
    KeyPosition = 0;
    HaltOnRead = false;
  }
  // Returns all text captured since the last clear, not just this command's. Clearing the flags
  // keeps a halt in one command from stopping the next.
  static std::string Run(const std::string &command) {
    DATA_OBJECT result;
    Eval(command.c_str(), &result);
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
    return capture::Text;
  }
};

TEST_F(TextEntryTest, AFileOfManyNestedLevelsLoadsAndIsReleased) {
  std::string text;
  // Each entry is one level below the one before, so the tree is a single chain of 50000 nodes.
  // Work that recursed once per level would need a very deep stack.
  const int depth = 50000;
  for (int level = 0; level < depth; level++)
    text += std::to_string(level) + "MBEGIN-ENTRY-M" + std::to_string(level) + "\ntext\nEND-ENTRY\n";
  std::string path = WriteFile("deep.txt", text);
  char error[80];
  EXPECT_EQ(TextLookupFetch(path.c_str(), error, sizeof(error)), depth);
  EXPECT_TRUE(TextLookupToss(path.c_str()));
  EXPECT_FALSE(TextLookupToss(path.c_str()));
}

TEST_F(TextEntryTest, ErrorTextsAreWrittenOnlyIntoBuffersThatHoldThem) {
  std::string path = WriteFile("unclosed.txt", "0MBEGIN-ENTRY-MAIN\n");
  char small[59];
  memset(small, 'x', sizeof(small));
  EXPECT_EQ(TextLookupFetch(path.c_str(), small, sizeof(small)), 0);
  EXPECT_EQ(small[0], '\0');
  // The untouched second byte shows that nothing but a terminator was written.
  EXPECT_EQ(small[1], 'x');

  // The message needs just 36 bytes, yet 59 were refused: a fixed minimum of 60 decides, not the
  // length of the text.
  char exact[60];
  EXPECT_EQ(TextLookupFetch(path.c_str(), exact, sizeof(exact)), 0);
  EXPECT_STREQ(exact, "Line 1 : Previous entry not closed.");

  std::string longName(200, 'n');
  EXPECT_EQ(TextLookupFetch(longName.c_str(), exact, sizeof(exact)), 0);
  // A name of 200 characters cannot fit, so the text is cut to 59 characters and its terminator.
  EXPECT_EQ(strlen(exact), sizeof(exact) - 1);
}

const char HelpText[] =
    "0MBEGIN-ENTRY-MAIN\nThe main menu.\nEND-ENTRY\n"
    "1MBEGIN-ENTRY-SUB\nThe sub menu.\nEND-ENTRY\n";

TEST_F(TextEntryTest, TheHelpPromptEndsAtAHaltAndAtTheEndOfInput) {
  std::string path = WriteFile("help.txt", HelpText);
  Run("(help-path \"" + path + "\")");

  struct Case {
    const char *keys;
    bool halt;
    const char *endsWith;
  } cases[] = {
      {"", false, "MAIN Topic? \n"},
      {"sub", false, "The sub menu.\nSUB Topic? \n"},
      {"", true, "MAIN Topic? \n"},
  };
  for (const Case &c : cases) {
    capture::Clear();
    Keys = c.keys;
    KeyPosition = 0;
    HaltOnRead = c.halt;
    std::string shown = Run("(help)");
    // Guards the subtraction below, which would wrap around for a shorter text.
    ASSERT_GE(shown.size(), strlen(c.endsWith)) << shown;
    EXPECT_EQ(shown.substr(shown.size() - strlen(c.endsWith)), c.endsWith) << c.keys;
    // The dialogue left its menus: the next one starts at the top again.
    HaltOnRead = false;
    Keys = "^\n";
    KeyPosition = 0;
    capture::Clear();
    // A dialogue still standing in SUB would not open with the main menu.
    EXPECT_NE(Run("(help)").find("The main menu.\nMAIN Topic? "), std::string::npos);
  }
  Run("(toss \"" + path + "\")");
}

}  // namespace
