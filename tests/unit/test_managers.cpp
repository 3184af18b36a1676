// The Browse menu's managers without a display: each kind's list, caption
// and button states, the echoed commands of Remove, Pprint and the kinds'
// own buttons, the nested method and handler managers, the agenda manager
// and its Fire, and what happens when the list no longer matches the
// engine (a failed removal, a handler index that moved, an activation
// that went, an entry that could not be allocated).
#include "window_fixture.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "agenda.h"
#include "classcom.h"
#include "dialog2.h"
#include "engine.h"
#include "dffnxfun.h"
#include "factmngr.h"
#include "genrcfun.h"
#include "managers.h"
#include "menu.h"
#include "moduldef.h"
#include "msgfun.h"
#include "rulecom.h"
#include "ruledef.h"
#include "tmpltdef.h"

namespace {

using window::CommandText;
using window::DialogSteps;
using window::Lines;
using Strings = std::vector<std::string>;

// A test queues its dialog callbacks in DialogSteps, then opens a manager with Command; the
// callbacks act on the dialog while it is open, and the test reads the dialog window's text with
// Lines afterwards.
class ManagerTest : public window::WindowTest {
 protected:
  // The command buffer is emptied before the clear and the window after it, so that CommandText
  // and Lines show only what the test itself caused.
  void SetUp() override {
    WindowTest::SetUp();
    FlushCommandString();
    RouteCommand("(clear)", FALSE);
    ClearDialogWnd();
  }
  void TearDown() override {
    // NULL brings the ordinary allocator back. It comes first so that a test which stopped early
    // cannot leave a failing one to the next.
    SetManagerAllocator(NULL);
    FlushCommandString();
    RouteCommand("(clear)", FALSE);
    WindowTest::TearDown();
  }
  static void Define(const char *text) { RouteCommand(text, FALSE); }
  // SendMessage returns only once the command has been handled, so the steps must be queued before
  // this call, and the checks after it see the closed manager's results.
  void Command(UINT id) { SendMessage(WinDialog.hwnd, WM_COMMAND, id, 0); }
};

// The message is handled before Click returns, so its effect can be checked on the next line.
void Click(HWND dialog, int id) { SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0); }
// A click that ends the dialog comes through the queue, as the view's do.
void Finish(HWND dialog, int id = IDC_DONE) { PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0); }
// The user picks an entry: the list tells its dialog.
void Pick(HWND dialog, int index) {
  ListSetCurSel(dialog, IDC_LIST, index);
  SendMessage(dialog, WM_COMMAND, IDC_LIST, LBN_SELCHANGE);
}
// The text must be the whole entry as listed, such as "alpha (primary)" for a handler; a prefix is
// not found.
void PickText(HWND dialog, const char *text) { Pick(dialog, ListFindStringExact(dialog, IDC_LIST, text)); }

// Returns a copy of the control's state at this moment, so it has to be asked for again after a
// click. An unknown id is recorded as a test failure.
DIALOGCONTROL Control(HWND dialog, int id) {
  DIALOGCONTROL control = {};
  for (int i = 0; GetDialogControl(dialog, i, &control); i++) {
    if (control.id == id) return control;
  }
  ADD_FAILURE() << "no control " << id;
  return control;
}

Strings Items(HWND dialog) {
  Strings items;
  for (int i = 0; i < ListGetCount(dialog, IDC_LIST); i++) {
    char *text = ListGetText(dialog, IDC_LIST, i);
    items.push_back(text);
    // The list hands out an allocated copy of the text; push_back has made its own by now, so this
    // one is released here.
    free(text);
  }
  return items;
}

// The states of 341, 342, 343, 344, 345 and of 347, 348, 349: H hidden;
// push buttons E enabled, D disabled; checkboxes S shown disabled, U
// enabled unchecked, C enabled checked.
std::string States(HWND dialog) {
  std::string out;
  // Position matters when reading the result: "EHHEHUHH" means 341 and 344 enabled, 347 an enabled
  // unchecked box, and the rest hidden. There is no letter for 346.
  for (int id : {341, 342, 343, 344, 345, 347, 348, 349}) {
    DIALOGCONTROL c = Control(dialog, id);
    // Visibility is tested first, so a hidden control gives H whatever its kind or its enabled and
    // checked flags.
    if (!c.visible) out += 'H';
    else if (c.kind != CONTROL_CHECKBOX) out += c.enabled ? 'E' : 'D';
    else if (!c.enabled) out += 'S';
    else out += c.checked ? 'C' : 'U';
  }
  return out;
}

std::string Label(HWND dialog, int id) { return Control(dialog, id).text; }

// Each construct manager on one construct of its kind: the caption, the
// entries (the kind's system constructs included), the states before and
// after a selection, and Pprint's echo.
TEST_F(ManagerTest, EachKindListsItsConstructsWithItsCaptionAndStates) {
  // The initial and selected strings are in the form States returns; entries is the full list in
  // display order, and pick is the one selected in it.
  struct Case {
    UINT id;
    const char *definition;
    const char *caption;
    Strings entries;
    const char *pick;
    const char *initial;
    const char *selected;
    const char *pprint;
  };
  // Id 127, the class manager, is not in this table; it has tests of its own below.
  const Case cases[] = {
      {122, "(defrule zr (a) =>)", "Defrule Manager -    1 Items", {"zr"}, "zr", "DDDDHSSS", "EEEEHUUU",
       "(ppdefrule zr)"},
      {123, "(deffacts zf (a))", "Deffacts Manager -    2 Items", {"initial-fact", "zf"}, "zf", "DHHDHHHH",
       "EHHEHHHH", "(ppdeffacts zf)"},
      {124, "(deftemplate zt (slot s))", "Deftemplate Manager -    2 Items", {"initial-fact", "zt"}, "zt",
       "DHHDHSHH", "EHHEHUHH", "(ppdeftemplate zt)"},
      {125, "(deffunction zfn (?x) ?x)", "Deffunction Manager -    1 Items", {"zfn"}, "zfn", "DHHDHSHH",
       "EHHEHUHH", "(ppdeffunction zfn)"},
      {126, "(defmethod zg ((?x INTEGER)) ?x)", "Defgeneric Manager -    1 Items", {"zg"}, "zg", "DHHDDSHH",
       "EHHEEUHH", "(ppdefgeneric zg)"},
      {128, "(definstances zi (zi1 of INITIAL-OBJECT))", "Definstances Manager -    2 Items", {"initial-object", "zi"}, "zi",
       "DHHDHHHH", "EHHEHHHH", "(ppdefinstances zi)"},
      {130, "(defglobal ?*zgl* = 1)", "Defglobal Manager -    1 Items", {"zgl"}, "zgl", "DHHDHHHH", "EHHEHHHH",
       "(ppdefglobal zgl)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caption);
    // The rounds share one engine, so without this the constructs of earlier cases would still be
    // there and could change a later count.
    RouteCommand("(clear)", FALSE);
    Define(c.definition);
    ClearDialogWnd();
    // The step holds c by reference, which is valid because it runs inside the Command call of the
    // same round.
    DialogSteps.push_back([&c](HWND dialog) {
      EXPECT_STREQ(GetWindowTitle(dialog), c.caption);
      EXPECT_EQ(Items(dialog), c.entries);
      // The first entry is already marked when the dialog opens, yet the buttons wait for the
      // list's notification. That is why even a list of one entry needs PickText.
      EXPECT_EQ(Control(dialog, IDC_LIST).selection, 0);
      EXPECT_EQ(States(dialog), c.initial);
      EXPECT_EQ(Label(dialog, IDC_DONE), "&Done");
      PickText(dialog, c.pick);
      EXPECT_EQ(States(dialog), c.selected);
      Click(dialog, IDC_PPRINT);
      Finish(dialog);
    });
    Command(c.id);
    Strings lines = Lines();
    // At least the echoed command, a line of the printed construct and the closing prompt.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.pprint);
    EXPECT_EQ(lines.back(), "VORLA> ");
  }
}

TEST_F(ManagerTest, RuleManagerButtonsEchoTheirCommandsInOrder) {
  Define("(defrule zr (a ?x) => (printout t ?x crlf))");
  // Gives the rule a fact to match, so that Matches has something to list.
  Define("(assert (a 1))");
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_EQ(Label(dialog, IDC_WATCH), "&Breakpoint");
    EXPECT_EQ(Label(dialog, IDC_WATCH_ACTIVATION), "Watch &Activation");
    EXPECT_EQ(Label(dialog, IDC_WATCH_SLOTS), "Watch &Firings");
    Pick(dialog, 0);
    Click(dialog, IDC_WATCH);
    // Only the sixth letter, the breakpoint box, has turned from U to C.
    EXPECT_EQ(States(dialog), "EEEEHCUU");
    void *rule = FindDefrule("zr");
    EXPECT_TRUE(DefruleHasBreakpoint(rule));
    Click(dialog, IDC_WATCH);
    EXPECT_FALSE(DefruleHasBreakpoint(rule));
    Click(dialog, IDC_WATCH_ACTIVATION);
    Click(dialog, IDC_WATCH_SLOTS);
    EXPECT_TRUE(GetDefruleWatchActivations(rule));
    EXPECT_TRUE(GetDefruleWatchFirings(rule));
    // The breakpoint box is clear again after its second click, while the two watch boxes are now
    // checked.
    EXPECT_EQ(States(dialog), "EEEEHUCC");
    Click(dialog, IDC_MATCHES);
    Click(dialog, IDC_REFRESH);
    Finish(dialog);
  });
  ClearDialogWnd();
  Command(IDM_DEFRULE_MANAGER);
  Strings lines = Lines();
  ASSERT_GE(lines.size(), 6u);
  // The activation and firing boxes echo nothing: remove-break is followed directly by matches,
  // though both were clicked in between.
  EXPECT_EQ(lines[0], "(set-break zr)");
  EXPECT_EQ(lines[1], "VORLA> (remove-break zr)");
  // Matches echoes before its listing, Refresh after refreshing.
  EXPECT_EQ(lines[2], "VORLA> (matches zr)");
  EXPECT_EQ(lines[3], "Matches for Pattern 1");
  // Counted from the end, because the length of the matches listing is not fixed here.
  EXPECT_EQ(lines[lines.size() - 2], "VORLA> (refresh zr)");
  EXPECT_EQ(lines.back(), "VORLA> ");
}

TEST_F(ManagerTest, RemoveTakesTheEntryOnlyWhenTheConstructWent) {
  Define("(deftemplate zused (slot s))");
  Define("(deftemplate zfree (slot s))");
  // The pattern on zused is what keeps that template from being deleted; zfree has no user.
  Define("(defrule zr (zused (s 1)) =>)");
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Deftemplate Manager -    3 Items");
    PickText(dialog, "zused");
    // Not deletable: Remove is disabled, and a click that comes anyway
    // leaves the entry.
    EXPECT_EQ(States(dialog), "DHHEHUHH");
    Click(dialog, IDC_REMOVE);
    EXPECT_EQ(Items(dialog), (Strings{"initial-fact", "zfree", "zused"}));
    EXPECT_STREQ(GetWindowTitle(dialog), "Deftemplate Manager -    3 Items");
    PickText(dialog, "zfree");
    Click(dialog, IDC_REMOVE);
    EXPECT_EQ(Items(dialog), (Strings{"initial-fact", "zused"}));
    EXPECT_STREQ(GetWindowTitle(dialog), "Deftemplate Manager -    2 Items");
    Finish(dialog);
  });
  ClearDialogWnd();
  Command(124);
  EXPECT_NE(FindDeftemplate("zused"), nullptr);
  EXPECT_EQ(FindDeftemplate("zfree"), nullptr);
  // The refused removal is echoed as well, followed by the engine's error, so the echo alone does
  // not prove that a construct went.
  EXPECT_EQ(Lines(), (Strings{"(undeftemplate zused)", "[PRNTUTIL4] Unable to delete deftemplate zused.",
                              "VORLA> (undeftemplate zfree)", "VORLA> "}));
}

TEST_F(ManagerTest, RemovingTheLastEntryLeavesACountOfZeroAndAFurtherClickDoesNothing) {
  Define("(deffunction zonly () 1)");
  DialogSteps.push_back([](HWND dialog) {
    Pick(dialog, 0);
    Click(dialog, IDC_REMOVE);
    EXPECT_STREQ(GetWindowTitle(dialog), "Deffunction Manager -    0 Items");
    // Remove stays enabled with the list empty, so the next two clicks reach the manager with no
    // entry to act on. The check of Lines shows that neither echoes a command.
    EXPECT_TRUE(Control(dialog, IDC_REMOVE).enabled);
    Click(dialog, IDC_REMOVE);
    Click(dialog, IDC_PPRINT);
    Finish(dialog);
  });
  Command(125);
  EXPECT_EQ(Lines(), (Strings{"(undeffunction zonly)", "VORLA> "}));
}

TEST_F(ManagerTest, ClassManagerDescribesBrowsesAndDropsTheSubclassesItRemoved) {
  Define("(defclass ZA (is-a USER) (role abstract))");
  // ZB hangs below ZA, while ZC is a separate class that must survive the removal of ZA.
  Define("(defclass ZB (is-a ZA) (role concrete))");
  Define("(defclass ZC (is-a USER) (role concrete))");
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_EQ(Label(dialog, IDC_REFRESH), "&Describe");
    EXPECT_EQ(Label(dialog, IDC_MATCHES), "&Browse");
    EXPECT_EQ(Label(dialog, IDC_WATCH_ACTIVATION), "Watch &Instances");
    EXPECT_EQ(Label(dialog, IDC_WATCH_SLOTS), "Watch &Slot Changes");
    EXPECT_EQ(States(dialog), "DDDDDHSS");
    // The abstract class's watch boxes are disabled.
    PickText(dialog, "ZA");
    EXPECT_EQ(States(dialog), "EEEEDHSS");
    PickText(dialog, "ZB");
    EXPECT_EQ(States(dialog), "EEEEDHUU");
    Click(dialog, IDC_WATCH_SLOTS);
    EXPECT_EQ(States(dialog), "EEEEDHUC");
    // The system class USER has handlers and cannot go.
    PickText(dialog, "USER");
    // The first and fourth letters, Remove and Pprint, are disabled for this class; the fifth, the
    // handlers button, is enabled, unlike for ZA and ZB, which have no handlers of their own.
    EXPECT_EQ(States(dialog), "DEEDEHSS");
    PickText(dialog, "ZA");
    Click(dialog, IDC_MATCHES);
    Click(dialog, IDC_REMOVE);
    // Removing ZA took its subclass ZB out of the engine too, so both entries must leave the list
    // or ZB's would stand for nothing.
    EXPECT_EQ(ListFindStringExact(dialog, IDC_LIST, "ZA"), LB_ERR);
    EXPECT_EQ(ListFindStringExact(dialog, IDC_LIST, "ZB"), LB_ERR);
    EXPECT_NE(ListFindStringExact(dialog, IDC_LIST, "ZC"), LB_ERR);
    Finish(dialog);
  });
  ClearDialogWnd();
  Command(127);
  EXPECT_EQ(FindDefclass("ZB"), nullptr);
  // Only the class that was chosen is echoed; ZB goes without an undefclass line of its own.
  EXPECT_EQ(Lines(), (Strings{"(browse-classes ZA)", "ZA", "  ZB", "VORLA> (undefclass ZA)", "VORLA> "}));
}

TEST_F(ManagerTest, HandlerManagerFindsEachHandlerByNameAndTypeAfterARemoval) {
  Define("(defclass ZH (is-a USER))");
  // A handler defined without a type is a primary one, as the list below shows for alpha and
  // gamma.
  Define("(defmessage-handler ZH alpha () 1)");
  Define("(defmessage-handler ZH beta before () 2)");
  Define("(defmessage-handler ZH gamma () 3)");
  DialogSteps.push_back([](HWND dialog) {
    // Every button's label fits inside it, with a little room each side.
    EXPECT_EQ(Label(dialog, IDC_HANDLERS), "Msg. Handlers...");
    DIALOGCONTROL control;
    for (int i = 0; GetDialogControl(dialog, i, &control); i++) {
      if ((control.kind != CONTROL_BUTTON) && (control.kind != CONTROL_DEFPUSHBUTTON)) continue;
      std::string text;
      for (const char *c = control.text; *c != '\0'; c++) {
        // The ampersand only marks the shortcut letter and is not drawn as a character, so it is
        // left out of the measured width.
        if (*c != '&') text += *c;
      }
      EXPECT_LE(GetTextExtent(dialog, text.c_str(), static_cast<int>(text.size())) + 8, control.cx) << text;
    }
    PickText(dialog, "ZH");
    // This opens the handler manager on top of the class manager; the second step runs in that
    // inner dialog.
    Click(dialog, IDC_HANDLERS);
  });
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Defmessage-Handler Manager -    3 Items");
    EXPECT_EQ(Label(dialog, IDC_LIST_TITLE), "Message Handler for - <ZH>");
    EXPECT_EQ(Items(dialog), (Strings{"alpha (primary)", "beta (before)", "gamma (primary)"}));
    // Unlike in the construct managers, the watch box is enabled here before anything is picked.
    EXPECT_EQ(States(dialog), "DHHDHUHH");
    PickText(dialog, "alpha (primary)");
    EXPECT_EQ(States(dialog), "EHHEHUHH");
    Click(dialog, IDC_REMOVE);
    EXPECT_STREQ(GetWindowTitle(dialog), "Defmessage-Handler Manager -    2 Items");
    // gamma's index moved down when alpha went: it is found again by
    // its name and type.
    PickText(dialog, "gamma (primary)");
    Click(dialog, IDC_WATCH);
    EXPECT_TRUE(GetDefmessageHandlerWatch(FindDefclass("ZH"), FindDefmessageHandler(FindDefclass("ZH"), "gamma",
                                                                                    "primary")));
    // beta must stay unwatched: this shows that the click reached gamma and not its neighbour.
    EXPECT_FALSE(GetDefmessageHandlerWatch(FindDefclass("ZH"), FindDefmessageHandler(FindDefclass("ZH"), "beta",
                                                                                     "before")));
    Click(dialog, IDC_PPRINT);
    Finish(dialog);
  });
  // The first step left the class manager open after the inner dialog ended, so this one closes
  // it.
  DialogSteps.push_back([](HWND dialog) { Finish(dialog); });
  ClearDialogWnd();
  Command(127);
  // FindDefmessageHandler answers with an index, and 0 means that there is no such handler.
  EXPECT_EQ(FindDefmessageHandler(FindDefclass("ZH"), "alpha", "primary"), 0u);
  // Neither the removal nor the watch box echoes a command here; the first line already starts
  // with a prompt.
  EXPECT_EQ(Lines(), (Strings{"VORLA> (ppdefmessage-handler ZH gamma primary)",
                              "(defmessage-handler MAIN::ZH gamma", "   ()", "   3)", "VORLA> "}));
}

TEST_F(ManagerTest, MethodManagerListsInTextOrderAndRemovesByIndex) {
  // Defined in the order 5, 2, 7 with explicit indices, so that neither the definition order nor a
  // position in the list can pass for the index.
  Define("(defmethod zm 5 ((?x INTEGER)) 1)");
  Define("(defmethod zm 2 (?x) 2)");
  Define("(defmethod zm 7 ((?x STRING)) 3)");
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_EQ(Label(dialog, IDC_HANDLERS), "&Methods");
    Pick(dialog, 0);
    // Returns when the method manager has closed, so the second step has run in full before the
    // states below are read.
    Click(dialog, IDC_HANDLERS);
    // The methods may have changed under the generic's entry.
    EXPECT_EQ(States(dialog), "EHHEEUHH");
    Finish(dialog);
  });
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Defmethod-Handler Manager -    3 Items (in precedence order)");
    EXPECT_EQ(Label(dialog, IDC_LIST_TITLE), "Methods for - <zm>");
    Strings items = Items(dialog);
    EXPECT_EQ(Items(dialog), (Strings{"2  ()", "5  (INTEGER)", "7  (STRING)"}));
    EXPECT_EQ(States(dialog), "DHHDHUHH");
    // Position 1 is the entry "5  (INTEGER)", so both the watch and the removal must act on method
    // 5.
    Pick(dialog, 1);
    Click(dialog, IDC_WATCH);
    EXPECT_TRUE(GetDefmethodWatch(FindDefgeneric("zm"), 5));
    Click(dialog, IDC_REMOVE);
    EXPECT_STREQ(GetWindowTitle(dialog), "Defmethod-Handler Manager -    2 Items");
    EXPECT_EQ(Items(dialog).size(), 2u);
    // With 5 gone the list holds 2 and 7, and position 1 now stands for method 7, which is what
    // Pprint has to echo.
    Pick(dialog, 1);
    Click(dialog, IDC_PPRINT);
    Finish(dialog);
  });
  ClearDialogWnd();
  Command(126);
  // Index 0 asks for the first method in the engine's own order. With 5 removed that is 7, whose
  // STRING restriction puts it ahead of the unrestricted 2.
  EXPECT_EQ(GetNextDefmethod(FindDefgeneric("zm"), 0), 7u);
  Strings lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "(undefmethod zm 5)");
  EXPECT_EQ(lines[1], "VORLA> (ppdefmethod zm 7)");
  EXPECT_EQ(lines.back(), "VORLA> ");
}

// Starts from one rule with three activations. No reset follows the clear, so the facts are
// numbered from f-0: (n 1) is f-0 and (n 3) is f-2.
class AgendaManagerTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    Define("(defrule zrule (n ?x) => (printout t \"fired \" ?x crlf))");
    Define("(assert (n 1) (n 2) (n 3))");
    ClearDialogWnd();
  }
};

TEST_F(AgendaManagerTest, FireMovesTheChosenActivationToTheTopAndRunsOneFiring) {
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Agenda Manager -    3 Items");
    // The newest activation stands on top, so a plain run would fire f-2 first.
    EXPECT_EQ(Items(dialog), (Strings{"0      zrule: f-2", "0      zrule: f-1", "0      zrule: f-0"}));
    EXPECT_EQ(Label(dialog, IDC_PPRINT), "&Fire");
    EXPECT_FALSE(Control(dialog, IDC_REMOVE).enabled);
    EXPECT_FALSE(Control(dialog, IDC_PPRINT).enabled);
    // f-0, the last in line, is chosen so that firing it first can only come from the move to the
    // top.
    Pick(dialog, 2);
    EXPECT_TRUE(Control(dialog, IDC_REMOVE).enabled);
    EXPECT_TRUE(Control(dialog, IDC_PPRINT).enabled);
    // Fire ends the dialog as Done does, so it goes through the queue as well.
    Finish(dialog, IDC_PPRINT);
  });
  Command(IDM_AGENDA_MANAGER);
  // Fire only puts the command into the buffer; nothing has fired yet. The test empties the buffer
  // and runs the same command itself below.
  EXPECT_EQ(CommandText(), "(run 1)\n");
  EXPECT_EQ(Lines(), (Strings{"(run 1)", ""}));
  FlushCommandString();
  ClearDialogWnd();
  RouteCommand("(run 1)", FALSE);
  // "fired 1" is f-0's value; without the move it would have been "fired 3".
  EXPECT_EQ(Lines(), (Strings{"fired 1", "rule firing limit reached", ""}));
}

TEST_F(AgendaManagerTest, RemoveDeletesTheActivationAndAGoneOneIsLookedForAgain) {
  DialogSteps.push_back([](HWND dialog) {
    // Takes f-2 away, which leaves f-1 at position 0 and f-0 at position 1.
    Pick(dialog, 0);
    Click(dialog, IDC_REMOVE);
    EXPECT_STREQ(GetWindowTitle(dialog), "Agenda Manager -    2 Items");
    EXPECT_EQ(GetNumberOfActivations(), 2);
    // The activation of f-0 goes behind the list's back: the entry no
    // longer stands for anything, and the list is made again.
    Pick(dialog, 1);
    RouteCommand("(retract 0)", FALSE);
    unsigned long beeps = GetBeepCount();
    Click(dialog, IDC_REMOVE);
    // The click on the vanished activation beeps and removes nothing else: f-1 must still be on
    // the agenda afterwards.
    EXPECT_EQ(GetBeepCount(), beeps + 1);
    EXPECT_EQ(Items(dialog), (Strings{"0      zrule: f-1"}));
    EXPECT_STREQ(GetWindowTitle(dialog), "Agenda Manager -    1 Items");
    EXPECT_EQ(GetNumberOfActivations(), 1);
    Finish(dialog);
  });
  Command(IDM_AGENDA_MANAGER);
  // Remove acts on the agenda directly, so nothing is queued as a command and nothing is echoed.
  EXPECT_EQ(CommandText(), "");
  EXPECT_EQ(Lines(), (Strings{""}));
}

TEST_F(AgendaManagerTest, FireOnlyWhenARunWouldTakeTheCurrentModulesAgenda) {
  // Defining the module makes it current, so the rule and the fact that follow belong to ZOTHER
  // and not to MAIN.
  Define("(defmodule ZOTHER)");
  Define("(defrule zo (k) =>)");
  Define("(assert (k))");
  // Current module MAIN, ZOTHER focused with an activation of its own: a
  // run would fire ZOTHER's rule.
  // Focusing a module makes it current.
  RouteCommand("(focus ZOTHER)", FALSE);
  SetCurrentModule(FindDefmodule("MAIN"));
  EXPECT_FALSE(AgendaFireReachesCurrentModule());
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Agenda Manager -    3 Items");
    Pick(dialog, 0);
    // Removing an activation does not depend on the focus, so only Fire is withheld here.
    EXPECT_TRUE(Control(dialog, IDC_REMOVE).enabled);
    EXPECT_FALSE(Control(dialog, IDC_PPRINT).enabled);
    unsigned long beeps = GetBeepCount();
    Click(dialog, IDC_PPRINT);
    EXPECT_EQ(GetBeepCount(), beeps + 1);
    Finish(dialog);
  });
  Command(IDM_AGENDA_MANAGER);
  EXPECT_EQ(CommandText(), "");
  // MAIN's three and ZOTHER's one: the refused Fire ran nothing.
  EXPECT_EQ(GetNumberOfActivations(), 4);
  RouteCommand("(focus MAIN)", FALSE);
  EXPECT_TRUE(AgendaFireReachesCurrentModule());
  // A module on top whose agenda is empty is passed over by a run.
  RouteCommand("(focus ZOTHER)", FALSE);
  // FindDefrule searches from the current module, so ZOTHER has to be current for zo to be found.
  // Removing the rule takes its activation along and empties ZOTHER's agenda.
  SetCurrentModule(FindDefmodule("ZOTHER"));
  ASSERT_TRUE(Undefrule(FindDefrule("zo")));
  SetCurrentModule(FindDefmodule("MAIN"));
  EXPECT_TRUE(AgendaFireReachesCurrentModule());
  // With an empty focus stack a run starts from MAIN.
  RouteCommand("(clear-focus-stack)", FALSE);
  EXPECT_TRUE(AgendaFireReachesCurrentModule());
  SetCurrentModule(FindDefmodule("ZOTHER"));
  // Being current is not enough: with nothing focused the run begins at MAIN and would not get to
  // ZOTHER.
  EXPECT_FALSE(AgendaFireReachesCurrentModule());
  SetCurrentModule(FindDefmodule("MAIN"));
}

// Allocations that fail every other time: half the entries cannot be made.
int AllocationCount = 0;
// The count is taken before it is raised: calls 0 and 2 get memory and call 1 gets NULL, so za and
// zc are made and zb is not.
void *EveryOtherAllocation(size_t size) { return ((AllocationCount++ % 2) == 1) ? NULL : malloc(size); }
void *NoAllocation(size_t) { return NULL; }

TEST_F(ManagerTest, AFailedEntryAllocationIsReportedAndSkipped) {
  Define("(deffunction za () 1)");
  Define("(deffunction zb () 2)");
  Define("(deffunction zc () 3)");
  // Starts the pattern at a success, whatever an earlier run left in the counter.
  AllocationCount = 0;
  SetManagerAllocator(EveryOtherAllocation);
  // The box count runs on across tests, so the checks compare with its value at this point.
  int boxes = GetMessageBoxCount();
  DialogSteps.push_back([boxes](HWND dialog) {
    // One report for the fill; the entry that failed is left out.
    EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
    EXPECT_STREQ(GetLastMessageBoxText(), "VORLA is out of memory!!");
    EXPECT_EQ(Items(dialog), (Strings{"za", "zc"}));
    EXPECT_STREQ(GetWindowTitle(dialog), "Deffunction Manager -    2 Items");
    // An action whose entry text cannot be had is reported and ignored.
    SetManagerAllocator(NoAllocation);
    Pick(dialog, 0);
    Click(dialog, IDC_REMOVE);
    // One report from the fill, one from the pick's notification and one from the click.
    EXPECT_EQ(GetMessageBoxCount(), boxes + 3);
    EXPECT_NE(FindDeffunction("za"), nullptr);
    SetManagerAllocator(NULL);
    // The entry is still selected from the failed attempt, so Remove works without a new pick.
    Click(dialog, IDC_REMOVE);
    EXPECT_EQ(FindDeffunction("za"), nullptr);
    Finish(dialog);
  });
  Command(125);
  // The session goes on: nothing asked the program to quit.
  MSG msg;
  bool quit = false;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) quit = quit || ((msg.message == WM_COMMAND) && (msg.wParam == IDM_QUIT));
  EXPECT_FALSE(quit);
}

// What a window saw when the fill's pumping reached it.
int BusySeen = -1, FillSeen = -1;
LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The test posts this message itself; no timer is running. Both flags are stored because they
  // can only be observed during the fill.
  if (message == WM_TIMER) {
    BusySeen = DDEBusy();
    FillSeen = ManagerFillActive();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(ManagerTest, LoadAndBatchAreBusyWhileAManagerFills) {
  // A window class stays registered for the life of the process, so a repeated run of the test
  // must not register it again.
  static bool registered = false;
  if (!registered) {
    WNDCLASS probe = {0, ProbeProc, hInst, NULL, 0, TRUE, NULL, "ManagerProbe"};
    ASSERT_TRUE(RegisterClass(&probe));
    registered = true;
  }
  HWND window = CreateWindow("ManagerProbe", "", 0, 0, 0, 10, 10, 0, 0, hInst, NULL);
  Define("(defglobal ?*zp* = 1)");
  EXPECT_FALSE(ManagerFillActive());
  // Posted before the manager opens, so that it already waits in the queue when the fill pumps
  // messages.
  PostMessage(window, WM_TIMER, 1, 0);
  DialogSteps.push_back([](HWND dialog) {
    // The fill is over by the time a step gets the dialog.
    EXPECT_FALSE(ManagerFillActive());
    Finish(dialog);
  });
  Command(IDM_DEFGLOBAL_MANAGER);
  EXPECT_EQ(BusySeen, TRUE);
  EXPECT_EQ(FillSeen, TRUE);
  DestroyWindow(window);
}

TEST_F(ManagerTest, MenuOffersEachManagerWhenTheCurrentModuleHasItsConstructs) {
  HMENU menu = GetMenu(WinDialog.hwnd);
  auto grayed = [menu](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  // The menu's gray states change only through this call, so it comes before every group of
  // checks.
  UpdateMenu();
  EXPECT_TRUE(grayed(122));
  EXPECT_FALSE(grayed(123));  // initial-fact
  EXPECT_TRUE(grayed(125));
  EXPECT_TRUE(grayed(129));
  EXPECT_TRUE(grayed(130));
  Define("(defrule zr (go) =>)");
  Define("(defglobal ?*zg* = 1)");
  // Puts zr on the agenda, which is what makes item 129 available below.
  Define("(assert (go))");
  UpdateMenu();
  EXPECT_FALSE(grayed(122));
  EXPECT_FALSE(grayed(129));
  EXPECT_FALSE(grayed(130));
  // A module of its own has nothing of these.
  Define("(defmodule ZEMPTY)");
  UpdateMenu();
  EXPECT_TRUE(grayed(122));
  EXPECT_TRUE(grayed(129));
  EXPECT_TRUE(grayed(130));
  // While a command runs, every manager is grayed and refused.
  EvaluatingTopLevelCommand = TRUE;
  // MAIN has a rule, so the gray state checked next must come from the running command and not
  // from an empty module.
  SetCurrentModule(FindDefmodule("MAIN"));
  UpdateMenu();
  EXPECT_TRUE(grayed(122));
  unsigned long beeps = GetBeepCount();
  // Sent although the item is grayed: the command itself has to refuse with a beep.
  Command(122);
  EXPECT_EQ(GetBeepCount(), beeps + 1);
  // The flag is global and is set by hand here, so it must be cleared again before the test ends.
  EvaluatingTopLevelCommand = FALSE;
  UpdateMenu();
  EXPECT_FALSE(grayed(122));
}

}  // namespace
