/*
 * winmain.h: the window program's start-up and its hooks into the
 * command loop: the entry point, the window classes and windows, the
 * event, periodic and run functions that pump the window messages while
 * the kernel works, the cursor states, the out-of-memory reactions, the
 * front end's settings and its four language functions.
 */
#ifndef VORLA_WINMAIN_H
#define VORLA_WINMAIN_H

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

/* The geometry of one text window; what lines and position mean is the
   window kind's own. */
struct windowInfo {
  int16_t lines;
  int16_t position;
  HWND hwnd;
  int16_t lineHeight;
};

extern struct windowInfo WinDialog, WinFact, WinInst, WinGlobal, WinAgenda, WinFocus;

/* The wait cursor's frames. */
#define WAIT_FRAMES 9
/* The wait animation's timer. */
#define WAIT_TIMER_ID 800
#define WAIT_TIMER_MS 500

extern HCURSOR ARROW, QUERY, NowCursor;
extern HCURSOR WAIT[WAIT_FRAMES];
extern HINSTANCE hInst;
extern HACCEL hAccTable;

/* Settings: rule firings per Step (1 to 999), persona confirmations,
   the completion dialog; and the application's last activation state. */
extern int rulestep;
extern int warnings;
extern int Complete;
extern int ApplicationFocus;

int WINMAIN(HINSTANCE instance, HINSTANCE previous, const char *commandLine, int show);
/* Everything the entry point does before the command loop: -1 when the
   program is ready to run, else the entry point's result (1 for a
   platform too old, 0 when the windows cannot be made). */
int StartWindowProgram(HINSTANCE instance, HINSTANCE previous, const char *commandLine, int show);
int InitApplication(HINSTANCE instance);
int InitInstance(HINSTANCE instance, int show);

void UpdateCursor(int kind);
void StartWaitCursor(void);
void StopWaitCursor(void);
/* The wait animation's next frame (the main window's WM_TIMER). */
void AnimateWaitCursor(void);
void ExitToShell(void);

int WinWaitEvent(void);
void WinRunEvent(void);
int WinOutOfMemoryFunction(size_t size);

void DefineWinFunctions(void);
void ClearWindowCommand(void);
int SetCompletionDialogCommand(void);
int SetKibWarningsCommand(void);
void WinHelp2(void);

/* The help file named after the program's own directory. */
#define WIN_HELP_FILE "VORLA6.HLP"
#define TEXT_HELP_NAME "vorla.hlp"
/* The path of the text help file beside the executable, from the kernel's
   memory (length + 1 bytes), or NULL when the program's path is unknown. */
char *ProgramHelpPath(const char *programPath);

/* Ends the front end once, whichever way the program ends: tells the
   editor to quit, closes the help engine, hides the status windows and
   stops the IPC service. Later calls do nothing. */
void ShutDownFrontEnd(void);
/* Whether ShutDownFrontEnd has run. */
int FrontEndShutDownDone(void);
/* Releases the terminal and the main window after the kernel's exit
   routines have run (the program's exit handler). */
void ReleaseFrontEndAtExit(void);

/* A routine called at exit before anything is released; the window
   program's test mode writes its state dump there. */
void SetFrontEndExitHook(void (*hook)(void));

VORLA_END_C

#endif
