// The window program's start-up and hooks: the windows it makes, its
// language functions, the cursor states and the busy menu, the
// out-of-memory reactions, the help file's path, and the one shut-down on
// every way out.
#include "window_fixture.h"

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine.h"
#include "memory.h"
#include "menu.h"

// Declared here to read the path that start-up left in it; C linkage is needed to match the
// program's symbol.
extern "C" char *help_file;

namespace {

using window::Lines;
using Strings = std::vector<std::string>;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class StartupTest : public window::WindowTest {};

// The line printed last, the current one being the prompt's or empty.
std::string LastOutput() {
  // For the lines "(run)", "TRUE" and "" this gives "TRUE". With fewer than two lines there is no
  // finished one, and the result is empty.
  Strings lines = Lines();
  return (lines.size() >= 2) ? lines[lines.size() - 2] : "";
}

TEST_F(StartupTest, MakesTheMainWindowAndFiveHiddenStatusWindows) {
  HWND main = WinDialog.hwnd;
  EXPECT_STREQ(GetWindowTitle(main), "VORLA 6.0");
  EXPECT_TRUE(IsWindowVisible(main));
  RECT rect;
  GetWindowRect(main, &rect);
  EXPECT_EQ(rect.right - rect.left, 523);
  EXPECT_EQ(rect.bottom - rect.top, 193);
  EXPECT_EQ(WinDialog.lines, 9);
  EXPECT_EQ(WinDialog.lineHeight, 16);
  EXPECT_EQ(GetFocus(), main);

  const struct windowInfo *status[] = {&WinFact, &WinInst, &WinGlobal, &WinAgenda, &WinFocus};
  for (const struct windowInfo *info : status) {
    EXPECT_STREQ(GetWindowClassName(info->hwnd), "StatusWClass");
    EXPECT_FALSE(IsWindowVisible(info->hwnd));
    // Only the focus window has a title before it is first shown.
    EXPECT_STREQ(GetWindowTitle(info->hwnd), (info == &WinFocus) ? "Focus" : "");
  }
  // The status windows' menu items are enabled at start-up.
  for (UINT id = IDM_FACTS_WINDOW; id <= IDM_FOCUS_WINDOW; id++)
    EXPECT_EQ(GetMenuState(GetMenu(main), id, MF_BYCOMMAND) & MF_GRAYED, 0) << id;

  for (const char *name : {"wvorla", "stdout", "stdin", "wdialog", "wdisplay", "wtrace", "werror", "wwarning"})
    EXPECT_TRUE(QueryFunction(name)) << name;
  // A name that is not the terminal's must be declined, or the terminal would claim output meant
  // for another router.
  EXPECT_FALSE(QueryFunction("wnowhere"));
}

TEST_F(StartupTest, HelpFileSitsBesideTheProgram) {
  char program[4096];
  // readlink writes no terminating zero, so one byte is held back for the one added below.
  ssize_t n = readlink("/proc/self/exe", program, sizeof(program) - 1);
  ASSERT_GT(n, 0);
  program[n] = '\0';
  std::string expected = program;
  // Keeps everything up to and including the last slash. Without a slash, rfind gives npos, and
  // npos + 1 wraps to 0, which leaves an empty directory.
  expected = expected.substr(0, expected.rfind('/') + 1) + "vorla.hlp";
  ASSERT_NE(help_file, nullptr);
  EXPECT_EQ(std::string(help_file), expected);

  // A path of more than 300 characters must come back whole, not cut to some fixed length.
  std::string deep = "/" + std::string(300, 'd') + "/bin/vorla-window";
  struct Case {
    std::string program, help;
  } cases[] = {
      {"/opt/vorla/bin/vorla-window", "/opt/vorla/bin/vorla.hlp"},
      {"vorla-window", "vorla.hlp"},
      {deep, "/" + std::string(300, 'd') + "/bin/vorla.hlp"},
  };
  for (const Case &c : cases) {
    char *path = ProgramHelpPath(c.program.c_str());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), c.help);
    // The caller owns the path and gives it back with its full size, terminating zero included.
    rm(path, strlen(path) + 1);
  }
  EXPECT_EQ(ProgramHelpPath(NULL), nullptr);
}

TEST_F(StartupTest, SettersReturnTheirPartsOfTheSetting) {
  // The rows depend on their order, since each starts from the setting the one before left. Row 1
  // prints the old TRUE and stores FALSE; row 2 prints that FALSE and stores TRUE. Only the symbol
  // FALSE switches a setting off: 0, the string "FALSE" and nil all count as true.
  struct Case {
    const char *command;
    const char *printed;
    int *setting;
    int after;
  } cases[] = {
      {"(set-completion-dialog FALSE)", "TRUE", &Complete, FALSE},  // the old setting
      {"(set-completion-dialog 0)", "FALSE", &Complete, TRUE},
      {"(set-completion-dialog \"FALSE\")", "TRUE", &Complete, TRUE},
      {"(set-kib-warnings FALSE)", "FALSE", &warnings, FALSE},  // the new setting
      {"(set-kib-warnings \"FALSE\")", "TRUE", &warnings, TRUE},
      {"(set-kib-warnings nil)", "TRUE", &warnings, TRUE},
  };
  for (const Case &c : cases) {
    // Clearing first makes sure that the line read back belongs to this command.
    ClearDialogWnd();
    RouteCommand(c.command, TRUE);
    EXPECT_EQ(LastOutput(), c.printed) << c.command;
    EXPECT_EQ(*c.setting, c.after) << c.command;
  }
  // A call with no argument is refused and changes nothing.
  ClearDialogWnd();
  RouteCommand("(set-kib-warnings)", TRUE);
  // The window was just cleared, so the error text begins on its first line.
  EXPECT_NE(Lines().front().find("ARGACCES"), std::string::npos) << Lines().front();
  EXPECT_EQ(warnings, TRUE);
}

TEST_F(StartupTest, WinhelpOpensContentsOrAKeyAndBeepsForMore) {
  // A symbol or a string is looked up as a key, while a number falls back to the contents. Two
  // arguments also open the contents, but with one beep.
  struct Case {
    const char *command;
    const char *request;
    unsigned long beeps;
  } cases[] = {
      {"(winhelp)", "contents VORLA6.HLP", 0},
      {"(winhelp rules)", "key VORLA6.HLP rules", 0},
      {"(winhelp \"run engine\")", "key VORLA6.HLP run engine", 0},
      {"(winhelp 3)", "contents VORLA6.HLP", 0},
      {"(winhelp a b)", "contents VORLA6.HLP", 1},
  };
  for (const Case &c : cases) {
    // The beep counter runs on through the whole program, so each row compares the difference
    // rather than the total.
    unsigned long beeps = GetBeepCount();
    RouteCommand(c.command, TRUE);
    EXPECT_STREQ(GetLastHelpRequest(), c.request) << c.command;
    EXPECT_EQ(GetBeepCount() - beeps, c.beeps) << c.command;
  }
}

TEST_F(StartupTest, CursorStatesAndTheWaitAnimation) {
  // Kinds 2 and 7 share the query cursor.
  struct Case {
    int kind;
    const char *cursor;
  } cases[] = {{2, "VORLA_QUERY"}, {7, "VORLA_QUERY"}, {3, "CURSOR0"}, {1, "IDC_ARROW"}};
  for (const Case &c : cases) {
    UpdateCursor(c.kind);
    EXPECT_STREQ(GetCursorName(GetCursor()), c.cursor) << c.kind;
  }

  StartWaitCursor();
  EXPECT_TRUE(IsTimerSet(WinDialog.hwnd, WAIT_TIMER_ID));
  // A timer tick shows its frame only while the application has the focus, so the focus is set by
  // hand here.
  ApplicationFocus = TRUE;
  Strings frames;
  // Nine ticks go once round the eight frames and wrap: the ninth shows CURSOR1 again, not
  // CURSOR0, which appears for kind 3 and is no part of the cycle.
  for (int i = 0; i < 9; i++) {
    SendMessage(WinDialog.hwnd, WM_TIMER, WAIT_TIMER_ID, 0);
    frames.push_back(GetCursorName(GetCursor()));
  }
  EXPECT_EQ(frames, (Strings{"CURSOR1", "CURSOR2", "CURSOR3", "CURSOR4", "CURSOR5", "CURSOR6", "CURSOR7",
                             "CURSOR8", "CURSOR1"}));
  // Without the focus the frames advance but are not shown.
  SendMessage(WinDialog.hwnd, WM_ACTIVATEAPP, 0, 0);
  SendMessage(WinDialog.hwnd, WM_TIMER, WAIT_TIMER_ID, 0);
  EXPECT_STREQ(GetCursorName(GetCursor()), "IDC_ARROW");
  // NowCursor holds the frame reached by the tenth tick, one after CURSOR1, while the cursor on
  // display stays the arrow.
  EXPECT_STREQ(GetCursorName(NowCursor), "CURSOR2");
  StopWaitCursor();
  EXPECT_FALSE(IsTimerSet(WinDialog.hwnd, WAIT_TIMER_ID));
  EXPECT_STREQ(GetCursorName(GetCursor()), "IDC_ARROW");
}

// Looks the entry up by position, because its text changes between Run and Halt. Positions count
// from 0, so 2 is the third popup and 1 its second entry.
std::string ExecutionItem(int position) {
  HMENU execution = GetSubMenu(GetMenu(WinDialog.hwnd), 2);
  return GetMenuItemText(execution, position);
}

TEST_F(StartupTest, BusyMenuOffersHaltAndTheWaitCursor) {
  HMENU menu = GetMenu(WinDialog.hwnd);
  WinRunEvent();  // idle
  EXPECT_EQ(ExecutionItem(1), "&Run\tCtrl+R");

  // Setting this flag by hand stands in for a running command. The next WinRunEvent then switches
  // the menu, grays the load entry and starts the wait timer.
  EvaluatingTopLevelCommand = TRUE;
  WinRunEvent();
  EXPECT_EQ(ExecutionItem(1), "&Halt \tCtrl+C");
  EXPECT_EQ(GetMenuState(menu, IDM_LOAD, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_TRUE(IsTimerSet(WinDialog.hwnd, WAIT_TIMER_ID));
  ShiftKeyDown = 1;
  WinRunEvent();
  EXPECT_EQ(ExecutionItem(1), "&Halt Now!!\tCtrl+Shift+C");
  ShiftKeyDown = 0;
  WinRunEvent();
  // Once Shift has been released the entry reads just "&Halt", without the shortcut it showed at
  // first.
  EXPECT_EQ(ExecutionItem(1), "&Halt");

  // Ctrl+C while busy halts and drops the keys typed for the halted work.
  SendMessage(WinDialog.hwnd, WM_CHAR, 'z', 0);
  // The 'z' was sent and so handled at once, while this key is posted and waits in the queue until
  // WinRunEvent fetches it. The typed key is therefore already stored when the halt arrives.
  PostMessage(WinDialog.hwnd, WM_KEYDOWN, 'C' | KEY_CONTROLDOWN, 3);
  WinRunEvent();
  EXPECT_TRUE(GetHaltExecution());
  EXPECT_EQ(TypeAheadCount(), 0);
  // The halt flag is global and would otherwise stay set for whatever runs next.
  SetHaltExecution(FALSE);

  EvaluatingTopLevelCommand = FALSE;
  WinRunEvent();
  EXPECT_EQ(ExecutionItem(1), "&Run\tCtrl+R");
  EXPECT_EQ(GetMenuState(menu, IDM_LOAD, MF_BYCOMMAND) & MF_GRAYED, 0);
  EXPECT_FALSE(IsTimerSet(WinDialog.hwnd, WAIT_TIMER_ID));
}

TEST_F(StartupTest, HaltStopsARunAfterItsRuleUnlessShiftIsHeld) {
  // HaltRules lets the firing rule finish, while the halt flag of the engine stops execution
  // itself. The gentle form needs all three: a firing rule, no Shift and IDM_HALT. Changing any
  // one of them, as rows 2 to 4 do, gives the hard halt.
  struct Case {
    bool ruleFiring;
    int shift;
    UINT command;
    int haltRules, haltExecution;
  } cases[] = {
      {true, 0, IDM_HALT, TRUE, FALSE},
      {true, 1, IDM_HALT, FALSE, TRUE},
      {false, 0, IDM_HALT, FALSE, TRUE},
      {true, 0, IDM_HALT_NOW, FALSE, TRUE},
  };
  // Only whether a rule fires is looked at, never the rule itself.
  alignas(8) static char firing[64];
  for (const Case &c : cases) {
    HaltRules = FALSE;
    SetHaltExecution(FALSE);
    ExecutingRule = c.ruleFiring ? reinterpret_cast<struct defrule *>(firing) : NULL;
    ShiftKeyDown = c.shift;
    SendMessage(WinDialog.hwnd, WM_COMMAND, c.command, 0);
    EXPECT_EQ(HaltRules, c.haltRules) << c.ruleFiring << c.shift << c.command;
    EXPECT_EQ(GetHaltExecution(), c.haltExecution) << c.ruleFiring << c.shift << c.command;
  }
  ExecutingRule = NULL;
  HaltRules = FALSE;
}

TEST_F(StartupTest, RunAndStepPutTheirCommandInTheCommandString) {
  window::TypeAtPrompt("(partial");
  rulestep = 5;
  SendMessage(WinDialog.hwnd, WM_COMMAND, IDM_STEP, 0);
  // The menu command replaces the command string, so "(partial" is no longer part of what will
  // run. The screen does keep it, with the new command printed right behind it, as the lines
  // checked below show.
  EXPECT_EQ(window::CommandText(), "(run   5)\n");
  SendMessage(WinDialog.hwnd, WM_COMMAND, IDM_RUN, 0);
  EXPECT_EQ(window::CommandText(), "(run)\n");
  EXPECT_EQ(Lines(), (Strings{"(partial(run   5)", "(run)", ""}));
  // The step size is a global that would carry over into later tests.
  rulestep = 1;
}

TEST_F(StartupTest, OutOfMemoryWarnsOrQuits) {
  EXPECT_EQ(WinOutOfMemoryFunction(100), TRUE);
  EXPECT_STREQ(GetLastMessageBoxCaption(), "-WARNING-");
  EXPECT_STREQ(GetLastMessageBoxText(), "VORLA is out of memory!!");

  unsigned long beeps = GetBeepCount();
  // This call returns: it beeps, shows the box and posts a quit command instead of ending the
  // program on the spot.
  ExitToShell();
  EXPECT_EQ(GetBeepCount(), beeps + 1);
  EXPECT_STREQ(GetLastMessageBoxCaption(), "-ERROR-");
  MSG msg;
  // PM_REMOVE takes the quit command out of the queue, so it is not left there for a later message
  // loop to carry out.
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(IDM_QUIT));
}

TEST_F(StartupTest, LowMemoryIsWarnedOnce) {
  // The count covers all boxes so far, so it is taken before the shortage starts.
  int boxes = GetMessageBoxCount();
  SetPlatformFreeMemory(1024);
  for (int i = 0; i < 2; i++) {
    // The message has no effect of its own; it gives WinWaitEvent something to fetch. Two passes
    // under the same shortage must add one box, not two.
    PostMessage(WinDialog.hwnd, WM_NULL, 0, 0);
    WinWaitEvent();
  }
  // Ends the simulated shortage, which would otherwise reach into later tests.
  SetPlatformFreeMemory(-1);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  EXPECT_STREQ(GetLastMessageBoxCaption(), "VORLA is running out of memory");
  EXPECT_STREQ(GetLastMessageBoxText(), "Quit as soon as possible");
}

TEST_F(StartupTest, AnOldPlatformIsRefused) {
  int boxes = GetMessageBoxCount();
  SetPlatformVersion(3, 0);
  // Version 3.0 is just below the limit, and the refusal shows as the return value 1 and a message
  // box.
  EXPECT_EQ(StartWindowProgram(1, 0, "", SW_SHOW), 1);
  // Windows 3.1 reports its minor version as 10, so this puts back a version that is accepted.
  SetPlatformVersion(3, 10);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  EXPECT_STREQ(GetLastMessageBoxText(), "VORLA Needs Windows 3.1 or Higher ");
  EXPECT_STREQ(GetLastMessageBoxCaption(), " Version Error");
}

// A router whose exit routine prints, as the dribble router's does, and
// the exit hook that reports what the terminal held when the program
// ended.
int LateQuery(const char *logicalName) { return (strcmp(logicalName, "late") == 0) ? TRUE : FALSE; }
// Prints while the routers are being closed. LateQuery claims only "late", so this text goes to
// the terminal, which must still be able to take it.
int LateExit(int) {
  PrintVORLA(STDOUT, "printed at exit\n");
  return TRUE;
}
// Taken just before the ending, so that the report counts only the help requests made on the way
// out.
unsigned long HelpRequestsBefore = 0;
void ReportAtExit() {
  Strings lines = Lines();
  // Written to stderr because that is the stream a death test matches its pattern against.
  fprintf(stderr, "ring %s; shut down %s; help %s (%lu); last %s\n", (Terminal != NULL) ? "kept" : "gone",
          FrontEndShutDownDone() ? "yes" : "no", GetLastHelpRequest(), GetHelpRequestCount() - HelpRequestsBefore,
          (lines.size() >= 2) ? lines[lines.size() - 2].c_str() : "");
}

// Called inside the death-test statement, which runs in a child process, so the hook does not stay
// behind in the test program itself.
void WatchTheEnd() {
  HelpRequestsBefore = GetHelpRequestCount();
  SetFrontEndExitHook(ReportAtExit);
}

using StartupDeathTest = StartupTest;

// GoogleTest runs suites whose names end in DeathTest before the others; the alias gives that name
// while keeping the same fixture.
TEST_F(StartupDeathTest, ExitCommandEndsTheFrontEndOnceAndKeepsTheRingToTheEnd) {
  // The late router's line is the last one, so its exit routine ran before the report and the
  // terminal still held its text. The count of 1 shows that help was closed once. The pattern is a
  // regular expression, hence the escaped parentheses.
  EXPECT_EXIT(
      {
        AddRouter("late", 10, LateQuery, NULL, NULL, NULL, LateExit);
        WatchTheEnd();
        RouteCommand("(exit)", TRUE);
      },
      ::testing::ExitedWithCode(255), "ring kept; shut down yes; help quit VORLA6.HLP \\(1\\); last printed at exit");
}

TEST_F(StartupDeathTest, CloseBoxQuitsThroughTheQuitCommand) {
  // The close message leads to further messages, so several passes are allowed. If the process has
  // not ended after four, the statement returns and the test fails. The last line "(exit)" shows
  // that closing went through the command, though the exit code here is 0, not 255.
  EXPECT_EXIT(
      {
        WatchTheEnd();
        PostMessage(WinDialog.hwnd, WM_CLOSE, 0, 0);
        for (int i = 0; i < 4; i++) WinWaitEvent();
      },
      ::testing::ExitedWithCode(0), "ring kept; shut down yes; help quit VORLA6.HLP \\(1\\); last \\(exit\\)");
}

TEST_F(StartupDeathTest, EndOfThePlatformEndsTheProgram) {
  // With the platform's view gone, one wait must end the program. The pattern may match any part
  // of the report, so it leaves the ring and the last line open.
  EXPECT_EXIT(
      {
        WatchTheEnd();
        SetPlatformView(NULL);
        WinWaitEvent();
      },
      ::testing::ExitedWithCode(0), "shut down yes; help quit VORLA6.HLP \\(1\\)");
}

}  // namespace
