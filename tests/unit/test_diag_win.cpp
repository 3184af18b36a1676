// The terminal in the main window: the ring of lines, printing and its
// line rules, scrolling, the keyboard at the prompt and while a program
// reads, type-ahead and push-back, and what happens when memory or the
// ring itself is missing.
#include "window_fixture.h"

#include <string>
#include <vector>

namespace {

using window::CommandText;
using window::Lines;
using window::Script;
using window::ScreenRow;
using window::TypeAtPrompt;
using Strings = std::vector<std::string>;

class TerminalTest : public window::WindowTest {};

TEST_F(TerminalTest, PrintsSplitIntoLinesAtNewlines) {
  struct Case {
    Strings prints;
    Strings lines;
  } cases[] = {
      {{"abc\n\ndef"}, {"abc", "", "def"}},
      {{"VORLA> ", "(+ 1 2)"}, {"VORLA> (+ 1 2)"}},
      {{"x\n"}, {"x", ""}},
      {{"\n\n"}, {"", "", ""}},
      {{""}, {""}},
  };
  for (const Case &c : cases) {
    ClearDialogWnd();
    for (const std::string &text : c.prints) PrintVORLA(STDOUT, text.c_str());
    EXPECT_EQ(Lines(), c.lines) << c.prints[0];
  }
}

TEST_F(TerminalTest, RingKeepsTheNewestLinesAndScrollsBackToTheOldest) {
  for (int i = 0; i < 205; i++) PrintVORLA(STDOUT, ("line " + std::to_string(i) + "\n").c_str());
  Strings lines = Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(TERMINAL_LINES));
  EXPECT_EQ(lines.front(), "line 5");
  EXPECT_EQ(lines[lines.size() - 2], "line 204");
  int minimum, maximum;
  GetScrollRange(WinDialog.hwnd, SB_VERT, &minimum, &maximum);
  EXPECT_EQ(maximum, TERMINAL_LAST);
  // The newest rows fill the window: line 196 on top, the current line
  // in the last row.
  EXPECT_EQ(ScreenRow(0), "line 196");
  EXPECT_EQ(ScreenRow(8), "line 204");

  // At the top the line after the current one shows first, and the caret
  // hides.
  SendMessage(WinDialog.hwnd, WM_VSCROLL, SB_THUMBTRACK, 0);
  EXPECT_EQ(GetScrollPos(WinDialog.hwnd, SB_VERT), WinDialog.lines);
  EXPECT_EQ(ScreenRow(0), "line 5");
  EXPECT_FALSE(IsCaretShown());

  // New output brings the newest lines back.
  PrintVORLA(STDOUT, "fresh");
  EXPECT_EQ(GetScrollPos(WinDialog.hwnd, SB_VERT), TERMINAL_LAST);
  EXPECT_EQ(ScreenRow(WinDialog.lines), "fresh");
  EXPECT_TRUE(IsCaretShown());
}

TEST_F(TerminalTest, BackspaceAtThePromptErasesTypedTextOnly) {
  PrintPrompt();
  TypeAtPrompt("(a\rb");
  EXPECT_EQ(Lines(), (Strings{"VORLA> (a", "b"}));
  EXPECT_EQ(CommandText(), "(a\nb");
  // Two backspaces: the b, then the line end, which joins the lines.
  TypeAtPrompt("\b\b");
  EXPECT_EQ(Lines(), (Strings{"VORLA> (a"}));
  EXPECT_EQ(CommandText(), "(a");
  // More backspaces than typed characters leave the prompt alone.
  TypeAtPrompt("\b\b\b\b");
  EXPECT_EQ(Lines(), (Strings{"VORLA> "}));
  EXPECT_EQ(CommandText(), "");

  // Output that came after the typed text is not erased with it.
  TypeAtPrompt("xy");
  PrintVORLA(WDISPLAY, "\nnote\n");
  TypeAtPrompt("\b");
  EXPECT_EQ(Lines(), (Strings{"VORLA> xy", "note", ""}));
  EXPECT_EQ(CommandText(), "x");
}

TEST_F(TerminalTest, TabAtThePromptIsThreeBlanksInCommandAndDisplay) {
  PrintPrompt();
  TypeAtPrompt("a\t");
  EXPECT_EQ(CommandText(), "a   ");
  EXPECT_EQ(Lines(), (Strings{"VORLA> a   "}));
  TypeAtPrompt("\b\b\b");
  EXPECT_EQ(CommandText(), "a");
  EXPECT_EQ(Lines(), (Strings{"VORLA> a"}));
}

TEST_F(TerminalTest, ReadingTakesKeysEchoesThemAndKeepsEarlierText) {
  struct Case {
    std::string keys;
    Strings lines;
  } cases[] = {
      // Backspaces beyond the typed input stop at the text before it.
      {"xy\b\b\b\bz\r", {"abcz", "\"z\"", ""}},
      // A tab shows as three blanks and is erased as one key.
      {"a\tb\b\b\r", {"abca", "\"a\"", ""}},
      {"a\tb\r", {"abca   b", "\"a\tb\"", ""}},
      // Control keys the display would not show are not read either.
      {"q\x01r\r", {"abcqr", "\"qr\"", ""}},
  };
  for (const Case &c : cases) {
    ClearDialogWnd();
    PrintVORLA(STDOUT, "abc");
    Script.assign(c.keys.begin(), c.keys.end());
    RouteCommand("(readline)", TRUE);
    EXPECT_EQ(Lines(), c.lines) << c.keys;
    EXPECT_TRUE(Script.empty());
  }
  EXPECT_STREQ(GetCursorName(NowCursor), "IDC_ARROW");
}

TEST_F(TerminalTest, PushedBackCharacterIsReadAgainWithoutEcho) {
  EXPECT_EQ(UngetCFunction('q', STDIN), 'q');
  EXPECT_EQ(UngetCFunction('p', STDIN), 'p');
  EXPECT_EQ(GetcVORLA(STDIN), 'p');
  EXPECT_EQ(GetcVORLA(STDIN), 'q');
  EXPECT_EQ(Lines(), (Strings{""}));
}

TEST_F(TerminalTest, KeysTypedWhileACommandRunsWaitForThePrompt) {
  // Outside the prompt a key is kept, not echoed into running output.
  PrintVORLA(STDOUT, "working");
  SendMessage(WinDialog.hwnd, WM_CHAR, 'k', 0);
  SendMessage(WinDialog.hwnd, WM_CHAR, '\b', 0);
  SendMessage(WinDialog.hwnd, WM_CHAR, 'o', 0);
  EXPECT_EQ(Lines(), (Strings{"working"}));
  EXPECT_EQ(TypeAheadCount(), 3);
  PrintVORLA(STDOUT, "\n");
  PrintPrompt();
  // The next waits replay them after the prompt, one per wait.
  for (int i = 0; i < 3; i++) WinWaitEvent();
  EXPECT_EQ(Lines(), (Strings{"working", "VORLA> o"}));
  EXPECT_EQ(CommandText(), "o");

  // A program reading from "stdin" takes them first.
  ClearDialogWnd();
  for (char c : std::string("hi\r")) SendMessage(WinDialog.hwnd, WM_CHAR, c, 0);
  RouteCommand("(readline)", TRUE);
  EXPECT_EQ(Lines(), (Strings{"hi", "\"hi\"", ""}));
  EXPECT_EQ(TypeAheadCount(), 0);
}

TEST_F(TerminalTest, MissingRingDropsOutputAndPaintsNothing) {
  DeleteTerminal();
  EXPECT_EQ(PrintVORLA(STDOUT, "lost\n"), TRUE);
  InvalidateRect(WinDialog.hwnd, NULL, TRUE);
  UpdateWindow(WinDialog.hwnd);
  EXPECT_EQ(GetSurfaceTextCount(WinDialog.hwnd), 0);
  TypeAtPrompt("\b");
  ASSERT_TRUE(CreateTerminal());
  PrintVORLA(STDOUT, "back");
  EXPECT_EQ(Lines(), (Strings{"back"}));
}

// Refuses any block of this size or more.
size_t RefusedSize = 0;
void *RefusingAllocator(void *block, size_t size) {
  if (size >= RefusedSize) return NULL;
  return realloc(block, size);
}

TEST_F(TerminalTest, TextThatCannotBeStoredIsReportedAndDropped) {
  int boxes = GetMessageBoxCount();
  RefusedSize = 10;
  SetTerminalAllocator(RefusingAllocator);
  PrintVORLA(STDOUT, "short\nmuch too long for the limit\nok\n");
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  EXPECT_STREQ(GetLastMessageBoxCaption(), "-WARNING-");
  EXPECT_STREQ(GetLastMessageBoxText(), "VORLA is out of memory!!");
  EXPECT_EQ(Lines(), (Strings{"short", "", "ok", ""}));
  // The session goes on: nothing asked the program to quit.
  EXPECT_EQ(PendingMessageCount(), 0);
  SetTerminalAllocator(NULL);
  PrintVORLA(STDOUT, "much too long for the limit");
  EXPECT_EQ(Lines().back(), "much too long for the limit");
}

TEST_F(TerminalTest, ClearWindowEmptiesTerminalAndCommand) {
  PrintVORLA(STDOUT, "old output\n");
  PrintPrompt();
  TypeAtPrompt("(clear-window)");
  RouteCommand(GetCommandString(), TRUE);
  EXPECT_EQ(Lines(), (Strings{""}));
  EXPECT_EQ(GetCommandString(), nullptr);
  EXPECT_EQ(GetScrollPos(WinDialog.hwnd, SB_VERT), WinDialog.lines);
  PrintPrompt();
  EXPECT_EQ(Lines(), (Strings{"VORLA> "}));
}

TEST_F(TerminalTest, OnlyABackspaceAtThePromptScrollsSideways) {
  PrintPrompt();
  std::string wide(70, 'w');
  TypeAtPrompt(wide);
  EXPECT_EQ(GetScrollPos(WinDialog.hwnd, SB_HORZ), 0);
  TypeAtPrompt("\b");
  EXPECT_EQ(GetScrollPos(WinDialog.hwnd, SB_HORZ), 1);
  // A line end brings the view back to the left.
  TypeAtPrompt("\r");
  EXPECT_EQ(GetScrollPos(WinDialog.hwnd, SB_HORZ), 0);
}

}  // namespace
