/*
 * diag_win.h: the terminal in the main window. Everything printed on the
 * terminal's logical names lands in a ring of text lines through the
 * router "stdin"; keys typed in the window go into the command string and
 * are echoed, or, while a program reads from "stdin", to the reader. The
 * unit also paints and scrolls the window and handles its messages other
 * than menu commands.
 */
#ifndef VORLA_DIAG_WIN_H
#define VORLA_DIAG_WIN_H

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

/* Lines in the ring: the 201 most recent. */
#define TERMINAL_LINES 201
#define TERMINAL_LAST (TERMINAL_LINES - 1)

/* The ring: NULL until created, each entry NULL or a line without a
   newline. */
extern char **Terminal;
extern int OldLine;
extern int16_t HorizScroll;
extern int ShiftKeyDown;

/* Router "stdin". */
int QueryFunction(const char *logicalName);
int PrintFunction(const char *logicalName, const char *text);
int GetCFunction(const char *logicalName);
int UngetCFunction(int ch, const char *logicalName);
int ExitFunction(int status);

int CreateTerminal(void);
void FreeTerminalText(void);
void DeleteTerminal(void);

void GetUserCmd(int character, int reading, int count);
void ClearDialogWnd(void);
LRESULT DOWINDOWMESSAGE(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void SendToScreen(void);
void RedrawTerminal(HDC hdc);

/* Keys typed while a command runs wait here, unechoed, for the next
   prompt (or for a program that reads from "stdin"). TerminalAtPrompt is
   set while the event function takes keys for the command string. */
extern int TerminalAtPrompt;
int TypeAheadCount(void);
/* Set while a program reads from "stdin" and waits for a key. */
extern int TerminalReading;
/* Queues text as typed keys: replayed at the prompt through the same
   filter as typing, so each complete command in it runs in turn. */
void QueueTypedText(const char *text);
/* Drops the waiting keys and pushed-back characters (a halt). */
void DiscardTypeAhead(void);
/* Replays one waiting key at the prompt; FALSE when none waits. */
int ReplayTypeAhead(void);

/* For tests: the allocator behind the ring's lines (NULL: the heap's). */
void SetTerminalAllocator(void *(*reallocate)(void *block, size_t size));
/* The text of a ring entry, "" for an empty one. */
const char *TerminalLineText(int index);
int TerminalCurrentLine(void);

VORLA_END_C

#endif
