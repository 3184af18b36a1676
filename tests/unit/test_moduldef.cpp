// Defmodules: qualified names, the visibility search through imports and
// exports, the current-module stack and its notification, the lister, and
// the defmodule construct with its import/export checks.
#include "construct_fixture.h"

#include <stdlib.h>

#include <string>
#include <vector>

using fixture::ConstructTest;
using fixture::LoadText;
using fixture::NextThing;
using fixture::Output;
using fixture::thing;

namespace {

// A file-level counter, because the notification callback takes no argument through which it could
// report. The test that uses it sets it to zero after registering the callback.
int ChangeCalls = 0;
void CountChange() { ChangeCalls++; }

struct thingSpec {
  const char *module;
  const char *name;
};

// Puts a thing straight into a module's list, bypassing the parser, for
// states the parser refuses to build.
void PlaceThing(const char *moduleName, const char *name)
{
  SaveCurrentModule();
  // The module is chosen by making it current, since neither the header nor the add call below is
  // given one. The surrounding save and restore put the caller's module back.
  SetCurrentModule(FindDefmodule(moduleName));
  struct thing *t = get_struct(thing);
  SYMBOL_HN *symbol = AddSymbol(name);
  // The thing keeps a reference to its name, so the symbol is counted once for it, as AddImport
  // does for the module name it stores.
  IncrementSymbolCount(symbol);
  InitializeConstructHeader("defthing", t, symbol);
  t->watch = FALSE;
  AddConstructToModule(t);
  RestoreCurrentModule();
}

// Adds an uncounted-free import item by hand (counted like the parser's).
void AddImport(const char *into, const char *from)
{
  struct defmodule *m = FindDefmodule(into);
  struct portItem *item = get_struct(portItem);
  item->moduleName = AddSymbol(from);
  IncrementSymbolCount(item->moduleName);
  // A NULL kind together with a NULL name is the form of ?ALL: everything the source module
  // exports is imported.
  item->constructType = NULL;
  item->constructName = NULL;
  // The item goes in front of the list, so imports that the module already had stay in place
  // behind it.
  item->next = m->importList;
  m->importList = item;
}

}  // namespace

TEST(ModuleNames, SeparatorAndExtraction)
{
  // This is a plain TEST without the construct fixture, so it has to start the kernel itself
  // before any symbol can be added.
  fixture::InitializeKernel();
  struct {
    const char *text;
    size_t separator;
    const char *module;  // NULL: none
    const char *name;    // NULL: none
  } cases[] = {
      {"A::b", 2, "A", "b"},
      {"Ab", 0, NULL, "Ab"},
      {"::b", 1, NULL, "b"},
      {"A::", 2, "A", NULL},
      {"LONGER::x::y", 7, "LONGER", "x::y"},
      {"a:b", 0, NULL, "a:b"},
  };
  // The separator is the index of the second colon of the first "::", and 0 means none.
  // "LONGER::x::y" has its first pair at 6 and 7, so the result is 7 and the rest, "x::y", stays
  // whole as the name. "::b" gives 1, which still differs from "no separator".
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    size_t separator = FindModuleSeparator(c.text);
    EXPECT_EQ(separator, c.separator);
    SYMBOL_HN *module = ExtractModuleName(separator, c.text);
    SYMBOL_HN *name = ExtractConstructName(separator, c.text);
    // EXPECT_STREQ accepts NULL on either side and matches it only with NULL, so an absent part is
    // told apart from an empty string.
    EXPECT_STREQ(module == NULL ? NULL : ValueToString(module), c.module);
    EXPECT_STREQ(name == NULL ? NULL : ValueToString(name), c.name);
  }
}

TEST_F(ConstructTest, ExtractModuleAndConstructNameMovesOnlyOnSuccess)
{
  ASSERT_EQ(LoadText("(defmodule A) (defmodule B)"), TRUE);
  struct defmodule *b = FindDefmodule("B");
  // Defining a module makes it current, so B, the later of the two, is where each failing call
  // below must leave the engine.
  ASSERT_EQ(GetCurrentModule(), b);

  EXPECT_STREQ(ExtractModuleAndConstructName("plain"), "plain");
  EXPECT_EQ(GetCurrentModule(), b);
  // Two different failures are tried: a module that does not exist, and an existing module with no
  // name after the separator. The second could switch to A before noticing the fault, which the
  // next check would catch.
  EXPECT_EQ(ExtractModuleAndConstructName("NOPE::x"), nullptr);
  EXPECT_EQ(GetCurrentModule(), b);
  EXPECT_EQ(ExtractModuleAndConstructName("A::"), nullptr);
  EXPECT_EQ(GetCurrentModule(), b);
  EXPECT_STREQ(ExtractModuleAndConstructName("A::x"), "x");
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("A"));
}

TEST_F(ConstructTest, ModulesAreListedInDefinitionOrderWithIncreasingIds)
{
  ASSERT_EQ(LoadText("(defmodule A (export ?ALL)) (defmodule B (import A ?ALL))"), TRUE);
  EXPECT_STREQ(GetDefmoduleName(GetCurrentModule()), "B");

  ListDefmodules(WDISPLAY);
  EXPECT_EQ(Display(), "MAIN\nA\nB\nFor a total of 3 defmodules.\n");
  // The ids follow the definition order from 0 for MAIN, matching the order of the listing above.
  EXPECT_EQ(FindDefmodule("MAIN")->bsaveID, 0);
  EXPECT_EQ(FindDefmodule("A")->bsaveID, 1);
  EXPECT_EQ(FindDefmodule("B")->bsaveID, 2);
  EXPECT_EQ(GetNumberOfDefmodules(), 3);

  // Every module has a header for the kind, owned by it and empty.
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    // Each module holds one header per registered kind, found by the kind's index. The back
    // pointer must name the module that was asked, otherwise constructs would be attributed to the
    // wrong one.
    auto *header = (struct defmoduleItemHeader *) GetModuleItem(m, fixture::ThingIndex());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->theModule, m);
    EXPECT_EQ(header->firstItem, nullptr);
  }

  DATA_OBJECT list;
  GetDefmoduleList(&list);
  ASSERT_EQ(GetType(list), MULTIFIELD);
  ASSERT_EQ(GetDOLength(list), 3);
  // Index 2 picks the third of the three names, so fields are counted from 0 here.
  EXPECT_STREQ(ValueToString(GetMFValue(GetValue(list), 2)), "B");

  // clear leaves a fresh MAIN, current and redefinable.
  Clear();
  // Modules are looked up again by name after the clear, because pointers taken earlier would
  // refer to freed modules.
  EXPECT_EQ(GetNextDefmodule(NULL), FindDefmodule("MAIN"));
  EXPECT_EQ(GetNextDefmodule(FindDefmodule("MAIN")), nullptr);
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("MAIN"));
  EXPECT_EQ(FindDefmodule("A"), nullptr);
  EXPECT_TRUE(MainModuleRedefinable);
}

TEST_F(ConstructTest, PrettyPrintFormOfADefmodule)
{
  ASSERT_EQ(LoadText("(defmodule A \"the comment\" (export ?ALL) (export defthing ?NONE))"), TRUE);
  // The module comment stays on the header line, and each port specification gets a line of its
  // own, indented by three spaces.
  EXPECT_STREQ(GetDefmodulePPForm(FindDefmodule("A")),
               "(defmodule A \"the comment\"\n   (export ?ALL)\n   (export defthing ?NONE))\n");
  ASSERT_EQ(LoadText("(defthing A::x) (defthing A::y)"), TRUE);
  Output().clear();
  // A has two export items, ?ALL and a defthing ?NONE. The named import is accepted through the
  // first, so the second does not cancel it.
  ASSERT_EQ(LoadText("(defmodule B (import A defthing x y))"), TRUE) << Errors();
  EXPECT_STREQ(GetDefmodulePPForm(FindDefmodule("B")), "(defmodule B\n   (import A defthing x y))\n");

  EXPECT_TRUE(PPDefmodule("B", WDISPLAY));
  EXPECT_EQ(Display(), "(defmodule B\n   (import A defthing x y))\n");
  // An unknown name makes the call return FALSE and report on the error name, without adding to
  // the displayed text.
  EXPECT_FALSE(PPDefmodule("C", WDISPLAY));
  EXPECT_EQ(Errors(), "[PRNTUTIL1] Unable to find defmodule C.\n");
}

// Each case defines its setup, then one defmodule that must be refused
// with the message given, leaving no module behind.
TEST_F(ConstructTest, DefmoduleErrors)
{
  struct {
    const char *setup;
    const char *text;
    const char *message;
  } cases[] = {
      {"(defmodule A)", "(defmodule A)",
       "\n[CSTRCPSR4] Cannot redefine defmodule A while it is in use.\n"},
      {"(defmodule MAIN (export ?ALL))", "(defmodule MAIN (export ?ALL))",
       "\n[CSTRCPSR4] Cannot redefine defmodule MAIN while it is in use.\n"},
      {"(defmodule A)", "(defmodule B (import A ?ALL))",
       "\n[MODULPSR1] Module A does not export any constructs.\n"},
      {"(defmodule A (export defgeneric ?ALL))", "(defmodule B (import A defthing foo))",
       "\n[MODULPSR1] Module A does not export the defthing foo.\n"},
      {"(defmodule A (export defgeneric ?ALL))", "(defmodule B (import A defthing ?ALL))",
       "\n[MODULPSR1] Module A does not export any defthing constructs.\n"},
      {"(defmodule A (export ?ALL))", "(defmodule B (import A defrule ?ALL))",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule import "
       "specification.\n"},
      {"", "(defmodule B (export ?ALL extra))",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule export "
       "specification.\n"},
      {"", "(defmodule B (export defthing))",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule export "
       "specification.\n"},
      {"", "(defmodule B (export ?SOME))",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule export "
       "specification.\n"},
      {"", "(defmodule B (export defthing 3))",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule export "
       "specification.\n"},
      {"", "(defmodule B (forward ?ALL))",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule.\n"},
      {"", "(defmodule B x)", "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule.\n"},
      {"", "(defmodule B (import NOWHERE ?ALL))", "[PRNTUTIL1] Unable to find defmodule NOWHERE.\n"},
      {"", "(defmodule A::B)",
       "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for module specifier.\n"},
      {"", "(defmodule (export ?ALL))", "\n[CSTRCPSR2] Missing name for defmodule construct\n"},
      {"", "(defmodule B (export ?ALL)", "\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for defmodule.\n"},
      // Both x and y are defined in A, but only x is exported: the second
      // name of the import is checked too.
      {"(defmodule A (export defthing x)) (defthing A::x) (defthing A::y)",
       "(defmodule B (import A defthing x y))",
       "\n[MODULPSR1] Module A does not export the defthing y.\n"},
      {"(defmodule A (export defthing x)) (defthing A::x) (defthing A::y)",
       "(defmodule B (import A defthing y x))",
       "\n[MODULPSR1] Module A does not export the defthing y.\n"},
      // Two modules provide x to the new module.
      {"(defmodule A (export ?ALL)) (defthing A::x) (defmodule B (export ?ALL)) (defthing B::x)",
       "(defmodule C (import A ?ALL) (import B ?ALL))",
       "\n[CSTRCPSR3] Cannot define defmodule C because of an import/export conflict caused by "
       "the defthing x.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Every case starts from a fresh MAIN, so a module left by one setup cannot make the next
    // definition a redefinition.
    Clear();
    ASSERT_EQ(LoadText(c.setup), TRUE) << Errors();
    // Counted after the setup, so the later comparison shows whether the refused text alone left a
    // module behind.
    long modulesBefore = GetNumberOfDefmodules();
    Output().clear();
    EXPECT_EQ(LoadText(c.text), FALSE);
    std::string errors = Errors();
    // The message is compared up to the "ERROR:" marker that introduces what follows it. Where no
    // marker is present, find gives npos and substr keeps the whole text, which suits the cases
    // that print just one line.
    EXPECT_EQ(errors.substr(0, errors.find("\nERROR:\n")), c.message);
    EXPECT_EQ(GetNumberOfDefmodules(), modulesBefore);
    // B may exist afterwards only if the setup itself defined it. That holds for the conflict
    // case, where C is the module refused; in the others B must be absent.
    EXPECT_EQ(FindDefmodule("B") != NULL, strstr(c.setup, "(defmodule B") != NULL);
  }
}

TEST_F(ConstructTest, MainTakesPortsOnlyOnce)
{
  // A definition of MAIN without ports succeeds and does not use up the one chance; the definition
  // with an export does.
  EXPECT_EQ(LoadText("(defmodule MAIN)"), TRUE);
  EXPECT_TRUE(MainModuleRedefinable);
  EXPECT_EQ(LoadText("(defmodule MAIN (export ?ALL))"), TRUE);
  EXPECT_FALSE(MainModuleRedefinable);
  EXPECT_EQ(GetNumberOfDefmodules(), 1);
  EXPECT_STREQ(GetDefmodulePPForm(FindDefmodule("MAIN")), "(defmodule MAIN\n   (export ?ALL))\n");

  // A failed redefinition of MAIN leaves its lists empty and its name kept.
  Clear();
  // The valid export comes before the failing import, so an export item may already be in hand
  // when the error is met. Both lists are checked to show that nothing of the attempt stays.
  EXPECT_EQ(LoadText("(defmodule MAIN (export ?ALL) (import NOWHERE ?ALL))"), FALSE);
  struct defmodule *mainModule = FindDefmodule("MAIN");
  ASSERT_NE(mainModule, nullptr);
  EXPECT_EQ(mainModule->exportList, nullptr);
  EXPECT_EQ(mainModule->importList, nullptr);
  EXPECT_TRUE(MainModuleRedefinable);
}

TEST_F(ConstructTest, ImportedConstructsAreFoundAndCountedByModule)
{
  // D reaches A along two routes, directly and through C. C lets only y out, so the route through
  // C must not contribute x.
  ASSERT_EQ(LoadText("(defmodule A (export ?ALL)) (defthing A::x)"
                     "(defmodule B (export defthing x)) (defmodule C (import A ?ALL) (export defthing y))"
                     "(defmodule D (import C ?ALL) (import A defthing ?ALL))"),
            TRUE)
      << Errors();
  int count;
  SetCurrentModule(FindDefmodule("C"));
  // The search starts from the current module, which is why SetCurrentModule precedes each group
  // of calls. count receives the number of matches, and the returned pointer is kept to check that
  // D later finds the same thing.
  void *found = FindImportedConstruct("defthing", NULL, "x", &count, TRUE, NULL);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(GetConstructModuleName(found), "A");

  // C exports only y, so D sees x only through its own import of A.
  SetCurrentModule(FindDefmodule("D"));
  EXPECT_EQ(FindImportedConstruct("defthing", NULL, "x", &count, TRUE, NULL), found);
  EXPECT_EQ(count, 1);
  // A qualified name is not split by this search: even though A::x exists and is visible, the text
  // "A::x" matches nothing. Callers have to separate the module first.
  EXPECT_EQ(FindImportedConstruct("defthing", NULL, "A::x", &count, TRUE, NULL), nullptr);
  // An unregistered kind is answered with NULL rather than an error.
  EXPECT_EQ(FindImportedConstruct("defnothing", NULL, "x", &count, TRUE, NULL), nullptr);
  // The search moves through other modules, so it has to leave the current module as it found it,
  // also after failing.
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("D"));

  // Without searching the current module, a construct of MAIN is not seen.
  SetCurrentModule(FindDefmodule("MAIN"));
  ASSERT_EQ(LoadText("(defthing MAIN::m)"), TRUE);
  EXPECT_NE(FindImportedConstruct("defthing", NULL, "m", &count, TRUE, NULL), nullptr);
  EXPECT_EQ(FindImportedConstruct("defthing", NULL, "m", &count, FALSE, NULL), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(ConstructTest, TwoProvidersCountTwiceAndCyclesEnd)
{
  ASSERT_EQ(LoadText("(defmodule A (export ?ALL)) (defmodule B (export ?ALL))"
                     "(defmodule C (import A ?ALL) (import B ?ALL))"),
            TRUE);
  // Neither the parser nor FindImportExportConflict lets this state arise;
  // build it directly to see the count the callers test.
  PlaceThing("A", "x");
  PlaceThing("B", "x");
  int count;
  SetCurrentModule(FindDefmodule("C"));
  // With two providers a construct is still returned, so a non-NULL result alone does not prove
  // the name unambiguous; count has to be looked at as well.
  EXPECT_NE(FindImportedConstruct("defthing", NULL, "x", &count, TRUE, NULL), nullptr);
  EXPECT_EQ(count, 2);

  // A imports from C and C from A: the search visits each module once.
  AddImport("A", "C");
  FindDefmodule("C")->exportList = NULL;
  struct portItem *exportAll = get_struct(portItem);
  // With module, kind and name all NULL the item exports everything. C had no export before, and
  // without one A could not see B's x through it.
  exportAll->moduleName = exportAll->constructType = exportAll->constructName = NULL;
  exportAll->next = NULL;
  FindDefmodule("C")->exportList = exportAll;
  SetCurrentModule(FindDefmodule("A"));
  EXPECT_NE(FindImportedConstruct("defthing", NULL, "x", &count, TRUE, NULL), nullptr);
  EXPECT_EQ(count, 2);  // A's own x and B's x through C
  // A name that nobody defines forces the search through the whole cycle with no match to end it
  // early, so returning at all shows that visited modules are skipped.
  EXPECT_EQ(FindImportedConstruct("defthing", NULL, "y", &count, TRUE, NULL), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(ConstructTest, ImportExportConflictOfANewConstruct)
{
  ASSERT_EQ(LoadText("(defmodule A (export ?ALL)) (defmodule B (export ?ALL))"
                     "(defmodule C (import A defthing ?ALL) (import B ?ALL))"
                     "(defthing A::x)"),
            TRUE)
      << Errors();
  // C sees A's x; a B::x would be seen by C from two modules.
  EXPECT_TRUE(FindImportExportConflict("defthing", FindDefmodule("B"), "x"));
  // No module has a y, so a new B::y would have a single provider and is allowed.
  EXPECT_FALSE(FindImportExportConflict("defthing", FindDefmodule("B"), "y"));
  // A qualified name and a kind other than the things in play both give no conflict, even though
  // plain x in B does.
  EXPECT_FALSE(FindImportExportConflict("defthing", FindDefmodule("B"), "B::x"));
  EXPECT_FALSE(FindImportExportConflict("defrule", FindDefmodule("B"), "x"));

  Output().clear();
  // The parser has to reach the same answer as the direct call above and refuse the definition.
  // The names listed afterwards show that no half-made B::x was left in its module.
  EXPECT_EQ(LoadText("(defthing B::x)"), FALSE);
  EXPECT_EQ(Errors().substr(0, Errors().find("\nERROR:")),
            "\n[CSTRCPSR3] Cannot define defthing x because of an import/export conflict.\n");
  EXPECT_EQ(fixture::ThingNames(), "A::x ");
}

namespace {

// The conflict test as a search from every module would answer it.
bool SeenTwiceFromSomeModule(const char *name, struct defmodule *definingModule)
{
  // Makes each module current in turn and asks for the count there. Passing definingModule on,
  // where most tests pass NULL, lets the search take the proposed place of definition into
  // account.
  bool twice = false;
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    int count = 0;
    SetCurrentModule(m);
    FindImportedConstruct("defthing", NULL, name, &count, TRUE, definingModule);
    twice = twice || (count > 1);
  }
  RestoreCurrentModule();
  return twice;
}

// The first thing, in module and list order, that a module importing as
// importText does would see twice; "" for none.
std::string FirstSeenTwice(const std::vector<std::pair<std::string, std::string>> &imports)
{
  // The probe lives on the stack and is never entered in the module list, so the walk over modules
  // cannot meet it. Zeroing it leaves every field that is not set below empty.
  struct defmodule probe = {};
  probe.name = AddSymbol("PROBE");
  // The vector gets its full size at once, because the items point at one another and growing it
  // later would move them.
  std::vector<struct portItem> items(imports.size());
  for (size_t i = 0; i < imports.size(); i++) {
    items[i].moduleName = AddSymbol(imports[i].first.c_str());
    // The second string of a pair selects the form: empty means ?ALL of every kind, "?ALL" means
    // all defthings, and anything else names one defthing.
    items[i].constructType = imports[i].second.empty() ? NULL : AddSymbol("defthing");
    items[i].constructName =
        (imports[i].second.empty() || (imports[i].second == "?ALL")) ? NULL
                                                                     : AddSymbol(imports[i].second.c_str());
    items[i].next = (i + 1 < imports.size()) ? &items[i + 1] : NULL;
  }
  // An empty vector has no element 0 to point at, so the list head has to be chosen separately.
  probe.importList = imports.empty() ? NULL : &items[0];
  std::string first;
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && first.empty(); m = GetNextDefmodule(m)) {
    // NextThing(NULL) starts in the current module, so m is made current before its list is
    // walked.
    SetCurrentModule(m);
    for (void *t = NextThing(NULL); t != NULL; t = NextThing(t)) {
      std::string name = GetConstructNameString(t);
      int count = 0;
      SetCurrentModule(&probe);
      // FALSE keeps the probe itself out of the search: it has imports but no constructs of its
      // own, so just what they bring in is counted.
      FindImportedConstruct("defthing", NULL, name.c_str(), &count, FALSE, NULL);
      // m becomes current again before the loop asks for the next thing, as the search ran with
      // the probe in its place.
      SetCurrentModule(m);
      if (count > 1) {
        first = name;
        // This leaves the inner loop; the outer one ends because first is no longer empty.
        break;
      }
    }
  }
  RestoreCurrentModule();
  return first;
}

}  // namespace

// Random module graphs with things placed anywhere (conflicts included,
// which only a hand-built state has): the conflict tests answer as a search
// from every module does, and a new module is refused for the first thing
// it would see twice.
TEST_F(ConstructTest, ConflictTestsAnswerAsSearchesFromEveryModule)
{
  const char *names[] = {"x", "y", "z"};
  // A fixed seed gives the same graphs on each run with the same C library, so a failing round can
  // be reproduced from its number.
  srand(11);
  for (int round = 0; round < 60; round++) {
    Clear();
    // Between 2 and 7 modules, each allowed to import from lower-numbered ones only, so every
    // source is defined before it is named.
    int modules = 2 + rand() % 6;
    for (int m = 0; m < modules; m++) {
      std::string text = "(defmodule M" + std::to_string(m);
      switch (rand() % 4) {
        case 0: text += " (export ?ALL)"; break;
        case 1: text += " (export defthing ?ALL)"; break;
        case 2: text += std::string(" (export defthing ") + names[rand() % 3] + ")"; break;
        default: break;
      }
      for (int i = 0; i < m; i++) {
        if (rand() % 3 != 0) continue;
        std::string source = "M" + std::to_string(i);
        struct defmodule *sourceModule = FindDefmodule(source.c_str());
        // A source that was refused earlier or exports nothing could not be imported from, so it
        // is left out instead of spoiling the text.
        if ((sourceModule == NULL) || (sourceModule->exportList == NULL)) continue;
        text += (rand() % 2) ? " (import " + source + " ?ALL)"
                             : " (import " + source + " defthing " + names[rand() % 3] + ")";
      }
      // The result is ignored on purpose: a named import may ask for a name the source does not
      // export, and then the module is refused. Later steps therefore check that a module exists
      // before using it.
      LoadText(text + ")");
    }
    for (int t = 0; t < 6; t++) {
      std::string module = "M" + std::to_string(rand() % modules);
      if (FindDefmodule(module.c_str()) == NULL) continue;
      const char *name = names[rand() % 3];
      SetCurrentModule(FindDefmodule(module.c_str()));
      // A module holds at most one thing of a name, so the six placements skip names already
      // there. A duplicate would not be a state the conflict tests have to answer for.
      if (FindNamedConstruct(name, fixture::ThingKind()) == NULL) PlaceThing(module.c_str(), name);
    }
    for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
      for (const char *name : names) {
        // The engine's answer is turned into a bool by comparing with FALSE, since
        // SeenTwiceFromSomeModule returns a bool. Each module is tried with each of the three
        // names, whether or not it already holds it.
        ASSERT_EQ(FindImportExportConflict("defthing", m, name) != FALSE, SeenTwiceFromSomeModule(name, m))
            << "round " << round << " module " << GetDefmoduleName(m) << " name " << name;
      }
    }
    std::vector<std::pair<std::string, std::string>> imports;
    std::string text = "(defmodule N";
    for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
      if ((m->exportList == NULL) || (rand() % 2)) continue;
      std::string what = (rand() % 2) ? "" : "?ALL";
      text += " (import " + std::string(GetDefmoduleName(m)) + (what.empty() ? " ?ALL)" : " defthing ?ALL)");
      // Each import is put in front, so the probe's list runs in the reverse order of the text
      // being built.
      imports.insert(imports.begin(), {GetDefmoduleName(m), what});
    }
    // The expected name is worked out before N is loaded, while the module list still holds just
    // the modules of this round.
    std::string expected = FirstSeenTwice(imports);
    Output().clear();
    LoadText(text + ")");
    std::string refusal = "caused by the defthing " + expected + ".";
    if (expected.empty()) {
      // No double sighting means that this one message must not appear; its absence is all that is
      // required here.
      EXPECT_EQ(Errors().find("CSTRCPSR3"), std::string::npos) << text << Errors();
    } else {
      EXPECT_NE(Errors().find(refusal), std::string::npos) << text << Errors();
    }
  }
}

TEST_F(ConstructTest, CurrentModuleStackAndNotification)
{
  ASSERT_EQ(LoadText("(defmodule A) (defmodule B)"), TRUE);
  struct defmodule *a = FindDefmodule("A");
  struct defmodule *b = FindDefmodule("B");
  AddAfterModuleChangeFunction("count", CountChange, 0);
  // Reset after registration, so the counts below cover just the changes made from here on.
  ChangeCalls = 0;

  long index = ModuleChangeIndex;
  // SetCurrentModule returns the module that was current before, here B, which was defined last.
  EXPECT_EQ(SetCurrentModule(a), b);
  EXPECT_EQ(ModuleChangeIndex, index + 1);
  EXPECT_EQ(ChangeCalls, 1);

  SaveCurrentModule();
  SetCurrentModule(b);
  SaveCurrentModule();
  SetCurrentModule(FindDefmodule("MAIN"));
  // Saved places form a stack: the first restore brings back B from the inner save, the second A
  // from the outer one.
  RestoreCurrentModule();
  EXPECT_EQ(GetCurrentModule(), b);
  RestoreCurrentModule();
  EXPECT_EQ(GetCurrentModule(), a);
  EXPECT_EQ(ModuleChangeIndex, index + 1);  // nothing notified while saved
  EXPECT_EQ(ChangeCalls, 1);

  // With both saves undone, a change is notified again, taking the count from 1 to 2.
  SetCurrentModule(b);
  EXPECT_EQ(ChangeCalls, 2);
  // A clear frees the modules a saved place refers to; it comes back to MAIN.
  SaveCurrentModule();
  Clear();
  RestoreCurrentModule();
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("MAIN"));
}

namespace {
int ItemsSeen = 0;
// Steps like NextThing but raises the halt flag on its third call, so the listing is interrupted
// at a known point.
void *HaltingNext(void *theThing)
{
  void *next = NextThing(theThing);
  if (++ItemsSeen == 3) SetHaltExecution(TRUE);
  return next;
}
// Adapts the name function to the signature the lister expects for its name argument.
char *ThingName(void *theThing) { return GetConstructNameString(theThing); }
// Nonzero for any name but "x"; the lister uses it to decide which items to print.
int NotX(void *theThing) { return strcmp(GetConstructNameString(theThing), "x") != 0; }
}  // namespace

TEST_F(ConstructTest, ListItemsDriver)
{
  // z is written after A is defined and without a module name, so it lands in A while x and y
  // belong to MAIN.
  ASSERT_EQ(LoadText("(defthing x) (defthing y) (defmodule A) (defthing z)"), TRUE);
  SetCurrentModule(FindDefmodule("A"));

  // NULL as the module asks for every module, which adds a heading for each and indents the names.
  ListItemsDriver(WDISPLAY, NULL, "defthing", "defthings", NextThing, ThingName, NULL, NULL);
  EXPECT_EQ(Display(), "MAIN:\n   x\n   y\nA:\n   z\nFor a total of 3 defthings.\n");

  Output().clear();
  ListItemsDriver(WDISPLAY, FindDefmodule("MAIN"), "defthing", "defthings", NextThing, ThingName,
                  NULL, NotX);
  // For a single module there is neither heading nor indentation. The filter decides what is
  // printed, not what is counted: x is left out of the lines but still part of the total of 2.
  EXPECT_EQ(Display(), "y\nFor a total of 2 defthings.\n");

  // A halt stops the listing without a tally and leaves the module as it was.
  Output().clear();
  ItemsSeen = 0;
  // The calls return x, then y, then the end of MAIN's list, and that third call raises the flag.
  // The heading of A is still printed, but z is not.
  ListItemsDriver(WDISPLAY, NULL, "defthing", "defthings", HaltingNext, ThingName, NULL, NULL);
  // The halt flag belongs to the engine, not to the listing, so it has to be cleared before
  // anything else runs.
  SetHaltExecution(FALSE);
  EXPECT_EQ(Display(), "MAIN:\n   x\n   y\nA:\n");
  EXPECT_EQ(GetCurrentModule(), FindDefmodule("A"));
}

namespace {
// Gives the header back with the type that AllocateThingModule made it for; both are registered
// together below, so their sizes have to agree.
void FreeLateHeader(struct defmodule *, void *header) { rtn_struct(fixture::thingModule, header); }
}  // namespace

TEST_F(ConstructTest, ModuleItemRegisteredLateReachesExistingModules)
{
  ASSERT_EQ(LoadText("(defmodule A)"), TRUE);
  // MAIN and A exist before the kind does, so registration itself has to give them headers for the
  // new index.
  int index = RegisterModuleItem("deflate", fixture::AllocateThingModule, FreeLateHeader, NULL,
                                 NULL, NULL);
  EXPECT_EQ(index, GetNumberOfModuleItems() - 1);
  EXPECT_EQ(FindModuleItem("deflate")->moduleIndex, index);
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    auto *header = (struct defmoduleItemHeader *) GetModuleItem(m, index);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->theModule, m);
  }
  // One past the last registered index yields NULL rather than a read beyond the module's items.
  EXPECT_EQ(GetModuleItem(FindDefmodule("A"), index + 1), nullptr);
}

// A named import is backed by the source module's exports; the construct
// itself may be defined there later, and is then seen through the import.
TEST_F(ConstructTest, NamedImportOfAConstructDefinedLater)
{
  // foo is not defined when B imports it. The import passes because A exports every defthing, so
  // the export list is what the parser checks.
  ASSERT_EQ(LoadText("(defmodule A (export defthing ?ALL)) (defmodule B (import A defthing foo))"),
            TRUE)
      << Errors();
  ASSERT_EQ(LoadText("(defthing A::foo) (defthing A::bar)"), TRUE) << Errors();
  int count;
  SetCurrentModule(FindDefmodule("B"));
  void *found = FindImportedConstruct("defthing", NULL, "foo", &count, TRUE, NULL);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(GetConstructModuleName(found), "A");
  // A exports bar too, but B's import names foo alone, so the exporter's wider offer does not make
  // bar visible.
  EXPECT_EQ(FindImportedConstruct("defthing", NULL, "bar", &count, TRUE, NULL), nullptr);
}

// A saved knowledge base loads back to the same modules and constructs and
// saves again to the same text: also when modules import constructs by
// name (the modules are written before every construct), and when MAIN was
// given its ports after other modules existed.
TEST_F(ConstructTest, SavedModulesLoadBack)
{
  // things lists the qualified names in module order, not in order of definition: in the second
  // case MAIN::m comes first although A::a was defined earlier.
  struct {
    const char *text;
    const char *things;
    const char *modules;
  } cases[] = {
      {"(defmodule A (export defthing x y)) (defthing A::x) (defthing A::y)"
       "(defmodule B (import A defthing x y) (export defthing x))"
       "(defmodule C (import B defthing x)) (defthing C::z)",
       "A::x A::y C::z ", "MAIN A B C "},
      {"(defmodule A (export ?ALL)) (defthing A::a)"
       "(defmodule MAIN (import A ?ALL) (export defthing ?ALL)) (defthing MAIN::m)"
       "(defmodule B (import MAIN defthing m))",
       "MAIN::m A::a ", "MAIN A B "},
      {"(defmodule MAIN (export ?ALL)) (defthing MAIN::m) (defmodule B (import MAIN ?ALL))",
       "MAIN::m ", "MAIN B "},
  };
  std::string file = "test_moduldef_saved.vrl";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Clear();
    ASSERT_EQ(LoadText(c.text), TRUE) << Errors();
    ASSERT_TRUE(Save(file.c_str()));
    std::string saved = fixture::ReadFile(file);

    // The clear leaves a redefinable MAIN, which the saved text needs when it gives MAIN its ports
    // again.
    Clear();
    Output().clear();
    EXPECT_EQ(Load(file.c_str()), 1) << saved;
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(fixture::ThingNames(), c.things);
    std::string modules;
    for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m))
      modules += std::string(GetDefmoduleName(m)) + " ";
    EXPECT_EQ(modules, c.modules);

    ASSERT_TRUE(Save(file.c_str()));
    // The second save overwrites the file, and saved still holds the first text, so any drift
    // between the two shows here.
    EXPECT_EQ(fixture::ReadFile(file), saved);
  }
  unlink(file.c_str());
}
