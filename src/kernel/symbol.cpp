/*
 * symbol.cpp: the five atom tables (symbols, floats, integers, bitmaps and
 * fuzzy values), their ephemeral lists and their collection, the hash
 * functions, symbol matching for completion, and the numbering of atoms for
 * knowledge-base images. Each table starts as an array of chains of its
 * kind's fixed size, keyed by the kind's own hash, new records at the end of
 * their chain so that older records are found first. Once the records of a
 * kind outnumber the slots, the table doubles and rehashes with a
 * full-width hash into an open array of cells (linear probing), each cell
 * the record's address with sixteen bits of its hash above it, so that a
 * value that is not there costs one cache miss and one that is there
 * usually two; where addresses do not leave those bits free, the grown
 * table keeps chains. Every record keeps its bucket in the fixed-size
 * table, and walks order the records by that bucket and their age, so that
 * they see what a table of the fixed size would hold.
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

/* The leak checker cannot see a record through a tagged cell, and a pinned
   atom has no other holder: under the sanitizer every cell array has a
   shadow of plain addresses. */
#if defined(__SANITIZE_ADDRESS__)
#define VORLA_ATOM_CELL_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VORLA_ATOM_CELL_SHADOW 1
#endif
#endif
#ifndef VORLA_ATOM_CELL_SHADOW
#define VORLA_ATOM_CELL_SHADOW 0
#endif

void *VORLATrueSymbol = NULL;
void *VORLAFalseSymbol = NULL;
void *PositiveInfinity = NULL;
void *NegativeInfinity = NULL;
void *Zero = NULL;

unsigned long EphemeralItemCount = 0;
unsigned long EphemeralItemSize = 0;

namespace {

/* One atom table. In chain form, slots holds size chains (the fixed-size
   table, or a grown one where cells cannot be used); in open form,
   open.cells holds size cells and slots is NULL. fixedSize is the kind's
   fixed bucket count, count the records held, tombstones the cells of collected records
   not yet reused, nextSerial the serial the next record gets, and order the
   walk order last computed. owned is false for slots an image installed
   (static data of the program); chainsOnly is set once a record's address
   did not fit beside a tag, for good. */
/* The arrays of a table in open form; a shadow of plain addresses beside
   the cells where the leak checker runs. */
struct CellArrays {
  uint64_t *cells = NULL;
#if VORLA_ATOM_CELL_SHADOW
  uint64_t *shadow = NULL;
#endif
};

template <typename Node>
struct AtomTable {
  Node **slots = NULL;
  CellArrays open;
  size_t size = 0;
  size_t fixedSize = 0;
  size_t count = 0;
  size_t tombstones = 0;
  unsigned long nextSerial = 0;
  bool owned = false;
  bool chainsOnly = false;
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

/* Every full-width hash a grown table uses passes through this mask; tests
   narrow it to make records collide (all bits but the tag's: equal tags;
   none: one home for every record). */
uint64_t TableHashMask = ~(uint64_t) 0;

/* Whether tables that grow go into open form; tests clear it to exercise
   grown chains. */
bool OpenTablesWanted = true;

template <typename Node>
inline uint64_t TableHash(const Node *node)
{
  return WideOf(node) & TableHashMask;
}

/* ------------------------------------------------------ open form */

/* A cell is empty (0), a tombstone (1: the record that sat there was
   collected and a probe must go on past it) or a record's address in its
   low 48 bits with the low 16 bits of the record's hash above them. The
   home cell comes from the high bits of the hash, so the tag tells apart
   records that share a run of cells. */
constexpr uint64_t EmptyCell = 0;
constexpr uint64_t Tombstone = 1;
constexpr int TagShift = 48;
constexpr uint64_t AddressMask = ((uint64_t) 1 << TagShift) - 1;

inline bool AddressFits(const void *node)
{
  return ((uint64_t) (uintptr_t) node & ~AddressMask) == 0;
}

inline uint64_t TagOf(uint64_t hash) { return hash << TagShift; }

inline uint64_t CellOf(const void *node, uint64_t hash)
{
  return TagOf(hash) | (uint64_t) (uintptr_t) node;
}

template <typename Node>
inline Node *RecordOf(uint64_t cell)
{
  return reinterpret_cast<Node *>((uintptr_t) (cell & AddressMask));
}

inline bool LiveCell(uint64_t cell) { return cell > Tombstone; }

inline size_t NextCell(size_t i, size_t size) { return (i + 1 == size) ? 0 : i + 1; }

/* An open table is rebuilt once live and tombstoned cells fill seven
   eighths of it, doubling if the live records alone fill more than seven
   sixteenths, so that after a rebuild more than half the cells are free. */
inline size_t CellLimit(size_t size) { return size - size / 8; }

CellArrays MakeCells(size_t size)
{
  CellArrays arrays;
  arrays.cells = static_cast<uint64_t *>(gm2(sizeof(uint64_t) * size));
  memset(arrays.cells, 0, sizeof(uint64_t) * size);
#if VORLA_ATOM_CELL_SHADOW
  arrays.shadow = static_cast<uint64_t *>(gm2(sizeof(uint64_t) * size));
  memset(arrays.shadow, 0, sizeof(uint64_t) * size);
#endif
  return arrays;
}

void FreeCells(const CellArrays &arrays, size_t size)
{
  rm(arrays.cells, sizeof(uint64_t) * size);
#if VORLA_ATOM_CELL_SHADOW
  rm(arrays.shadow, sizeof(uint64_t) * size);
#endif
}

inline void SetCell(const CellArrays &arrays, size_t i, uint64_t cell)
{
  arrays.cells[i] = cell;
#if VORLA_ATOM_CELL_SHADOW
  arrays.shadow[i] = LiveCell(cell) ? (cell & AddressMask) : 0;
#endif
}

/* Places a record in a table that is being filled and holds no tombstones:
   the first empty cell from its home on. */
inline void PlaceCell(const CellArrays &arrays, size_t size, const void *node, uint64_t hash)
{
  size_t i = Reduce(hash, size);
  while (arrays.cells[i] != EmptyCell) i = NextCell(i, size);
  SetCell(arrays, i, CellOf(node, hash));
}

/* Warms the parts of a record its hash reads. */
template <typename Node>
inline void PrefetchRecord(const Node *node)
{
  __builtin_prefetch(node);
}
/* A symbol's text usually follows its record in the same block. */
inline void PrefetchRecord(const SYMBOL_HN *node)
{
  __builtin_prefetch(node);
  __builtin_prefetch(node + 1);
}

/* Moves the live records of an open table into cells of another size. Each
   record must be read for its hash, and the records lie anywhere in
   memory: they are fetched some steps ahead of being hashed, and their new
   home cells some steps ahead of being filled, so that the misses overlap
   instead of following one another. */
template <typename Node>
void MoveCells(const AtomTable<Node> &table, const CellArrays &into, size_t size)
{
  /* The n-th live record is fetched at step n, hashed at step n + Ahead
     and placed at step n + 2 * Ahead; the three use one ring position. */
  constexpr size_t Ahead = 16;
  Node *fetched[Ahead];
  Node *hashedNode[Ahead];
  uint64_t hashedHash[Ahead];
  size_t taken = 0;
  for (size_t i = 0; i < table.size; i++) {
    uint64_t cell = table.open.cells[i];
    if (!LiveCell(cell)) continue;
    size_t k = taken % Ahead;
    if (taken >= 2 * Ahead) PlaceCell(into, size, hashedNode[k], hashedHash[k]);
    if (taken >= Ahead) {
      uint64_t hash = TableHash(fetched[k]);
      __builtin_prefetch(into.cells + Reduce(hash, size), 1);
      hashedNode[k] = fetched[k];
      hashedHash[k] = hash;
    }
    fetched[k] = RecordOf<Node>(cell);
    PrefetchRecord(fetched[k]);
    taken++;
  }
  size_t unhashed = (taken > Ahead) ? taken - Ahead : 0;
  size_t unplaced = (taken > 2 * Ahead) ? taken - 2 * Ahead : 0;
  for (size_t n = unplaced; n < unhashed; n++)
    PlaceCell(into, size, hashedNode[n % Ahead], hashedHash[n % Ahead]);
  for (size_t n = unhashed; n < taken; n++) {
    Node *node = fetched[n % Ahead];
    PlaceCell(into, size, node, TableHash(node));
  }
}

/* ------------------------------------------------------ either form */

template <typename Node, typename Visit>
void ForEachRecord(const AtomTable<Node> &table, Visit visit)
{
  if (table.open.cells != NULL) {
    for (size_t i = 0; i < table.size; i++) {
      if (LiveCell(table.open.cells[i])) visit(RecordOf<Node>(table.open.cells[i]));
    }
    return;
  }
  for (size_t i = 0; i < table.size; i++) {
    for (Node *node = table.slots[i]; node != NULL;) {
      Node *next = node->next;
      visit(node);
      node = next;
    }
  }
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

template <typename Node>
void ReleaseForm(AtomTable<Node> &table)
{
  if (table.open.cells != NULL) FreeCells(table.open, table.size);
  if ((table.slots != NULL) && table.owned) rm(table.slots, sizeof(Node *) * table.size);
  table.open = CellArrays();
  table.slots = NULL;
}

/* Rehashes every record by its full-width hash into a grown table of the
   given size: open form where wanted and every address leaves room for a
   tag, else chains. The order within a chain does not matter once the
   table has grown: walks sort. */
template <typename Node>
void Rebuild(AtomTable<Node> &table, size_t size)
{
  bool intoCells = OpenTablesWanted && !table.chainsOnly;
  if (intoCells && (table.open.cells == NULL)) {
    ForEachRecord(table, [&](Node *node) {
      if (!AddressFits(node)) intoCells = false;
    });
    if (!intoCells) table.chainsOnly = true;
  }
  if (intoCells) {
    CellArrays into = MakeCells(size);
    if (table.open.cells != NULL)
      MoveCells(table, into, size);
    else
      ForEachRecord(table, [&](Node *node) {
        node->next = NULL;
        PlaceCell(into, size, node, TableHash(node));
      });
    ReleaseForm(table);
    table.open = into;
  } else {
    Node **slots = MakeTable<Node>(size);
    ForEachRecord(table, [&](Node *node) {
      size_t slot = Reduce(TableHash(node), size);
      node->next = slots[slot];
      slots[slot] = node;
    });
    ReleaseForm(table);
    table.slots = slots;
    table.owned = true;
  }
  table.size = size;
  table.tombstones = 0;
}

/* Where a value was looked for: the chain slot or the cell to fill, the
   last record of the chain searched, and the full-width hash (grown tables
   only). fixed tells that slot is the value's bucket. */
template <typename Node>
struct Place {
  size_t slot = 0;
  Node *last = NULL;
  uint64_t hash = 0;
  bool fixed = false;
};

/* The record equal to a value, or NULL and where it would go. The key
   gives the value's fixed bucket and full-width hash (Bucket, Wide), each
   computed only when the table's form needs it, and tells its record
   (Equal). In open
   form a value that is not there costs its run of cells only: a record is
   read only when its tag matches. A new value reuses the first tombstone
   of its run. */
template <typename Node, typename Key>
inline Node *Lookup(const AtomTable<Node> &table, const Key &key, Place<Node> *place)
{
  if (table.open.cells != NULL) {
    uint64_t hash = key.Wide() & TableHashMask;
    uint64_t tag = TagOf(hash);
    size_t size = table.size;
    size_t i = Reduce(hash, size);
    size_t reuse = SIZE_MAX;
    for (;;) {
      uint64_t cell = table.open.cells[i];
      if (cell == EmptyCell) break;
      if (cell == Tombstone) {
        if (reuse == SIZE_MAX) reuse = i;
      } else if ((cell & ~AddressMask) == tag) {
        Node *node = RecordOf<Node>(cell);
        if (key.Equal(node)) return node;
      }
      i = NextCell(i, size);
    }
    place->hash = hash;
    place->slot = (reuse != SIZE_MAX) ? reuse : i;
    return NULL;
  }
  if (table.Grown()) {
    place->hash = key.Wide() & TableHashMask;
    place->slot = Reduce(place->hash, table.size);
  } else {
    place->slot = key.Bucket();
    place->fixed = true;
  }
  for (Node *walk = table.slots[place->slot]; walk != NULL; walk = walk->next) {
    if (key.Equal(walk)) return walk;
    place->last = walk;
  }
  return NULL;
}

/* Shared tail of interning: the new record goes where the search ended (at
   the end of its chain, or into its cell), is made ephemeral and stamped
   with the current depth; a chain table grows once its records outnumber
   its slots, an open one once its cells pass their limit. */
template <typename Node>
void LinkNewAtom(AtomTable<Node> &table, Node *node, size_t bucket, const Place<Node> &place,
                 struct ephemeralLink **list, unsigned long charge)
{
  node->next = NULL;
  node->count = 0;
  node->markedEphemeral = FALSE;
  node->bucket = (unsigned int) bucket;
  node->atomIndex = 0;
  node->serial = table.nextSerial++;
  if ((table.open.cells != NULL) && !AddressFits(node)) {
    table.chainsOnly = true;
    Rebuild(table, table.size);
    size_t slot = Reduce(place.hash, table.size);
    node->next = table.slots[slot];
    table.slots[slot] = node;
  } else if (table.open.cells != NULL) {
    if (table.open.cells[place.slot] == Tombstone) table.tombstones--;
    SetCell(table.open, place.slot, CellOf(node, place.hash));
  } else if (place.last == NULL) {
    table.slots[place.slot] = node;
  } else {
    place.last->next = node;
  }
  table.count++;
  InvalidateOrder(table);
  AddEphemeralAtom(node, list, charge);
  node->depth = (short) CurrentEvaluationDepth;
  if (table.open.cells != NULL) {
    size_t limit = CellLimit(table.size);
    if (table.count + table.tombstones > limit)
      Rebuild(table, (table.count > limit / 2) ? table.size * 2 : table.size);
  } else if (table.count > table.size) {
    Rebuild(table, table.size * 2);
  }
}

inline size_t PreviousCell(size_t i, size_t size) { return (i == 0) ? size - 1 : i - 1; }

/* Takes a record out of its table; FALSE when it is not there. An open
   cell becomes a tombstone unless the run ends after it; then it and the
   tombstones just before it become empty. */
template <typename Node>
bool RemoveRecord(AtomTable<Node> &table, Node *node)
{
  if (table.open.cells != NULL) {
    uint64_t hash = TableHash(node);
    uint64_t want = CellOf(node, hash);
    size_t size = table.size;
    size_t i = Reduce(hash, size);
    while (table.open.cells[i] != want) {
      if (table.open.cells[i] == EmptyCell) return false;
      i = NextCell(i, size);
    }
    CellArrays arrays = table.open;
    if (table.open.cells[NextCell(i, size)] == EmptyCell) {
      SetCell(arrays, i, EmptyCell);
      for (size_t j = PreviousCell(i, size); table.open.cells[j] == Tombstone; j = PreviousCell(j, size)) {
        SetCell(arrays, j, EmptyCell);
        table.tombstones--;
      }
    } else {
      SetCell(arrays, i, Tombstone);
      table.tombstones++;
    }
  } else {
    size_t slot = table.Grown() ? Reduce(TableHash(node), table.size) : node->bucket;
    Node *before = NULL;
    Node *walk = table.slots[slot];
    while ((walk != NULL) && (walk != node)) {
      before = walk;
      walk = walk->next;
    }
    if (walk == NULL) return false;
    if (before == NULL)
      table.slots[slot] = node->next;
    else
      before->next = node->next;
  }
  table.count--;
  InvalidateOrder(table);
  return true;
}

/* The records of a table by fixed bucket, then by age. A table of its
   fixed size holds them in that order already. */
template <typename Node>
Node **Ordered(AtomTable<Node> &table, size_t *count)
{
  if (!table.orderValid) {
    table.order.clear();
    table.order.reserve(table.count);
    ForEachRecord(table, [&](Node *node) { table.order.push_back(node); });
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
  table.open = CellArrays();
  table.size = table.fixedSize;
  table.owned = false;
  table.count = 0;
  table.tombstones = 0;
  table.nextSerial = 0;
  ForEachRecord(table, [&](Node *node) {
    node->serial = table.nextSerial++;
    table.count++;
  });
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

/* Rebuilds a grown table in the form and with the hash mask now in force;
   chains that go into cells get cells enough to stay under their limit. */
template <typename Node>
void Reform(AtomTable<Node> &table)
{
  if (table.Grown()) {
    size_t size = table.size;
    if (OpenTablesWanted && !table.chainsOnly) {
      while (table.count > CellLimit(size) / 2) size *= 2;
    }
    Rebuild(table, size);
  }
  InvalidateOrder(table);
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

/* Symbols of one character ("(", ")", one-letter names), found without
   hashing: every bracket a parser reads is one. Each entry is the table's
   own record, dropped when the record is freed or the table replaced. */
SYMBOL_HN *SingleCharacterSymbols[256];

void FreeAtom(SYMBOL_HN *node)
{
  if ((node->contents[0] != '\0') && (node->contents[1] == '\0'))
    SingleCharacterSymbols[(unsigned char) node->contents[0]] = NULL;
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
      if (!RemoveRecord(table, node)) {
        VORLASystemFault("SYMBOL", 9, 5);
        return;
      }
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
  if (Symbols.fixedSize != 0) return;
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

/* Interning: the record equal to a value, or a new one the key makes
   (Make: contents only; the rest is filled in on linking). */
template <typename Node, typename Key>
inline Node *Intern(AtomTable<Node> &table, const Key &key, struct ephemeralLink **list,
                    unsigned long charge)
{
  Place<Node> place;
  Node *found = Lookup(table, key, &place);
  if (found != NULL) return found;
  Node *node = key.Make();
  LinkNewAtom(table, node, place.fixed ? place.slot : key.Bucket(), place, list, charge);
  return node;
}

template <typename Node, typename Key>
inline Node *Find(const AtomTable<Node> &table, const Key &key)
{
  Place<Node> place;
  return Lookup(table, key, &place);
}

/* A record of a kind with plain contents, cleared and holding number. */
template <typename Node, typename Contents>
Node *NewPlainRecord(Contents number)
{
  Node *node = static_cast<Node *>(VorlaPoolGet(sizeof(Node)));
  memset(node, 0, sizeof(*node));
  node->contents = number;
  return node;
}

struct SymbolKey {
  const char *text;
  size_t length;
  size_t Bucket() const { return (size_t) (SymbolTally(text, length) % (uint32_t) SYMBOL_HASH_SIZE); }
  uint64_t Wide() const { return BytesWide(text, length); }
  bool Equal(const SYMBOL_HN *w) const { return strcmp(text, w->contents) == 0; }
  SYMBOL_HN *Make() const
  {
    SYMBOL_HN *node = static_cast<SYMBOL_HN *>(VorlaPoolGet(SymbolBlockSize(length)));
    memset(node, 0, sizeof(*node));
    node->contents = reinterpret_cast<char *>(node + 1);
    memcpy(node->contents, text, length + 1);
    return node;
  }
};

/* Two doubles are one atom when their bits are equal, so that 0.0 and -0.0
   stay apart in a grown table as their buckets keep them apart in the
   fixed one; a NaN equals nothing, not even itself. */
struct FloatKey {
  double number;
  uint64_t bits;
  size_t Bucket() const { return HashFloat(number, FLOAT_HASH_SIZE); }
  uint64_t Wide() const { return Mix64(bits); }
  bool Equal(const FLOAT_HN *w) const { return (number == w->contents) && (bits == DoubleBits(w->contents)); }
  FLOAT_HN *Make() const { return NewPlainRecord<FLOAT_HN>(number); }
};

struct IntegerKey {
  VORLA_INT number;
  size_t Bucket() const { return IntegerBucket(number); }
  uint64_t Wide() const { return Mix64((uint64_t) (int64_t) number); }
  bool Equal(const INTEGER_HN *w) const { return number == w->contents; }
  INTEGER_HN *Make() const { return NewPlainRecord<INTEGER_HN>(number); }
};

struct BitMapKey {
  const char *bytes;
  unsigned size;
  size_t Bucket() const { return HashBitMap(bytes, size, BITMAP_HASH_SIZE); }
  uint64_t Wide() const { return BytesWide(bytes, size); }
  bool Equal(const BITMAP_HN *w) const
  {
    return (w->size == size) && (memcmp(bytes, w->contents, size) == 0);
  }
  BITMAP_HN *Make() const
  {
    BITMAP_HN *node = get_struct(bitMapHashNode);
    memset(node, 0, sizeof(*node));
    node->contents = static_cast<char *>(gm2(BitMapBlockSize(size)));
    memcpy(node->contents, bytes, size);
    node->size = (unsigned short) size;
    return node;
  }
};

struct FuzzyValueKey {
  struct fuzzy_value *fv;
  size_t Bucket() const { return HashFuzzyValue(fv, FUZZY_VALUE_HASH_SIZE); }
  uint64_t Wide() const { return FuzzyWide(fv); }
  bool Equal(const FUZZY_VALUE_HN *w) const { return FuzzyValuesShareable(fv, w->contents) != FALSE; }
  FUZZY_VALUE_HN *Make() const { return NewPlainRecord<FUZZY_VALUE_HN>(CopyFuzzyValue(fv)); }
};

}  // namespace

SYMBOL_HN *AddSymbol(const char *str)
{
  if (str == NULL) {
    VORLASystemFault("SYMBOL", 1, 5);
    return NULL;
  }
  if ((str[0] != '\0') && (str[1] == '\0')) {
    SYMBOL_HN *&known = SingleCharacterSymbols[(unsigned char) str[0]];
    if (known == NULL) known = Intern(Symbols, SymbolKey{str, 1}, &EphemeralSymbolList, SymbolCharge);
    return known;
  }
  return Intern(Symbols, SymbolKey{str, strlen(str)}, &EphemeralSymbolList, SymbolCharge);
}

SYMBOL_HN *FindSymbol(const char *str)
{
  if (str == NULL) return NULL;
  return Find(Symbols, SymbolKey{str, strlen(str)});
}

FLOAT_HN *AddDouble(double number)
{
  return Intern(Floats, FloatKey{number, DoubleBits(number)}, &EphemeralFloatList, FloatCharge);
}

INTEGER_HN *AddLong(VORLA_INT number)
{
  return Intern(Integers, IntegerKey{number}, &EphemeralIntegerList, IntegerCharge);
}

INTEGER_HN *FindLong(VORLA_INT number) { return Find(Integers, IntegerKey{number}); }

BITMAP_HN *AddBitMap(const void *theBitMap, unsigned size)
{
  if (theBitMap == NULL) {
    VORLASystemFault("SYMBOL", 2, 5);
    return NULL;
  }
  return Intern(BitMaps, BitMapKey{static_cast<const char *>(theBitMap), size}, &EphemeralBitMapList,
                BitMapCharge);
}

FUZZY_VALUE_HN *AddFuzzyValue(struct fuzzy_value *fv)
{
  if (fv == NULL) {
    VORLASystemFault("FUZZY VALUE", 901, 5);
    return NULL;
  }
  return Intern(FuzzyValues, FuzzyValueKey{fv}, &EphemeralFuzzyValueList, FuzzyValueCharge);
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
   or cells stay allocated and reachable: records made before the image
   (the function records' names, pinned keywords) still point at its atoms.
   The installed chains are the image's static data; the table grows from
   them into cells of its own when more atoms come. */
namespace {
template <typename Node>
struct StartupForm {
  bool kept = false;
  Node **slots = NULL;
  CellArrays cells;
};

template <typename Node>
void ReplaceTable(AtomTable<Node> &table, StartupForm<Node> &startup, Node **slots)
{
  if (!startup.kept) {
    startup.kept = true;
    startup.slots = table.slots;
    startup.cells = table.open;
  }
  AdoptTable(table, slots);
  ImageTables = true;
}
StartupForm<SYMBOL_HN> StartupSymbolTable;
StartupForm<FLOAT_HN> StartupFloatTable;
StartupForm<INTEGER_HN> StartupIntegerTable;
StartupForm<BITMAP_HN> StartupBitMapTable;
StartupForm<FUZZY_VALUE_HN> StartupFuzzyValueTable;

void ReformAll()
{
  Reform(Symbols);
  Reform(Floats);
  Reform(Integers);
  Reform(BitMaps);
  Reform(FuzzyValues);
}
}  // namespace

int SetOpenAtomTables(int value)
{
  int previous = OpenTablesWanted ? TRUE : FALSE;
  OpenTablesWanted = (value != FALSE);
  ReformAll();
  return previous;
}

size_t AtomTableSlotCount(int kind)
{
  switch (kind) {
    case 0: return Symbols.size;
    case 1: return Floats.size;
    case 2: return Integers.size;
    case 3: return BitMaps.size;
    case 4: return FuzzyValues.size;
  }
  return 0;
}

unsigned long long SetAtomHashMask(unsigned long long mask)
{
  unsigned long long previous = TableHashMask;
  TableHashMask = mask;
  ReformAll();
  return previous;
}

SYMBOL_HN **GetSymbolTable(void) { return Symbols.slots; }
void SetSymbolTable(SYMBOL_HN **table)
{
  memset(SingleCharacterSymbols, 0, sizeof(SingleCharacterSymbols));
  ReplaceTable(Symbols, StartupSymbolTable, table);
}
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
