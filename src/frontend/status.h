/*
 * status.h: the five status windows (facts, agenda, instances, globals,
 * focus stack) and the Window menu.
 */
#ifndef VORLA_STATUS_H
#define VORLA_STATUS_H

#include "setup.h"
#include "winplat.h"

struct windowInfo;

VORLA_BEGIN_C

LRESULT STATUSWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateStatus(void);
void EnableStatusWindows(void);
void DoWindowChoice(HWND hwnd, UINT id);
long CountFacts(void);
long CountInstances(void);
long CountDefglobals(void);
long CountFocus(void);
/* Paints a status window's items from its scroll positions. */
void RedrawScreen(HWND hwnd, HDC hdc);
void UpdateWnd(struct windowInfo *info);
void UpdateStatusWndTitle(HWND hwnd, const char *name);
void ProcessScrollMsg(HWND hwnd, int bar, int code, int thumb);
/* Hides the five windows (the front end's end). */
void HideStatusWindows(void);

VORLA_END_C

#endif
