/*
 * status.cpp: the five status windows (facts, agenda, instances, globals
 * and the focus stack) and the Window menu. Each window lists one item
 * per line in its one-line printed form and is refreshed when the
 * subsystem owning its items reports a change, between commands and
 * after every rule firing.
 */
#include "status.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "agenda.h"
#include "commline.h"
#include "diag_win.h"
#include "engine.h"
#include "factmngr.h"
#include "globldef.h"
#include "inscom.h"
#include "insfun.h"
#include "menu.h"
#include "moduldef.h"
#include "winmain.h"

namespace {

// The order must match StatusItems below: the close handler and the restore command pair a window
// with its menu id by the shared index. A window added to one list needs an entry at the same
// place in the other, and a case in SourceOf.
struct windowInfo *const StatusWindows[] = {&WinFact, &WinFocus, &WinGlobal, &WinAgenda, &WinInst};

// The Window menu item of each status window, in the order of the list
// above.
const UINT StatusItems[] = {IDM_FACTS_WINDOW, IDM_FOCUS_WINDOW, IDM_GLOBALS_WINDOW, IDM_AGENDA_WINDOW,
                            IDM_INSTANCES_WINDOW};

// The one-line form of a focus entry: its module's name.
void GetFocusForm(char *buffer, size_t size, void *entry) {
  // The activation functions of the engine are not needed here: entry is a focusStackEntry handed
  // over by GetNextFocus as an untyped pointer. A missing name gives an empty row.
  const char *name = GetDefmoduleName(static_cast<struct focusStackEntry *>(entry)->theModule);
  snprintf(buffer, size, "%s", (name != NULL) ? name : "");
}

// How to list one window's items: next(NULL) gives the first item, next(item) the one after it and
// NULL ends the list; form writes one item's text into a buffer of the given size.
struct statusWindowSource {
  void *(*next)(void *item);
  void (*form)(char *buffer, size_t size, void *item);
};

// Picks the functions by comparing window handles. For a handle that is none of the five it
// returns false and leaves the source unset, so callers must test the result before using it.
bool SourceOf(HWND hwnd, statusWindowSource *source) {
  if (hwnd == WinFact.hwnd) *source = {GetNextFactInScope, GetFactPPForm};
  else if (hwnd == WinInst.hwnd) *source = {GetNextInstanceInScope, GetInstancePPForm};
  else if (hwnd == WinGlobal.hwnd) *source = {GetNextDefglobalInScope, GetDefglobalValueForm};
  else if (hwnd == WinAgenda.hwnd) *source = {GetNextActivation, GetActivationPPForm};
  else if (hwnd == WinFocus.hwnd) *source = {GetNextFocus, GetFocusForm};
  else return false;
  return true;
}

// Maps a handle back to its record by a linear search; NULL tells the callers that the window is
// not a status window.
struct windowInfo *InfoOf(HWND hwnd) {
  for (struct windowInfo *info : StatusWindows) {
    if (info->hwnd == hwnd) return info;
  }
  return NULL;
}

// Walks the entire list, so the cost grows with the number of items; an empty list gives 0.
long CountItems(void *(*next)(void *)) {
  long count = 0;
  for (void *item = next(NULL); item != NULL; item = next(item)) count++;
  return count;
}

// The item count is stored in 16 bits. Capping it keeps a count of 40000 at 32767, where a plain
// conversion would wrap to -25536 and make the scroll range collapse to 0.
int16_t Clamped(long count) { return static_cast<int16_t>(std::min<long>(count, SHRT_MAX)); }

// The ModuleChangeIndex last acted on by UpdateStatus. Starting at -1 makes the first index with
// another value count as a change.
long LastModuleChange = -1;

// The place of a status window: the proportions of its place, applied
// to the work area (the desktop's panels left out).
struct Place {
  // Fractions of the work area's width and height, followed by the pixels to take off the size,
  // which leave a gap beside or below the neighbouring window.
  double x, y, width, height;
  int widthLess, heightLess;
};

// The menu item's check mark, not the window's visibility, decides the direction: a checked item
// hides its window, an unchecked one places and shows it. Callers can therefore force either
// result by setting the mark first.
void Toggle(HWND main, UINT item, struct windowInfo *info, const Place &place) {
  RECT area;
  GetWorkArea(&area);
  double W = area.right - area.left, H = area.bottom - area.top;
  int x = area.left + static_cast<int>(W * place.x), y = area.top + static_cast<int>(H * place.y);
  // The pixels come off before the fraction is cut. For the facts window in a 1010 by 790 work
  // area at the origin, x is 666, the width 333 and the height 260.7 - 5, cut to 255.
  int width = static_cast<int>(W * place.width - place.widthLess);
  int height = static_cast<int>(H * place.height - place.heightLess);
  HMENU menu = GetMenu(main);
  int state = GetMenuState(menu, item, MF_BYCOMMAND);
  // The value -1 means that the item was not found. It must be ruled out first, since -1 has every
  // bit set and would pass the MF_CHECKED test.
  if ((state != -1) && (state & MF_CHECKED)) {
    ShowWindow(info->hwnd, SW_HIDE);
    CheckMenuItem(menu, item, MF_UNCHECKED);
    return;
  }
  MoveWindow(info->hwnd, x, y, width, height, TRUE);
  ShowWindow(info->hwnd, SW_SHOW);
  CheckMenuItem(menu, item, MF_CHECKED);
  // A window shown again shows what changed while it was hidden.
  UpdateStatus();
}

}  // namespace

extern "C" {

long CountFacts(void) { return CountItems(GetNextFactInScope); }
long CountInstances(void) { return CountItems(GetNextInstanceInScope); }
long CountDefglobals(void) { return CountItems(GetNextDefglobalInScope); }
long CountFocus(void) { return CountItems(GetNextFocus); }

// Draws straight from the engine's lists, keeping no copy of the items, so each paint walks again
// from the first item to the scroll position.
void RedrawScreen(HWND hwnd, HDC hdc) {
  statusWindowSource source;
  struct windowInfo *info = InfoOf(hwnd);
  if (!SourceOf(hwnd, &source) || (info == NULL)) return;
  RECT client;
  GetClientRect(hwnd, &client);
  RECT paint = {client.left - 2, client.top - 2, client.right + 2, client.bottom + 2};
  FillRect(hdc, &paint);
  void *item = source.next(NULL);
  // The vertical scroll position counts items, so that many are passed over before the first row
  // is drawn.
  for (int skip = GetScrollPos(hwnd, SB_VERT); (item != NULL) && (skip > 0); skip--) item = source.next(item);
  // An empty list, or one that is now shorter than the scroll position, leaves the cleared
  // background and no horizontal scrolling.
  if (item == NULL) {
    SetScrollRange(hwnd, SB_HORZ, 0, 0, TRUE);
    return;
  }
  int across = GetScrollPos(hwnd, SB_HORZ);
  int longest = 0;
  int y = 0;
  char buffer[300];
  for (int row = 0; (row < info->lines) && (item != NULL); row++) {
    // A form that writes nothing then yields an empty row instead of the previous item's text.
    buffer[0] = '\0';
    source.form(buffer, 299, item);
    for (char *c = buffer; *c != '\0'; c++) {
      // Each item has exactly one row, so line breaks and tabs inside its text become spaces.
      if ((*c == '\n') || (*c == '\t')) *c = ' ';
    }
    int length = static_cast<int>(strlen(buffer));
    longest = std::max(longest, length);
    // The horizontal position counts characters. At position 5 a 20-character text is drawn from
    // its sixth character, 15 in all; a text of 5 or fewer draws nothing but still takes its row.
    if (length > across) TextOut(hdc, 0, y, buffer + across, length - across);
    y += info->lineHeight;
    item = source.next(item);
  }
  // The range follows the longest text among the rows just drawn, so it can change with vertical
  // scrolling. With 40 characters the last position is 39, which leaves one character in view.
  SetScrollRange(hwnd, SB_HORZ, 0, longest - 1, TRUE);
}

// Expects position to hold the item count and lines the rows that fit. With 30 items and 12 rows
// the range ends at 18: the agenda goes to 0, another window to 18, showing its last 12 items.
void UpdateWnd(struct windowInfo *info) {
  int maximum = std::max(info->position - info->lines, 0);
  SetScrollRange(info->hwnd, SB_VERT, 0, maximum, FALSE);
  // The next activation stays on top; the newest items of the others.
  SetScrollPos(info->hwnd, SB_VERT, (info == &WinAgenda) ? 0 : maximum, TRUE);
  InvalidateRect(info->hwnd, NULL, TRUE);
}

void UpdateStatusWndTitle(HWND hwnd, const char *name) {
  struct defmodule *module = GetCurrentModule();
  // Gives for instance "Facts (MAIN)" when the current module is named MAIN, and empty parentheses
  // when there is no current module.
  std::string title = std::string(name) + " (" + ((module != NULL) ? GetDefmoduleName(module) : "") + ")";
  SetWindowText(hwnd, title.c_str());
}

void ProcessScrollMsg(HWND hwnd, int bar, int code, int thumb) {
  struct windowInfo *info = InfoOf(hwnd);
  if (info == NULL) return;
  int position = GetScrollPos(hwnd, bar);
  switch (code) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= info->lines; break;
    case SB_PAGEDOWN: position += info->lines; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = thumb; break;
    // Other codes change nothing and cause no repaint.
    default: return;
  }
  int minimum, maximum;
  GetScrollRange(hwnd, bar, &minimum, &maximum);
  // The clamp lets the cases above step freely: a page up of 12 rows from position 3 gives -9,
  // which becomes 0.
  SetScrollPos(hwnd, bar, std::clamp(position, minimum, maximum), TRUE);
  InvalidateRect(hwnd, NULL, TRUE);
}

LRESULT STATUSWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  struct windowInfo *info = InfoOf(hwnd);
  // Messages for a handle not held by one of the five records, such as one not stored yet, get the
  // default handling.
  if (info == NULL) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_KEYDOWN:
      // Typing always goes to the terminal.
      PostMessage(WinDialog.hwnd, message, wParam, lParam);
      SetFocus(WinDialog.hwnd);
      return 0;
    case WM_SIZE:
      // Only whole rows count: a height of 250 with 16-pixel lines gives 15. The lower bound of 1
      // avoids a division by zero while no line height is set.
      info->lines = static_cast<int16_t>(HIWORD(lParam) / std::max<int>(info->lineHeight, 1));
      UpdateWnd(info);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC hdc = BeginPaint(hwnd, &paint);
      RedrawScreen(hwnd, hdc);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      ProcessScrollMsg(hwnd, (message == WM_HSCROLL) ? SB_HORZ : SB_VERT, static_cast<int>(wParam),
                       static_cast<int>(lParam));
      return 0;
    case WM_CLOSE: {
      // The window manager's close acts as the Window menu's toggle.
      for (size_t i = 0; i < sizeof(StatusItems) / sizeof(StatusItems[0]); i++) {
        // Sending the command, rather than hiding the window here, keeps the menu's check mark in
        // step. The message is not passed on to the default handling.
        if (StatusWindows[i] == info) SendMessage(WinDialog.hwnd, WM_COMMAND, StatusItems[i], 0);
      }
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void UpdateStatus(void) {
  // A change of module can alter what the lists in scope contain without any item changing, so
  // every window is marked for refresh.
  if (ModuleChangeIndex != LastModuleChange) {
    SetFocusChanged(TRUE);
    SetAgendaChanged(TRUE);
    SetFactListChanged(TRUE);
    SetInstancesChanged(TRUE);
    SetGlobalsChanged(TRUE);
    LastModuleChange = ModuleChangeIndex;
  }
  // The flag is cleared only for a visible window. A hidden one keeps its pending change, which
  // Toggle picks up by calling this function after showing it.
  if (IsWindowVisible(WinFocus.hwnd) && GetFocusChanged()) {
    SetFocusChanged(FALSE);
    WinFocus.position = Clamped(CountFocus());
    UpdateWnd(&WinFocus);
  }
  if (IsWindowVisible(WinAgenda.hwnd) && GetAgendaChanged()) {
    SetAgendaChanged(FALSE);
    WinAgenda.position = Clamped(GetNumberOfActivations());
    UpdateStatusWndTitle(WinAgenda.hwnd, "Agenda");
    UpdateWnd(&WinAgenda);
  }
  if (IsWindowVisible(WinFact.hwnd) && GetFactListChanged()) {
    SetFactListChanged(FALSE);
    WinFact.position = Clamped(CountFacts());
    UpdateStatusWndTitle(WinFact.hwnd, "Facts");
    UpdateWnd(&WinFact);
  }
  if (IsWindowVisible(WinInst.hwnd) && GetInstancesChanged()) {
    SetInstancesChanged(FALSE);
    WinInst.position = Clamped(CountInstances());
    UpdateStatusWndTitle(WinInst.hwnd, "Instances");
    UpdateWnd(&WinInst);
  }
  if (IsWindowVisible(WinGlobal.hwnd) && GetGlobalsChanged()) {
    SetGlobalsChanged(FALSE);
    WinGlobal.position = Clamped(CountDefglobals());
    UpdateStatusWndTitle(WinGlobal.hwnd, "Globals");
    UpdateWnd(&WinGlobal);
  }
}

void EnableStatusWindows(void) {
  HMENU menu = GetMenu(WinDialog.hwnd);
  const UINT order[] = {IDM_AGENDA_WINDOW, IDM_FOCUS_WINDOW, IDM_FACTS_WINDOW, IDM_GLOBALS_WINDOW,
                        IDM_INSTANCES_WINDOW};
  for (UINT id : order) EnableMenuItem(menu, id, MF_ENABLED);
}

// Leaves the menu's check marks alone; the restore command reads them to know which windows to
// bring back.
void HideStatusWindows(void) {
  for (struct windowInfo *info : StatusWindows) {
    if (IsWindow(info->hwnd)) ShowWindow(info->hwnd, SW_HIDE);
  }
}

void DoWindowChoice(HWND hwnd, UINT id) {
  HMENU menu = GetMenu(hwnd);
  switch (id) {
    case IDM_FACTS_WINDOW: Toggle(hwnd, id, &WinFact, {0.66, 0, 0.33, 0.33, 0, 5}); break;
    case IDM_AGENDA_WINDOW: Toggle(hwnd, id, &WinAgenda, {0, 0.66, 0.4, 0.33, 5, 0}); break;
    case IDM_INSTANCES_WINDOW: Toggle(hwnd, id, &WinInst, {0.66, 0.33, 0.33, 0.33, 0, 5}); break;
    case IDM_GLOBALS_WINDOW: Toggle(hwnd, id, &WinGlobal, {0.66, 0.66, 0.33, 0.33, 0, 0}); break;
    case IDM_FOCUS_WINDOW: Toggle(hwnd, id, &WinFocus, {0.4, 0.66, 0.26, 0.33, 5, 0}); break;
    case IDM_ALL_WINDOWS: {
      const UINT clear[] = {134, 131, 133, 132, 135};
      // With the marks removed, each command sent below takes Toggle's showing branch, so windows
      // already open are also moved back to their default places.
      for (UINT item : clear) CheckMenuItem(menu, item, MF_UNCHECKED);
      for (UINT item = 131; item <= 135; item++) SendMessage(hwnd, WM_COMMAND, item, 0);
      break;
    }
    case IDM_NO_WINDOWS: {
      const UINT set[] = {134, 131, 133, 132, 135};
      // The reverse of the case above: with each item marked, every command sent takes Toggle's
      // hiding branch, even for a window already hidden.
      for (UINT item : set) CheckMenuItem(menu, item, MF_CHECKED);
      const UINT order[] = {135, 131, 132, 133, 134};
      for (UINT item : order) SendMessage(hwnd, WM_COMMAND, item, 0);
      break;
    }
    case IDM_CLEAR_DIALOG:
      ClearDialogWnd();
      PrintPrompt();
      break;
    case IDM_MINIMIZED:
      HideStatusWindows();
      break;
    case IDM_RESTORED: {
      const UINT order[] = {IDM_GLOBALS_WINDOW, IDM_FACTS_WINDOW, IDM_INSTANCES_WINDOW, IDM_AGENDA_WINDOW,
                            IDM_FOCUS_WINDOW};
      // Shows the marked windows directly instead of through Toggle, which would hide them because
      // they are marked. They keep their position and size.
      for (UINT item : order) {
        int state = GetMenuState(menu, item, MF_BYCOMMAND);
        if ((state == -1) || !(state & MF_CHECKED)) continue;
        for (size_t i = 0; i < sizeof(StatusItems) / sizeof(StatusItems[0]); i++) {
          if (StatusItems[i] == item) ShowWindow(StatusWindows[i]->hwnd, SW_SHOW);
        }
      }
      break;
    }
    default:
      break;
  }
  // Whatever was chosen, the focus ends on the window that received the command, so showing a
  // status window does not keep the keyboard.
  SetFocus(hwnd);
}

}  // extern "C"
