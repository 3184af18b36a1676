/*
 * dialog2.h: the list dialogs: the template "List_Manager" shared by the
 * construct managers and the completion list, its button-state setters,
 * and the completion list.
 */
#ifndef VORLA_DIALOG2_H
#define VORLA_DIALOG2_H

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

#define IDC_LIST_TITLE 500
#define IDC_LIST 209
#define IDC_REMOVE 341
#define IDC_REFRESH 342
#define IDC_MATCHES 343
#define IDC_PPRINT 344
#define IDC_HANDLERS 345
#define IDC_DONE 346
#define IDC_WATCH 347
#define IDC_WATCH_ACTIVATION 348
#define IDC_WATCH_SLOTS 349

/* Registers "List_Manager". */
void RegisterListDialogResources(void);
/* Push buttons: 1 enables, 0 disables, -1 hides, other values leave the
   button alone. */
void HandleButton(HWND dialog, int id, int state);
/* Checkboxes: -1 hides, 0 shows enabled and unchecked, 1 enabled and
   checked, 2 disabled and unchecked, other values leave it alone. */
void HandleCkBox(HWND dialog, int id, int state);
void ShowButtons(HWND dialog, int remove, int refresh, int matches, int pprint, int handlers, int watch,
                 int watchActivation, int watchSlots, int done);
/* The completion list; the parameter is the word being completed. */
int COMMANDCOMPLETE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

VORLA_END_C

#endif
