/*
 * memory.cpp: the pooled memory manager. Free blocks of 4 to 499 bytes are
 * kept on last-in first-out lists per exact size; every other block comes
 * from the heap and goes back to it. The standard heap cuts blocks of the
 * pools' sizes from chunks of its own and keeps those given back for reuse. Callers always return a block with the
 * size they asked for, so blocks carry no header. When the heap refuses,
 * pooled blocks are handed back (largest sizes first) and the request is
 * retried; the out-of-memory function has the last word.
 */
#include "memory.h"

#include <stdlib.h>
#include <string.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "prntutil.h"
#include "router.h"

struct memoryPtr *TempMemoryPtr = NULL;

namespace {

/* Until InitializeMemory runs the pools live in this table, so that nothing
   taken before start-up is lost when the heap table replaces it. */
struct memoryPtr *InitialMemoryTable[MEM_TABLE_SIZE];
bool MemoryTableFromHeap = false;

long MemoryAmount = 0;
long MemoryCalls = 0;
int ConserveMemory = FALSE;
OUT_OF_MEMORY_FUNCTION OutOfMemoryFunction = DefaultOutOfMemoryFunction;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
/* Blocks of several megabytes are the slot arrays of large hash tables,
   read at random: they go on huge pages where the system offers them, so
   that a lookup costs one cache miss rather than a page walk as well. */
constexpr size_t HugePage = (size_t) 2 << 20;
constexpr size_t HugeBlock = 2 * HugePage;

void *HugePageBlock(size_t size)
{
  size_t rounded = (size + HugePage - 1) & ~(HugePage - 1);
  void *block = aligned_alloc(HugePage, rounded);
  if (block != NULL) madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

#if defined(__SANITIZE_ADDRESS__)
#define VORLA_SYSTEM_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLA_SYSTEM_HEAP_ONLY 1
#endif
#endif

#if !defined(VORLA_SYSTEM_HEAP_ONLY)
#define VORLA_SMALL_HEAP 1
/* Blocks of the pools' sizes are cut from chunks of 2 MB, with no heap
   header: a knowledge base of millions of facts and atoms is made of them.
   A block given back to the heap waits on a list of its size for the next
   request of that size, so the pools' counters see a heap like any other.
   A small knowledge base stays on ordinary pages, touched as it grows;
   chunks go on huge pages once they make up a sizeable heap. (Sanitizer
   builds use the system heap, which they check.) */
constexpr size_t SmallHeapLimit = MEM_TABLE_SIZE;
constexpr size_t HugeChunksAfter = 8;

/* Every block keeps the alignment of a double or a pointer. */
constexpr size_t SmallHeapSize(size_t size) { return (size + 7) & ~(size_t) 7; }
constexpr size_t SmallHeapList(size_t room) { return room / 8; }
constexpr size_t SmallHeapLists = SmallHeapList(SmallHeapSize(SmallHeapLimit - 1)) + 1;

struct SmallHeap {
  char *next = NULL;
  size_t left = 0;
  size_t chunks = 0;
  /* Released blocks by their size in words of 8 bytes. */
  void *released[SmallHeapLists] = {};
};
SmallHeap Small;

void *SmallHeapBlock(size_t size)
{
  size_t room = SmallHeapSize(size);
  void *block = Small.released[SmallHeapList(room)];
  if (block != NULL) {
    Small.released[SmallHeapList(room)] = *static_cast<void **>(block);
    return block;
  }
  if (Small.left < room) {
    char *chunk = static_cast<char *>(
        (Small.chunks < HugeChunksAfter) ? aligned_alloc(HugePage, HugePage) : HugePageBlock(HugePage));
    if (chunk == NULL) return NULL;
    Small.chunks++;
    Small.next = chunk;
    Small.left = HugePage;
  }
  block = Small.next;
  Small.next += room;
  Small.left -= room;
  return block;
}

void SmallHeapRelease(void *block, size_t size)
{
  size_t room = SmallHeapSize(size);
  *static_cast<void **>(block) = Small.released[SmallHeapList(room)];
  Small.released[SmallHeapList(room)] = block;
}
#endif

void *StandardHeapAllocation(size_t size)
{
#if defined(VORLA_SMALL_HEAP)
  if (size < SmallHeapLimit) return SmallHeapBlock(size);
#endif
  if (size < HugeBlock) return malloc(size);
  return HugePageBlock(size);
}
#else
void *StandardHeapAllocation(size_t size) { return malloc(size); }
#endif

HEAP_ALLOCATION_FUNCTION HeapAllocationFunction = StandardHeapAllocation;

void OutOfMemoryExit()
{
  PrintErrorMessage("MEMORY", 1, TRUE, "Out of memory.\n");
  ExitVORLA(1);
}

/* A pooled block must be able to hold the free-list link while it lies in
   its pool, so the heap is never asked for less than the link's size. */
void *AskHeap(size_t size)
{
  return HeapAllocationFunction(size < sizeof(struct memoryPtr) ? sizeof(struct memoryPtr) : size);
}

void *HeapAllocateWithRetry(size_t size)
{
  void *block = AskHeap(size);
  if (block == NULL) {
    /* The target is computed in 32-bit arithmetic, as the counters are. */
    long target = (long) (int32_t) (uint32_t) ((uint64_t) size * 5u);
    if (target <= 4096) target = 4096;
    ReleaseMem(target, FALSE);
    block = AskHeap(size);
    if (block == NULL) {
      ReleaseMem(-1, TRUE);
      for (;;) {
        block = AskHeap(size);
        if (block != NULL) break;
        if (OutOfMemoryFunction(size)) return NULL;
      }
    }
  }
  MemoryAmount += (long) size;
  MemoryCalls++;
  return block;
}

void HeapRelease(void *block, size_t size)
{
#if defined(VORLA_SMALL_HEAP)
  /* The size the heap was asked for (AskHeap), which is the block's list. */
  size_t asked = size < sizeof(struct memoryPtr) ? sizeof(struct memoryPtr) : size;
  if (asked < SmallHeapLimit)
    SmallHeapRelease(block, asked);
  else
    free(block);
#else
  free(block);
#endif
  MemoryAmount -= (long) size;
  MemoryCalls--;
}

/* The pooled get shared by gm1, gm2, gm3 and genrealloc: NULL only when the
   heap and the out-of-memory function refuse. */
void *PoolGetOrNull(size_t size)
{
  if (size < MEM_MINIMUM_BLOCK) size = MEM_MINIMUM_BLOCK;
  if (size >= MEM_TABLE_SIZE) return HeapAllocateWithRetry(size);
  struct memoryPtr *block = MemoryTable[size];
  if (block != NULL) {
    MemoryTable[size] = block->next;
    return block;
  }
  return HeapAllocateWithRetry(size);
}

/* The callers of gm1, gm2 and gm3 cannot cope with NULL: a refused request
   ends the program cleanly instead of being written through. */
void *PoolGet(size_t size)
{
  void *block = PoolGetOrNull(size);
  if (block == NULL) OutOfMemoryExit();
  return block;
}

int PoolReturn(void *block, size_t size)
{
  /* A caller whose growable buffer was never obtained (or could not be
     grown) may hand back NULL: there is nothing to give back, and pushing it
     on a list would lose the list. */
  if (block == NULL) return TRUE;
  if (size == 0) {
    VORLASystemFault("MEMORY", 1, 3);
    return FALSE;
  }
  if (size < MEM_MINIMUM_BLOCK) size = MEM_MINIMUM_BLOCK;
  if (size >= MEM_TABLE_SIZE) {
    HeapRelease(block, size);
    return TRUE;
  }
  struct memoryPtr *freed = static_cast<struct memoryPtr *>(block);
  freed->next = MemoryTable[size];
  MemoryTable[size] = freed;
  return TRUE;
}

}  // namespace

struct memoryPtr **MemoryTable = InitialMemoryTable;

void InitializeMemory(void)
{
  if (MemoryTableFromHeap) return;
  struct memoryPtr **table =
      static_cast<struct memoryPtr **>(malloc(sizeof(struct memoryPtr *) * MEM_TABLE_SIZE));
  if (table == NULL) {
    OutOfMemoryExit();
    return;
  }
  /* Blocks pooled before start-up stay usable. */
  for (size_t i = 0; i < MEM_TABLE_SIZE; i++) table[i] = MemoryTable[i];
  MemoryTable = table;
  MemoryTableFromHeap = true;
}

void *gm1(size_t size)
{
  if (size < MEM_MINIMUM_BLOCK) size = MEM_MINIMUM_BLOCK;
  char *block = static_cast<char *>(PoolGet(size));
  if (block != NULL) memset(block, 0, size);
  return block;
}

void *gm2(size_t size) { return PoolGet(size); }

void *gm3(size_t size) { return PoolGet(size); }

int rm(void *block, size_t size) { return PoolReturn(block, size); }

int rm3(void *block, size_t size) { return PoolReturn(block, size); }

void *genalloc(size_t size) { return HeapAllocateWithRetry(size); }

void *genlongalloc(size_t size) { return HeapAllocateWithRetry(size); }

int genfree(void *block, size_t size)
{
  HeapRelease(block, size);
  return 0;
}

int genlongfree(void *block, size_t size)
{
  HeapRelease(block, size);
  return 0;
}

/* When the new block cannot be had the old one is kept untouched and NULL
   reports the failure; the caller still owns the old block. */
void *genrealloc(void *oldBlock, size_t oldSize, size_t newSize)
{
  char *newBlock = NULL;
  if (newSize != 0) {
    newBlock = static_cast<char *>(PoolGetOrNull(newSize));
    if (newBlock == NULL) return NULL;
  }
  if (oldBlock != NULL) {
    size_t kept = (oldSize < newSize) ? oldSize : newSize;
    if (newBlock != NULL) {
      memcpy(newBlock, oldBlock, kept);
      if (newSize > kept) memset(newBlock + kept, 0, newSize - kept);
    }
    rm(oldBlock, oldSize);
  }
  return newBlock;
}

long ReleaseMem(long target, int printMessage)
{
  long amount = 0;
  if (printMessage == TRUE) PrintVORLA(WDIALOG, "\n*** DEALLOCATING MEMORY ***\n");
  for (size_t size = MEM_TABLE_SIZE - 1; size >= MEM_MINIMUM_BLOCK; size--) {
    struct memoryPtr *block = MemoryTable[size];
    while (block != NULL) {
      struct memoryPtr *next = block->next;
      genfree(block, size);
      amount += (long) size;
      block = next;
    }
    MemoryTable[size] = NULL;
    if ((target > 0) && (amount > target)) break;
  }
  if (printMessage == TRUE) PrintVORLA(WDIALOG, "*** MEMORY  DEALLOCATED ***\n");
  return amount;
}

OUT_OF_MEMORY_FUNCTION SetOutOfMemoryFunction(OUT_OF_MEMORY_FUNCTION theFunction)
{
  OUT_OF_MEMORY_FUNCTION previous = OutOfMemoryFunction;
  OutOfMemoryFunction = theFunction;
  return previous;
}

int DefaultOutOfMemoryFunction(size_t)
{
  OutOfMemoryExit();
  return TRUE;
}

HEAP_ALLOCATION_FUNCTION SetHeapAllocationFunction(HEAP_ALLOCATION_FUNCTION theFunction)
{
  HEAP_ALLOCATION_FUNCTION previous = HeapAllocationFunction;
  HeapAllocationFunction = (theFunction != NULL) ? theFunction : StandardHeapAllocation;
  return previous;
}

long MemUsed(void) { return MemoryAmount; }

long MemRequests(void) { return MemoryCalls; }

long UpdateMemoryUsed(long delta)
{
  MemoryAmount += delta;
  return MemoryAmount;
}

long UpdateMemoryRequests(long delta)
{
  MemoryCalls += delta;
  return MemoryCalls;
}

long PoolSize(void)
{
  long amount = 0;
  for (size_t size = MEM_MINIMUM_BLOCK; size < MEM_TABLE_SIZE; size++) {
    for (struct memoryPtr *block = MemoryTable[size]; block != NULL; block = block->next)
      amount += (long) size;
  }
  return amount;
}

long ActualPoolSize(void)
{
  long amount = 0;
  for (size_t size = MEM_MINIMUM_BLOCK; size < MEM_TABLE_SIZE; size++) {
    long heapSize = (long) ((size + 19) & ~(size_t) 15);
    for (struct memoryPtr *block = MemoryTable[size]; block != NULL; block = block->next)
      amount += heapSize;
  }
  return amount;
}

int SetConserveMemory(int value)
{
  int previous = ConserveMemory;
  ConserveMemory = value;
  return previous;
}

int GetConserveMemory(void) { return ConserveMemory; }

void genmemcpy(char *destination, const char *source, size_t count)
{
  for (size_t i = 0; i < count; i++) destination[i] = source[i];
}
