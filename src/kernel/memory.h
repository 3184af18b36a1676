/*
 * memory.h: the engine's memory manager. Blocks under 500 bytes are
 * recycled through free lists kept per exact size; larger blocks go to the
 * heap directly. When the heap refuses, pooled memory is given back and the
 * request retried, and finally the out-of-memory function decides. The
 * manager counts the bytes and blocks it holds from the heap.
 */
#ifndef VORLA_MEMORY_H
#define VORLA_MEMORY_H

#include "setup.h"

VORLA_BEGIN_C

/* Number of pool lists, indexed by exact block size; sizes from this value
   up are heap blocks and are never pooled. */
#define MEM_TABLE_SIZE 500
/* Smallest pooled block: a request under this size is served from the list
   of this size. */
#define MEM_MINIMUM_BLOCK 4

/* A free block lying in a pool: its first bytes link to the next free block
   of the same size. The heap is always asked for enough room to hold the
   link, whatever size is counted. */
struct memoryPtr {
  struct memoryPtr *next;
};

extern struct memoryPtr **MemoryTable;
/* Scratch pointer of the inline get and return; no meaning between two
   operations. */
extern struct memoryPtr *TempMemoryPtr;

void InitializeMemory(void);

void *gm1(size_t size);
void *gm2(size_t size);
void *gm3(size_t size);
int rm(void *block, size_t size);
int rm3(void *block, size_t size);

void *genalloc(size_t size);
void *genlongalloc(size_t size);
int genfree(void *block, size_t size);
int genlongfree(void *block, size_t size);
void *genrealloc(void *oldBlock, size_t oldSize, size_t newSize);

long ReleaseMem(long target, int printMessage);

typedef int (*OUT_OF_MEMORY_FUNCTION)(size_t size);
OUT_OF_MEMORY_FUNCTION SetOutOfMemoryFunction(OUT_OF_MEMORY_FUNCTION theFunction);
int DefaultOutOfMemoryFunction(size_t size);

long MemUsed(void);
long MemRequests(void);
long UpdateMemoryUsed(long delta);
long UpdateMemoryRequests(long delta);
long PoolSize(void);
long ActualPoolSize(void);

int SetConserveMemory(int value);
int GetConserveMemory(void);

void genmemcpy(char *destination, const char *source, size_t count);

/* The routine that asks the heap for a block (the run-time library's
   allocator unless replaced). Tests install one that refuses on demand so
   that the retry ladder and the out-of-memory function can be exercised;
   the routine installed before is answered. */
typedef void *(*HEAP_ALLOCATION_FUNCTION)(size_t size);
HEAP_ALLOCATION_FUNCTION SetHeapAllocationFunction(HEAP_ALLOCATION_FUNCTION theFunction);

/* Inline form of gm2/rm for records of a fixed size: a pooled record is a
   list operation; anything else goes through gm2 and rm. Returning NULL does
   nothing, as with rm. */
#define VORLA_POOL_INDEX(size) ((size) < MEM_MINIMUM_BLOCK ? (size_t) MEM_MINIMUM_BLOCK : (size_t) (size))

static inline void *VorlaPoolGet(size_t size)
{
  size_t index = VORLA_POOL_INDEX(size);
  if ((index < MEM_TABLE_SIZE) && (MemoryTable[index] != NULL)) {
    TempMemoryPtr = MemoryTable[index];
    MemoryTable[index] = TempMemoryPtr->next;
    return (void *) TempMemoryPtr;
  }
  return gm2(size);
}

static inline void VorlaPoolReturn(void *block, size_t size)
{
  size_t index = VORLA_POOL_INDEX(size);
  if (block == NULL) return;
  if (index < MEM_TABLE_SIZE) {
    TempMemoryPtr = (struct memoryPtr *) block;
    TempMemoryPtr->next = MemoryTable[index];
    MemoryTable[index] = TempMemoryPtr;
  } else {
    rm(block, size);
  }
}

#define get_struct(type) ((struct type *) VorlaPoolGet(sizeof(struct type)))
#define rtn_struct(type, ptr) VorlaPoolReturn((void *) (ptr), sizeof(struct type))

VORLA_END_C

#endif
