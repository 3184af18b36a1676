/*
 * winplat.cpp: the model half of the window platform (see winplat.h). It
 * owns the windows, classes, menus, accelerator and cursor tables, the
 * message queue, timers, the caret, the retained surfaces and the record
 * of message boxes and beeps; a view is told of every change through the
 * PlatformView it attached.
 */
#include "winplat.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <ctype.h>
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One scroll bar of a window. SetScrollRange and SetScrollPos clamp the position, so it stays
// between minimum and maximum. The starting range of 0 to 100 holds until the program sets its
// own.
struct ScrollInfo {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
};

// One run of drawn text, placed in pixels of the client area. A surface is kept as a list of such
// runs instead of pixels, so a view can redraw a window without asking the program to paint.
struct SurfaceText {
  int x, y;
  std::string text;
};

// With MF_POPUP set, popup names the submenu and id stays 0; without it, id is the command and
// popup stays 0. NewItem fills one or the other, so the flags must be tested before either is
// read.
struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  HMENU popup = 0;
  std::string text;
};

struct Menu {
  bool bar = false;
  std::vector<MenuItem> items;
};

// The two names are copied because the pointers inside info still refer to the registering code's
// memory. Lookups and CreateWindow use the copies.
struct ClassRecord {
  WNDCLASS info;
  std::string className;
  std::string menuName;
};

// A dialog control, built from the template by DialogBoxParam. Items hold a list's entries as text
// and the caller's number, and selection is an index into them or LB_ERR for none. A limit of 0
// means the text may have any length.
struct Control {
  int kind;
  int id;
  std::string text;
  int x, y, cx, cy;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  int style = 0;
  int limit = 0;
  std::vector<std::pair<std::string, long>> items;
  int selection = LB_ERR;
};

// Everything known of one window. The width and height are outer sizes, including the frame, menu
// bar and scroll bars; ClientSize works out what is left for text. A window is a dialog exactly
// when dialogProc is set.
struct WindowRecord {
  std::string className;
  std::string title;
  UINT style = 0;
  WNDPROC proc = NULL;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool iconic = false;
  // Asks for one WM_PAINT. TakeMessage makes that message up when the queue holds nothing
  // suitable; it is never stored in the queue, so many invalidations lead to a single paint.
  bool invalid = false;
  HMENU menu = 0;
  // Raised by each DrawMenuBar, so that a view can compare it with the number it last saw and
  // rebuild the bar only when the two differ.
  unsigned long menuVersion = 0;
  ScrollInfo bars[2];
  std::vector<SurfaceText> surface;
  // A dialog's procedure, controls and end.
  DLGPROC dialogProc = NULL;
  std::vector<Control> controls;
  bool ended = false;
  int result = 0;
  // The control last given the keyboard focus, and how many times a
  // control was given it, so that a view sees each request once.
  int focusControl = 0;
  unsigned long focusRequests = 0;
};

// Only a record that a timer is wanted. No clock runs in this model: the view is told of the
// period through timerChanged and reports each tick with HostTimerFired.
struct Timer {
  HWND hwnd;
  UINT id;
  UINT milliseconds;
};

struct Caret {
  HWND hwnd = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // The caret shows only at 0. It starts at 1, so a new caret needs one ShowCaret, and each
  // HideCaret must be matched by a ShowCaret before it appears again.
  int hideCount = 1;
};

// The whole state of the window platform, reached through P(). ResetPlatform replaces it in one
// assignment, so a new field falls back to its initial value there unless that function saves it
// and puts it back.
struct Platform {
  const PlatformView *view = NULL;
  int screenWidth = 1024, screenHeight = 768;
  // The part of the screen windows are placed in (what the desktop's own
  // panels leave); the whole screen unless the view tells otherwise.
  RECT workArea = {0, 0, 1024, 768};
  // What a window manager adds around each top-level window.
  RECT frame = {0, 0, 0, 0};
  int charWidth = 8, charHeight = 16, externalLeading = 0;
  int menuBarHeight = 0, scrollBarSize = 0;
  int versionMajor = 3, versionMinor = 10;
  std::map<HWND, std::unique_ptr<WindowRecord>> windows;
  // Handles only count upwards and are not given out again after a window is destroyed, so a stale
  // handle finds nothing instead of some newer window. 0 means no window.
  HWND nextWindow = 1;
  std::vector<ClassRecord> classes;
  std::map<HMENU, Menu> menus;
  HMENU nextMenu = 1;
  std::map<std::string, HMENU (*)(void)> menuResources;
  // An accelerator handle is the table's place in this vector plus one, which leaves 0 free to
  // mean no table. Tables must therefore not be removed or reordered.
  std::vector<std::vector<ACCEL>> acceleratorTables;
  std::map<std::string, HACCEL> acceleratorNames;
  // Cursor names in order of first loading; a cursor handle is the index here plus one.
  std::vector<std::string> cursors;
  HCURSOR cursor = 0;
  std::deque<MSG> queue;
  // The quit is a flag beside the queue. TakeMessage reports it only after the queued messages,
  // and nothing there clears it, so every pump still running, nested or outer, sees it in turn.
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  Caret caret;
  HWND focus = 0;
  unsigned long beeps = 0;
  int messageBoxes = 0;
  std::string lastBoxText, lastBoxCaption;
  std::string programName;
  std::string lastHelpRequest;
  unsigned long helpRequests = 0;
  // A value of 0 or more is reported by GlobalCompact in place of the system's own figure; a
  // negative one means the system is asked.
  long freeMemory = -1;
  // Set whenever a window is made to need a paint; cleared once a look
  // through the windows finds none.
  bool paintsPending = false;
  std::map<std::string, const DLGTEMPLATE *> dialogResources;
  // The modal dialogs running, innermost last.
  std::vector<HWND> modal;
  // Counts calls that may alter a menu, failed ones included. An unchanged count means that no
  // menu was touched through these calls.
  unsigned long menuChanges = 0;
  int caretX = 0, caretY = 0;
  std::string clipboard;
  bool clipboardHasText = false;
  void (*clipboardHost)(HWND) = NULL;
  // What the view last reported of the desktop clipboard. It counts only while a clipboardHost is
  // set; otherwise clipboardHasText decides.
  bool hostClipboardHasText = false;
  // The text that came for a window, until it takes it.
  HWND clipboardReceiver = 0;
  std::string clipboardDelivery;
  bool clipboardDelivered = false;
  char *(*fileChooser)(HWND, const char *, const char *, int) = NULL;
  // Answers laid down in advance with SetFileChooserAnswer. ChooseFile uses them up in order
  // before it turns to the chooser, and an empty one stands for a cancelled choice.
  std::deque<std::string> fileAnswers;
  void (*helpViewer)(HWND, UINT, const char *) = NULL;
  std::vector<long> children;
};

// The platform is made on first use and deliberately never destroyed. The exit handler in
// winmain.cpp still destroys the main window through it, when static objects might already be
// gone.
Platform &P() {
  static Platform *platform = new Platform();
  return *platform;
}

// Resource names are compared without regard to case, so they are folded both when registered and
// when looked up. NULL folds to the empty name.
std::string Folded(const char *name) {
  std::string folded = (name != NULL) ? name : "";
  for (char &c : folded) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return folded;
}

// The record lives on the heap, so the pointer survives the making of other windows, but not
// DestroyWindow of this one. Code that sends a message must look the handle up again before using
// the record, since the handler may have destroyed the window.
WindowRecord *Find(HWND hwnd) {
  auto it = P().windows.find(hwnd);
  return (it == P().windows.end()) ? NULL : it->second.get();
}

Menu *FindMenu(HMENU menu) {
  auto it = P().menus.find(menu);
  return (it == P().menus.end()) ? NULL : &it->second;
}

void TellWindowChanged(HWND hwnd) {
  if ((P().view != NULL) && (P().view->windowChanged != NULL)) P().view->windowChanged(hwnd);
}

void TellSurfaceChanged(HWND hwnd) {
  if ((P().view != NULL) && (P().view->surfaceChanged != NULL)) P().view->surfaceChanged(hwnd);
}

// The client area: the window less its menu bar and scroll bars.
const char DialogClassName[] = "#dialog";

// Top-level windows other than dialogs wear the window manager's frame.
bool Framed(const WindowRecord &w) { return (w.style & WS_CAPTION) && (w.className != DialogClassName); }

// Takes off the frame, menu bar and scroll bars, never going below 0. For a framed window of 600
// by 400 with frame edges 2, 24, 2 and 2 (left, top, right, bottom), a menu bar of 20 and both
// bars of 16, the client is 600 - 4 - 16 = 580 wide and 400 - 26 - 20 - 16 = 338 high.
void ClientSize(const WindowRecord &w, int *width, int *height) {
  int cw = w.width, ch = w.height;
  if (Framed(w)) {
    cw -= P().frame.left + P().frame.right;
    ch -= P().frame.top + P().frame.bottom;
  }
  if (w.menu != 0) ch -= P().menuBarHeight;
  if (w.style & WS_VSCROLL) cw -= P().scrollBarSize;
  if (w.style & WS_HSCROLL) ch -= P().scrollBarSize;
  *width = std::max(cw, 0);
  *height = std::max(ch, 0);
}

// Sends WM_SIZE at once with the client size, not the outer one. The Host functions post the same
// message instead, so that the program handles it from its pump.
void SendSize(HWND hwnd, WindowRecord &w) {
  int cw, ch;
  ClientSize(w, &cw, &ch);
  SendMessage(hwnd, WM_SIZE, w.iconic ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELONG(cw, ch));
}

// A menu item by command id, searched through the popups; its menu too.
MenuItem *FindItem(HMENU menu, UINT id, HMENU *owner, size_t *index) {
  Menu *m = FindMenu(menu);
  if (m == NULL) return NULL;
  for (size_t i = 0; i < m->items.size(); i++) {
    MenuItem &item = m->items[i];
    // A popup is searched in depth before the items after it, so the first match in menu order
    // wins. A popup entry itself never matches a command id, nor does a separator, whose id could
    // otherwise be taken for command 0.
    if (item.flags & MF_POPUP) {
      MenuItem *inner = FindItem(item.popup, id, owner, index);
      if (inner != NULL) return inner;
    } else if (!(item.flags & MF_SEPARATOR) && (item.id == id)) {
      if (owner != NULL) *owner = menu;
      if (index != NULL) *index = i;
      return &item;
    }
  }
  return NULL;
}

MenuItem *ItemAt(HMENU menu, UINT position) {
  Menu *m = FindMenu(menu);
  if ((m == NULL) || (position >= m->items.size())) return NULL;
  return &m->items[position];
}

// Reads id as a position when MF_BYPOSITION is set, otherwise as a command id. A position counts
// only within the given menu, while a command is also found inside its popups. The pointer is good
// until that menu's items change.
MenuItem *Locate(HMENU menu, UINT id, UINT flags) {
  return (flags & MF_BYPOSITION) ? ItemAt(menu, id) : FindItem(menu, id, NULL, NULL);
}

void FreeMenu(HMENU menu) {
  Menu *m = FindMenu(menu);
  if (m == NULL) return;
  // The items are copied because erasing the menu destroys the vector they live in, and the popups
  // must still be known afterwards to be freed in turn.
  std::vector<MenuItem> items = m->items;
  P().menus.erase(menu);
  for (const MenuItem &item : items) {
    if (item.flags & MF_POPUP) FreeMenu(item.popup);
  }
}

MenuItem NewItem(UINT flags, UINT idOrPopup, const char *text) {
  MenuItem item;
  // Only the flags that describe the item are kept. Flags that say how the call is addressed, such
  // as MF_BYPOSITION, must not end up in what GetMenuState returns.
  item.flags = flags & (MF_GRAYED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  if (flags & MF_POPUP) item.popup = static_cast<HMENU>(idOrPopup);
  else item.id = idOrPopup;
  if ((text != NULL) && !(flags & MF_SEPARATOR)) item.text = text;
  return item;
}

// The next message for the window filter (0: any), taken from the queue,
// or a paint of a window that needs one once the queue is empty.
bool TakeMessage(MSG *msg, HWND hwnd, bool remove) {
  Platform &p = P();
  for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
    // WM_QUIT passes whatever window is asked for, so a pump that serves a single window still
    // learns of the end.
    if ((hwnd == 0) || (it->hwnd == hwnd) || (it->message == WM_QUIT)) {
      *msg = *it;
      // Erasing invalidates the iterator, which is why the message is copied out first and the
      // loop left at once.
      if (remove) p.queue.erase(it);
      return true;
    }
  }
  if (p.quitPosted) {
    *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(p.quitCode), 0};
    return true;
  }
  // The windows are looked through only while some paint may be due, as
  // the run function asks for messages after every loop turn.
  if (!p.paintsPending) return false;
  // Reaching the end of this loop proves that no window needs a paint, or that the only ones found
  // were filtered out. The flag is stored accordingly, so a paint skipped by the filter stays due.
  bool pending = false;
  for (auto &entry : p.windows) {
    if (!entry.second->invalid) continue;
    pending = true;
    if ((hwnd == 0) || (entry.first == hwnd)) {
      *msg = MSG{entry.first, WM_PAINT, 0, 0};
      return true;
    }
  }
  p.paintsPending = pending;
  return false;
}

Control *FindControl(HWND dialog, int id) {
  WindowRecord *w = Find(dialog);
  if (w == NULL) return NULL;
  for (Control &c : w->controls) {
    if (c.id == id) return &c;
  }
  return NULL;
}

// Like FindControl, but refuses controls that are neither list nor combo box. The List functions
// all go through it, so a wrong id gives LB_ERR or NULL.
Control *FindList(HWND dialog, int id) {
  Control *c = FindControl(dialog, id);
  return ((c != NULL) && ((c->kind == CONTROL_LISTBOX) || (c->kind == CONTROL_COMBOBOX))) ? c : NULL;
}

// Input that a modal dialog's owner would not take while it is disabled.
bool BlockedByDialog(const MSG &msg) {
  const std::vector<HWND> &modal = P().modal;
  // With nested dialogs only the innermost takes input; an outer dialog is held back like any
  // other window. Paints, timers and size changes still pass, so the windows behind stay up to
  // date.
  if (modal.empty() || (msg.hwnd == modal.back())) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CLOSE:
      return true;
    default:
      return false;
  }
}

// The window procedure shared by all dialogs. It offers each message to the dialog's own procedure
// and falls back to DefWindowProc when that returns 0. During CreateWindow dialogProc is not set
// yet, so WM_CREATE never reaches the dialog's procedure.
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || (w->dialogProc == NULL)) return DefWindowProc(hwnd, message, wParam, lParam);
  // Closing a dialog is its Cancel.
  if (message == WM_CLOSE) return w->dialogProc(hwnd, WM_COMMAND, IDCANCEL, 0);
  if (w->dialogProc(hwnd, message, wParam, lParam)) return TRUE;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

extern "C" {

// The structure is used in place, not copied, so it must outlive its use here. Any of its
// functions may be NULL. After NULL is set, changes go untold and GetMessage reports the end as
// soon as the queue and the due paints are used up.
void SetPlatformView(const struct PlatformView *view) { P().view = view; }

void SetPlatformMetrics(int screenWidth, int screenHeight, int charWidth, int charHeight,
                        int externalLeading, int menuBarHeight, int scrollBarSize) {
  Platform &p = P();
  p.screenWidth = screenWidth;
  p.screenHeight = screenHeight;
  // New metrics make the whole screen the work area again, so SetPlatformWorkArea must be called
  // after this function, not before it.
  p.workArea = {0, 0, screenWidth, screenHeight};
  p.charWidth = std::max(charWidth, 1);
  // At least 1, because line heights are divided by: InitInstance works out the number of text
  // lines from the character height plus the leading.
  p.charHeight = std::max(charHeight, 1);
  p.externalLeading = std::max(externalLeading, 0);
  p.menuBarHeight = std::max(menuBarHeight, 0);
  p.scrollBarSize = std::max(scrollBarSize, 0);
}

void ResetPlatform(void) {
  Platform &p = P();
  const PlatformView *view = p.view;
  void (*clipboardHost)(HWND) = p.clipboardHost;
  bool hostClipboardHasText = p.hostClipboardHasText;
  std::string programName = p.programName;
  int metrics[7] = {p.screenWidth, p.screenHeight, p.charWidth, p.charHeight,
                    p.externalLeading, p.menuBarHeight, p.scrollBarSize};
  RECT workArea = p.workArea;
  // Drops the windows, menus, queue and timers without sending WM_DESTROY or telling the view.
  // What the view supplied is saved above and put back below.
  p = Platform();
  p.view = view;
  p.clipboardHost = clipboardHost;
  p.hostClipboardHasText = hostClipboardHasText;
  p.programName = programName;
  SetPlatformMetrics(metrics[0], metrics[1], metrics[2], metrics[3], metrics[4], metrics[5],
                     metrics[6]);
  // This must follow SetPlatformMetrics, which has just set the work area to the whole screen.
  p.workArea = workArea;
}

void SetPlatformWorkArea(int left, int top, int right, int bottom) {
  Platform &p = P();
  // An area that is empty or leaves the screen is not believed.
  if ((left < 0) || (top < 0) || (right <= left) || (bottom <= top) || (right > p.screenWidth) ||
      (bottom > p.screenHeight))
    p.workArea = {0, 0, p.screenWidth, p.screenHeight};
  else
    p.workArea = {left, top, right, bottom};
}

void SetPlatformFrame(int left, int top, int right, int bottom) {
  Platform &p = P();
  RECT frame = {std::max(left, 0), std::max(top, 0), std::max(right, 0), std::max(bottom, 0)};
  // Without this check, a view that reports the same frame repeatedly would cause a size message
  // and a repaint for each framed window every time.
  if (memcmp(&frame, &p.frame, sizeof(frame)) == 0) return;
  p.frame = frame;
  // The client areas of the framed windows change with it.
  for (auto &entry : p.windows) {
    WindowRecord &w = *entry.second;
    if (!Framed(w)) continue;
    int cw, ch;
    ClientSize(w, &cw, &ch);
    w.invalid = true;
    p.paintsPending = true;
    // The outer sizes stay as they are, so the client area is what grows or shrinks. The message
    // is posted, so no window procedure runs while the windows are being walked through.
    PostMessage(entry.first, WM_SIZE, w.iconic ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELONG(cw, ch));
  }
}

void GetWorkArea(RECT *area) {
  if (area != NULL) *area = P().workArea;
}

UINT GetVersion(void) {
  // The major version goes in the low byte and the minor in the next. Version 3.10 gives 3 + 10 *
  // 256 = 2563, which StartWindowProgram turns back into 3 * 100 + 10 = 310, just enough for its
  // test.
  return static_cast<UINT>((P().versionMajor & 0xFF) | ((P().versionMinor & 0xFF) << 8));
}

void SetPlatformVersion(int major, int minor) {
  P().versionMajor = major;
  P().versionMinor = minor;
}

int GetSystemMetrics(int which) {
  return (which == SM_CXSCREEN) ? P().screenWidth : P().screenHeight;
}

void RegisterMenuResource(const char *name, HMENU (*build)(void)) {
  P().menuResources[Folded(name)] = build;
}

void RegisterAcceleratorResource(const char *name, const ACCEL *table, int count) {
  Platform &p = P();
  // The entries are copied, so the caller's table need not live on. A negative count makes an
  // empty table.
  p.acceleratorTables.emplace_back(table, table + std::max(count, 0));
  p.acceleratorNames[Folded(name)] = static_cast<HACCEL>(p.acceleratorTables.size());
}

HMENU LoadMenu(HINSTANCE, const char *name) {
  auto it = P().menuResources.find(Folded(name));
  if ((it == P().menuResources.end()) || (it->second == NULL)) return 0;
  // The builder runs on every call, as a window owns its menu and DestroyWindow frees it.
  return it->second();
}

HACCEL LoadAccelerators(HINSTANCE, const char *name) {
  auto it = P().acceleratorNames.find(Folded(name));
  return (it == P().acceleratorNames.end()) ? 0 : it->second;
}

// Loading the same name again, in any case, gives the same handle. No name is refused: an unknown
// one simply gets the next handle, and NULL stands for the arrow.
HCURSOR LoadCursor(HINSTANCE, const char *name) {
  Platform &p = P();
  std::string wanted = (name != NULL) ? name : IDC_ARROW;
  for (size_t i = 0; i < p.cursors.size(); i++) {
    if (strcasecmp(p.cursors[i].c_str(), wanted.c_str()) == 0) return static_cast<HCURSOR>(i + 1);
  }
  p.cursors.push_back(wanted);
  return static_cast<HCURSOR>(p.cursors.size());
}

const char *GetCursorName(HCURSOR cursor) {
  if ((cursor <= 0) || (static_cast<size_t>(cursor) > P().cursors.size())) return "";
  return P().cursors[cursor - 1].c_str();
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = P().cursor;
  P().cursor = cursor;
  // The view is told only of a real change. The program sets its cursor before every wait, mostly
  // to the one already shown.
  if ((cursor != previous) && (P().view != NULL) && (P().view->cursorChanged != NULL))
    P().view->cursorChanged(cursor);
  return previous;
}

HCURSOR GetCursor(void) { return P().cursor; }

int RegisterClass(const WNDCLASS *windowClass) {
  if ((windowClass == NULL) || (windowClass->lpszClassName == NULL)) return FALSE;
  for (const ClassRecord &c : P().classes) {
    // A second class of the same name is refused, so each name leads to one window procedure.
    if (strcasecmp(c.className.c_str(), windowClass->lpszClassName) == 0) return FALSE;
  }
  ClassRecord record;
  record.info = *windowClass;
  record.className = windowClass->lpszClassName;
  record.menuName = (windowClass->lpszMenuName != NULL) ? windowClass->lpszMenuName : "";
  P().classes.push_back(record);
  return static_cast<int>(P().classes.size());
}

// Makes a window from a registered class and sends it WM_CREATE. A menu passed in takes the place
// of the class's own, and the window then owns whichever it got. The result is 0 for an unknown
// class, when the handles are used up, or when WM_CREATE answers -1.
HWND CreateWindow(const char *className, const char *title, UINT style, int x, int y, int width,
                  int height, HWND, HMENU menu, HINSTANCE instance, void *) {
  Platform &p = P();
  const ClassRecord *windowClass = NULL;
  for (const ClassRecord &c : p.classes) {
    if ((className != NULL) && (strcasecmp(c.className.c_str(), className) == 0)) windowClass = &c;
  }
  if ((windowClass == NULL) || (p.nextWindow == INT16_MAX)) return 0;
  HWND hwnd = p.nextWindow++;
  auto record = std::make_unique<WindowRecord>();
  record->className = windowClass->className;
  record->title = (title != NULL) ? title : "";
  record->style = style;
  record->proc = windowClass->info.lpfnWndProc;
  record->x = x;
  record->y = y;
  record->width = width;
  record->height = height;
  record->menu = (menu != 0) ? menu
                             : (windowClass->menuName.empty() ? 0
                                                              : LoadMenu(instance, windowClass->menuName.c_str()));
  if (FindMenu(record->menu) != NULL) FindMenu(record->menu)->bar = true;
  // The record is stored before WM_CREATE is sent, since SendMessage looks the window up and the
  // handler may already ask for its size or its device context.
  p.windows[hwnd] = std::move(record);
  TellWindowChanged(hwnd);
  if (SendMessage(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  return hwnd;
}

int DestroyWindow(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return FALSE;
  Platform &p = P();
  if (p.focus == hwnd) {
    // The window still exists while it handles WM_KILLFOCUS and WM_DESTROY, so its procedure can
    // use the handle; the record goes only after both.
    SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
    p.focus = 0;
  }
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  if (p.caret.hwnd == hwnd) DestroyCaret();
  for (auto it = p.timers.begin(); it != p.timers.end();) {
    if (it->hwnd == hwnd) it = p.timers.erase(it);
    else ++it;
  }
  // Messages still waiting for the window go with it, but a WM_QUIT is kept, because it concerns
  // the whole program.
  std::erase_if(p.queue, [hwnd](const MSG &m) { return (m.hwnd == hwnd) && (m.message != WM_QUIT); });
  HMENU menu = w->menu;
  p.windows.erase(hwnd);
  FreeMenu(menu);
  // The view hears last, when the handle no longer finds anything. This one call also stands for
  // the end of the window's timers, which were dropped above without a timerChanged.
  if ((p.view != NULL) && (p.view->windowDestroyed != NULL)) p.view->windowDestroyed(hwnd);
  return TRUE;
}

int IsWindow(HWND hwnd) { return (Find(hwnd) != NULL) ? TRUE : FALSE; }

int ShowWindow(HWND hwnd, int command) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return FALSE;
  int wasVisible = w->visible ? TRUE : FALSE;
  bool wasIconic = w->iconic;
  w->visible = (command != SW_HIDE);
  // SW_SHOW leaves the minimized state as it is; only SW_RESTORE and SW_SHOWNORMAL end it. WM_SIZE
  // is sent only when that state changes, not when a window is merely shown or hidden.
  if (command == SW_MINIMIZE) w->iconic = true;
  else if ((command == SW_RESTORE) || (command == SW_SHOWNORMAL)) w->iconic = false;
  if (w->visible && !wasVisible) {
    w->invalid = true;
    P().paintsPending = true;
  }
  P().paintsPending = true;
  TellWindowChanged(hwnd);
  if (w->iconic != wasIconic) SendSize(hwnd, *w);
  return wasVisible;
}

int IsWindowVisible(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return ((w != NULL) && w->visible) ? TRUE : FALSE;
}

int IsIconic(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return ((w != NULL) && w->iconic) ? TRUE : FALSE;
}

int MoveWindow(HWND hwnd, int x, int y, int width, int height, int repaint) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return FALSE;
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  if (repaint) {
    w->invalid = true;
    P().paintsPending = true;
  }
  TellWindowChanged(hwnd);
  SendSize(hwnd, *w);
  return TRUE;
}

void GetWindowRect(HWND hwnd, RECT *rect) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) *rect = RECT{0, 0, 0, 0};
  else *rect = RECT{w->x, w->y, w->x + w->width, w->y + w->height};
}

void GetClientRect(HWND hwnd, RECT *rect) {
  WindowRecord *w = Find(hwnd);
  int cw = 0, ch = 0;
  if (w != NULL) ClientSize(*w, &cw, &ch);
  *rect = RECT{0, 0, cw, ch};
}

// The view reports the client size it really gave. The outer size moves by the difference: a
// window 600 wide with a client of 580, now told 640, becomes 660 wide. The view is not told in
// return, which would send its own change back to it.
void HostClientResized(HWND hwnd, int width, int height) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return;
  int cw, ch;
  ClientSize(*w, &cw, &ch);
  if ((cw == width) && (ch == height)) return;
  w->width += width - cw;
  w->height += height - ch;
  w->invalid = true;
  P().paintsPending = true;
  PostMessage(hwnd, WM_SIZE, w->iconic ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELONG(width, height));
}

void SetWindowText(HWND hwnd, const char *text) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return;
  w->title = (text != NULL) ? text : "";
  TellWindowChanged(hwnd);
}

int GetWindowText(HWND hwnd, char *buffer, int size) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || (buffer == NULL) || (size <= 0)) return 0;
  // Keeps one byte for the terminating zero. A title of 10 characters read into a buffer of 8
  // gives 7 characters and the result 7.
  size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, w->title.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

const char *GetWindowTitle(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return (w == NULL) ? "" : w->title.c_str();
}

const char *GetWindowClassName(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return (w == NULL) ? "" : w->className.c_str();
}

UINT GetWindowStyle(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return (w == NULL) ? 0 : w->style;
}

// NULL for either argument matches anything. The class is compared without regard to case, the
// title exactly, and the lowest handle wins among several matches.
HWND FindWindow(const char *className, const char *title) {
  for (auto &entry : P().windows) {
    const WindowRecord &w = *entry.second;
    if ((className != NULL) && (strcasecmp(w.className.c_str(), className) != 0)) continue;
    if ((title != NULL) && (w.title != title)) continue;
    return entry.first;
  }
  return 0;
}

HWND SetFocus(HWND hwnd) {
  Platform &p = P();
  HWND previous = p.focus;
  if ((hwnd == previous) || ((hwnd != 0) && (Find(hwnd) == NULL))) return previous;
  // The old window is told while it still holds the focus, the new one after the change, so
  // GetFocus called from either handler names the window being told.
  if (previous != 0) SendMessage(previous, WM_KILLFOCUS, static_cast<WPARAM>(hwnd), 0);
  p.focus = hwnd;
  if (hwnd != 0) SendMessage(hwnd, WM_SETFOCUS, static_cast<WPARAM>(previous), 0);
  if ((p.view != NULL) && (p.view->focusChanged != NULL)) p.view->focusChanged(hwnd);
  return previous;
}

HWND GetFocus(void) { return P().focus; }

// The counterpart of SetFocus for a change made by the view. The messages are posted instead of
// sent, and focusChanged is not called, so the view does not get its own news back.
void HostFocusChanged(HWND hwnd) {
  Platform &p = P();
  if ((hwnd == p.focus) || ((hwnd != 0) && (Find(hwnd) == NULL))) return;
  if (p.focus != 0) PostMessage(p.focus, WM_KILLFOCUS, static_cast<WPARAM>(hwnd), 0);
  if (hwnd != 0) PostMessage(hwnd, WM_SETFOCUS, static_cast<WPARAM>(p.focus), 0);
  p.focus = hwnd;
}

void HostMinimized(HWND hwnd, int iconic) {
  WindowRecord *w = Find(hwnd);
  // A repeated report of the same state ends here, so one change gives one WM_SIZE.
  if ((w == NULL) || (w->iconic == (iconic != 0))) return;
  w->iconic = (iconic != 0);
  int cw, ch;
  ClientSize(*w, &cw, &ch);
  PostMessage(hwnd, WM_SIZE, w->iconic ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELONG(cw, ch));
}

unsigned long GetMenuChangeCount(void) { return P().menuChanges; }

HMENU GetMenu(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return (w == NULL) ? 0 : w->menu;
}

int DrawMenuBar(HWND hwnd) {
  P().menuChanges++;
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return FALSE;
  w->menuVersion++;
  TellWindowChanged(hwnd);
  return TRUE;
}

unsigned long GetMenuBarVersion(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return (w == NULL) ? 0 : w->menuVersion;
}

// Goes through the windows in order of their handles; start with 0 and stop when 0 comes back. The
// search is for the next higher handle, so it works even if the given window was destroyed in
// between.
HWND GetNextWindow(HWND after) {
  auto it = P().windows.upper_bound(after);
  return (it == P().windows.end()) ? 0 : it->first;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      // Beginning a paint clears the invalid mark. A window whose procedure leaves WM_PAINT to
      // this default ends up blank, but is not asked again.
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return 0;
  }
}

int PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Window 0 is allowed: such a message belongs to no window and only wakes the pump. A handle
  // that finds no window makes the call fail, and HostClipboardText relies on that.
  if ((hwnd != 0) && (Find(hwnd) == NULL)) return FALSE;
  P().queue.push_back(MSG{hwnd, message, wParam, lParam});
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return 0;
  WNDPROC proc = w->proc;
  if (proc == NULL) return DefWindowProc(hwnd, message, wParam, lParam);
  return proc(hwnd, message, wParam, lParam);
}

// Returns FALSE only for the quit. As long as there is nothing to take, it lets the view wait for
// events and looks again, since a wait may end without bringing a message.
int GetMessage(MSG *msg, HWND hwnd, UINT, UINT) {
  Platform &p = P();
  for (;;) {
    if (TakeMessage(msg, hwnd, true)) return (msg->message == WM_QUIT) ? FALSE : TRUE;
    // Nothing can ever arrive without a view: the platform has ended.
    if ((p.view == NULL) || (p.view->wait == NULL)) {
      p.quitPosted = true;
      *msg = MSG{0, WM_QUIT, 0, 0};
      return FALSE;
    }
    p.view->wait(TRUE);
  }
}

int PeekMessage(MSG *msg, HWND hwnd, UINT, UINT, UINT remove) {
  Platform &p = P();
  // The view is asked for news, without blocking, only when the queue is empty, so a caller that
  // empties the queue in a loop does not pay for a look at the desktop with each message.
  if (p.queue.empty() && (p.view != NULL) && (p.view->wait != NULL)) p.view->wait(FALSE);
  return TakeMessage(msg, hwnd, remove == PM_REMOVE) ? TRUE : FALSE;
}

int TranslateMessage(const MSG *msg) {
  // A key message carries its character in lParam, with 0 for keys that have none, such as a
  // function key. Only a key with a character produces a WM_CHAR.
  if ((msg->message != WM_KEYDOWN) || (msg->lParam == 0)) return FALSE;
  // The character goes to the front of the queue, so that it is the next
  // message taken, as the key's own character follows the key.
  P().queue.push_front(MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(msg->lParam), 0});
  return TRUE;
}

LRESULT DispatchMessage(const MSG *msg) {
  if (msg->message == WM_PAINT) {
    WindowRecord *w = Find(msg->hwnd);
    if (w == NULL) return 0;
    LRESULT result = SendMessage(msg->hwnd, WM_PAINT, 0, 0);
    // A procedure that does not paint still validates the window, so
    // that the paint is not asked again and again.
    if ((w = Find(msg->hwnd)) != NULL) w->invalid = false;
    return result;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG *msg) {
  Platform &p = P();
  if ((table <= 0) || (static_cast<size_t>(table) > p.acceleratorTables.size())) return FALSE;
  if (msg->message != WM_KEYDOWN) return FALSE;
  int character = static_cast<int>(msg->lParam);
  int key = static_cast<int>(msg->wParam);
  // The view marks the shift state in the key's high bits.
  bool shift = (key & KEY_SHIFTDOWN) != 0;
  bool control = (key & KEY_CONTROLDOWN) != 0;
  int virtualKey = KEY_VIRTUAL(key);
  for (const ACCEL &entry : p.acceleratorTables[table - 1]) {
    bool match;
    if (entry.flags & FVIRTKEY) {
      // Shift and Control must match exactly. An entry with FCONTROL alone is not chosen by
      // Control and Shift together. A character entry ignores both, as the character already
      // reflects them.
      match = (entry.key == virtualKey) && (((entry.flags & FSHIFT) != 0) == shift) &&
              (((entry.flags & FCONTROL) != 0) == control);
    } else {
      match = (character != 0) && (entry.key == character);
    }
    if (match) {
      // The key of a grayed menu item is taken but chooses nothing, as
      // the item itself cannot be chosen.
      HMENU menu = GetMenu(hwnd);
      int state = (menu != 0) ? GetMenuState(menu, entry.cmd, MF_BYCOMMAND) : -1;
      // A command with no menu item (state -1) is still sent, since nothing can gray it. The
      // lParam of 1 sets it apart from the commands this platform sends with 0.
      if ((state == -1) || !(static_cast<UINT>(state) & MF_GRAYED)) SendMessage(hwnd, WM_COMMAND, entry.cmd, 1);
      // The first matching entry ends the search. TRUE tells the pump to leave out
      // TranslateMessage, so the key does not also arrive as a typed character.
      return TRUE;
    }
  }
  return FALSE;
}

void PostQuitMessage(int exitCode) {
  P().quitPosted = true;
  P().quitCode = exitCode;
}

int PendingMessageCount(void) { return static_cast<int>(P().queue.size()); }

void SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, int) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || ((bar != SB_HORZ) && (bar != SB_VERT))) return;
  ScrollInfo &s = w->bars[bar];
  s.minimum = minimum;
  s.maximum = std::max(minimum, maximum);
  // A new range can move the position. InitInstance sets lines - 1 to lines; with 30 lines that is
  // 29 to 30, and the position moves from 0 to 29.
  s.position = std::clamp(s.position, s.minimum, s.maximum);
  TellWindowChanged(hwnd);
}

void GetScrollRange(HWND hwnd, int bar, int *minimum, int *maximum) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || ((bar != SB_HORZ) && (bar != SB_VERT))) {
    *minimum = *maximum = 0;
    return;
  }
  *minimum = w->bars[bar].minimum;
  *maximum = w->bars[bar].maximum;
}

int SetScrollPos(HWND hwnd, int bar, int position, int) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || ((bar != SB_HORZ) && (bar != SB_VERT))) return 0;
  ScrollInfo &s = w->bars[bar];
  int previous = s.position;
  s.position = std::clamp(position, s.minimum, s.maximum);
  TellWindowChanged(hwnd);
  return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || ((bar != SB_HORZ) && (bar != SB_VERT))) return 0;
  return w->bars[bar].position;
}

int CreateCaret(HWND hwnd, int, int width, int height) {
  if (Find(hwnd) == NULL) return FALSE;
  // Destroying the old caret first stores its place in caretX and caretY, which the new one then
  // takes over. There is one caret for all windows, so this also takes it from another window.
  DestroyCaret();
  Caret &c = P().caret;
  c.x = P().caretX;
  c.y = P().caretY;
  c.hwnd = hwnd;
  c.width = width;
  c.height = height;
  c.hideCount = 1;
  TellSurfaceChanged(hwnd);
  return TRUE;
}

int DestroyCaret(void) {
  Caret &c = P().caret;
  HWND hwnd = c.hwnd;
  // The place outlives the caret, as a new caret appears where the old
  // one was.
  if (hwnd != 0) {
    P().caretX = c.x;
    P().caretY = c.y;
  }
  c = Caret();
  if (hwnd != 0) TellSurfaceChanged(hwnd);
  return TRUE;
}

int ShowCaret(HWND hwnd) {
  Caret &c = P().caret;
  if ((c.hwnd == 0) || ((hwnd != 0) && (hwnd != c.hwnd))) return FALSE;
  // The count does not go below 0, so extra calls to ShowCaret are not saved up against a later
  // HideCaret.
  if (c.hideCount > 0) c.hideCount--;
  TellSurfaceChanged(c.hwnd);
  return TRUE;
}

int HideCaret(HWND hwnd) {
  Caret &c = P().caret;
  if ((c.hwnd == 0) || ((hwnd != 0) && (hwnd != c.hwnd))) return FALSE;
  c.hideCount++;
  TellSurfaceChanged(c.hwnd);
  return TRUE;
}

int SetCaretPos(int x, int y) {
  Caret &c = P().caret;
  if (c.hwnd == 0) return FALSE;
  c.x = x;
  c.y = y;
  TellSurfaceChanged(c.hwnd);
  return TRUE;
}

HWND GetCaretWindow(void) { return P().caret.hwnd; }

void GetCaretPos(int *x, int *y) {
  *x = P().caret.x;
  *y = P().caret.y;
}

int IsCaretShown(void) { return ((P().caret.hwnd != 0) && (P().caret.hideCount == 0)) ? TRUE : FALSE; }

UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, void *) {
  if ((Find(hwnd) == NULL) || (milliseconds == 0)) return 0;
  // Setting a timer again replaces the old one instead of adding a second. The view then hears of
  // a period of 0 for the old timer before the new period.
  KillTimer(hwnd, id);
  P().timers.push_back(Timer{hwnd, id, milliseconds});
  if ((P().view != NULL) && (P().view->timerChanged != NULL)) P().view->timerChanged(hwnd, id, milliseconds);
  return id;
}

int KillTimer(HWND hwnd, UINT id) {
  auto &timers = P().timers;
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if ((it->hwnd == hwnd) && (it->id == id)) {
      timers.erase(it);
      if ((P().view != NULL) && (P().view->timerChanged != NULL)) P().view->timerChanged(hwnd, id, 0);
      return TRUE;
    }
  }
  return FALSE;
}

int IsTimerSet(HWND hwnd, UINT id) {
  for (const Timer &t : P().timers) {
    if ((t.hwnd == hwnd) && (t.id == id)) return TRUE;
  }
  return FALSE;
}

void HostTimerFired(HWND hwnd, UINT id) {
  if (!IsTimerSet(hwnd, id)) return;
  // A timer that has not been answered yet is not queued twice.
  for (const MSG &m : P().queue) {
    if ((m.hwnd == hwnd) && (m.message == WM_TIMER) && (m.wParam == id)) return;
  }
  PostMessage(hwnd, WM_TIMER, id, 0);
}

// A device context is simply the window's own handle, so nothing is allocated and ReleaseDC has
// nothing to give back.
HDC GetDC(HWND hwnd) { return (Find(hwnd) != NULL) ? hwnd : 0; }

int ReleaseDC(HWND, HDC) { return TRUE; }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT *paint) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return 0;
  // All earlier text is dropped, so a paint procedure must draw the whole window again; for the
  // same reason the paint rectangle is the entire client area.
  w->surface.clear();
  w->invalid = false;
  paint->hdc = hwnd;
  GetClientRect(hwnd, &paint->rcPaint);
  TellSurfaceChanged(hwnd);
  return hwnd;
}

void EndPaint(HWND, const PAINTSTRUCT *) {}

// The rectangle is ignored and the whole window is marked. The paint itself comes later from the
// pump, or at once through UpdateWindow.
int InvalidateRect(HWND hwnd, const RECT *, int) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return FALSE;
  w->invalid = true;
  P().paintsPending = true;
  return TRUE;
}

void UpdateWindow(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || !w->invalid) return;
  SendMessage(hwnd, WM_PAINT, 0, 0);
  if ((w = Find(hwnd)) != NULL) w->invalid = false;
}

int GetTextMetrics(HDC hdc, TEXTMETRIC *metrics) {
  if (Find(hdc) == NULL) return FALSE;
  metrics->tmHeight = P().charHeight;
  metrics->tmExternalLeading = P().externalLeading;
  metrics->tmAveCharWidth = P().charWidth;
  return TRUE;
}

// Every character has the same width, so the text itself is not looked at: 5 characters of width 8
// take 40 pixels.
int GetTextExtent(HDC, const char *, int count) { return std::max(count, 0) * P().charWidth; }

int TextOut(HDC hdc, int x, int y, const char *text, int count) {
  WindowRecord *w = Find(hdc);
  if ((w == NULL) || (text == NULL) || (count <= 0)) return FALSE;
  // New text is added after the old and does not remove what lies beneath it. To replace a row,
  // clear it with FillRect first, or both runs stay on the surface.
  w->surface.push_back(SurfaceText{x, y, std::string(text, static_cast<size_t>(count))});
  TellSurfaceChanged(hdc);
  return TRUE;
}

// A run of text is covered when its row's top lies inside the rectangle
// and the run overlaps it sideways; runs are whole rows of the fixed font.
int FillRect(HDC hdc, const RECT *rect) {
  WindowRecord *w = Find(hdc);
  if ((w == NULL) || (rect == NULL)) return FALSE;
  int charWidth = P().charWidth;
  // A run touched anywhere is removed whole, not cut. With characters 8 wide, a run of 4 at x = 16
  // ends at 48: a rectangle starting at 40 removes it, one starting at 48 does not.
  std::erase_if(w->surface, [rect, charWidth](const SurfaceText &t) {
    int right = t.x + static_cast<int>(t.text.size()) * charWidth;
    return (t.y >= rect->top) && (t.y < rect->bottom) && (t.x < rect->right) && (right > rect->left);
  });
  TellSurfaceChanged(hdc);
  return TRUE;
}

void ScrollWindow(HWND hwnd, int dx, int dy) {
  WindowRecord *w = Find(hwnd);
  if (w == NULL) return;
  int cw, ch;
  ClientSize(*w, &cw, &ch);
  int lineHeight = P().charHeight;
  for (SurfaceText &t : w->surface) {
    t.x += dx;
    t.y += dy;
  }
  std::erase_if(w->surface, [ch, lineHeight](const SurfaceText &t) {
    return (t.y + lineHeight <= 0) || (t.y >= ch);
  });
  TellSurfaceChanged(hwnd);
}

int GetSurfaceTextCount(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return (w == NULL) ? 0 : static_cast<int>(w->surface.size());
}

// The returned text belongs to the surface and holds only until the next drawing, scrolling or
// painting of that window.
const char *GetSurfaceText(HWND hwnd, int index, int *x, int *y) {
  WindowRecord *w = Find(hwnd);
  if ((w == NULL) || (index < 0) || (static_cast<size_t>(index) >= w->surface.size())) return NULL;
  const SurfaceText &t = w->surface[static_cast<size_t>(index)];
  if (x != NULL) *x = t.x;
  if (y != NULL) *y = t.y;
  return t.text.c_str();
}

HMENU CreateMenu(void) {
  Platform &p = P();
  if (p.nextMenu == INT16_MAX) return 0;
  HMENU menu = p.nextMenu++;
  p.menus[menu] = Menu();
  return menu;
}

HMENU CreatePopupMenu(void) { return CreateMenu(); }

int AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, const char *text) {
  P().menuChanges++;
  Menu *m = FindMenu(menu);
  if (m == NULL) return FALSE;
  m->items.push_back(NewItem(flags, idOrPopup, text));
  return TRUE;
}

int InsertMenu(HMENU menu, UINT beforeId, UINT flags, UINT idOrPopup, const char *text) {
  P().menuChanges++;
  HMENU owner = menu;
  size_t index = 0;
  if (flags & MF_BYPOSITION) {
    Menu *m = FindMenu(menu);
    if (m == NULL) return FALSE;
    index = std::min(static_cast<size_t>(beforeId), m->items.size());
  } else if (FindItem(menu, beforeId, &owner, &index) == NULL) {
    // With no such command the item goes to the end of the given menu. When the command is found,
    // owner may be a popup further down, and the new item goes there, just before it.
    return AppendMenu(menu, flags, idOrPopup, text);
  }
  Menu *m = FindMenu(owner);
  m->items.insert(m->items.begin() + static_cast<long>(index), NewItem(flags & ~MF_BYPOSITION, idOrPopup, text));
  return TRUE;
}

int DeleteMenu(HMENU menu, UINT id, UINT flags) {
  P().menuChanges++;
  HMENU owner = menu;
  size_t index = 0;
  if (flags & MF_BYPOSITION) {
    Menu *m = FindMenu(menu);
    if ((m == NULL) || (id >= m->items.size())) return FALSE;
    index = id;
  } else if (FindItem(menu, id, &owner, &index) == NULL) {
    return FALSE;
  }
  Menu *m = FindMenu(owner);
  // The item is copied before it is erased, because its flags and popup handle are still needed to
  // free the submenu.
  MenuItem item = m->items[index];
  m->items.erase(m->items.begin() + static_cast<long>(index));
  if (item.flags & MF_POPUP) FreeMenu(item.popup);
  return TRUE;
}

int EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  P().menuChanges++;
  MenuItem *item = Locate(menu, id, flags);
  if (item == NULL) return -1;
  int previous = static_cast<int>(item->flags & MF_GRAYED);
  // Changes the gray bit alone and returns its former value. CheckMenuItem does the same for the
  // check mark, so graying an item keeps its check and the other way round; -1 means no such item.
  item->flags = (item->flags & ~MF_GRAYED) | (flags & MF_GRAYED);
  return previous;
}

int CheckMenuItem(HMENU menu, UINT id, UINT flags) {
  P().menuChanges++;
  MenuItem *item = Locate(menu, id, flags);
  if (item == NULL) return -1;
  int previous = static_cast<int>(item->flags & MF_CHECKED);
  item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

// Replaces the whole item, so anything not in the new flags is lost: a checked item changed
// without MF_CHECKED comes back unchecked.
int ModifyMenu(HMENU menu, UINT id, UINT flags, UINT newId, const char *text) {
  P().menuChanges++;
  MenuItem *item = Locate(menu, id, flags);
  if (item == NULL) return FALSE;
  *item = NewItem(flags & ~MF_BYPOSITION, newId, text);
  return TRUE;
}

int GetMenuState(HMENU menu, UINT id, UINT flags) {
  MenuItem *item = Locate(menu, id, flags);
  return (item == NULL) ? -1 : static_cast<int>(item->flags);
}

int GetMenuItemCount(HMENU menu) {
  Menu *m = FindMenu(menu);
  return (m == NULL) ? -1 : static_cast<int>(m->items.size());
}

int GetMenuItemID(HMENU menu, int position) {
  MenuItem *item = ItemAt(menu, static_cast<UINT>(position));
  if (item == NULL) return -1;
  // A popup has no command and gives -1, like a position that does not exist; a separator gives 0.
  if (item->flags & MF_POPUP) return -1;
  if (item->flags & MF_SEPARATOR) return 0;
  return static_cast<int>(item->id);
}

UINT GetMenuItemFlags(HMENU menu, int position) {
  MenuItem *item = ItemAt(menu, static_cast<UINT>(position));
  return (item == NULL) ? 0 : item->flags;
}

const char *GetMenuItemText(HMENU menu, int position) {
  MenuItem *item = ItemAt(menu, static_cast<UINT>(position));
  return (item == NULL) ? "" : item->text.c_str();
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuItem *item = ItemAt(menu, static_cast<UINT>(position));
  return ((item == NULL) || !(item->flags & MF_POPUP)) ? 0 : item->popup;
}

void RegisterDialogResource(const char *name, const DLGTEMPLATE *dialogTemplate) {
  P().dialogResources[Folded(name)] = dialogTemplate;
}

int DialogBox(HINSTANCE instance, const char *name, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, name, owner, proc, 0);
}

// Runs a modal dialog with its own message loop and returns what EndDialog was given, or IDCANCEL
// if the program quits or the window vanishes first. The result is -1 when the dialog cannot be
// made. Other windows go on being served through the loop, apart from the input that
// BlockedByDialog drops.
int DialogBoxParam(HINSTANCE instance, const char *name, HWND owner, DLGPROC proc, LPARAM param) {
  Platform &p = P();
  auto it = p.dialogResources.find(Folded(name));
  if ((it == p.dialogResources.end()) || (proc == NULL)) return -1;
  const DLGTEMPLATE *t = it->second;
  bool registered = false;
  // The dialog class is registered at the first dialog, and again after a ResetPlatform has
  // emptied the classes.
  for (const ClassRecord &c : p.classes) registered = registered || (c.className == DialogClassName);
  if (!registered) {
    WNDCLASS dialogClass = {0, DialogWindowProc, instance, NULL, 0, TRUE, NULL, DialogClassName};
    RegisterClass(&dialogClass);
  }
  // Centred over the owner.
  RECT over = {0, 0, p.screenWidth, p.screenHeight};
  if (Find(owner) != NULL) GetWindowRect(owner, &over);
  // Half of the spare room goes on each side. Over an owner at 0 that is 676 wide, a dialog of
  // width 300 starts at (676 - 300) / 2 = 188. A result off the left or top edge is moved to 0
  // below.
  int x = over.left + ((over.right - over.left) - t->cx) / 2;
  int y = over.top + ((over.bottom - over.top) - t->cy) / 2;
  HWND dialog = CreateWindow(DialogClassName, t->caption, WS_CAPTION, std::max(x, 0), std::max(y, 0), t->cx,
                             t->cy, owner, 0, instance, NULL);
  if (dialog == 0) return -1;
  WindowRecord *w = Find(dialog);
  for (int i = 0; i < t->count; i++) {
    const DLGITEMTEMPLATE &item = t->items[i];
    Control c;
    c.kind = item.kind;
    c.id = item.id;
    c.text = (item.text != NULL) ? item.text : "";
    c.x = item.x;
    c.y = item.y;
    c.cx = item.cx;
    c.cy = item.cy;
    c.style = item.style;
    w->controls.push_back(c);
  }
  w->dialogProc = proc;
  p.modal.push_back(dialog);
  // The procedure fills in the controls before the dialog is shown. It may already call EndDialog
  // here; the loop below then does not run at all.
  proc(dialog, WM_INITDIALOG, 0, param);
  ShowWindow(dialog, SW_SHOW);
  SetFocus(dialog);

  MSG msg;
  // The handle is looked up anew on every turn, as the last message may have destroyed the dialog.
  while (((w = Find(dialog)) != NULL) && !w->ended) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      w = Find(dialog);
      if (w != NULL) w->result = IDCANCEL;
      break;
    }
    if (BlockedByDialog(msg)) continue;
    // The dialog's keys: Return chooses the default button, Escape cancels.
    if ((msg.hwnd == dialog) && (msg.message == WM_KEYDOWN)) {
      int key = KEY_VIRTUAL(msg.wParam);
      if ((key == VK_RETURN) || (key == VK_ESCAPE)) {
        int id = IDCANCEL;
        if (key == VK_RETURN) {
          id = IDOK;
          for (const Control &c : w->controls) {
            // Return presses the default button, the last one if the template has several, and
            // IDOK if it has none. The key is used up here, so the dialog's procedure gets the
            // command and not the key.
            if (c.kind == CONTROL_DEFPUSHBUTTON) id = c.id;
          }
        }
        SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0);
        continue;
      }
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  w = Find(dialog);
  int result = (w != NULL) ? w->result : IDCANCEL;
  // The dialog leaves the list before it is destroyed and before the owner gets the focus, so the
  // handlers called by these steps no longer find it counted as running.
  std::erase(p.modal, dialog);
  DestroyWindow(dialog);
  if (Find(owner) != NULL) SetFocus(owner);
  return result;
}

int EndDialog(HWND dialog, int result) {
  WindowRecord *w = Find(dialog);
  if ((w == NULL) || (w->dialogProc == NULL)) return FALSE;
  // Only marks the end; the window stays until the loop in DialogBoxParam sees the mark. The
  // dialog's procedure can therefore still use its controls after this call.
  w->ended = true;
  w->result = result;
  return TRUE;
}

int ModalDialogCount(void) { return static_cast<int>(P().modal.size()); }

int IsDialog(HWND hwnd) {
  WindowRecord *w = Find(hwnd);
  return ((w != NULL) && (w->dialogProc != NULL)) ? TRUE : FALSE;
}

int SetDlgItemText(HWND dialog, int id, const char *text) {
  Control *c = FindControl(dialog, id);
  if (c == NULL) return FALSE;
  c->text = (text != NULL) ? text : "";
  TellWindowChanged(dialog);
  return TRUE;
}

int GetDlgItemText(HWND dialog, int id, char *buffer, int size) {
  Control *c = FindControl(dialog, id);
  if ((c == NULL) || (buffer == NULL) || (size <= 0)) return 0;
  size_t n = std::min(c->text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, c->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int CheckDlgButton(HWND dialog, int id, UINT check) {
  Control *c = FindControl(dialog, id);
  if (c == NULL) return FALSE;
  c->checked = (check != 0);
  TellWindowChanged(dialog);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  Control *c = FindControl(dialog, id);
  return ((c != NULL) && c->checked) ? 1 : 0;
}

int EnableDlgItem(HWND dialog, int id, int enable) {
  Control *c = FindControl(dialog, id);
  if (c == NULL) return FALSE;
  bool wasDisabled = !c->enabled;
  c->enabled = (enable != 0);
  TellWindowChanged(dialog);
  return wasDisabled ? TRUE : FALSE;
}

int SetDlgItemFocus(HWND dialog, int id) {
  WindowRecord *w = Find(dialog);
  if ((w == NULL) || (FindControl(dialog, id) == NULL)) return FALSE;
  w->focusControl = id;
  // The count grows even when the same control is asked for again. A view comparing only the
  // control's id would miss the second request.
  w->focusRequests++;
  TellWindowChanged(dialog);
  return TRUE;
}

// Gives the control last asked for, not the one the user has since moved to, as nothing here
// reports such moves.
int GetDlgItemFocus(HWND dialog, unsigned long *requests) {
  WindowRecord *w = Find(dialog);
  if (requests != NULL) *requests = (w != NULL) ? w->focusRequests : 0;
  return (w != NULL) ? w->focusControl : 0;
}

int GetDialogControlCount(HWND dialog) {
  WindowRecord *w = Find(dialog);
  return (w == NULL) ? 0 : static_cast<int>(w->controls.size());
}

// Copies the control's state out by index, but the text pointer still refers to the control's own
// string and holds only until that text changes or the dialog ends.
int GetDialogControl(HWND dialog, int index, DIALOGCONTROL *control) {
  WindowRecord *w = Find(dialog);
  if ((w == NULL) || (index < 0) || (static_cast<size_t>(index) >= w->controls.size())) return FALSE;
  const Control &c = w->controls[static_cast<size_t>(index)];
  *control = DIALOGCONTROL{c.kind, c.id, c.text.c_str(), c.x, c.y, c.cx, c.cy, c.checked ? TRUE : FALSE,
                           c.enabled ? TRUE : FALSE, c.visible ? TRUE : FALSE,
                           static_cast<int>(c.items.size()), c.selection, c.style, c.limit};
  return TRUE;
}

int LimitDlgItemText(HWND dialog, int id, int limit) {
  Control *c = FindControl(dialog, id);
  if ((c == NULL) || (c->kind != CONTROL_EDIT)) return FALSE;
  // The limit acts on what the view reports through HostSetDlgItemText; text already there, or set
  // by the program, is not cut. A negative limit becomes 0, which means none.
  c->limit = std::max(limit, 0);
  TellWindowChanged(dialog);
  return TRUE;
}

void HostSetDlgItemText(HWND dialog, int id, const char *text) {
  Control *c = FindControl(dialog, id);
  if (c == NULL) return;
  c->text = (text != NULL) ? text : "";
  if ((c->limit > 0) && (c->text.size() > static_cast<size_t>(c->limit))) c->text.resize(static_cast<size_t>(c->limit));
}

int MessageBox(HWND owner, const char *text, const char *caption, UINT style) {
  Platform &p = P();
  p.messageBoxes++;
  // The texts are recorded before the view is called, which may not return until the user answers.
  // Without a view the box counts as answered with IDOK, so the program does not hang.
  p.lastBoxText = (text != NULL) ? text : "";
  p.lastBoxCaption = (caption != NULL) ? caption : "";
  if ((p.view != NULL) && (p.view->messageBox != NULL))
    return p.view->messageBox(owner, p.lastBoxText.c_str(), p.lastBoxCaption.c_str(), style);
  return IDOK;
}

int MessageBeep(UINT) {
  P().beeps++;
  if ((P().view != NULL) && (P().view->beep != NULL)) P().view->beep();
  return TRUE;
}

unsigned long GetBeepCount(void) { return P().beeps; }
int GetMessageBoxCount(void) { return P().messageBoxes; }
const char *GetLastMessageBoxText(void) { return P().lastBoxText.c_str(); }
const char *GetLastMessageBoxCaption(void) { return P().lastBoxCaption.c_str(); }

long GlobalCompact(long) {
  if (P().freeMemory >= 0) return P().freeMemory;
  FILE *meminfo = fopen("/proc/meminfo", "r");
  // When the system gives no figure the answer is the largest possible, so the front end's
  // low-memory warning is not raised by mistake.
  if (meminfo == NULL) return LONG_MAX;
  char line[128];
  long available = LONG_MAX;
  while (fgets(line, sizeof(line), meminfo) != NULL) {
    long kilobytes;
    if (sscanf(line, "MemAvailable: %ld kB", &kilobytes) == 1) {
      // Kilobytes become bytes, and a figure too large for that becomes LONG_MAX instead of
      // overflowing. An available 2048 kB gives 2097152.
      available = (kilobytes > LONG_MAX / 1024) ? LONG_MAX : kilobytes * 1024;
      break;
    }
  }
  fclose(meminfo);
  return available;
}

void SetPlatformFreeMemory(long bytes) { P().freeMemory = bytes; }

int WinHelp(HWND hwnd, const char *helpFile, UINT command, const char *key) {
  // The request is kept as one line of text: a topic asked for in the help file VORLA6.HLP is
  // recorded as "key VORLA6.HLP" followed by a space and the topic. It is recorded whether or not
  // a viewer is set.
  std::string request = (command == HELP_QUIT) ? "quit" : (command == HELP_KEY) ? "key" : "contents";
  request += std::string(" ") + ((helpFile != NULL) ? helpFile : "");
  if ((command == HELP_KEY) && (key != NULL)) request += std::string(" ") + key;
  P().lastHelpRequest = request;
  P().helpRequests++;
  if (P().helpViewer != NULL) P().helpViewer(hwnd, command, key);
  return TRUE;
}

void SetHelpViewer(void (*viewer)(HWND hwnd, UINT command, const char *key)) { P().helpViewer = viewer; }

const char *GetLastHelpRequest(void) { return P().lastHelpRequest.c_str(); }

unsigned long GetHelpRequestCount(void) { return P().helpRequests; }

void SetProgramName(const char *argv0) { P().programName = (argv0 != NULL) ? argv0 : ""; }

// The executable's own link first; then the name the program was started
// by, resolved against the working directory or the search path.
char *GetProgramPath(void) {
  for (size_t size = 256; size <= 65536; size *= 2) {
    std::vector<char> buffer(size);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), size);
    if (n < 0) break;
    // readlink cuts a long path silently and adds no zero. A result that fills the buffer may be
    // incomplete, so the next turn tries twice the size, from 256 up to 65536.
    if (static_cast<size_t>(n) < size) return strndup(buffer.data(), static_cast<size_t>(n));
  }
  const std::string &name = P().programName;
  if (name.empty()) return NULL;
  if (name.find('/') != std::string::npos) return realpath(name.c_str(), NULL);
  const char *path = getenv("PATH");
  std::string dirs = (path != NULL) ? path : "";
  size_t start = 0;
  // An empty entry in the search path means the working directory. Running up to and including the
  // length also catches an empty entry at the end: "/usr/bin:" has 9 characters, the second turn
  // starts at 9 and tries ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start);
    candidate = (candidate.empty() ? "." : candidate) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return realpath(candidate.c_str(), NULL);
    start = end + 1;
  }
  return NULL;
}

int ShowDlgItem(HWND dialog, int id, int show) {
  Control *c = FindControl(dialog, id);
  if (c == NULL) return FALSE;
  bool was = c->visible;
  c->visible = (show != 0);
  TellWindowChanged(dialog);
  return was ? TRUE : FALSE;
}

// Adds an entry with the caller's number and returns its index. In a sorted list, case is ignored
// and an entry goes after its equals, so equal ones keep the order of adding.
int ListAddString(HWND dialog, int id, const char *text, long value) {
  Control *c = FindList(dialog, id);
  if (c == NULL) return LB_ERR;
  std::string entry = (text != NULL) ? text : "";
  size_t at = c->items.size();
  if (c->style & LBS_SORT) {
    at = 0;
    while ((at < c->items.size()) && (strcasecmp(c->items[at].first.c_str(), entry.c_str()) <= 0)) at++;
  }
  c->items.insert(c->items.begin() + static_cast<long>(at), {entry, value});
  // The selection follows its entry. With "apple" and "pear" sorted and "pear" selected at 1,
  // adding "Fig" puts it at 1 and moves the selection to 2.
  if ((c->selection != LB_ERR) && (static_cast<size_t>(c->selection) >= at)) c->selection++;
  TellWindowChanged(dialog);
  return static_cast<int>(at);
}

int ListDeleteString(HWND dialog, int id, int index) {
  Control *c = FindList(dialog, id);
  if ((c == NULL) || (index < 0) || (static_cast<size_t>(index) >= c->items.size())) return LB_ERR;
  c->items.erase(c->items.begin() + index);
  // Deleting the selected entry leaves nothing selected; deleting one before it moves the index
  // down, so that the same entry stays selected.
  if (c->selection == index) c->selection = LB_ERR;
  else if (c->selection > index) c->selection--;
  TellWindowChanged(dialog);
  return static_cast<int>(c->items.size());
}

int ListResetContent(HWND dialog, int id) {
  Control *c = FindList(dialog, id);
  if (c == NULL) return LB_ERR;
  c->items.clear();
  c->selection = LB_ERR;
  TellWindowChanged(dialog);
  return 0;
}

int ListGetCount(HWND dialog, int id) {
  Control *c = FindList(dialog, id);
  return (c == NULL) ? LB_ERR : static_cast<int>(c->items.size());
}

int ListGetCurSel(HWND dialog, int id) {
  Control *c = FindList(dialog, id);
  return (c == NULL) ? LB_ERR : c->selection;
}

int ListSetCurSel(HWND dialog, int id, int index) {
  Control *c = FindList(dialog, id);
  if (c == NULL) return LB_ERR;
  // An index outside the list, such as -1, is the way to clear the selection; the result is then
  // LB_ERR too.
  if ((index < 0) || (static_cast<size_t>(index) >= c->items.size())) {
    c->selection = LB_ERR;
    TellWindowChanged(dialog);
    return LB_ERR;
  }
  c->selection = index;
  TellWindowChanged(dialog);
  return index;
}

// Returns a copy for the caller to free, so it stays good when the list changes.
char *ListGetText(HWND dialog, int id, int index) {
  Control *c = FindList(dialog, id);
  if ((c == NULL) || (index < 0) || (static_cast<size_t>(index) >= c->items.size())) return NULL;
  return strdup(c->items[static_cast<size_t>(index)].first.c_str());
}

long ListGetItemData(HWND dialog, int id, int index) {
  Control *c = FindList(dialog, id);
  if ((c == NULL) || (index < 0) || (static_cast<size_t>(index) >= c->items.size())) return LB_ERR;
  return c->items[static_cast<size_t>(index)].second;
}

int ListFindStringExact(HWND dialog, int id, const char *text) {
  Control *c = FindList(dialog, id);
  if ((c == NULL) || (text == NULL)) return LB_ERR;
  for (size_t i = 0; i < c->items.size(); i++) {
    if (c->items[i].first == text) return static_cast<int>(i);
  }
  return LB_ERR;
}

// A choice made by the user in the view. The selection is set before the message is posted, so the
// dialog's procedure finds it with ListGetCurSel; the kind of click comes in lParam.
void HostListSelect(HWND dialog, int id, int index, int doubleClick) {
  Control *c = FindList(dialog, id);
  if ((c == NULL) || (index < 0) || (static_cast<size_t>(index) >= c->items.size())) return;
  c->selection = index;
  PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), doubleClick ? LBN_DBLCLK : LBN_SELCHANGE);
}

void SetClipboardText(const char *text) {
  P().clipboard = (text != NULL) ? text : "";
  P().clipboardHasText = (text != NULL);
}

void SetClipboardHost(void (*request)(HWND hwnd)) {
  Platform &p = P();
  p.clipboardHost = request;
  p.hostClipboardHasText = false;
}

// With a host, the text may come later through HostClipboardText; without one, the model's own
// clipboard answers through that same function. Either way the window learns of it by
// WM_CLIPBOARDTEXT and then calls TakeClipboardText.
void RequestClipboardText(HWND hwnd) {
  Platform &p = P();
  if (Find(hwnd) == NULL) return;
  if (p.clipboardHost != NULL) {
    p.clipboardHost(hwnd);
    return;
  }
  if (p.clipboardHasText) HostClipboardText(hwnd, p.clipboard.data(), p.clipboard.size());
}

void HostClipboardText(HWND hwnd, const char *text, size_t length) {
  Platform &p = P();
  if (text == NULL) {
    // A desktop clipboard without text: the item grays until it changes.
    if (p.clipboardHost != NULL) p.hostClipboardHasText = false;
    return;
  }
  // If the window has gone, an earlier delivery to another window is left alone. There is room for
  // one text only, so a new delivery replaces one not yet taken.
  if (!PostMessage(hwnd, WM_CLIPBOARDTEXT, 0, 0)) return;
  p.clipboardReceiver = hwnd;
  p.clipboardDelivery.assign(text, length);
  p.clipboardDelivered = true;
}

char *TakeClipboardText(HWND hwnd) {
  Platform &p = P();
  // Only the window the text came for gets it, and only once; a second call gives NULL. The copy
  // is the caller's to free and ends at the first zero byte in the text.
  if (!p.clipboardDelivered || (p.clipboardReceiver != hwnd)) return NULL;
  p.clipboardDelivered = false;
  char *text = strdup(p.clipboardDelivery.c_str());
  p.clipboardDelivery.clear();
  return text;
}

void HostClipboardChanged(int mayHoldText) {
  Platform &p = P();
  bool has = (mayHoldText != 0);
  // Only a change is passed on, so frequent reports from the desktop do not keep waking the pump.
  if (has == p.hostClipboardHasText) return;
  p.hostClipboardHasText = has;
  // Wakes a pump waiting for events, so that the menu shows the change.
  PostMessage(0, WM_NULL, 0, 0);
}

int ClipboardHasText(void) {
  Platform &p = P();
  bool has = (p.clipboardHost != NULL) ? p.hostClipboardHasText : p.clipboardHasText;
  return has ? TRUE : FALSE;
}

void SetFileChooser(char *(*chooser)(HWND owner, const char *title, const char *pattern, int kind)) {
  P().fileChooser = chooser;
}

void SetFileChooserAnswer(const char *path) { P().fileAnswers.push_back((path != NULL) ? path : ""); }

// Turns a filter of names and patterns into lines of name, tab and pattern that match either case.
// "Text|*.txt;*.log|All|*.*|" becomes "Text", a tab and "{*.[Tt][Xx][Tt],*.[Ll][Oo][Gg]}", then on
// a new line "All", a tab and "*". The caller frees the result.
char *FileFilterPattern(const char *filter) {
  if ((filter == NULL) || (filter[0] == '\0')) return NULL;
  std::string s = filter;
  // The filter's last character is its separator, whatever it is, so the string must end with one.
  char separator = s.back();
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find(separator, start);
    if (end == std::string::npos) end = s.size();
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  std::string out;
  // The parts go in pairs of name and pattern; a name left over without a pattern is ignored.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string pattern;
    const std::string &given = parts[i + 1];
    if ((given == "*.*") || (given == "*")) pattern = "*";
    else {
      for (char ch : given) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (isalpha(u)) {
          pattern += '[';
          pattern += static_cast<char>(toupper(u));
          pattern += static_cast<char>(tolower(u));
          pattern += ']';
        } else if (ch == ';') {
          pattern += ',';
        } else {
          pattern += ch;
        }
      }
      if (given.find(';') != std::string::npos) pattern = "{" + pattern + "}";
    }
    if (!out.empty()) out += '\n';
    out += parts[i] + "\t" + pattern;
  }
  return strdup(out.c_str());
}

char *ChooseFile(HWND owner, const char *title, const char *filter, int kind) {
  Platform &p = P();
  if (!p.fileAnswers.empty()) {
    std::string answer = p.fileAnswers.front();
    p.fileAnswers.pop_front();
    return answer.empty() ? NULL : strdup(answer.c_str());
  }
  if (p.fileChooser == NULL) return NULL;
  char *pattern = FileFilterPattern(filter);
  char *chosen = p.fileChooser(owner, title, (pattern != NULL) ? pattern : "", kind);
  // The pattern is ours and freed here. The chosen path is passed on as the chooser returned it,
  // and the prepared answers are strdup copies to match, so the caller frees either.
  free(pattern);
  return chosen;
}

long LaunchProgram(const char *path, char *const argv[]) {
  if ((path == NULL) || (argv == NULL)) {
    errno = EINVAL;
    return -1;
  }
  pid_t pid;
  int failed = posix_spawn(&pid, path, NULL, NULL, argv, environ);
  if (failed != 0) {
    // posix_spawn returns its error instead of setting errno; it is copied there so that callers
    // can read the reason in the usual way.
    errno = failed;
    return -1;
  }
  // Remembered so that ReapPrograms can collect the exit status later; otherwise an ended program
  // would stay behind as a zombie.
  P().children.push_back(static_cast<long>(pid));
  return static_cast<long>(pid);
}

int ReapPrograms(void) {
  int reaped = 0;
  std::vector<long> &children = P().children;
  for (size_t i = 0; i < children.size();) {
    int status;
    // Each child is asked for by its own number and without waiting, so children started by other
    // code are not collected by mistake. ECHILD means that this one has already been collected
    // elsewhere, so it is dropped as well.
    pid_t done = waitpid(static_cast<pid_t>(children[i]), &status, WNOHANG);
    if ((done == static_cast<pid_t>(children[i])) || ((done < 0) && (errno == ECHILD))) {
      children.erase(children.begin() + static_cast<long>(i));
      reaped++;
    } else {
      i++;
    }
  }
  return reaped;
}

int IsProgramRunning(long pid) {
  // Ended children are collected first, since one that has ended but was not collected would still
  // be on the list. Only programs started by LaunchProgram are known; any other number gives
  // FALSE.
  ReapPrograms();
  for (long child : P().children) {
    if (child == pid) return TRUE;
  }
  return FALSE;
}

}  // extern "C"
