// Hook-list ordering and removal, the periodic cleanup's collection rules
// and thresholds, and growable strings (also well past 16-bit sizes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_router.h"
#include "evaluatn.h"
#include "memory.h"
#include "symbol.h"
#include "utility.h"

namespace {

// The tests share the engine's global lists, thresholds and symbol table, so each one takes out
// the functions it registered and frees its strings.
class UtilityTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
  }
};

std::vector<std::string> Calls;
void HookA() { Calls.push_back("a"); }
void HookB() { Calls.push_back("b"); }
void HookC() { Calls.push_back("c"); }
void HookD() { Calls.push_back("d"); }

std::vector<std::string> Names(struct callFunctionItem *head)
{
  std::vector<std::string> names;
  for (; head != NULL; head = head->next) names.push_back(head->name);
  return names;
}

// Each pass removes the first node carrying the head's name, which is the head itself, so the list
// shrinks until the returned head is NULL.
void FreeList(struct callFunctionItem *head)
{
  int found = TRUE;
  while (head != NULL) head = RemoveFunctionFromCallList(head->name, head, &found);
}

TEST_F(UtilityTest, CallListOrdersByPriorityNewestFirstAmongEquals)
{
  struct callFunctionItem *head = NULL;
  head = AddFunctionToCallList("first0", 0, HookA, head);
  head = AddFunctionToCallList("ten", 10, HookB, head);
  head = AddFunctionToCallList("second0", 0, HookC, head);
  head = AddFunctionToCallList("twenty", 20, HookD, head);
  head = AddFunctionToCallList("negative", -5, HookD, head);
  // Higher priorities come first. At equal priority the later addition goes in front, so second0
  // precedes first0.
  EXPECT_EQ(Names(head),
            (std::vector<std::string>{"twenty", "ten", "second0", "first0", "negative"}));
  FreeList(head);
}

TEST_F(UtilityTest, CallListRemovalTakesFirstMatchOnly)
{
  struct callFunctionItem *head = NULL;
  head = AddFunctionToCallList("dup", 0, HookA, head);
  head = AddFunctionToCallList("other", 5, HookB, head);
  head = AddFunctionToCallList("dup", 0, HookC, head);

  // Starts as FALSE so that the TRUE below must come from the call.
  int found = FALSE;
  head = RemoveFunctionFromCallList("dup", head, &found);
  EXPECT_TRUE(found);
  ASSERT_EQ(Names(head), (std::vector<std::string>{"other", "dup"}));
  EXPECT_EQ(head->next->function, HookA);  // the newer "dup" went first

  // An unknown name clears the flag and returns the list as it was.
  head = RemoveFunctionFromCallList("absent", head, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(Names(head), (std::vector<std::string>{"other", "dup"}));

  head = RemoveFunctionFromCallList("other", head, &found);  // removal at the head
  EXPECT_TRUE(found);
  EXPECT_EQ(Names(head), (std::vector<std::string>{"dup"}));
  FreeList(head);
}

TEST_F(UtilityTest, PeriodicFunctionsRunInListOrderAndCanBeRemoved)
{
  Calls.clear();
  EXPECT_TRUE(AddPeriodicFunction("pa", HookA, 0));
  EXPECT_TRUE(AddPeriodicFunction("pb", HookB, 10));
  EXPECT_TRUE(AddPeriodicFunction("pc", HookC, 0));
  PeriodicCleanup(FALSE, TRUE);
  // pb leads with priority 10; pc and pa are both 0, so the newer pc runs first.
  EXPECT_EQ(Calls, (std::vector<std::string>{"b", "c", "a"}));

  EXPECT_TRUE(RemovePeriodicFunction("pb"));
  EXPECT_FALSE(RemovePeriodicFunction("pb"));
  EXPECT_TRUE(RemovePeriodicFunction("pa"));
  EXPECT_TRUE(RemovePeriodicFunction("pc"));
  Calls.clear();
  PeriodicCleanup(FALSE, TRUE);
  EXPECT_TRUE(Calls.empty());
}

int CleanupRuns = 0;
// Cleanup functions run when a collection takes place, so this counter stands for the number of
// collections.
void CountCleanup() { CleanupRuns++; }

TEST_F(UtilityTest, HeuristicsCollectOnlyAtAThresholdAndThenRaiseIt)
{
  ASSERT_TRUE(AddCleanupFunction("counter", CountCleanup, 0));
  PeriodicCleanup(TRUE, FALSE);  // start from nothing pending
  // The collection just made has already raised the counter.
  CleanupRuns = 0;

  // Below both thresholds: nothing is collected.
  CurrentEphemeralCountMax = EphemeralItemCount + 2;
  CurrentEphemeralSizeMax = EphemeralItemSize + 1000000;
  PeriodicCleanup(FALSE, TRUE);
  EXPECT_EQ(CleanupRuns, 0);

  // Reaching the count threshold collects, and the threshold then stands at
  // least 1000 above what is still pending.
  AddSymbol("utility-threshold-1");
  AddSymbol("utility-threshold-2");
  // The limit was set 2 above the pending count, so two new symbols reach it exactly, and reaching
  // it is enough. A symbol that already existed would not add to the count.
  ASSERT_GE(EphemeralItemCount, CurrentEphemeralCountMax);
  PeriodicCleanup(FALSE, TRUE);
  EXPECT_EQ(CleanupRuns, 1);
  EXPECT_GE(CurrentEphemeralCountMax, EphemeralItemCount + 1000);
  EXPECT_GE(CurrentEphemeralSizeMax, EphemeralItemSize + 10240);

  // The size threshold alone also triggers a collection.
  CurrentEphemeralCountMax = EphemeralItemCount + 1000000;
  // Equal to the pending size, while the count limit is far out of reach, so size alone must be
  // the trigger.
  CurrentEphemeralSizeMax = EphemeralItemSize;
  PeriodicCleanup(FALSE, TRUE);
  EXPECT_EQ(CleanupRuns, 2);

  // Without heuristics a collection always runs.
  PeriodicCleanup(FALSE, FALSE);
  EXPECT_EQ(CleanupRuns, 3);
  // The counter is registered globally and would otherwise run in later tests too.
  EXPECT_TRUE(RemoveCleanupFunction("counter"));
}

TEST_F(UtilityTest, ThresholdsFallBackWhenEvaluationReturnsShallower)
{
  int saved = CurrentEvaluationDepth;
  CurrentEvaluationDepth = 3;
  PeriodicCleanup(FALSE, FALSE);  // last cleanup depth is now 3
  // Set far above the base values, so the fall back to 1000 and 10240 cannot be missed. It happens
  // because depth 1 is shallower than the 3 of the last cleanup.
  CurrentEphemeralCountMax = 500000;
  CurrentEphemeralSizeMax = 500000;
  CurrentEvaluationDepth = 1;
  PeriodicCleanup(FALSE, TRUE);
  EXPECT_EQ(CurrentEphemeralCountMax, 1000UL);
  EXPECT_EQ(CurrentEphemeralSizeMax, 10240UL);
  // The depth is global, and the next test requires it to be 0.
  CurrentEvaluationDepth = saved;
}

TEST_F(UtilityTest, AllDepthsCollectsValuesMadeAtTheCurrentDepth)
{
  ASSERT_EQ(CurrentEvaluationDepth, 0);
  AddSymbol("utility-made-at-depth-0");
  // Without the all-depths argument, a value made at the current depth may still be in use and is
  // spared.
  PeriodicCleanup(FALSE, FALSE);
  EXPECT_NE(FindSymbol("utility-made-at-depth-0"), nullptr);
  PeriodicCleanup(TRUE, FALSE);
  EXPECT_EQ(FindSymbol("utility-made-at-depth-0"), nullptr);
  EXPECT_EQ(CurrentEvaluationDepth, 0);

  SYMBOL_HN *kept = AddSymbol("utility-installed");
  IncrementSymbolCount(kept);
  PeriodicCleanup(TRUE, FALSE);
  // Comparing pointers shows that the same entry survived, held by its count of 1.
  EXPECT_EQ(FindSymbol("utility-installed"), kept);
  DecrementSymbolCount(kept);
}

TEST_F(UtilityTest, ExpandStringWithCharAppendsAndBacksUp)
{
  size_t pos = 0, max = 0;
  // A backspace on no buffer at all still yields an allocated empty string, and the position stays
  // at 0 instead of wrapping below it.
  char *str = ExpandStringWithChar('\b', NULL, &pos, &max, max + 80);
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(pos, 0u);
  EXPECT_STREQ(str, "");

  for (const char *p = "abc"; *p; p++) str = ExpandStringWithChar(*p, str, &pos, &max, max + 80);
  EXPECT_STREQ(str, "abc");
  str = ExpandStringWithChar('\b', str, &pos, &max, max + 80);
  EXPECT_STREQ(str, "ab");
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(max, 80u);
  // The block is given back with its size, so max must always match what was allocated.
  rm(str, max);
}

TEST_F(UtilityTest, GrowableStringsPassSixteenBitSizes)
{
  const size_t count = 70000;
  size_t pos = 0, max = 0;
  char *str = NULL;
  for (size_t i = 0; i < count; i++) {
    str = ExpandStringWithChar('a' + (int) (i % 26), str, &pos, &max, max + 80);
  }
  ASSERT_EQ(pos, count);
  EXPECT_GT(max, count);
  EXPECT_EQ(strlen(str), count);
  // 65536 leaves a remainder of 16 by 26, so a 'q' is expected; this is the first index that does
  // not fit in 16 bits.
  EXPECT_EQ(str[65536], 'a' + (int) (65536 % 26));

  std::string big(66000, 'x');
  str = AppendToString(big.c_str(), str, &pos, &max);
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(pos, count + big.size());
  // Appending grows to an exact fit: 70000 + 66000 characters and a terminator make 136001.
  EXPECT_EQ(max, pos + 1);
  EXPECT_EQ(strlen(str), pos);
  str = AppendNToString("yz", str, 2, &pos, &max);
  EXPECT_EQ(pos, count + big.size() + 2);
  // Looks across the seam: the last 'x' of the long piece, then the two new characters.
  EXPECT_STREQ(str + pos - 3, "xyz");
  rm(str, max);
}

TEST_F(UtilityTest, AppendNToStringTakesOnlyThePiece)
{
  // The length is an upper bound: copying stops there or at the terminator of the text, whichever
  // comes first.
  struct Case {
    const char *text;
    size_t length;
    const char *expected;
  } cases[] = {
      {"defgh", 3, "abcdedef"},  // a piece without terminator
      {"de", 3, "abcdede"},      // the piece ends at its terminator
      {"x", 5, "abcdex"},        // a length past the text stops at its end
      {"xyz", 0, "abcde"},       // a length of 0 appends nothing
  };
  for (const Case &c : cases) {
    size_t pos = 0, max = 0;
    char *str = AppendToString("abcde", NULL, &pos, &max);
    ASSERT_EQ(pos, 5u);
    str = AppendNToString(c.text, str, c.length, &pos, &max);
    EXPECT_STREQ(str, c.expected) << c.text << " " << c.length;
    EXPECT_EQ(pos, strlen(c.expected));
    EXPECT_EQ(str[pos], '\0');
    EXPECT_LE(pos + 1, max);
    rm(str, max);
  }
}

// Growing fails only when the out-of-memory function lets a request yield
// NULL. The caller then still owns its old buffer, text and sizes intact.
void *NoHeap(size_t) { return NULL; }
int GiveUp(size_t) { return TRUE; }

TEST_F(UtilityTest, FailedGrowthKeepsTheOldBuffer)
{
  size_t pos = 0, max = 0;
  char *str = AppendToString("abc", NULL, &pos, &max);
  ASSERT_NE(str, nullptr);
  ReleaseMem(0, FALSE);  // nothing pooled: every growth must reach the heap

  SetHeapAllocationFunction(NoHeap);
  OUT_OF_MEMORY_FUNCTION previous = SetOutOfMemoryFunction(GiveUp);
  std::string big(600, 'b');
  // The result is not assigned to str, since the NULL would lose the buffer that is still owned
  // here.
  EXPECT_EQ(AppendToString(big.c_str(), str, &pos, &max), nullptr);
  EXPECT_EQ(AppendNToString(big.c_str(), str, big.size(), &pos, &max), nullptr);
  // This one reports failure by returning the old buffer. With 3 characters in 4 bytes, one more
  // cannot fit without growing.
  EXPECT_EQ(ExpandStringWithChar('d', str, &pos, &max, max + 80), str);
  // The allocator is put back before the checks because the final append has to grow the buffer.
  SetHeapAllocationFunction(NULL);
  SetOutOfMemoryFunction(previous);

  EXPECT_STREQ(str, "abc");
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(max, 4u);
  str = ExpandStringWithChar('d', str, &pos, &max, max + 80);
  EXPECT_STREQ(str, "abcd");
  rm(str, max);
}

TEST_F(UtilityTest, InternedConcatenationAndStringForm)
{
  EXPECT_STREQ(AppendStrings("foo", "bar"), "foobar");
  // The same pointer as the symbol table's entry, so the text belongs to the table and the caller
  // must not release it.
  EXPECT_EQ(AppendStrings("foo", "bar"), ValueToString(FindSymbol("foobar")));
  EXPECT_STREQ(AppendStrings("", ""), "");

  // Quotes are put around the text, and an inner quote or backslash gets a backslash in front.
  EXPECT_STREQ(StringPrintForm("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_STREQ(StringPrintForm(""), "\"\"");
  // A backspace is text like any other character, not an edit.
  EXPECT_STREQ(StringPrintForm("ab\bc"), "\"ab\bc\"");
  std::string longText(200, 'q');
  EXPECT_EQ(std::string(StringPrintForm(longText.c_str())), "\"" + longText + "\"");
}

} // namespace
