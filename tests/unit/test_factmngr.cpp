// The fact manager seen from embedding code: a clear that a later hook
// refuses leaves working memory alone, retracted facts live on while a
// value holds them, the re-entry guards refuse and end, and the C-level
// slot access fills, defaults and reads facts.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>

#include "capture_router.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "drive.h"
#include "evaluatn.h"
#include "factcom.h"
#include "factmngr.h"
#include "inscom.h"
#include "multifld.h"
#include "router.h"
#include "strngfun.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"
#include "tmpltdef.h"
#include "utility.h"

namespace {

int RefuseClear = FALSE;
int AskingHook(void) { return RefuseClear ? FALSE : TRUE; }

void StartFactTests()
{
  // An asking hook that runs after every clear-ready hook of priority 0,
  // as a deffunction, generic function or rule hook may.
  AddClearReadyFunction("test-asking-hook", AskingHook, -50);
  capture::Install("capture", 100, {WERROR, WTRACE, "stdout"});
}

void LoadText(const char *text)
{
  OpenStringSource("fact-test-source", text, 0);
  LoadConstructsFromLogicalName("fact-test-source");
  CloseStringSource("fact-test-source");
}

std::string PPForm(void *theFact)
{
  char buffer[256];
  GetFactPPForm(buffer, sizeof(buffer), theFact);
  return buffer;
}

class FactManagerTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() { capture::StartOnce({InitializeVORLA, StartFactTests}); }
  void SetUp() override
  {
    capture::CleanTest::SetUp();
    RefuseClear = FALSE;
    Clear();
    LoadText("(deftemplate p (slot a (default 7)) (multislot b) (slot c (default ?NONE)))");
    capture::Clear();
  }
};

TEST_F(FactManagerTest, RefusedClearLeavesWorkingMemory)
{
  ASSERT_NE(AssertString("(x 1)"), nullptr);
  ASSERT_NE(AssertString("(x 2)"), nullptr);
  RefuseClear = TRUE;
  Clear();
  EXPECT_NE(capture::Text.find("Clear cannot continue"), std::string::npos);
  EXPECT_EQ(GetNumberOfFacts(), 2);
  EXPECT_NE(FindDeftemplate("p"), nullptr);
  // The fact index was not reset either: the next fact continues the count.
  EXPECT_EQ(FactIndex(AssertString("(x 3)")), 2);

  RefuseClear = FALSE;
  Clear();
  EXPECT_EQ(GetNumberOfFacts(), 0);
  EXPECT_EQ(FactIndex(AssertString("(x 3)")), 0);
}

TEST_F(FactManagerTest, RetractedFactLivesWhileHeld)
{
  void *theFact = AssertString("(held 1)");
  ASSERT_NE(theFact, nullptr);
  IncrementFactCount(theFact);
  ASSERT_TRUE(Retract(theFact));
  EXPECT_FALSE(Retract(theFact));  // a second retract answers FALSE
  PeriodicCleanup(TRUE, FALSE);
  // Still a valid record: it prints in its long form and is marked garbage.
  capture::Clear();
  PrintFactIdentifierInLongForm("stdout", theFact);
  EXPECT_EQ(capture::ByName["stdout"], "<Fact-0>");
  EXPECT_EQ(GetNextFact(theFact), nullptr);
  unsigned long pending = EphemeralItemCount;
  DecrementFactCount(theFact);
  CurrentEvaluationDepth = -1;  // the retracting evaluation has returned
  PeriodicCleanup(TRUE, FALSE);
  CurrentEvaluationDepth = 0;
  EXPECT_LT(EphemeralItemCount, pending);
}

// The fact hash refuses exactly the facts equal to one in working memory
// while the table grows past its first size and facts leave it in any
// order (a leaving fact's neighbours in the table must stay findable; the
// number of keys keeps the table near its fullest, so that runs of slots
// wrap around its end), and
// of several equal facts (duplication allowed for a while) the one that
// came in last is the one a refused duplicate raises.
TEST_F(FactManagerTest, FactHashFindsEqualFactsThroughGrowthAndRetraction)
{
  std::mt19937 random(32);
  std::map<int, void *> live;
  for (int step = 0; step < 40000; step++) {
    int k = (int) (random() % 4400);
    std::string text = "(x " + std::to_string(k) + ")";
    auto known = live.find(k);
    if (known == live.end()) {
      void *theFact = AssertString(text.c_str());
      ASSERT_NE(theFact, nullptr) << "step " << step << " " << text;
      live[k] = theFact;
    } else if (random() % 2 == 0) {
      ASSERT_TRUE(Retract(known->second)) << "step " << step << " " << text;
      live.erase(known);
    } else {
      ASSERT_EQ(AssertString(text.c_str()), nullptr) << "step " << step << " " << text;
    }
    if (step % 997 == 0) PeriodicCleanup(TRUE, FALSE);
  }
  EXPECT_EQ(GetNumberOfFacts(), (long) live.size());
  for (const auto &entry : live) {
    std::string text = "(x " + std::to_string(entry.first) + ")";
    EXPECT_EQ(AssertString(text.c_str()), nullptr) << text;
  }

  SetFactDuplication(TRUE);
  struct fact *first = (struct fact *) AssertString("(y 1) CF 0.3");
  struct fact *second = (struct fact *) AssertString("(y 1) CF 0.4");
  SetFactDuplication(FALSE);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(AssertString("(y 1) CF 0.9"), nullptr);
  EXPECT_DOUBLE_EQ(first->factCF, 0.3);
  EXPECT_DOUBLE_EQ(second->factCF, 0.9);
}

// A fact found by its index is the one a walk of the fact list finds,
// through asserts, retracts in any order (the blanks they leave squeezed
// out along the way), resets that start the indexes again and indexes
// that were never used.
TEST_F(FactManagerTest, FactsAreFoundByIndexAsTheListWalkFindsThem)
{
  auto walk = [](long index) -> void * {
    for (void *f = GetNextFact(NULL); f != NULL; f = GetNextFact(f))
      if (FactIndex(f) == index) return f;
    return nullptr;
  };
  std::mt19937 random(7);
  long next = 0;
  for (int step = 0; step < 6000; step++) {
    int pick = (int) (random() % 100);
    if (pick < 55) {
      void *f = AssertString(("(i " + std::to_string(step) + ")").c_str());
      ASSERT_NE(f, nullptr);
      next = FactIndex(f) + 1;
    } else if (pick < 97) {
      long index = (long) (random() % (unsigned long) (next + 1));
      void *f = FindIndexedFact(index);
      ASSERT_EQ(f, walk(index)) << "step " << step << " index " << index;
      if (f != nullptr) ASSERT_TRUE(Retract(f));
    } else if (pick < 99) {
      Reset();
      next = 0;
    } else {
      ASSERT_TRUE(Retract(NULL));
    }
    if (step % 50 == 0) {
      for (long index = -1; index <= next + 1; index++)
        ASSERT_EQ(FindIndexedFact(index), walk(index)) << "step " << step << " index " << index;
    }
  }
}

// Facts retracted and instances deleted deep inside an evaluation wait on
// their garbage lists until it returns above the depth they were made at;
// walks of those lists are paced while the evaluation goes on, and every
// one of them is still freed when the command ends.
TEST_F(FactManagerTest, GarbageOfADeepLoopIsFreedWhenTheCommandEnds)
{
  LoadText("(defclass D (is-a USER) (role concrete))\n"
           "(deffunction take (?n) (loop-for-count (?k 0 (- ?n 1)) (retract (- ?n ?k 1))))\n"
           "(deffunction drop (?n) (loop-for-count (?k 1 ?n) (send (symbol-to-instance-name (sym-cat o ?k)) delete)))\n");
  DATA_OBJECT result;
  PeriodicCleanup(TRUE, FALSE);
  unsigned long before = EphemeralItemCount;
  ASSERT_TRUE(Eval("(loop-for-count (?k 1 3000) (assert (i ?k)) (make-instance (sym-cat o ?k) of D))", &result));
  ASSERT_TRUE(Eval("(take 3000)", &result)) << capture::Text;
  ASSERT_TRUE(Eval("(drop 3000)", &result)) << capture::Text;
  EXPECT_EQ(GetNumberOfFacts(), 0);
  EXPECT_EQ(GetNextInstance(NULL), nullptr);
  PeriodicCleanup(TRUE, FALSE);
  EXPECT_EQ(EphemeralItemCount, before);
}

// Reading and writing a fact file makes a text for every number it meets;
// those texts are collected as the facts go, as a loop collects, not left
// pending until the command returns.
TEST_F(FactManagerTest, FactFilesDoNotPileUpEphemeralAtoms)
{
  char pattern[] = "/tmp/vorla-facts-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string file = dir + "/facts.dat", saved = dir + "/saved.dat";
  FILE *out = fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  const int facts = 6000;
  for (int i = 0; i < facts; i++) fprintf(out, "(pile %d %d.5)\n", i, i);
  fclose(out);
  PeriodicCleanup(TRUE, FALSE);

  ASSERT_TRUE(LoadFacts(file.c_str()));
  EXPECT_EQ(GetNumberOfFacts(), facts);
  EXPECT_LT(EphemeralItemCount, (unsigned long) facts / 2) << "after load-facts";
  PeriodicCleanup(TRUE, FALSE);

  ASSERT_TRUE(SaveFacts(saved.c_str(), LOCAL_SAVE, NULL));
  EXPECT_LT(EphemeralItemCount, (unsigned long) facts / 2) << "after save-facts";
  PeriodicCleanup(TRUE, FALSE);

  FILE *in = fopen(saved.c_str(), "r");
  ASSERT_NE(in, nullptr);
  int lines = 0;
  for (int c = fgetc(in); c != EOF; c = fgetc(in)) lines += (c == '\n');
  fclose(in);
  EXPECT_EQ(lines, facts);
  unlink(file.c_str());
  unlink(saved.c_str());
  rmdir(dir.c_str());
}

// A fact file is read character by character as any input is: a carriage
// return is a newline, a NUL byte is dropped, a comment runs to the end of
// the line; numbers keep the values and print forms of their texts,
// whether written the way they print or not.
TEST_F(FactManagerTest, FactFilesReadAsAnyInput)
{
  char pattern[] = "/tmp/vorla-facts-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string file = dir + "/odd.dat";
  const char text[] =
      "(q (a 1)\r\n (b 007 +5 1.50 0.10 12. .5 -0.0 82900919.02531 2147483648 -0 3.25))\r\n"
      "(q (a x\0y) (c 3)) ; note\r\n"
      "(q (c 1e3) (b 0.0001 0.00001 123456789012345.5 -12.0))";
  FILE *out = fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(text, 1, sizeof(text) - 1, out);
  fclose(out);

  LoadText("(deftemplate q (slot a) (multislot b) (slot c))");
  ASSERT_TRUE(LoadFacts(file.c_str()));
  const char *expected[] = {
      "f-0     (q (a 1) (b 7 5 1.5 0.1 12.0 0.5 -0.0 82900919.02530999 2147483647 0 3.25) "
      "(c nil)) CF 1.00 ",
      "f-1     (q (a xy) (b) (c 3)) CF 1.00 ",
      "f-2     (q (a nil) (b 0.0001 1e-05 123456789012345.5 -12.0) (c 1000.0)) CF 1.00 ",
  };
  void *theFact = GetNextFact(NULL);
  for (const char *form : expected) {
    ASSERT_NE(theFact, nullptr);
    EXPECT_EQ(PPForm(theFact), form);
    theFact = GetNextFact(theFact);
  }
  EXPECT_EQ(theFact, nullptr);
  unlink(file.c_str());
  rmdir(dir.c_str());
}

TEST_F(FactManagerTest, ReentryGuardsRefuseAndEnd)
{
  ASSERT_NE(AssertString("(r 1)"), nullptr);
  JoinOperationInProgress = TRUE;
  EXPECT_EQ(AssertString("(r 2)"), nullptr);
  EXPECT_FALSE(Retract(NULL) && (GetNumberOfFacts() == 0));
  RemoveAllFacts();  // refused at the first fact, and returns
  JoinOperationInProgress = FALSE;
  EXPECT_NE(capture::Text.find("[FACTMNGR2] Facts may not be asserted during pattern-matching"),
            std::string::npos);
  EXPECT_NE(capture::Text.find("[FACTMNGR1] Facts may not be retracted during pattern-matching"),
            std::string::npos);
  EXPECT_EQ(GetNumberOfFacts(), 1);
}

TEST_F(FactManagerTest, SlotAccessFromEmbeddingCode)
{
  void *p = FindDeftemplate("p");
  struct fact *f = CreateFact(p);
  ASSERT_NE(f, nullptr);
  // c has (default ?NONE): defaults cannot complete the fact.
  EXPECT_FALSE(AssignFactSlotDefaults(f));

  DATA_OBJECT v;
  v.type = INTEGER;
  v.value = AddLong(5);
  EXPECT_TRUE(PutFactSlot(f, "c", &v));
  EXPECT_FALSE(PutFactSlot(f, "b", &v));    // a single value into a multislot
  EXPECT_FALSE(PutFactSlot(f, "zz", &v));   // no such slot
  EXPECT_TRUE(AssignFactSlotDefaults(f));   // a gets 7; b stays unset

  void *asserted = Assert(f);
  ASSERT_NE(asserted, nullptr);
  EXPECT_EQ(PPForm(asserted), "f-0     (p (a 7) (b) (c 5)) CF 1.00 ");

  // The unset multislot is an empty multifield, not the symbol nil.
  ASSERT_TRUE(GetFactSlot(asserted, "b", &v));
  EXPECT_EQ(v.type, MULTIFIELD);
  EXPECT_EQ(GetMFLength(v.value), 0);
  ASSERT_TRUE(GetFactSlot(asserted, "a", &v));
  EXPECT_EQ(v.type, INTEGER);
  EXPECT_FALSE(GetFactSlot(asserted, NULL, &v));

  void *ordered = AssertString("(o x y)");
  ASSERT_TRUE(GetFactSlot(ordered, NULL, &v));
  EXPECT_EQ(GetpDOLength(&v), 2);
  EXPECT_FALSE(GetFactSlot(ordered, "x", &v));

  struct fact *copy = CreateFact(p);
  EXPECT_TRUE(CopyFactSlotValues(copy, asserted));
  EXPECT_FALSE(CopyFactSlotValues(copy, ordered));
  ReturnFact(copy);
}

TEST_F(FactManagerTest, DummyFactPrintsAsPlaceholder)
{
  capture::Clear();
  PrintFactIdentifierInLongForm("stdout", &DummyFact);
  EXPECT_EQ(capture::ByName["stdout"], "<Dummy Fact>");
  EXPECT_EQ(DummyFact.factIndex, -1);
  EXPECT_TRUE(DummyFact.garbage);
}

}  // namespace
