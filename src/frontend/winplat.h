/*
 * winplat.h: the window platform the front end is written against. It is
 * a model of a message-driven window system: windows with their window
 * procedures, a message queue (posting is asynchronous, sending is a
 * direct call), menus and accelerator tables by id, scroll ranges, a
 * caret, timers, cursors, message boxes and beeps, and a retained drawing
 * surface per window that records the text drawn into it.
 *
 * The model knows nothing of any real display. A view (the FLTK one in
 * fltk/, or a test) attaches through PlatformView: it is told when a
 * window, its surface, the cursor or a timer changes, it shows message
 * boxes, and it turns host events into messages posted here. With no view
 * attached every operation still works, and GetMessage on an empty queue
 * answers the quit message, so tests run without an X server.
 *
 * Handles are small integers (0 is none), as the front end's records keep
 * them in 16-bit fields. The numbers of messages and styles are this
 * layer's own; the numbers the front end fixes (menu, control and timer
 * ids, dialog results) are passed through unchanged.
 */
#ifndef VORLA_WINPLAT_H
#define VORLA_WINPLAT_H

#include "setup.h"

VORLA_BEGIN_C

typedef int16_t HWND;
typedef int16_t HMENU;
typedef int16_t HCURSOR;
typedef int16_t HACCEL;
typedef int16_t HINSTANCE;
typedef HWND HDC;
typedef unsigned int UINT;
typedef unsigned int WPARAM;
typedef long LPARAM;
typedef long LRESULT;
typedef LRESULT (*WNDPROC)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#define LOWORD(l) ((int) (int16_t) ((unsigned long) (l) & 0xFFFF))
#define HIWORD(l) ((int) (int16_t) (((unsigned long) (l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((long) (((unsigned long) (uint16_t) (lo)) | (((unsigned long) (uint16_t) (hi)) << 16)))

/* Messages. WM_KEYDOWN carries the virtual key in wParam (with
   KEY_SHIFTDOWN and KEY_CONTROLDOWN added while those keys are held) and, in lParam,
   the character the key produces (0 for none); TranslateMessage turns
   that character into a WM_CHAR. WM_SIZE carries the size kind in wParam
   and the client width and height in lParam. WM_HSCROLL and WM_VSCROLL
   carry the scroll code in wParam and the thumb position in lParam.
   WM_ACTIVATEAPP carries the activation flag in wParam. */
enum WindowMessage {
  WM_NULL = 0,
  WM_CREATE,
  WM_DESTROY,
  WM_SIZE,
  WM_SETFOCUS,
  WM_KILLFOCUS,
  WM_PAINT,
  WM_CLOSE,
  WM_QUIT,
  WM_ACTIVATEAPP,
  WM_SETCURSOR,
  WM_KEYDOWN,
  WM_KEYUP,
  WM_CHAR,
  WM_COMMAND,
  WM_TIMER,
  WM_HSCROLL,
  WM_VSCROLL,
  WM_INITMENUPOPUP,
  WM_INITDIALOG,
  /* The clipboard's text asked for by RequestClipboardText has come. */
  WM_CLIPBOARDTEXT
};

/* Window and class styles. */
enum WindowStyle {
  WS_CAPTION = 0x0001,
  WS_THICKFRAME = 0x0002,
  WS_SYSMENU = 0x0004,
  WS_MINIMIZEBOX = 0x0008,
  WS_MAXIMIZEBOX = 0x0010,
  WS_VSCROLL = 0x0020,
  WS_HSCROLL = 0x0040,
  WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
};
enum ClassStyle { CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_CLASSDC = 0x4 };

enum ShowCommand { SW_HIDE = 0, SW_SHOWNORMAL, SW_SHOW, SW_MINIMIZE, SW_RESTORE };
enum SizeKind { SIZE_RESTORED = 0, SIZE_MINIMIZED, SIZE_MAXIMIZED };

enum ScrollBar { SB_HORZ = 0, SB_VERT = 1 };
enum ScrollCode {
  SB_LINEUP = 0,
  SB_LINEDOWN,
  SB_PAGEUP,
  SB_PAGEDOWN,
  SB_THUMBPOSITION,
  SB_THUMBTRACK,
  SB_TOP,
  SB_BOTTOM,
  SB_ENDSCROLL
};
#define SB_LINELEFT SB_LINEUP
#define SB_LINERIGHT SB_LINEDOWN
#define SB_PAGELEFT SB_PAGEUP
#define SB_PAGERIGHT SB_PAGEDOWN

/* Menu item flags. */
enum MenuFlag {
  MF_STRING = 0x0000,
  MF_ENABLED = 0x0000,
  MF_UNCHECKED = 0x0000,
  MF_BYCOMMAND = 0x0000,
  MF_GRAYED = 0x0001,
  MF_CHECKED = 0x0008,
  MF_POPUP = 0x0010,
  MF_SEPARATOR = 0x0800,
  MF_BYPOSITION = 0x0400
};

/* Accelerator flags; an entry without FVIRTKEY matches a character. */
enum AcceleratorFlag { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08 };
typedef struct tagACCEL {
  int flags;
  int key;
  UINT cmd;
} ACCEL;

/* Virtual keys the front end names. */
enum VirtualKey {
  VK_CANCEL = 0x03,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_ESCAPE = 0x1B,
  VK_OTHER = 0xFF
};

#define KEY_SHIFTDOWN 0x100
#define KEY_CONTROLDOWN 0x200
#define KEY_VIRTUAL(wParam) ((int) ((wParam) & 0xFF))

enum MessageBoxStyle { MB_OK = 0x0000, MB_ICONHAND = 0x0010 };
/* Dialog and message box results. */
#define IDOK 1
#define IDCANCEL 2

enum PeekFlag { PM_NOREMOVE = 0, PM_REMOVE = 1 };
enum SystemMetric { SM_CXSCREEN = 0, SM_CYSCREEN };

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
} MSG;

typedef struct tagRECT {
  int left, top, right, bottom;
} RECT;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  RECT rcPaint;
} PAINTSTRUCT;

typedef struct tagTEXTMETRIC {
  int tmHeight;
  int tmExternalLeading;
  int tmAveCharWidth;
} TEXTMETRIC;

typedef struct tagWNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  HINSTANCE hInstance;
  const char *lpszIconName;
  HCURSOR hCursor;
  int whiteBackground;
  const char *lpszMenuName;
  const char *lpszClassName;
} WNDCLASS;

/* The view's side. Every member may be NULL. */
struct PlatformView {
  /* Takes host events and posts their messages; with block set, waits
     until at least one host event has come. */
  void (*wait)(int block);
  /* A window's title, visibility, geometry, scroll bars or menu changed. */
  void (*windowChanged)(HWND hwnd);
  /* Something was drawn into a window's surface, or its caret moved. */
  void (*surfaceChanged)(HWND hwnd);
  void (*windowDestroyed)(HWND hwnd);
  void (*cursorChanged)(HCURSOR cursor);
  /* A timer was set (milliseconds above 0) or killed (0). */
  void (*timerChanged)(HWND hwnd, UINT id, UINT milliseconds);
  /* Shows a modal message box; answers the button chosen. */
  int (*messageBox)(HWND owner, const char *text, const char *caption, UINT style);
  void (*beep)(void);
  /* The keyboard focus moved to the window. */
  void (*focusChanged)(HWND hwnd);
};

void SetPlatformView(const struct PlatformView *view);
/* The size of the screen and of the fixed system font, as the view
   measures them; tests set their own. */
void SetPlatformMetrics(int screenWidth, int screenHeight, int charWidth, int charHeight,
                        int externalLeading, int menuBarHeight, int scrollBarSize);
/* The work area: the part of the screen where windows are placed, which
   the desktop's panels leave free (the whole screen by default, and again
   after SetPlatformMetrics). Window rectangles are outer frames: a view
   under a window manager places the frame there, its client inside. */
void SetPlatformWorkArea(int left, int top, int right, int bottom);
void GetWorkArea(RECT *area);
/* The frame a window manager adds on each side of a top-level window
   (not of dialogs): client areas are what is left inside it. */
void SetPlatformFrame(int left, int top, int right, int bottom);
/* Drops every window, class, menu, timer and message: a fresh platform,
   with the view and its clipboard still attached. */
void ResetPlatform(void);

/* Version: the low byte is the major number, the high byte the minor. */
UINT GetVersion(void);
void SetPlatformVersion(int major, int minor);
int GetSystemMetrics(int which);

/* Resources, registered by the units that own them and loaded by name
   (names compare without regard to case). */
void RegisterMenuResource(const char *name, HMENU (*build)(void));
void RegisterAcceleratorResource(const char *name, const ACCEL *table, int count);
HMENU LoadMenu(HINSTANCE instance, const char *name);
HACCEL LoadAccelerators(HINSTANCE instance, const char *name);
HCURSOR LoadCursor(HINSTANCE instance, const char *name);
#define IDC_ARROW "IDC_ARROW"
const char *GetCursorName(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor(void);

/* Windows. */
int RegisterClass(const WNDCLASS *windowClass);
HWND CreateWindow(const char *className, const char *title, UINT style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void *param);
int DestroyWindow(HWND hwnd);
int IsWindow(HWND hwnd);
int ShowWindow(HWND hwnd, int command);
int IsWindowVisible(HWND hwnd);
int IsIconic(HWND hwnd);
int MoveWindow(HWND hwnd, int x, int y, int width, int height, int repaint);
void GetWindowRect(HWND hwnd, RECT *rect);
void GetClientRect(HWND hwnd, RECT *rect);
void SetWindowText(HWND hwnd, const char *text);
int GetWindowText(HWND hwnd, char *buffer, int size);
const char *GetWindowTitle(HWND hwnd);
const char *GetWindowClassName(HWND hwnd);
UINT GetWindowStyle(HWND hwnd);
HWND FindWindow(const char *className, const char *title);
HWND SetFocus(HWND hwnd);
HWND GetFocus(void);
HMENU GetMenu(HWND hwnd);
int DrawMenuBar(HWND hwnd);
/* Every live window, in creation order: the first after 0, then after
   the one given; 0 at the end. */
HWND GetNextWindow(HWND after);
/* The message that the window's procedure answers by default. */
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/* Host side: the user resized the client area, moved the keyboard focus,
   or minimized or restored a window; the model updates its record and
   posts the window's messages. */
void HostClientResized(HWND hwnd, int width, int height);
void HostFocusChanged(HWND hwnd);
void HostMinimized(HWND hwnd, int iconic);

/* Messages. */
int PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int GetMessage(MSG *msg, HWND hwnd, UINT first, UINT last);
int PeekMessage(MSG *msg, HWND hwnd, UINT first, UINT last, UINT remove);
int TranslateMessage(const MSG *msg);
LRESULT DispatchMessage(const MSG *msg);
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG *msg);
void PostQuitMessage(int exitCode);
/* Number of messages waiting (not counting paints). */
int PendingMessageCount(void);

/* Scroll bars. A range whose maximum is below its minimum is stored as
   the empty range at the minimum; positions are kept inside the range. */
void SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, int redraw);
void GetScrollRange(HWND hwnd, int bar, int *minimum, int *maximum);
int SetScrollPos(HWND hwnd, int bar, int position, int redraw);
int GetScrollPos(HWND hwnd, int bar);

/* Caret: created hidden; ShowCaret undoes one HideCaret. */
int CreateCaret(HWND hwnd, int bitmap, int width, int height);
int DestroyCaret(void);
int ShowCaret(HWND hwnd);
int HideCaret(HWND hwnd);
int SetCaretPos(int x, int y);
/* The caret's window (0 for none), place and whether it is shown. */
HWND GetCaretWindow(void);
void GetCaretPos(int *x, int *y);
int IsCaretShown(void);

/* Timers. */
UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, void *unused);
int KillTimer(HWND hwnd, UINT id);
/* Host side: a timer went off; posts its WM_TIMER. */
void HostTimerFired(HWND hwnd, UINT id);
int IsTimerSet(HWND hwnd, UINT id);

/* Drawing. A window's surface keeps the text drawn into it; painting the
   background removes what it covers. The device context of a window is
   the window itself and always holds the fixed system font. */
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT *paint);
void EndPaint(HWND hwnd, const PAINTSTRUCT *paint);
int InvalidateRect(HWND hwnd, const RECT *rect, int erase);
void UpdateWindow(HWND hwnd);
int GetTextMetrics(HDC hdc, TEXTMETRIC *metrics);
int GetTextExtent(HDC hdc, const char *text, int count);
int TextOut(HDC hdc, int x, int y, const char *text, int count);
/* Paints the rectangle white. */
int FillRect(HDC hdc, const RECT *rect);
/* Moves what is drawn by dx, dy; what leaves the client area is dropped
   and the area uncovered is left blank for the caller to paint. */
void ScrollWindow(HWND hwnd, int dx, int dy);

/* One run of text on a surface: the count of runs, and each run's place
   and text (valid until the surface changes). */
int GetSurfaceTextCount(HWND hwnd);
const char *GetSurfaceText(HWND hwnd, int index, int *x, int *y);

/* Menus. Items are found by command id through popups, as MF_BYCOMMAND
   does. */
HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
int AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, const char *text);
int InsertMenu(HMENU menu, UINT beforeId, UINT flags, UINT idOrPopup, const char *text);
int DeleteMenu(HMENU menu, UINT id, UINT flags);
int EnableMenuItem(HMENU menu, UINT id, UINT flags);
int CheckMenuItem(HMENU menu, UINT id, UINT flags);
int ModifyMenu(HMENU menu, UINT id, UINT flags, UINT newId, const char *text);
int GetMenuState(HMENU menu, UINT id, UINT flags);
int GetMenuItemCount(HMENU menu);
/* Item at a position: its id (popup: -1, separator: 0), flags, text and
   popup. */
int GetMenuItemID(HMENU menu, int position);
UINT GetMenuItemFlags(HMENU menu, int position);
const char *GetMenuItemText(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
/* Counts DrawMenuBar calls on a window, and changes to any menu, so that
   a view can tell when to rebuild what it shows. */
unsigned long GetMenuBarVersion(HWND hwnd);
unsigned long GetMenuChangeCount(void);

/* Dialogs are data: a template names the caption, the size and the
   controls, each with its kind, id, text and place (in pixels). A modal
   dialog is a window of its own whose messages go to its dialog
   procedure; while it runs, keys and commands for other windows are
   dropped, as its owner is disabled. */
enum ControlKind {
  CONTROL_BUTTON = 0,
  CONTROL_DEFPUSHBUTTON,
  CONTROL_CHECKBOX,
  CONTROL_STATIC,
  CONTROL_EDIT,
  CONTROL_ICON,
  CONTROL_LISTBOX,
  CONTROL_COMBOBOX
};
/* Control styles: a list (or a drop-down list) that keeps its entries in
   the order of their texts; a static text centred in its place; a static
   drawn as an etched horizontal line across its place. */
enum ControlStyle { LBS_SORT = 0x1, SS_CENTER = 0x2, SS_ETCHEDHORZ = 0x4 };
/* The notification a list sends its dialog with WM_COMMAND (in lParam). */
enum ListNotification { LBN_SELCHANGE = 1, LBN_DBLCLK = 2 };
#define LB_ERR (-1)
typedef struct tagDLGITEMTEMPLATE {
  int kind;
  int id;
  const char *text;
  int x, y, cx, cy;
  int style;
} DLGITEMTEMPLATE;
typedef struct tagDLGTEMPLATE {
  const char *caption;
  int cx, cy;
  int count;
  const DLGITEMTEMPLATE *items;
} DLGTEMPLATE;
typedef int (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The state of one control, for views and the test dump. */
typedef struct tagDIALOGCONTROL {
  int kind;
  int id;
  const char *text;
  int x, y, cx, cy;
  int checked;
  int enabled;
  int visible;
  /* Lists: the number of entries and the selected one (LB_ERR: none). */
  int itemCount;
  int selection;
  int style;
  /* Edits: the most characters the user may enter (0: no limit). */
  int limit;
} DIALOGCONTROL;

void RegisterDialogResource(const char *name, const DLGTEMPLATE *dialogTemplate);
int DialogBoxParam(HINSTANCE instance, const char *name, HWND owner, DLGPROC proc, LPARAM param);
int DialogBox(HINSTANCE instance, const char *name, HWND owner, DLGPROC proc);
int EndDialog(HWND dialog, int result);
int IsDialog(HWND hwnd);
/* The number of modal dialogs running (nested ones count each). */
int ModalDialogCount(void);
int SetDlgItemText(HWND dialog, int id, const char *text);
int GetDlgItemText(HWND dialog, int id, char *buffer, int size);
int CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
int EnableDlgItem(HWND dialog, int id, int enable);
int GetDialogControlCount(HWND dialog);
int GetDialogControl(HWND dialog, int index, DIALOGCONTROL *control);
/* Shows or hides a control. */
int ShowDlgItem(HWND dialog, int id, int show);
/* Gives a control the keyboard focus; the view reads the control last
   given it and the number of such requests. */
int SetDlgItemFocus(HWND dialog, int id);
int GetDlgItemFocus(HWND dialog, unsigned long *requests);
/* Limits what the user may enter into an edit control to that many
   characters (0: no limit); the program's own texts are not cut. */
int LimitDlgItemText(HWND dialog, int id, int limit);
/* Host side: the user edited a control's text (cut to its limit). */
void HostSetDlgItemText(HWND dialog, int id, const char *text);

/* List and drop-down list controls. Entries hold a text and a value; a
   sorted list inserts each entry at its place by text (without regard to
   case), otherwise at the end. Indexes count from 0; LB_ERR answers a
   missing control or entry. */
int ListAddString(HWND dialog, int id, const char *text, long value);
int ListDeleteString(HWND dialog, int id, int index);
int ListResetContent(HWND dialog, int id);
int ListGetCount(HWND dialog, int id);
int ListGetCurSel(HWND dialog, int id);
int ListSetCurSel(HWND dialog, int id, int index);
/* The entry's text in a new heap block (free it with free), or NULL. */
char *ListGetText(HWND dialog, int id, int index);
long ListGetItemData(HWND dialog, int id, int index);
/* The first entry whose text equals the text given, or LB_ERR. */
int ListFindStringExact(HWND dialog, int id, const char *text);
/* Host side: the user selected an entry (double click: chose it); the
   model records the selection and posts the dialog its WM_COMMAND. */
void HostListSelect(HWND dialog, int id, int index, int doubleClick);

/* The clipboard. Its text is asked for and comes later, as a desktop's
   clipboard answers in its own time: RequestClipboardText asks on behalf
   of a window, which is posted WM_CLIPBOARDTEXT when the text has come;
   TakeClipboardText then hands it over. A clipboard without text answers
   nothing. Without a view's clipboard the model serves a text of its own,
   set by SetClipboardText (NULL: none), at once. */
void SetClipboardText(const char *text);
void RequestClipboardText(HWND hwnd);
/* The text that came for the window, in a new heap block (free it with
   free), or NULL. */
char *TakeClipboardText(HWND hwnd);
/* Whether the clipboard may offer text: the model's own text, or what
   the view last told of the desktop's. Cheap: asks no one. */
int ClipboardHasText(void);
/* The view's clipboard: the routine asks the desktop for its text for the
   window (NULL: the model's own clipboard again). */
void SetClipboardHost(void (*request)(HWND hwnd));
/* Host side: the text asked for has come, length bytes of it (NULL: the
   clipboard had none). The text need not end with a NUL. */
void HostClipboardText(HWND hwnd, const char *text, size_t length);
/* Host side: the desktop's clipboard changed; whether it may offer text. */
void HostClipboardChanged(int mayHoldText);

/* File choosers. The filter is a list of pairs, each ending with the
   separator that ends the whole string: a name, then patterns joined by
   ';' (as in "Batch Files (*.BAT)|*.BAT|All Files (*.*)|*.*|"). The
   chooser answers the chosen path in a new heap block, or NULL when it
   was cancelled. Tests give the answers through SetFileChooserAnswer. */
enum FileChooserKind { CHOOSE_OPEN = 0, CHOOSE_SAVE = 1 };
char *ChooseFile(HWND owner, const char *title, const char *filter, int kind);
void SetFileChooser(char *(*chooser)(HWND owner, const char *title, const char *pattern, int kind));
/* The filter as the view's pattern: one "name\tpattern" entry per
   pair, joined by newlines, each pattern matching letters of either case
   ("*.BAT" gives "*.[Bb][Aa][Tt]", "*.*" gives "*"). */
char *FileFilterPattern(const char *filter);
/* With a path given, the next chooser answers it (an empty path: a
   cancelled chooser) without asking the view. */
void SetFileChooserAnswer(const char *path);

/* Programs. LaunchProgram starts the program at the path with the
   argument vector (no shell) and answers its process id, or -1 with
   errno set. Children that ended are reaped by ReapPrograms, which
   answers how many it reaped. IsProgramRunning tells whether a child
   launched here still runs. */
long LaunchProgram(const char *path, char *const argv[]);
int ReapPrograms(void);
int IsProgramRunning(long pid);

/* Message boxes and beeps; the model keeps the last box shown and counts
   the beeps, which the test dump reports. */
int MessageBox(HWND owner, const char *text, const char *caption, UINT style);
int MessageBeep(UINT kind);
unsigned long GetBeepCount(void);
int GetMessageBoxCount(void);
const char *GetLastMessageBoxText(void);
const char *GetLastMessageBoxCaption(void);

/* The memory the system can still give, in bytes (LONG_MAX when it cannot
   tell); tests may fix the figure (-1 gives the system's again). */
long GlobalCompact(long wanted);
void SetPlatformFreeMemory(long bytes);

/* The help engine: the model keeps the last request, which the view may
   act on and the test dump reports. */
enum HelpCommand { HELP_CONTENTS = 1, HELP_KEY, HELP_QUIT };
int WinHelp(HWND hwnd, const char *helpFile, UINT command, const char *key);
/* The view's help viewer: told of every request. */
void SetHelpViewer(void (*viewer)(HWND hwnd, UINT command, const char *key));
const char *GetLastHelpRequest(void);
unsigned long GetHelpRequestCount(void);

/* The resolved path of the running program in a new heap block (free it
   with free), or NULL when it cannot be found. */
char *GetProgramPath(void);
/* The program name that GetProgramPath falls back to when the system
   cannot tell the executable's path. */
void SetProgramName(const char *argv0);

VORLA_END_C

#endif
