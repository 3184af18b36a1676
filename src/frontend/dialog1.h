/*
 * dialog1.h: the option dialogs (execution options, watch items,
 * preferences), the persona confirmation box and the About box.
 */
#ifndef VORLA_DIALOG1_H
#define VORLA_DIALOG1_H

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

/* Control ids of the dialogs. */
#define IDC_SALIENCE 331
#define IDC_STRATEGY 332
#define IDC_STATIC_CHECKING 333
#define IDC_DYNAMIC_CHECKING 334
#define IDC_RESET_GLOBALS 335
#define IDC_SEQUENCE_OPERATOR 336
#define IDC_INCREMENTAL_RESET 337
#define IDC_AUTO_FLOAT 338
#define IDC_FACT_DUPLICATION 339
#define IDC_KIB_WARNINGS 301
#define IDC_STEP_INCREMENT 302
#define IDC_COMPLETION_DIALOG 304
#define IDC_WATCH_FIRST 311
#define IDC_WATCH_LAST 324
#define IDC_WATCH_ALL 325
#define IDC_WATCH_NONE 326
#define IDC_KIB_QUESTION 302

/* Registers the dialog templates. */
void RegisterDialogResources(void);
int ABOUTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int EXECDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int OPTIONDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int WATCHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int KIBMESSAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Asks the question in the persona box when warnings are on; TRUE to go
   ahead. */
int KibWarnings(const char *question);
/* Checks or unchecks a box; answers the state given. */
int SetCheckBox(HWND dialog, int id, int state);

VORLA_END_C

#endif
