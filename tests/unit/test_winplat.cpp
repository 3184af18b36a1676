// The window platform's model half, without any display: the message
// queue, accelerators, menus, scroll bars, the caret, timers and the
// retained surface.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "winplat.h"

namespace {

// What the test window's procedure was given, in order.
std::vector<std::string> Received;
// What RecordingProc returns for WM_CREATE: 0 lets the window come into being, -1 makes
// CreateWindow fail. SetUp puts it back to 0, so a test sets it just before the creation it wants
// refused.
LRESULT CreateAnswer = 0;

// The tests compare whole lists of these strings, so a message without a case here still shows up
// as "other N" and fails the comparison instead of going unseen.
std::string Describe(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_CREATE: return "create";
    case WM_DESTROY: return "destroy";
    case WM_PAINT: return "paint";
    case WM_CHAR: return "char " + std::string(1, static_cast<char>(wParam));
    case WM_KEYDOWN: return "keydown";
    case WM_COMMAND: return "command " + std::to_string(wParam);
    case WM_TIMER: return "timer " + std::to_string(wParam);
    case WM_SIZE: return "size";
    case WM_SETFOCUS: return "setfocus";
    case WM_KILLFOCUS: return "killfocus";
    default: return "other " + std::to_string(message);
  }
}

// The message is recorded before it is handled, so the list keeps the order of arrival even if the
// default handling sends further messages. All but WM_CREATE goes on to DefWindowProc, which the
// paint tests need: it validates the window, and without that the paint would come again.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Received.push_back(Describe(message, wParam));
  if (message == WM_CREATE) return CreateAnswer;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The ids and places here are what the menu tests count on: popup 0 holds 101, a separator and the
// grayed 999, popup 1 holds 112 and 113. A popup's handle travels in the id argument, hence the
// casts.
HMENU BuildTestMenu() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 101, "&Load");
  AppendMenu(file, MF_SEPARATOR, 0, NULL);
  AppendMenu(file, MF_STRING | MF_GRAYED, 999, "&Quit");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(file), "&File");
  HMENU run = CreatePopupMenu();
  AppendMenu(run, MF_STRING, 112, "&Run");
  AppendMenu(run, MF_STRING, 113, "&Step");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(run), "&Execution");
  return bar;
}

class PlatformTest : public ::testing::Test {
 protected:
  // The platform's state is global, so it is reset before anything is registered. The menu
  // resource and the class must both be there before CreateWindow, since the class refers to its
  // menu by name.
  void SetUp() override {
    ResetPlatform();
    SetPlatformView(NULL);
    SetPlatformMetrics(800, 600, 8, 16, 0, 20, 10);
    Received.clear();
    CreateAnswer = 0;
    WNDCLASS windowClass = {0, RecordingProc, 0, NULL, 0, TRUE, "TestMenu", "TestClass"};
    RegisterMenuResource("TestMenu", BuildTestMenu);
    ASSERT_TRUE(RegisterClass(&windowClass));
    // The class was registered as "TestClass"; the lower case here also checks that class names
    // match in either case. With the metrics above, 410 by 330 leaves a client area of 400 by 300.
    hwnd = CreateWindow("testclass", "Test", WS_VSCROLL | WS_HSCROLL, 0, 0, 410, 330, 0, 0, 0, NULL);
    ASSERT_NE(hwnd, 0);
    // Drops what the creation itself sent, so that a test's list starts with its own messages.
    Received.clear();
  }

  // Takes and dispatches every waiting message.
  void Pump() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      // The quit message is already off the queue at this point. It belongs to no window, so it
      // ends the loop and is not dispatched.
      if (msg.message == WM_QUIT) break;
      DispatchMessage(&msg);
    }
  }

  HWND hwnd = 0;
};

TEST_F(PlatformTest, PostQueuesInOrderSendCallsAtOnceAndPaintsComeLast) {
  // Invalidated first but painted last: the paint is made when no posted message is left, whatever
  // the order of the calls.
  InvalidateRect(hwnd, NULL, TRUE);
  PostMessage(hwnd, WM_CHAR, 'a', 0);
  PostMessage(hwnd, WM_CHAR, 'b', 0);
  // Sent after both posts, yet recorded before them, because SendMessage runs the procedure before
  // it returns.
  SendMessage(hwnd, WM_COMMAND, 7, 0);
  EXPECT_EQ(Received, (std::vector<std::string>{"command 7"}));
  Pump();
  EXPECT_EQ(Received, (std::vector<std::string>{"command 7", "char a", "char b", "paint"}));
  // The paint validated the window: nothing more waits.
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(PlatformTest, TranslatedKeyGivesItsCharacterNext) {
  // In this model the key message carries its character in lParam, and TranslateMessage takes it
  // from there.
  PostMessage(hwnd, WM_KEYDOWN, 'A', 'a');
  PostMessage(hwnd, WM_CHAR, 'z', 0);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  // The character must go to the head of the queue: 'z' was posted before this call and still has
  // to come after 'a'.
  EXPECT_TRUE(TranslateMessage(&msg));
  DispatchMessage(&msg);
  Pump();
  EXPECT_EQ(Received, (std::vector<std::string>{"keydown", "char a", "char z"}));
  // A key without a character translates to nothing.
  MSG shift = {hwnd, WM_KEYDOWN, VK_SHIFT, 0};
  EXPECT_FALSE(TranslateMessage(&shift));
}

TEST_F(PlatformTest, WithoutAViewAnEmptyQueueEndsThePlatform) {
  MSG msg;
  // With no view there is nobody who could bring another message, so GetMessage gives WM_QUIT and
  // returns false where it would otherwise wait.
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  // The end is lasting: a later wait ends at once too.
  PostMessage(hwnd, WM_CHAR, 'x', 0);
  // A message already in the queue is still delivered after the end; the next call, on the empty
  // queue, reports the end again.
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
}

TEST_F(PlatformTest, AcceleratorsMatchCharactersOrExactVirtualKeys) {
  // The first entry has no flags and matches the character 3 in lParam. The second matches the
  // virtual key in wParam, and its Shift and Ctrl flags must both agree with the modifier bits
  // held there.
  const ACCEL table[] = {
      {0, 3, 118},
      {FVIRTKEY | FSHIFT | FCONTROL, VK_CANCEL, 119},
  };
  RegisterAcceleratorResource("Main_Accel", table, 2);
  // Resource names match in either case: registered as "Main_Accel", found as "MAIN_ACCEL".
  HACCEL accel = LoadAccelerators(0, "MAIN_ACCEL");
  ASSERT_NE(accel, 0);
  struct Case {
    WPARAM key;
    LPARAM character;
    bool consumed;
  } cases[] = {
      {'C' | KEY_CONTROLDOWN, 3, true},                            // Ctrl+C by its character
      {VK_CANCEL | KEY_CONTROLDOWN | KEY_SHIFTDOWN, 0, true},      // Ctrl+Shift+Break
      {VK_CANCEL | KEY_CONTROLDOWN, 0, false},                     // Shift missing
      {'C', 'c', false},                                           // a plain key
  };
  for (const Case &c : cases) {
    Received.clear();
    MSG msg = {hwnd, WM_KEYDOWN, c.key, c.character};
    EXPECT_EQ(TranslateAccelerator(hwnd, accel, &msg) != 0, c.consumed) << c.key;
    // There is no Pump here: the command is sent, not posted, so it is in the list as soon as
    // TranslateAccelerator returns.
    EXPECT_EQ(Received.size(), c.consumed ? 1u : 0u);
  }
  // A character message is never an accelerator.
  MSG character = {hwnd, WM_CHAR, 3, 0};
  EXPECT_FALSE(TranslateAccelerator(hwnd, accel, &character));
}

// A key whose command is a grayed item of the window's menu is taken and
// sends nothing, as the item cannot be chosen either; a command with no
// item is always sent.
TEST_F(PlatformTest, AcceleratorOfAGrayedMenuItemSendsNothing) {
  // Characters 17 and 19 are Ctrl+Q and Ctrl+S. Command 999 is the grayed item of BuildTestMenu,
  // and 108 is in no menu at all.
  const ACCEL table[] = {{0, 17, 999}, {0, 19, 108}};
  RegisterAcceleratorResource("Gray_Accel", table, 2);
  HACCEL accel = LoadAccelerators(0, "GRAY_ACCEL");
  ASSERT_NE(accel, 0);
  MSG quit = {hwnd, WM_KEYDOWN, 'Q' | KEY_CONTROLDOWN, 17};
  // The result is still true, so a message loop treats the key as used up and does not translate
  // it into a character.
  EXPECT_TRUE(TranslateAccelerator(hwnd, accel, &quit));
  EXPECT_TRUE(Received.empty());
  EnableMenuItem(GetMenu(hwnd), 999, MF_ENABLED);
  EXPECT_TRUE(TranslateAccelerator(hwnd, accel, &quit));
  EXPECT_EQ(Received, (std::vector<std::string>{"command 999"}));
  Received.clear();
  MSG save = {hwnd, WM_KEYDOWN, 'S' | KEY_CONTROLDOWN, 19};
  EXPECT_TRUE(TranslateAccelerator(hwnd, accel, &save));
  EXPECT_EQ(Received, (std::vector<std::string>{"command 108"}));
}

TEST_F(PlatformTest, MenuItemsAreFoundByIdThroughPopups) {
  HMENU bar = GetMenu(hwnd);
  ASSERT_NE(bar, 0);
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // The return value is the state before the call, here MF_GRAYED, so -1 is left to mean that no
  // item has the id.
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 4242, MF_GRAYED), -1);
  // Run becomes Halt in its place, as the busy menu does.
  ASSERT_TRUE(DeleteMenu(bar, 112, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(bar, 112, MF_BYCOMMAND));
  // Although called on the bar, the insertion goes into the popup that holds 113, just before that
  // item. The new item thus takes place 0, which 112 had, and the count is 2 again.
  ASSERT_TRUE(InsertMenu(bar, 113, MF_STRING, 118, "&Halt"));
  HMENU run = GetSubMenu(bar, 1);
  ASSERT_EQ(GetMenuItemCount(run), 2);
  EXPECT_EQ(GetMenuItemID(run, 0), 118);
  EXPECT_STREQ(GetMenuItemText(run, 0), "&Halt");
  EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 1), 0);  // the separator
  EXPECT_EQ(CheckMenuItem(bar, 101, MF_CHECKED), 0);
  EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(PlatformTest, ScrollPositionsStayInsideTheirRange) {
  struct Case {
    int minimum, maximum, position, expected;
  } cases[] = {{0, 10, 5, 5}, {0, 10, 15, 10}, {3, 10, 1, 3}, {20, 5, 9, 20}};
  // The range is set before the position because the position is clamped against it: 15 in 0 to 10
  // becomes 10, and 1 in 3 to 10 becomes 3. The reversed range 20 to 5 shrinks to 20 alone, so 9
  // becomes 20.
  for (const Case &c : cases) {
    SetScrollRange(hwnd, SB_VERT, c.minimum, c.maximum, FALSE);
    SetScrollPos(hwnd, SB_VERT, c.position, FALSE);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), c.expected) << c.minimum << " " << c.maximum;
  }
  int minimum, maximum;
  // Reads what the loop's last case left behind, so the reversed range has to stay last in the
  // table.
  GetScrollRange(hwnd, SB_VERT, &minimum, &maximum);
  EXPECT_EQ(maximum, minimum);  // a reversed range is empty
}

TEST_F(PlatformTest, CaretStartsHiddenAndShowUndoesOneHide) {
  EXPECT_FALSE(ShowCaret(hwnd));  // no caret yet
  ASSERT_TRUE(CreateCaret(hwnd, 0, 1, 16));
  EXPECT_FALSE(IsCaretShown());
  ShowCaret(hwnd);
  // A show too many is not saved up. After the two hides below, one show still leaves the caret
  // hidden and the second brings it back; a saved show would have made it visible one step early.
  ShowCaret(hwnd);
  EXPECT_TRUE(IsCaretShown());
  HideCaret(hwnd);
  HideCaret(hwnd);
  ShowCaret(hwnd);
  EXPECT_FALSE(IsCaretShown());
  ShowCaret(hwnd);
  EXPECT_TRUE(IsCaretShown());
  // A new caret appears where the old one was.
  SetCaretPos(40, 32);
  DestroyCaret();
  CreateCaret(hwnd, 0, 1, 16);
  int x, y;
  GetCaretPos(&x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 32);
}

TEST_F(PlatformTest, SurfaceKeepsTextUntilPaintedOverOrScrolledOut) {
  HDC hdc = GetDC(hwnd);
  TextOut(hdc, 0, 0, "top", 3);
  TextOut(hdc, 0, 16, "middle", 6);
  TextOut(hdc, 0, 32, "bottom", 6);
  // Rows are 16 high, so this covers the texts at 16 and 32 and leaves "top" at 0.
  RECT below = {0, 16, 400, 300};
  FillRect(hdc, &below);
  ASSERT_EQ(GetSurfaceTextCount(hwnd), 1);
  TextOut(hdc, 0, 16, "next", 4);
  // Moves everything up one row: "top" goes to -16, off the surface, and is dropped, while "next"
  // goes from 16 to 0.
  ScrollWindow(hwnd, 0, -16);
  ASSERT_EQ(GetSurfaceTextCount(hwnd), 1);
  int x, y;
  EXPECT_STREQ(GetSurfaceText(hwnd, 0, &x, &y), "next");
  EXPECT_EQ(y, 0);
  // A paint starts from a blank surface.
  PAINTSTRUCT paint;
  BeginPaint(hwnd, &paint);
  EndPaint(hwnd, &paint);
  EXPECT_EQ(GetSurfaceTextCount(hwnd), 0);
}

TEST_F(PlatformTest, TimersPostOnceWhilePendingAndNotAfterKill) {
  ASSERT_EQ(SetTimer(hwnd, 800, 500, NULL), 800u);
  // HostTimerFired stands for the timer running out, so the test doesn't have to wait. The second
  // firing finds the first message still queued and adds none.
  HostTimerFired(hwnd, 800);
  HostTimerFired(hwnd, 800);
  EXPECT_EQ(PendingMessageCount(), 1);
  Pump();
  EXPECT_EQ(Received, (std::vector<std::string>{"timer 800"}));
  KillTimer(hwnd, 800);
  // A firing that arrives after KillTimer is ignored, so a window gets no tick for a timer it has
  // ended.
  HostTimerFired(hwnd, 800);
  EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(PlatformTest, WindowLifecycleSendsCreateAndDestroyAndDropsItsMessages) {
  // The refused window still gets its destroy message, so a procedure can release there what it
  // took in WM_CREATE.
  CreateAnswer = -1;
  EXPECT_EQ(CreateWindow("TestClass", "refused", 0, 0, 0, 10, 10, 0, 0, 0, NULL), 0);
  EXPECT_EQ(Received, (std::vector<std::string>{"create", "destroy"}));
  EXPECT_EQ(FindWindow("TestClass", "refused"), 0);
  Received.clear();
  // This message is still waiting when the window goes. It must be thrown away with the window, or
  // it would later be dispatched to a handle that is no longer valid.
  PostMessage(hwnd, WM_CHAR, 'q', 0);
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(Received, (std::vector<std::string>{"destroy"}));
  EXPECT_EQ(PendingMessageCount(), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_CHAR, 'q', 0));
}

TEST_F(PlatformTest, ClientAreaLeavesOutMenuAndScrollBars) {
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  // The host gives the client size, and the window size follows by adding the bars back: 300 + 10
  // = 310 across and 200 + 30 = 230 down.
  HostClientResized(hwnd, 300, 200);
  Pump();
  EXPECT_EQ(Received, (std::vector<std::string>{"size", "paint"}));
  RECT window;
  GetWindowRect(hwnd, &window);
  EXPECT_EQ(window.right - window.left, 310);
  EXPECT_EQ(window.bottom - window.top, 230);
}

// A dialog procedure that toggles its checkbox on a click, as plain
// checkboxes need, and ends with the button's id.
std::vector<std::string> DialogSaw;
int TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    DialogSaw.push_back("init " + std::to_string(lParam));
    SetDlgItemText(dialog, 30, "typed here");
    return TRUE;
  }
  // FALSE leaves the message to the dialog's default handling, which is what turns the Return key
  // into the IDOK command.
  if (message != WM_COMMAND) return FALSE;
  DialogSaw.push_back("command " + std::to_string(wParam));
  if (wParam == 20) {
    CheckDlgButton(dialog, 20, !IsDlgButtonChecked(dialog, 20));
    return TRUE;
  }
  if ((wParam == IDOK) || (wParam == IDCANCEL)) {
    char text[64];
    GetDlgItemText(dialog, 30, text, sizeof(text));
    // Text and check mark are read before EndDialog, while the controls surely still exist.
    DialogSaw.push_back(std::string("text ") + text + (IsDlgButtonChecked(dialog, 20) ? " checked" : ""));
    EndDialog(dialog, static_cast<int>(wParam));
    return TRUE;
  }
  return FALSE;
}

const DLGITEMTEMPLATE TestItems[] = {
    {CONTROL_CHECKBOX, 20, "&Facts", 10, 10, 100, 20},
    {CONTROL_EDIT, 30, "", 10, 40, 100, 20},
    {CONTROL_DEFPUSHBUTTON, IDOK, "&OK", 10, 70, 60, 24},
    {CONTROL_BUTTON, IDCANCEL, "&Cancel", 80, 70, 60, 24},
};
// The 4 is the length of TestItems and must change with it.
const DLGTEMPLATE TestDialog = {"Options", 200, 120, 4, TestItems};

// What the user does while the dialog runs, one message per wait.
std::vector<MSG> UserActions;
void ActingWait(int block) {
  // A wait that doesn't block uses up no action, so the next one is posted when the dialog has
  // really run out of messages.
  if (!block || UserActions.empty()) return;
  MSG msg = UserActions.front();
  UserActions.erase(UserActions.begin());
  // The dialog's handle isn't known when the test fills the list, so -1 is replaced by the focus
  // window at the moment of posting.
  if (msg.hwnd == -1) msg.hwnd = GetFocus();
  PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}
const PlatformView ActingView = {ActingWait, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL};

TEST_F(PlatformTest, ModalDialogRunsItsProcedureUntilItEnds) {
  RegisterDialogResource("OptionDlg", &TestDialog);
  SetPlatformView(&ActingView);
  // The owner has the focus before the dialog opens, so losing it and getting it back are both
  // recorded. The list is cleared afterwards to leave out this first gain.
  SetFocus(hwnd);
  Received.clear();
  DialogSaw.clear();
  // The focus is the dialog's (-1 below): a click on the checkbox, a key
  // for the window under it (dropped: its owner is disabled), then Return.
  UserActions = {
      {-1, WM_COMMAND, 20, 0},
      {hwnd, WM_CHAR, 'x', 0},
      {-1, WM_KEYDOWN, VK_RETURN, 13},
  };
  // The 42 reaches the procedure as lParam of WM_INITDIALOG, and the result is the value given to
  // EndDialog.
  EXPECT_EQ(DialogBoxParam(0, "optiondlg", hwnd, TestDialogProc, 42), IDOK);
  SetPlatformView(NULL);
  EXPECT_EQ(DialogSaw, (std::vector<std::string>{"init 42", "command 20", "command 1", "text typed here checked"}));
  EXPECT_EQ(Received, (std::vector<std::string>{"killfocus", "setfocus"}));
  EXPECT_EQ(GetFocus(), hwnd);
  // The dialog window is gone with its end.
  for (HWND w = GetNextWindow(0); w != 0; w = GetNextWindow(w)) EXPECT_FALSE(IsDialog(w));
  // A missing template gives -1, which differs from the button ids a dialog ends with here.
  EXPECT_EQ(DialogBox(0, "NoSuchDialog", hwnd, TestDialogProc), -1);
}

TEST_F(PlatformTest, DialogEndsWithCancelWhenThePlatformEnds) {
  RegisterDialogResource("OptionDlg", &TestDialog);
  DialogSaw.clear();
  // No view: the first wait finds the platform ended.
  EXPECT_EQ(DialogBox(0, "OptionDlg", hwnd, TestDialogProc), IDCANCEL);
  EXPECT_EQ(DialogSaw, (std::vector<std::string>{"init 0"}));
}

// A view whose first wait inside a dialog runs the test's checks there.
void (*RunInDialog)(HWND) = NULL;
void RunStep(int block) {
  if (block && (RunInDialog != NULL) && IsDialog(GetFocus())) {
    void (*run)(HWND) = RunInDialog;
    // Cleared before the call, so the checks run once even if they cause another wait.
    RunInDialog = NULL;
    run(GetFocus());
  }
}
const PlatformView StepView = {RunStep, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL};

// A list on a dialog that records its commands.
std::vector<std::string> ListSaw;
int ListDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Added out of order so that the sorted list has work to do. The 7 is the item data read back
    // later.
    for (const char *text : {"delta", "Alpha", "charlie", "bravo"}) ListAddString(dialog, 209, text, 7);
    ListAddString(dialog, 210, "second", 1);
    ListAddString(dialog, 210, "first", 2);
    return TRUE;
  }
  if (message == WM_COMMAND) ListSaw.push_back(std::to_string(wParam) + " " + std::to_string(lParam));
  return TRUE;
}

TEST_F(PlatformTest, ListsSortByTextAndKeepTheirSelection) {
  static const DLGITEMTEMPLATE items[] = {{CONTROL_LISTBOX, 209, "", 0, 0, 50, 50, LBS_SORT},
                                          {CONTROL_COMBOBOX, 210, "", 0, 60, 50, 20, 0},
                                          {CONTROL_BUTTON, 1, "&OK", 0, 90, 50, 20, 0}};
  static const DLGTEMPLATE lists = {"Lists", 100, 120, 3, items};
  RegisterDialogResource("Lists", &lists);
  // The checks need a live dialog, so they run from inside DialogBox through RunInDialog. That is
  // a plain function pointer, hence a static function and no capturing lambda.
  struct Check {
    static void Run(HWND dialog) {
      auto text = [dialog](int id, int index) {
        // The text is the caller's to free, and NULL stands for an index past the end; free
        // accepts NULL, so both ways meet there.
        char *t = ListGetText(dialog, id, index);
        std::string out = (t != NULL) ? t : "<none>";
        free(t);
        return out;
      };
      EXPECT_EQ(text(209, 0), "Alpha");
      EXPECT_EQ(text(209, 3), "delta");
      EXPECT_EQ(text(210, 0), "second");  // unsorted: as added
      EXPECT_EQ(text(209, 4), "<none>");
      EXPECT_EQ(ListSetCurSel(dialog, 209, 2), 2);  // charlie
      // Removing an entry above the selection moves the selected index from 2 to 1, so it stays on
      // the same text. Removing the selected entry itself, further down, leaves no selection.
      ListDeleteString(dialog, 209, 0);
      EXPECT_EQ(ListGetCurSel(dialog, 209), 1);  // still charlie
      EXPECT_EQ(text(209, ListGetCurSel(dialog, 209)), "charlie");
      ListDeleteString(dialog, 209, 1);
      EXPECT_EQ(ListGetCurSel(dialog, 209), LB_ERR);
      EXPECT_EQ(ListFindStringExact(dialog, 209, "delta"), 1);
      EXPECT_EQ(ListFindStringExact(dialog, 209, "DELTA"), LB_ERR);
      EXPECT_EQ(ListGetItemData(dialog, 209, 1), 7);
      // Lists only: a button has no entries.
      EXPECT_EQ(ListAddString(dialog, 1, "x", 0), LB_ERR);
      // Unlike ListSetCurSel above, a selection by the host notifies the dialog, so "210 2" is the
      // one command recorded.
      HostListSelect(dialog, 210, 1, TRUE);
      EXPECT_EQ(ListGetCurSel(dialog, 210), 1);
      EndDialog(dialog, 1);
    }
  };
  ListSaw.clear();
  RunInDialog = Check::Run;
  SetPlatformView(&StepView);
  EXPECT_EQ(DialogBox(0, "Lists", 0, ListDialogProc), 1);
  SetPlatformView(NULL);
  // The host's double click came as a notification through the queue.
  EXPECT_EQ(ListSaw, (std::vector<std::string>{"210 2"}));
}

TEST_F(PlatformTest, FileFiltersMatchEitherCase) {
  struct Case {
    const char *filter;
    const char *pattern;
  } cases[] = {
      {"Batch Files (*.BAT)|*.BAT|All Files (*.*)|*.*|", "Batch Files (*.BAT)\t*.[Bb][Aa][Tt]\nAll Files (*.*)\t*"},
      {"Mixed#*.vrl;*.CLP#", "Mixed\t{*.[Vv][Rr][Ll],*.[Cc][Ll][Pp]}"},
  };
  // The filter's last character is its separator, '|' or '#'. Each name and pattern pair becomes a
  // line with a tab between them, letters become sets such as [Bb], *.* becomes *, and patterns
  // joined by ';' become {a,b}.
  for (const Case &c : cases) {
    char *pattern = FileFilterPattern(c.filter);
    EXPECT_STREQ(pattern, c.pattern);
    free(pattern);
  }
  EXPECT_EQ(FileFilterPattern(""), nullptr);
  // Answers given for tests come first, an empty one is a cancel.
  SetFileChooserAnswer("/tmp/a.vrl");
  SetFileChooserAnswer("");
  // Answers are used up in the order they were set, and the result is the caller's to free.
  char *first = ChooseFile(0, "t", "x|*|", CHOOSE_OPEN);
  EXPECT_STREQ(first, "/tmp/a.vrl");
  free(first);
  EXPECT_EQ(ChooseFile(0, "t", "x|*|", CHOOSE_OPEN), nullptr);
}

TEST_F(PlatformTest, LaunchedProgramsRunWithoutAShellAndAreReaped) {
  char program[] = "/bin/sh";
  char flag[] = "-c";
  char script[] = "exit 0";
  // The list must end with NULL. The shell is here just the program being launched, with its
  // arguments passed on one by one.
  char *argv[] = {program, flag, script, NULL};
  long pid = LaunchProgram(program, argv);
  ASSERT_GT(pid, 0);
  // Waits at most 500 times 10 ms, about 5 seconds, so a child that never ends fails the test
  // instead of hanging it.
  for (int i = 0; (i < 500) && IsProgramRunning(pid); i++) usleep(10000);
  EXPECT_FALSE(IsProgramRunning(pid));
  char missing[] = "/nonexistent/editor";
  char *none[] = {missing, NULL};
  // A program that can't be started is reported by the launch itself, with the reason in errno,
  // and not as a child that ends at once.
  EXPECT_EQ(LaunchProgram(missing, none), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
