/*
 * testmode.cpp: the window program's state dump (see testmode.h). The
 * terminal section lists the ring from its oldest line to the current
 * one, so that a transcript can be compared line for line; the screen
 * section lists what the main window's surface shows, row by row.
 */
#include "testmode.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diag_win.h"
#include "winmain.h"
#include "winplat.h"

namespace {

// A text with its control characters written as escapes.
std::string Quoted(const char *text) {
  // Tab, backspace, newline, quote and backslash are escaped; any other byte is copied as it is.
  // Escaping the newline keeps a record on one line of the dump. The text must not be NULL.
  std::string out = "\"";
  for (const char *c = text; *c != '\0'; c++) {
    switch (*c) {
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += *c; break;
    }
  }
  return out + "\"";
}

// Calls itself for each popup with a greater depth, and each level adds two spaces, so the
// indentation shows the nesting.
void DumpMenu(FILE *stream, HMENU menu, int depth) {
  int count = GetMenuItemCount(menu);
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  for (int i = 0; i < count; i++) {
    UINT flags = GetMenuItemFlags(menu, i);
    // A separator is written without text, id or state.
    if (flags & MF_SEPARATOR) {
      fprintf(stream, "%s----\n", indent.c_str());
      continue;
    }
    std::string state = (flags & MF_GRAYED) ? "grayed" : "enabled";
    if (flags & MF_CHECKED) state += " checked";
    // A popup is named by its text alone; only plain items are written with a command id.
    if (flags & MF_POPUP) {
      fprintf(stream, "%spopup %s %s\n", indent.c_str(), Quoted(GetMenuItemText(menu, i)).c_str(), state.c_str());
      DumpMenu(stream, GetSubMenu(menu, i), depth + 1);
    } else {
      fprintf(stream, "%s%d %s %s\n", indent.c_str(), GetMenuItemID(menu, i),
              Quoted(GetMenuItemText(menu, i)).c_str(), state.c_str());
    }
  }
}

void DumpWindow(FILE *stream, HWND hwnd) {
  int vmin, vmax, hmin, hmax;
  GetScrollRange(hwnd, SB_VERT, &vmin, &vmax);
  GetScrollRange(hwnd, SB_HORZ, &hmin, &hmax);
  RECT rect;
  GetWindowRect(hwnd, &rect);
  // Each scroll bar is written as minimum, maximum and position, and the place as left, top, width
  // and height.
  fprintf(stream, "window %d %s %s %s%s vscroll %d %d %d hscroll %d %d %d at %d %d %d %d\n", hwnd,
          GetWindowClassName(hwnd), Quoted(GetWindowTitle(hwnd)).c_str(),
          IsWindowVisible(hwnd) ? "visible" : "hidden", IsIconic(hwnd) ? " iconic" : "", vmin, vmax,
          GetScrollPos(hwnd, SB_VERT), hmin, hmax, GetScrollPos(hwnd, SB_HORZ), rect.left, rect.top,
          rect.right - rect.left, rect.bottom - rect.top);
}

void DumpDialog(FILE *stream, HWND dialog) {
  // Indexed by the control's kind, so the order must follow the CONTROL_ constants up to
  // CONTROL_COMBOBOX; a kind outside that range is written as "other".
  static const char *const kinds[] = {"button", "defpushbutton", "checkbox", "static",
                                      "edit",   "icon",          "listbox",  "combobox"};
  fprintf(stream, "dialog %d %s\n", dialog, Quoted(GetWindowTitle(dialog)).c_str());
  DIALOGCONTROL control;
  for (int i = 0; GetDialogControl(dialog, i, &control); i++) {
    const char *kind = ((control.kind >= 0) && (control.kind <= CONTROL_COMBOBOX)) ? kinds[control.kind] : "other";
    // The usual state is left unsaid: only checked, grayed and hidden controls get a word for it.
    fprintf(stream, "  control %d %s %s%s%s%s\n", control.id, kind, Quoted(control.text).c_str(),
            control.checked ? " checked" : "", control.enabled ? "" : " grayed", control.visible ? "" : " hidden");
    for (int item = 0; item < control.itemCount; item++) {
      char *text = ListGetText(dialog, control.id, item);
      fprintf(stream, "    item %d %s%s\n", item, Quoted(text).c_str(), (item == control.selection) ? " selected" : "");
      // ListGetText hands over a heap block for each item, which is released here once it has been
      // written.
      free(text);
    }
  }
}

void DumpScreen(FILE *stream, HWND hwnd) {
  struct Run {
    int y, x;
    std::string text;
  };
  std::vector<Run> runs;
  // Collects the pieces of text in the order the surface holds them, which need not be the order
  // in which they are read on screen.
  for (int i = 0; i < GetSurfaceTextCount(hwnd); i++) {
    int x, y;
    const char *text = GetSurfaceText(hwnd, i, &x, &y);
    runs.push_back(Run{y, x, text});
  }
  // Sorts from top to bottom, then left to right. The stable sort keeps pieces with the same
  // origin in the surface's order, so equal screens give equal dumps.
  std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
    return (a.y != b.y) ? (a.y < b.y) : (a.x < b.x);
  });
  int lineHeight = (WinDialog.lineHeight > 0) ? WinDialog.lineHeight : 1;
  fprintf(stream, "screen\n");
  // Pixels become rows: with 16-pixel lines, y = 35 is row 2. Several pieces in one row give
  // several lines with the same number.
  for (const Run &run : runs) fprintf(stream, "@%d %s\n", run.y / lineHeight, run.text.c_str());
  int x, y;
  GetCaretPos(&x, &y);
  // The caret's x stays in pixels, while its y is turned into a row.
  fprintf(stream, "caret %s %d %d\n", IsCaretShown() ? "shown" : "hidden", x, y / lineHeight);
}

}  // namespace

extern "C" {

void WriteStateDump(FILE *stream) {
  fprintf(stream, "cursor %s\n", GetCursorName(GetCursor()));
  fprintf(stream, "focus %d\n", GetFocus());
  fprintf(stream, "beeps %lu\n", GetBeepCount());
  fprintf(stream, "typeahead %d\n", TypeAheadCount());
  // The line is left open here: caption and text follow only if a box has been shown, and the
  // newline comes with the help record.
  fprintf(stream, "messageboxes %d", GetMessageBoxCount());
  if (GetMessageBoxCount() > 0)
    fprintf(stream, " %s %s", Quoted(GetLastMessageBoxCaption()).c_str(), Quoted(GetLastMessageBoxText()).c_str());
  fprintf(stream, "\nhelp %s\n", Quoted(GetLastHelpRequest()).c_str());
  for (HWND hwnd = GetNextWindow(0); hwnd != 0; hwnd = GetNextWindow(hwnd)) {
    DumpWindow(stream, hwnd);
    if (IsDialog(hwnd)) DumpDialog(stream, hwnd);
  }
  // The dump can also be written at the program's end, so the menu and screen sections are left
  // out once the main window is gone.
  if (IsWindow(WinDialog.hwnd)) {
    fprintf(stream, "menu\n");
    DumpMenu(stream, GetMenu(WinDialog.hwnd), 1);
    DumpScreen(stream, WinDialog.hwnd);
  }
  fprintf(stream, "terminal\n");
  if (Terminal != NULL) {
    int current = TerminalCurrentLine();
    int next = (current == TERMINAL_LAST) ? 0 : current + 1;
    // A filled slot after the current one means the ring has wrapped, and that slot is the oldest;
    // otherwise the lines start at 0. If the last index were 4 and the current one 2, a filled
    // slot 3 would give the order 3, 4, 0, 1, 2, an empty one 0, 1, 2.
    int first = (Terminal[next] != NULL) ? next : 0;
    for (int i = first;; i = (i == TERMINAL_LAST) ? 0 : i + 1) {
      fprintf(stream, "|%s\n", TerminalLineText(i));
      // Tested after writing, so that the current line is included and the loop ends after at most
      // one turn round the ring.
      if (i == current) break;
    }
  }
}

int DumpStateToFile(const char *path) {
  // The temporary name only adds a suffix, so both files share a directory and the rename can
  // replace the old dump in one step.
  std::string temporary = std::string(path) + ".part";
  FILE *stream = fopen(temporary.c_str(), "w");
  if (stream == NULL) return FALSE;
  WriteStateDump(stream);
  // Closing writes out what is still buffered, so an error may show only here; the file at the
  // path then stays as it was.
  if (fclose(stream) != 0) return FALSE;
  return (rename(temporary.c_str(), path) == 0) ? TRUE : FALSE;
}

}  // extern "C"
