/*
 * bload.h: loading a binary image of the knowledge base, and the state that
 * every construct kind asks for: while an image is loaded the knowledge
 * base is fixed, so parsers refuse to define constructs and nothing may be
 * deleted.
 *
 * A load reads the whole file into memory and checks all of it (every
 * item's blocks through the item's checks, and the shared sections) before
 * it releases anything; only then is the knowledge base cleared and the
 * image built. The routines below serve the items' checks and readers.
 */
#ifndef VORLA_BLOAD_H
#define VORLA_BLOAD_H

#include "setup.h"

VORLA_BEGIN_C

struct binaryInput;
struct constructHeader;
struct defmoduleItemHeader;
struct bsaveConstructHeader;
struct bsaveDefmoduleItemHeader;

/* TRUE while a binary image is loaded. Only the image driver changes it:
   set when a whole image has been read, cleared when the image is
   released. */
extern int16_t BloadActive;

/* TRUE while a binary image is loaded. */
int Bloaded(void);
/* BLOAD1: a construct parser refusing while an image is loaded; the
   construct name is the kind's word as the parser passes it. */
void CannotLoadWithBloadMessage(const char *constructName);

/* The language function bload and its operation. */
int BloadCommand(void);
int Bload(const char *fileName);

/* The block the current item check or reader works on: it starts at the
   block's int32 size field. */
struct binaryInput *BloadInput(void);

/* Reads count records of recordSize bytes from the current block and hands
   each, with its index from 0, to the refresh routine. */
void BloadandRefresh(long count, size_t recordSize, void (*refresh)(const unsigned char *record, long index));

/* A storage array of a loaded image: called by readers when an array cannot
   be had, which makes the load give up. Memory comes from the kernel's
   manager; a refusal answers NULL instead of ending the program. */
void *BloadAllocate(size_t size);
void BloadFree(void *block, size_t size);
void BloadAllocationFailed(void);

/* The construct header image of a loaded construct. */
void UpdateConstructHeader(const struct bsaveConstructHeader *theBsaveHeader,
                           struct constructHeader *theHeader, size_t itemModuleSize,
                           void *itemModuleArray, size_t constructSize, void *constructArray);
void UnmarkConstructHeader(struct constructHeader *theHeader);
void UpdateDefmoduleItemHeader(const struct bsaveDefmoduleItemHeader *theBsaveHeader,
                               struct defmoduleItemHeader *theHeader, size_t constructSize,
                               void *constructArray);

/* ---- arrays other records refer to by index ---- */

/* The records of one kind in a loaded image. checkedCount is the number of
   records of the image being checked; element answers a record of the
   loaded image. */
struct BinaryArray {
  const char *name;
  long checkedCount;
  void *(*element)(long index);
  struct BinaryArray *next;
};

struct BinaryArray *AddBinaryArray(const char *name, void *(*element)(long index));
struct BinaryArray *FindBinaryArray(const char *name);
/* TRUE when index is -1 or selects a record of the image being checked. */
int BloadCheckIndex(struct BinaryArray *theArray, long index);
/* The record at index, NULL for -1. */
void *BloadArrayElement(struct BinaryArray *theArray, long index);

/* The value of an expression node of this type is a record of the array;
   saveIndex answers the record's index when an image is written. With
   noneAllowed FALSE a node of the type must name a record. */
int AddBinaryExpressionType(int type, struct BinaryArray *theArray, long (*saveIndex)(void *value),
                            int noneAllowed);
/* TRUE when value is a valid index for a node of the type. */
int BloadCheckExpressionTypeIndex(int type, long value);
struct BinaryArray *BinaryExpressionTypeArray(int type);
long BinaryExpressionTypeIndex(int type, void *value);

/* Array of the defmodules of the image (all kinds refer to it). */
extern struct BinaryArray *DefmoduleBinaryArray;

/* Checks that the kinds share: the size field of the current block against
   the size expected, indices into the shared sections (an expression index
   names the first node of an expression, never one inside), and the module item
   headers of a kind with the construct header images of its constructs
   (one header per module in module order; each module's constructs
   consecutive, in order, linked one to the next). */
int BloadCheckBlockSize(long expected);
int BloadCheckSymbolIndex(long index, int noneAllowed);
int BloadCheckFloatIndex(long index);
int BloadCheckIntegerIndex(long index);
int BloadCheckBitMapIndex(long index);
int BloadCheckFuzzyValueIndex(long index);
int BloadCheckExpressionIndex(long index);
int BloadCheckConstraintIndex(long index);
int BloadCheckFunctionIndex(long index);
/* The function an index of the function table of the image being checked
   names; NULL outside the table. */
struct FunctionDefinition *BloadCheckedFunction(long index);
int BloadCheckConstructLists(const unsigned char *moduleHeaders, long moduleCount,
                             const unsigned char *constructs, long constructCount,
                             size_t constructSize);

/* The function table of the image being read. */
extern struct FunctionDefinition **FunctionArray;

VORLA_END_C

#endif
