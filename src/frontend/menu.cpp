/*
 * menu.cpp: the main window's menu bar "MainMenu" and accelerator table
 * "MAIN_ACCELERATOR", the window procedure that dispatches menu commands
 * by id, and the menu's busy state (grayed items, Run turned into Halt,
 * the wait cursor). Of the commands, Quit, Run, Step, the Halt commands,
 * About, Help and the Window menu's Clear Dialog Window act; the file
 * dialogs, the editor, paste, completion, the option dialogs, the
 * managers and the module popup are not wired yet and do nothing.
 */
#include "menu.h"

#include <stdio.h>

#include "commline.h"
#include "evaluatn.h"
#include "filecom.h"
#include "diag_win.h"
#include "dialog1.h"
#include "engine.h"
#include "router.h"
#include "status.h"
#include "winmain.h"

namespace {

struct MenuLine {
  UINT id;  // 0: a separator
  const char *text;
  UINT flags;
};

const MenuLine FileMenu[] = {
    {IDM_LOAD, "&Load Constructs...\tCtrl+L", MF_ENABLED},
    {IDM_LOAD_BATCH, "Load &Batch...", MF_ENABLED},
    {IDM_LOAD_BINARY, "Load B&inary Image...", MF_ENABLED},
    {IDM_DRIBBLE, "Turn Dribble On...", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_SAVE_BINARY, "Save Binary...", MF_ENABLED},
    {IDM_EDITOR, "&Editor...\tCtrl+E", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_QUIT, "&Quit VORLA\tCtrl+Q", MF_ENABLED},
};
const MenuLine EditMenu[] = {
    {IDM_PASTE, "&Paste\tCtrl+V", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_COMPLETE, "&Complete...\tCtrl+J", MF_ENABLED},
};
const MenuLine ExecutionMenu[] = {
    {IDM_RESET, "R&eset\tCtrl+U", MF_ENABLED},
    {IDM_RUN, "&Run\tCtrl+R", MF_ENABLED},
    {IDM_STEP, "&Step\tCtrl+T", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_WATCH, "&Watch...\tCtrl+W", MF_ENABLED},
    {IDM_OPTIONS, "&Options...", MF_ENABLED},
    {IDM_PREFERENCES, "&Preferences...", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_CLEAR, "&Clear VORLA", MF_ENABLED},
};
const MenuLine BrowseMenu[] = {
    {0, NULL, MF_SEPARATOR},
    {122, "Def&rule Manager...", MF_GRAYED},
    {123, "Def&facts Manager...", MF_GRAYED},
    {124, "Def&template Manager...", MF_GRAYED},
    {125, "Def&function Manager ...", MF_GRAYED},
    {130, "Defg&lobal Manager ...", MF_GRAYED},
    {126, "Def&generic Manager...", MF_GRAYED},
    {127, "Def&class Manager...", MF_GRAYED},
    {128, "Def&instances Manager...", MF_GRAYED},
    {129, "&Agenda Manager...", MF_GRAYED},
};
const MenuLine WindowMenu[] = {
    {IDM_FACTS_WINDOW, "&Facts Window", MF_GRAYED},
    {IDM_AGENDA_WINDOW, "&Agenda Window", MF_GRAYED},
    {IDM_INSTANCES_WINDOW, "&Instances Window", MF_GRAYED},
    {IDM_GLOBALS_WINDOW, "&Globals Window", MF_GRAYED},
    {IDM_FOCUS_WINDOW, "&Focus Window", MF_GRAYED},
    {0, NULL, MF_SEPARATOR},
    {IDM_ALL_WINDOWS, "&All Above", MF_ENABLED},
    {IDM_NO_WINDOWS, "&None", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_CLEAR_DIALOG, "&Clear Dialog Window", MF_ENABLED},
};
const MenuLine HelpMenu[] = {
    {IDM_ABOUT, "&About VORLA 6.04", MF_ENABLED},
    {IDM_HELP, "&VORLA Help", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_COMPLETE, "&Command Complete...\tCtrl+J", MF_ENABLED},
};

template <size_t N>
HMENU Popup(const MenuLine (&lines)[N]) {
  HMENU popup = CreatePopupMenu();
  for (const MenuLine &line : lines) {
    if (line.flags & MF_SEPARATOR) AppendMenu(popup, MF_SEPARATOR, 0, NULL);
    else AppendMenu(popup, MF_STRING | line.flags, line.id, line.text);
  }
  return popup;
}

HMENU BuildMainMenu() {
  HMENU bar = CreateMenu();
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(FileMenu)), "&File");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(EditMenu)), "&Edit");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(ExecutionMenu)), "E&xecution");
  HMENU browse = Popup(BrowseMenu);
  HMENU modules = CreatePopupMenu();
  AppendMenu(modules, MF_STRING, IDM_MODULE_FIRST, "Item");
  InsertMenu(browse, 0, MF_BYPOSITION | MF_POPUP, static_cast<UINT>(modules), "&Module");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(browse), "B&rowse");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(WindowMenu)), "&Window");
  // The backspace before the title places the popup at the bar's right end.
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(HelpMenu)), "\b&Help");
  return bar;
}

const ACCEL MainAccelerators[] = {
    {0, 12, IDM_LOAD},
    {0, 19, IDM_SAVE_KEY},
    {0, 5, IDM_EDITOR},
    {0, 17, IDM_QUIT},
    {0, 18, IDM_RUN},
    {0, 20, IDM_STEP},
    {0, 23, IDM_WATCH},
    {0, 3, IDM_HALT},
    {FVIRTKEY | FSHIFT | FCONTROL, VK_CANCEL, IDM_HALT_NOW},
    {FNOINVERT, 10, IDM_COMPLETE},
    {0, 21, IDM_RESET},
    {0, 22, IDM_PASTE},
};

// The items grayed while the engine is busy, and those enabled again.
const UINT BusyGrayed[] = {101, 103, 105, 102, 999, 120, 142, 138, 111, 113,
                           116, 122, 123, 124, 125, 126, 130, 127, 128, 129};
const UINT IdleEnabled[] = {101, 103, 105, 102, 999, 142, 111, 113, 116, 138};

// 1 while the menu shows the idle state, 0 while it shows the busy one.
int MenuStateIdle = 0;
// The Halt item the busy menu shows (118 or 119), so that the run
// function, called after every firing and loop turn, searches the menu
// only when Shift changes.
UINT HaltShown = 0;

void HaltNow() {
  SetHaltExecution(TRUE);
  CloseAllBatchSources();
  // Keys typed for the halted work are dropped with it.
  DiscardTypeAhead();
}

}  // namespace

extern "C" {

void RegisterMenuResources(void) {
  RegisterMenuResource("MainMenu", BuildMainMenu);
  RegisterDialogResources();
  RegisterAcceleratorResource("MAIN_ACCELERATOR", MainAccelerators,
                              static_cast<int>(sizeof(MainAccelerators) / sizeof(MainAccelerators[0])));
}

LRESULT DIALOGWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return DOWINDOWMESSAGE(hwnd, message, wParam, lParam);
  UINT id = static_cast<UINT>(wParam);
  if (((id >= 101) && (id <= 106)) || (id == IDM_PASTE) || (id == IDM_QUIT)) DoFileChoice(hwnd, id);
  else if ((id >= 111) && (id <= 119)) DoExecutionChoice(hwnd, id);
  else if ((id >= 131) && (id <= 140)) DoWindowChoice(hwnd, id);
  else if ((id >= 141) && (id <= 143)) DoHelpChoice(hwnd, id);
  return 0;
}

void DoFileChoice(HWND, UINT id) {
  if (id == IDM_QUIT) QuitCommand();
}

void DoExecutionChoice(HWND, UINT id) {
  switch (id) {
    case IDM_RUN:
      PrintVORLA(WVORLA, "(run)\n");
      SetCommandString("(run)\n");
      break;
    case IDM_STEP: {
      char command[32];
      snprintf(command, sizeof(command), "(run %3d)\n", rulestep);
      PrintVORLA(WVORLA, command);
      SetCommandString(command);
      break;
    }
    case IDM_HALT:
      // Without Shift a run stops after the rule that is firing.
      if (!ShiftKeyDown && (ExecutingRule != NULL)) HaltRules = TRUE;
      else HaltNow();
      break;
    case IDM_HALT_NOW:
      HaltNow();
      break;
    default:
      break;
  }
}

void DoHelpChoice(HWND hwnd, UINT id) {
  if (id == IDM_ABOUT) DialogBox(hInst, "AboutBox", hwnd, ABOUTDLG);
  else if (id == IDM_HELP) WinHelp(hwnd, WIN_HELP_FILE, HELP_CONTENTS, NULL);
}

void QuitCommand(void) {
  PrintVORLA(WVORLA, "(exit)\n");
  ShutDownFrontEnd();
  SetCommandString("(exit)\n");
  ExitVORLA(0);
}

void UpdateMenu(void) {
  bool busy = (EvaluatingTopLevelCommand == TRUE) || (BatchActive() == TRUE);
  // Most calls change nothing: the menu is looked up only for a change.
  if (busy ? ((MenuStateIdle == 0) && ((HaltShown == IDM_HALT_NOW) == (ShiftKeyDown != 0)))
           : (MenuStateIdle == 1))
    return;
  HWND hwnd = WinDialog.hwnd;
  HMENU menu = GetMenu(hwnd);
  if (menu == 0) return;
  if (busy) {
    if (MenuStateIdle == 1) {
      MenuStateIdle = 0;
      for (UINT id : BusyGrayed) EnableMenuItem(menu, id, MF_GRAYED);
      if (DeleteMenu(menu, IDM_RUN, MF_BYCOMMAND)) {
        InsertMenu(menu, IDM_STEP, MF_STRING, IDM_HALT, "&Halt \tCtrl+C");
        HaltShown = IDM_HALT;
      }
      DrawMenuBar(hwnd);
      StartWaitCursor();
    } else if (ShiftKeyDown && (HaltShown == IDM_HALT) && DeleteMenu(menu, IDM_HALT, MF_BYCOMMAND)) {
      InsertMenu(menu, IDM_STEP, MF_STRING, IDM_HALT_NOW, "&Halt Now!!\tCtrl+Shift+C");
      HaltShown = IDM_HALT_NOW;
      DrawMenuBar(hwnd);
    } else if (!ShiftKeyDown && (HaltShown == IDM_HALT_NOW) && DeleteMenu(menu, IDM_HALT_NOW, MF_BYCOMMAND)) {
      InsertMenu(menu, IDM_STEP, MF_STRING, IDM_HALT, "&Halt");
      HaltShown = IDM_HALT;
      DrawMenuBar(hwnd);
    }
    return;
  }
  if (MenuStateIdle == 0) {
    MenuStateIdle = 1;
    UpdateCursor(1);
    for (UINT id : IdleEnabled) EnableMenuItem(menu, id, MF_ENABLED);
    if (DeleteMenu(menu, IDM_HALT, MF_BYCOMMAND) || DeleteMenu(menu, IDM_HALT_NOW, MF_BYCOMMAND))
      InsertMenu(menu, IDM_STEP, MF_STRING, IDM_RUN, "&Run\tCtrl+R");
    HaltShown = 0;
    DrawMenuBar(hwnd);
    StopWaitCursor();
  }
}

void UpdateModuleMenu(HMENU) {}

}  // extern "C"
