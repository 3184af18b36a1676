// The option dialogs: execution options with their sorted lists, the
// preferences and the step increment's validation, the watch items with
// All and None.
#include "window_fixture.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "agenda.h"
#include "constrnt.h"
#include "crstrtgy.h"
#include "dialog1.h"
#include "factmngr.h"
#include "menu.h"
#include "watch.h"

namespace {

using window::DialogSteps;

// Each test queues a step in DialogSteps and then sends the menu command that opens the dialog.
// The step runs against the open dialog and has to end it with Finish, after which the test reads
// the settings.
class OptionDialogTest : public window::WindowTest {
 protected:
  // Sent, not posted: it returns after the dialog has ended, so the settings can be checked on the
  // next line.
  void Command(UINT id) { SendMessage(WinDialog.hwnd, WM_COMMAND, id, 0); }
  // Handled before it returns, so a step can look at the controls straight after a click that
  // leaves the dialog open.
  static void Click(HWND dialog, int id) { SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  // A click that may end the dialog comes through the queue, as the
  // view's do, so that the modal loop sees the end.
  static void Finish(HWND dialog, int id) { PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  // Returns a copy of the control's state at this moment, so it must be asked for again after a
  // click. An unknown id records a failure and the test goes on.
  static DIALOGCONTROL Control(HWND dialog, int id) {
    DIALOGCONTROL control = {};
    for (int i = 0; GetDialogControl(dialog, i, &control); i++) {
      if (control.id == id) return control;
    }
    ADD_FAILURE() << "no control " << id;
    return control;
  }
  // The text from ListGetText belongs to the caller and is freed here; no text at all reads as an
  // empty string.
  static std::string Selected(HWND dialog, int id) {
    char *text = ListGetText(dialog, id, ListGetCurSel(dialog, id));
    std::string out = (text != NULL) ? text : "";
    free(text);
    return out;
  }
};

// Three passes through the same dialog: OK with new choices, Cancel after choices, and OK with
// nothing selected.
TEST_F(OptionDialogTest, ExecutionOptionsShowAndApplyTheSettings) {
  SetStrategy(1);  // breadth
  SetSalienceEvaluation(2);
  SetFactDuplication(FALSE);
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Execution Options");
    // Sorted lists, with the current settings found by their text.
    char *first = ListGetText(dialog, IDC_STRATEGY, 0);
    // The rows are in alphabetical order and not in the order of the codes: Breadth is strategy 1
    // but row 0. A row number therefore cannot be used as a setting.
    char *last = ListGetText(dialog, IDC_STRATEGY, 6);
    EXPECT_STREQ(first, "Breadth");
    EXPECT_STREQ(last, "Simplicity");
    free(first);
    free(last);
    EXPECT_EQ(Selected(dialog, IDC_STRATEGY), "Breadth");
    EXPECT_EQ(Selected(dialog, IDC_SALIENCE), "Every Cycle");
    EXPECT_FALSE(Control(dialog, IDC_FACT_DUPLICATION).checked);
    // Choose LEX and When Activated, and toggle fact duplication.
    ListSetCurSel(dialog, IDC_STRATEGY, ListFindStringExact(dialog, IDC_STRATEGY, "LEX"));
    ListSetCurSel(dialog, IDC_SALIENCE, ListFindStringExact(dialog, IDC_SALIENCE, "When Activated"));
    Click(dialog, IDC_FACT_DUPLICATION);
    Finish(dialog, IDOK);
  });
  Command(IDM_OPTIONS);
  EXPECT_EQ(GetStrategy(), 2);
  EXPECT_EQ(GetSalienceEvaluation(), 1);
  EXPECT_TRUE(GetFactDuplication());

  // Cancel changes nothing; OK without a selection keeps the setting.
  DialogSteps.push_back([](HWND dialog) {
    // Both a list and a check box are changed before Cancel, so the checks below show that neither
    // kind of change gets through.
    ListSetCurSel(dialog, IDC_STRATEGY, ListFindStringExact(dialog, IDC_STRATEGY, "Random"));
    Click(dialog, IDC_FACT_DUPLICATION);
    Finish(dialog, IDCANCEL);
  });
  Command(IDM_OPTIONS);
  EXPECT_EQ(GetStrategy(), 2);
  EXPECT_TRUE(GetFactDuplication());
  DialogSteps.push_back([](HWND dialog) {
    // LB_ERR as the row takes the selection away.
    ListSetCurSel(dialog, IDC_STRATEGY, LB_ERR);
    ListSetCurSel(dialog, IDC_SALIENCE, LB_ERR);
    Finish(dialog, IDOK);
  });
  Command(IDM_OPTIONS);
  EXPECT_EQ(GetStrategy(), 2);
  EXPECT_EQ(GetSalienceEvaluation(), 1);
  // The settings are program-wide, so they are set back here and not left as the dialog made them.
  SetStrategy(0);
  SetSalienceEvaluation(0);
  SetFactDuplication(FALSE);
}

TEST_F(OptionDialogTest, StepIncrementMustBeOneTo999) {
  struct Case {
    const char *text;
    int accepted;  // the new rulestep, 0 when refused
  } cases[] = {{"0", 0}, {"12a", 0}, {"", 0}, {"-5", 0}, {"999", 999}, {"7", 7},
               // The field takes 3 characters: the fourth is not typed.
               {"1000", 100}, {"99999", 999}};
  for (const Case &c : cases) {
    // 3 differs from each accepted value in the table, so a refused entry can be told from an
    // applied one.
    rulestep = 3;
    int boxes = GetMessageBoxCount();
    // The case is captured by value, so the queued step does not depend on the loop variable.
    DialogSteps.push_back([c](HWND dialog) {
      char shown[8];
      GetDlgItemText(dialog, IDC_STEP_INCREMENT, shown, sizeof(shown));
      EXPECT_STREQ(shown, "3");
      EXPECT_EQ(Control(dialog, IDC_STEP_INCREMENT).limit, 3);
      HostSetDlgItemText(dialog, IDC_STEP_INCREMENT, c.text);
      if (c.accepted != 0) {
        // An accepted OK ends the dialog and is posted. A refused OK leaves it open, so the other
        // branch sends it, checks the message and the restored field, and then needs Cancel to get
        // out of the dialog.
        Finish(dialog, IDOK);
      } else {
        Click(dialog, IDOK);
        // Still open, with the current value back in the field.
        GetDlgItemText(dialog, IDC_STEP_INCREMENT, shown, sizeof(shown));
        EXPECT_STREQ(shown, "3") << c.text;
        EXPECT_STREQ(GetLastMessageBoxText(), "Must be between 1 and 999 inclusive");
        EXPECT_STREQ(GetLastMessageBoxCaption(), "Step Rule Firing Increment");
        Finish(dialog, IDCANCEL);
      }
    });
    Command(IDM_PREFERENCES);
    EXPECT_EQ(rulestep, (c.accepted == 0) ? 3 : c.accepted) << c.text;
    // Exactly one message box for a refused entry and none for an accepted one.
    EXPECT_EQ(GetMessageBoxCount(), boxes + ((c.accepted == 0) ? 1 : 0)) << c.text;
  }
  // The two switches.
  warnings = 1;
  // Complete is not clicked and must come through OK unchanged, while warnings goes from 1 to 0.
  Complete = 1;
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_TRUE(Control(dialog, IDC_KIB_WARNINGS).checked);
    Click(dialog, IDC_KIB_WARNINGS);
    Finish(dialog, IDOK);
  });
  Command(IDM_PREFERENCES);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(Complete, 1);
  warnings = 1;
  rulestep = 1;
}

// Starts with all items on, where All is gray, and passes through none on, where None is gray.
// With some on and some off both buttons are enabled.
TEST_F(OptionDialogTest, WatchOptionsGrayAllOrNoneAtTheEnds) {
  const char *const items[] = {"compilations", "facts", "instances", "rules", "generic-functions",
                               "messages", "deffunctions", "statistics", "globals", "slots",
                               "activations", "methods", "message-handlers", "focus"};
  for (const char *item : items) SetWatchItem(item, 1, NULL);
  DialogSteps.push_back([](HWND dialog) {
    EXPECT_STREQ(GetWindowTitle(dialog), "Watch Options");
    // A line across the dialog stands above the last row of buttons,
    // below the boxes.
    DIALOGCONTROL all = Control(dialog, IDC_WATCH_ALL), last = Control(dialog, 317), line = {};
    // Stops at the first control with the etched bits and leaves it in line. Style bits mean
    // different things for different kinds of control, so the kind is checked as well.
    for (int i = 0; GetDialogControl(dialog, i, &line); i++) {
      if (line.style & SS_ETCHEDHORZ) break;
    }
    EXPECT_EQ(line.style & SS_ETCHEDHORZ, SS_ETCHEDHORZ);
    EXPECT_EQ(line.kind, CONTROL_STATIC);
    EXPECT_GE(line.y, last.y + last.cy);
    EXPECT_LE(line.y + line.cy, all.y);
    EXPECT_LE(line.x, all.x);
    // The line reaches from the left edge of the All button or further to the right edge of OK or
    // further.
    EXPECT_GE(line.x + line.cx, Control(dialog, IDOK).x + Control(dialog, IDOK).cx);
    EXPECT_FALSE(Control(dialog, IDC_WATCH_ALL).enabled);
    EXPECT_TRUE(Control(dialog, IDC_WATCH_NONE).enabled);
    // The box ids used here are 311 plus the position in items: facts is 1, rules is 3 and focus
    // is 13.
    Click(dialog, 312);  // facts off
    EXPECT_TRUE(Control(dialog, IDC_WATCH_ALL).enabled);
    EXPECT_FALSE(Control(dialog, 312).checked);
    Click(dialog, IDC_WATCH_NONE);
    EXPECT_FALSE(Control(dialog, IDC_WATCH_NONE).enabled);
    EXPECT_TRUE(Control(dialog, IDC_WATCH_ALL).enabled);
    Click(dialog, 314);  // rules on
    Click(dialog, 324);  // focus on
    EXPECT_TRUE(Control(dialog, IDC_WATCH_NONE).enabled);
    Finish(dialog, IDOK);
  });
  Command(IDM_WATCH);
  // None cleared the boxes and two were then set again, so OK must leave just those two items on.
  for (const char *item : items) {
    bool on = (std::string(item) == "rules") || (std::string(item) == "focus");
    EXPECT_EQ(GetWatchItem(item), on ? 1 : 0) << item;
  }
  DialogSteps.push_back([](HWND dialog) {
    Click(dialog, IDC_WATCH_ALL);
    EXPECT_FALSE(Control(dialog, IDC_WATCH_ALL).enabled);
    Finish(dialog, IDCANCEL);
  });
  Command(IDM_WATCH);
  // Facts was off before All was clicked, so it shows that Cancel dropped the change.
  EXPECT_EQ(GetWatchItem("facts"), 0);
  for (const char *item : items) SetWatchItem(item, 0, NULL);
}

}  // namespace
