/*
 * dialog1.cpp: the option dialogs, the persona confirmation box and the
 * About box. The About box is here; the execution options, watch items,
 * preferences and the persona box are not wired yet.
 */
#include "dialog1.h"

namespace {

const DLGITEMTEMPLATE AboutItems[] = {
    {CONTROL_ICON, -1, "Vorla_Icon", 16, 16, 32, 32},
    {CONTROL_STATIC, -1, "Fuzzy VORLA", 64, 14, 240, 20},
    {CONTROL_STATIC, -1, "Version 6.04B", 64, 36, 240, 20},
    {CONTROL_STATIC, -1, "Released 04/01/2000", 64, 58, 240, 20},
    {CONTROL_STATIC, -1, "A rule-based expert-system shell", 16, 90, 300, 20},
    {CONTROL_STATIC, -1, "with fuzzy logic and certainty factors.", 16, 110, 300, 20},
    {CONTROL_DEFPUSHBUTTON, IDOK, "&OK", 128, 144, 72, 28},
};

const DLGTEMPLATE AboutBox = {"About VORLA", 328, 188, sizeof(AboutItems) / sizeof(AboutItems[0]), AboutItems};

}  // namespace

extern "C" {

void RegisterDialogResources(void) { RegisterDialogResource("AboutBox", &AboutBox); }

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

}  // extern "C"
