// What the window front end's tests share: the program started once on
// the platform model (no display), a view that feeds scripted keys to a
// reader waiting for "stdin", and the terminal's lines as the test dump
// shows them.
#ifndef VORLA_TEST_WINDOW_FIXTURE_H
#define VORLA_TEST_WINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "commline.h"
#include "diag_win.h"
#include "evaluatn.h"
#include "router.h"
#include "testmode.h"
#include "winmain.h"
#include "winplat.h"

namespace window {

// Keys a waiting reader gets, one per wait; a reader that waits with none
// left gets a Return, and the test hears of it.
inline std::deque<int> Script;
inline bool RanDry = false;

// What the user does in a modal dialog, one step per wait while a dialog
// has the focus; a dialog that waits with no step left is cancelled, and
// the test hears of it.
inline std::deque<std::function<void(HWND)>> DialogSteps;
inline bool DialogRanDry = false;

inline void ScriptedWait(int block) {
  if (!block) return;
  HWND focus = GetFocus();
  if (IsDialog(focus)) {
    if (DialogSteps.empty()) {
      DialogRanDry = true;
      PostMessage(focus, WM_CLOSE, 0, 0);
      return;
    }
    std::function<void(HWND)> step = DialogSteps.front();
    DialogSteps.pop_front();
    step(focus);
    return;
  }
  if (Script.empty()) {
    RanDry = true;
    PostMessage(WinDialog.hwnd, WM_CHAR, '\r', 0);
    return;
  }
  int key = Script.front();
  Script.pop_front();
  // Through the key message, as the view sends it.
  PostMessage(WinDialog.hwnd, WM_KEYDOWN, VK_OTHER, key);
}

inline const PlatformView ScriptView = {ScriptedWait, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL};

// The screen is 800 by 300: the main window is 523 by 193, its client
// area 513 by 163, which holds rows 0 to 9 of 64 characters.
inline void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  SetPlatformMetrics(800, 300, 8, 16, 0, 20, 10);
  SetPlatformView(&ScriptView);
  ASSERT_EQ(StartWindowProgram(1, 0, "", SW_SHOW), -1);
}

// The terminal from its oldest line to the current one.
inline std::vector<std::string> Lines() {
  char *text = NULL;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  WriteStateDump(stream);
  fclose(stream);
  std::vector<std::string> lines;
  std::string dump(text, size);
  free(text);
  size_t at = dump.find("\nterminal\n");
  if (at == std::string::npos) return lines;
  at += strlen("\nterminal\n");
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    if (dump[at] == '|') lines.push_back(dump.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return lines;
}

inline std::string CommandText() {
  const char *command = GetCommandString();
  return (command == NULL) ? "" : command;
}

// Takes keys as the command loop's event function does at the prompt.
inline void TypeAtPrompt(const std::string &keys) {
  for (char c : keys) {
    PostMessage(WinDialog.hwnd, WM_KEYDOWN, VK_OTHER, static_cast<unsigned char>(c));
    WinWaitEvent();  // the key
    WinWaitEvent();  // its character
  }
}

// The text of the surface row, "" when nothing is drawn there.
inline std::string ScreenRow(int row) {
  std::string text;
  for (int i = 0; i < GetSurfaceTextCount(WinDialog.hwnd); i++) {
    int x, y;
    const char *run = GetSurfaceText(WinDialog.hwnd, i, &x, &y);
    if (y == row * WinDialog.lineHeight) text = run;
  }
  return text;
}

// Each test starts from an empty terminal and command string, nothing
// waiting and clean evaluation flags.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartOnce();
    SetTerminalAllocator(NULL);
    if (Terminal == NULL) CreateTerminal();
    DiscardTypeAhead();
    MSG msg;
    // Paints are answered; whatever else an earlier test left is dropped.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_PAINT) DispatchMessage(&msg);
    }
    ClearDialogWnd();
    Script.clear();
    RanDry = false;
    DialogSteps.clear();
    DialogRanDry = false;
    ShiftKeyDown = 0;
    EvaluatingTopLevelCommand = FALSE;
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
  }
  void TearDown() override {
    EXPECT_FALSE(RanDry) << "a reader waited for more keys than the test gave";
    EXPECT_FALSE(DialogRanDry) << "a dialog waited for more steps than the test gave";
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
  }
};

}  // namespace window

#endif
