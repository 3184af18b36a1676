/*
 * managers.cpp: the construct managers and the agenda manager of the
 * Browse menu.
 *
 * Every construct manager follows one protocol, driven by its row of the
 * kind table below: the list holds the names of the kind's constructs in
 * the current module; a selection sets the buttons from the chosen
 * construct, found again by its name; Remove, Pprint and the kind's own
 * buttons act on it and echo the command that does the same, followed by
 * its output and a fresh prompt. The nested method and message-handler
 * managers list one generic function's methods or one class's handlers;
 * the agenda manager lists the current module's activations.
 *
 * A list entry stands for its construct only by name (or, for handlers,
 * by name and type, and for activations by identity and time tag): every
 * action looks the construct up again, so an entry whose construct went
 * away does nothing, and nothing is removed from a list unless the engine
 * removed it.
 */
#include "managers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "agenda.h"
#include "classcom.h"
#include "classexm.h"
#include "commline.h"
#include "constrct.h"
#include "defins.h"
#include "dffctdef.h"
#include "dffnxfun.h"
#include "dialog2.h"
#include "engine.h"
#include "genrcfun.h"
#include "globldef.h"
#include "menu.h"
#include "moduldef.h"
#include "msgfun.h"
#include "prntutil.h"
#include "router.h"
#include "rulecom.h"
#include "ruledef.h"
#include "status.h"
#include "tmpltdef.h"
#include "winmain.h"

namespace {

// Button states of ShowButtons: push buttons and checkboxes alike.
const int DISABLE = 0, ENABLE = 1, HIDE = -1, SHOWN_DISABLED = 2, LEAVE = 3;

// Fire has no id of its own: it takes IDC_PPRINT, so ShowButtons and HandleButton serve this
// dialog as they serve the list managers, and AGENDAMANAGER reads that id as Fire.
const DLGITEMTEMPLATE AgendaManagerItems[] = {
    {CONTROL_LISTBOX, IDC_LIST, "", 12, 12, 420, 250, 0},
    {CONTROL_BUTTON, IDC_REMOVE, "&Remove", 446, 12, 100, 28, 0},
    {CONTROL_BUTTON, IDC_PPRINT, "&Fire", 446, 46, 100, 28, 0},
    {CONTROL_DEFPUSHBUTTON, IDC_DONE, "&Done", 446, 234, 100, 28, 0},
};
// The caption is a placeholder until FillAgenda writes the real count. The number of items is
// computed from the array, so a control added there needs no change here.
const DLGTEMPLATE AgendaManager = {"Agenda Manager - 0 Items", 560, 276,
                                   sizeof(AgendaManagerItems) / sizeof(AgendaManagerItems[0]), AgendaManagerItems};

// The replacement set by SetManagerAllocator; while it is NULL, malloc is used.
void *(*Allocate)(size_t size) = NULL;

// Buffers from here are released with free, so a replacement allocator must return blocks that
// free accepts, or NULL to signal that memory ran out.
void *AllocateEntry(size_t size) { return (Allocate != NULL) ? Allocate(size) : malloc(size); }

// Fills under way (a manager's fill may open a nested dialog's).
int FillDepth = 0;

// A message handler stands for itself by name and type: its index moves
// when a handler before it goes.
struct HandlerKey {
  std::string name;
  std::string type;
};

// An activation is looked for on the agenda by its address and time tag;
// the pair is never trusted unless the walk finds it there.
struct ActivationRef {
  void *activation;
  unsigned long timetag;
};

// One record for each open manager dialog, created by the first StateOf and erased on WM_DESTROY.
// While filling is set, the dialog ignores selections and actions, because its list and its
// vectors are still growing.
struct ManagerState {
  void *owner = NULL;  // the generic function or class of a nested manager
  bool filling = false;
  bool outOfMemoryReported = false;
  // The value stored with a list row is a position in handlers or activations, not a row number.
  // Deleting a row therefore leaves the other rows' values right, as long as nothing is taken out
  // of the vector.
  std::vector<HandlerKey> handlers;
  std::vector<ActivationRef> activations;
};
// References into a std::map stay valid when other entries are added, so a fill may hold its
// ManagerState while a nested dialog creates another one.
std::map<HWND, ManagerState> States;

// Creates an empty record when the dialog has none, so a call after WM_DESTROY would bring back an
// entry that nobody erases.
ManagerState &StateOf(HWND dialog) { return States[dialog]; }

// Reports the first failed allocation of a fill or an action; the entry
// (or action) is skipped and the dialog goes on.
void ReportOutOfMemory(HWND dialog) {
  ManagerState &state = StateOf(dialog);
  if (state.outOfMemoryReported) return;
  // The flag is set before the message box opens, so another failure that arrives while the box is
  // up does not open a second one.
  state.outOfMemoryReported = true;
  MessageBeep(0);
  MessageBox(dialog, "VORLA is out of memory!!", "-WARNING-", MB_ICONHAND);
}

// Pairs with EndFill. The depth is shared by all managers and feeds ManagerFillActive, while
// filling belongs to this dialog alone. Clearing the report flag allows one out-of-memory message
// for each fill.
void BeginFill(HWND dialog) {
  FillDepth++;
  StateOf(dialog).filling = true;
  StateOf(dialog).outOfMemoryReported = false;
  StartWaitCursor();
}

// Must run once for every BeginFill; if it were skipped, the dialog would ignore its buttons for
// good and ManagerFillActive would stay TRUE.
void EndFill(HWND dialog) {
  StopWaitCursor();
  StateOf(dialog).filling = false;
  FillDepth--;
}

// Adds one entry through a buffer of the entry allocator; answers whether
// the entry is in the list.
bool AddEntry(HWND dialog, const char *text, long value) {
  // A construct without a name is listed as an empty string, which keeps strlen from reading a
  // null pointer.
  if (text == NULL) text = "";
  size_t length = strlen(text);
  char *buffer = static_cast<char *>(AllocateEntry(length + 1));
  if (buffer == NULL) {
    ReportOutOfMemory(dialog);
    return false;
  }
  memcpy(buffer, text, length + 1);
  // The value travels with the row and is read back by the Chosen routines. The buffer is freed
  // directly after this call, so the list cannot rely on the pointer it was given.
  int at = ListAddString(dialog, IDC_LIST, buffer, value);
  free(buffer);
  // A row the list refuses is treated like a failed allocation. Callers that keep a vector beside
  // the list add to it only on true, so that values and vector positions stay in step.
  if (at == LB_ERR) {
    ReportOutOfMemory(dialog);
    return false;
  }
  return true;
}

// The selected entry's text in a buffer of its length + 1, or NULL: with
// no selection silently, with no memory after a report.
char *SelectedText(HWND dialog) {
  // The caller owns the returned buffer and must free it. The text obtained from the list is a
  // separate block and is freed here on both paths.
  int selection = ListGetCurSel(dialog, IDC_LIST);
  if (selection == LB_ERR) return NULL;
  char *text = ListGetText(dialog, IDC_LIST, selection);
  char *buffer = (text != NULL) ? static_cast<char *>(AllocateEntry(strlen(text) + 1)) : NULL;
  if (buffer == NULL) {
    free(text);
    // Clearing the flag first makes every failed action report again, whereas a fill reports only
    // its first failure.
    StateOf(dialog).outOfMemoryReported = false;
    ReportOutOfMemory(dialog);
    return NULL;
  }
  memcpy(buffer, text, strlen(text) + 1);
  free(text);
  return buffer;
}

// The count is read from the list, so call this after rows were added or deleted. It is padded to
// four places: three rules give "Defrule Manager -    3 Items". Text beyond 159 characters is cut
// off.
void SetCountCaption(HWND dialog, const char *name, const char *tail = "") {
  char caption[160];
  snprintf(caption, sizeof(caption), "%s - %4d Items%s", name, ListGetCount(dialog, IDC_LIST), tail);
  SetWindowText(dialog, caption);
}

// Does nothing while there is no terminal window. InvalidateRect marks the whole client area and
// UpdateWindow has it painted now, so the output shows while the manager is still open.
void RepaintTerminal() {
  if (WinDialog.hwnd == 0) return;
  InvalidateRect(WinDialog.hwnd, NULL, TRUE);
  UpdateWindow(WinDialog.hwnd);
}

// Prints the three parts one after another; command brings its own opening parenthesis and
// trailing space. Echo("(refresh ", "r1") shows (refresh r1) and ends the line. This only prints:
// the action itself is a direct call made by the caller.
void Echo(const char *command, const char *name, const char *rest = ")\n") {
  PrintVORLA(WVORLA, command);
  PrintVORLA(WVORLA, name);
  PrintVORLA(WVORLA, rest);
}

// Comes last in an action, so that the new prompt stands below the echoed command and its output.
void PromptAndRepaint() {
  PrintPrompt();
  RepaintTerminal();
}

// The one-line form of a checkbox state for HandleCkBox.
int Checked(int flag) { return flag ? 1 : 0; }
// Maps any nonzero answer of the engine to ENABLE, so a flag that is neither 0 nor 1 cannot be
// taken for SHOWN_DISABLED or LEAVE.
int Enabled(int flag) { return flag ? ENABLE : DISABLE; }

// Drops every entry whose construct can no longer be found: removing a
// class removes its subclasses with it, and a removal that failed half
// way may have taken some of them.
void PruneVanished(HWND dialog, void *(*find)(const char *)) {
  // Goes from the last row to the first: deleting row 5 moves only the rows after it, which were
  // already checked. A row whose text cannot be fetched is kept, since nothing shows that its
  // construct is gone.
  for (int i = ListGetCount(dialog, IDC_LIST) - 1; i >= 0; i--) {
    char *text = ListGetText(dialog, IDC_LIST, i);
    if ((text != NULL) && (find(text) == NULL)) ListDeleteString(dialog, IDC_LIST, i);
    free(text);
  }
}

// ---------------------------------------------------------------------
// The construct kinds.

struct ConstructKind {
  const char *caption;   // "Defrule Manager"
  const char *typeName;  // the construct's word in error messages
  // Both command strings hold the opening parenthesis, the command word and a space, as Echo
  // expects. They are for display; the work is done through the function pointers.
  const char *ppCommand;
  const char *undefCommand;
  // Given NULL it answers the first construct, given a construct the next one, and NULL at the
  // end; FillConstructs depends on this.
  void *(*getNext)(void *);
  // Answers NULL when no construct has the name. Every action passes through it, so a row left
  // over from a removed construct never yields a stale pointer.
  void *(*find)(const char *);
  // A nonzero answer means the construct is gone, and only then does RemoveConstruct delete its
  // row by name.
  int (*undefine)(void *);
  int (*deletable)(void *);
  // Initial states of 341, 342, 343, 344, 345, 347, 348, 349.
  int initial[8];
  // NULL for a kind that keeps the labels of the shared dialog. A NULL select likewise makes
  // SelectConstruct use SelectPlain.
  void (*relabel)(HWND dialog);
  // States of 341 to 349 from the chosen construct.
  void (*select)(HWND dialog, void *construct);
  // The kind's own buttons; answers whether the id was one of them.
  bool (*act)(HWND dialog, int id, void *construct, const char *name);
};

// Decides whether Pprint is enabled: a construct without a stored source form has nothing to
// print.
int HasPPForm(void *construct) { return (GetConstructPPForm(construct) != NULL) ? TRUE : FALSE; }

// For kinds without boxes or extra buttons: only Remove and Pprint depend on the construct, and
// LEAVE keeps the others as the opening states set them.
void SelectPlain(HWND dialog, const ConstructKind &kind, void *construct) {
  ShowButtons(dialog, Enabled(kind.deletable(construct)), LEAVE, LEAVE, Enabled(HasPPForm(construct)), LEAVE, LEAVE,
              LEAVE, LEAVE, LEAVE);
}

// Rules.
void *NextRule(void *c) { return GetNextDefrule(c); }
// All construct managers share one dialog, so its controls are renamed to fit. For rules the
// general watch box stands for the breakpoint and the slots box for firings; ActRule reads the ids
// in the same way.
void RelabelRule(HWND dialog) {
  SetDlgItemText(dialog, IDC_WATCH, "&Breakpoint");
  SetDlgItemText(dialog, IDC_WATCH_SLOTS, "Watch &Firings");
}
// The order of the arguments follows the buttons: Remove, Refresh, Matches, Pprint, Handlers, then
// the three boxes and Done. The sixth shows the breakpoint and the eighth the firings, to agree
// with RelabelRule.
void SelectRule(HWND dialog, void *rule) {
  ShowButtons(dialog, Enabled(IsDefruleDeletable(rule)), ENABLE, ENABLE, Enabled(HasPPForm(rule)), LEAVE,
              Checked(DefruleHasBreakpoint(rule)), Checked(GetDefruleWatchActivations(rule)),
              Checked(GetDefruleWatchFirings(rule)), LEAVE);
}
// Answers true for the ids it handles. It does not redraw the boxes: ConstructManager looks the
// rule up again afterwards and SelectRule shows the new states.
bool ActRule(HWND, int id, void *rule, const char *name) {
  switch (id) {
    case IDC_REFRESH:
      Refresh(rule);
      Echo("(refresh ", name);
      PromptAndRepaint();
      return true;
    case IDC_MATCHES:
      // The echo precedes Matches because Matches prints its own output, which belongs below the
      // command.
      Echo("(matches ", name);
      Matches(rule);
      PromptAndRepaint();
      return true;
    case IDC_WATCH:
      // RemoveBreak doubles as the test: a nonzero answer means there was a breakpoint and it is
      // now gone. Otherwise one is set, so each click switches the state and echoes the command
      // that matches.
      if (RemoveBreak(rule)) {
        Echo("(remove-break ", name);
      } else {
        SetBreak(rule);
        Echo("(set-break ", name);
      }
      PromptAndRepaint();
      return true;
    case IDC_WATCH_ACTIVATION:
      // The new value is the opposite of the engine's present flag, not of what the box shows, so
      // a box that lags behind cannot set the wrong state.
      SetDefruleWatchActivations(!GetDefruleWatchActivations(rule), rule);
      return true;
    case IDC_WATCH_SLOTS:
      SetDefruleWatchFirings(!GetDefruleWatchFirings(rule), rule);
      return true;
    default:
      return false;
  }
}

// Deffacts, definstances, defglobals: Remove and Pprint only.
void *NextDeffacts(void *c) { return GetNextDeffacts(c); }
void *NextDefinstances(void *c) { return GetNextDefinstances(c); }
void *NextDefglobal(void *c) { return GetNextDefglobal(c); }
int DefinstancesDeletable(void *c) { return IsDefinstancesDeletable(c); }

// Deftemplates and deffunctions: a watch box besides.
void *NextDeftemplate(void *c) { return GetNextDeftemplate(c); }
void SelectDeftemplate(HWND dialog, void *c) {
  ShowButtons(dialog, Enabled(IsDeftemplateDeletable(c)), LEAVE, LEAVE, Enabled(HasPPForm(c)), LEAVE,
              Checked(GetDeftemplateWatch(c)), LEAVE, LEAVE, LEAVE);
}
// Flips the engine's watch flag without an echo or a prompt; the redraw of the box is left to the
// select call that follows in ConstructManager.
bool ActDeftemplate(HWND, int id, void *c, const char *) {
  if (id != IDC_WATCH) return false;
  SetDeftemplateWatch(!GetDeftemplateWatch(c), c);
  return true;
}

void *NextDeffunction(void *c) { return GetNextDeffunction(c); }
void SelectDeffunction(HWND dialog, void *c) {
  ShowButtons(dialog, Enabled(IsDeffunctionDeletable(c)), LEAVE, LEAVE, Enabled(HasPPForm(c)), LEAVE,
              Checked(GetDeffunctionWatch(c)), LEAVE, LEAVE, LEAVE);
}
bool ActDeffunction(HWND, int id, void *c, const char *) {
  if (id != IDC_WATCH) return false;
  SetDeffunctionWatch(!GetDeffunctionWatch(c), c);
  return true;
}

// Generic functions, with their methods.
void *NextDefgeneric(void *c) { return GetNextDefgeneric(c); }
void RelabelDefgeneric(HWND dialog) { SetDlgItemText(dialog, IDC_HANDLERS, "&Methods"); }
// The Methods button is enabled only when the walk finds a first method. Method indexes start
// above 0, so 0 means there is none.
void SelectDefgeneric(HWND dialog, void *c) {
  ShowButtons(dialog, Enabled(IsDefgenericDeletable(c)), LEAVE, LEAVE, Enabled(HasPPForm(c)),
              Enabled(GetNextDefmethod(c, 0) != 0), Checked(GetDefgenericWatch(c)), LEAVE, LEAVE, LEAVE);
}
bool ActDefgeneric(HWND dialog, int id, void *c, const char *) {
  if (id == IDC_WATCH) {
    SetDefgenericWatch(!GetDefgenericWatch(c), c);
    return true;
  }
  if (id == IDC_HANDLERS) {
    // The method walk is repeated here because the button may show an older state. The generic
    // function travels as the dialog's parameter, and NestedManager takes it as the owner of its
    // list.
    if (GetNextDefmethod(c, 0) != 0)
      DialogBoxParam(hInst, "List_Manager", dialog, DEFMETHODSMANAGER, reinterpret_cast<LPARAM>(c));
    return true;
  }
  return false;
}

// Classes, with their message handlers.
void *NextDefclass(void *c) { return GetNextDefclass(c); }
// These wrappers have exactly the pointer types that ConstructKind asks for, so the class routines
// can stand in the table without casts.
void *FindClass(const char *name) { return FindDefclass(name); }
int ClassDeletable(void *c) { return IsDefclassDeletable(c); }
int UndefineClass(void *c) { return Undefclass(c); }
// The rule buttons serve another purpose for classes: Refresh becomes Describe and Matches becomes
// Browse. ActDefclass must keep the same pairing, since the ids stay the same.
void RelabelDefclass(HWND dialog) {
  SetDlgItemText(dialog, IDC_REFRESH, "&Describe");
  SetDlgItemText(dialog, IDC_MATCHES, "&Browse");
  SetDlgItemText(dialog, IDC_WATCH_ACTIVATION, "Watch &Instances");
}
void SelectDefclass(HWND dialog, void *c) {
  bool abstract = ClassAbstractP(c);
  // An abstract class shows both watch boxes disabled, whatever its flags are; any other class
  // shows its real flags. The general watch box is left alone because the class row hides it from
  // the start.
  ShowButtons(dialog, Enabled(IsDefclassDeletable(c)), ENABLE, ENABLE, Enabled(HasPPForm(c)),
              Enabled(GetNextDefmessageHandler(c, 0) != 0), LEAVE,
              abstract ? SHOWN_DISABLED : Checked(GetDefclassWatchInstances(c)),
              abstract ? SHOWN_DISABLED : Checked(GetDefclassWatchSlots(c)), LEAVE);
}
// Describe and Browse print their command first and then have the engine write its answer to the
// same terminal output. The watch boxes change a flag only and print nothing.
bool ActDefclass(HWND dialog, int id, void *c, const char *name) {
  switch (id) {
    case IDC_REFRESH:
      Echo("(describe-class ", name);
      DescribeClass(WVORLA, c);
      PromptAndRepaint();
      return true;
    case IDC_MATCHES:
      Echo("(browse-classes ", name);
      BrowseClasses(WVORLA, c);
      PromptAndRepaint();
      return true;
    case IDC_HANDLERS:
      if (GetNextDefmessageHandler(c, 0) != 0)
        DialogBoxParam(hInst, "List_Manager", dialog, DEFMESSAGEMANAGER, reinterpret_cast<LPARAM>(c));
      return true;
    case IDC_WATCH_ACTIVATION:
      // The boxes of an abstract class are disabled: a click that comes
      // anyway changes nothing.
      if (!ClassAbstractP(c)) SetDefclassWatchInstances(!GetDefclassWatchInstances(c), c);
      return true;
    case IDC_WATCH_SLOTS:
      if (!ClassAbstractP(c)) SetDefclassWatchSlots(!GetDefclassWatchSlots(c), c);
      return true;
    default:
      return false;
  }
}

// Stands in for kinds without buttons of their own, so that ConstructManager can call act without
// testing for NULL.
bool ActNothing(HWND, int, void *, const char *) { return false; }

// The eight states are in the order ShowButtons takes them. For rules, the first four buttons
// start disabled until a rule is chosen, the fifth is hidden because rules have no nested manager,
// and the three boxes are visible but disabled.
const ConstructKind RuleKind = {"Defrule Manager", "defrule", "(ppdefrule ", "(undefrule ", NextRule, FindDefrule,
                                Undefrule, IsDefruleDeletable,
                                {DISABLE, DISABLE, DISABLE, DISABLE, HIDE, SHOWN_DISABLED, SHOWN_DISABLED,
                                 SHOWN_DISABLED},
                                RelabelRule, SelectRule, ActRule};
// The two NULLs are relabel and select: this kind keeps the dialog's own labels and is drawn by
// SelectPlain. Only Remove and Pprint are visible, the first and fourth states.
const ConstructKind DeffactsKind = {"Deffacts Manager", "deffacts", "(ppdeffacts ", "(undeffacts ", NextDeffacts,
                                    FindDeffacts, Undeffacts, IsDeffactsDeletable,
                                    {DISABLE, HIDE, HIDE, DISABLE, HIDE, HIDE, HIDE, HIDE},
                                    NULL, NULL, ActNothing};
const ConstructKind DeftemplateKind = {"Deftemplate Manager", "deftemplate", "(ppdeftemplate ", "(undeftemplate ",
                                       NextDeftemplate, FindDeftemplate, Undeftemplate, IsDeftemplateDeletable,
                                       {DISABLE, HIDE, HIDE, DISABLE, HIDE, SHOWN_DISABLED, HIDE, HIDE},
                                       NULL, SelectDeftemplate, ActDeftemplate};
const ConstructKind DeffunctionKind = {"Deffunction Manager", "deffunction", "(ppdeffunction ", "(undeffunction ",
                                       NextDeffunction, FindDeffunction, Undeffunction, IsDeffunctionDeletable,
                                       {DISABLE, HIDE, HIDE, DISABLE, HIDE, SHOWN_DISABLED, HIDE, HIDE},
                                       NULL, SelectDeffunction, ActDeffunction};
const ConstructKind DefgenericKind = {"Defgeneric Manager", "defgeneric", "(ppdefgeneric ", "(undefgeneric ",
                                      NextDefgeneric, FindDefgeneric, Undefgeneric, IsDefgenericDeletable,
                                      {DISABLE, HIDE, HIDE, DISABLE, DISABLE, SHOWN_DISABLED, HIDE, HIDE},
                                      RelabelDefgeneric, SelectDefgeneric, ActDefgeneric};
// The sixth state, the general watch box, is hidden because classes have separate boxes for
// instances and slots, the seventh and eighth states.
const ConstructKind DefclassKind = {"Defclass Manager", "defclass", "(ppdefclass ", "(undefclass ", NextDefclass,
                                    FindClass, UndefineClass, ClassDeletable,
                                    {DISABLE, DISABLE, DISABLE, DISABLE, DISABLE, HIDE, SHOWN_DISABLED,
                                     SHOWN_DISABLED},
                                    RelabelDefclass, SelectDefclass, ActDefclass};
const ConstructKind DefinstancesKind = {"Definstances Manager", "definstances", "(ppdefinstances ",
                                        "(undefinstances ", NextDefinstances, FindDefinstances, Undefinstances,
                                        DefinstancesDeletable, {DISABLE, HIDE, HIDE, DISABLE, HIDE, HIDE, HIDE, HIDE},
                                        NULL, NULL, ActNothing};
const ConstructKind DefglobalKind = {"Defglobal Manager", "defglobal", "(ppdefglobal ", "(undefglobal ",
                                     NextDefglobal, FindDefglobal, Undefglobal, IsDefglobalDeletable,
                                     {DISABLE, HIDE, HIDE, DISABLE, HIDE, HIDE, HIDE, HIDE},
                                     NULL, NULL, ActNothing};

void SelectConstruct(HWND dialog, const ConstructKind &kind, void *construct) {
  if (kind.select != NULL) kind.select(dialog, construct);
  else SelectPlain(dialog, kind, construct);
}

// Rows carry the value 0 because a construct is found again by its name. The walk covers what
// getNext answers and keeps the engine's order; a row that cannot be added is skipped and the walk
// goes on.
void FillConstructs(HWND dialog, const ConstructKind &kind) {
  BeginFill(dialog);
  for (void *c = kind.getNext(NULL); c != NULL; c = kind.getNext(c)) {
    AddEntry(dialog, GetConstructNameString(c), 0);
    // Lets waiting events be handled during a long fill. The dialog can therefore receive messages
    // before its list is complete, which is why the filling flag exists.
    WinRunEvent();
  }
  EndFill(dialog);
}

// Remove: the entry goes only when the engine removed the construct.
void RemoveConstruct(HWND dialog, const ConstructKind &kind, void *construct, const char *name) {
  // The echo comes before the attempt, so that an error message of the engine appears below the
  // command that caused it.
  Echo(kind.undefCommand, name);
  if (kind.undefine(construct)) {
    // The row is searched by text instead of using the selection, so the right row goes even if
    // the selection moved. name is the caller's own copy and outlives the construct it came from.
    int at = ListFindStringExact(dialog, IDC_LIST, name);
    if (at != LB_ERR) ListDeleteString(dialog, IDC_LIST, at);
    PruneVanished(dialog, kind.find);
    SetCountCaption(dialog, kind.caption);
    SetDlgItemFocus(dialog, IDC_LIST);
  } else {
    // What the typed command says when it cannot delete the construct.
    if (kind.find(name) != NULL) CantDeleteItemErrorMessage(kind.typeName, name);
    PruneVanished(dialog, kind.find);
    SetCountCaption(dialog, kind.caption);
  }
  PromptAndRepaint();
}

// The common procedure behind all construct kinds. It answers TRUE for messages it has dealt with,
// including those it deliberately ignores, and FALSE for the rest. Actions run in one order: copy
// the selected name, find the construct, act, find it again, redraw the buttons.
int ConstructManager(const ConstructKind &kind, HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_DESTROY) {
    // Drops the state with the window, so that a later dialog which gets the same handle starts
    // with a fresh record.
    States.erase(dialog);
    return FALSE;
  }
  if (message == WM_INITDIALOG) {
    StateOf(dialog);
    FillConstructs(dialog, kind);
    ListSetCurSel(dialog, IDC_LIST, 0);
    SetCountCaption(dialog, kind.caption);
    const int *s = kind.initial;
    // The kind's row gives the first eight states; the ninth is Done, which is enabled for every
    // kind.
    ShowButtons(dialog, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], ENABLE);
    if (kind.relabel != NULL) kind.relabel(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  // Handled ahead of the filling test, so the dialog can be closed even while its list is being
  // filled.
  if ((id == IDC_DONE) || (id == IDCANCEL)) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  // Apart from the list itself, only ids from IDC_REMOVE to IDC_WATCH_SLOTS belong to this dialog.
  // The test relies on the buttons having consecutive ids.
  if ((id != IDC_LIST) && ((id < IDC_REMOVE) || (id > IDC_WATCH_SLOTS) || (id == IDC_DONE))) return FALSE;
  if (StateOf(dialog).filling) return TRUE;
  char *name = SelectedText(dialog);
  // No selection or no memory: SelectedText has already reported the latter, so nothing remains to
  // be done. From here on, each path has to free name.
  if (name == NULL) return TRUE;
  void *construct = kind.find(name);
  if (construct == NULL) {
    free(name);
    return TRUE;
  }
  if (id == IDC_REMOVE) {
    // Returns without the second lookup and redraw below, since the chosen construct is normally
    // gone by then.
    RemoveConstruct(dialog, kind, construct, name);
    free(name);
    return TRUE;
  }
  if (id == IDC_PPRINT) {
    Echo(kind.ppCommand, name);
    // The form belongs to the engine and is not freed. PrintInChunks writes it in pieces; without
    // a form, only the echoed command and a new prompt appear.
    char *form = GetConstructPPForm(construct);
    if (form != NULL) PrintInChunks(WVORLA, form);
    PromptAndRepaint();
  } else if (id != IDC_LIST) {
    // A plain selection, IDC_LIST, skips all actions and goes straight to the redraw. The answer
    // of act is not needed, because an id the kind does not know changes nothing.
    kind.act(dialog, id, construct, name);
  }
  // A nested manager may have taken what the construct held: look it up
  // again before its states are read.
  construct = kind.find(name);
  if (construct != NULL) SelectConstruct(dialog, kind, construct);
  free(name);
  return TRUE;
}

// ---------------------------------------------------------------------
// Methods of one generic function.

void FillMethods(HWND dialog, void *generic) {
  // Lists the methods in the order of the engine's walk and stores each method's index as the
  // row's value. Unlike handlers, methods need no vector, because the index itself is looked for
  // again.
  BeginFill(dialog);
  for (unsigned index = GetNextDefmethod(generic, 0); index != 0; index = GetNextDefmethod(generic, index)) {
    // A description of at most 50 characters.
    char *description = static_cast<char *>(AllocateEntry(51));
    if (description == NULL) {
      ReportOutOfMemory(dialog);
    } else {
      // The size 51 counts the terminating zero and has to match the allocation above.
      GetDefmethodDescription(description, 51, generic, index);
      AddEntry(dialog, description, static_cast<long>(index));
      free(description);
    }
    WinRunEvent();
  }
  EndFill(dialog);
}

// The chosen method's index, 0 for none (or one that went away).
unsigned ChosenMethod(HWND dialog, void *generic) {
  int selection = ListGetCurSel(dialog, IDC_LIST);
  if (selection == LB_ERR) return 0;
  long value = ListGetItemData(dialog, IDC_LIST, selection);
  // A valid index is above 0, so this also turns away an error value from the list.
  if (value <= 0) return 0;
  // Confirms that the stored index still exists. If a row holds 3 and method 3 was removed
  // elsewhere, the walk passes 1, 2 and 4, finds no match and answers 0.
  for (unsigned index = GetNextDefmethod(generic, 0); index != 0; index = GetNextDefmethod(generic, index)) {
    if (index == static_cast<unsigned>(value)) return index;
  }
  return 0;
}

// Builds a command such as (undefmethod area 2). The command text gathered so far is flushed
// first, so that it does not mix with the echoed line.
void EchoMethodCommand(const char *command, void *generic, unsigned index) {
  FlushCommandString();
  PrintVORLA(WVORLA, command);
  const char *name = GetConstructNameString(generic);
  PrintVORLA(WVORLA, (name != NULL) ? name : "");
  PrintVORLA(WVORLA, " ");
  PrintLongInteger(WVORLA, static_cast<long>(index));
  PrintVORLA(WVORLA, ")\n");
}

// Methods have one box, for watching, in the sixth place. The index must still exist;
// NestedManager calls this only with one that kind.chosen has just confirmed.
void SelectMethod(HWND dialog, void *generic, unsigned index) {
  ShowButtons(dialog, Enabled(IsDefmethodDeletable(generic, index)), LEAVE, LEAVE,
              Enabled(GetDefmethodPPForm(generic, index) != NULL), LEAVE, Checked(GetDefmethodWatch(generic, index)),
              LEAVE, LEAVE, LEAVE);
}

// ---------------------------------------------------------------------
// Message handlers of one class.

void FillHandlers(HWND dialog, void *cls) {
  ManagerState &state = StateOf(dialog);
  BeginFill(dialog);
  for (unsigned index = GetNextDefmessageHandler(cls, 0); index != 0; index = GetNextDefmessageHandler(cls, index)) {
    const char *name = GetDefmessageHandlerName(cls, index);
    const char *type = GetDefmessageHandlerType(cls, index);
    if (name == NULL) name = "";
    if (type == NULL) type = "";
    // The four extra bytes are a space, two parentheses and the terminating zero. For print and
    // primary this gives 5 + 7 + 4 = 16, just enough for the 15 characters of "print (primary)".
    size_t size = strlen(name) + strlen(type) + 4;
    char *text = static_cast<char *>(AllocateEntry(size));
    if (text == NULL) {
      ReportOutOfMemory(dialog);
    } else {
      snprintf(text, size, "%s (%s)", name, type);
      // The value is the position the key is about to take. Pushing only after the row was added
      // keeps them equal: if the third row fails, the fourth handler gets value 2 and becomes
      // handlers[2].
      if (AddEntry(dialog, text, static_cast<long>(state.handlers.size())))
        state.handlers.push_back(HandlerKey{name, type});
      free(text);
    }
    WinRunEvent();
  }
  EndFill(dialog);
}

// The chosen handler's present index, found by its name and type; 0 for
// none.
unsigned ChosenHandler(HWND dialog, void *cls, const HandlerKey **key) {
  int selection = ListGetCurSel(dialog, IDC_LIST);
  if (selection == LB_ERR) return 0;
  long value = ListGetItemData(dialog, IDC_LIST, selection);
  const std::vector<HandlerKey> &handlers = StateOf(dialog).handlers;
  // The sign is tested before the cast, because a negative value would turn into a huge unsigned
  // one.
  if ((value < 0) || (static_cast<size_t>(value) >= handlers.size())) return 0;
  *key = &handlers[static_cast<size_t>(value)];
  // The index is looked up afresh each time. If handler 1 is removed and the chosen one moves from
  // 3 to 2, its name and type still lead to it.
  return FindDefmessageHandler(cls, (*key)->name.c_str(), (*key)->type.c_str());
}

void SelectHandler(HWND dialog, void *cls, unsigned index) {
  ShowButtons(dialog, Enabled(IsDefmessageHandlerDeletable(cls, index)), LEAVE, LEAVE,
              Enabled(GetDefmessageHandlerPPForm(cls, index) != NULL), LEAVE,
              Checked(GetDefmessageHandlerWatch(cls, index)), LEAVE, LEAVE, LEAVE);
}

// ---------------------------------------------------------------------
// The agenda.

void RepaintAgendaWindow() {
  // With the agenda window absent or hidden there is nothing to bring up to date.
  if ((WinAgenda.hwnd == 0) || !IsWindowVisible(WinAgenda.hwnd)) return;
  long count = GetNumberOfActivations();
  // position is a 16-bit field, so the count is limited first: 40000 activations give 32767
  // instead of wrapping to a negative number.
  WinAgenda.position = static_cast<int16_t>((count > INT16_MAX) ? INT16_MAX : count);
  UpdateStatusWndTitle(WinAgenda.hwnd, "Agenda");
  UpdateWnd(&WinAgenda);
}

// Also used to rebuild the list when it no longer matches the agenda, so unlike the other fills it
// begins by emptying what is there. It selects the first row but leaves the buttons to
// SetAgendaButtons.
void FillAgenda(HWND dialog) {
  ManagerState &state = StateOf(dialog);
  ListResetContent(dialog, IDC_LIST);
  // The rows and the vector have to be emptied together, since the new rows' values count from 0
  // again.
  state.activations.clear();
  BeginFill(dialog);
  for (void *act = GetNextActivation(NULL); act != NULL; act = GetNextActivation(act)) {
    // A printed form of at most 199 characters.
    char *form = static_cast<char *>(AllocateEntry(200));
    if (form == NULL) {
      ReportOutOfMemory(dialog);
    } else {
      GetActivationPPForm(form, 200, act);
      // Stores the pair for ChosenActivation only when the row was accepted, so the row's value is
      // the pair's position in the vector.
      if (AddEntry(dialog, form, static_cast<long>(state.activations.size())))
        state.activations.push_back(ActivationRef{act, static_cast<struct activation *>(act)->timetag});
      free(form);
    }
    WinRunEvent();
  }
  EndFill(dialog);
  ListSetCurSel(dialog, IDC_LIST, 0);
  SetCountCaption(dialog, "Agenda Manager");
}

// The chosen activation, if it is still on the current module's agenda.
void *ChosenActivation(HWND dialog) {
  int selection = ListGetCurSel(dialog, IDC_LIST);
  if (selection == LB_ERR) return NULL;
  long value = ListGetItemData(dialog, IDC_LIST, selection);
  const std::vector<ActivationRef> &refs = StateOf(dialog).activations;
  if ((value < 0) || (static_cast<size_t>(value) >= refs.size())) return NULL;
  const ActivationRef &ref = refs[static_cast<size_t>(value)];
  // The stored address is compared and never followed: the activation may have been freed. If a
  // newer activation occupies the same address, its time tag tells it apart, and the row counts as
  // gone.
  for (void *act = GetNextActivation(NULL); act != NULL; act = GetNextActivation(act)) {
    if ((act == ref.activation) && (static_cast<struct activation *>(act)->timetag == ref.timetag)) return act;
  }
  return NULL;
}

// Fire needs more than a selected row: the module that a run would take its next activation from
// must also be the current one.
void SetAgendaButtons(HWND dialog) {
  bool chosen = ListGetCurSel(dialog, IDC_LIST) != LB_ERR;
  HandleButton(dialog, IDC_REMOVE, Enabled(chosen));
  HandleButton(dialog, IDC_PPRINT, Enabled(chosen && AgendaFireReachesCurrentModule()));
}

// The two nested managers (a generic function's methods, a class's message
// handlers) share one dialog protocol; this is what tells them apart.
struct NestedKind {
  // The owner's name and a closing > are added to form the title, for example "Methods for -
  // <area>".
  const char *titlePrefix;
  const char *caption;
  // Shown behind the count only when the dialog opens; the caption written after a removal leaves
  // it out.
  const char *openingCaptionTail;
  void (*fill)(HWND, void *);
  // Answers the chosen entry's present index, or 0 when nothing usable is selected. The functions
  // below take an index confirmed this way.
  unsigned (*chosen)(HWND, void *);
  int (*remove)(void *, unsigned);  // echoes what it runs; TRUE when the entry went
  void (*pprint)(HWND, void *, unsigned);
  int (*getWatch)(void *, unsigned);
  void (*setWatch)(int, void *, unsigned);
  void (*select)(HWND, void *, unsigned);
};

// Differs from ConstructManager in that the list belongs to one owner and entries are addressed by
// index. The owner arrives with WM_INITDIALOG and is kept in the dialog's state for later
// messages.
int NestedManager(const NestedKind &kind, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    States.erase(dialog);
    return FALSE;
  }
  if (message == WM_INITDIALOG) {
    void *owner = reinterpret_cast<void *>(lParam);
    // Stored before the fill, because the fill handles events and a message could reach this
    // procedure while it runs.
    StateOf(dialog).owner = owner;
    const char *name = GetConstructNameString(owner);
    std::string title = std::string(kind.titlePrefix) + ((name != NULL) ? name : "") + ">";
    SetDlgItemText(dialog, IDC_LIST_TITLE, title.c_str());
    kind.fill(dialog, owner);
    ListSetCurSel(dialog, IDC_LIST, 0);
    SetCountCaption(dialog, kind.caption, kind.openingCaptionTail);
    // Only Remove, Pprint, the watch box and Done are used here. Remove and Pprint start disabled
    // until an entry is selected.
    ShowButtons(dialog, DISABLE, HIDE, HIDE, DISABLE, HIDE, 0, HIDE, HIDE, ENABLE);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  if ((id == IDC_DONE) || (id == IDCANCEL)) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  // Controls that are hidden for nested lists are refused as well, so their ids cannot reach the
  // calls below.
  if ((id != IDC_LIST) && (id != IDC_REMOVE) && (id != IDC_PPRINT) && (id != IDC_WATCH)) return FALSE;
  ManagerState &state = StateOf(dialog);
  if (state.filling) return TRUE;
  void *owner = state.owner;
  unsigned index = kind.chosen(dialog, owner);
  if (index == 0) return TRUE;
  if (id == IDC_REMOVE) {
    // The row goes only when the engine reports success. The selection is still the removed entry,
    // and index no longer counts afterwards, so this branch returns before the redraw at the end.
    if (kind.remove(owner, index)) {
      ListDeleteString(dialog, IDC_LIST, ListGetCurSel(dialog, IDC_LIST));
      SetCountCaption(dialog, kind.caption);
      SetDlgItemFocus(dialog, IDC_LIST);
    }
    PromptAndRepaint();
    return TRUE;
  }
  if (id == IDC_PPRINT) {
    kind.pprint(dialog, owner, index);
    PromptAndRepaint();
  } else if (id == IDC_WATCH) {
    kind.setWatch(!kind.getWatch(owner, index), owner, index);
  }
  // Reached after a selection, Pprint or a watch click; it reads the flags back from the engine,
  // so the box shows the state that is in force.
  kind.select(dialog, owner, index);
  return TRUE;
}

// The command is echoed while the method still exists; the engine's answer decides whether
// NestedManager deletes the row.
int RemoveMethod(void *generic, unsigned index) {
  EchoMethodCommand("(undefmethod ", generic, index);
  return Undefmethod(generic, index);
}

void PprintMethod(HWND, void *generic, unsigned index) {
  EchoMethodCommand("(ppdefmethod ", generic, index);
  char *form = GetDefmethodPPForm(generic, index);
  if (form != NULL) PrintInChunks(WVORLA, form);
}

// Adapts ChosenHandler to the table's signature by dropping the key, which only PprintHandler
// needs.
unsigned ChosenHandlerIndex(HWND dialog, void *cls) {
  const HandlerKey *key = NULL;
  return ChosenHandler(dialog, cls, &key);
}

void PprintHandler(HWND dialog, void *cls, unsigned index) {
  const HandlerKey *key = NULL;
  // Fetches the key and makes sure that it belongs to the index asked for. index is never 0 here,
  // so passing the test also means key was set.
  if (ChosenHandler(dialog, cls, &key) != index) return;
  const char *className = GetConstructNameString(cls);
  std::string command = std::string("(ppdefmessage-handler ") + ((className != NULL) ? className : "") + " " +
                        key->name + " " + key->type + ")\n";
  PrintVORLA(WVORLA, command.c_str());
  char *form = GetDefmessageHandlerPPForm(cls, index);
  if (form != NULL) PrintInChunks(WVORLA, form);
}

// The order of the pointers follows the fields of NestedKind: fill, chosen, remove, pprint,
// getWatch, setWatch, select.
const NestedKind MethodsKind = {"Methods for - <", "Defmethod-Handler Manager", " (in precedence order)",
                                FillMethods, ChosenMethod, RemoveMethod, PprintMethod,
                                GetDefmethodWatch, SetDefmethodWatch, SelectMethod};
const NestedKind HandlersKind = {"Message Handler for - <", "Defmessage-Handler Manager", "",
                                 FillHandlers, ChosenHandlerIndex, UndefmessageHandler, PprintHandler,
                                 GetDefmessageHandlerWatch, SetDefmessageHandlerWatch, SelectHandler};

}  // namespace

extern "C" {

void RegisterManagerResources(void) { RegisterDialogResource("Agenda_Manager", &AgendaManager); }

// Passing NULL goes back to malloc. The setting applies to all managers, from the next entry
// buffer on.
void SetManagerAllocator(void *(*allocate)(size_t size)) { Allocate = allocate; }

// Compares a depth and not a flag, so the answer stays TRUE when an inner fill ends while an outer
// one is still running.
int ManagerFillActive(void) { return (FillDepth > 0) ? TRUE : FALSE; }

// Answers whether the manager behind a Browse menu id would have anything to list, by asking for
// the first item only. The ids must agree with those in DoBrowseChoice; an unknown id answers
// FALSE.
int ManagerHasItems(UINT id) {
  switch (id) {
    case 122: return GetNextDefrule(NULL) != NULL;
    case 123: return GetNextDeffacts(NULL) != NULL;
    case 124: return GetNextDeftemplate(NULL) != NULL;
    case 125: return GetNextDeffunction(NULL) != NULL;
    case 126: return GetNextDefgeneric(NULL) != NULL;
    case 127: return GetNextDefclass(NULL) != NULL;
    case 128: return GetNextDefinstances(NULL) != NULL;
    case 129: return GetNextActivation(NULL) != NULL;
    case 130: return GetNextDefglobal(NULL) != NULL;
    default: return FALSE;
  }
}

void DoBrowseChoice(HWND hwnd, UINT id) {
  // The managers change the knowledge base: never under a running command.
  if (EngineBusy()) {
    MessageBeep(0);
    return;
  }
  // The kinds share the List_Manager dialog and differ only in the procedure. The agenda has a
  // dialog of its own and returns from inside the switch; an unknown id opens nothing.
  DLGPROC proc = NULL;
  switch (id) {
    case 122: proc = DEFRULEMANAGER; break;
    case 123: proc = DEFFACTMANAGER; break;
    case 124: proc = DEFTEMPLATEMANAGER; break;
    case 125: proc = DEFFUNCTIONMANAGER; break;
    case 126: proc = DEFGENERICMANAGER; break;
    case 127: proc = DEFCLASSMANAGER; break;
    case 128: proc = DEFINSTANCEMANAGER; break;
    case 129: DialogBox(hInst, "Agenda_Manager", hwnd, AGENDAMANAGER); return;
    case 130: proc = DEFGLOBALMANAGER; break;
    default: return;
  }
  DialogBox(hInst, "List_Manager", hwnd, proc);
}

// The dialog interface takes a plain function without extra data, so each kind has a small
// procedure that supplies its row of the table.
int DEFRULEMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(RuleKind, d, m, w, l); }
int DEFFACTMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(DeffactsKind, d, m, w, l); }
int DEFTEMPLATEMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(DeftemplateKind, d, m, w, l); }
int DEFFUNCTIONMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(DeffunctionKind, d, m, w, l); }
int DEFGENERICMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(DefgenericKind, d, m, w, l); }
int DEFCLASSMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(DefclassKind, d, m, w, l); }
int DEFINSTANCEMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(DefinstancesKind, d, m, w, l); }
int DEFGLOBALMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return ConstructManager(DefglobalKind, d, m, w, l); }

int DEFMETHODSMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return NestedManager(MethodsKind, d, m, w, l); }
int DEFMESSAGEMANAGER(HWND d, UINT m, WPARAM w, LPARAM l) { return NestedManager(HandlersKind, d, m, w, l); }

// Tells whether the next activation a run takes would come from the current module. With an empty
// focus stack the answer is TRUE only for MAIN. With stack A, B where A's agenda is empty and B's
// is not, it is TRUE when B is current and FALSE when A is.
int AgendaFireReachesCurrentModule(void) {
  struct defmodule *current = GetCurrentModule();
  if (current == NULL) return FALSE;
  struct focusStackEntry *entry = static_cast<struct focusStackEntry *>(GetNextFocus(NULL));
  if (entry == NULL) return (current == FindDefmodule("MAIN")) ? TRUE : FALSE;
  // A run passes over the modules on top whose agendas are empty.
  for (; entry != NULL; entry = static_cast<struct focusStackEntry *>(GetNextFocus(entry))) {
    // The first module with a waiting activation settles the answer; modules deeper in the stack
    // do not matter. If no agenda on the stack has anything, the answer is FALSE.
    if ((entry->theDefruleModule != NULL) && (entry->theDefruleModule->agenda != NULL))
      return (entry->theModule == current) ? TRUE : FALSE;
  }
  return FALSE;
}

// Actions go through ChosenActivation first, so the pointer they use was found on the agenda in
// this very call. Remove keeps the dialog open; Fire closes it and leaves the run to the command
// loop.
int AGENDAMANAGER(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_DESTROY) {
    States.erase(dialog);
    return FALSE;
  }
  if (message == WM_INITDIALOG) {
    StateOf(dialog);
    ShowButtons(dialog, DISABLE, LEAVE, LEAVE, DISABLE, LEAVE, LEAVE, LEAVE, LEAVE, ENABLE);
    SetDlgItemText(dialog, IDC_PPRINT, "&Fire");
    FillAgenda(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = static_cast<int>(wParam);
  if ((id == IDC_DONE) || (id == IDCANCEL)) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  if ((id != IDC_LIST) && (id != IDC_REMOVE) && (id != IDC_PPRINT)) return FALSE;
  if (StateOf(dialog).filling) return TRUE;
  if (ListGetCurSel(dialog, IDC_LIST) == LB_ERR) return TRUE;
  // A mere selection needs no lookup on the agenda; only the buttons are set.
  if (id == IDC_LIST) {
    SetAgendaButtons(dialog);
    return TRUE;
  }
  void *act = ChosenActivation(dialog);
  if (act == NULL) {
    // The agenda changed under the list: show it as it is now.
    MessageBeep(0);
    FillAgenda(dialog);
    SetAgendaButtons(dialog);
    return TRUE;
  }
  if (id == IDC_REMOVE) {
    // The row is deleted while the selection still points at it. act must not be used after
    // DeleteActivation, and the count and the agenda window are refreshed only once both are gone.
    ListDeleteString(dialog, IDC_LIST, ListGetCurSel(dialog, IDC_LIST));
    DeleteActivation(act);
    SetCountCaption(dialog, "Agenda Manager");
    RepaintAgendaWindow();
    SetDlgItemFocus(dialog, IDC_LIST);
    return TRUE;
  }
  // Fire: only what (run 1) would take from the current module's agenda.
  if (!AgendaFireReachesCurrentModule()) {
    MessageBeep(0);
    SetAgendaButtons(dialog);
    return TRUE;
  }
  // A run of one takes the top activation, so the chosen one is moved there first; without this a
  // different rule could fire.
  MoveActivationToTop(act);
  RepaintAgendaWindow();
  SetAgendaChanged(FALSE);
  FlushCommandString();
  // The rule is not fired inside the dialog. The command is placed as if it had been typed,
  // complete with its newline, and echoed by the next line; the earlier flush keeps half-typed
  // text from being joined to it.
  SetCommandString("(run 1)\n");
  PrintVORLA(STDOUT, "(run 1)\n");
  EndDialog(dialog, 1);
  return TRUE;
}

}  // extern "C"
