/*
 * menu.cpp: the main window's menu bar "MainMenu" and accelerator table
 * "MAIN_ACCELERATOR", the window procedure that dispatches menu commands
 * by id, the commands of the File, Edit, Execution and Help menus, the
 * module popup, the menu's busy state (grayed items, Run turned into
 * Halt, the wait cursor) and command completion.
 */
#include "menu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "agenda.h"
#include "commline.h"
#include "constrct.h"
#include "dialog2.h"
#include "moduldef.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "evaluatn.h"
#include "filecom.h"
#include "diag_win.h"
#include "dialog1.h"
#include "engine.h"
#include "managers.h"
#include "router.h"
#include "status.h"
#include "winmain.h"

namespace {

// Popup recognises a separator by MF_SEPARATOR in flags, so a row with id 0 still needs that flag.
// The part of the text after the tab is only the shortcut's label; the key itself works through
// MainAccelerators, and the two must be kept in step.
struct MenuLine {
  UINT id;  // 0: a separator
  const char *text;
  UINT flags;
};

const MenuLine FileMenu[] = {
    {IDM_LOAD, "&Load Constructs...\tCtrl+L", MF_ENABLED},
    {IDM_LOAD_BATCH, "Load &Batch...", MF_ENABLED},
    {IDM_LOAD_BINARY, "Load B&inary Image...", MF_ENABLED},
    {IDM_DRIBBLE, "Turn Dribble On...", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_SAVE_BINARY, "Save Binary...", MF_ENABLED},
    {IDM_EDITOR, "&Editor...\tCtrl+E", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_QUIT, "&Quit VORLA\tCtrl+Q", MF_ENABLED},
};
const MenuLine EditMenu[] = {
    {IDM_PASTE, "&Paste\tCtrl+V", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_COMPLETE, "&Complete...\tCtrl+J", MF_ENABLED},
};
const MenuLine ExecutionMenu[] = {
    {IDM_RESET, "R&eset\tCtrl+U", MF_ENABLED},
    {IDM_RUN, "&Run\tCtrl+R", MF_ENABLED},
    {IDM_STEP, "&Step\tCtrl+T", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_WATCH, "&Watch...\tCtrl+W", MF_ENABLED},
    {IDM_OPTIONS, "&Options...", MF_ENABLED},
    {IDM_PREFERENCES, "&Preferences...", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_CLEAR, "&Clear VORLA", MF_ENABLED},
};
// The leading separator stands below the module popup, which BuildMainMenu inserts at position 0.
// The rows start grayed, and UpdateMenu enables each one once ManagerHasItems answers for its id.
// Their order here is the display order and need not follow the ids.
const MenuLine BrowseMenu[] = {
    {0, NULL, MF_SEPARATOR},
    {122, "Def&rule Manager...", MF_GRAYED},
    {123, "Def&facts Manager...", MF_GRAYED},
    {124, "Def&template Manager...", MF_GRAYED},
    {125, "Def&function Manager ...", MF_GRAYED},
    {130, "Defg&lobal Manager ...", MF_GRAYED},
    {126, "Def&generic Manager...", MF_GRAYED},
    {127, "Def&class Manager...", MF_GRAYED},
    {128, "Def&instances Manager...", MF_GRAYED},
    {129, "&Agenda Manager...", MF_GRAYED},
};
const MenuLine WindowMenu[] = {
    {IDM_FACTS_WINDOW, "&Facts Window", MF_GRAYED},
    {IDM_AGENDA_WINDOW, "&Agenda Window", MF_GRAYED},
    {IDM_INSTANCES_WINDOW, "&Instances Window", MF_GRAYED},
    {IDM_GLOBALS_WINDOW, "&Globals Window", MF_GRAYED},
    {IDM_FOCUS_WINDOW, "&Focus Window", MF_GRAYED},
    {0, NULL, MF_SEPARATOR},
    {IDM_ALL_WINDOWS, "&All Above", MF_ENABLED},
    {IDM_NO_WINDOWS, "&None", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_CLEAR_DIALOG, "&Clear Dialog Window", MF_ENABLED},
};
const MenuLine HelpMenu[] = {
    {IDM_ABOUT, "&About VORLA 6.04", MF_ENABLED},
    {IDM_HELP, "&VORLA Help", MF_ENABLED},
    {0, NULL, MF_SEPARATOR},
    {IDM_COMPLETE, "&Command Complete...\tCtrl+J", MF_ENABLED},
};

// The array's length is deduced from the argument, so a table needs neither a count nor an end
// mark, and adding a row is enough to add an item.
template <size_t N>
HMENU Popup(const MenuLine (&lines)[N]) {
  HMENU popup = CreatePopupMenu();
  for (const MenuLine &line : lines) {
    if (line.flags & MF_SEPARATOR) AppendMenu(popup, MF_SEPARATOR, 0, NULL);
    else AppendMenu(popup, MF_STRING | line.flags, line.id, line.text);
  }
  return popup;
}

HMENU BuildMainMenu() {
  HMENU bar = CreateMenu();
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(FileMenu)), "&File");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(EditMenu)), "&Edit");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(ExecutionMenu)), "E&xecution");
  HMENU browse = Popup(BrowseMenu);
  HMENU modules = CreatePopupMenu();
  // This placeholder gives the popup a first item with the id IDM_MODULE_FIRST, which is the mark
  // FindModulePopup searches for. Without it the popup would not be found and the modules would
  // never be filled in.
  AppendMenu(modules, MF_STRING, IDM_MODULE_FIRST, "Item");
  InsertMenu(browse, 0, MF_BYPOSITION | MF_POPUP, static_cast<UINT>(modules), "&Module");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(browse), "B&rowse");
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(WindowMenu)), "&Window");
  // The backspace before the title places the popup at the bar's right end.
  AppendMenu(bar, MF_POPUP, static_cast<UINT>(Popup(HelpMenu)), "\b&Help");
  return bar;
}

// Entries without FVIRTKEY match the character code a Ctrl key combination produces, which is the
// letter's place in the alphabet: 12 is Ctrl+L and 18 is Ctrl+R. The entry with FVIRTKEY matches a
// key with its modifiers instead.
const ACCEL MainAccelerators[] = {
    {0, 12, IDM_LOAD},
    {0, 19, IDM_SAVE_KEY},
    {0, 5, IDM_EDITOR},
    {0, 17, IDM_QUIT},
    {0, 18, IDM_RUN},
    {0, 20, IDM_STEP},
    {0, 23, IDM_WATCH},
    {0, 3, IDM_HALT},
    {FVIRTKEY | FSHIFT | FCONTROL, VK_CANCEL, IDM_HALT_NOW},
    {FNOINVERT, 10, IDM_COMPLETE},
    {0, 21, IDM_RESET},
    {0, 22, IDM_PASTE},
};

// The items grayed while the engine is busy, and those enabled again.
const UINT BusyGrayed[] = {101, 103, 105, 102, 999, 120, 142, 138, 111, 113,
                           116, 122, 123, 124, 125, 126, 130, 127, 128, 129};
// The manager items 122 to 130 are grayed by BusyGrayed but are not listed here, because
// UpdateMenu sets them one by one from ManagerHasItems. Listing them would enable managers with
// nothing to show.
const UINT IdleEnabled[] = {101, 103, 105, 102, 999, 142, 111, 113, 116, 138};

// 1 while the menu shows the idle state, 0 while it shows the busy one.
int MenuStateIdle = 0;
// The Halt item the busy menu shows (118 or 119), so that the run
// function, called after every firing and loop turn, searches the menu
// only when Shift changes.
UINT HaltShown = 0;

// The result of the last completion, of any length.
std::string CompleteText;

// The module popup: item id less IDM_MODULE_FIRST to module name.
std::vector<std::string> ModuleItems;

// The modules the module popup shows, the current one last: the view is
// not told when a popup opens, so the popup is made again at a menu update
// whenever they change.
std::string ModulePopupShown;
// The popup last filled. A new menu bar brings a popup with only the placeholder in it, so equal
// module names alone do not prove that the popup is up to date.
HMENU ModulePopupMenu = 0;

// Searches depth first and knows the popup by the id of its first item, not by its title.
// UpdateModuleMenu keeps this true by numbering from IDM_MODULE_FIRST again on each rebuild.
// Returns 0 when no popup matches.
HMENU FindModulePopup(HMENU menu) {
  for (int i = 0; i < GetMenuItemCount(menu); i++) {
    if (!(GetMenuItemFlags(menu, i) & MF_POPUP)) continue;
    HMENU popup = GetSubMenu(menu, i);
    if (GetMenuItemID(popup, 0) == static_cast<int>(IDM_MODULE_FIRST)) return popup;
    HMENU inner = FindModulePopup(popup);
    if (inner != 0) return inner;
  }
  return 0;
}

// Builds a key from the module names and the current module, and rebuilds the popup only if the
// key or the popup has changed. With modules MAIN and A and A current, the key is MAIN, A, A, one
// to a line; a mere switch to MAIN changes its last part, so the check mark moves too.
void RefreshModulePopup(HMENU menu) {
  std::string shown;
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    shown += GetDefmoduleName(m);
    shown += '\n';
  }
  struct defmodule *current = GetCurrentModule();
  if (current != NULL) shown += GetDefmoduleName(current);
  HMENU popup = FindModulePopup(menu);
  if ((popup == 0) || ((popup == ModulePopupMenu) && (shown == ModulePopupShown))) return;
  UpdateModuleMenu(popup);
  ModulePopupShown = shown;
  ModulePopupMenu = popup;
}

const char *const LoadFilter = "VORLA Files(*.VRL)|*.VRL|All Files(*.*)|*.*|";
const char *const BatchFilter = "Batch Files (*.BAT)|*.BAT|All Files (*.*)|*.*|";
const char *const BinaryFilter = "Binary Files (*.BIN)|*.BIN|All Files (*.*)|*.*|";
const char *const DribbleFilter = "Dribble Files (*.OUT)|*.OUT|All Files (*.*)|*.*|";

// A command that needs the command loop, or changes the engine's state,
// is refused with a beep while the engine is busy.
bool RefusedWhileBusy() {
  if (!EngineBusy()) return false;
  MessageBeep(0);
  return true;
}

// Builds a command such as (load "file") and hands it to the command loop rather than loading
// here. The final newline that FileCommandText adds completes the command. A NULL path ends the
// function without a message; path and text both belong to this function and are freed here.
void DoLoad(HWND hwnd, const char *title, const char *filter, const char *command) {
  char *path = ChooseFile(hwnd, title, filter, CHOOSE_OPEN);
  if (path == NULL) return;
  char *text = FileCommandText(command, path);
  free(path);
  if (text == NULL) {
    MessageBeep(0);
    MessageBox(hwnd, "The file name holds a control character.", "Load Error", MB_ICONHAND);
    return;
  }
  UpdateCursor(3);
  SetCommandString(text);
  PrintVORLA("stdout", text);
  free(text);
  UpdateCursor(1);
  PrintPrompt();
}

// A toggle that goes by DribbleActive, so it also closes a transcript opened by other means. The
// path goes straight to DribbleOn and not into a command text, so it needs no escaping.
void DoDribble(HWND hwnd) {
  if (DribbleActive()) {
    UpdateCursor(3);
    DribbleOff();
    UpdateCursor(1);
    return;
  }
  char *path = ChooseFile(hwnd, "Select VORLA Dribble File", DribbleFilter, CHOOSE_SAVE);
  if (path == NULL) return;
  UpdateCursor(3);
  DribbleOn(path);
  free(path);
  UpdateCursor(1);
}

void SaveBinaryFile(HWND hwnd) {
  char *path = ChooseFile(hwnd, "Save VORLA File as Binary", BinaryFilter, CHOOSE_SAVE);
  if (path == NULL) return;
  char *text = FileCommandText("bsave", path);
  free(path);
  // FileCommandText refuses a path with a control character. Nothing has been echoed or queued by
  // then, so the terminal stays as it was.
  if (text == NULL) {
    MessageBeep(0);
    return;
  }
  // The binary save runs through the command loop like a typed bsave.
  UpdateCursor(3);
  SetCommandString(text);
  PrintVORLA("stdout", text);
  free(text);
  UpdateCursor(1);
  PrintPrompt();
}

// Paste asks for the clipboard's text, which comes later as
// WM_CLIPBOARDTEXT (a desktop's clipboard answers in its own time).
void DoPaste(HWND hwnd) { RequestClipboardText(hwnd); }

// The text has come: it is typed as if keyed in, so that each complete
// command in it runs in turn with its echo, and keys the terminal does
// not take are dropped as when typed.
void PasteText(HWND hwnd) {
  char *text = TakeClipboardText(hwnd);
  if (text == NULL) return;
  // The engine may have got busy while the clipboard answered.
  if (!RefusedWhileBusy()) {
    // Carriage returns become spaces in place, so the length stays the same: a line ending in CR
    // LF becomes a space and a newline, and its command is still completed by one newline.
    for (char *c = text; *c != '\0'; c++) {
      if (*c == '\r') *c = ' ';
    }
    FlushCommandString();
    QueueTypedText(text);
  }
  free(text);
}

// Setting the halt flag alone would leave open batch sources to supply further commands, so they
// are closed as well.
void HaltNow() {
  SetHaltExecution(TRUE);
  CloseAllBatchSources();
  // Keys typed for the halted work are dropped with it.
  DiscardTypeAhead();
}

}  // namespace

extern "C" {

// The menu is registered as a function that builds it, not as a finished menu. The dialog and
// manager templates are registered here too, so that one call covers all the resources named in
// this front end's DialogBox calls.
void RegisterMenuResources(void) {
  RegisterMenuResource("MainMenu", BuildMainMenu);
  RegisterDialogResources();
  RegisterManagerResources();
  RegisterAcceleratorResource("MAIN_ACCELERATOR", MainAccelerators,
                              static_cast<int>(sizeof(MainAccelerators) / sizeof(MainAccelerators[0])));
}

// Sends each command to the handler of its id range. IDM_PASTE and IDM_QUIT are tested with the
// File range because their ids lie outside it, and before the open-ended module range at the end.
// An id that fits no range is ignored, and 0 is returned all the same.
LRESULT DIALOGWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The second half of a paste: DoPaste only sent the request, and the text is fetched now.
  if (message == WM_CLIPBOARDTEXT) {
    PasteText(hwnd);
    return 0;
  }
  if (message != WM_COMMAND) return DOWINDOWMESSAGE(hwnd, message, wParam, lParam);
  // The whole of wParam is taken as the id, so a sender must not pack a notification code into its
  // upper bits.
  UINT id = static_cast<UINT>(wParam);
  if (((id >= 101) && (id <= 106)) || (id == IDM_PASTE) || (id == IDM_QUIT)) DoFileChoice(hwnd, id);
  else if ((id >= 111) && (id <= 119)) DoExecutionChoice(hwnd, id);
  else if ((id >= 122) && (id <= 130)) DoBrowseChoice(hwnd, id);
  else if ((id >= 131) && (id <= 140)) DoWindowChoice(hwnd, id);
  else if ((id >= 141) && (id <= 143)) DoHelpChoice(hwnd, id);
  else if (id >= IDM_MODULE_FIRST && id != IDM_QUIT) DoModuleChoice(GetMenu(hwnd), id);
  return 0;
}

// The editor and Quit work at any time, while the other commands are refused when the engine is
// busy. The test is needed besides the grayed items, because EngineBusy covers more cases than the
// busy state UpdateMenu shows.
void DoFileChoice(HWND hwnd, UINT id) {
  switch (id) {
    case IDM_LOAD:
      if (!RefusedWhileBusy()) DoLoad(hwnd, "Load VORLA Constructs", LoadFilter, "load");
      break;
    case IDM_LOAD_BATCH:
      if (!RefusedWhileBusy()) DoLoad(hwnd, "Load VORLA Batch File", BatchFilter, "batch");
      break;
    case IDM_LOAD_BINARY:
      if (!RefusedWhileBusy()) DoLoad(hwnd, "Load VORLA Binary File", BinaryFilter, "bload");
      break;
    case IDM_DRIBBLE:
      if (!RefusedWhileBusy()) DoDribble(hwnd);
      break;
    case IDM_SAVE_BINARY:
      if (!RefusedWhileBusy()) SaveBinaryFile(hwnd);
      break;
    case IDM_EDITOR:
      StartEditor();
      break;
    case IDM_PASTE:
      if (!RefusedWhileBusy()) DoPaste(hwnd);
      break;
    case IDM_QUIT:
      QuitCommand();
      break;
    default:
      break;
  }
}

// Wider than the test in UpdateMenu, which looks only at the first two conditions. A rule that is
// executing or a terminal read in progress therefore refuses commands even where the menu still
// shows them enabled.
int EngineBusy(void) {
  return ((EvaluatingTopLevelCommand == TRUE) || (BatchActive() == TRUE) || (ExecutingRule != NULL) ||
          TerminalReading)
             ? TRUE
             : FALSE;
}

// Returns the command as a string the caller must free, or NULL if the path holds a control
// character, which could break the command line apart. Backslashes and quotes are escaped so that
// the path stays one string: with load, the path a"b gives (load "a\"b") and a newline.
char *FileCommandText(const char *command, const char *path) {
  std::string text = std::string("(") + command + " \"";
  for (const char *c = path; *c != '\0'; c++) {
    // Without the cast, bytes above 127 would be negative where char is signed, would count as
    // less than 32, and file names with accented letters would be refused.
    unsigned char u = static_cast<unsigned char>(*c);
    if ((u < 32) || (u == 127)) return NULL;
    if ((*c == '\\') || (*c == '"')) text += '\\';
    text += *c;
  }
  text += "\")\n";
  return strdup(text.c_str());
}

// The pointer leads into CompleteText and holds only until the next completion or
// SetCompleteString, so a caller that needs the text longer must copy it.
const char *GetCompleteString(void) { return CompleteText.c_str(); }
void SetCompleteString(const char *text) { CompleteText = (text != NULL) ? text : ""; }

// Completions under way: one may pump messages while its list is open,
// and a completion asked for meanwhile keeps its own matches and shows
// no second list.
int CompletionDepth = 0;

int CompletionActive(void) { return (CompletionDepth > 0) ? TRUE : FALSE; }

// Splits the text into tokens and returns the last one as the word to complete, in a string the
// caller frees. For (assert (du the tokens are a parenthesis, assert, a parenthesis and du, so the
// answer is du. NULL means there is no word to complete, as after a parenthesis.
char *GetCommandCompletionString(const char *text, size_t length) {
  if ((text == NULL) || (length == 0)) return NULL;
  char last = text[length - 1];
  // A blank, a line end or a closing quote after the last word means that word is finished.
  if ((last == '\t') || (last == '\n') || (last == '\f') || (last == '\r') || (last == ' ') || (last == '"'))
    return NULL;
  // The copy cuts the text at length, since the caller's text may go on, and it has to live until
  // the source is closed below.
  std::string copy(text, length);
  if (!OpenTextSource("CommandCompletion", copy.c_str(), 0, copy.size())) return NULL;
  // Text cut off in the middle of a command, such as an open string, is normal here and must not
  // be reported as an error. The flag is cleared right after the scan, so that other scanning
  // reports errors as usual.
  IgnoreCompletionErrors = TRUE;
  struct token theToken, lastToken;
  // If the scan yields no token at all, this type leads to the default case and NULL.
  lastToken.type = STOP_TOKEN;
  lastToken.value = NULL;
  lastToken.printForm = NULL;
  for (GetToken("CommandCompletion", &theToken); theToken.type != STOP_TOKEN;
       GetToken("CommandCompletion", &theToken))
    CopyToken(&lastToken, &theToken);
  CloseStringSource("CommandCompletion");
  IgnoreCompletionErrors = FALSE;
  switch (lastToken.type) {
    case SYMBOL: {
      const char *word = ValueToString(lastToken.value);
      // An instance name being typed has an opening bracket that is not part of the name: [gen is
      // completed as gen.
      if (word[0] == '[') word++;
      return strdup(word);
    }
    case SINGLEFIELD_VARIABLE:
    case MULTIFIELD_VARIABLE:
    case GLOBAL_VARIABLE:
    case MULTIFIELD_GLOBAL_VARIABLE:
      return strdup(ValueToString(lastToken.value));
    case STRING: {
      const char *inner = ValueToString(lastToken.value);
      // Text ending in a quote was turned away above, so this string is still open. Its content is
      // searched in turn: for an open string holding ab cd the answer is cd.
      return GetCommandCompletionString(inner, strlen(inner));
    }
    default:
      return NULL;
  }
}

// Leaves the completion in CompleteText and returns TRUE if there is one. No match clears
// CompleteText, one match is taken at once, and several open a list, unless the call came from the
// menu with Complete off or a list is already open. That refusal leaves the older CompleteText in
// place, so a caller must look at the answer before using it.
int DoCommandCompletion(const char *word, int fromMenu) {
  // Still set on return; CompleteCommandBeingTyped clears it when it is done.
  HorizScroll = 1;
  size_t count = 0, common = 0;
  struct symbolMatch *matches = FindSymbolMatches(word, &count, &common);
  int answer = FALSE;
  if (count == 0) {
    CompleteText.clear();
    MessageBeep(0);
  } else if (count == 1) {
    // The text is copied, so it outlasts the matches that are given back below.
    CompleteText = ValueToString(matches->match);
    answer = TRUE;
  } else if ((fromMenu && !Complete) || (CompletionDepth > 0)) {
    MessageBeep(0);
  } else {
    // The request and the matches are only pointed to by the dialog. This works because
    // DialogBoxParam returns after the dialog has closed, and the matches are given back after
    // that.
    struct completionRequest request = {word, matches};
    CompletionDepth++;
    answer = (DialogBoxParam(hInst, "List_Manager", WinDialog.hwnd, COMMANDCOMPLETE,
                             reinterpret_cast<LPARAM>(&request)) == 1)
                 ? TRUE
                 : FALSE;
    CompletionDepth--;
  }
  ReturnSymbolMatches(matches);
  return answer;
}

// Completes the last word of the command line by adding only the missing end, relying on each
// match beginning with the word. With dupl typed and duplicate found, icate and a space are added
// to the command and printed, so that the command and the screen stay alike.
void CompleteCommandBeingTyped(void) {
  const char *command = GetCommandString();
  if (command == NULL) {
    MessageBeep(0);
    return;
  }
  char *word = GetCommandCompletionString(command, strlen(command));
  if (word == NULL) {
    MessageBeep(0);
    return;
  }
  if (DoCommandCompletion(word, TRUE)) {
    size_t have = strlen(word);
    // Only a match longer than the word adds text.
    if (CompleteText.size() > have) {
      std::string rest = CompleteText.substr(have) + " ";
      AppendCommandString(rest.c_str());
      PrintVORLA(WVORLA, rest.c_str());
    }
  }
  // Reached whether or not a completion was chosen. The earlier returns come before
  // DoCommandCompletion sets the flag, so they need no reset.
  HorizScroll = 0;
  free(word);
}

// Chooses the editor from VORLA_EDITOR, then the directory of this program, then the search path;
// the first hit wins. A value in VORLA_EDITOR is not checked beforehand, so a wrong one shows up
// as a launch error. An editor window that is already open gets the focus, and no second editor is
// started.
void StartEditor(void) {
  std::string program;
  const char *configured = getenv("VORLA_EDITOR");
  if ((configured != NULL) && (configured[0] != '\0')) {
    program = configured;
  } else {
    char *self = GetProgramPath();
    if (self != NULL) {
      std::string dir = self;
      free(self);
      dir = dir.substr(0, dir.rfind('/') + 1);
      if (access((dir + "ide_vrls").c_str(), X_OK) == 0) program = dir + "ide_vrls";
    }
    const char *path = getenv("PATH");
    std::string dirs = (path != NULL) ? path : "";
    size_t start = 0;
    // The search path, with its empty and relative entries (the working
    // directory) left out.
    while (program.empty() && (start < dirs.size())) {
      // For /a::/b the entries are /a, an empty one and /b. The last entry has no colon after it,
      // so its end is the string's length and the next start lies beyond it, which ends the loop.
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string entry = dirs.substr(start, end - start);
      if (!entry.empty() && (entry[0] == '/') && (access((entry + "/ide_vrls").c_str(), X_OK) == 0))
        program = entry + "/ide_vrls";
      start = end + 1;
    }
  }
  ReapPrograms();
  HWND editor = FindWindow("VorlaEditWClass", NULL);
  if (editor != 0) {
    SetFocus(editor);
    return;
  }
  if (program.empty()) {
    MessageBox(0, "File not Found. Make sure the VORLA directory is in your DOS Path.", "Load Error", MB_ICONHAND);
    return;
  }
  // The argument list needs a writable, terminated string. The range copied from program leaves
  // the terminator out, so it is added by hand.
  std::vector<char> name(program.begin(), program.end());
  name.push_back('\0');
  char *argv[] = {name.data(), NULL};
  if (LaunchProgram(name.data(), argv) < 0) {
    char text[128];
    if (errno == ENOMEM) snprintf(text, sizeof(text), "Not Enough Memory.");
    else if ((errno == ENOENT) || (errno == ENOTDIR) || (errno == EACCES))
      snprintf(text, sizeof(text), "%s %s", "File not Found.", "Make sure the VORLA directory is in your DOS Path.");
    else snprintf(text, sizeof(text), "WinExec failed; error code = %d", errno);
    MessageBox(0, text, "Load Error", MB_ICONHAND);
  }
}

// Reset and Clear run right here, so their echo and the new prompt are printed by hand. Run and
// Step only hand their text to the command loop, which leaves this handler free to return and
// later take a Halt. The dialogs and both halts are also open to the user while the engine is
// busy.
void DoExecutionChoice(HWND hwnd, UINT id) {
  switch (id) {
    case IDM_RESET:
      if (RefusedWhileBusy()) break;
      // The question is asked only if the agenda holds an activation, since a reset would discard
      // it.
      if ((GetNextActivation(NULL) != NULL) &&
          !KibWarnings("There are activations on the agenda.  OK to reset the VORLA environment?"))
        break;
      PrintVORLA(WVORLA, "(reset)\n");
      UpdateCursor(3);
      Reset();
      PrintPrompt();
      UpdateCursor(1);
      break;
    case IDM_CLEAR:
      if (RefusedWhileBusy()) break;
      if (!KibWarnings("OK to clear VORLA environment?")) break;
      PrintVORLA(WVORLA, "(clear)\n");
      UpdateCursor(3);
      Clear();
      PrintPrompt();
      UpdateCursor(1);
      break;
    case IDM_WATCH:
      DialogBox(hInst, "WatchDlg", hwnd, WATCHDLGPROC);
      break;
    case IDM_OPTIONS:
      DialogBox(hInst, "Exec_Option", hwnd, EXECDLG);
      break;
    case IDM_PREFERENCES:
      DialogBox(hInst, "OptionDlg", hwnd, OPTIONDLGPROC);
      break;
    case IDM_RUN:
      if (RefusedWhileBusy()) break;
      PrintVORLA(WVORLA, "(run)\n");
      SetCommandString("(run)\n");
      break;
    case IDM_STEP: {
      if (RefusedWhileBusy()) break;
      char command[32];
      // The number is padded to three places, so a step of 1 gives (run   1). The longest int
      // still fits the 32 bytes.
      snprintf(command, sizeof(command), "(run %3d)\n", rulestep);
      PrintVORLA(WVORLA, command);
      SetCommandString(command);
      break;
    }
    // The gentle stop applies only while a rule is executing. With no rule to finish, Halt acts as
    // HaltNow even without Shift.
    case IDM_HALT:
      // Without Shift a run stops after the rule that is firing.
      if (!ShiftKeyDown && (ExecutingRule != NULL)) HaltRules = TRUE;
      else HaltNow();
      break;
    case IDM_HALT_NOW:
      HaltNow();
      break;
    default:
      break;
  }
}

void DoHelpChoice(HWND hwnd, UINT id) {
  if (id == IDM_ABOUT) DialogBox(hInst, "AboutBox", hwnd, ABOUTDLG);
  else if (id == IDM_HELP) WinHelp(hwnd, WIN_HELP_FILE, HELP_CONTENTS, NULL);
  else if ((id == IDM_COMPLETE) && !RefusedWhileBusy()) CompleteCommandBeingTyped();
}

// The id gives the place in ModuleItems, and the module is looked up again by name, because it may
// have gone since the popup was made. An id below the range wraps to a huge index and fails the
// size check.
void DoModuleChoice(HMENU, UINT id) {
  if (RefusedWhileBusy()) return;
  size_t index = id - IDM_MODULE_FIRST;
  if (index >= ModuleItems.size()) return;
  struct defmodule *module = FindDefmodule(ModuleItems[index].c_str());
  if (module != NULL) SetCurrentModule(module);
}

void QuitCommand(void) {
  PrintVORLA(WVORLA, "(exit)\n");
  ShutDownFrontEnd();
  SetCommandString("(exit)\n");
  ExitVORLA(0);
}

// The first part keeps single items in step with the current state on each call. The second part
// handles the change between idle and busy, and swaps the Halt items when Shift changes during a
// run. It is called very often, so each part compares before it alters the menu.
void UpdateMenu(void) {
  bool busy = (EvaluatingTopLevelCommand == TRUE) || (BatchActive() == TRUE);
  HMENU current = GetMenu(WinDialog.hwnd);
  if (current != 0) {
    // The dribble item follows the real transcript state, however it
    // was opened or closed.
    const char *label = DribbleActive() ? "Turn Dribble Off" : "Turn Dribble On...";
    // The answer -1 means the item is not in the menu. Otherwise the gray state is carried into
    // ModifyMenu, so that a new label does not enable the item during a run.
    int state = GetMenuState(current, IDM_DRIBBLE, MF_BYCOMMAND);
    if (state != -1) {
      const char *shown = MenuItemText(current, IDM_DRIBBLE);
      if ((shown == NULL) || (strcmp(shown, label) != 0))
        ModifyMenu(current, IDM_DRIBBLE, MF_BYCOMMAND | MF_STRING | (state & MF_GRAYED), IDM_DRIBBLE, label);
    }
    if (!busy) {
      RefreshModulePopup(current);
      int paste = GetMenuState(current, IDM_PASTE, MF_BYCOMMAND);
      UINT wanted = ClipboardHasText() ? MF_ENABLED : MF_GRAYED;
      // MF_ENABLED is 0, so the masked state can be compared directly with the wanted one.
      if ((paste != -1) && ((static_cast<UINT>(paste) & MF_GRAYED) != wanted)) EnableMenuItem(current, IDM_PASTE, wanted);
      // Each manager is offered while the current module has something
      // for it to list.
      for (UINT manager = IDM_DEFRULE_MANAGER; manager <= IDM_DEFGLOBAL_MANAGER; manager++) {
        int shown = GetMenuState(current, manager, MF_BYCOMMAND);
        UINT state = ManagerHasItems(manager) ? MF_ENABLED : MF_GRAYED;
        if ((shown != -1) && ((static_cast<UINT>(shown) & MF_GRAYED) != state)) EnableMenuItem(current, manager, state);
      }
    }
  }
  // Most calls change nothing: the menu is looked up only for a change.
  if (busy ? ((MenuStateIdle == 0) && ((HaltShown == IDM_HALT_NOW) == (ShiftKeyDown != 0)))
           : (MenuStateIdle == 1))
    return;
  HWND hwnd = WinDialog.hwnd;
  HMENU menu = GetMenu(hwnd);
  if (menu == 0) return;
  if (busy) {
    // MenuStateIdle starts at 0, so work done before the first idle call does not pass through
    // here: nothing is grayed and Halt does not appear until the menu has once been idle.
    if (MenuStateIdle == 1) {
      MenuStateIdle = 0;
      for (UINT id : BusyGrayed) EnableMenuItem(menu, id, MF_GRAYED);
      // Run and Halt take turns in the place just above Step, which serves as the anchor for the
      // insertion. Inserting only after a successful delete keeps the menu from gaining a second
      // item.
      if (DeleteMenu(menu, IDM_RUN, MF_BYCOMMAND)) {
        InsertMenu(menu, IDM_STEP, MF_STRING, IDM_HALT, "&Halt \tCtrl+C");
        HaltShown = IDM_HALT;
      }
      DrawMenuBar(hwnd);
      StartWaitCursor();
    } else if (ShiftKeyDown && (HaltShown == IDM_HALT) && DeleteMenu(menu, IDM_HALT, MF_BYCOMMAND)) {
      // Holding Shift during a run turns Halt into the item that stops at once, and releasing it
      // turns the item back. HaltShown records which of the two is there.
      InsertMenu(menu, IDM_STEP, MF_STRING, IDM_HALT_NOW, "&Halt Now!!\tCtrl+Shift+C");
      HaltShown = IDM_HALT_NOW;
      DrawMenuBar(hwnd);
    } else if (!ShiftKeyDown && (HaltShown == IDM_HALT_NOW) && DeleteMenu(menu, IDM_HALT_NOW, MF_BYCOMMAND)) {
      InsertMenu(menu, IDM_STEP, MF_STRING, IDM_HALT, "&Halt");
      HaltShown = IDM_HALT;
      DrawMenuBar(hwnd);
    }
    return;
  }
  if (MenuStateIdle == 0) {
    MenuStateIdle = 1;
    UpdateCursor(1);
    for (UINT id : IdleEnabled) EnableMenuItem(menu, id, MF_ENABLED);
    // At most one of the two Halt items is present, and whichever it is gives way to Run. On the
    // first idle call neither exists, so the Run item from the table stays and no second one is
    // added.
    if (DeleteMenu(menu, IDM_HALT, MF_BYCOMMAND) || DeleteMenu(menu, IDM_HALT_NOW, MF_BYCOMMAND))
      InsertMenu(menu, IDM_STEP, MF_STRING, IDM_RUN, "&Run\tCtrl+R");
    HaltShown = 0;
    DrawMenuBar(hwnd);
    StopWaitCursor();
  }
}

// Empties the popup and fills it again, adding to ModuleItems and the popup in step so that an
// item's id less IDM_MODULE_FIRST is its index. Ids stop short of IDM_QUIT; modules beyond that
// are left out, since their items would otherwise be taken for Quit.
void UpdateModuleMenu(HMENU popup) {
  while (GetMenuItemCount(popup) > 0) DeleteMenu(popup, 0, MF_BYPOSITION);
  ModuleItems.clear();
  struct defmodule *current = GetCurrentModule();
  UINT id = IDM_MODULE_FIRST;
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && (id < IDM_QUIT); m = GetNextDefmodule(m)) {
    ModuleItems.push_back(GetDefmoduleName(m));
    AppendMenu(popup, MF_STRING | ((m == current) ? MF_CHECKED : 0), id, GetDefmoduleName(m));
    id++;
  }
}

// Searches submenus depth first and returns the text of the first item with the id, or NULL. An id
// used in two menus, such as IDM_COMPLETE, yields the text of the earlier one.
const char *MenuItemText(HMENU menu, UINT id) {
  for (int i = 0; i < GetMenuItemCount(menu); i++) {
    if (GetMenuItemFlags(menu, i) & MF_POPUP) {
      const char *text = MenuItemText(GetSubMenu(menu, i), id);
      if (text != NULL) return text;
    } else if (GetMenuItemID(menu, i) == static_cast<int>(id)) {
      return GetMenuItemText(menu, i);
    }
  }
  return NULL;
}

}  // extern "C"
