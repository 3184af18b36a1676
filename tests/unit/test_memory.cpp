// Pool accounting, the heap retry ladder and the out-of-memory paths of the
// memory manager. The heap is replaced by a routine that refuses on demand so
// that refusals can be produced without exhausting real memory.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

extern "C" {
#include "memory.h"
#include "router.h"
}

#include "capture_router.h"

namespace {

std::string &Captured = capture::Text;
int HeapRefusals = 0;      // refusals left; negative refuses for ever
int OutOfMemoryCalls = 0;
int OutOfMemoryTrueAfter = 0;

void *RefusingHeap(size_t size)
{
  if (HeapRefusals != 0) {
    if (HeapRefusals > 0) HeapRefusals--;
    return NULL;
  }
  return malloc(size);
}

int CountingOutOfMemory(size_t)
{
  OutOfMemoryCalls++;
  return OutOfMemoryCalls >= OutOfMemoryTrueAfter;
}

void Fill(std::vector<void *> &blocks, size_t size, int count)
{
  for (int i = 0; i < count; i++) blocks.push_back(gm2(size));
}

void ReturnAll(std::vector<void *> &blocks, size_t size)
{
  for (void *b : blocks) rm(b, size);
  blocks.clear();
}

class MemoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory});
    capture::Install("capture", 100, {WDIALOG, WERROR});
  }
  void SetUp() override
  {
    ReleaseMem(0, FALSE);
    Captured.clear();
    HeapRefusals = 0;
    OutOfMemoryCalls = 0;
    SetHeapAllocationFunction(RefusingHeap);
  }
  void TearDown() override
  {
    SetHeapAllocationFunction(NULL);
    SetOutOfMemoryFunction(DefaultOutOfMemoryFunction);
  }
};

TEST_F(MemoryTest, TinyRequestsShareTheFourByteList)
{
  for (size_t size : {0u, 1u, 3u}) {
    void *block = gm2(4);
    rm(block, 2);
    EXPECT_EQ(PoolSize(), 4) << "size " << size;
    EXPECT_EQ(gm2(size), block) << "size " << size;
    EXPECT_EQ(PoolSize(), 0) << "size " << size;
    rm(block, size == 0 ? 1 : size);
    ReleaseMem(0, FALSE);
  }
}

TEST_F(MemoryTest, PooledAndHeapBoundary)
{
  long used = MemUsed();
  long calls = MemRequests();

  void *pooled = gm2(499);
  EXPECT_EQ(MemUsed(), used + 499);
  rm(pooled, 499);
  EXPECT_EQ(MemUsed(), used + 499) << "a 499-byte block stays in its pool";
  EXPECT_EQ(PoolSize(), 499);
  EXPECT_EQ(gm2(499), pooled);
  rm(pooled, 499);

  void *heap = gm2(500);
  EXPECT_EQ(MemUsed(), used + 499 + 500);
  EXPECT_EQ(MemRequests(), calls + 2);
  rm(heap, 500);
  EXPECT_EQ(MemUsed(), used + 499);
  EXPECT_EQ(MemRequests(), calls + 1);
  EXPECT_EQ(PoolSize(), 499) << "heap blocks are never pooled";
}

TEST_F(MemoryTest, Gm1ClearsFreshRecycledAndHeapBlocks)
{
  char *dirty = static_cast<char *>(gm2(40));
  memset(dirty, 0x5a, 40);
  rm(dirty, 40);
  for (size_t size : {40u, 600u, 2u}) {
    unsigned char *block = static_cast<unsigned char *>(gm1(size));
    size_t cleared = size < 4 ? 4 : size;
    for (size_t i = 0; i < cleared; i++) ASSERT_EQ(block[i], 0) << "size " << size << " byte " << i;
    rm(block, size);
  }
}

TEST_F(MemoryTest, GenreallocCases)
{
  // No old block: the new block comes as it lies in its pool.
  char *dirty = static_cast<char *>(gm2(80));
  memset(dirty, 'q', 80);
  rm(dirty, 80);
  char *fresh = static_cast<char *>(genrealloc(NULL, 0, 80));
  ASSERT_EQ(fresh, dirty);
  EXPECT_EQ(fresh[79], 'q');
  rm(fresh, 80);

  // Growing keeps the old bytes, clears the rest and pools the old block.
  char *small = static_cast<char *>(gm2(10));
  memcpy(small, "abcdefghij", 10);
  char *grown = static_cast<char *>(genrealloc(small, 10, 80));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(memcmp(grown, "abcdefghij", 10), 0);
  for (int i = 10; i < 80; i++) ASSERT_EQ(grown[i], 0) << "byte " << i;
  EXPECT_EQ(PoolSize(), 10);

  // Shrinking keeps the leading bytes.
  char *shrunk = static_cast<char *>(genrealloc(grown, 80, 6));
  EXPECT_EQ(memcmp(shrunk, "abcdef", 6), 0);

  // Size 0 answers NULL and gives the old block back.
  EXPECT_EQ(genrealloc(shrunk, 6, 0), nullptr);
  EXPECT_EQ(gm2(6), shrunk);
  rm(shrunk, 6);
}

TEST_F(MemoryTest, ReleaseMemEmptiesWholeSizesLargestFirst)
{
  std::vector<void *> big, eight, four;
  Fill(big, 499, 6);
  Fill(eight, 8, 700);
  Fill(four, 4, 5);
  ReturnAll(big, 499);
  ReturnAll(eight, 8);
  ReturnAll(four, 4);
  long used = MemUsed();
  long calls = MemRequests();

  EXPECT_EQ(ReleaseMem(4096, FALSE), 8594);
  EXPECT_EQ(PoolSize(), 20) << "blocks under 8 bytes stay pooled";
  EXPECT_EQ(MemUsed(), used - 8594);
  EXPECT_EQ(MemRequests(), calls - 706);
  EXPECT_EQ(Captured, "");
}

TEST_F(MemoryTest, ReleaseMemOfEverythingPrintsTheBanners)
{
  EXPECT_EQ(ReleaseMem(-1, TRUE), 0);
  EXPECT_EQ(Captured, "\n*** DEALLOCATING MEMORY ***\n*** MEMORY  DEALLOCATED ***\n");
}

TEST_F(MemoryTest, PoolSizesOfFreeBlocks)
{
  struct Case {
    size_t size;
    int count;
    long pooled;
    long actual;
  } cases[] = {
      {4, 2, 8, 32},        // 4 + 19 = 23, low bits cleared: 16
      {10, 3, 30, 48},
      {13, 1, 13, 32},      // 13 + 19 = 32 exactly
      {499, 1, 499, 512},
  };
  for (const Case &c : cases) {
    std::vector<void *> blocks;
    Fill(blocks, c.size, c.count);
    ReturnAll(blocks, c.size);
    EXPECT_EQ(PoolSize(), c.pooled) << "size " << c.size;
    EXPECT_EQ(ActualPoolSize(), c.actual) << "size " << c.size;
    ReleaseMem(0, FALSE);
  }
}

// The first release target is five times the request, at least 4096: the
// pools hold 250 blocks of 400 bytes (100000), then 10 of 300, then 10 of
// 200. A release stops after the first size class that passes the target.
TEST_F(MemoryTest, FirstReleaseTargetAfterARefusal)
{
  struct Case {
    size_t request;
    long poolLeft;
  } cases[] = {
      {20000, 2000},   // target 100000: 400s and 300s go
      {100, 5000},     // target 4096: the 400s are enough
      {800, 5000},     // 4000 is under 4096: still 4096
  };
  for (const Case &c : cases) {
    std::vector<void *> b400, b300, b200;
    Fill(b400, 400, 250);
    Fill(b300, 300, 10);
    Fill(b200, 200, 10);
    ReturnAll(b400, 400);
    ReturnAll(b300, 300);
    ReturnAll(b200, 200);
    HeapRefusals = 1;
    void *block = genalloc(c.request);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PoolSize(), c.poolLeft) << "request " << c.request;
    EXPECT_EQ(Captured, "") << "no banner before the last resort";
    genfree(block, c.request);
    ReleaseMem(0, FALSE);
  }
}

TEST_F(MemoryTest, OutOfMemoryFunctionDecidesAfterEverythingWasReleased)
{
  std::vector<void *> blocks;
  Fill(blocks, 64, 3);
  ReturnAll(blocks, 64);
  long used = MemUsed();
  long calls = MemRequests();

  OutOfMemoryTrueAfter = 3;
  SetOutOfMemoryFunction(CountingOutOfMemory);
  HeapRefusals = -1;
  EXPECT_EQ(genalloc(1000), nullptr);
  EXPECT_EQ(OutOfMemoryCalls, 3);
  EXPECT_EQ(PoolSize(), 0);
  EXPECT_EQ(MemUsed(), used - 192) << "only the released blocks change the counters";
  EXPECT_EQ(MemRequests(), calls - 3);
  EXPECT_EQ(Captured, "\n*** DEALLOCATING MEMORY ***\n*** MEMORY  DEALLOCATED ***\n");

  // A refusal that ends before the function gives in yields the block.
  OutOfMemoryCalls = 0;
  OutOfMemoryTrueAfter = 100;
  HeapRefusals = 3;   // first ask, after the target release, after the full release
  void *block = genalloc(1000);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(OutOfMemoryCalls, 1) << "one answer FALSE, then the retry succeeds";
  genfree(block, 1000);
}

TEST_F(MemoryTest, RefusedReallocKeepsTheOldBlock)
{
  char *old = static_cast<char *>(gm2(10));
  memcpy(old, "keep this!", 10);
  OutOfMemoryTrueAfter = 1;
  SetOutOfMemoryFunction(CountingOutOfMemory);
  HeapRefusals = -1;
  for (size_t newSize : {80u, 600u}) {
    EXPECT_EQ(genrealloc(old, 10, newSize), nullptr) << "new size " << newSize;
    EXPECT_EQ(memcmp(old, "keep this!", 10), 0) << "new size " << newSize;
    EXPECT_EQ(PoolSize(), 0) << "the old block was not given back";
  }
  HeapRefusals = 0;
  rm(old, 10);
}

// Handing back a block that was never obtained (a NULL buffer) changes
// nothing: no pool gains an entry and no counter moves.
TEST_F(MemoryTest, ReturningNullGivesNothingBack)
{
  void *pooled = gm2(24);
  rm(pooled, 24);
  long used = MemUsed();
  long calls = MemRequests();
  for (size_t size : {24u, 600u, 0u}) {
    EXPECT_EQ(rm(NULL, size), TRUE) << "size " << size;
    EXPECT_EQ(rm3(NULL, size), TRUE) << "size " << size;
  }
  struct twentyFour {
    char bytes[24];
  };
  rtn_struct(twentyFour, NULL);
  EXPECT_EQ(PoolSize(), 24);
  EXPECT_EQ(MemUsed(), used);
  EXPECT_EQ(MemRequests(), calls);
  EXPECT_EQ(gm2(24), pooled) << "the list still holds the real block";
  EXPECT_EQ(Captured, "") << "no system error for a NULL block";
  rm(pooled, 24);
}

class MemoryDeathTest : public MemoryTest {};

void RefuseEverything()
{
  capture::ToStderr("stderr", 200);
  SetHeapAllocationFunction(RefusingHeap);
  OutOfMemoryTrueAfter = 1;
  SetOutOfMemoryFunction(CountingOutOfMemory);
  HeapRefusals = -1;
}

// Pooled gets cannot hand NULL to their callers: a refused request reports
// and ends the program instead of being written through.
TEST_F(MemoryDeathTest, PooledGetsEndTheProgramWhenRefused)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT((RefuseEverything(), gm1(600)), ::testing::ExitedWithCode(1),
              "\\[MEMORY1\\] Out of memory\\.");
  EXPECT_EXIT((RefuseEverything(), gm2(40)), ::testing::ExitedWithCode(1),
              "\\[MEMORY1\\] Out of memory\\.");
  EXPECT_EXIT((RefuseEverything(), gm3(70000)), ::testing::ExitedWithCode(1),
              "\\[MEMORY1\\] Out of memory\\.");
  EXPECT_EXIT(
      {
        RefuseEverything();
        struct sixtyBytes {
          char bytes[60];
        };
        (void) get_struct(sixtyBytes);
      },
      ::testing::ExitedWithCode(1), "\\[MEMORY1\\] Out of memory\\.");
}

TEST_F(MemoryDeathTest, DefaultOutOfMemoryFunctionEndsTheProgram)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        capture::ToStderr("stderr", 200);
        SetHeapAllocationFunction(RefusingHeap);
        HeapRefusals = -1;
        genalloc(100);
      },
      ::testing::ExitedWithCode(1), "\\[MEMORY1\\] Out of memory\\.");
}

TEST_F(MemoryDeathTest, ReturnOfSizeZeroIsASystemError)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        capture::ToStderr("stderr", 200);
        rm(gm2(8), 0);
      },
      ::testing::ExitedWithCode(3), "VORLA SYSTEM ERROR \\*\\*\\*\nID = MEMORY1\n");
}

}  // namespace

namespace {

// Blocks of the pools' sizes taken from and given back to the standard heap
// (which cuts them from chunks of its own) never overlap, are reused for the
// next request of their size, and leave the counters as the requests say.
TEST_F(MemoryTest, StandardHeapBlocksStayApartAndAreReused)
{
  SetHeapAllocationFunction(NULL);
  const size_t sizes[] = {1, 4, 8, 13, 24, 100, 499, 500, 5000};
  long usedBefore = MemUsed();
  struct Taken {
    unsigned char *block;
    size_t size;
    unsigned char mark;
  };
  std::vector<Taken> taken;
  unsigned char mark = 0;
  for (int round = 0; round < 2; round++) {
    for (size_t size : sizes) {
      for (int i = 0; i < 3000; i++) {
        auto *block = static_cast<unsigned char *>(genalloc(size));
        ASSERT_NE(block, nullptr);
        memset(block, ++mark, size);
        taken.push_back({block, size, mark});
      }
    }
    // Give back every other block, then ask again: the new blocks must not
    // overwrite any block still held.
    std::vector<Taken> kept;
    for (size_t i = 0; i < taken.size(); i++) {
      if (i % 2 == 0)
        genfree(taken[i].block, taken[i].size);
      else
        kept.push_back(taken[i]);
    }
    taken.swap(kept);
  }
  for (const Taken &t : taken) {
    for (size_t k = 0; k < t.size; k++) ASSERT_EQ(t.block[k], t.mark) << "size " << t.size;
  }
  for (const Taken &t : taken) genfree(t.block, t.size);
  EXPECT_EQ(MemUsed(), usedBefore);
}

}  // namespace
