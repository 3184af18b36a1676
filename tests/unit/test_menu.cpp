// The main window's menu commands: the file commands and the quoting of
// the chosen name, the busy refusal, Reset and Clear with the persona
// box, Paste, command completion, the module popup, the dribble item and
// the editor.
#include "window_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "agenda.h"
#include "dialog2.h"
#include "filecom.h"
#include "globldef.h"
#include "menu.h"
#include "moduldef.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "utility.h"

namespace {

using window::CommandText;
using window::DialogSteps;
using window::Lines;
using window::TypeAtPrompt;
using Strings = std::vector<std::string>;

class MenuTest : public window::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FlushCommandString();
    warnings = 1;
    Complete = 1;
  }
  void TearDown() override {
    FlushCommandString();
    RouteCommand("(clear)", FALSE);
    WindowTest::TearDown();
  }
  void Command(UINT id) { SendMessage(WinDialog.hwnd, WM_COMMAND, id, 0); }
};

// The string the scanner reads back from the third token of a command.
std::string ScannedPath(const std::string &command) {
  EXPECT_TRUE(OpenStringSource("pathcheck", command.c_str(), 0));
  struct token t;
  GetToken("pathcheck", &t);
  GetToken("pathcheck", &t);
  GetToken("pathcheck", &t);
  std::string path = (t.type == STRING) ? ValueToString(t.value) : "<not a string>";
  CloseStringSource("pathcheck");
  return path;
}

TEST_F(MenuTest, FileNamesAreQuotedSoTheScannerReadsThemBack) {
  const char *const paths[] = {"/tmp/rules.vrl", "C:\\vorla\\rules.vrl", "say \"hi\".vrl", "end\\",
                               "  spaced  name", "\\\""};
  for (const char *path : paths) {
    char *text = FileCommandText("load", path);
    ASSERT_NE(text, nullptr) << path;
    std::string command = text;
    free(text);
    EXPECT_EQ(command.substr(0, 7), "(load \"") << path;
    EXPECT_EQ(command.substr(command.size() - 3), "\")\n") << path;
    EXPECT_EQ(ScannedPath(command), path);
  }
  for (const char *bad : {"a\nb", "tab\there", "bell\a", "del\x7f"}) EXPECT_EQ(FileCommandText("load", bad), nullptr) << bad;
}

TEST_F(MenuTest, LoadCommandsPutTheirCommandInTheCommandString) {
  struct Case {
    UINT id;
    const char *answer;
    std::string command;
  } cases[] = {
      {IDM_LOAD, "/tmp/a b.vrl", "(load \"/tmp/a b.vrl\")\n"},
      {IDM_LOAD_BATCH, "/tmp/x\\y.bat", "(batch \"/tmp/x\\\\y.bat\")\n"},
      {IDM_LOAD_BINARY, "/tmp/i.bin", "(bload \"/tmp/i.bin\")\n"},
      {IDM_LOAD, "", ""},  // cancelled
  };
  for (const Case &c : cases) {
    FlushCommandString();
    ClearDialogWnd();
    SetFileChooserAnswer(c.answer);
    Command(c.id);
    EXPECT_EQ(CommandText(), c.command) << c.answer;
    if (!c.command.empty()) {
      EXPECT_EQ(Lines()[0], c.command.substr(0, c.command.size() - 1));
    }
  }
}

TEST_F(MenuTest, CommandsThatNeedTheCommandLoopAreRefusedWhileBusy) {
  const UINT ids[] = {IDM_LOAD, IDM_LOAD_BATCH, IDM_RUN, IDM_STEP, IDM_RESET, IDM_CLEAR, IDM_PASTE, IDM_COMPLETE};
  SetClipboardText("(+ 1 2)");
  RouteCommand("(defglobal ?*kept* = 1)", FALSE);
  for (int reading = 0; reading <= 1; reading++) {
    for (UINT id : ids) {
      EvaluatingTopLevelCommand = reading ? FALSE : TRUE;
      TerminalReading = reading;
      unsigned long beeps = GetBeepCount();
      SetFileChooserAnswer("/tmp/never.vrl");
      TypeAtPrompt("");
      Command(id);
      EXPECT_EQ(GetBeepCount(), beeps + 1) << id;
      EXPECT_EQ(CommandText(), "") << id;
      EXPECT_EQ(TypeAheadCount(), 0) << id;
      free(ChooseFile(0, "", "", CHOOSE_OPEN));  // the unused answer
    }
  }
  EvaluatingTopLevelCommand = FALSE;
  TerminalReading = FALSE;
  // Clear was refused: the global is still there.
  EXPECT_NE(FindDefglobal("kept"), nullptr);
  EXPECT_EQ(Lines(), (Strings{""}));
  SetClipboardText(NULL);
}

TEST_F(MenuTest, ResetAsksThePersonaOnlyWithActivationsAndWarningsOn) {
  RouteCommand("(defrule r (go) =>)", FALSE);
  RouteCommand("(assert (go))", FALSE);
  ASSERT_NE(GetNextActivation(NULL), nullptr);
  // No: nothing happens.
  DialogSteps.push_back([](HWND dialog) {
    char question[128];
    GetDlgItemText(dialog, 302, question, sizeof(question));
    EXPECT_STREQ(question, "There are activations on the agenda.  OK to reset the VORLA environment?");
    EXPECT_STREQ(GetWindowTitle(dialog), "VORLA Message");
    PostMessage(dialog, WM_KEYDOWN, VK_RETURN, 0);  // the default button is No
  });
  Command(IDM_RESET);
  EXPECT_NE(GetNextActivation(NULL), nullptr);
  EXPECT_EQ(Lines(), (Strings{""}));
  // Yes resets.
  DialogSteps.push_back([](HWND dialog) { PostMessage(dialog, WM_COMMAND, IDOK, 0); });
  Command(IDM_RESET);
  EXPECT_EQ(GetNextActivation(NULL), nullptr);
  EXPECT_EQ(Lines(), (Strings{"(reset)", "VORLA> "}));
  // With warnings off nothing is asked (a dialog would run dry).
  RouteCommand("(assert (go))", FALSE);
  warnings = 0;
  ClearDialogWnd();
  Command(IDM_RESET);
  EXPECT_EQ(GetNextActivation(NULL), nullptr);
  Command(IDM_CLEAR);
  EXPECT_EQ(Lines(), (Strings{"(reset)", "VORLA> (clear)", "VORLA> "}));
}

TEST_F(MenuTest, ClearAsksEvenWithAnEmptyAgenda) {
  RouteCommand("(defglobal ?*g* = 1)", FALSE);
  DialogSteps.push_back([](HWND dialog) {
    char question[64];
    GetDlgItemText(dialog, 302, question, sizeof(question));
    EXPECT_STREQ(question, "OK to clear VORLA environment?");
    PostMessage(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  Command(IDM_CLEAR);
  EXPECT_EQ(Lines(), (Strings{""}));
  DialogSteps.push_back([](HWND dialog) { PostMessage(dialog, WM_COMMAND, IDOK, 0); });
  Command(IDM_CLEAR);
  EXPECT_EQ(Lines(), (Strings{"(clear)", "VORLA> "}));
}

// Delivers the messages waiting, as the pump does between keys.
void TakeWaitingMessages() {
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

TEST_F(MenuTest, PasteTypesTheClipboardThroughTheKeyFilter) {
  SetClipboardText(NULL);
  Command(IDM_PASTE);
  TakeWaitingMessages();
  EXPECT_EQ(TypeAheadCount(), 0);
  SetClipboardText("(+ 1\r\n 2)\x01");
  TypeAtPrompt("(partial");
  Command(IDM_PASTE);
  TakeWaitingMessages();
  // The partial command gives way to the pasted one; the keys wait for
  // the prompt, where they are taken one at a time as if typed.
  EXPECT_EQ(CommandText(), "");
  EXPECT_EQ(TypeAheadCount(), 10);
  while (TypeAheadCount() > 0) WinWaitEvent();
  // The carriage return became a blank; the control character is not
  // typeable and was dropped.
  EXPECT_EQ(CommandText(), "(+ 1 \n 2)");
  SetClipboardText(NULL);
}

// A desktop clipboard that answers when the test says.
std::vector<HWND> ClipboardRequests;
void RecordClipboardRequest(HWND hwnd) { ClipboardRequests.push_back(hwnd); }

TEST_F(MenuTest, PasteOfTheDesktopClipboardRunsEachCommandWhenTheTextComes) {
  ClipboardRequests.clear();
  SetClipboardHost(RecordClipboardRequest);
  SetClipboardText("(model's own text)");
  HostClipboardChanged(FALSE);
  UpdateMenu();
  EXPECT_EQ(GetMenuState(GetMenu(WinDialog.hwnd), IDM_PASTE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  HostClipboardChanged(TRUE);
  UpdateMenu();
  EXPECT_EQ(GetMenuState(GetMenu(WinDialog.hwnd), IDM_PASTE, MF_BYCOMMAND) & MF_GRAYED, 0u);

  // The command only asks; nothing is typed until the text comes.
  Command(IDM_PASTE);
  TakeWaitingMessages();
  ASSERT_EQ(ClipboardRequests, (std::vector<HWND>{WinDialog.hwnd}));
  EXPECT_EQ(TypeAheadCount(), 0);
  HostClipboardText(WinDialog.hwnd, "(+ 1 2)\r\n(* 3 4)\n", 17);
  TakeWaitingMessages();
  EXPECT_EQ(TakeClipboardText(WinDialog.hwnd), nullptr);
  // Each command runs in turn, echoed as typed, as the command loop
  // takes the keys.
  ClearDialogWnd();
  while (TypeAheadCount() > 0) {
    WinWaitEvent();
    if (CompleteCommand(GetCommandString())) {
      std::string command = CommandText();
      RouteCommand(command.c_str(), TRUE);
      FlushCommandString();
      PrintPrompt();
    }
  }
  EXPECT_EQ(Lines(), (Strings{"(+ 1 2) ", "3", "VORLA> (* 3 4)", "12", "VORLA> "}));

  // Text that comes while the engine is busy is refused with a beep.
  ClearDialogWnd();
  unsigned long beeps = GetBeepCount();
  HostClipboardText(WinDialog.hwnd, "(+ 5 6)\n", 8);
  EvaluatingTopLevelCommand = TRUE;
  TakeWaitingMessages();
  EvaluatingTopLevelCommand = FALSE;
  EXPECT_EQ(GetBeepCount(), beeps + 1);
  EXPECT_EQ(TypeAheadCount(), 0);

  // The text is as long as the host says, with no NUL after it.
  std::vector<char> piece = {'(', '+', ' ', '5', ' ', '6', ')', '\n', '(', 'x'};
  HostClipboardText(WinDialog.hwnd, piece.data(), 8);
  char *taken = TakeClipboardText(WinDialog.hwnd);
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken, "(+ 5 6)\n");
  free(taken);

  // A clipboard that turns out to hold no text grays the item.
  HostClipboardText(WinDialog.hwnd, NULL, 0);
  EXPECT_FALSE(ClipboardHasText());
  TakeWaitingMessages();
  EXPECT_EQ(TypeAheadCount(), 0);
  UpdateMenu();
  EXPECT_EQ(GetMenuState(GetMenu(WinDialog.hwnd), IDM_PASTE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  SetClipboardHost(NULL);
  SetClipboardText(NULL);
}

TEST_F(MenuTest, CompletionWordIsTheLastTokenOfTheCommand) {
  struct Case {
    const char *text;
    const char *word;  // NULL: nothing to complete
  } cases[] = {
      {"(def", "def"},       {"(assert (col", "col"},  {"(bind ?var", "var"},
      {"(str-cat \"(sym", "sym"}, {"(x [ins", "ins"},
      {"(def ", NULL},       {"(def\t", NULL},         {"(str-cat \"", NULL},
      {"(+ 12", NULL},       {"(foo)", NULL},          {"", NULL},
  };
  for (const Case &c : cases) {
    char *word = GetCommandCompletionString(c.text, strlen(c.text));
    if (c.word == NULL) {
      EXPECT_EQ(word, nullptr) << c.text;
    } else {
      EXPECT_STREQ(word, c.word) << c.text;
    }
    free(word);
  }
  EXPECT_EQ(GetEvaluationError(), FALSE);
}

TEST_F(MenuTest, CompletionAppendsTheRestOfTheOnlyMatch) {
  RouteCommand("(defglobal ?*u* = zqunique-completion)", FALSE);
  PeriodicCleanup(TRUE, FALSE);
  TypeAtPrompt("(zqunique-c");
  Command(IDM_COMPLETE);
  EXPECT_EQ(CommandText(), "(zqunique-completion ");
  EXPECT_EQ(Lines(), (Strings{"(zqunique-completion "}));
  // A word that is the whole symbol gets nothing more, not even a blank.
  FlushCommandString();
  ClearDialogWnd();
  TypeAtPrompt("(zqunique-completion");
  Command(IDM_COMPLETE);
  EXPECT_EQ(CommandText(), "(zqunique-completion");
  // No match, and a word ending in a blank, beep.
  for (const char *typed : {"(zqnomatchatall", "(zq "}) {
    FlushCommandString();
    TypeAtPrompt(typed);
    unsigned long beeps = GetBeepCount();
    Command(IDM_COMPLETE);
    EXPECT_EQ(GetBeepCount(), beeps + 1) << typed;
    EXPECT_EQ(CommandText(), typed);
  }
}

TEST_F(MenuTest, SeveralMatchesOpenTheCompletionListUnlessItIsOff) {
  RouteCommand("(defglobal ?*m* = (create$ zqmany-beta zqmany-alpha zqmany-gamma))", FALSE);
  PeriodicCleanup(TRUE, FALSE);
  TypeAtPrompt("(zqmany-");
  Complete = 0;
  unsigned long beeps = GetBeepCount();
  Command(IDM_COMPLETE);
  EXPECT_EQ(GetBeepCount(), beeps + 1);
  EXPECT_EQ(CommandText(), "(zqmany-");

  Complete = 1;
  // Cancel appends nothing.
  DialogSteps.push_back([](HWND dialog) { PostMessage(dialog, WM_COMMAND, IDC_PPRINT, 0); });
  Command(IDM_COMPLETE);
  EXPECT_EQ(CommandText(), "(zqmany-");
  EXPECT_STREQ(GetCompleteString(), "");

  // The list is sorted, the first entry selected; a double click chooses.
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Command Completion for \"zqmany-\" -    3 Items");
    ASSERT_EQ(ListGetCount(dialog, IDC_LIST), 3);
    char *first = ListGetText(dialog, IDC_LIST, 0);
    EXPECT_STREQ(first, "zqmany-alpha");
    free(first);
    EXPECT_EQ(ListGetCurSel(dialog, IDC_LIST), 0);
    DIALOGCONTROL control;
    for (int i = 0; GetDialogControl(dialog, i, &control); i++) {
      if (control.id == IDC_DONE) {
        EXPECT_STREQ(control.text, "&OK");
      } else if (control.id == IDC_REMOVE) {
        EXPECT_STREQ(control.text, "&Help");
      } else if (control.id == IDC_MATCHES) {
        EXPECT_FALSE(control.visible);
      }
    }
    // Help looks the entry up and leaves the list open.
    ListSetCurSel(dialog, IDC_LIST, 1);
    SendMessage(dialog, WM_COMMAND, IDC_REMOVE, 0);
    EXPECT_STREQ(GetLastHelpRequest(), "key VORLA6.HLP zqmany-beta");
    HostListSelect(dialog, IDC_LIST, 2, TRUE);
  });
  Command(IDM_COMPLETE);
  EXPECT_EQ(CommandText(), "(zqmany-gamma ");
}

TEST_F(MenuTest, ModulePopupListsModulesAndMakesTheChosenOneCurrent) {
  RouteCommand("(defmodule ALPHA)", FALSE);
  RouteCommand("(defmodule BETA)", FALSE);
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, IDM_MODULE_FIRST, "Item");
  UpdateModuleMenu(popup);
  ASSERT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_STREQ(GetMenuItemText(popup, 0), "MAIN");
  EXPECT_STREQ(GetMenuItemText(popup, 2), "BETA");
  EXPECT_EQ(GetMenuItemFlags(popup, 2) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuItemID(popup, 1), IDM_MODULE_FIRST + 1);
  Command(IDM_MODULE_FIRST + 1);
  EXPECT_STREQ(GetDefmoduleName(GetCurrentModule()), "ALPHA");
  // An id past the modules, or of a module cleared since, does nothing.
  Command(IDM_MODULE_FIRST + 7);
  RouteCommand("(clear)", FALSE);
  Command(IDM_MODULE_FIRST + 2);
  EXPECT_STREQ(GetDefmoduleName(GetCurrentModule()), "MAIN");
  EXPECT_EQ(Lines(), (Strings{""}));
}

// The view is never told that a popup opens: the main menu's module popup
// follows the modules and the current module at every menu update.
TEST_F(MenuTest, MainMenuModulePopupFollowsTheModules) {
  HMENU browse = GetSubMenu(GetMenu(WinDialog.hwnd), 3);
  HMENU popup = GetSubMenu(browse, 0);
  ASSERT_NE(popup, static_cast<HMENU>(0));
  RouteCommand("(defmodule ALPHA)", FALSE);
  UpdateMenu();
  ASSERT_EQ(GetMenuItemCount(popup), 2);
  EXPECT_STREQ(GetMenuItemText(popup, 0), "MAIN");
  EXPECT_STREQ(GetMenuItemText(popup, 1), "ALPHA");
  EXPECT_EQ(GetMenuItemFlags(popup, 1) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  Command(IDM_MODULE_FIRST);
  UpdateMenu();
  EXPECT_EQ(GetMenuItemFlags(popup, 0) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuItemFlags(popup, 1) & MF_CHECKED, 0u);
  RouteCommand("(clear)", FALSE);
  UpdateMenu();
  ASSERT_EQ(GetMenuItemCount(popup), 1);
  EXPECT_STREQ(GetMenuItemText(popup, 0), "MAIN");
}

TEST_F(MenuTest, DribbleItemFollowsTheTranscript) {
  HMENU menu = GetMenu(WinDialog.hwnd);
  std::string path = testing::TempDir() + "menu_dribble.out";
  UpdateMenu();
  EXPECT_STREQ(MenuItemText(menu, IDM_DRIBBLE), "Turn Dribble On...");
  // Opened by the language function: the item says so at the next update.
  RouteCommand(("(dribble-on \"" + path + "\")").c_str(), FALSE);
  UpdateMenu();
  EXPECT_STREQ(MenuItemText(menu, IDM_DRIBBLE), "Turn Dribble Off");
  Command(IDM_DRIBBLE);
  EXPECT_FALSE(DribbleActive());
  UpdateMenu();
  EXPECT_STREQ(MenuItemText(menu, IDM_DRIBBLE), "Turn Dribble On...");
  // From the menu with a chosen file.
  SetFileChooserAnswer(path.c_str());
  Command(IDM_DRIBBLE);
  EXPECT_TRUE(DribbleActive());
  DribbleOff();
  unlink(path.c_str());
}

TEST_F(MenuTest, EditorStartsWithoutAShellAndReportsWhatFails) {
  int boxes = GetMessageBoxCount();
  setenv("VORLA_EDITOR", "/bin/true", 1);
  Command(IDM_EDITOR);
  EXPECT_EQ(GetMessageBoxCount(), boxes);
  for (int i = 0; (i < 200) && (ReapPrograms() == 0); i++) usleep(10000);

  // A name with shell syntax is a file name, not a command.
  setenv("VORLA_EDITOR", "/bin/true; touch /tmp/vorla-editor-shell", 1);
  Command(IDM_EDITOR);
  EXPECT_STREQ(GetLastMessageBoxCaption(), "Load Error");
  EXPECT_STREQ(GetLastMessageBoxText(), "File not Found. Make sure the VORLA directory is in your DOS Path.");
  EXPECT_NE(access("/tmp/vorla-editor-shell", F_OK), 0);

  // Without a configured editor, none beside the program or on the path.
  unsetenv("VORLA_EDITOR");
  std::string saved = getenv("PATH");
  setenv("PATH", ".:", 1);
  boxes = GetMessageBoxCount();
  Command(IDM_EDITOR);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
