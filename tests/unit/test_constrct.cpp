// The construct framework: kinds, module lists, the reset, clear and save
// hook lists with their stops and failures, and the shared construct
// commands (find, delete, list, get-list, module, watch).
#include "construct_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

using fixture::ConstructTest;
using fixture::LoadText;
using fixture::NextThing;
using fixture::Output;
using fixture::ThingKind;
using fixture::ThingNames;

namespace {

// Shared record of the hooks that ran. Each hook appends its own letter, so one comparison checks
// both which hooks ran and in what order. Tests clear it before each operation they measure, since
// it persists between them.
std::string Calls;
void HookA() { Calls += "A"; }
void HookB() { Calls += "B"; }
void HookC() { Calls += "C"; }
void HookTraces() { Calls += "T"; PrintVORLA(WTRACE, "trace while clearing\n"); }
// The halt flag stays raised after the hook returns, so a test that uses this hook has to lower it
// itself.
void HookHalts() { Calls += "H"; SetHaltExecution(TRUE); }
int Refuses() { Calls += "r"; return FALSE; }
int Agrees() { Calls += "a"; return TRUE; }
int CancelReset() { Calls += "x"; return FALSE; }
void SaveFirst(const char *logicalName) { PrintVORLA(logicalName, ";first\n"); }
void SaveSecond(const char *logicalName) { PrintVORLA(logicalName, ";second\n"); }

// The directory is made on the first call and kept in a static, so later calls in the same process
// get the same path. mkdtemp writes the chosen name over the X's, which is why the pattern is a
// writable array and not a pointer to a literal.
std::string TempDir()
{
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/vorla-constrct-XXXXXX";
    dir = mkdtemp(pattern);
  }
  return dir;
}

}  // namespace

TEST_F(ConstructTest, KindsAreFoundByKeyword)
{
  EXPECT_EQ(FindConstruct("defthing"), ThingKind());
  EXPECT_STREQ(FindConstruct("defmodule")->pluralName, "defmodules");
  EXPECT_EQ(FindConstruct("defnothing"), nullptr);

  // With no callbacks given, this kind exists just to exercise registration. It is removed again
  // below, and the second removal returns FALSE because the keyword is gone.
  AddConstruct("deftemporary", "deftemporaries", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
               NULL, NULL);
  EXPECT_EQ(GetListOfConstructs(), FindConstruct("deftemporary"));  // newest first
  EXPECT_TRUE(RemoveConstruct("deftemporary"));
  EXPECT_FALSE(RemoveConstruct("deftemporary"));
  EXPECT_EQ(FindConstruct("deftemporary"), nullptr);
}

TEST_F(ConstructTest, ModuleListsKeepDefinitionOrder)
{
  ASSERT_EQ(LoadText("(defthing a) (defthing b) (defthing c)"), TRUE);
  void *a = FindNamedConstruct("a", ThingKind());
  void *b = FindNamedConstruct("b", ThingKind());
  // The qualified and the bare form of a name must both reach the construct, as MAIN is the
  // current module here.
  void *c = FindNamedConstruct("MAIN::c", ThingKind());
  ASSERT_TRUE(a && b && c);
  auto *header = GetConstructModuleItem(a);
  EXPECT_EQ(header->firstItem, a);
  EXPECT_EQ(header->lastItem, c);
  EXPECT_STREQ(GetConstructModuleName(b), "MAIN");

  // Removing the last one moves lastItem back; a new one goes after it.
  RemoveConstructFromModule(c);
  EXPECT_EQ(header->lastItem, b);
  EXPECT_EQ(NextThing(b), nullptr);
  AddConstructToModule(c);
  EXPECT_EQ(NextThing(b), c);
  // Taking out the head must advance firstItem to b. Adding a again puts it at the tail, not back
  // in its old place, so the final order is b, c, a.
  RemoveConstructFromModule(a);
  EXPECT_EQ(header->firstItem, b);
  AddConstructToModule(a);
  EXPECT_EQ(ThingNames(), "MAIN::b MAIN::c MAIN::a ");
}

TEST_F(ConstructTest, RemovingAConstructNotInItsListIsAnInternalError)
{
  ASSERT_EQ(LoadText("(defthing a)"), TRUE);
  void *a = FindNamedConstruct("a", ThingKind());
  RemoveConstructFromModule(a);
  // The system ends with status 2 after the system-error block.
  EXPECT_EXIT(RemoveConstructFromModule(a), ::testing::ExitedWithCode(2), "");
  AddConstructToModule(a);
}

namespace {
long Visited = 0;
// Counts visits. A non-NULL userData also arms a halt on the second visit, so one callback serves
// both the full walk and the interrupted one.
void CountVisit(void *, void *userData)
{
  Visited++;
  if ((userData != NULL) && (Visited == 2)) SetHaltExecution(TRUE);
}
}  // namespace

TEST_F(ConstructTest, DoForAllConstructsCountsModules)
{
  ASSERT_EQ(LoadText("(defthing a) (defthing b) (defmodule A) (defthing c) (defmodule B)"), TRUE);
  struct defmodule *b = FindDefmodule("B");
  Visited = 0;
  // Both numbers are 3 with this input: the modules are MAIN, A and B, and the things are a, b and
  // c. B holds no things.
  EXPECT_EQ(DoForAllConstructs(CountVisit, fixture::ThingIndex(), FALSE, NULL), 3);
  EXPECT_EQ(Visited, 3);
  // The last defmodule loaded left B current, and a walk through the other modules has to restore
  // it.
  EXPECT_EQ(GetCurrentModule(), b);

  Visited = 0;
  int flag = 1;
  // With the interruptible argument TRUE, the halt raised at the second visit ends the walk before
  // c, and the result is -1 instead of a count.
  EXPECT_EQ(DoForAllConstructs(CountVisit, fixture::ThingIndex(), TRUE, &flag), -1);
  EXPECT_EQ(Visited, 2);
  EXPECT_EQ(GetCurrentModule(), b);
  // The flag is global and would otherwise stop whatever runs next.
  SetHaltExecution(FALSE);
}

namespace {
// An action that deletes constructs the walk has yet to reach, or has
// passed, by name; what it was given is recorded.
std::string WalkVisits;
std::vector<std::pair<std::string, std::string>> WalkDeletions;  // when visited, delete
void VisitAndDelete(void *theConstruct, void *)
{
  // The name is copied before any deletion, because a row may delete the very construct being
  // visited and its own name string could go with it.
  std::string name = GetConstructNameString(theConstruct);
  WalkVisits += name + " ";
  for (auto &deletion : WalkDeletions) {
    if (deletion.first != name) continue;
    // A victim that is already gone is not found, and is skipped.
    void *victim = FindNamedConstruct(deletion.second.c_str(), ThingKind());
    if (victim != NULL) Undefconstruct(victim, ThingKind());
  }
}
}  // namespace

TEST_F(ConstructTest, AWalkSkipsWhatItsActionDeletes)
{
  // Each row gives the source text, pairs of (visited name, name to delete), the expected visits
  // and the things left over. In the second row a deletes c and b deletes d, so the walk sees "a b
  // " and then has nothing left to visit.
  struct Case {
    const char *things;
    std::vector<std::pair<std::string, std::string>> deletions;
    const char *visits;
    const char *left;
  } cases[] = {
      {"(defthing a) (defthing b) (defthing c)", {{"a", "b"}}, "a c ", "MAIN::a MAIN::c "},
      {"(defthing a) (defthing b) (defthing c) (defthing d)", {{"a", "c"}, {"b", "d"}}, "a b ",
       "MAIN::a MAIN::b "},
      // The current one and one already visited go; the rest are visited once.
      {"(defthing a) (defthing b) (defthing c)", {{"b", "b"}, {"c", "a"}}, "a b c ", "MAIN::c "},
      {"(defthing a) (defthing b) (defthing c)", {{"a", "c"}, {"a", "b"}}, "a ", "MAIN::a "},
      // A module's things are taken when its turn comes.
      {"(defthing a) (defmodule A) (defthing b) (defthing c)", {{"a", "A::b"}, {"c", "A::c"}},
       "a c ", "MAIN::a "},
  };
  for (const Case &c : cases) {
    // Each row starts from an empty system, as leftovers from the previous row would show up in
    // both the visits and the remaining names.
    Clear();
    ASSERT_EQ(LoadText(c.things), TRUE) << c.things;
    WalkVisits.clear();
    WalkDeletions = c.deletions;
    DoForAllConstructs(VisitAndDelete, fixture::ThingIndex(), FALSE, NULL);
    EXPECT_EQ(WalkVisits, c.visits) << c.things;
    EXPECT_EQ(ThingNames(), c.left) << c.things;
  }
  WalkDeletions.clear();
}

// Finding by name goes through the index beside the lists; a random run of
// definitions, redefinitions and deletions over a few modules must leave
// every lookup answering what a walk of the lists answers, and the lists
// in definition order.
TEST_F(ConstructTest, NameIndexAnswersAsTheListsDo)
{
  const char *modules[] = {"MAIN", "A", "B"};
  ASSERT_EQ(LoadText("(defmodule A) (defmodule B)"), TRUE);
  // Plain model of the lists: one vector of names per module, in the order the framework should
  // hold them.
  std::map<std::string, std::vector<std::string>> model;  // module -> names in order
  // A fixed seed repeats the same sequence on a given C library, so a failing step can be
  // reproduced.
  srand(7);
  for (int step = 0; step < 3000; step++) {
    // Three modules and forty names give 120 possible things, so over 3000 steps names keep
    // recurring and redefinitions and deletions of existing things are frequent.
    std::string module = modules[rand() % 3];
    std::string name = "n" + std::to_string(rand() % 40);
    std::vector<std::string> &list = model[module];
    auto at = std::find(list.begin(), list.end(), name);
    std::string qualified = module + "::" + name;
    if (rand() % 3 == 0) {
      int deleted = DeleteNamedConstruct(qualified.c_str(), ThingKind());
      // Deletion must succeed exactly when the model holds the name; asking for an absent one has
      // to return FALSE.
      EXPECT_EQ(deleted != FALSE, at != list.end()) << qualified;
      if (at != list.end()) list.erase(at);
    } else {
      // A redefinition deletes the old thing and appends the new one.
      ASSERT_EQ(LoadText("(defthing " + qualified + ")"), TRUE) << qualified;
      if (at != list.end()) list.erase(at);
      list.push_back(name);
    }
    // The full comparison runs at steps 0, 100 and so on up to 2900, which is 30 times. Each one
    // probes all 120 names, so absent names are checked as well as present ones.
    if (step % 100 != 0) continue;
    std::string expected;
    // The modules are walked in the order they were defined, which is the order ThingNames reports
    // them in.
    for (const char *m : modules) {
      for (const std::string &n : model[m]) expected += std::string(m) + "::" + n + " ";
    }
    ASSERT_EQ(ThingNames(), expected) << "step " << step;
    for (const char *m : modules) {
      for (int i = 0; i < 40; i++) {
        std::string probe = std::string(m) + "::n" + std::to_string(i);
        void *found = FindNamedConstruct(probe.c_str(), ThingKind());
        bool listed = std::find(model[m].begin(), model[m].end(), "n" + std::to_string(i)) !=
                      model[m].end();
        ASSERT_EQ(found != NULL, listed) << probe;
        // The same short name can exist in several modules, so a hit must also belong to the
        // module that was asked for.
        if (found != NULL) EXPECT_STREQ(GetConstructModuleName(found), m);
      }
    }
  }
  // Clear empties the index with the lists.
  ASSERT_FALSE(model["MAIN"].empty());
  // Shows that the lookup succeeds just before the clear, so the null results afterwards mean
  // something.
  EXPECT_NE(FindNamedConstruct(("MAIN::" + model["MAIN"].front()).c_str(), ThingKind()), nullptr);
  Clear();
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(FindNamedConstruct(("n" + std::to_string(i)).c_str(), ThingKind()), nullptr);
  }
}

TEST_F(ConstructTest, TwoThingsOfOneNameAreFoundInListOrder)
{
  // The parser never lists two constructs of one name in a module; the
  // framework still answers the first, and the second once the first goes.
  ASSERT_EQ(LoadText("(defthing a) (defthing x) (defthing b)"), TRUE);
  void *first = FindNamedConstruct("x", ThingKind());
  // The second x is built by hand, because loading another (defthing x) would replace the first
  // instead of adding a duplicate.
  struct fixture::thing *second = get_struct(fixture::thing);
  SYMBOL_HN *x = AddSymbol("x");
  IncrementSymbolCount(x);
  InitializeConstructHeader("defthing", second, x);
  second->watch = FALSE;
  AddConstructToModule(second);
  EXPECT_EQ(FindNamedConstruct("x", ThingKind()), first);
  // Unlink first, then free: the list and the name index must not be left pointing at released
  // memory.
  RemoveConstructFromModule(first);
  fixture::FreeThing(first);
  EXPECT_EQ(FindNamedConstruct("x", ThingKind()), second);
  // The remaining x is the one appended last, so it now comes after b and no longer sits between a
  // and b.
  EXPECT_EQ(ThingNames(), "MAIN::a MAIN::b MAIN::x ");
  RemoveConstructFromModule(second);
  EXPECT_EQ(FindNamedConstruct("x", ThingKind()), nullptr);
  EXPECT_EQ(ThingNames(), "MAIN::a MAIN::b ");
  fixture::FreeThing(second);
}

TEST_F(ConstructTest, ResetRunsHooksByPriorityAndStopsAtAHalt)
{
  AddResetFunction("a", HookA, 0);
  AddResetFunction("b", HookB, 10);
  AddResetFunction("c", HookC, 0);  // newer, so before "a"
  // Loading a defmodule makes A current, so the check after the reset can tell that Reset really
  // switched back to MAIN.
  ASSERT_EQ(LoadText("(defmodule A)"), TRUE);

  Calls.clear();
  Reset();
  EXPECT_EQ(Calls, "BCA");
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("MAIN"));

  // Priority 5 falls between b at 10 and the two hooks at 0. The order is b, then the halt, and c
  // and a never run, giving "BH". MAIN must still become current and the in-progress mark must
  // still be dropped.
  AddResetFunction("halts", HookHalts, 5);
  SetCurrentModule(FindDefmodule("A"));
  Calls.clear();
  Reset();
  EXPECT_EQ(Calls, "BH");
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("MAIN"));
  EXPECT_FALSE(ResetInProgress);
  SetHaltExecution(FALSE);
  EXPECT_TRUE(RemoveResetFunction("halts"));

  // A before-reset routine that refuses cancels the whole reset.
  EXPECT_EQ(SetBeforeResetFunction(CancelReset), nullptr);
  SetCurrentModule(FindDefmodule("A"));
  Calls.clear();
  Reset();
  EXPECT_EQ(Calls, "x");
  // A refusal comes before the reset changes anything, so A is still current, unlike after the
  // halted reset above.
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("A"));
  EXPECT_EQ(SetBeforeResetFunction(NULL), CancelReset);

  EXPECT_TRUE(RemoveResetFunction("a"));
  EXPECT_TRUE(RemoveResetFunction("b"));
  EXPECT_TRUE(RemoveResetFunction("c"));
  EXPECT_FALSE(RemoveResetFunction("c"));
}

namespace {
// A reset hook that starts another reset, and hooks that note whether
// their operation is marked as running.
void HookResetsAgain() { Calls += ResetInProgress ? "R" : "-"; Reset(); }
void HookSeesClear() { Calls += ClearInProgress ? "C" : "-"; }
}  // namespace

TEST_F(ConstructTest, AResetStartedByAResetHookReturnsAtOnce)
{
  AddResetFunction("again", HookResetsAgain, 0);
  AddResetFunction("b", HookB, 10);
  AddClearFunction("sees", HookSeesClear, 0);
  Calls.clear();
  Reset();
  // B runs first at priority 10, then the hook notes R. The nested Reset adds no letters; had it
  // run the hooks there would be a second B.
  EXPECT_EQ(Calls, "BR");
  EXPECT_FALSE(ResetInProgress);
  Calls.clear();
  Clear();
  EXPECT_EQ(Calls, "C");
  EXPECT_FALSE(ClearInProgress);
  EXPECT_TRUE(RemoveResetFunction("again"));
  EXPECT_TRUE(RemoveResetFunction("b"));
  EXPECT_TRUE(RemoveClearFunction("sees"));
}

TEST_F(ConstructTest, ClearIsRefusedWhileConstructsAreInUse)
{
  ASSERT_EQ(LoadText("(defmodule A) (defthing t)"), TRUE);
  AddClearFunction("a", HookA, 1);
  AddClearReadyFunction("agrees", Agrees, 0);
  AddClearReadyFunction("refuses", Refuses, 0);  // asked first
  Calls.clear();
  Clear();
  // One refusal settles it: "agrees" is not asked, and the clear hook, which would have added A,
  // does not run. The module and the thing checked below therefore survive.
  EXPECT_EQ(Calls, "r");
  EXPECT_EQ(Errors(), "[CONSTRCT1] Some constructs are still in use. Clear cannot continue.\n");
  EXPECT_NE(FindDefmodule("A"), nullptr);
  EXPECT_EQ(ThingNames(), "A::t ");
  EXPECT_FALSE(ClearInProgress);

  EXPECT_TRUE(RemoveClearReadyFunction("refuses"));
  Calls.clear();
  Clear();
  // The ready functions are asked before the clear hooks run, so the lower-case letter comes
  // first.
  EXPECT_EQ(Calls, "aA");
  EXPECT_EQ(FindDefmodule("A"), nullptr);
  EXPECT_EQ(ThingNames(), "");
  EXPECT_TRUE(RemoveClearReadyFunction("agrees"));
  EXPECT_TRUE(RemoveClearFunction("a"));

  // Traces printed by clear hooks are swallowed; afterwards they show again.
  AddClearFunction("traces", HookTraces, 0);
  Calls.clear();
  Output().clear();
  Clear();
  // Proves that the hook ran, so the empty trace output checked next comes from suppression and
  // not from a hook that was skipped.
  EXPECT_EQ(Calls, "T");
  EXPECT_EQ(Output()[WTRACE], "");
  PrintVORLA(WTRACE, "after\n");
  EXPECT_EQ(Output()[WTRACE], "after\n");
  EXPECT_TRUE(RemoveClearFunction("traces"));
}

TEST_F(ConstructTest, SaveWritesHooksInPriorityOrderAndLoadsBack)
{
  // A construct goes into the module that is current at that point, so b belongs to A, while c
  // names its module explicitly.
  ASSERT_EQ(LoadText("(defthing a 1 two \"three\") (defmodule A (export defthing ?ALL))"
                     "(defthing b) (defmodule B (import A defthing ?ALL)) (defthing B::c \"note\" x)"),
            TRUE)
      << Errors();
  std::string file = TempDir() + "/saved.vrl";
  struct defmodule *current = GetCurrentModule();
  ASSERT_TRUE(Save(file.c_str()));
  // Saving visits the modules in turn, yet must leave the caller's current module as it was.
  EXPECT_EQ(GetCurrentModule(), current);
  std::string saved = fixture::ReadFile(file);
  // The modules come before the things, so each thing's module exists when the file is loaded.
  // Names are written in qualified form, so every thing returns to its own module whichever one is
  // current while loading.
  EXPECT_EQ(saved,
            "(defmodule A\n   (export defthing ?ALL))\n\n"
            "(defmodule B\n   (import A defthing ?ALL))\n\n"
            "(defthing MAIN::a\n   1 two \"three\")\n\n"
            "(defthing A::b)\n\n"
            "(defthing B::c \"note\"\n   x)\n\n");

  std::string before = ThingNames();
  Clear();
  ASSERT_EQ(Load(file.c_str()), 1) << Errors();
  EXPECT_EQ(ThingNames(), before);
  std::string again = TempDir() + "/again.vrl";
  ASSERT_TRUE(Save(again.c_str()));
  // Saving the reloaded constructs must give the identical text, which shows that neither the save
  // nor the load loses anything.
  EXPECT_EQ(fixture::ReadFile(again), saved);

  // Both hooks have priority 2000 and the newer of two equals goes first, so "first" is added
  // last.
  AddSaveFunction("second", SaveSecond, 2000);
  AddSaveFunction("first", SaveFirst, 2000);
  ASSERT_TRUE(Save(again.c_str()));
  // The two comment lines take 7 and 8 characters, which leaves 9 of the 24 for the start of the
  // first defmodule. That is enough to show that these hooks ran ahead of the module output.
  EXPECT_EQ(fixture::ReadFile(again).substr(0, 24), ";first\n;second\n(defmodul");
  EXPECT_TRUE(RemoveSaveFunction("first"));
  EXPECT_TRUE(RemoveSaveFunction("second"));
  // The fast-save file is set just for the duration of a save and has to be unset afterwards, on
  // the failing paths in the next test as well.
  EXPECT_EQ(GetFastSave(), nullptr);
}

TEST_F(ConstructTest, SaveReportsAFileThatCannotBeWritten)
{
  ASSERT_EQ(LoadText("(defthing a)"), TRUE);
  std::string missing = TempDir() + "/no/such/dir/x.vrl";
  EXPECT_FALSE(Save(missing.c_str()));
  EXPECT_EQ(Errors(), "");  // the save command reports a file it cannot open

  // Opening succeeds, writing fails: no TRUE over a truncated file.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(Save("/dev/full"));
    EXPECT_EQ(Errors(), "[CONSTRCT2] Unable to write file /dev/full completely.\n");
  }
  EXPECT_EQ(GetFastSave(), nullptr);
}

TEST_F(ConstructTest, LongPrettyPrintFormsAreSavedWhole)
{
  std::string text = "(defthing long";
  // The atoms alone come to 79,890 characters, well beyond the 40,000 checked below.
  for (int i = 0; i < 9000; i++) text += " atom" + std::to_string(i);
  text += ")";
  ASSERT_EQ(LoadText(text), TRUE) << Errors();
  const char *stored = GetConstructPPForm(FindNamedConstruct("long", ThingKind()));
  ASSERT_NE(stored, nullptr);
  // Copied, because Clear deletes the construct that owns the stored text and the copy is compared
  // after the reload.
  std::string ppForm = stored;
  EXPECT_GT(ppForm.size(), (size_t) 40000);
  // The end of the text is checked because a truncated form would lose its last atom and the
  // closing parenthesis.
  EXPECT_EQ(ppForm.substr(ppForm.size() - 11), " atom8999)\n");

  std::string file = TempDir() + "/long.vrl";
  ASSERT_TRUE(Save(file.c_str()));
  Clear();
  ASSERT_EQ(Load(file.c_str()), 1) << Errors();
  EXPECT_EQ(GetConstructPPForm(FindNamedConstruct("long", ThingKind())), ppForm);
}

TEST_F(ConstructTest, UndefineAllSkipsConstructsInUse)
{
  ASSERT_EQ(LoadText("(defthing a) (defthing busy1) (defthing b) (defmodule A) (defthing c)"),
            TRUE);
  // "*" covers the current module alone, so with MAIN current A::c must survive.
  SetCurrentModule(FindDefmodule("MAIN"));
  // The result is TRUE even though busy1 could not be deleted; the refusal shows up just as an
  // error message, and the walk goes on to delete b after it.
  EXPECT_TRUE(DeleteNamedConstruct("*", ThingKind()));
  EXPECT_EQ(Errors(), "[PRNTUTIL4] Unable to delete defthing busy1.\n");
  EXPECT_EQ(ThingNames(), "MAIN::busy1 A::c ");

  EXPECT_FALSE(Undefconstruct(FindNamedConstruct("busy1", ThingKind()), ThingKind()));
  EXPECT_FALSE(DeleteNamedConstruct("nothing", ThingKind()));
  EXPECT_TRUE(DeleteNamedConstruct("A::c", ThingKind()));
  EXPECT_EQ(ThingNames(), "MAIN::busy1 ");
}

TEST_F(ConstructTest, RedefinitionReplacesTheOldConstructOrIsRefused)
{
  ASSERT_EQ(LoadText("(defthing a 1) (defthing busy 1)"), TRUE);
  ASSERT_EQ(LoadText("(defthing a 2)"), TRUE);
  EXPECT_STREQ(GetConstructPPForm(FindNamedConstruct("a", ThingKind())), "(defthing MAIN::a\n   2)\n");
  // The replacement is appended, so a moves from before busy to after it.
  EXPECT_EQ(ThingNames(), "MAIN::busy MAIN::a ");

  EXPECT_EQ(LoadText("(defthing busy 2)"), FALSE);
  // Compares just the part before the parser's "ERROR:" section, so the check does not depend on
  // what that section prints.
  EXPECT_EQ(Errors().substr(0, Errors().find("\nERROR:")),
            "\n[CSTRCPSR4] Cannot redefine defthing busy while it is in use.\n");
  // A refused redefinition must leave the old construct and its text untouched.
  EXPECT_STREQ(GetConstructPPForm(FindNamedConstruct("busy", ThingKind())),
               "(defthing MAIN::busy\n   1)\n");
}

TEST_F(ConstructTest, ConstructListsAndListings)
{
  ASSERT_EQ(LoadText("(defthing r1) (defthing r2) (defmodule A) (defthing r3)"), TRUE);

  DATA_OBJECT result;
  // Without a module the list spans all modules and the names are qualified. With a module, as in
  // the next call, it holds that module's things under their bare names.
  GetConstructList(&result, ThingKind(), NULL);
  ASSERT_EQ(GetDOLength(result), 3);
  EXPECT_STREQ(ValueToString(GetMFValue(GetValue(result), 0)), "MAIN::r1");
  EXPECT_STREQ(ValueToString(GetMFValue(GetValue(result), 2)), "A::r3");

  GetConstructList(&result, ThingKind(), FindDefmodule("MAIN"));
  ASSERT_EQ(GetDOLength(result), 2);
  EXPECT_STREQ(ValueToString(GetMFValue(GetValue(result), 1)), "r2");
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("A"));

  ListConstruct(ThingKind(), WDISPLAY, NULL);
  EXPECT_EQ(Display(), "MAIN:\n   r1\n   r2\nA:\n   r3\nFor a total of 3 defthings.\n");
  Output().clear();
  ListConstruct(ThingKind(), WDISPLAY, FindDefmodule("A"));
  // The heading and indentation are dropped when a single module is listed, and the kind's name is
  // singular for a count of one.
  EXPECT_EQ(Display(), "r3\nFor a total of 1 defthing.\n");

  // A halt stops a listing at once: no module heading, no tally.
  Output().clear();
  SetHaltExecution(TRUE);
  ListConstruct(ThingKind(), WDISPLAY, NULL);
  SetHaltExecution(FALSE);
  EXPECT_EQ(Display(), "");
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("A"));

  Output().clear();
  EXPECT_TRUE(PPConstruct("MAIN::r2", WDISPLAY, ThingKind()));
  EXPECT_EQ(Display(), "(defthing MAIN::r2)\n");
  EXPECT_FALSE(PPConstruct("r2", WDISPLAY, ThingKind()));  // A is current
}

TEST_F(ConstructTest, ModuleOfAConstructAndAmbiguousLookups)
{
  ASSERT_EQ(LoadText("(defmodule A (export ?ALL)) (defthing x) (defmodule B (export ?ALL))"
                     "(defmodule C (import A ?ALL) (import B ?ALL))"),
            TRUE)
      << Errors();
  // C imports from both A and B, but x is defined in A alone, so the bare name is found through
  // the import and is not ambiguous.
  SetCurrentModule(FindDefmodule("C"));
  EXPECT_EQ(GetConstructModule("x", ThingKind()), FindDefmodule("A"));
  // For a qualified name the prefix decides the module, even if no such thing exists there. An
  // unknown module, or a bare name that is found nowhere, gives null.
  EXPECT_EQ(GetConstructModule("B::nothing", ThingKind()), FindDefmodule("B"));
  EXPECT_EQ(GetConstructModule("Q::x", ThingKind()), nullptr);
  EXPECT_EQ(GetConstructModule("nothing", ThingKind()), nullptr);

  EXPECT_EQ(LookupConstruct(ThingKind(), "x", FALSE), FindNamedConstruct("A::x", ThingKind()));
  // The last argument says whether a module prefix is accepted; with FALSE a qualified name is not
  // looked up, although A::x exists.
  EXPECT_EQ(LookupConstruct(ThingKind(), "A::x", FALSE), nullptr);
  EXPECT_EQ(LookupConstruct(ThingKind(), "A::x", TRUE), FindNamedConstruct("A::x", ThingKind()));
}

namespace {
int GetThingWatch(void *t) { return ((fixture::thing *) t)->watch; }
void SetThingWatch(int state, void *t) { ((fixture::thing *) t)->watch = state; }
}  // namespace

TEST_F(ConstructTest, WatchStateOfNamedConstructs)
{
  ASSERT_EQ(LoadText("(defthing a) (defthing b) (defmodule A) (defthing c)"), TRUE);
  // One name that exists, followed by one that does not, shows how far the call gets before it
  // fails.
  struct expr *args = GenConstant(SYMBOL, AddSymbol("MAIN::a"));
  args->nextArg = GenConstant(SYMBOL, AddSymbol("missing"));
  EXPECT_FALSE(ConstructSetWatchAccess(ThingKind(), TRUE, args, GetThingWatch, SetThingWatch));
  // The kind counts as argument 1, so the second name in the list is reported as argument 3.
  EXPECT_EQ(Errors(), "[ARGACCES5] Function watch expected argument #3 to be of type defthing\n");
  // The names are handled in order and the failure undoes nothing, so a stays watched. The
  // listings below rely on that.
  EXPECT_TRUE(GetThingWatch(FindNamedConstruct("MAIN::a", ThingKind())));
  EXPECT_FALSE(GetThingWatch(FindNamedConstruct("MAIN::b", ThingKind())));

  Output().clear();
  // Without arguments every thing is listed, grouped by module. With names given, just those are
  // printed, without headings.
  EXPECT_TRUE(ConstructPrintWatchAccess(ThingKind(), WDISPLAY, NULL, GetThingWatch, SetThingWatch));
  EXPECT_EQ(Display(), "MAIN:\n   a = on\n   b = off\nA:\n   c = off\n");
  Output().clear();
  EXPECT_TRUE(ConstructPrintWatchAccess(ThingKind(), WDISPLAY, args, GetThingWatch, SetThingWatch) == FALSE);
  EXPECT_EQ(Display(), "a = on\n");
  EXPECT_EQ(Errors(),
            "[ARGACCES5] Function list-watch-items expected argument #3 to be of type defthing\n");

  // Without arguments the setting applies to things in every module, so A::c is switched on too.
  EXPECT_TRUE(ConstructSetWatchAccess(ThingKind(), TRUE, NULL, GetThingWatch, SetThingWatch));
  EXPECT_TRUE(GetThingWatch(FindNamedConstruct("A::c", ThingKind())));
  // Released at the end because the argument list is used by both the set and the print calls.
  ReturnExpression(args);
}

TEST_F(ConstructTest, NameListOfAnEnumeration)
{
  ASSERT_EQ(LoadText("(defmodule A) (defmodule B)"), TRUE);
  DATA_OBJECT result;
  GetDefmoduleList(&result);
  ASSERT_EQ(GetType(result), MULTIFIELD);
  ASSERT_EQ(GetDOLength(result), 3);
  EXPECT_STREQ(ValueToString(GetMFValue(GetValue(result), 0)), "MAIN");
  EXPECT_STREQ(ValueToString(GetMFValue(GetValue(result), 1)), "A");

  SetHaltExecution(TRUE);
  GetDefmoduleList(&result);
  SetHaltExecution(FALSE);
  // A halted enumeration still yields a usable result with no elements, not a partial list of
  // modules.
  EXPECT_EQ(GetDOLength(result), 0);
}
