/*
 * dialog1.h: the option dialogs, the persona confirmation box and the
 * About box.
 */
#ifndef VORLA_DIALOG1_H
#define VORLA_DIALOG1_H

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

/* Registers the dialog templates. */
void RegisterDialogResources(void);
int ABOUTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

VORLA_END_C

#endif
