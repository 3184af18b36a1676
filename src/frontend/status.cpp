/*
 * status.cpp: the five status windows and the Window menu. The windows
 * are created hidden at start-up and their menu items enabled; listing
 * the facts, agenda, instances, globals and focus stack, and opening the
 * windows from the menu, are not wired yet. The Window menu's Clear
 * Dialog Window and the hiding and showing that follow the main window
 * act here.
 */
#include "status.h"

#include "commline.h"
#include "diag_win.h"
#include "menu.h"
#include "winmain.h"

namespace {

struct windowInfo *const StatusWindows[] = {&WinFact, &WinFocus, &WinGlobal, &WinAgenda, &WinInst};

// The Window menu item of each status window, in the order of the list
// above.
const UINT StatusItems[] = {IDM_FACTS_WINDOW, IDM_FOCUS_WINDOW, IDM_GLOBALS_WINDOW, IDM_AGENDA_WINDOW,
                            IDM_INSTANCES_WINDOW};

}  // namespace

extern "C" {

LRESULT STATUSWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    // Typing always goes to the terminal.
    PostMessage(WinDialog.hwnd, message, wParam, lParam);
    SetFocus(WinDialog.hwnd);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void UpdateStatus(void) {}

void EnableStatusWindows(void) {
  HMENU menu = GetMenu(WinDialog.hwnd);
  const UINT order[] = {IDM_AGENDA_WINDOW, IDM_FOCUS_WINDOW, IDM_FACTS_WINDOW, IDM_GLOBALS_WINDOW,
                        IDM_INSTANCES_WINDOW};
  for (UINT id : order) EnableMenuItem(menu, id, MF_ENABLED);
}

void HideStatusWindows(void) {
  for (struct windowInfo *info : StatusWindows) {
    if (IsWindow(info->hwnd)) ShowWindow(info->hwnd, SW_HIDE);
  }
}

void DoWindowChoice(HWND hwnd, UINT id) {
  HMENU menu = GetMenu(hwnd);
  switch (id) {
    case IDM_CLEAR_DIALOG:
      ClearDialogWnd();
      PrintPrompt();
      break;
    case IDM_MINIMIZED:
      HideStatusWindows();
      break;
    case IDM_RESTORED:
      for (size_t i = 0; i < sizeof(StatusItems) / sizeof(StatusItems[0]); i++) {
        int state = GetMenuState(menu, StatusItems[i], MF_BYCOMMAND);
        if ((state != -1) && (state & MF_CHECKED)) ShowWindow(StatusWindows[i]->hwnd, SW_SHOW);
      }
      break;
    default:
      break;
  }
  SetFocus(hwnd);
}

}  // extern "C"
