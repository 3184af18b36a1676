/*
 * menu.h: the main window's menu bar, its accelerator table and the
 * window procedure that dispatches menu commands; the menu's busy state.
 */
#ifndef VORLA_MENU_H
#define VORLA_MENU_H

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

/* Menu command ids. */
#define IDM_LOAD 101
#define IDM_LOAD_BATCH 102
#define IDM_LOAD_BINARY 103
#define IDM_DRIBBLE 104
#define IDM_SAVE_BINARY 105
#define IDM_EDITOR 106
#define IDM_SAVE_KEY 108
#define IDM_RESET 111
#define IDM_RUN 112
#define IDM_STEP 113
#define IDM_WATCH 114
#define IDM_OPTIONS 115
#define IDM_CLEAR 116
#define IDM_PREFERENCES 117
#define IDM_HALT 118
#define IDM_HALT_NOW 119
#define IDM_PASTE 120
#define IDM_DEFRULE_MANAGER 122
#define IDM_AGENDA_MANAGER 129
#define IDM_DEFGLOBAL_MANAGER 130
#define IDM_FACTS_WINDOW 131
#define IDM_AGENDA_WINDOW 132
#define IDM_INSTANCES_WINDOW 133
#define IDM_GLOBALS_WINDOW 134
#define IDM_FOCUS_WINDOW 135
#define IDM_ALL_WINDOWS 136
#define IDM_NO_WINDOWS 137
#define IDM_CLEAR_DIALOG 138
#define IDM_MINIMIZED 139
#define IDM_RESTORED 140
#define IDM_ABOUT 141
#define IDM_COMPLETE 142
#define IDM_HELP 143
#define IDM_MODULE_FIRST 600
#define IDM_QUIT 999

/* Registers the menu "MainMenu" and the table "MAIN_ACCELERATOR". */
void RegisterMenuResources(void);

LRESULT DIALOGWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateMenu(void);
void UpdateModuleMenu(HMENU popup);

void DoFileChoice(HWND hwnd, UINT id);
void DoExecutionChoice(HWND hwnd, UINT id);
void DoHelpChoice(HWND hwnd, UINT id);
void DoModuleChoice(HMENU menu, UINT id);
/* The Quit command: echoes "(exit)", ends the front end and the program. */
void QuitCommand(void);

/* TRUE while a top-level command, a batch, a rule firing or a read from
   "stdin" is under way. */
int EngineBusy(void);
/* "(COMMAND \"PATH\")\n" with the path written as a string the scanner
   reads back exactly, in a new heap block; NULL for a path holding a
   control character. */
char *FileCommandText(const char *command, const char *path);
/* The text of an item found by id through the popups, or NULL. */
const char *MenuItemText(HMENU menu, UINT id);

/* Command completion. */
struct symbolMatch;
extern struct symbolMatch *matches;
const char *GetCompleteString(void);
void SetCompleteString(const char *text);
/* The word to complete at the end of the text (a new heap block), or
   NULL. */
char *GetCommandCompletionString(const char *text, size_t length);
int DoCommandCompletion(const char *word, int fromMenu);
/* Ctrl+J: completes the command being typed. */
void CompleteCommandBeingTyped(void);
/* Starts the editor program. */
void StartEditor(void);

VORLA_END_C

#endif
