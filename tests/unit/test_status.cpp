// The status windows: what each lists and where it scrolls, their
// titles, the change flags, and the Window menu that shows and hides
// them.
#include "window_fixture.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "extnfunc.h"
#include "factmngr.h"
#include "menu.h"
#include "status.h"

namespace {

using Strings = std::vector<std::string>;

class StatusTest : public window::WindowTest {
 protected:
  void TearDown() override {
    SendMessage(WinDialog.hwnd, WM_COMMAND, IDM_NO_WINDOWS, 0);
    RouteCommand("(clear)", FALSE);
    WindowTest::TearDown();
  }
  static void Command(UINT id) { SendMessage(WinDialog.hwnd, WM_COMMAND, id, 0); }
  // Refreshes and paints, as the event function and the queue do.
  static void Refresh() {
    UpdateStatus();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_PAINT) DispatchMessage(&msg);
    }
  }
  // The rows drawn in a window, top to bottom.
  static Strings Rows(HWND hwnd) {
    std::vector<std::pair<int, std::string>> runs;
    for (int i = 0; i < GetSurfaceTextCount(hwnd); i++) {
      int x, y;
      const char *text = GetSurfaceText(hwnd, i, &x, &y);
      runs.push_back({y, text});
    }
    std::sort(runs.begin(), runs.end());
    Strings rows;
    for (auto &run : runs) rows.push_back(run.second);
    return rows;
  }
  static bool Checked(UINT id) { return GetMenuState(GetMenu(WinDialog.hwnd), id, MF_BYCOMMAND) & MF_CHECKED; }
  // Opens a status window from the menu and checks where it stands.
  static RECT OpenAt(UINT id, struct windowInfo *info, const RECT &place) {
    Command(id);
    RECT rect;
    GetWindowRect(info->hwnd, &rect);
    EXPECT_EQ(rect.left, place.left) << id;
    EXPECT_EQ(rect.top, place.top) << id;
    EXPECT_EQ(rect.right, place.right) << id;
    EXPECT_EQ(rect.bottom, place.bottom) << id;
    return rect;
  }
};

TEST_F(StatusTest, WindowsOpenAtTheirPlacesAndCloseAsToggles) {
  // The screen is 800 by 300.
  struct Case {
    UINT id;
    struct windowInfo *info;
    RECT place;
  } cases[] = {
      {IDM_FACTS_WINDOW, &WinFact, {528, 0, 792, 94}},
      {IDM_AGENDA_WINDOW, &WinAgenda, {0, 198, 315, 297}},
      {IDM_INSTANCES_WINDOW, &WinInst, {528, 99, 792, 193}},
      {IDM_GLOBALS_WINDOW, &WinGlobal, {528, 198, 792, 297}},
      {IDM_FOCUS_WINDOW, &WinFocus, {320, 198, 523, 297}},
  };
  for (const Case &c : cases) {
    OpenAt(c.id, c.info, c.place);
    EXPECT_TRUE(IsWindowVisible(c.info->hwnd)) << c.id;
    EXPECT_TRUE(Checked(c.id));
    EXPECT_EQ(GetFocus(), WinDialog.hwnd);
    // The window manager's close is the menu's toggle.
    SendMessage(c.info->hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(c.info->hwnd)) << c.id;
    EXPECT_FALSE(Checked(c.id));
  }
}

TEST_F(StatusTest, PlacesTakeTheWorkAreaAndTileItWithoutOverlap) {
  // The screen is 800 by 300; a panel takes its top 30 pixels.
  SetPlatformWorkArea(0, 30, 800, 300);
  struct Case {
    UINT id;
    struct windowInfo *info;
    RECT place;
  } cases[] = {
      {IDM_FACTS_WINDOW, &WinFact, {528, 30, 792, 114}},
      {IDM_AGENDA_WINDOW, &WinAgenda, {0, 208, 315, 297}},
      {IDM_INSTANCES_WINDOW, &WinInst, {528, 119, 792, 203}},
      {IDM_GLOBALS_WINDOW, &WinGlobal, {528, 208, 792, 297}},
      {IDM_FOCUS_WINDOW, &WinFocus, {320, 208, 523, 297}},
  };
  std::vector<RECT> placed;
  for (const Case &c : cases) placed.push_back(OpenAt(c.id, c.info, c.place));
  for (size_t i = 0; i < placed.size(); i++) {
    for (size_t j = i + 1; j < placed.size(); j++) {
      const RECT &a = placed[i], &b = placed[j];
      EXPECT_FALSE((a.left < b.right) && (b.left < a.right) && (a.top < b.bottom) && (b.top < a.bottom)) << i << " " << j;
    }
  }
  // A window manager's frame leaves the client area inside it, and the
  // windows are told of their new size.
  RECT before;
  GetClientRect(WinFact.hwnd, &before);
  SetPlatformFrame(1, 20, 1, 5);
  RECT inside;
  GetClientRect(WinFact.hwnd, &inside);
  EXPECT_EQ(inside.right, before.right - 2);
  EXPECT_EQ(inside.bottom, before.bottom - 25);
  MSG msg;
  bool told = false;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    told = told || ((msg.hwnd == WinFact.hwnd) && (msg.message == WM_SIZE) && (HIWORD(msg.lParam) == inside.bottom));
    DispatchMessage(&msg);
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(WinFact.lines, inside.bottom / WinFact.lineHeight);
  SetPlatformFrame(0, 0, 0, 0);
  // An area off the screen is not believed: the whole screen again.
  SetPlatformWorkArea(0, 0, 900, 300);
  RECT area;
  GetWorkArea(&area);
  EXPECT_EQ(area.right, 800);
  EXPECT_EQ(area.top, 0);
}

TEST_F(StatusTest, AllAboveOpensEveryWindowAndMinimizingHidesTheOpenOnes) {
  Command(IDM_FACTS_WINDOW);
  Command(IDM_GLOBALS_WINDOW);
  Command(IDM_ALL_WINDOWS);
  for (struct windowInfo *info : {&WinFact, &WinAgenda, &WinInst, &WinGlobal, &WinFocus})
    EXPECT_TRUE(IsWindowVisible(info->hwnd));
  Command(IDM_AGENDA_WINDOW);
  Command(IDM_MINIMIZED);
  for (struct windowInfo *info : {&WinFact, &WinAgenda, &WinInst, &WinGlobal, &WinFocus})
    EXPECT_FALSE(IsWindowVisible(info->hwnd));
  Command(IDM_RESTORED);
  EXPECT_TRUE(IsWindowVisible(WinFact.hwnd));
  EXPECT_FALSE(IsWindowVisible(WinAgenda.hwnd));
  EXPECT_TRUE(IsWindowVisible(WinFocus.hwnd));
  Command(IDM_NO_WINDOWS);
  for (struct windowInfo *info : {&WinFact, &WinAgenda, &WinInst, &WinGlobal, &WinFocus})
    EXPECT_FALSE(IsWindowVisible(info->hwnd));
}

TEST_F(StatusTest, WindowsListTheirItemsAndFollowChanges) {
  Command(IDM_ALL_WINDOWS);
  Refresh();
  // Empty lists: blank, with an empty range.
  EXPECT_EQ(Rows(WinFact.hwnd), Strings{});
  int minimum, maximum;
  GetScrollRange(WinFact.hwnd, SB_VERT, &minimum, &maximum);
  EXPECT_EQ(maximum, 0);
  EXPECT_STREQ(GetWindowTitle(WinFact.hwnd), "Facts (MAIN)");
  EXPECT_EQ(Rows(WinFocus.hwnd), Strings{"MAIN"});

  RouteCommand("(defglobal ?*count* = 3)", FALSE);
  RouteCommand("(defrule first (item ?x) => (printout t ?x))", FALSE);
  RouteCommand("(defrule second (item ?x) => )", FALSE);
  RouteCommand("(assert (item \"a\tb\nc\"))", FALSE);
  Refresh();
  EXPECT_EQ(Rows(WinFact.hwnd), (Strings{"f-0     (item \"a b c\") CF 1.00 "}));
  EXPECT_EQ(Rows(WinGlobal.hwnd), (Strings{"?*count* = 3"}));
  Strings agenda = Rows(WinAgenda.hwnd);
  ASSERT_EQ(agenda.size(), 2u);
  EXPECT_EQ(agenda[0].substr(0, 4), "0   ");
  EXPECT_STREQ(GetWindowTitle(WinAgenda.hwnd), "Agenda (MAIN)");

  // Many facts: the newest stay in view, the agenda's first on top.
  for (int i = 0; i < 30; i++) RouteCommand(("(assert (item " + std::to_string(i) + "))").c_str(), FALSE);
  Refresh();
  Strings facts = Rows(WinFact.hwnd);
  ASSERT_FALSE(facts.empty());
  EXPECT_EQ(facts.back(), "f-30    (item 29) CF 1.00 ");
  EXPECT_EQ(GetScrollPos(WinFact.hwnd, SB_VERT), 31 - WinFact.lines);
  EXPECT_EQ(static_cast<int>(facts.size()), WinFact.lines);
  EXPECT_EQ(GetScrollPos(WinAgenda.hwnd, SB_VERT), 0);
  EXPECT_NE(Rows(WinAgenda.hwnd)[0].find("f-30"), std::string::npos);

  // A hidden window is not refreshed; shown again it catches up.
  Command(IDM_FACTS_WINDOW);
  RouteCommand("(assert (late))", FALSE);
  Refresh();
  Command(IDM_FACTS_WINDOW);
  Refresh();
  EXPECT_EQ(Rows(WinFact.hwnd).back(), "f-31    (late) CF 1.00 ");

  // A new current module refreshes every window and its title.
  RouteCommand("(defmodule OTHER)", FALSE);
  Refresh();
  EXPECT_STREQ(GetWindowTitle(WinFact.hwnd), "Facts (OTHER)");
  EXPECT_EQ(Rows(WinFact.hwnd), Strings{});
  EXPECT_EQ(Rows(WinGlobal.hwnd), Strings{});
}

// Called at the start of each firing's actions and again after its
// retraction: counts the firings after which the facts window was
// refreshed, and the refreshes done in the middle of a rule's actions.
long Firings = 0, RefreshedBetween = 0, RefreshedInside = 0;
bool Retracted = false;

int StatusProbe() {
  if (!Retracted) {
    Firings++;
    if (!GetFactListChanged()) RefreshedBetween++;
    Retracted = true;
    return TRUE;
  }
  Retracted = false;
  // The pump that periodic clean-up runs inside the actions.
  WinRunEvent();
  if (!GetFactListChanged()) RefreshedInside++;
  return TRUE;
}

TEST_F(StatusTest, RunsRefreshTheWindowsBetweenFiringsAtMostThirtyTimesASecondAndAtTheEnd) {
  DefineFunction2("status-probe", 'b', PTIF StatusProbe, "StatusProbe", "00");
  Command(IDM_ALL_WINDOWS);
  Refresh();
  RouteCommand("(defrule step ?f <- (n ?x&:(> ?x 0)) => (status-probe) (retract ?f) (status-probe) "
               "(assert (n (- ?x 1))))",
               FALSE);
  RouteCommand("(assert (n 20000))", FALSE);
  Refresh();
  auto start = std::chrono::steady_clock::now();
  RouteCommand("(run)", FALSE);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(Firings, 20000);
  EXPECT_EQ(RefreshedInside, 0) << "never in the middle of a rule's actions";
  EXPECT_LE(RefreshedBetween, static_cast<long>(seconds * 31) + 2) << seconds << " s";
  // The last state is shown once the run ends.
  EXPECT_FALSE(GetFactListChanged());
  EXPECT_EQ(WinFact.position, 1);
  EXPECT_EQ(WinAgenda.position, 0);
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT) DispatchMessage(&msg);
  }
  EXPECT_EQ(Rows(WinFact.hwnd), (Strings{"f-20000 (n 0) CF 1.00 "}));
}

}  // namespace
