/*
 * symbol.h: the atom tables. Every symbol text, double, integer, byte string
 * and fuzzy value is interned once and shared by reference count, so that
 * two atoms of one kind are equal exactly when they are the same record.
 * Atoms that nothing holds are ephemeral and are collected once the
 * evaluation that made them has returned.
 */
#ifndef VORLA_SYMBOL_H
#define VORLA_SYMBOL_H

#include "setup.h"

VORLA_BEGIN_C

struct fuzzy_value;

#define SYMBOL_HASH_SIZE 1013
#define FLOAT_HASH_SIZE 503
#define INTEGER_HASH_SIZE 167
#define BITMAP_HASH_SIZE 167
#define FUZZY_VALUE_HASH_SIZE 167

/* Every atom record starts with next, count, depth and the flag word, then
   its contents. bucket is the atom's bucket in a table of the kind's fixed
   size (SYMBOL_HASH_SIZE and its siblings), fixed for the atom's life: other
   tables key on it, and walks over a table go by it. The fields after the
   contents are the engine's own. atomIndex is the number
   SetAtomicValueIndices gives the atom for an image, full width so that any
   number of atoms of one kind can be numbered; serial counts the atoms of a
   kind in the order they were made, so that a table that has grown past its
   fixed size can still be walked bucket by bucket and, within a bucket, in
   that order. While a table keeps its fixed size, next chains the atoms of
   one bucket; once it has grown, the table holds its atoms in cells and
   next is NULL (or, where cells cannot be used, next chains the atoms of
   one slot of the larger table). */
struct genericHashNode {
  struct genericHashNode *next;
  long count;
  short depth;
  unsigned int markedEphemeral : 1;
  unsigned int neededSymbol : 1;
  unsigned int bucket : 14;
};

struct symbolHashNode {
  struct symbolHashNode *next;
  long count;
  short depth;
  unsigned int markedEphemeral : 1;
  unsigned int neededSymbol : 1;
  unsigned int bucket : 14;
  char *contents;
  unsigned long atomIndex;
  unsigned long serial;
};

struct floatHashNode {
  struct floatHashNode *next;
  long count;
  short depth;
  unsigned int markedEphemeral : 1;
  unsigned int neededSymbol : 1;
  unsigned int bucket : 14;
  double contents;
  unsigned long atomIndex;
  unsigned long serial;
};

struct integerHashNode {
  struct integerHashNode *next;
  long count;
  short depth;
  unsigned int markedEphemeral : 1;
  unsigned int neededSymbol : 1;
  unsigned int bucket : 14;
  VORLA_INT contents;
  unsigned long atomIndex;
  unsigned long serial;
};

struct bitMapHashNode {
  struct bitMapHashNode *next;
  long count;
  short depth;
  unsigned int markedEphemeral : 1;
  unsigned int neededSymbol : 1;
  unsigned int bucket : 14;
  char *contents;
  unsigned short size;
  unsigned long atomIndex;
  unsigned long serial;
};

struct fuzzyValueHashNode {
  struct fuzzyValueHashNode *next;
  long count;
  short depth;
  unsigned int markedEphemeral : 1;
  unsigned int neededFuzzyValue : 1;
  unsigned int bucket : 14;
  struct fuzzy_value *contents;
  unsigned long atomIndex;
  unsigned long serial;
};

typedef struct symbolHashNode SYMBOL_HN;
typedef struct floatHashNode FLOAT_HN;
typedef struct integerHashNode INTEGER_HN;
typedef struct bitMapHashNode BITMAP_HN;
typedef struct fuzzyValueHashNode FUZZY_VALUE_HN;

/* Entry of an atom kind's ephemeral list, newest first. */
struct ephemeralLink {
  struct genericHashNode *atom;
  struct ephemeralLink *next;
};

/* Entry of the list FindSymbolMatches answers, last match first. */
struct symbolMatch {
  SYMBOL_HN *match;
  struct symbolMatch *next;
};

#define ValueToString(target) (((SYMBOL_HN *) (target))->contents)
#define ValueToDouble(target) (((FLOAT_HN *) (target))->contents)
#define ValueToLong(target) (((INTEGER_HN *) (target))->contents)
#define ValueToInteger(target) ((int) (((INTEGER_HN *) (target))->contents))
#define ValueToBitMap(target) ((void *) ((BITMAP_HN *) (target))->contents)
#define ValueToFuzzyValue(target) (((FUZZY_VALUE_HN *) (target))->contents)

#define IncrementSymbolCount(theValue) (((SYMBOL_HN *) (theValue))->count++)
#define IncrementFloatCount(theValue) (((FLOAT_HN *) (theValue))->count++)
#define IncrementIntegerCount(theValue) (((INTEGER_HN *) (theValue))->count++)
#define IncrementBitMapCount(theValue) (((BITMAP_HN *) (theValue))->count++)
#define IncrementFuzzyValueCount(theValue) (((FUZZY_VALUE_HN *) (theValue))->count++)

/* Pinned atoms, never collected. */
extern void *VORLATrueSymbol;
extern void *VORLAFalseSymbol;
extern void *PositiveInfinity;
extern void *NegativeInfinity;
extern void *Zero;

/* Pending ephemeral items (atoms here, multifields and facts elsewhere) and
   an estimate of the bytes they hold; the periodic cleanup reads them. */
extern unsigned long EphemeralItemCount;
extern unsigned long EphemeralItemSize;

void InitializeAtomTables(void);

SYMBOL_HN *AddSymbol(const char *str);
SYMBOL_HN *FindSymbol(const char *str);
FLOAT_HN *AddDouble(double number);
INTEGER_HN *AddLong(VORLA_INT number);
INTEGER_HN *FindLong(VORLA_INT number);
BITMAP_HN *AddBitMap(const void *theBitMap, unsigned size);
FUZZY_VALUE_HN *AddFuzzyValue(struct fuzzy_value *fv);

void DecrementSymbolCount(void *theValue);
void DecrementFloatCount(void *theValue);
void DecrementIntegerCount(void *theValue);
void DecrementBitMapCount(void *theValue);
void DecrementFuzzyValueCount(void *theValue);

void RemoveEphemeralAtoms(void);

size_t HashSymbol(const char *word, size_t range);
size_t HashFloat(double number, size_t range);
size_t HashInteger(VORLA_INT number, size_t range);
size_t HashBitMap(const char *word, size_t length, size_t range);
size_t HashFuzzyValue(struct fuzzy_value *fv, size_t range);

/* The chains of a table while it keeps chains: the fixed-size table, or
   one grown where cells cannot be used. NULL once a table has grown into
   cells. */
SYMBOL_HN **GetSymbolTable(void);
void SetSymbolTable(SYMBOL_HN **table);
FLOAT_HN **GetFloatTable(void);
void SetFloatTable(FLOAT_HN **table);
INTEGER_HN **GetIntegerTable(void);
void SetIntegerTable(INTEGER_HN **table);
BITMAP_HN **GetBitMapTable(void);
void SetBitMapTable(BITMAP_HN **table);
FUZZY_VALUE_HN **GetFuzzyValueTable(void);
void SetFuzzyValueTable(FUZZY_VALUE_HN **table);
void RefreshSpecialSymbols(void);
int ImageAtomTablesInstalled(void);

/* For tests: whether tables that grow (and the grown ones, rebuilt at
   once) go into cells or keep chains, and the mask every full-width hash
   of a grown table passes through (a narrower mask makes records collide;
   all bits but the low sixteen: equal tags). Each answers the setting
   before. AtomTableSlotCount answers the slots or cells of a kind's table
   (0 symbols, 1 floats, 2 integers, 3 bitmaps, 4 fuzzy values). */
int SetOpenAtomTables(int value);
unsigned long long SetAtomHashMask(unsigned long long mask);
size_t AtomTableSlotCount(int kind);

/* The atoms of one table in the order a table of the kind's fixed size
   holds them: by bucket, and within a bucket oldest first. The array stays
   valid until an atom of that kind is made or collected. */
SYMBOL_HN **SymbolsInTableOrder(size_t *count);
FLOAT_HN **FloatsInTableOrder(size_t *count);
INTEGER_HN **IntegersInTableOrder(size_t *count);
BITMAP_HN **BitMapsInTableOrder(size_t *count);
FUZZY_VALUE_HN **FuzzyValuesInTableOrder(size_t *count);

/* A full-width hash of a symbol's text, for tables that outgrow the fixed
   bucket numbers. */
size_t SymbolWideHash(SYMBOL_HN *symbol);
size_t HashWide(size_t hash, size_t range);

struct symbolMatch *FindSymbolMatches(const char *searchString, size_t *numberOfMatches,
                                      size_t *commonPrefixLength);
void ReturnSymbolMatches(struct symbolMatch *listOfMatches);
SYMBOL_HN *GetNextSymbolMatch(const char *searchString, size_t searchLength,
                              SYMBOL_HN *prevSymbol, int anywhere,
                              size_t *commonPrefixLength);

void ClearBitString(void *bitString, size_t length);

void SetAtomicValueIndices(int setAll);
void RestoreAtomicValueBuckets(void);

VORLA_END_C

#endif
