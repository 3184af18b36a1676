/*
 * status.h: the five status windows (facts, agenda, instances, globals,
 * focus stack) and the Window menu.
 */
#ifndef VORLA_STATUS_H
#define VORLA_STATUS_H

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

LRESULT STATUSWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateStatus(void);
void EnableStatusWindows(void);
void DoWindowChoice(HWND hwnd, UINT id);
/* Hides the five windows (the front end's end). */
void HideStatusWindows(void);

VORLA_END_C

#endif
