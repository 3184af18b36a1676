/*
 * symbol.cpp: the five atom tables (symbols, floats, integers, bitmaps and
 * fuzzy values), their ephemeral lists and their collection, the hash
 * functions, symbol matching for completion, and the numbering of atoms for
 * knowledge-base images. Tables are fixed-size arrays of chains; new records
 * go to the end of their chain so that older records are found first.
 */
#include "symbol.h"

#include <string.h>

#include "evaluatn.h"
#include "fuzzyval.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"

void *VORLATrueSymbol = NULL;
void *VORLAFalseSymbol = NULL;
void *PositiveInfinity = NULL;
void *NegativeInfinity = NULL;
void *Zero = NULL;

unsigned long EphemeralItemCount = 0;
unsigned long EphemeralItemSize = 0;

namespace {

SYMBOL_HN **SymbolTable = NULL;
FLOAT_HN **FloatTable = NULL;
INTEGER_HN **IntegerTable = NULL;
BITMAP_HN **BitMapTable = NULL;
FUZZY_VALUE_HN **FuzzyValueTable = NULL;

struct ephemeralLink *EphemeralSymbolList = NULL;
struct ephemeralLink *EphemeralFloatList = NULL;
struct ephemeralLink *EphemeralIntegerList = NULL;
struct ephemeralLink *EphemeralBitMapList = NULL;
struct ephemeralLink *EphemeralFuzzyValueList = NULL;

/* Estimated bytes held by one ephemeral entry of each kind: the record, an
   average contents size and the list entry. */
constexpr unsigned long SymbolCharge = 34;
constexpr unsigned long FloatCharge = 28;
constexpr unsigned long IntegerCharge = 24;
constexpr unsigned long BitMapCharge = 30;
constexpr unsigned long FuzzyValueCharge = 64;

void AtomTableError(const char *unitWord, int number)
{
  VORLASystemError(unitWord, number);
  ExitVORLA(5);
}

/* Little-endian 32-bit word from four bytes, whatever the host's order. */
inline uint32_t LittleEndianWord(const unsigned char *bytes)
{
  return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) |
         ((uint32_t) bytes[3] << 24);
}

inline uint32_t SumOfWords(const unsigned char *bytes, size_t length)
{
  uint32_t tally = 0;
  for (size_t i = 0; i + 4 <= length; i += 4) tally += LittleEndianWord(bytes + i);
  return tally;
}

/* The two 32-bit halves of a double's IEEE bit pattern, added. */
inline uint32_t DoubleHalves(double number)
{
  uint64_t bits;
  memcpy(&bits, &number, sizeof(bits));
  return (uint32_t) bits + (uint32_t) (bits >> 32);
}

uint32_t SymbolTally(const char *word, size_t length)
{
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(word);
  uint32_t tally = SumOfWords(bytes, length);
  size_t whole = length - (length % 4);
  uint32_t rest = 0;
  for (size_t i = whole; i < length; i++) rest |= (uint32_t) bytes[i] << (8 * (i - whole));
  return tally + rest;
}

/* Bitmap contents are at least one byte long so that an empty bitmap still
   owns a returnable block. */
inline size_t BitMapBlockSize(unsigned size) { return (size == 0) ? 1 : size; }

/* The list entry keeps the record's address only; the record itself is
   always read through its own type. */
template <typename Node>
void AddEphemeralAtom(Node *atom, struct ephemeralLink **list, unsigned long charge)
{
  if (atom->count != 0) {
    AtomTableError("SYMBOL", 10);
    return;
  }
  atom->markedEphemeral = TRUE;
  struct ephemeralLink *link = get_struct(ephemeralLink);
  link->atom = reinterpret_cast<struct genericHashNode *>(atom);
  link->next = *list;
  *list = link;
  EphemeralItemCount++;
  EphemeralItemSize += charge;
}

/* Shared tail of interning: the new record is linked at the end of its
   chain, made ephemeral and stamped with the current depth. */
template <typename Node>
void LinkNewAtom(Node *node, Node **table, size_t bucket, struct ephemeralLink **list,
                 unsigned long charge, Node *last)
{
  node->next = NULL;
  node->count = 0;
  node->markedEphemeral = FALSE;
  node->bucket = (unsigned int) bucket;
  node->atomIndex = 0;
  if (last == NULL)
    table[bucket] = node;
  else
    last->next = node;
  AddEphemeralAtom(node, list, charge);
  node->depth = (short) CurrentEvaluationDepth;
}

/* One use less of an atom. A negative count and a count of 0 are each an
   inconsistency (the two numbers are the same for kinds that do not tell
   them apart). An atom nothing holds any more goes back on its ephemeral
   list with its depth unchanged, so it stays until evaluation has returned
   above the depth it was made at. */
template <typename Node>
inline void ReleaseAtom(Node *node, const char *unitWord, int negativeError, int zeroError,
                        struct ephemeralLink **list, unsigned long charge)
{
  if (node->count < 0) {
    AtomTableError(unitWord, negativeError);
    return;
  }
  if (node->count == 0) {
    AtomTableError(unitWord, zeroError);
    return;
  }
  node->count--;
  if ((node->count == 0) && !node->markedEphemeral) AddEphemeralAtom(node, list, charge);
}

/* The integer bucket in 32-bit arithmetic: the same remainder as
   HashInteger gives, without widening. */
inline size_t IntegerBucket(VORLA_INT number)
{
  int32_t remainder = (int32_t) number % (int32_t) INTEGER_HASH_SIZE;
  return (size_t) ((remainder < 0) ? -remainder : remainder);
}

void FreeContents(SYMBOL_HN *node)
{
  rm(node->contents, strlen(node->contents) + 1);
}
void FreeContents(FLOAT_HN *) {}
void FreeContents(INTEGER_HN *) {}
void FreeContents(BITMAP_HN *node) { rm(node->contents, BitMapBlockSize(node->size)); }
void FreeContents(FUZZY_VALUE_HN *node) { rtnFuzzyValue(node->contents); }

template <typename Node>
void CollectList(struct ephemeralLink **list, Node **table, unsigned long charge)
{
  struct ephemeralLink *previous = NULL;
  struct ephemeralLink *link = *list;
  while (link != NULL) {
    struct ephemeralLink *next = link->next;
    Node *node = reinterpret_cast<Node *>(link->atom);
    bool drop = false;
    if ((node->count == 0) && (node->depth > CurrentEvaluationDepth)) {
      Node *before = NULL;
      Node *walk = table[node->bucket];
      while ((walk != NULL) && (walk != node)) {
        before = walk;
        walk = walk->next;
      }
      if (walk == NULL) {
        AtomTableError("SYMBOL", 9);
        return;
      }
      if (before == NULL)
        table[node->bucket] = node->next;
      else
        before->next = node->next;
      FreeContents(node);
      VorlaPoolReturn(node, sizeof(Node));
      drop = true;
    } else if (node->count > 0) {
      node->markedEphemeral = FALSE;
      drop = true;
    }
    if (drop) {
      if (previous == NULL)
        *list = next;
      else
        previous->next = next;
      rtn_struct(ephemeralLink, link);
      EphemeralItemCount--;
      EphemeralItemSize -= charge;
    } else {
      previous = link;
    }
    link = next;
  }
}

template <typename Node>
inline bool Needed(const Node *node) { return node->neededSymbol; }
inline bool Needed(const FUZZY_VALUE_HN *node) { return node->neededFuzzyValue; }

template <typename Node>
void NumberTable(Node **table, size_t size, int setAll)
{
  unsigned long counter = 0;
  for (size_t i = 0; i < size; i++) {
    for (Node *node = table[i]; node != NULL; node = node->next) {
      if (setAll || Needed(node)) node->atomIndex = counter++;
    }
  }
}

template <typename Node>
void RestoreBuckets(Node **table, size_t size)
{
  for (size_t i = 0; i < size; i++) {
    for (Node *node = table[i]; node != NULL; node = node->next) node->bucket = (unsigned int) i;
  }
}

template <typename Node>
Node **MakeTable(size_t size)
{
  Node **table = static_cast<Node **>(gm2(sizeof(Node *) * size));
  for (size_t i = 0; i < size; i++) table[i] = NULL;
  return table;
}

/* TRUE when the first length characters of what occur somewhere in text. */
bool OccursIn(const char *text, const char *what, size_t length)
{
  if (length == 0) return false;
  for (const char *start = text; *start != '\0'; start++) {
    if (strncmp(start, what, length) == 0) return true;
  }
  return false;
}

size_t CommonPrefix(const char *a, const char *b)
{
  size_t i = 0;
  while ((a[i] != '\0') && (a[i] == b[i])) i++;
  return i;
}

}  // namespace

/* ------------------------------------------------------------------ hashes */

size_t HashSymbol(const char *word, size_t range)
{
  return (size_t) (SymbolTally(word, strlen(word)) % (uint32_t) range);
}

size_t HashFloat(double number, size_t range)
{
  return (size_t) (DoubleHalves(number) % (uint32_t) range);
}

size_t HashInteger(VORLA_INT number, size_t range)
{
  long remainder = (long) number % (long) range;
  if (remainder < 0) remainder = -remainder;
  return (size_t) remainder;
}

size_t HashBitMap(const char *word, size_t length, size_t range)
{
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(word);
  uint32_t tally = SumOfWords(bytes, length);
  for (size_t i = length - (length % 4); i < length; i++)
    tally += (uint32_t) (int32_t) (signed char) bytes[i];
  return (size_t) (tally % (uint32_t) range);
}

size_t HashFuzzyValue(struct fuzzy_value *fv, size_t range)
{
  uint32_t tally = (uint32_t) HashSymbol((fv->name != NULL) ? fv->name : "", range);
  for (int i = 0; i < fv->n; i++) {
    tally += DoubleHalves(fv->y[i]);
    tally += DoubleHalves(fv->x[i]);
  }
  return (size_t) (tally % (uint32_t) range);
}

/* ----------------------------------------------------------- interning */

void InitializeAtomTables(void)
{
  if (SymbolTable != NULL) return;
  SymbolTable = MakeTable<SYMBOL_HN>(SYMBOL_HASH_SIZE);
  FloatTable = MakeTable<FLOAT_HN>(FLOAT_HASH_SIZE);
  IntegerTable = MakeTable<INTEGER_HN>(INTEGER_HASH_SIZE);
  BitMapTable = MakeTable<BITMAP_HN>(BITMAP_HASH_SIZE);
  FuzzyValueTable = MakeTable<FUZZY_VALUE_HN>(FUZZY_VALUE_HASH_SIZE);

  VORLATrueSymbol = AddSymbol("TRUE");
  IncrementSymbolCount(VORLATrueSymbol);
  VORLAFalseSymbol = AddSymbol("FALSE");
  IncrementSymbolCount(VORLAFalseSymbol);
  PositiveInfinity = AddSymbol("+oo");
  IncrementSymbolCount(PositiveInfinity);
  NegativeInfinity = AddSymbol("-oo");
  IncrementSymbolCount(NegativeInfinity);
  Zero = AddLong(0);
  IncrementIntegerCount(Zero);
}

SYMBOL_HN *AddSymbol(const char *str)
{
  if (str == NULL) {
    AtomTableError("SYMBOL", 1);
    return NULL;
  }
  size_t length = strlen(str);
  size_t bucket = (size_t) (SymbolTally(str, length) % (uint32_t) SYMBOL_HASH_SIZE);
  SYMBOL_HN *last = NULL;
  for (SYMBOL_HN *walk = SymbolTable[bucket]; walk != NULL; walk = walk->next) {
    if (strcmp(str, walk->contents) == 0) return walk;
    last = walk;
  }
  SYMBOL_HN *node = get_struct(symbolHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = static_cast<char *>(gm2(length + 1));
  memcpy(node->contents, str, length + 1);
  LinkNewAtom(node, SymbolTable, bucket, &EphemeralSymbolList, SymbolCharge, last);
  return node;
}

SYMBOL_HN *FindSymbol(const char *str)
{
  if (str == NULL) return NULL;
  for (SYMBOL_HN *walk = SymbolTable[HashSymbol(str, SYMBOL_HASH_SIZE)]; walk != NULL;
       walk = walk->next) {
    if (strcmp(str, walk->contents) == 0) return walk;
  }
  return NULL;
}

FLOAT_HN *AddDouble(double number)
{
  size_t bucket = HashFloat(number, FLOAT_HASH_SIZE);
  FLOAT_HN *last = NULL;
  for (FLOAT_HN *walk = FloatTable[bucket]; walk != NULL; walk = walk->next) {
    if (number == walk->contents) return walk;
    last = walk;
  }
  FLOAT_HN *node = get_struct(floatHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = number;
  LinkNewAtom(node, FloatTable, bucket, &EphemeralFloatList, FloatCharge, last);
  return node;
}

INTEGER_HN *AddLong(VORLA_INT number)
{
  size_t bucket = IntegerBucket(number);
  INTEGER_HN *last = NULL;
  for (INTEGER_HN *walk = IntegerTable[bucket]; walk != NULL; walk = walk->next) {
    if (number == walk->contents) return walk;
    last = walk;
  }
  INTEGER_HN *node = get_struct(integerHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = number;
  LinkNewAtom(node, IntegerTable, bucket, &EphemeralIntegerList, IntegerCharge, last);
  return node;
}

INTEGER_HN *FindLong(VORLA_INT number)
{
  for (INTEGER_HN *walk = IntegerTable[IntegerBucket(number)]; walk != NULL;
       walk = walk->next) {
    if (number == walk->contents) return walk;
  }
  return NULL;
}

BITMAP_HN *AddBitMap(const void *theBitMap, unsigned size)
{
  if (theBitMap == NULL) {
    AtomTableError("SYMBOL", 2);
    return NULL;
  }
  const char *bytes = static_cast<const char *>(theBitMap);
  size_t bucket = HashBitMap(bytes, size, BITMAP_HASH_SIZE);
  BITMAP_HN *last = NULL;
  for (BITMAP_HN *walk = BitMapTable[bucket]; walk != NULL; walk = walk->next) {
    if ((walk->size == size) && (memcmp(bytes, walk->contents, size) == 0)) return walk;
    last = walk;
  }
  BITMAP_HN *node = get_struct(bitMapHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = static_cast<char *>(gm2(BitMapBlockSize(size)));
  memcpy(node->contents, bytes, size);
  node->size = (unsigned short) size;
  LinkNewAtom(node, BitMapTable, bucket, &EphemeralBitMapList, BitMapCharge, last);
  return node;
}

FUZZY_VALUE_HN *AddFuzzyValue(struct fuzzy_value *fv)
{
  if (fv == NULL) {
    AtomTableError("FUZZY VALUE", 901);
    return NULL;
  }
  size_t bucket = HashFuzzyValue(fv, FUZZY_VALUE_HASH_SIZE);
  FUZZY_VALUE_HN *last = NULL;
  for (FUZZY_VALUE_HN *walk = FuzzyValueTable[bucket]; walk != NULL; walk = walk->next) {
    if (FuzzyValuesShareable(fv, walk->contents)) return walk;
    last = walk;
  }
  FUZZY_VALUE_HN *node = get_struct(fuzzyValueHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = CopyFuzzyValue(fv);
  LinkNewAtom(node, FuzzyValueTable, bucket, &EphemeralFuzzyValueList, FuzzyValueCharge, last);
  return node;
}

/* ---------------------------------------------------------- releasing */

void DecrementSymbolCount(void *theValue)
{
  ReleaseAtom(static_cast<SYMBOL_HN *>(theValue), "SYMBOL", 3, 4, &EphemeralSymbolList, SymbolCharge);
}

void DecrementFloatCount(void *theValue)
{
  ReleaseAtom(static_cast<FLOAT_HN *>(theValue), "SYMBOL", 5, 5, &EphemeralFloatList, FloatCharge);
}

void DecrementIntegerCount(void *theValue)
{
  ReleaseAtom(static_cast<INTEGER_HN *>(theValue), "SYMBOL", 6, 6, &EphemeralIntegerList,
              IntegerCharge);
}

void DecrementBitMapCount(void *theValue)
{
  ReleaseAtom(static_cast<BITMAP_HN *>(theValue), "SYMBOL", 7, 8, &EphemeralBitMapList, BitMapCharge);
}

void DecrementFuzzyValueCount(void *theValue)
{
  ReleaseAtom(static_cast<FUZZY_VALUE_HN *>(theValue), "FUZZY VALUE", 903, 904,
              &EphemeralFuzzyValueList, FuzzyValueCharge);
}

void RemoveEphemeralAtoms(void)
{
  CollectList(&EphemeralSymbolList, SymbolTable, SymbolCharge);
  CollectList(&EphemeralFloatList, FloatTable, FloatCharge);
  CollectList(&EphemeralIntegerList, IntegerTable, IntegerCharge);
  CollectList(&EphemeralBitMapList, BitMapTable, BitMapCharge);
  CollectList(&EphemeralFuzzyValueList, FuzzyValueTable, FuzzyValueCharge);
}

/* -------------------------------------------------------------- tables */

/* A table an image installs replaces the one made at start-up, which stays
   allocated and reachable: records made before the image (the function
   records' names, pinned keywords) still point at its atoms. */
namespace {
template <typename Node>
void ReplaceTable(Node **&current, Node **&startup, Node **table)
{
  if (startup == NULL) startup = current;
  current = table;
}
SYMBOL_HN **StartupSymbolTable = NULL;
FLOAT_HN **StartupFloatTable = NULL;
INTEGER_HN **StartupIntegerTable = NULL;
BITMAP_HN **StartupBitMapTable = NULL;
FUZZY_VALUE_HN **StartupFuzzyValueTable = NULL;
}  // namespace

SYMBOL_HN **GetSymbolTable(void) { return SymbolTable; }
void SetSymbolTable(SYMBOL_HN **table) { ReplaceTable(SymbolTable, StartupSymbolTable, table); }
FLOAT_HN **GetFloatTable(void) { return FloatTable; }
void SetFloatTable(FLOAT_HN **table) { ReplaceTable(FloatTable, StartupFloatTable, table); }
INTEGER_HN **GetIntegerTable(void) { return IntegerTable; }
void SetIntegerTable(INTEGER_HN **table) { ReplaceTable(IntegerTable, StartupIntegerTable, table); }
BITMAP_HN **GetBitMapTable(void) { return BitMapTable; }
void SetBitMapTable(BITMAP_HN **table) { ReplaceTable(BitMapTable, StartupBitMapTable, table); }
FUZZY_VALUE_HN **GetFuzzyValueTable(void) { return FuzzyValueTable; }
void SetFuzzyValueTable(FUZZY_VALUE_HN **table)
{
  ReplaceTable(FuzzyValueTable, StartupFuzzyValueTable, table);
}

void RefreshSpecialSymbols(void)
{
  VORLATrueSymbol = FindSymbol("TRUE");
  VORLAFalseSymbol = FindSymbol("FALSE");
  PositiveInfinity = FindSymbol("+oo");
  NegativeInfinity = FindSymbol("-oo");
  Zero = FindLong(0);
}

/* ---------------------------------------------------- symbol matching */

SYMBOL_HN *GetNextSymbolMatch(const char *searchString, size_t searchLength,
                              SYMBOL_HN *prevSymbol, int anywhere,
                              size_t *commonPrefixLength)
{
  if (anywhere && (commonPrefixLength != NULL)) *commonPrefixLength = 0;

  size_t bucket;
  SYMBOL_HN *walk;
  if (prevSymbol == NULL) {
    bucket = 0;
    walk = SymbolTable[0];
  } else {
    bucket = prevSymbol->bucket;
    walk = prevSymbol->next;
  }

  for (;;) {
    while (walk == NULL) {
      if (++bucket >= SYMBOL_HASH_SIZE) return NULL;
      walk = SymbolTable[bucket];
    }
    if ((walk->contents[0] != '(') && !walk->markedEphemeral) {
      if (anywhere) {
        if (OccursIn(walk->contents, searchString, searchLength)) return walk;
      } else {
        const char *against = (prevSymbol != NULL) ? prevSymbol->contents : searchString;
        size_t shared = CommonPrefix(against, walk->contents);
        if (shared >= searchLength) {
          if (commonPrefixLength != NULL) {
            if (prevSymbol == NULL)
              *commonPrefixLength = strlen(walk->contents);
            else if (shared < *commonPrefixLength)
              *commonPrefixLength = shared;
          }
          return walk;
        }
      }
    }
    walk = walk->next;
  }
}

struct symbolMatch *FindSymbolMatches(const char *searchString, size_t *numberOfMatches,
                                      size_t *commonPrefixLength)
{
  struct symbolMatch *list = NULL;
  size_t searchLength = strlen(searchString);
  size_t prefix = 0;
  *numberOfMatches = 0;
  for (SYMBOL_HN *match = GetNextSymbolMatch(searchString, searchLength, NULL, FALSE, &prefix);
       match != NULL;
       match = GetNextSymbolMatch(searchString, searchLength, match, FALSE, &prefix)) {
    struct symbolMatch *entry = get_struct(symbolMatch);
    entry->match = match;
    entry->next = list;
    list = entry;
    (*numberOfMatches)++;
  }
  if (commonPrefixLength != NULL) *commonPrefixLength = prefix;
  return list;
}

void ReturnSymbolMatches(struct symbolMatch *listOfMatches)
{
  while (listOfMatches != NULL) {
    struct symbolMatch *next = listOfMatches->next;
    rtn_struct(symbolMatch, listOfMatches);
    listOfMatches = next;
  }
}

void ClearBitString(void *bitString, size_t length)
{
  memset(bitString, 0, length);
}

/* ------------------------------------------------- numbering for images */

void SetAtomicValueIndices(int setAll)
{
  NumberTable(SymbolTable, SYMBOL_HASH_SIZE, setAll);
  NumberTable(FloatTable, FLOAT_HASH_SIZE, setAll);
  NumberTable(IntegerTable, INTEGER_HASH_SIZE, setAll);
  NumberTable(BitMapTable, BITMAP_HASH_SIZE, setAll);
  NumberTable(FuzzyValueTable, FUZZY_VALUE_HASH_SIZE, setAll);
}

void RestoreAtomicValueBuckets(void)
{
  RestoreBuckets(SymbolTable, SYMBOL_HASH_SIZE);
  RestoreBuckets(FloatTable, FLOAT_HASH_SIZE);
  RestoreBuckets(IntegerTable, INTEGER_HASH_SIZE);
  RestoreBuckets(BitMapTable, BITMAP_HASH_SIZE);
  RestoreBuckets(FuzzyValueTable, FUZZY_VALUE_HASH_SIZE);
}
