// Procedural constructs seen from inside: the refusals while a binary image
// is loaded, the busy counts that keep referenced defglobals and
// deffunctions alive, the multifield a progn$ loop holds, the shape of
// sequence expansions in a deffunction body, and the text functions on texts
// longer than the largest integer.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bload.h"
#include "capture_router.h"
#include "commline.h"
#include "dffnxfun.h"
#include "evaluatn.h"
#include "expressn.h"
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

// A text of any length made of 'x' without the memory for it: one chunk of
// 'x' mapped again and again, then a chunk holding the rest and the
// terminating NUL, all read-only in one reserved span.
class MappedText {
 public:
  explicit MappedText(size_t length)
  {
    const size_t whole = length / Chunk;
    span_ = (whole + 1) * Chunk;
    void *base = mmap(NULL, span_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char *>(base);
    int filled = FilledChunk(Chunk);
    int tail = FilledChunk(length % Chunk);
    bool mapped = (filled >= 0) && (tail >= 0);
    for (size_t i = 0; mapped && (i <= whole); i++) {
      int fd = (i < whole) ? filled : tail;
      mapped = mmap(base_ + i * Chunk, Chunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
    }
    if (filled >= 0) close(filled);
    if (tail >= 0) close(tail);
    if (!mapped) {
      munmap(base_, span_);
      base_ = NULL;
    }
  }
  ~MappedText()
  {
    if (base_ != NULL) munmap(base_, span_);
  }
  const char *Text() const { return base_; }

 private:
  static constexpr size_t Chunk = (size_t) 2 << 20;

  // A chunk whose first count bytes are 'x' and whose others are NUL.
  static int FilledChunk(size_t count)
  {
    int fd = memfd_create("mapped-text", 0);
    if ((fd < 0) || (ftruncate(fd, (off_t) Chunk) != 0)) return -1;
    void *bytes = mmap(NULL, Chunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (bytes == MAP_FAILED) return -1;
    memset(bytes, 'x', count);
    munmap(bytes, Chunk);
    return fd;
  }

  char *base_ = NULL;
  size_t span_ = 0;
};

TEST_F(ProceduralTest, TextFunctionsRefuseTextsLongerThanTheLargestInteger)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's checks of a 2 GiB text take too long";
#endif
  const size_t largest = 2147483647;
  MappedText fits(largest);
  MappedText tooLong(largest + 1);
  ASSERT_NE(fits.Text(), nullptr);
  ASSERT_NE(tooLong.Text(), nullptr);

  // The texts stand as string constants of their own: no atom table entry
  // is made for them.
  struct symbolHashNode fitsAtom = {}, tooLongAtom = {};
  fitsAtom.contents = const_cast<char *>(fits.Text());
  tooLongAtom.contents = const_cast<char *>(tooLong.Text());

  struct Case {
    struct symbolHashNode *text;
    const char *function;
    std::vector<struct expr *> before;
    std::string expected;
    bool refused;
  } cases[] = {
      {&fitsAtom, "str-length", {}, "2147483647", false},
      {&fitsAtom, "length$", {}, "2147483647", false},
      {&fitsAtom, "sub-string", {GenConstant(INTEGER, AddLong(2)), GenConstant(INTEGER, AddLong(4))}, "xxx", false},
      {&fitsAtom, "str-index", {GenConstant(STRING, AddSymbol("x"))}, "1", false},
      // The empty needle's position, one past the end, is no integer.
      {&fitsAtom, "str-index", {GenConstant(STRING, AddSymbol(""))}, "FALSE", true},
      {&tooLongAtom, "str-length", {}, "-1", true},
      {&tooLongAtom, "length$", {}, "-1", true},
      {&tooLongAtom, "sub-string", {GenConstant(INTEGER, AddLong(2)), GenConstant(INTEGER, AddLong(4))}, "", true},
      {&tooLongAtom, "str-index", {GenConstant(STRING, AddSymbol("x"))}, "FALSE", true},
  };
  for (Case &c : cases) {
    struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(c.function));
    struct expr **link = &call->argList;
    for (struct expr *argument : c.before) {
      *link = argument;
      link = &argument->nextArg;
    }
    *link = GenConstant(STRING, c.text);
    Shown.clear();
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
    DATA_OBJECT result;
    EvaluateExpression(call, &result);
    ReturnExpression(call);
    std::string value = (result.type == INTEGER) ? std::to_string(ValueToLong(result.value)) : DOToString(result);
    EXPECT_EQ(value, c.expected) << c.function;
    EXPECT_EQ(Shown, c.refused ? std::string("[ARGACCES7] Function ") + c.function +
                                     " cannot handle a text of more than 2147483647 bytes.\n"
                               : std::string())
        << c.function;
  }
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
}

}  // namespace
