/*
 * diag_win.cpp: the terminal in the main window. It owns the ring of the
 * 201 most recent lines, the router "stdin" that prints into the ring and
 * reads typed keys, the keyboard handling that feeds the command string,
 * the painting, scrolling and caret of the main window, and the waiting
 * type-ahead and push-back characters.
 *
 * What may be erased is tracked apart from what is shown: a backspace only
 * removes characters that were echoed since the last other output, so
 * printed text is never erased, and an echoed tab (three blanks) is erased
 * as a whole when the reader drops it.
 */
#include "diag_win.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "commline.h"
#include "evaluatn.h"
#include "filecom.h"
#include "menu.h"
#include "router.h"
#include "status.h"
#include "vorladde.h"
#include "winmain.h"

extern "C" {
char **Terminal = NULL;
int OldLine = 0;
int16_t HorizScroll = 0;
int ShiftKeyDown = 0;
int TerminalAtPrompt = FALSE;
}

namespace {

const char TabEcho[] = "   ";

// The length of each ring line, beside the ring.
size_t *LineLength = NULL;

// Whether the caret is shown; hidden while the user looks at older lines.
int CaretVisible = 1;

// Characters echoed at the prompt since the last other output: what a
// backspace at the prompt may erase.
size_t EditableCount = 0;
// The echo width of each character typed on the line being read.
std::vector<int> EchoWidths;
// Set while GetUserCmd echoes, so that the print routine can tell an echo
// from other output.
bool Echoing = false;

// Keys typed while a command ran, and characters pushed back on "stdin".
std::deque<int> TypeAhead;
std::vector<int> PushedBack;

void *(*Reallocate)(void *, size_t) = NULL;

void *Grow(void *block, size_t size) {
  return (Reallocate != NULL) ? Reallocate(block, size) : realloc(block, size);
}

void FreeLine(int index) {
  free(Terminal[index]);
  Terminal[index] = NULL;
  LineLength[index] = 0;
}

// Appends count characters to a ring line; FALSE when memory fails, in
// which case the line is as it was.
bool AppendToLine(int index, const char *text, size_t count) {
  size_t length = LineLength[index];
  char *grown = static_cast<char *>(Grow(Terminal[index], length + count + 1));
  if (grown == NULL) return false;
  memcpy(grown + length, text, count);
  grown[length + count] = '\0';
  Terminal[index] = grown;
  LineLength[index] = length + count;
  return true;
}

// Text that cannot be stored is dropped with a warning; the session goes
// on.
void ReportDroppedText() {
  MessageBeep(0);
  MessageBox(WinDialog.hwnd, "VORLA is out of memory!!", "-WARNING-", MB_ICONHAND);
}

void Repaint() {
  InvalidateRect(WinDialog.hwnd, NULL, TRUE);
  UpdateWindow(WinDialog.hwnd);
}

int Current() { return WinDialog.position; }

// Moves to the next ring line, freeing the line found there, and brings
// the scroll bars up to date.
void NextLine() {
  size_t finished = LineLength[Current()];
  int next = (Current() == TERMINAL_LAST) ? 0 : Current() + 1;
  FreeLine(next);
  WinDialog.position = static_cast<int16_t>(next);

  HWND hwnd = WinDialog.hwnd;
  int minimum, maximum;
  GetScrollRange(hwnd, SB_VERT, &minimum, &maximum);
  int newMaximum = (maximum >= TERMINAL_LAST) ? TERMINAL_LAST : next;
  if (WinDialog.lines < newMaximum) SetScrollRange(hwnd, SB_VERT, WinDialog.lines, newMaximum, FALSE);
  else SetScrollRange(hwnd, SB_VERT, 0, 1, FALSE);
  SetScrollPos(hwnd, SB_VERT, newMaximum, TRUE);

  GetScrollRange(hwnd, SB_HORZ, &minimum, &maximum);
  long size = static_cast<long>(finished) + 1;
  if (size > maximum) maximum = (size > INT16_MAX) ? INT16_MAX : static_cast<int>(size);
  SetScrollRange(hwnd, SB_HORZ, 0, maximum, FALSE);
  SetScrollPos(hwnd, SB_HORZ, 0, TRUE);
}

// Removes one shown character: the last of the current line, or, on an
// empty line, the line itself, joining it to the one before.
void EraseOneCharacter() {
  int current = Current();
  if (LineLength[current] > 0) {
    LineLength[current]--;
    Terminal[current][LineLength[current]] = '\0';
    return;
  }
  FreeLine(current);
  current = (current == 0) ? TERMINAL_LAST : current - 1;
  WinDialog.position = static_cast<int16_t>(current);
  OldLine = current;
  HWND hwnd = WinDialog.hwnd;
  int minimum, maximum;
  GetScrollRange(hwnd, SB_VERT, &minimum, &maximum);
  if ((WinDialog.lines < maximum) && (maximum < TERMINAL_LAST)) {
    SetScrollRange(hwnd, SB_VERT, WinDialog.lines, maximum - 1, FALSE);
    SetScrollPos(hwnd, SB_VERT, maximum - 1, TRUE);
  }
  Repaint();
}

void Echo(const char *text, int reading, int width) {
  Echoing = true;
  PrintVORLA(STDOUT, text);
  Echoing = false;
  if (reading) EchoWidths.push_back(width);
  else EditableCount += static_cast<size_t>(width);
}

bool Typeable(int c) {
  return (c >= 0) && (c <= 127) && ((isprint(c) != 0) || (isspace(c) != 0));
}

// A key that goes into the command string and is echoed as it is.
bool PlainKey(int c) {
  return Typeable(c) && (c != '\b') && (c != '\t') && (c != '\n') && (c != '\r') && (c != 12) && (c != 18);
}

// The character to hand a reader for a typed key; -1 for a key it never
// sees (control keys that are not echoed, so that the reader's line and
// the shown line stay alike).
int ReadKey(int c) {
  if (c == '\b') {
    GetUserCmd('\b', TRUE, static_cast<int>(EchoWidths.size()));
    return '\b';
  }
  if ((c == '\r') || (c == '\n')) {
    GetUserCmd('\r', TRUE, static_cast<int>(EchoWidths.size()));
    EchoWidths.clear();
    UpdateCursor(1);
    return '\n';
  }
  if ((c == 12) || (c == 18) || !Typeable(c)) return -1;
  GetUserCmd(c, TRUE, static_cast<int>(EchoWidths.size()));
  return c;
}

}  // namespace

extern "C" {

int QueryFunction(const char *logicalName) {
  static const char *const claimed[] = {WVORLA, STDOUT, STDIN, WDIALOG,
                                        WDISPLAY, WTRACE, WERROR, WWARNING};
  for (const char *name : claimed) {
    if (strcmp(logicalName, name) == 0) return TRUE;
  }
  return FALSE;
}

int PrintFunction(const char *, const char *text) {
  // Output after the terminal is gone, or before it exists, is dropped.
  if ((Terminal == NULL) || (text == NULL)) return TRUE;
  if (!Echoing) {
    EditableCount = 0;
    EchoWidths.clear();
  }
  size_t length = strlen(text);
  size_t i = 0;
  do {
    size_t run = strcspn(text + i, "\n");
    // An empty run still gives a line that was never written its block,
    // so that only lines not yet reached are NULL.
    if (((run > 0) || (Terminal[Current()] == NULL)) && !AppendToLine(Current(), text + i, run))
      ReportDroppedText();
    i += run;
    if (text[i] == '\n') {
      SendToScreen();
      NextLine();
    }
    SendToScreen();
    i++;
  } while (i < length);
  return TRUE;
}

int TerminalReading = FALSE;

int GetCFunction(const char *) {
  if (!PushedBack.empty()) {
    int c = PushedBack.back();
    PushedBack.pop_back();
    return c;
  }
  for (;;) {
    // Keys typed while the command ran are read first.
    while (!TypeAhead.empty()) {
      int c = ReadKey(TypeAhead.front());
      TypeAhead.pop_front();
      if (c != -1) return c;
    }
    if (GetHaltExecution()) return '\n';
    UpdateCursor(2);
    MSG msg;
    TerminalReading = TRUE;
    for (;;) {
      UpdateMenu();
      if (!GetMessage(&msg, 0, 0, 0)) {
        TerminalReading = FALSE;
        UpdateCursor(1);
        return EOF;
      }
      TranslateMessage(&msg);
      if (msg.message == WM_CHAR) break;
      DispatchMessage(&msg);
      // A halt chosen from the menu ends the wait.
      if (GetHaltExecution()) {
        TerminalReading = FALSE;
        UpdateCursor(1);
        return '\n';
      }
      UpdateCursor(2);
    }
    TerminalReading = FALSE;
    int c = ReadKey(static_cast<int>(msg.wParam));
    if (c != -1) return c;
  }
}

void QueueTypedText(const char *text) {
  for (const char *c = text; *c != '\0'; c++) TypeAhead.push_back(static_cast<unsigned char>(*c));
}

int UngetCFunction(int ch, const char *) {
  if (ch == EOF) return EOF;
  PushedBack.push_back(ch);
  return ch;
}

int ExitFunction(int) {
  ShutDownFrontEnd();
  return FALSE;
}

int CreateTerminal(void) {
  if (Terminal != NULL) return TRUE;
  char **ring = static_cast<char **>(calloc(TERMINAL_LINES, sizeof(char *)));
  size_t *lengths = static_cast<size_t *>(calloc(TERMINAL_LINES, sizeof(size_t)));
  if ((ring == NULL) || (lengths == NULL)) {
    free(ring);
    free(lengths);
    ExitToShell();
    return FALSE;
  }
  Terminal = ring;
  LineLength = lengths;
  return TRUE;
}

void FreeTerminalText(void) {
  if (Terminal == NULL) return;
  for (int i = 0; i < TERMINAL_LINES; i++) FreeLine(i);
  EditableCount = 0;
  EchoWidths.clear();
}

void DeleteTerminal(void) {
  if (Terminal == NULL) return;
  FreeTerminalText();
  free(Terminal);
  free(LineLength);
  Terminal = NULL;
  LineLength = NULL;
}

void GetUserCmd(int character, int reading, int count) {
  switch (character) {
    case '\b': {
      if (!reading) {
        HorizScroll = 1;
        const char *command = GetCommandString();
        count = (command == NULL) ? 0 : static_cast<int>(strlen(command));
      }
      if (count <= 0) break;
      if (!reading) ExpandCommandString('\b');
      int width = 0;
      if (reading) {
        if (!EchoWidths.empty()) {
          width = EchoWidths.back();
          EchoWidths.pop_back();
        }
      } else if (EditableCount > 0) {
        width = 1;
        EditableCount--;
      }
      if (Terminal == NULL) break;
      for (int i = 0; i < width; i++) EraseOneCharacter();
      SendToScreen();
      break;
    }
    case '\t':
      if (!reading) {
        if (GetCommandString() == NULL) SetCommandString(TabEcho);
        else AppendCommandString(TabEcho);
      }
      Echo(TabEcho, reading, 3);
      break;
    case '\n':
    case '\r':
      if (GetScrollPos(WinDialog.hwnd, SB_HORZ) != 0) {
        SetScrollPos(WinDialog.hwnd, SB_HORZ, 0, TRUE);
        Repaint();
      }
      if (!reading) ExpandCommandString('\n');
      Echo("\n", reading, 1);
      break;
    case 12:
    case 18:
      break;
    default:
      if (Typeable(character)) {
        if (!reading) ExpandCommandString(character);
        char text[2] = {static_cast<char>(character), '\0'};
        Echo(text, reading, 1);
      }
      break;
  }
  HorizScroll = 0;
}

void SendToScreen(void) {
  HWND hwnd = WinDialog.hwnd;
  if ((Terminal == NULL) || !IsWindow(hwnd)) return;
  int minimum, maximum;
  GetScrollRange(hwnd, SB_VERT, &minimum, &maximum);
  if (GetScrollPos(hwnd, SB_VERT) != maximum) {
    SetScrollPos(hwnd, SB_VERT, maximum, TRUE);
    Repaint();
  }
  int lineHeight = WinDialog.lineHeight;
  int current = Current();
  bool full = WinDialog.lines < maximum;
  if (full && (current != OldLine)) ScrollWindow(hwnd, 0, -lineHeight);

  HDC hdc = GetDC(hwnd);
  int y = full ? WinDialog.lines * lineHeight : current * lineHeight;
  RECT client;
  GetClientRect(hwnd, &client);
  RECT below = {client.left, y, client.right, client.bottom};
  FillRect(hdc, &below);

  int hpos = GetScrollPos(hwnd, SB_HORZ);
  size_t length = LineLength[current];
  int x;
  if (length >= static_cast<size_t>(hpos)) {
    int shown = static_cast<int>(length - static_cast<size_t>(hpos));
    TextOut(hdc, 0, y, Terminal[current] + hpos, shown);
    x = GetTextExtent(hdc, Terminal[current] + hpos, shown);
  } else {
    x = 2;
  }
  SetCaretPos(x, y);
  ShowCaret(hwnd);
  CaretVisible = 1;
  ReleaseDC(hwnd, hdc);

  if ((x > client.right) && HorizScroll) {
    GetScrollRange(hwnd, SB_HORZ, &minimum, &maximum);
    if (maximum < hpos + 1) SetScrollRange(hwnd, SB_HORZ, 0, hpos + 1, FALSE);
    SetScrollPos(hwnd, SB_HORZ, hpos + 1, TRUE);
    Repaint();
  }
  OldLine = current;
}

void RedrawTerminal(HDC) {
  HWND hwnd = WinDialog.hwnd;
  PAINTSTRUCT paint;
  HDC hdc = BeginPaint(hwnd, &paint);
  if (Terminal == NULL) {
    EndPaint(hwnd, &paint);
    return;
  }
  int minimum, maximum;
  GetScrollRange(hwnd, SB_VERT, &minimum, &maximum);
  int position = GetScrollPos(hwnd, SB_VERT);
  int current = Current();
  int first = current - (maximum - position) - WinDialog.lines;
  if (first == current) first++;
  if (first < 0) first = (maximum == TERMINAL_LAST) ? first + TERMINAL_LINES : 0;
  first = ((first % TERMINAL_LINES) + TERMINAL_LINES) % TERMINAL_LINES;

  int hpos = GetScrollPos(hwnd, SB_HORZ);
  size_t longest = 0;
  int lastRow = -1;
  int caretX = 0;
  int index = first;
  for (int row = 0; row <= WinDialog.lines; row++) {
    if (Terminal[index] == NULL) break;
    size_t length = LineLength[index];
    if (length > longest) longest = length;
    int y = row * WinDialog.lineHeight;
    if (length >= static_cast<size_t>(hpos)) {
      int shown = static_cast<int>(length - static_cast<size_t>(hpos));
      TextOut(hdc, 0, y, Terminal[index] + hpos, shown);
      caretX = GetTextExtent(hdc, Terminal[index] + hpos, shown);
    } else {
      caretX = 2;
    }
    lastRow = row;
    index = (index == TERMINAL_LAST) ? 0 : index + 1;
  }
  if (lastRow >= 0) SetCaretPos(caretX, lastRow * WinDialog.lineHeight);
  int widest = (longest > INT16_MAX) ? INT16_MAX : static_cast<int>(longest);
  SetScrollRange(hwnd, SB_HORZ, 0, widest - 1, TRUE);
  EndPaint(hwnd, &paint);
}

// A scroll message's new position, or -1 for a code that does nothing.
static int ScrolledPosition(HWND hwnd, int bar, WPARAM code, LPARAM thumb) {
  int position = GetScrollPos(hwnd, bar);
  switch (code) {
    case SB_LINEUP: return position - 1;
    case SB_LINEDOWN: return position + 1;
    case SB_PAGEUP: return position - WinDialog.lines;
    case SB_PAGEDOWN: return position + WinDialog.lines;
    case SB_THUMBTRACK: return static_cast<int>(thumb);
    default: return -1;
  }
}

LRESULT DOWINDOWMESSAGE(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return StartUpDDE();
    case WM_DESTROY:
      ShutDownDDE();
      DeleteTerminal();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE: {
      if (WinDialog.lineHeight > 0)
        WinDialog.lines = static_cast<int16_t>(HIWORD(lParam) / WinDialog.lineHeight - 1);
      int minimum, maximum;
      GetScrollRange(hwnd, SB_VERT, &minimum, &maximum);
      SetScrollRange(hwnd, SB_VERT, WinDialog.lines, maximum, TRUE);
      InvalidateRect(hwnd, NULL, TRUE);
      UpdateWindow(hwnd);
      if (wParam == SIZE_MINIMIZED) PostMessage(hwnd, WM_COMMAND, IDM_MINIMIZED, 0);
      else if (wParam == SIZE_RESTORED) PostMessage(hwnd, WM_COMMAND, IDM_RESTORED, 0);
      return 1;
    }
    case WM_SETFOCUS:
      CreateCaret(hwnd, 0, 1, WinDialog.lineHeight);
      ShowCaret(hwnd);
      return 1;
    case WM_KILLFOCUS:
      HideCaret(hwnd);
      DestroyCaret();
      return 1;
    case WM_PAINT:
      RedrawTerminal(hwnd);
      return 1;
    case WM_CLOSE:
      PostMessage(hwnd, WM_COMMAND, IDM_QUIT, 0);
      return 1;
    case WM_ACTIVATEAPP:
      ApplicationFocus = (wParam != 0) ? TRUE : FALSE;
      if (!ApplicationFocus) UpdateCursor(1);
      return 1;
    case WM_SETCURSOR:
      SetCursor(NowCursor);
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (KEY_VIRTUAL(wParam) == VK_SHIFT) ShiftKeyDown = (message == WM_KEYDOWN) ? 1 : 0;
      return 1;
    case WM_CHAR:
      // At the prompt a key goes to the command string; while a command
      // runs it waits for the next prompt, so that it is neither mixed
      // into the output nor lost with the command's string.
      if (TerminalAtPrompt) GetUserCmd(static_cast<int>(wParam), FALSE, 0);
      else TypeAhead.push_back(static_cast<int>(wParam));
      return 1;
    case WM_TIMER:
      if (wParam == WAIT_TIMER_ID) AnimateWaitCursor();
      return 1;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      int bar = (message == WM_HSCROLL) ? SB_HORZ : SB_VERT;
      int position = ScrolledPosition(hwnd, bar, wParam, lParam);
      if (position == -1) return 1;
      int minimum, maximum;
      GetScrollRange(hwnd, bar, &minimum, &maximum);
      if (position < minimum) position = minimum;
      if (position > maximum) position = maximum;
      if (bar == SB_VERT) {
        if (position >= maximum) {
          position = maximum;
          ShowCaret(hwnd);
          CaretVisible = 1;
        } else if (CaretVisible) {
          HideCaret(hwnd);
          CaretVisible = 0;
        }
        if (position < WinDialog.lines) position = WinDialog.lines;
      }
      SetScrollPos(hwnd, bar, position, TRUE);
      InvalidateRect(hwnd, NULL, TRUE);
      UpdateWindow(hwnd);
      return 1;
    }
    case WM_INITMENUPOPUP: {
      HMENU popup = static_cast<HMENU>(wParam);
      if (GetMenuItemID(popup, 0) == IDM_MODULE_FIRST) UpdateModuleMenu(popup);
      return 1;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void ClearDialogWnd(void) {
  FreeTerminalText();
  WinDialog.position = 0;
  OldLine = 0;
  HWND hwnd = WinDialog.hwnd;
  SetScrollRange(hwnd, SB_VERT, WinDialog.lines - 1, WinDialog.lines, FALSE);
  SetScrollPos(hwnd, SB_VERT, WinDialog.lines, TRUE);
  SetScrollRange(hwnd, SB_HORZ, 0, 1, FALSE);
  SetScrollPos(hwnd, SB_HORZ, 0, TRUE);
  InvalidateRect(hwnd, NULL, TRUE);
  UpdateWindow(hwnd);
  FlushCommandString();
}

int TypeAheadCount(void) { return static_cast<int>(TypeAhead.size()); }

void DiscardTypeAhead(void) {
  TypeAhead.clear();
  PushedBack.clear();
}

int ReplayTypeAhead(void) {
  if (TypeAhead.empty()) return FALSE;
  // A run of plain characters is taken at once and echoed as one text,
  // up to and with the line end after it: the command loop finds a
  // command complete only at a line end, so it sees the same command as
  // when they came one by one.
  std::string run;
  while (!TypeAhead.empty() && (run.size() < 4096) && PlainKey(TypeAhead.front())) {
    run += static_cast<char>(TypeAhead.front());
    TypeAhead.pop_front();
  }
  if (!run.empty()) {
    for (char c : run) ExpandCommandString(c);
    Echo(run.c_str(), FALSE, static_cast<int>(run.size()));
    HorizScroll = 0;
    if (TypeAhead.empty() || ((TypeAhead.front() != '\n') && (TypeAhead.front() != '\r'))) return TRUE;
  }
  int c = TypeAhead.front();
  TypeAhead.pop_front();
  GetUserCmd(c, FALSE, 0);
  return TRUE;
}

void SetTerminalAllocator(void *(*reallocate)(void *block, size_t size)) { Reallocate = reallocate; }

const char *TerminalLineText(int index) {
  if ((Terminal == NULL) || (index < 0) || (index > TERMINAL_LAST) || (Terminal[index] == NULL)) return "";
  return Terminal[index];
}

int TerminalCurrentLine(void) { return WinDialog.position; }

}  // extern "C"
