/*
 * managers.h: the construct managers of the Browse menu (rules, deffacts,
 * deftemplates, deffunctions, defgenerics with their methods, defclasses
 * with their message handlers, definstances, defglobals) and the agenda
 * manager. Each is a modal dialog on the templates "List_Manager" and
 * "Agenda_Manager" listing what the current module holds, with buttons
 * that remove, pretty-print and watch the chosen entry and echo the
 * equivalent command on the terminal.
 */
#ifndef VORLA_MANAGERS_H
#define VORLA_MANAGERS_H

#include <stddef.h>

#include "setup.h"
#include "winplat.h"

VORLA_BEGIN_C

/* Registers "Agenda_Manager". */
void RegisterManagerResources(void);

/* The Browse menu's manager items 122 to 130. */
void DoBrowseChoice(HWND hwnd, UINT id);
/* Whether the manager of a menu item has anything to list in the current
   module (the agenda manager: an activation). */
int ManagerHasItems(UINT id);

int DEFRULEMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFFACTMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFTEMPLATEMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFFUNCTIONMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFGENERICMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFCLASSMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFINSTANCEMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFGLOBALMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The nested managers: the parameter is the defgeneric or the defclass. */
int DEFMETHODSMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int DEFMESSAGEMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int AGENDAMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* TRUE while a manager fills its list (it pumps messages meanwhile). */
int ManagerFillActive(void);
/* Whether (run 1) would fire from the current module's agenda: the first
   module on the focus stack with activations is the current one (with an
   empty stack, MAIN is). */
int AgendaFireReachesCurrentModule(void);
/* The allocator of the managers' entry buffers (NULL: malloc); tests make
   it fail. */
void SetManagerAllocator(void *(*allocate)(size_t size));

VORLA_END_C

#endif
