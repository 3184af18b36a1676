/*
 * symbol.cpp: the five atom tables (symbols, floats, integers, bitmaps and
 * fuzzy values), their ephemeral lists and their collection, the hash
 * functions, symbol matching for completion, and the numbering of atoms for
 * knowledge-base images. Each table starts as an array of chains of its
 * kind's fixed size, keyed by the kind's own hash, new records at the end of
 * their chain so that older records are found first. Once the records of a
 * kind outnumber the slots, the table doubles and rehashes with a
 * full-width hash; every record keeps its bucket in the fixed-size table,
 * and walks order the records by that bucket and their age, so that they
 * see what a table of the fixed size would hold.
 */
#include "symbol.h"

#include <string.h>

#include <algorithm>
#include <vector>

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

/* One atom table: its slots, their number, the kind's fixed bucket count,
   the records it holds, the serial the next record gets, and the walk order
   last computed. owned is false for slots an image installed (static data
   of the program). */
template <typename Node>
struct AtomTable {
  Node **slots = NULL;
  size_t size = 0;
  size_t fixedSize = 0;
  size_t count = 0;
  unsigned long nextSerial = 0;
  bool owned = false;
  bool orderValid = false;
  std::vector<Node *> order;
  bool Grown() const { return size != fixedSize; }
};

AtomTable<SYMBOL_HN> Symbols;
AtomTable<FLOAT_HN> Floats;
AtomTable<INTEGER_HN> Integers;
AtomTable<BITMAP_HN> BitMaps;
AtomTable<FUZZY_VALUE_HN> FuzzyValues;
bool ImageTables = false;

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
    VORLASystemFault("SYMBOL", 10, 5);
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

/* Full-width hashes of the growing tables: FNV-1a over bytes, and a
   64-bit finaliser, so that the slots of a large table fill evenly
   whatever the kind's fixed hash does with texts that differ only in the
   order of their characters. */
inline uint64_t Mix64(uint64_t h)
{
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

inline uint64_t BytesWide(const void *data, size_t length)
{
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < length; i++) h = (h ^ bytes[i]) * 0x100000001b3ULL;
  return Mix64(h);
}

inline uint64_t DoubleBits(double number)
{
  uint64_t bits;
  memcpy(&bits, &number, sizeof(bits));
  return bits;
}

uint64_t FuzzyWide(const struct fuzzy_value *fv)
{
  const char *name = (fv->name != NULL) ? fv->name : "";
  uint64_t h = BytesWide(name, strlen(name));
  for (int i = 0; i < fv->n; i++) h = Mix64(h ^ DoubleBits(fv->x[i])) + DoubleBits(fv->y[i]);
  return Mix64(h);
}

inline uint64_t WideOf(const SYMBOL_HN *n) { return BytesWide(n->contents, strlen(n->contents)); }
inline uint64_t WideOf(const FLOAT_HN *n) { return Mix64(DoubleBits(n->contents)); }
inline uint64_t WideOf(const INTEGER_HN *n) { return Mix64((uint64_t) (int64_t) n->contents); }
inline uint64_t WideOf(const BITMAP_HN *n) { return BytesWide(n->contents, n->size); }
inline uint64_t WideOf(const FUZZY_VALUE_HN *n) { return FuzzyWide(n->contents); }

/* A range of any size from a full-width hash, by its high bits. */
inline size_t Reduce(uint64_t hash, size_t range)
{
  return (size_t) (((unsigned __int128) hash * range) >> 64);
}

/* The slot of a record: its fixed bucket while the table keeps its fixed
   size, else the slot its full-width hash gives. */
template <typename Node>
inline size_t SlotOf(const AtomTable<Node> &table, const Node *node)
{
  return table.Grown() ? Reduce(WideOf(node), table.size) : node->bucket;
}

template <typename Node>
inline size_t SlotFor(const AtomTable<Node> &table, size_t bucket, uint64_t wide)
{
  return table.Grown() ? Reduce(wide, table.size) : bucket;
}

template <typename Node>
void InvalidateOrder(AtomTable<Node> &table)
{
  if (!table.orderValid) return;
  table.orderValid = false;
  std::vector<Node *>().swap(table.order);
}

template <typename Node>
Node **MakeTable(size_t size)
{
  Node **table = static_cast<Node **>(gm2(sizeof(Node *) * size));
  for (size_t i = 0; i < size; i++) table[i] = NULL;
  return table;
}

/* Doubles the slots and rehashes every record by its full-width hash. The
   order within a slot does not matter once the table has grown: walks sort. */
template <typename Node>
void GrowTable(AtomTable<Node> &table)
{
  size_t size = table.size * 2;
  Node **slots = MakeTable<Node>(size);
  for (size_t i = 0; i < table.size; i++) {
    Node *node = table.slots[i];
    while (node != NULL) {
      Node *next = node->next;
      size_t slot = Reduce(WideOf(node), size);
      node->next = slots[slot];
      slots[slot] = node;
      node = next;
    }
  }
  if (table.owned) rm(table.slots, sizeof(Node *) * table.size);
  table.slots = slots;
  table.size = size;
  table.owned = true;
}

/* Shared tail of interning: the new record is linked at the end of the
   chain that was searched, made ephemeral and stamped with the current
   depth; the table grows once its records outnumber its slots. */
template <typename Node>
void LinkNewAtom(AtomTable<Node> &table, Node *node, size_t bucket, size_t slot,
                 struct ephemeralLink **list, unsigned long charge, Node *last)
{
  node->next = NULL;
  node->count = 0;
  node->markedEphemeral = FALSE;
  node->bucket = (unsigned int) bucket;
  node->atomIndex = 0;
  node->serial = table.nextSerial++;
  if (last == NULL)
    table.slots[slot] = node;
  else
    last->next = node;
  table.count++;
  InvalidateOrder(table);
  AddEphemeralAtom(node, list, charge);
  node->depth = (short) CurrentEvaluationDepth;
  if (table.count > table.size) GrowTable(table);
}

/* The records of a table by fixed bucket, then by age. A table of its
   fixed size holds them in that order already. */
template <typename Node>
Node **Ordered(AtomTable<Node> &table, size_t *count)
{
  if (!table.orderValid) {
    table.order.clear();
    table.order.reserve(table.count);
    for (size_t i = 0; i < table.size; i++) {
      for (Node *node = table.slots[i]; node != NULL; node = node->next) table.order.push_back(node);
    }
    if (table.Grown()) {
      std::sort(table.order.begin(), table.order.end(), [](const Node *a, const Node *b) {
        return (a->bucket != b->bucket) ? (a->bucket < b->bucket) : (a->serial < b->serial);
      });
    }
    table.orderValid = true;
  }
  *count = table.order.size();
  return table.order.data();
}

/* A table an image installs: chains of the fixed size, already in walk
   order, whose records get their serials here. */
template <typename Node>
void AdoptTable(AtomTable<Node> &table, Node **slots)
{
  table.slots = slots;
  table.size = table.fixedSize;
  table.owned = false;
  table.count = 0;
  table.nextSerial = 0;
  for (size_t i = 0; i < table.size; i++) {
    for (Node *node = slots[i]; node != NULL; node = node->next) {
      node->serial = table.nextSerial++;
      table.count++;
    }
  }
  InvalidateOrder(table);
}

template <typename Node>
void StartTable(AtomTable<Node> &table, size_t fixedSize)
{
  table.fixedSize = fixedSize;
  table.size = fixedSize;
  table.slots = MakeTable<Node>(fixedSize);
  table.owned = true;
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
    VORLASystemFault(unitWord, negativeError, 5);
    return;
  }
  if (node->count == 0) {
    VORLASystemFault(unitWord, zeroError, 5);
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

/* A symbol's text lives in the same block as its record, just after it. */
inline size_t SymbolBlockSize(size_t length) { return sizeof(SYMBOL_HN) + length + 1; }

void FreeAtom(SYMBOL_HN *node)
{
  VorlaPoolReturn(node, SymbolBlockSize(strlen(node->contents)));
}
void FreeAtom(FLOAT_HN *node) { VorlaPoolReturn(node, sizeof(*node)); }
void FreeAtom(INTEGER_HN *node) { VorlaPoolReturn(node, sizeof(*node)); }
void FreeAtom(BITMAP_HN *node)
{
  rm(node->contents, BitMapBlockSize(node->size));
  VorlaPoolReturn(node, sizeof(*node));
}
void FreeAtom(FUZZY_VALUE_HN *node)
{
  rtnFuzzyValue(node->contents);
  VorlaPoolReturn(node, sizeof(*node));
}

/* Entries that cannot go yet (nothing holds the atom, but the evaluation
   that made it has not returned) wait aside, one chain per depth, so that
   a long evaluation that keeps making atoms does not walk them at every
   collection. Once evaluation is shallower than their depth they join the
   list again; such an entry then either goes or is dropped, so that each
   waits aside at most once. */
struct ParkedEntries {
  struct ephemeralLink *head = NULL;
  struct ephemeralLink *tail = NULL;
};

void Unpark(struct ephemeralLink **list, std::vector<ParkedEntries> &parked)
{
  while (!parked.empty() && ((long) parked.size() - 1 > (long) CurrentEvaluationDepth)) {
    ParkedEntries entries = parked.back();
    parked.pop_back();
    if (entries.head == NULL) continue;
    entries.tail->next = *list;
    *list = entries.head;
  }
}

void Park(struct ephemeralLink *link, int depth, std::vector<ParkedEntries> &parked)
{
  if (parked.size() <= (size_t) depth) parked.resize((size_t) depth + 1);
  ParkedEntries &entries = parked[(size_t) depth];
  link->next = entries.head;
  if (entries.head == NULL) entries.tail = link;
  entries.head = link;
}

template <typename Node>
void CollectList(struct ephemeralLink **list, std::vector<ParkedEntries> &parked,
                 AtomTable<Node> &table, unsigned long charge)
{
  Unpark(list, parked);
  struct ephemeralLink *previous = NULL;
  struct ephemeralLink *link = *list;
  while (link != NULL) {
    struct ephemeralLink *next = link->next;
    Node *node = reinterpret_cast<Node *>(link->atom);
    bool drop = false;
    if ((node->count == 0) && (node->depth > CurrentEvaluationDepth)) {
      size_t slot = SlotOf(table, node);
      Node *before = NULL;
      Node *walk = table.slots[slot];
      while ((walk != NULL) && (walk != node)) {
        before = walk;
        walk = walk->next;
      }
      if (walk == NULL) {
        VORLASystemFault("SYMBOL", 9, 5);
        return;
      }
      if (before == NULL)
        table.slots[slot] = node->next;
      else
        before->next = node->next;
      table.count--;
      InvalidateOrder(table);
      FreeAtom(node);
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
    } else if (node->depth >= 0) {
      if (previous == NULL)
        *list = next;
      else
        previous->next = next;
      Park(link, node->depth, parked);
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
void NumberTable(AtomTable<Node> &table, int setAll)
{
  size_t count;
  Node **order = Ordered(table, &count);
  unsigned long counter = 0;
  for (size_t i = 0; i < count; i++) {
    if (setAll || Needed(order[i])) order[i]->atomIndex = counter++;
  }
}

size_t FixedBucket(const SYMBOL_HN *n) { return HashSymbol(n->contents, SYMBOL_HASH_SIZE); }
size_t FixedBucket(const FLOAT_HN *n) { return HashFloat(n->contents, FLOAT_HASH_SIZE); }
size_t FixedBucket(const INTEGER_HN *n) { return HashInteger(n->contents, INTEGER_HASH_SIZE); }
size_t FixedBucket(const BITMAP_HN *n) { return HashBitMap(n->contents, n->size, BITMAP_HASH_SIZE); }
size_t FixedBucket(const FUZZY_VALUE_HN *n)
{
  return HashFuzzyValue(n->contents, FUZZY_VALUE_HASH_SIZE);
}

/* Every record's bucket from its contents again. */
template <typename Node>
void RestoreBuckets(AtomTable<Node> &table)
{
  size_t count;
  Node **order = Ordered(table, &count);
  for (size_t i = 0; i < count; i++) order[i]->bucket = (unsigned int) FixedBucket(order[i]);
  InvalidateOrder(table);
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
  if (Symbols.slots != NULL) return;
  StartTable(Symbols, SYMBOL_HASH_SIZE);
  StartTable(Floats, FLOAT_HASH_SIZE);
  StartTable(Integers, INTEGER_HASH_SIZE);
  StartTable(BitMaps, BITMAP_HASH_SIZE);
  StartTable(FuzzyValues, FUZZY_VALUE_HASH_SIZE);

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

namespace {

/* The record equal to a value, and the chain that holds or would hold it:
   slot and the last record of that chain. equal tells the record. */
template <typename Node, typename Equal>
Node *Search(AtomTable<Node> &table, size_t slot, Equal equal, Node **last)
{
  *last = NULL;
  for (Node *walk = table.slots[slot]; walk != NULL; walk = walk->next) {
    if (equal(walk)) return walk;
    *last = walk;
  }
  return NULL;
}

inline uint64_t TextWide(const char *text, size_t length) { return BytesWide(text, length); }
inline uint64_t IntegerWide(VORLA_INT number) { return Mix64((uint64_t) (int64_t) number); }

}  // namespace

SYMBOL_HN *AddSymbol(const char *str)
{
  if (str == NULL) {
    VORLASystemFault("SYMBOL", 1, 5);
    return NULL;
  }
  size_t length = strlen(str);
  size_t bucket = (size_t) (SymbolTally(str, length) % (uint32_t) SYMBOL_HASH_SIZE);
  size_t slot = Symbols.Grown() ? Reduce(TextWide(str, length), Symbols.size) : bucket;
  SYMBOL_HN *last;
  SYMBOL_HN *found = Search(Symbols, slot, [&](SYMBOL_HN *w) { return strcmp(str, w->contents) == 0; }, &last);
  if (found != NULL) return found;
  SYMBOL_HN *node = static_cast<SYMBOL_HN *>(VorlaPoolGet(SymbolBlockSize(length)));
  memset(node, 0, sizeof(*node));
  node->contents = reinterpret_cast<char *>(node + 1);
  memcpy(node->contents, str, length + 1);
  LinkNewAtom(Symbols, node, bucket, slot, &EphemeralSymbolList, SymbolCharge, last);
  return node;
}

SYMBOL_HN *FindSymbol(const char *str)
{
  if (str == NULL) return NULL;
  size_t length = strlen(str);
  size_t slot = Symbols.Grown() ? Reduce(TextWide(str, length), Symbols.size)
                                : (size_t) (SymbolTally(str, length) % (uint32_t) SYMBOL_HASH_SIZE);
  SYMBOL_HN *last;
  return Search(Symbols, slot, [&](SYMBOL_HN *w) { return strcmp(str, w->contents) == 0; }, &last);
}

FLOAT_HN *AddDouble(double number)
{
  size_t bucket = HashFloat(number, FLOAT_HASH_SIZE);
  size_t slot = SlotFor(Floats, bucket, Mix64(DoubleBits(number)));
  FLOAT_HN *last;
  FLOAT_HN *found = Search(Floats, slot, [&](FLOAT_HN *w) { return number == w->contents; }, &last);
  if (found != NULL) return found;
  FLOAT_HN *node = get_struct(floatHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = number;
  LinkNewAtom(Floats, node, bucket, slot, &EphemeralFloatList, FloatCharge, last);
  return node;
}

INTEGER_HN *AddLong(VORLA_INT number)
{
  size_t bucket = IntegerBucket(number);
  size_t slot = Integers.Grown() ? Reduce(IntegerWide(number), Integers.size) : bucket;
  INTEGER_HN *last;
  INTEGER_HN *found = Search(Integers, slot, [&](INTEGER_HN *w) { return number == w->contents; }, &last);
  if (found != NULL) return found;
  INTEGER_HN *node = get_struct(integerHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = number;
  LinkNewAtom(Integers, node, bucket, slot, &EphemeralIntegerList, IntegerCharge, last);
  return node;
}

INTEGER_HN *FindLong(VORLA_INT number)
{
  size_t slot = Integers.Grown() ? Reduce(IntegerWide(number), Integers.size) : IntegerBucket(number);
  INTEGER_HN *last;
  return Search(Integers, slot, [&](INTEGER_HN *w) { return number == w->contents; }, &last);
}

BITMAP_HN *AddBitMap(const void *theBitMap, unsigned size)
{
  if (theBitMap == NULL) {
    VORLASystemFault("SYMBOL", 2, 5);
    return NULL;
  }
  const char *bytes = static_cast<const char *>(theBitMap);
  size_t bucket = HashBitMap(bytes, size, BITMAP_HASH_SIZE);
  size_t slot = BitMaps.Grown() ? Reduce(BytesWide(bytes, size), BitMaps.size) : bucket;
  BITMAP_HN *last;
  BITMAP_HN *found = Search(
      BitMaps, slot,
      [&](BITMAP_HN *w) { return (w->size == size) && (memcmp(bytes, w->contents, size) == 0); }, &last);
  if (found != NULL) return found;
  BITMAP_HN *node = get_struct(bitMapHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = static_cast<char *>(gm2(BitMapBlockSize(size)));
  memcpy(node->contents, bytes, size);
  node->size = (unsigned short) size;
  LinkNewAtom(BitMaps, node, bucket, slot, &EphemeralBitMapList, BitMapCharge, last);
  return node;
}

FUZZY_VALUE_HN *AddFuzzyValue(struct fuzzy_value *fv)
{
  if (fv == NULL) {
    VORLASystemFault("FUZZY VALUE", 901, 5);
    return NULL;
  }
  size_t bucket = HashFuzzyValue(fv, FUZZY_VALUE_HASH_SIZE);
  size_t slot = FuzzyValues.Grown() ? Reduce(FuzzyWide(fv), FuzzyValues.size) : bucket;
  FUZZY_VALUE_HN *last;
  FUZZY_VALUE_HN *found = Search(
      FuzzyValues, slot, [&](FUZZY_VALUE_HN *w) { return FuzzyValuesShareable(fv, w->contents); }, &last);
  if (found != NULL) return found;
  FUZZY_VALUE_HN *node = get_struct(fuzzyValueHashNode);
  memset(node, 0, sizeof(*node));
  node->contents = CopyFuzzyValue(fv);
  LinkNewAtom(FuzzyValues, node, bucket, slot, &EphemeralFuzzyValueList, FuzzyValueCharge, last);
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
  /* Never destroyed, so that the waiting entries stay reachable to the
     end of the program, as the lists' own entries do. */
  static std::vector<ParkedEntries> *parked = new std::vector<ParkedEntries>[5];
  CollectList(&EphemeralSymbolList, parked[0], Symbols, SymbolCharge);
  CollectList(&EphemeralFloatList, parked[1], Floats, FloatCharge);
  CollectList(&EphemeralIntegerList, parked[2], Integers, IntegerCharge);
  CollectList(&EphemeralBitMapList, parked[3], BitMaps, BitMapCharge);
  CollectList(&EphemeralFuzzyValueList, parked[4], FuzzyValues, FuzzyValueCharge);
}

/* -------------------------------------------------------------- tables */

/* A table an image installs replaces the one made at start-up, whose slots
   stay allocated and reachable: records made before the image (the
   function records' names, pinned keywords) still point at its atoms. The
   installed chains are the image's static data; the table grows from them
   into slots of its own when more atoms come. */
namespace {
template <typename Node>
void ReplaceTable(AtomTable<Node> &table, Node **&startup, Node **slots)
{
  if (startup == NULL) startup = table.slots;
  AdoptTable(table, slots);
  ImageTables = true;
}
SYMBOL_HN **StartupSymbolTable = NULL;
FLOAT_HN **StartupFloatTable = NULL;
INTEGER_HN **StartupIntegerTable = NULL;
BITMAP_HN **StartupBitMapTable = NULL;
FUZZY_VALUE_HN **StartupFuzzyValueTable = NULL;
}  // namespace

SYMBOL_HN **GetSymbolTable(void) { return Symbols.slots; }
void SetSymbolTable(SYMBOL_HN **table) { ReplaceTable(Symbols, StartupSymbolTable, table); }
FLOAT_HN **GetFloatTable(void) { return Floats.slots; }
void SetFloatTable(FLOAT_HN **table) { ReplaceTable(Floats, StartupFloatTable, table); }
INTEGER_HN **GetIntegerTable(void) { return Integers.slots; }
void SetIntegerTable(INTEGER_HN **table) { ReplaceTable(Integers, StartupIntegerTable, table); }
BITMAP_HN **GetBitMapTable(void) { return BitMaps.slots; }
void SetBitMapTable(BITMAP_HN **table) { ReplaceTable(BitMaps, StartupBitMapTable, table); }
FUZZY_VALUE_HN **GetFuzzyValueTable(void) { return FuzzyValues.slots; }
void SetFuzzyValueTable(FUZZY_VALUE_HN **table)
{
  ReplaceTable(FuzzyValues, StartupFuzzyValueTable, table);
}

int ImageAtomTablesInstalled(void) { return ImageTables ? TRUE : FALSE; }

SYMBOL_HN **SymbolsInTableOrder(size_t *count) { return Ordered(Symbols, count); }
FLOAT_HN **FloatsInTableOrder(size_t *count) { return Ordered(Floats, count); }
INTEGER_HN **IntegersInTableOrder(size_t *count) { return Ordered(Integers, count); }
BITMAP_HN **BitMapsInTableOrder(size_t *count) { return Ordered(BitMaps, count); }
FUZZY_VALUE_HN **FuzzyValuesInTableOrder(size_t *count) { return Ordered(FuzzyValues, count); }

size_t SymbolWideHash(SYMBOL_HN *symbol) { return (size_t) WideOf(symbol); }
size_t HashWide(size_t hash, size_t range) { return Reduce(hash, range); }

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

  size_t count;
  SYMBOL_HN **order = Ordered(Symbols, &count);
  size_t i = 0;
  if (prevSymbol != NULL) {
    i = (size_t) (std::lower_bound(order, order + count, prevSymbol,
                                   [](const SYMBOL_HN *a, const SYMBOL_HN *b) {
                                     return (a->bucket != b->bucket) ? (a->bucket < b->bucket)
                                                                     : (a->serial < b->serial);
                                   }) -
                  order);
    if ((i < count) && (order[i] == prevSymbol)) i++;
  }

  for (; i < count; i++) {
    SYMBOL_HN *walk = order[i];
    if ((walk->contents[0] == '(') || walk->markedEphemeral) continue;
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
  return NULL;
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
  NumberTable(Symbols, setAll);
  NumberTable(Floats, setAll);
  NumberTable(Integers, setAll);
  NumberTable(BitMaps, setAll);
  NumberTable(FuzzyValues, setAll);
}

void RestoreAtomicValueBuckets(void)
{
  RestoreBuckets(Symbols);
  RestoreBuckets(Floats);
  RestoreBuckets(Integers);
  RestoreBuckets(BitMaps);
  RestoreBuckets(FuzzyValues);
}
