// Procedural constructs seen from inside: the refusals while a binary image
// is loaded, the busy counts that keep referenced defglobals and
// deffunctions alive, the multifield a progn$ loop holds, and the shape of
// sequence expansions in a deffunction body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bload.h"
#include "capture_router.h"
#include "commline.h"
#include "dffnxfun.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "globldef.h"
#include "multifld.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"

namespace {

std::string &Shown = capture::Text;

// Multifields made by (scrub), released by the test that used it.
std::vector<struct multifield *> Scrubbed;

// Frees every unreferenced ephemeral value, then takes fresh three-field
// multifields from the pool, so that any freed multifield of that size is
// reused and overwritten.
void Scrub()
{
  PeriodicCleanup(TRUE, FALSE);
  for (int i = 0; i < 16; i++) {
    struct multifield *m = CreateMultifield2(3);
    for (int f = 0; f < 3; f++) {
      SetMFType(m, f, SYMBOL);
      SetMFValue(m, f, AddSymbol("scrubbed"));
    }
    MultifieldInstall(m);
    Scrubbed.push_back(m);
  }
}

void StartProceduralTests()
{
  InitializeVORLA();
  capture::Install("shown", 30, {"stdout", "wvorla", "werror", "wwarning", "wdialog", "wdisplay", "wtrace"});
  DefineFunction2("scrub", 'v', PTIF Scrub, "Scrub", "00");
}

class ProceduralTest : public capture::CleanTest {
 protected:
  void SetUp() override
  {
    capture::StartOnce({StartProceduralTests});
    capture::CleanTest::SetUp();
    RouteCommand("(clear)", FALSE);
    Shown.clear();
  }
  void TearDown() override
  {
    BloadActive = FALSE;
    SetSequenceOperatorRecognition(FALSE);
    for (struct multifield *m : Scrubbed) {
      MultifieldDeinstall(m);
      ReturnMultifield(m);
    }
    Scrubbed.clear();
    capture::CleanTest::TearDown();
  }

  // Runs one command as the prompt does and answers what it printed.
  std::string Run(const std::string &command)
  {
    Shown.clear();
    RouteCommand(command.c_str(), TRUE);
    return Shown;
  }

  static int CountCalls(struct expr *e, const char *name)
  {
    int count = 0;
    for (; e != NULL; e = e->nextArg) {
      if (e->type == FUNCTION_CALL && e->value == FindFunction(name)) count++;
      count += CountCalls(e->argList, name);
    }
    return count;
  }
};

TEST_F(ProceduralTest, ConstructsAreRefusedWhileAnImageIsLoaded)
{
  Run("(defglobal ?*kept* = 1)");
  Run("(deffunction kept () 1)");
  BloadActive = TRUE;
  EXPECT_TRUE(Bloaded());

  struct Case {
    const char *command;
    const char *message;
  };
  const Case cases[] = {
      {"(deffunction f () 1)",
       "\n[BLOAD1] Cannot load deffunctions construct with binary load in effect.\n\nERROR:\n(deffunction \n"},
      {"(defglobal ?*g* = 1)",
       "\n[BLOAD1] Cannot load defglobal construct with binary load in effect.\n\nERROR:\n(defglobal \n"},
      {"(undeffunction kept)", "[PRNTUTIL4] Unable to delete deffunction kept.\n"},
      {"(undefglobal kept)", "[PRNTUTIL4] Unable to delete defglobal kept.\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.command), c.message) << c.command;

  EXPECT_EQ(FindDeffunction("f"), nullptr);
  EXPECT_EQ(FindDefglobal("g"), nullptr);
  EXPECT_FALSE(IsDeffunctionDeletable(FindDeffunction("kept")));
  EXPECT_FALSE(IsDefglobalDeletable(FindDefglobal("kept")));

  BloadActive = FALSE;
  EXPECT_EQ(Run("(undeffunction kept)"), "");
  EXPECT_EQ(Run("(undefglobal kept)"), "");
}

TEST_F(ProceduralTest, ReferencesFromOtherConstructsKeepThemBusy)
{
  Run("(defglobal ?*g* = 1)");
  Run("(deffunction self (?n) (if (> ?n 0) then (self (- ?n 1)) else ?*g*))");
  Run("(deffunction caller () (self 3))");

  auto *self = static_cast<DEFFUNCTION *>(FindDeffunction("self"));
  auto *global = static_cast<struct defglobal *>(FindDefglobal("g"));
  ASSERT_NE(self, nullptr);
  ASSERT_NE(global, nullptr);
  // Its own recursive call does not count; the caller's call and the
  // body's reference to the global do.
  EXPECT_EQ(self->busy, 1);
  EXPECT_EQ(global->busyCount, 1);
  EXPECT_FALSE(IsDeffunctionDeletable(self));
  EXPECT_EQ(Run("(caller)"), "1\n");

  EXPECT_EQ(Run("(undeffunction caller)"), "");
  EXPECT_EQ(self->busy, 0);
  EXPECT_EQ(Run("(undeffunction self)"), "");
  EXPECT_EQ(global->busyCount, 0);
  EXPECT_EQ(Run("(undefglobal g)"), "");
  EXPECT_EQ(FindDefglobal("g"), nullptr);
}

TEST_F(ProceduralTest, LookupsAndCountCheckForOtherSubsystems)
{
  Run("(defmodule A (export deffunction pub))");
  Run("(deffunction pub (?a $?rest) ?a)");
  Run("(deffunction priv (?a) ?a)");
  Run("(defmodule B (import A deffunction pub))");

  DEFFUNCTION *pub = LookupDeffunctionInScope("pub");
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(LookupDeffunctionInScope("priv"), nullptr);
  EXPECT_EQ(LookupDeffunctionInScope("A::priv"), nullptr);
  EXPECT_EQ(LookupDeffunctionByMdlOrScope("A::priv"), FindDeffunction("A::priv"));
  EXPECT_NE(FindDeffunction("A::priv"), nullptr);

  Shown.clear();
  EXPECT_TRUE(CheckDeffunctionCall(pub, 1));
  EXPECT_TRUE(CheckDeffunctionCall(pub, 4));
  EXPECT_EQ(Shown, "");
  EXPECT_FALSE(CheckDeffunctionCall(pub, 0));
  EXPECT_EQ(Shown, "[ARGACCES4] Function pub expected at least 1 argument(s)\n");
  Shown.clear();
  EXPECT_FALSE(CheckDeffunctionCall(LookupDeffunctionByMdlOrScope("A::priv"), 2));
  EXPECT_EQ(Shown, "[ARGACCES4] Function priv expected exactly 1 argument(s)\n");

  DATA_OBJECT result;
  EXPECT_FALSE(GetDefglobalValue("nowhere", &result));
  Run("(defglobal ?*v* = (create$ p q))");
  ASSERT_TRUE(GetDefglobalValue("v", &result));
  EXPECT_EQ(result.type, MULTIFIELD);
  // A value read out is a copy: setting the global leaves it alone.
  DATA_OBJECT other;
  other.type = SYMBOL;
  other.value = AddSymbol("r");
  ASSERT_TRUE(SetDefglobalValue("v", &other));
  EXPECT_EQ(GetMFValue(result.value, 0), AddSymbol("p"));
  EXPECT_EQ(Run("?*v*"), "r\n");
}

TEST_F(ProceduralTest, GlobalsWindowScanFollowsTheCurrentModule)
{
  Run("(defglobal ?*m* = 1)");
  Run("(defmodule A (export defglobal pub))");
  Run("(defglobal ?*pub* = (create$ x y) ?*hidden* = 2)");
  Run("(defmodule B (import A defglobal pub))");
  Run("(defglobal ?*own* = own)");

  auto names = []() {
    std::string text;
    for (void *g = GetNextDefglobalInScope(NULL); g != NULL; g = GetNextDefglobalInScope(g)) {
      text += GetConstructNameString(g);
      text += " ";
    }
    return text;
  };
  EXPECT_EQ(names(), "pub own ");
  Run("(set-current-module A)");
  EXPECT_EQ(names(), "pub hidden ");
  Run("(set-current-module MAIN)");
  EXPECT_EQ(names(), "m ");

  char buffer[64];
  GetDefglobalValueForm(buffer, sizeof(buffer), FindDefglobal("A::pub"));
  EXPECT_STREQ(buffer, "?*pub* = (x y)");
  GetDefglobalValueForm(buffer, 8, FindDefglobal("A::pub"));
  EXPECT_STREQ(buffer, "?*pub* ");

  SetGlobalsChanged(FALSE);
  Run("(bind ?*m* 5)");
  EXPECT_TRUE(GetGlobalsChanged());
}

TEST_F(ProceduralTest, ProgneHoldsItsMultifieldWhileTheBodyRebindsItsSource)
{
  EXPECT_EQ(Run("(progn (bind ?l (create$ a b c)) (progn$ (?e ?l) (bind ?l x) (scrub) (printout t ?e)) ?l)"),
            "abcx\n");
  Run("(deffunction walk () (bind ?l (create$ d e f)) (progn$ (?e ?l) (bind ?l x) (scrub) (printout t ?e)))");
  EXPECT_EQ(Run("(walk)"), "def");
}

TEST_F(ProceduralTest, ExpandedCallsInABodyAreWrappedOnce)
{
  SetSequenceOperatorRecognition(TRUE);
  EXPECT_EQ(Run("(deffunction w ($?a) (if (> (+ $?a) 0) then (+ (* $?a) 1) else 0))"), "");
  auto *w = static_cast<DEFFUNCTION *>(FindDeffunction("w"));
  ASSERT_NE(w, nullptr);
  // (+ $?a) and (* $?a) each once; the outer + holds no expansion itself.
  EXPECT_EQ(CountCalls(w->code, "(expansion-call)"), 2);
  EXPECT_EQ(CountCalls(w->code, "expand$"), 2);
  EXPECT_EQ(Run("(w 2 3)"), "7\n");
  EXPECT_EQ(Run("(w -2 1)"), "0\n");
}

}  // namespace
