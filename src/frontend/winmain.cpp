/*
 * winmain.cpp: the window program's entry point and its hooks into the
 * kernel. It owns the window classes, the main and status windows'
 * creation, the event function that pumps one message whenever the
 * command loop waits, the periodic and run function that empties the
 * queue while the kernel works, the cursor states with the wait
 * animation, the out-of-memory reactions, the front end's settings, its
 * language functions, and the one shut-down of the front end on every
 * way out of the program.
 */
#include "winmain.h"

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "argacces.h"
#include "commline.h"
#include "diag_win.h"
#include "engine.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "frontend.h"
#include "memory.h"
#include "menu.h"
#include "router.h"
#include "ruledef.h"
#include "status.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"
#include "vorladde.h"

extern "C" {

struct windowInfo WinDialog, WinFact, WinInst, WinGlobal, WinAgenda, WinFocus;
HCURSOR ARROW = 0, QUERY = 0, NowCursor = 0;
HCURSOR WAIT[WAIT_FRAMES];
HINSTANCE hInst = 0;
HACCEL hAccTable = 0;
int rulestep = 1;
int warnings = 1;
int Complete = 1;
int ApplicationFocus = 0;

/* The text help file's path, shared with the help functions (which may
   define it themselves). */
__attribute__((weak)) char *help_file = NULL;

}  // extern "C"

namespace {

// The frame of the wait animation, and whether the low-memory warning may
// still be given.
int WaitFrame = 0;
bool LowMemoryWarningPending = true;
// Free memory under which the event function warns once.
const long LowMemoryThreshold = 30720;

bool ShutDownDone = false;
void (*ExitHook)(void) = NULL;

// While the engine works, the status windows (after rule firings) and
// the menu (between the keys of a long paste) are brought up to date at
// most this often: a redraw for every firing or key would cost far more
// than the work itself.
const std::chrono::milliseconds RefreshInterval(33);
std::chrono::steady_clock::time_point LastRefresh;

bool RefreshDue() {
  auto now = std::chrono::steady_clock::now();
  if (now - LastRefresh < RefreshInterval) return false;
  LastRefresh = now;
  return true;
}

// The status windows show a state between two firings, never one in the
// middle of a rule's actions, and the state at the end of every run.
void RefreshStatusWhileRunning() {
  if (ExecutingRule == NULL) UpdateStatus();
  else if (!ExecutingRule->executing && RefreshDue()) UpdateStatus();
}

void RefreshStatusAtRunEnd() { UpdateStatus(); }

const char *const PinnedFunctionNames[] = {"set-completion-dialog", "set-kib-warnings", "clear-window"};

int LineHeightOf(HWND hwnd) {
  TEXTMETRIC metrics;
  HDC hdc = GetDC(hwnd);
  GetTextMetrics(hdc, &metrics);
  ReleaseDC(hwnd, hdc);
  return metrics.tmHeight + metrics.tmExternalLeading;
}


// Turns one message over to its window, accelerators first.
void Deliver(MSG *msg) {
  if (!TranslateAccelerator(WinDialog.hwnd, hAccTable, msg)) {
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
}

// The boolean argument of the two setters: only the symbol FALSE is false.
int SettingArgument(const char *functionName, int current, bool *valid) {
  *valid = false;
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) return current;
  DATA_OBJECT argument;
  RtnUnknown(1, &argument);
  *valid = true;
  return ((GetType(argument) == SYMBOL) && (GetValue(argument) == VORLAFalseSymbol)) ? FALSE : TRUE;
}

void CallExitHook() {
  void (*hook)(void) = ExitHook;
  ExitHook = NULL;
  if (hook != NULL) hook();
}

}  // namespace

extern "C" {

int WINMAIN(HINSTANCE instance, HINSTANCE previous, const char *commandLine, int show) {
  int status = StartWindowProgram(instance, previous, commandLine, show);
  if (status != -1) return status;
  CommandLoop();
  return 0;
}

int StartWindowProgram(HINSTANCE instance, HINSTANCE previous, const char *, int show) {
  UINT version = GetVersion();
  if ((version & 0xFF) * 100 + ((version >> 8) & 0xFF) < 310) {
    MessageBeep(0);
    MessageBox(0, "VORLA Needs Windows 3.1 or Higher ", " Version Error", MB_ICONHAND);
    return 1;
  }

  InitializeVORLA();
  RegisterMenuResources();
  hAccTable = LoadAccelerators(instance, "Main_Accelerator");

  if (previous == 0) {
    if (!InitApplication(instance)) return 0;
  }
  // The ring exists before any window can paint or any router print.
  if (!CreateTerminal()) return 0;
  if (!InitInstance(instance, show)) return 0;

  AddRouter("stdin", 20, QueryFunction, PrintFunction, GetCFunction, UngetCFunction, ExitFunction);

  SetEventFunction(WinWaitEvent);
  AddPeriodicFunction("status_wnd", WinRunEvent, 0);
  AddRunFunction("run_function", WinRunEvent, 0);
  AddRunStopFunction("status_wnd", RefreshStatusAtRunEnd, 0);
  SetOutOfMemoryFunction(WinOutOfMemoryFunction);

  for (const char *name : PinnedFunctionNames) IncrementSymbolCount(AddSymbol(name));
  DefineWinFunctions();

  EnableStatusWindows();
  atexit(ReleaseFrontEndAtExit);
  return -1;
}

int InitApplication(HINSTANCE instance) {
  WNDCLASS dialogClass = {CS_VREDRAW | CS_HREDRAW | CS_CLASSDC, DIALOGWNDPROC, instance, "Vorla_Icon",
                          LoadCursor(0, IDC_ARROW), TRUE, "MainMenu", "DialogWClass"};
  if (!RegisterClass(&dialogClass)) return FALSE;
  WNDCLASS statusClass = {CS_VREDRAW | CS_HREDRAW | CS_CLASSDC, STATUSWNDPROC, instance, "Vorla_Icon",
                          0, TRUE, NULL, "StatusWClass"};
  return RegisterClass(&statusClass) ? TRUE : FALSE;
}

char *ProgramHelpPath(const char *programPath) {
  if (programPath == NULL) return NULL;
  const char *slash = strrchr(programPath, '/');
  size_t directory = (slash == NULL) ? 0 : static_cast<size_t>(slash - programPath) + 1;
  size_t length = directory + strlen(TEXT_HELP_NAME);
  char *path = static_cast<char *>(gm2(length + 1));
  if (path == NULL) return NULL;
  memcpy(path, programPath, directory);
  memcpy(path + directory, TEXT_HELP_NAME, strlen(TEXT_HELP_NAME) + 1);
  return path;
}

int InitInstance(HINSTANCE instance, int show) {
  // The main window takes its share of the work area, so that it and the
  // status windows tile what the desktop's panels leave.
  RECT area;
  GetWorkArea(&area);
  int width = area.right - area.left;
  int height = area.bottom - area.top;
  hInst = instance;

  if (help_file != NULL) {
    rm(help_file, strlen(help_file) + 1);
    help_file = NULL;
  }
  char *programPath = GetProgramPath();
  help_file = ProgramHelpPath(programPath);
  free(programPath);

  HWND mainWindow = CreateWindow("DialogWClass", "VORLA 6.0", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                                 area.left, area.top, static_cast<int>(width * 0.66 - 5),
                                 static_cast<int>(height * 0.66 - 5), 0, 0, instance, NULL);
  if (mainWindow == 0) return FALSE;
  WinDialog.hwnd = mainWindow;
  WinDialog.lineHeight = static_cast<int16_t>(LineHeightOf(mainWindow));
  RECT client;
  GetClientRect(mainWindow, &client);
  WinDialog.lines = static_cast<int16_t>(client.bottom / WinDialog.lineHeight - 1);
  WinDialog.position = 0;
  ShowWindow(mainWindow, show);
  // Showing the main window activates it: it takes the keyboard.
  SetFocus(mainWindow);

  struct windowInfo *const status[] = {&WinFact, &WinInst, &WinGlobal, &WinAgenda, &WinFocus};
  for (struct windowInfo *info : status) {
    HWND hwnd = CreateWindow("StatusWClass", (info == &WinFocus) ? "Focus" : "",
                             WS_CAPTION | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL | WS_MAXIMIZEBOX, 0, 0, 0, 0,
                             0, 0, instance, NULL);
    if (hwnd == 0) return FALSE;
    info->hwnd = hwnd;
    info->lineHeight = static_cast<int16_t>(LineHeightOf(hwnd));
    info->lines = 0;
    info->position = 0;
    ShowWindow(hwnd, SW_HIDE);
  }

  SetScrollRange(mainWindow, SB_VERT, WinDialog.lines - 1, WinDialog.lines, FALSE);

  for (int i = 0; i < WAIT_FRAMES; i++) {
    std::string name = "CURSOR" + std::to_string(i);
    WAIT[i] = LoadCursor(instance, name.c_str());
  }
  QUERY = LoadCursor(instance, "VORLA_QUERY");
  ARROW = LoadCursor(0, IDC_ARROW);
  UpdateCursor(1);
  return TRUE;
}

void UpdateCursor(int kind) {
  switch (kind) {
    case 1: NowCursor = ARROW; break;
    case 2: NowCursor = QUERY; break;
    case 3: NowCursor = WAIT[0]; break;
    default: break;
  }
  SetCursor(NowCursor);
}

void StartWaitCursor(void) { SetTimer(WinDialog.hwnd, WAIT_TIMER_ID, WAIT_TIMER_MS, NULL); }

void StopWaitCursor(void) {
  KillTimer(WinDialog.hwnd, WAIT_TIMER_ID);
  UpdateCursor(1);
}

void AnimateWaitCursor(void) {
  WaitFrame++;
  NowCursor = WAIT[WaitFrame];
  if (ApplicationFocus) SetCursor(NowCursor);
  if (WaitFrame > 7) WaitFrame = 0;
}

void ExitToShell(void) {
  MessageBeep(0);
  MessageBox(WinDialog.hwnd, "VORLA is out of memory!!", "-ERROR-", MB_ICONHAND);
  PostMessage(WinDialog.hwnd, WM_COMMAND, IDM_QUIT, 0);
}

int WinWaitEvent(void) {
  // A key typed while the last command ran (or pasted) is taken as if
  // typed now; through a long run of them the windows are brought up to
  // date now and then, and always once they are all taken.
  if ((TypeAheadCount() > 1) && !RefreshDue() && ReplayTypeAhead()) return TRUE;
  UpdateCursor(1);
  UpdateStatus();
  UpdateMenu();
  if (ReplayTypeAhead()) return TRUE;

  MSG msg;
  TerminalAtPrompt = TRUE;
  int got = GetMessage(&msg, 0, 0, 0);
  if (got) Deliver(&msg);
  TerminalAtPrompt = FALSE;
  // The platform has ended (its windows are gone): so does the program.
  if (!got) QuitCommand();

  if ((GlobalCompact(0) < LowMemoryThreshold) && LowMemoryWarningPending) {
    LowMemoryWarningPending = false;
    MessageBeep(0);
    MessageBox(WinDialog.hwnd, "Quit as soon as possible", "VORLA is running out of memory", MB_ICONHAND);
  }
  return TRUE;
}

void WinRunEvent(void) {
  // Between the commands of a long paste the menu is brought up to date
  // as between its keys.
  if ((TypeAheadCount() <= 1) || RefreshDue()) UpdateMenu();
  RefreshStatusWhileRunning();
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    Deliver(&msg);
  }
}

int WinOutOfMemoryFunction(size_t) {
  MessageBeep(0);
  MessageBox(WinDialog.hwnd, "VORLA is out of memory!!", "-WARNING-", MB_ICONHAND);
  return TRUE;
}

void DefineWinFunctions(void) {
  DefineFunction2("clear-window", 'v', PTIF ClearWindowCommand, "ClearDialogWnd", "00");
  DefineFunction2("set-completion-dialog", 'b', PTIF SetCompletionDialogCommand, "SetCompletionDialogCommand",
                  "11");
  DefineFunction2("set-kib-warnings", 'b', PTIF SetKibWarningsCommand, "SetKibWarningsCommand", "11");
  DefineFunction2("winhelp", 'v', PTIF WinHelp2, "WinHelp2", NULL);
}

void ClearWindowCommand(void) { ClearDialogWnd(); }

int SetCompletionDialogCommand(void) {
  bool valid;
  int setting = SettingArgument("set-completion-dialog", Complete, &valid);
  if (!valid) return Complete;
  int previous = Complete;
  Complete = setting;
  return previous;
}

int SetKibWarningsCommand(void) {
  bool valid;
  int setting = SettingArgument("set-kib-warnings", warnings, &valid);
  if (valid) warnings = setting;
  return warnings;
}

void WinHelp2(void) {
  long count = RtnArgCount();
  if (count == 0) {
    WinHelp(WinDialog.hwnd, WIN_HELP_FILE, HELP_CONTENTS, NULL);
  } else if (count == 1) {
    const char *key = RtnLexeme(1);
    if (key == NULL) WinHelp(WinDialog.hwnd, WIN_HELP_FILE, HELP_CONTENTS, NULL);
    else WinHelp(WinDialog.hwnd, WIN_HELP_FILE, HELP_KEY, key);
  } else {
    MessageBeep(0);
  }
}

int FrontEndSystem(const char *) { return 0; }

void UserFunctions(void) {}

void ShutDownFrontEnd(void) {
  if (ShutDownDone) return;
  ShutDownDone = true;
  HWND editor = FindWindow("VorlaEditWClass", NULL);
  if (editor != 0) PostMessage(editor, WM_COMMAND, IDM_QUIT, 0);
  WinHelp(WinDialog.hwnd, WIN_HELP_FILE, HELP_QUIT, NULL);
  HideStatusWindows();
  ShutDownDDE();
  QuitDDE();
}

int FrontEndShutDownDone(void) { return ShutDownDone ? TRUE : FALSE; }

void SetFrontEndExitHook(void (*hook)(void)) { ExitHook = hook; }

void ReleaseFrontEndAtExit(void) {
  CallExitHook();
  ShutDownFrontEnd();
  // The view is gone at exit: the windows are released in the model only.
  SetPlatformView(NULL);
  if (IsWindow(WinDialog.hwnd)) DestroyWindow(WinDialog.hwnd);
  DeleteTerminal();
}

}  // extern "C"
