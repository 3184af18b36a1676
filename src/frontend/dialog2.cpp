/*
 * dialog2.cpp: the list dialog template "List_Manager", the setters of its
 * button states, and the completion list that command completion opens
 * when several symbols match the word being typed.
 */
#include "dialog2.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "menu.h"
#include "symbol.h"
#include "winmain.h"

namespace {

// The labels are defaults that a dialog procedure may replace, as COMMANDCOMPLETE does. The list
// carries LBS_SORT, so entries need not appear in the order they were added.
const DLGITEMTEMPLATE ListManagerItems[] = {
    {CONTROL_STATIC, IDC_LIST_TITLE, "", 12, 8, 376, 22, SS_CENTER},
    {CONTROL_LISTBOX, IDC_LIST, "", 12, 34, 250, 250, LBS_SORT},
    {CONTROL_BUTTON, IDC_REMOVE, "&Remove", 276, 34, 140, 28, 0},
    {CONTROL_BUTTON, IDC_REFRESH, "Refresh", 276, 66, 140, 28, 0},
    {CONTROL_BUTTON, IDC_MATCHES, "&Matches", 276, 98, 140, 28, 0},
    {CONTROL_BUTTON, IDC_PPRINT, "&Pprint", 276, 130, 140, 28, 0},
    {CONTROL_BUTTON, IDC_HANDLERS, "Msg. Handlers...", 276, 162, 140, 28, 0},
    {CONTROL_CHECKBOX, IDC_WATCH, "&Watch", 276, 196, 170, 22, 0},
    {CONTROL_CHECKBOX, IDC_WATCH_ACTIVATION, "Watch &Activation", 276, 220, 170, 22, 0},
    {CONTROL_CHECKBOX, IDC_WATCH_SLOTS, "Watch &Slot Changes", 276, 244, 170, 22, 0},
    {CONTROL_DEFPUSHBUTTON, IDC_DONE, "&Done", 276, 292, 140, 28, 0},
};
const DLGTEMPLATE ListManager = {"List Manager", 460, 332, sizeof(ListManagerItems) / sizeof(ListManagerItems[0]),
                                 ListManagerItems};

// The word being completed, for the caption and the lifetime of the list.
void CopySelection(HWND dialog) {
  // The text is freed here once it has been handed on. A missing entry becomes the empty string,
  // the same value Cancel leaves behind.
  char *text = ListGetText(dialog, IDC_LIST, ListGetCurSel(dialog, IDC_LIST));
  SetCompleteString((text != NULL) ? text : "");
  free(text);
}

}  // namespace

extern "C" {

// The template is private to this file, so RegisterDialogResources calls this to have it
// registered with the others.
void RegisterListDialogResources(void) { RegisterDialogResource("List_Manager", &ListManager); }

// Hiding leaves the enabled state untouched; 0 and 1 double as the flag for EnableDlgItem.
void HandleButton(HWND dialog, int id, int state) {
  if (state == -1) {
    ShowDlgItem(dialog, id, FALSE);
  } else if ((state == 0) || (state == 1)) {
    ShowDlgItem(dialog, id, TRUE);
    EnableDlgItem(dialog, id, state);
  }
}

void HandleCkBox(HWND dialog, int id, int state) {
  switch (state) {
    case -1:
      ShowDlgItem(dialog, id, FALSE);
      break;
    case 0:
    case 1:
      ShowDlgItem(dialog, id, TRUE);
      // Enabled explicitly, since an earlier state 2 may have disabled the box.
      EnableDlgItem(dialog, id, TRUE);
      CheckDlgButton(dialog, id, static_cast<UINT>(state));
      break;
    case 2:
      ShowDlgItem(dialog, id, TRUE);
      EnableDlgItem(dialog, id, FALSE);
      CheckDlgButton(dialog, id, 0);
      break;
    default:
      break;
  }
}

// State 2 has a meaning only for the three watch boxes; for a push button it changes nothing.
void ShowButtons(HWND dialog, int remove, int refresh, int matches, int pprint, int handlers, int watch,
                 int watchActivation, int watchSlots, int done) {
  HandleButton(dialog, IDC_REMOVE, remove);
  HandleButton(dialog, IDC_REFRESH, refresh);
  HandleButton(dialog, IDC_MATCHES, matches);
  HandleButton(dialog, IDC_PPRINT, pprint);
  HandleButton(dialog, IDC_HANDLERS, handlers);
  HandleCkBox(dialog, IDC_WATCH, watch);
  HandleCkBox(dialog, IDC_WATCH_ACTIVATION, watchActivation);
  HandleCkBox(dialog, IDC_WATCH_SLOTS, watchSlots);
  HandleButton(dialog, IDC_DONE, done);
}

// On WM_INITDIALOG lParam points to a completionRequest; on WM_COMMAND it carries the list's
// notification code. The dialog ends with 1 after a choice, left in the complete string, or 2
// after Cancel.
int COMMANDCOMPLETE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Cleared first, so that no text from an earlier completion remains.
    SetCompleteString("");
    const struct completionRequest *request = reinterpret_cast<const struct completionRequest *>(lParam);
    const char *word = (request != NULL) ? request->word : NULL;
    StartWaitCursor();
    int count = 0;
    for (struct symbolMatch *m = (request != NULL) ? request->matches : NULL; m != NULL; m = m->next) {
      ListAddString(dialog, IDC_LIST, ValueToString(m->match), 0);
      count++;
      WinRunEvent();
    }
    StopWaitCursor();
    // Preselects the first entry, so OK works without a click.
    ListSetCurSel(dialog, IDC_LIST, 0);
    std::string caption = std::string("Command Completion for \"") + ((word != NULL) ? word : "") + "\" - ";
    char number[32];
    // The count is padded to four places: 12 gives "  12 Items".
    snprintf(number, sizeof(number), "%4d Items", count);
    SetWindowText(dialog, (caption + number).c_str());
    // Only Remove, Pprint and Done stay visible, relabelled below as Help, Cancel and OK. Their
    // ids do not change, so the commands are still tested under the old names.
    ShowButtons(dialog, 1, -1, -1, 1, -1, -1, -1, -1, 1);
    SetDlgItemText(dialog, IDC_DONE, "&OK");
    SetDlgItemText(dialog, IDC_PPRINT, "&Cancel");
    SetDlgItemText(dialog, IDC_REMOVE, "&Help");
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  if (((id == IDC_LIST) && (lParam == LBN_DBLCLK)) || (id == IDC_DONE)) {
    // With nothing selected the command is swallowed and the dialog stays open.
    if (ListGetCurSel(dialog, IDC_LIST) == LB_ERR) return TRUE;
    CopySelection(dialog);
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (id == IDC_REMOVE) {
    if (ListGetCurSel(dialog, IDC_LIST) == LB_ERR) return TRUE;
    // The complete string doubles as the help keyword, and the dialog stays open afterwards.
    CopySelection(dialog);
    WinHelp(dialog, WIN_HELP_FILE, HELP_KEY, GetCompleteString());
    return TRUE;
  }
  if ((id == IDC_PPRINT) || (id == IDCANCEL)) {
    // Also removes a keyword that Help may have stored.
    SetCompleteString("");
    EndDialog(dialog, 2);
    return TRUE;
  }
  // Other list notifications, such as a single click, count as handled.
  return (id == IDC_LIST) ? TRUE : FALSE;
}

}  // extern "C"
