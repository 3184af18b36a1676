/*
 * bsave.h: the binary image driver. A binary image holds the whole
 * knowledge base in one file; every construct kind (or network) takes part
 * through one binary item that marks what it needs, counts and writes its
 * records, reads them back and releases them. This header has the item
 * registry, the hook lists around a load and the save side; bload.h has
 * the load side.
 */
#ifndef VORLA_BSAVE_H
#define VORLA_BSAVE_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct expr;
struct constructHeader;
struct defmoduleItemHeader;

/* Width of an item name field in the file. */
#define BINARY_ITEM_NAME_WIDTH 20

/* One per construct kind or network. The four reading routines read from
   the block the driver hands them (BloadInput). Images are outside input:
   before anything of the knowledge base is released, the driver runs the
   two checks over the whole file; they read the same blocks, change
   nothing and answer FALSE for a block the readers could not trust. */
struct BinaryItem {
  const char *name;
  void (*findFunction)(void);
  void (*bloadStorageFunction)(void);
  void (*bloadFunction)(void);
  void (*clearFunction)(void);
  void (*expressionFunction)(FILE *file);
  void (*bsaveStorageFunction)(FILE *file);
  void (*bsaveFunction)(FILE *file);
  int priority;
  struct BinaryItem *next;
  int (*checkStorageFunction)(void);
  int (*checkFunction)(void);
  /* TRUE when an image without this item is refused. */
  int required;
};

extern struct BinaryItem *ListOfBinaryItems;
/* Running index of expression records while an image is written. */
extern long ExpressionCount;

int AddBinaryItem(const char *name, int priority, void (*findFunction)(void),
                  void (*expressionFunction)(FILE *), void (*bsaveStorageFunction)(FILE *),
                  void (*bsaveFunction)(FILE *), void (*bloadStorageFunction)(void),
                  void (*bloadFunction)(void), void (*clearFunction)(void));
/* Gives the named item its two checks; required makes the item's presence
   in an image mandatory. FALSE when there is no such item. */
int AddBinaryItemChecks(const char *name, int (*checkStorageFunction)(void),
                        int (*checkFunction)(void), int required);
struct BinaryItem *FindBinaryItem(const char *name);

int AddBeforeBloadFunction(const char *name, void (*routine)(void), int priority);
int AddAfterBloadFunction(const char *name, void (*routine)(void), int priority);
int AddClearBloadReadyFunction(const char *name, int (*routine)(void), int priority);
int AddAbortBloadFunction(const char *name, void (*routine)(void), int priority);
/* Runs before any record of a loaded image is freed: values kept outside the
   image's records (a defglobal's current value) may reference its records
   (a fuzzy value its deftemplate), so they are let go first. */
int AddReleaseImageValuesFunction(const char *name, void (*routine)(void), int priority);

/* The language function bsave and its operation. */
int BsaveCommand(void);
int Bsave(const char *fileName);

/* Writes length bytes as they are (names, texts); 0 writes nothing. */
void GenWrite(const void *data, size_t length, FILE *file);

/* Marking before a save. */
void MarkNeededItems(struct expr *testPtr);
void MarkConstructHeaderNeededItems(struct constructHeader *theConstruct, long theBsaveID);

/* The construct header image (12 bytes) and the module item header image
   (12 bytes) that every kind living in modules shares. */
struct bsaveConstructHeader {
  long name;
  long whichModule;
  long next;
};

struct bsaveDefmoduleItemHeader {
  long theModule;
  long firstItem;
  long lastItem;
};

#define BSAVE_CONSTRUCT_HEADER_SIZE 12
#define BSAVE_MODULE_ITEM_HEADER_SIZE 12

void AssignBsaveConstructHeaderVals(struct bsaveConstructHeader *theBsaveHeader,
                                    struct constructHeader *theHeader);
void AssignBsaveDefmdlItemHdrVals(struct bsaveDefmoduleItemHeader *theBsaveHeader,
                                  struct defmoduleItemHeader *theHeader);
void BinaryPutConstructHeader(FILE *file, const struct bsaveConstructHeader *theBsaveHeader);
void BinaryPutDefmoduleItemHeader(FILE *file, const struct bsaveDefmoduleItemHeader *theBsaveHeader);
void BinaryDecodeConstructHeader(const unsigned char *at, struct bsaveConstructHeader *theBsaveHeader);
void BinaryDecodeDefmoduleItemHeader(const unsigned char *at,
                                     struct bsaveDefmoduleItemHeader *theBsaveHeader);

/* Writes the item header image of the kind at moduleIndex of every module,
   in module order: the first records of the kinds' data blocks. */
void BsaveModuleItemHeaders(FILE *file, int moduleIndex);

/* Refuses the save in progress: what does not fit its field in the file. */
void BsaveValueTooLarge(const char *what);

VORLA_END_C

#ifdef __cplusplus
#include "bincodec.h"
#include "constrct.h"
#include "moduldef.h"

/* The item header of the kind at moduleIndex of every module, in module
   order. */
template <typename Action>
void ForEachModuleItemHeader(int moduleIndex, Action action)
{
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule))
    action((struct defmoduleItemHeader *) GetModuleItem(theModule, moduleIndex));
}

/* Every construct of that kind, module by module, as a Construct. */
template <typename Construct, typename Action>
void ForEachModuleConstruct(int moduleIndex, Action action)
{
  ForEachModuleItemHeader(moduleIndex, [&](struct defmoduleItemHeader *header) {
    for (struct constructHeader *c = header->firstItem; c != NULL; c = c->next) action((Construct *) c);
  });
}

/* One field of a record image: where it starts and how wide it is. A record
   is described once as a chain of fields, each placed after the one before
   (BinaryFieldAfter), so that offsets and the record size are computed at
   compile time; the writer puts the fields in the chain's order, the checker
   and the reader decode them at the chain's offsets. */
struct BinaryField {
  size_t offset;
  size_t width;
  constexpr size_t End() const { return offset + width; }
};

constexpr size_t BINARY_BYTE_WIDTH = 1, BINARY_INT16_WIDTH = 2, BINARY_INT32_WIDTH = 4,
                 BINARY_DOUBLE_WIDTH = 8;

constexpr BinaryField BinaryFieldAfter(BinaryField previous, size_t width)
{
  return BinaryField{previous.End(), width};
}

/* A field of a record in memory, decoded at its offset. */
inline int BinaryDecodeByte(const unsigned char *record, BinaryField field)
{
  return BinaryDecodeByte(record + field.offset);
}
inline int BinaryDecodeInt16(const unsigned char *record, BinaryField field)
{
  return BinaryDecodeInt16(record + field.offset);
}
inline int BinaryDecodeUInt16(const unsigned char *record, BinaryField field)
{
  return BinaryDecodeUInt16(record + field.offset);
}
inline long BinaryDecodeInt32(const unsigned char *record, BinaryField field)
{
  return BinaryDecodeInt32(record + field.offset);
}
inline double BinaryDecodeDouble(const unsigned char *record, BinaryField field)
{
  return BinaryDecodeDouble(record + field.offset);
}

/* The construct header image that opens every construct record: its name
   symbol, its module and the next construct of its module (-1 for none). */
constexpr BinaryField BSAVE_CONSTRUCT_HEADER_FIELD{0, BSAVE_CONSTRUCT_HEADER_SIZE};
constexpr BinaryField CONSTRUCT_HEADER_NAME{0, BINARY_INT32_WIDTH};
constexpr BinaryField CONSTRUCT_HEADER_MODULE = BinaryFieldAfter(CONSTRUCT_HEADER_NAME, BINARY_INT32_WIDTH);
constexpr BinaryField CONSTRUCT_HEADER_NEXT = BinaryFieldAfter(CONSTRUCT_HEADER_MODULE, BINARY_INT32_WIDTH);
static_assert(CONSTRUCT_HEADER_NEXT.End() == BSAVE_CONSTRUCT_HEADER_SIZE, "the construct header is 12 bytes");

/* The module item header image: its module and its first and last
   constructs (-1 for none). */
constexpr BinaryField MODULE_ITEM_MODULE{0, BINARY_INT32_WIDTH};
constexpr BinaryField MODULE_ITEM_FIRST = BinaryFieldAfter(MODULE_ITEM_MODULE, BINARY_INT32_WIDTH);
constexpr BinaryField MODULE_ITEM_LAST = BinaryFieldAfter(MODULE_ITEM_FIRST, BINARY_INT32_WIDTH);
static_assert(MODULE_ITEM_LAST.End() == BSAVE_MODULE_ITEM_HEADER_SIZE, "the module item header is 12 bytes");
#endif

#endif
