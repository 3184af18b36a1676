/*
 * dialog1.cpp: the option dialogs, the persona confirmation box and the
 * About box. Every checkbox here is a plain one: the procedure toggles it
 * when it is clicked. OK applies what the dialog shows, Cancel changes
 * nothing; both end the dialog with 1 (the persona box excepted).
 */
#include "dialog1.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "agenda.h"
#include "bmathfun.h"
#include "constrnt.h"
#include "crstrtgy.h"
#include "dialog2.h"
#include "exprnpsr.h"
#include "factmngr.h"
#include "globlcom.h"
#include "incrrset.h"
#include "watch.h"
#include "winmain.h"

namespace {

// An id of -1 marks items no procedure asks about. Only OK has an id that ABOUTDLG answers to.
const DLGITEMTEMPLATE AboutItems[] = {
    {CONTROL_ICON, -1, "Vorla_Icon", 16, 16, 32, 32, 0},
    {CONTROL_STATIC, -1, "Fuzzy VORLA", 64, 14, 240, 20, 0},
    {CONTROL_STATIC, -1, "Version 6.04B", 64, 36, 240, 20, 0},
    {CONTROL_STATIC, -1, "Released 04/01/2000", 64, 58, 240, 20, 0},
    {CONTROL_STATIC, -1, "A rule-based expert-system shell", 16, 90, 300, 20, 0},
    {CONTROL_STATIC, -1, "with fuzzy logic and certainty factors.", 16, 110, 300, 20, 0},
    {CONTROL_DEFPUSHBUTTON, IDOK, "&OK", 128, 144, 72, 28, 0},
};
const DLGTEMPLATE AboutBox = {"About VORLA", 328, 188, sizeof(AboutItems) / sizeof(AboutItems[0]), AboutItems};

// Both drop-down lists carry LBS_SORT, so an entry's position is not its setting code: Depth is
// code 0, yet sorts after Breadth and Complexity. EXECDLG therefore goes through the entry texts
// in both directions.
const DLGITEMTEMPLATE ExecItems[] = {
    {CONTROL_STATIC, -1, "&Salience Evaluation:", 12, 12, 164, 24, 0},
    {CONTROL_COMBOBOX, IDC_SALIENCE, "", 180, 12, 170, 24, LBS_SORT},
    {CONTROL_STATIC, -1, "S&trategy:", 12, 44, 164, 24, 0},
    {CONTROL_COMBOBOX, IDC_STRATEGY, "", 180, 44, 170, 24, LBS_SORT},
    {CONTROL_CHECKBOX, IDC_STATIC_CHECKING, "&Static Constraint Checking", 12, 80, 330, 22, 0},
    {CONTROL_CHECKBOX, IDC_DYNAMIC_CHECKING, "&Dynamic Constraint Checking", 12, 104, 330, 22, 0},
    {CONTROL_CHECKBOX, IDC_RESET_GLOBALS, "Reset &Global Variables", 12, 128, 330, 22, 0},
    {CONTROL_CHECKBOX, IDC_SEQUENCE_OPERATOR, "Sequence &Expansion Operator Recognition", 12, 152, 330, 22, 0},
    {CONTROL_CHECKBOX, IDC_INCREMENTAL_RESET, "&Incremental Reset", 12, 176, 330, 22, 0},
    {CONTROL_CHECKBOX, IDC_AUTO_FLOAT, "&Auto-Float Dividend", 12, 200, 330, 22, 0},
    {CONTROL_CHECKBOX, IDC_FACT_DUPLICATION, "&Fact Duplication", 12, 224, 330, 22, 0},
    {CONTROL_BUTTON, IDCANCEL, "&Cancel", 96, 260, 80, 28, 0},
    {CONTROL_DEFPUSHBUTTON, IDOK, "&OK", 188, 260, 80, 28, 0},
};
const DLGTEMPLATE ExecOption = {"Execution Options", 360, 300, sizeof(ExecItems) / sizeof(ExecItems[0]),
                                ExecItems};

// The "1" in the edit field is only a placeholder: OPTIONDLGPROC overwrites it with rulestep when
// the dialog opens.
const DLGITEMTEMPLATE OptionItems[] = {
    {CONTROL_CHECKBOX, IDC_KIB_WARNINGS, "&Enable Professor Kib Warnings", 12, 12, 300, 22, 0},
    {CONTROL_CHECKBOX, IDC_COMPLETION_DIALOG, "&Command Completion Dialog", 12, 38, 300, 22, 0},
    {CONTROL_STATIC, -1, "&Step Rule Firing Increment:", 12, 70, 210, 24, 0},
    {CONTROL_EDIT, IDC_STEP_INCREMENT, "1", 228, 70, 60, 24, 0},
    {CONTROL_BUTTON, IDCANCEL, "&Cancel", 60, 110, 80, 28, 0},
    {CONTROL_DEFPUSHBUTTON, IDOK, "&OK", 160, 110, 80, 28, 0},
};
const DLGTEMPLATE OptionDlg = {"Preferences", 310, 150, sizeof(OptionItems) / sizeof(OptionItems[0]),
                               OptionItems};

// The watch items by box, 311 to 324.
const char *const WatchNames[] = {"compilations", "facts",    "instances",        "rules",
                                  "generic-functions", "messages", "deffunctions", "statistics",
                                  "globals",      "slots",    "activations",      "methods",
                                  "message-handlers", "focus"};
// The order OK sets them in.
const char *const WatchSetOrder[] = {"compilations", "statistics", "facts",       "instances",  "slots",
                                     "messages",     "message-handlers", "deffunctions", "rules",
                                     "activations",  "focus",      "generic-functions", "methods", "globals"};

// Box ids and WatchNames must stay in step, since WATCHDLGPROC uses id minus 311 as the index: box
// 318 gives index 7, "statistics". Moving or adding a box means changing the names, the id range
// and the count of 14 together.
const DLGITEMTEMPLATE WatchItems[] = {
    {CONTROL_CHECKBOX, 311, "C&ompilations", 12, 12, 170, 22, 0},
    {CONTROL_CHECKBOX, 312, "&Facts", 12, 36, 170, 22, 0},
    {CONTROL_CHECKBOX, 313, "&Instances", 12, 60, 170, 22, 0},
    {CONTROL_CHECKBOX, 314, "&Rules", 12, 84, 170, 22, 0},
    {CONTROL_CHECKBOX, 315, "&Generic Functions", 12, 108, 170, 22, 0},
    {CONTROL_CHECKBOX, 316, "&Messages", 12, 132, 170, 22, 0},
    {CONTROL_CHECKBOX, 317, "&Deffunctions", 12, 156, 170, 22, 0},
    {CONTROL_CHECKBOX, 318, "&Statistics", 190, 12, 170, 22, 0},
    {CONTROL_CHECKBOX, 319, "&Globals", 190, 36, 170, 22, 0},
    {CONTROL_CHECKBOX, 320, "&Slots", 190, 60, 170, 22, 0},
    {CONTROL_CHECKBOX, 321, "A&ctivations", 190, 84, 170, 22, 0},
    {CONTROL_CHECKBOX, 322, "&Methods", 190, 108, 170, 22, 0},
    {CONTROL_CHECKBOX, 323, "Message-&handlers", 190, 132, 170, 22, 0},
    {CONTROL_CHECKBOX, 324, "&Focus", 190, 156, 170, 22, 0},
    {CONTROL_STATIC, -1, "", 12, 186, 338, 2, SS_ETCHEDHORZ},
    {CONTROL_BUTTON, IDC_WATCH_ALL, "&All", 12, 196, 76, 28, 0},
    {CONTROL_BUTTON, IDC_WATCH_NONE, "&None", 96, 196, 76, 28, 0},
    {CONTROL_BUTTON, IDCANCEL, "&Cancel", 190, 196, 76, 28, 0},
    {CONTROL_DEFPUSHBUTTON, IDOK, "&OK", 274, 196, 76, 28, 0},
};
const DLGTEMPLATE WatchDlg = {"Watch Options", 362, 236, sizeof(WatchItems) / sizeof(WatchItems[0]), WatchItems};

// The default button is No, which carries IDCANCEL, while Yes carries IDOK. The question text
// starts empty and is filled in by KIBMESSAGE.
const DLGITEMTEMPLATE NoMojoItems[] = {
    {CONTROL_ICON, -1, "Kib_Bitmap", 8, 8, 48, 48, 0},
    {CONTROL_STATIC, IDC_KIB_QUESTION, "", 64, 8, 300, 64, 0},
    {CONTROL_BUTTON, IDOK, "&Yes, Kib", 80, 84, 100, 28, 0},
    {CONTROL_DEFPUSHBUTTON, IDCANCEL, "&No, Kib", 196, 84, 100, 28, 0},
};
const DLGTEMPLATE NoMojo = {"VORLA Message", 376, 124, sizeof(NoMojoItems) / sizeof(NoMojoItems[0]), NoMojoItems};

// The index is the code exchanged with GetStrategy and SetStrategy, so the order must not change:
// LEX is 2, Random is 6.
const char *const StrategyNames[] = {"Depth", "Breadth", "LEX", "MEA", "Complexity", "Simplicity", "Random"};
// The index is the value GetSalienceEvaluation reports; EXECDLG spells out the same mapping when
// it stores the choice.
const char *const SalienceNames[] = {"When Defined", "When Activated", "Every Cycle"};

// The selected entry's text of a drop-down list ("" with none).
std::string SelectedText(HWND dialog, int id) {
  // The text belongs to this function once returned, so it is copied into a string before being
  // freed. Freeing NULL does nothing, so the case without an entry needs no branch.
  char *text = ListGetText(dialog, id, ListGetCurSel(dialog, id));
  std::string out = (text != NULL) ? text : "";
  free(text);
  return out;
}

void ToggleBox(HWND dialog, int id) { SetCheckBox(dialog, id, !IsDlgButtonChecked(dialog, id)); }

// Watch Options: All is off with every box checked, None with none.
int WatchCount = 0;
// Reads WatchCount, so it must be called after the count is brought up to date. The 14 is the
// number of boxes from 311 to 324; with 13 checked, both buttons are enabled.
void AdjustWatchButtons(HWND dialog) {
  EnableDlgItem(dialog, IDC_WATCH_ALL, WatchCount != 14);
  EnableDlgItem(dialog, IDC_WATCH_NONE, WatchCount != 0);
}

}  // namespace

extern "C" {

// Dialogs are opened by these names, as KibWarnings does with "NoMojo", so this has to run before
// the first of them is opened. The templates are constants of static lifetime, so the addresses
// handed over stay valid.
void RegisterDialogResources(void) {
  RegisterDialogResource("AboutBox", &AboutBox);
  RegisterDialogResource("Exec_Option", &ExecOption);
  RegisterDialogResource("OptionDlg", &OptionDlg);
  RegisterDialogResource("WatchDlg", &WatchDlg);
  RegisterDialogResource("NoMojo", &NoMojo);
  RegisterListDialogResources();
}

// The box gets 0 or 1, but the caller gets its own value back unchanged: 5 checks the box and
// returns 5. WATCHDLGPROC uses the result to learn the new state of a box it has just flipped.
int SetCheckBox(HWND dialog, int id, int state) {
  CheckDlgButton(dialog, id, state ? 1 : 0);
  return state;
}

int ABOUTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Opening copies the settings into the controls and OK copies them back. In between only the
// controls change, which is why Cancel has nothing to undo.
int EXECDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetWindowText(dialog, "Execution Options");
    for (const char *name : StrategyNames) ListAddString(dialog, IDC_STRATEGY, name, 0);
    int strategy = GetStrategy();
    // The range test guards the index into StrategyNames. A code outside 0 to 6 selects nothing
    // here, and OK leaves the strategy alone when no entry is selected.
    if ((strategy >= 0) && (strategy <= 6))
      ListSetCurSel(dialog, IDC_STRATEGY, ListFindStringExact(dialog, IDC_STRATEGY, StrategyNames[strategy]));
    for (const char *name : SalienceNames) ListAddString(dialog, IDC_SALIENCE, name, 0);
    int salience = GetSalienceEvaluation();
    if ((salience >= 0) && (salience <= 2))
      ListSetCurSel(dialog, IDC_SALIENCE, ListFindStringExact(dialog, IDC_SALIENCE, SalienceNames[salience]));
    SetCheckBox(dialog, IDC_STATIC_CHECKING, GetStaticConstraintChecking());
    SetCheckBox(dialog, IDC_DYNAMIC_CHECKING, GetDynamicConstraintChecking());
    SetCheckBox(dialog, IDC_RESET_GLOBALS, GetResetGlobals());
    SetCheckBox(dialog, IDC_SEQUENCE_OPERATOR, GetSequenceOperatorRecognition());
    SetCheckBox(dialog, IDC_INCREMENTAL_RESET, GetIncrementalReset());
    SetCheckBox(dialog, IDC_AUTO_FLOAT, GetAutoFloatDividend());
    SetCheckBox(dialog, IDC_FACT_DUPLICATION, GetFactDuplication());
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  // One test covers all seven boxes because their ids run without a gap from 333 to 339. A new box
  // needs an id inside this range, with both ends adjusted if necessary.
  if ((id >= IDC_STATIC_CHECKING) && (id <= IDC_FACT_DUPLICATION)) {
    ToggleBox(dialog, id);
    return TRUE;
  }
  if (id == IDOK) {
    // A list without a selection keeps its setting as it is.
    std::string salience = SelectedText(dialog, IDC_SALIENCE);
    // Any text other than the first two names counts as "Every Cycle", code 2.
    if (!salience.empty())
      SetSalienceEvaluation((salience == "When Defined") ? 0 : (salience == "When Activated") ? 1 : 2);
    std::string strategy = SelectedText(dialog, IDC_STRATEGY);
    if (!strategy.empty()) {
      // Starts at the code for Random, and the loop compares only the six names before it. "MEA"
      // matches at index 3 and gives 3; "Random" matches none and stays 6.
      int code = 6;
      for (int i = 0; i < 6; i++) {
        if (strategy == StrategyNames[i]) code = i;
      }
      SetStrategy(code);
    }
    SetStaticConstraintChecking(IsDlgButtonChecked(dialog, IDC_STATIC_CHECKING));
    SetDynamicConstraintChecking(IsDlgButtonChecked(dialog, IDC_DYNAMIC_CHECKING));
    SetAutoFloatDividend(IsDlgButtonChecked(dialog, IDC_AUTO_FLOAT));
    SetResetGlobals(IsDlgButtonChecked(dialog, IDC_RESET_GLOBALS));
    SetFactDuplication(IsDlgButtonChecked(dialog, IDC_FACT_DUPLICATION));
    SetIncrementalReset(IsDlgButtonChecked(dialog, IDC_INCREMENTAL_RESET));
    SetSequenceOperatorRecognition(IsDlgButtonChecked(dialog, IDC_SEQUENCE_OPERATOR));
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

// OK checks the step increment before storing anything, so a rejected number leaves rulestep,
// warnings and Complete all as they were.
int OPTIONDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetCheckBox(dialog, IDC_KIB_WARNINGS, warnings);
    SetCheckBox(dialog, IDC_COMPLETION_DIALOG, Complete);
    // Three characters are enough for the largest accepted value, 999, and fit the four-byte
    // buffer used on OK.
    LimitDlgItemText(dialog, IDC_STEP_INCREMENT, 3);
    char text[16];
    snprintf(text, sizeof(text), "%d", rulestep);
    SetDlgItemText(dialog, IDC_STEP_INCREMENT, text);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  if ((id == IDC_KIB_WARNINGS) || (id == IDC_COMPLETION_DIALOG)) {
    ToggleBox(dialog, id);
    return TRUE;
  }
  if (id == IDOK) {
    // The field holds at most three characters.
    char text[4];
    GetDlgItemText(dialog, IDC_STEP_INCREMENT, text, sizeof(text));
    // The second, larger read detects text that is too long. "1000" would be cut to "100" in the
    // short buffer and look valid, but here its length is 4 and it is refused.
    char edited[8];
    GetDlgItemText(dialog, IDC_STEP_INCREMENT, edited, sizeof(edited));
    bool valid = (text[0] != '\0') && (strlen(edited) <= 3);
    int value = 0;
    // Only digits pass, so a sign, a blank or a letter makes the entry invalid. "042" builds 0, 4,
    // 42 and is accepted as 42; with at most three digits the value cannot overflow.
    for (const char *c = text; valid && (*c != '\0'); c++) {
      if ((*c < '0') || (*c > '9')) valid = false;
      else value = value * 10 + (*c - '0');
    }
    // Empty text, a non-digit and zero all end here. The field goes back to the current rulestep
    // and the dialog stays open, with the two checkboxes still as the user left them.
    if (!valid || (value < 1) || (value > 999)) {
      char current[16];
      snprintf(current, sizeof(current), "%d", rulestep);
      SetDlgItemText(dialog, IDC_STEP_INCREMENT, current);
      MessageBeep(0);
      MessageBox(dialog, "Must be between 1 and 999 inclusive", "Step Rule Firing Increment", MB_ICONHAND);
      return TRUE;
    }
    rulestep = value;
    warnings = IsDlgButtonChecked(dialog, IDC_KIB_WARNINGS) ? 1 : 0;
    Complete = IsDlgButtonChecked(dialog, IDC_COMPLETION_DIALOG) ? 1 : 0;
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

int WATCHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // The count outlives the dialog, so it must start again from zero at each opening.
    WatchCount = 0;
    for (int id = IDC_WATCH_FIRST; id <= IDC_WATCH_LAST; id++) {
      // Comparing with 1 yields exactly 0 or 1, which can be added to the count; any other answer
      // from GetWatchItem counts as off.
      int on = (GetWatchItem(WatchNames[id - IDC_WATCH_FIRST]) == 1);
      SetCheckBox(dialog, id, on);
      WatchCount += on;
    }
    AdjustWatchButtons(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  if ((id >= IDC_WATCH_FIRST) && (id <= IDC_WATCH_LAST)) {
    // The box is flipped and its new state decides the step. Checking the last open box takes the
    // count from 13 to 14, and All is then disabled.
    WatchCount += SetCheckBox(dialog, id, !IsDlgButtonChecked(dialog, id)) ? 1 : -1;
    AdjustWatchButtons(dialog);
    return TRUE;
  }
  if ((id == IDC_WATCH_ALL) || (id == IDC_WATCH_NONE)) {
    int on = (id == IDC_WATCH_ALL);
    for (int box = IDC_WATCH_FIRST; box <= IDC_WATCH_LAST; box++) SetCheckBox(dialog, box, on);
    // Set outright instead of counted, because some boxes may already have been in the wanted
    // state.
    WatchCount = on ? 14 : 0;
    AdjustWatchButtons(dialog);
    return TRUE;
  }
  if (id == IDOK) {
    for (const char *name : WatchSetOrder) {
      // Finds the box that belongs to the name: "statistics" is second in WatchSetOrder but is box
      // 318. The search stops only at a match, so every name in WatchSetOrder must also be in
      // WatchNames.
      int box = IDC_WATCH_FIRST;
      while (strcmp(WatchNames[box - IDC_WATCH_FIRST], name) != 0) box++;
      SetWatchItem(name, IsDlgButtonChecked(dialog, box) ? 1 : 0, NULL);
    }
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

// On WM_INITDIALOG lParam carries the question that KibWarnings passed in. The dialog ends with
// the id of the pressed button, so the caller can tell Yes (IDOK) from No (IDCANCEL).
int KIBMESSAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetDlgItemText(dialog, IDC_KIB_QUESTION, reinterpret_cast<const char *>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if ((wParam == IDOK) || (wParam == IDCANCEL)) {
    EndDialog(dialog, static_cast<int>(wParam));
    return TRUE;
  }
  return FALSE;
}

// With warnings off, no dialog opens and the answer is TRUE at once. Otherwise only IDOK counts as
// consent; any other result is FALSE. The dialog is modal, so the question text need only live
// until this call returns.
int KibWarnings(const char *question) {
  if (!warnings) return TRUE;
  return (DialogBoxParam(hInst, "NoMojo", WinDialog.hwnd, KIBMESSAGE, reinterpret_cast<LPARAM>(question)) == IDOK)
             ? TRUE
             : FALSE;
}

}  // extern "C"
