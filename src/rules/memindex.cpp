/*
 * memindex.cpp: hashed indexes over the memories a join scans. The key of
 * a join is the leading run of equality comparisons of its test between a
 * field of the right fact and a field of a left fact; a row is hashed by
 * the values of those fields. Buckets hold rows in the order they were
 * inserted into the memory, so that a queue (alpha memory) is walked
 * forward and a stack (beta memory) backward, as the lists themselves.
 * Only tests without side effects make up the key, so skipping the rows
 * of other buckets changes nothing that can be seen.
 */
#include "memindex.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "expressn.h"
#include "factmngr.h"
#include "factrete.h"
#include "multifld.h"
#include "network.h"
#include "objrtgen.h"
#include "reteutil.h"
#include "rowreuse.h"
#include "symbol.h"

namespace {

struct KeyPart {
  unsigned rightSlot;
  bool rightElement;
  bool rightFromStart;
  unsigned rightOffset;
  unsigned leftPattern;
  unsigned leftSlot;
  bool leftElement;
  bool leftFromStart;
  unsigned leftOffset;
  /* Both fields are whole single-field slots of instances (slot-name ids). */
  bool object;
};

/* One bucket: the rows of one key in memory order, two of them in the
   bucket itself and more in an array of its own, which keeps its capacity
   while the bucket is empty, so that a memory that fills and drains every
   cycle does not go back to the heap. A bucket fills one cache line. */
constexpr size_t SAMPLE_PARTS = 3;
struct alignas(64) Bucket {
  size_t key;
  unsigned count;
  unsigned capacity; /* 0: the rows are held in place */
  /* Set once rows whose key values differ (the same hash) share the
     bucket; cleared when it empties. */
  bool mixed;
  /* For a join whose key is at most three whole slots of facts: the key
     values of the bucket's first row (valid when it could read them all),
     against which a new row or a probe is checked without reading the
     rows' facts. */
  bool sampleValid;
  unsigned short sampleType[SAMPLE_PARTS];
  void *sampleValue[SAMPLE_PARTS];
  union {
    struct partialMatch *inPlace[2];
    struct partialMatch **heap;
  } store;
  inline struct partialMatch **Rows() { return (capacity == 0) ? store.inPlace : store.heap; }
};

/* The key values of one row for a sampled key. */
struct KeySample {
  bool valid;
  unsigned short type[SAMPLE_PARTS];
  void *value[SAMPLE_PARTS];
};

inline bool SameSample(const Bucket *b, const KeySample &s, size_t parts)
{
  if (!s.valid || !b->sampleValid) return false;
  for (size_t i = 0; i < parts; i++)
    if ((b->sampleValue[i] != s.value[i]) || (b->sampleType[i] != s.type[i])) return false;
  return true;
}

/* A bucket slot is free while its capacity is the marker below. */
constexpr unsigned FREE_SLOT = ~0u;

/* An open-addressed table of buckets. Emptied buckets stay in place until
   the table grows, when only the buckets holding rows are carried over. */
struct Index {
  Bucket *table = nullptr;
  /* One bit per eight bucket slots' worth of keys, set for the key of every
     bucket in the table: a probe for a key whose bit is clear has no
     bucket, which most probes of a large table learn without reading it. */
  uint64_t *filter = nullptr;
  size_t mask = 0;
  size_t used = 0;
  bool rightSide = false;
  bool reversed = false;
  /* A beta index is kept only from the first lookup after its memory was
     last emptied: a memory that fills and drains without a right row
     entering never pays for the index. */
  bool active = true;
};

}  // namespace

struct joinIndex {
  struct joinNode *join;
  std::vector<KeyPart> parts;
  /* When every key part compares whole slots of facts bound before the
     join, a bucket whose rows all carry the probe's values needs only the
     rest of the test: the residual (NULL when nothing is left), built of
     copies of the other items of the conjunction in their order. */
  bool exactKeys;
  struct expr *residual;
  std::vector<struct expr *> residualNodes;
  /* Some key part reads instance slots, which can change while a row sits
     in its bucket: such rows may be filed under old values. */
  bool hasObjectKeys;
  /* Exact keys of at most three parts: buckets keep their key values. */
  bool sampled;
  /* For a sampled key: where a left row's key values lie (bind position
     and slot), one entry per part, read without the parts' records. */
  unsigned char sampleParts;
  unsigned short sampleLeftPos[SAMPLE_PARTS];
  unsigned short sampleLeftSlot[SAMPLE_PARTS];
  Index right;
  Index left;
  /* Right rows that walked the left memory since it last drained: its index
     is built for the second, so a memory that fills and drains around one
     right row never pays for it. */
  unsigned leftWalks = 0;
  struct patternNodeHeader *rightOwner;
  struct joinNode *leftOwner;
};

namespace {

std::unordered_map<struct patternNodeHeader *, std::vector<struct joinIndex *>> AlphaUsers;

/* What hangs on a join for its beta memory: the indexes other joins keep
   over it, and the rows of each right-hand alpha match (kept only from the
   first retraction that asks for them until the memory empties). */
struct BetaOwner : betaMemoryHead {
  std::vector<struct joinIndex *> users;
  Index byRight;
  /* Retractions that walked the memory since it was last emptied: the
     index is built only for the second, so a memory that loses one alpha
     match per filling never pays for it. */
  unsigned walks = 0;
  /* The same for the binds further up (the rows of one earlier alpha
     match, which a retraction upstream takes out of this memory): one
     table per position, each built at the second walk at that position
     since the memory was last emptied; positions lists the built ones. */
  std::vector<Index> byBind;
  std::vector<unsigned> bindWalks;
  std::vector<unsigned> positions;
  /* Blocked pseudo rows by their blocker (negated and right-fed joins),
     kept from the first retraction of a blocker that asks for them until
     the memory empties: a memory whose blockers stay never pays for it. */
  Index byBlocker;
  BetaOwner()
  {
    rows = NULL;
    indexed = FALSE;
    byRight.active = false;
    byBlocker.active = false;
  }
};

void FreeBindTables(BetaOwner *o);

BetaOwner *OwnerOf(struct joinNode *owner, bool create)
{
  if ((owner->betaIndexUsers == NULL) && create) owner->betaIndexUsers = new BetaOwner();
  return (BetaOwner *) owner->betaIndexUsers;
}

std::vector<struct joinIndex *> *BetaUsers(struct joinNode *owner, bool create)
{
  BetaOwner *o = OwnerOf(owner, create);
  return (o == NULL) ? NULL : &o->users;
}

inline size_t RightBindKey(struct joinNode *owner, struct partialMatch *row)
{
  return (size_t) row->binds[owner->depth - 1].gm.theMatch;
}

inline unsigned long Bits(const unsigned char *b, int position, int width)
{
  return FactTestBits(b, position, width);
}

/* An equality (pass flag set, fail flag clear) of two whole single-field
   slots of instances. */
bool ObjectKeyOf(struct expr *item, KeyPart *part)
{
  const unsigned char *b = (const unsigned char *) ValueToBitMap(item->value);
  if (!ObjectTestWordFlag(b + OBJ_JN_CMP1_RIGHT_SLOT) || ObjectTestWordFlag(b + OBJ_JN_CMP1_LEFT_SLOT) ||
      (ObjectJoinSlotValue == NULL))
    return false;
  *part = KeyPart{};
  part->object = true;
  part->rightSlot = ObjectTestWord(b + OBJ_JN_CMP1_RIGHT_SLOT);
  part->leftSlot = ObjectTestWord(b + OBJ_JN_CMP1_LEFT_SLOT);
  part->leftPattern = (unsigned) b[OBJ_JN_CMP1_LEFT_PATTERN] - 1;
  return true;
}

bool KeyOf(struct expr *item, KeyPart *part)
{
  if (IsObjectSlotEqualityJoinTest(item->type)) return ObjectKeyOf(item, part);
  part->object = false;
  if ((item->type != FACT_JN_CMP1) && (item->type != FACT_JN_CMP2)) return false;
  const unsigned char *b = (const unsigned char *) ValueToBitMap(item->value);
  if ((Bits(b, FACT_CMP_PASS_BIT, 1) != 1) || (Bits(b, FACT_CMP_FAIL_BIT, 1) != 0)) return false;
  part->rightSlot = Bits(b, FACT_CMP_SLOT, FACT_CMP_SLOT_WIDTH);
  if (item->type == FACT_JN_CMP1) {
    part->rightElement = false;
    part->rightFromStart = false;
    part->rightOffset = 0;
    part->leftPattern = Bits(b, FACT_JN_CMP1_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH) - 1;
    part->leftSlot = Bits(b, FACT_JN_CMP1_LEFT_SLOT, FACT_CMP_SLOT_WIDTH);
    part->leftElement = false;
    part->leftFromStart = false;
    part->leftOffset = 0;
  } else {
    part->rightElement = true;
    part->rightFromStart = Bits(b, FACT_JN_CMP2_FROM_START, 1);
    part->rightOffset = Bits(b, FACT_JN_CMP2_OFFSET, FACT_CMP_OFFSET_WIDTH);
    part->leftPattern = Bits(b, FACT_JN_CMP2_LEFT_PATTERN, FACT_CMP_PATTERN_WIDTH) - 1;
    part->leftSlot = Bits(b, FACT_JN_CMP2_LEFT_SLOT, FACT_CMP_SLOT_WIDTH);
    part->leftElement = true;
    part->leftFromStart = Bits(b, FACT_JN_CMP2_LEFT_FROM_START, 1);
    part->leftOffset = Bits(b, FACT_JN_CMP2_LEFT_OFFSET, FACT_CMP_OFFSET_WIDTH);
  }
  return true;
}

/* The key tests are among the tests a join may skip; the packing of values
   into a multifield is not. */
static_assert(IsFactNetworkTestType(FACT_JN_CMP1) && IsFactNetworkTestType(FACT_JN_CMP2) &&
                  IsObjectNetworkTestType(OBJ_JN_CMP1) && !IsFactNetworkTestType(FACT_STORE_MULTIFIELD),
              "a test that keys an index must be free of side effects");

bool IsSideEffectFree(int type)
{
  return IsFactNetworkTestType(type) || IsObjectNetworkTestType(type);
}

std::vector<KeyPart> KeyParts(struct expr *test)
{
  std::vector<KeyPart> parts;
  if (test == NULL) return parts;
  struct expr *item = test;
  bool single = true;
  if ((test->type == FUNCTION_CALL) && (test->value == (void *) PTR_AND)) {
    item = test->argList;
    single = false;
  } else if (test->type == FUNCTION_CALL) {
    return parts;
  }
  for (; item != NULL; item = single ? NULL : item->nextArg) {
    if (!IsSideEffectFree(item->type)) break;
    KeyPart part;
    if (KeyOf(item, &part)) parts.push_back(part);
  }
  return parts;
}

inline size_t HashObjectField(size_t h, void *entity, unsigned slot)
{
  if (entity == NULL) return h * 31;
  int type;
  void *value = (*ObjectJoinSlotValue)(entity, slot, &type);
  return (h * 1000003u) ^ ((size_t) value * 31u + (size_t) type);
}

inline size_t HashField(size_t h, struct fact *f, unsigned slot, bool element, bool fromStart,
                        unsigned offset, bool object)
{
  if (object) return HashObjectField(h, f, slot);
  if (f == NULL) return h * 31;
  struct field *fld = &f->theProposition.theFields[slot];
  if (element && (fld->type == MULTIFIELD)) {
    struct multifield *mf = (struct multifield *) fld->value;
    long length = GetMFLength(mf);
    long i = fromStart ? (long) offset : length - ((long) offset + 1);
    if ((i < 0) || (i >= length)) return h * 31 + 7;
    fld = GetMFPtr(mf, i);
  }
  return (h * 1000003u) ^ ((size_t) fld->value * 31u + fld->type);
}

inline struct fact *BindFact(struct partialMatch *row, unsigned position)
{
  if (position >= row->bcount) return NULL;
  struct alphaMatch *am = row->binds[position].gm.theMatch;
  if (am == NULL) return NULL;
  return (struct fact *) am->matchingItem;
}

size_t RightKey(const std::vector<KeyPart> &parts, struct partialMatch *rightRow)
{
  struct fact *f = BindFact(rightRow, 0);
  size_t h = 17;
  for (const KeyPart &p : parts)
    h = HashField(h, f, p.rightSlot, p.rightElement, p.rightFromStart, p.rightOffset, p.object);
  return h;
}

size_t LeftKey(const std::vector<KeyPart> &parts, struct partialMatch *leftRow)
{
  size_t h = 17;
  for (const KeyPart &p : parts)
    h = HashField(h, BindFact(leftRow, p.leftPattern), p.leftSlot, p.leftElement,
                  p.leftFromStart, p.leftOffset, p.object);
  return h;
}

/* The key of a row for a sampled key, hashed as RightKey and LeftKey hash
   it, with the values read on the way. */
size_t SampleKey(struct joinIndex *ix, struct partialMatch *row, bool rightSide, KeySample *sample)
{
  size_t h = 17;
  sample->valid = true;
  unsigned i = 0;
  for (const KeyPart &p : ix->parts) {
    struct fact *f = rightSide ? BindFact(row, 0) : BindFact(row, p.leftPattern);
    if (f == NULL) {
      h = h * 31;
      sample->valid = false;
      sample->value[i] = NULL;
      sample->type[i] = 0;
    } else {
      struct field *fld = &f->theProposition.theFields[rightSide ? p.rightSlot : p.leftSlot];
      h = (h * 1000003u) ^ ((size_t) fld->value * 31u + fld->type);
      sample->value[i] = fld->value;
      sample->type[i] = (unsigned short) fld->type;
    }
    i++;
  }
  return h;
}

/* SampleKey of a left row, read through the key's compact plan. */
inline size_t LeftSample(const struct joinIndex *ix, struct partialMatch *row, KeySample *sample)
{
  size_t h = 17;
  bool valid = true;
  for (unsigned i = 0; i < ix->sampleParts; i++) {
    unsigned position = ix->sampleLeftPos[i];
    struct alphaMatch *am = (position < row->bcount) ? row->binds[position].gm.theMatch : NULL;
    struct fact *f = (am == NULL) ? NULL : (struct fact *) am->matchingItem;
    if (f == NULL) {
      h = h * 31;
      valid = false;
      sample->value[i] = NULL;
      sample->type[i] = 0;
      continue;
    }
    struct field *fld = &f->theProposition.theFields[ix->sampleLeftSlot[i]];
    h = (h * 1000003u) ^ ((size_t) fld->value * 31u + fld->type);
    sample->value[i] = fld->value;
    sample->type[i] = (unsigned short) fld->type;
  }
  sample->valid = valid;
  return h;
}

/* The key JoinRightPrefetch hashed last, for the lookup that follows it,
   with its filter bit and first slot. */
struct {
  struct joinIndex *ix;
  size_t key;
  size_t bit;
  size_t slot;
  KeySample sample;
} Probed = {NULL, 0, 0, 0, {}};

size_t KeyFor(struct joinIndex *ix, const Index &index, struct partialMatch *row)
{
  return index.rightSide ? RightKey(ix->parts, row) : LeftKey(ix->parts, row);
}

/* The field a key part reads from a row of either side; NULL when the row
   does not bind that fact. */
inline struct field *KeyField(const KeyPart &p, struct partialMatch *row, bool rightSide)
{
  if (p.object) return NULL;
  struct fact *f = rightSide ? BindFact(row, 0) : BindFact(row, p.leftPattern);
  if (f == NULL) return NULL;
  return &f->theProposition.theFields[rightSide ? p.rightSlot : p.leftSlot];
}

/* TRUE when the two rows carry the same values in every key part, each
   read as the side it belongs to; FALSE when they differ or one cannot be
   read. */
bool SameKeyValues(struct joinIndex *ix, struct partialMatch *a, bool aRight,
                   struct partialMatch *b, bool bRight)
{
  for (const KeyPart &p : ix->parts) {
    struct field *fa = KeyField(p, a, aRight), *fb = KeyField(p, b, bRight);
    if ((fa == NULL) || (fb == NULL)) return false;
    if ((fa->type != fb->type) || (fa->value != fb->value)) return false;
  }
  return true;
}

inline size_t Slot(const Index &index, size_t key)
{
  return (size_t) ((key * 0x9E3779B97F4A7C15ull) >> 17) & index.mask;
}

inline bool Live(const Bucket *b) { return b->capacity != FREE_SLOT; }

Bucket *NewTable(size_t size)
{
  Bucket *table = (Bucket *) aligned_alloc(alignof(Bucket), size * sizeof(Bucket));
  for (size_t i = 0; i < size; i++) table[i].capacity = FREE_SLOT;
  return table;
}

inline void FreeRows(Bucket *b)
{
  if (Live(b) && (b->capacity != 0)) free(b->store.heap);
}

inline size_t FilterBit(const Index &index, size_t key)
{
  return (size_t) ((key * 0xD6E8FEB86659FD93ull) >> 32) & ((index.mask + 1) * 8 - 1);
}

inline bool MayHold(const Index &index, size_t key)
{
  size_t bit = FilterBit(index, key);
  return (index.filter[bit >> 6] >> (bit & 63)) & 1;
}

inline void MarkHeld(Index &index, size_t key)
{
  size_t bit = FilterBit(index, key);
  index.filter[bit >> 6] |= (uint64_t) 1 << (bit & 63);
}

/* The bucket of key, or NULL when the table has none. */
Bucket *Find(const Index &index, size_t key)
{
  if (index.table == nullptr) return nullptr;
  if (!MayHold(index, key)) return nullptr;
  for (size_t i = Slot(index, key);; i = (i + 1) & index.mask) {
    Bucket *b = &index.table[i];
    if (!Live(b)) return nullptr;
    if (b->key == key) return b;
  }
}

void FreeTable(Index &index)
{
  if (index.table == nullptr) return;
  for (size_t i = 0; i <= index.mask; i++) FreeRows(&index.table[i]);
  free(index.table);
  free(index.filter);
  index.table = nullptr;
  index.filter = nullptr;
  index.mask = 0;
  index.used = 0;
}

/* Empties the table (keys, rows and filter) and keeps its size: a memory
   that drains and fills again, as one does on every cycle of a search, does
   not grow its tables from the smallest size anew. */
void Reset(Index &index)
{
  if (index.table == nullptr) return;
  for (size_t i = 0; i <= index.mask; i++) {
    FreeRows(&index.table[i]);
    index.table[i].capacity = FREE_SLOT;
  }
  memset(index.filter, 0, (index.mask + 1) / 8 * sizeof(uint64_t));
  index.used = 0;
  index.active = false;
}

void FreeBindTables(BetaOwner *o)
{
  /* Tables kept empty since the memory last drained are not in positions. */
  for (Index &index : o->byBind) FreeTable(index);
  o->positions.clear();
  std::fill(o->bindWalks.begin(), o->bindWalks.end(), 0u);
}

/* Rebuilds the table with room for the buckets that hold rows; the empty
   ones and their arrays are dropped. */
void Grow(Index &index)
{
  size_t holding = 0;
  if (index.table != nullptr)
    for (size_t i = 0; i <= index.mask; i++)
      if (Live(&index.table[i]) && (index.table[i].count > 0)) holding++;
  size_t size = 16;
  while (size < holding * 4) size <<= 1;
  Index fresh;
  fresh.table = NewTable(size);
  fresh.mask = size - 1;
  fresh.filter = (uint64_t *) calloc(size / 8, sizeof(uint64_t));
  if (index.table != nullptr) {
    for (size_t i = 0; i <= index.mask; i++) {
      Bucket *b = &index.table[i];
      if (!Live(b)) continue;
      if (b->count == 0) {
        FreeRows(b);
        continue;
      }
      size_t j = Slot(fresh, b->key);
      while (Live(&fresh.table[j])) j = (j + 1) & fresh.mask;
      fresh.table[j] = *b;
      fresh.used++;
      MarkHeld(fresh, b->key);
    }
    free(index.table);
    free(index.filter);
  }
  index.table = fresh.table;
  index.filter = fresh.filter;
  index.mask = fresh.mask;
  index.used = fresh.used;
}

Bucket *FindOrAdd(Index &index, size_t key)
{
  if ((index.table == nullptr) || ((index.used + 1) * 2 > index.mask + 1)) Grow(index);
  size_t i = Slot(index, key);
  for (;; i = (i + 1) & index.mask) {
    Bucket *b = &index.table[i];
    if (!Live(b)) break;
    if (b->key == key) return b;
  }
  Bucket *b = &index.table[i];
  b->key = key;
  b->count = 0;
  b->capacity = 0;
  b->mixed = false;
  index.used++;
  MarkHeld(index, key);
  return b;
}

void InsertWithKey(struct joinIndex *ix, Index &index, size_t key, struct partialMatch *row,
                   const KeySample *sample = NULL)
{
  Bucket *b = FindOrAdd(index, key);
  if (b->count == 0) {
    b->mixed = false;
    if (sample != NULL) {
      b->sampleValid = sample->valid;
      for (size_t i = 0; i < ix->parts.size(); i++) {
        b->sampleValue[i] = sample->value[i];
        b->sampleType[i] = sample->type[i];
      }
    }
  } else if ((ix != NULL) && ix->exactKeys && !b->mixed) {
    if ((sample != NULL) ? !SameSample(b, *sample, ix->parts.size())
                         : !SameKeyValues(ix, row, index.rightSide, b->Rows()[0], index.rightSide))
      b->mixed = true;
  }
  if (b->capacity == 0) {
    if (b->count < 2) {
      b->store.inPlace[b->count++] = row;
      return;
    }
    struct partialMatch **heap = (struct partialMatch **) malloc(8 * sizeof(struct partialMatch *));
    heap[0] = b->store.inPlace[0];
    heap[1] = b->store.inPlace[1];
    b->store.heap = heap;
    b->capacity = 8;
  } else if (b->count == b->capacity) {
    b->capacity *= 2;
    b->store.heap = (struct partialMatch **) realloc(b->store.heap,
                                                     b->capacity * sizeof(struct partialMatch *));
  }
  b->store.heap[b->count++] = row;
}

void Insert(struct joinIndex *ix, Index &index, struct partialMatch *row)
{
  if (ix->sampled) {
    KeySample sample;
    size_t key = SampleKey(ix, row, index.rightSide, &sample);
    InsertWithKey(ix, index, key, row, &sample);
    return;
  }
  InsertWithKey(ix, index, KeyFor(ix, index, row), row);
}

bool RemoveFromBucket(Bucket *b, struct partialMatch *row)
{
  struct partialMatch **rows = b->Rows();
  /* Beta rows leave mostly newest first; search from the end. */
  for (unsigned i = b->count; i-- > 0;) {
    if (rows[i] != row) continue;
    memmove(rows + i, rows + i + 1, (b->count - i - 1) * sizeof(struct partialMatch *));
    b->count--;
    return true;
  }
  return false;
}

/* FALSE when the row is not in the bucket of key. */
bool RemoveWithKey(Index &index, size_t key, struct partialMatch *row)
{
  Bucket *b = Find(index, key);
  if (b == nullptr) return false;
  return RemoveFromBucket(b, row);
}

void Remove(struct joinIndex *ix, Index &index, struct partialMatch *row)
{
  if (RemoveWithKey(index, KeyFor(ix, index, row), row) || !ix->hasObjectKeys) return;
  /* An instance slot may have changed since the row was hashed: the row is
     in the bucket of its old values. */
  if (index.table == nullptr) return;
  for (size_t i = 0; i <= index.mask; i++) {
    Bucket *b = &index.table[i];
    if (Live(b) && (b->count > 0) && RemoveFromBucket(b, row)) return;
  }
}

/* Empties every bucket, keeping the table and the arrays. */
void Clear(Index &index)
{
  if (index.table == nullptr) return;
  for (size_t i = 0; i <= index.mask; i++) index.table[i].count = 0;
}

void Unregister(std::vector<struct joinIndex *> *users, struct joinIndex *ix)
{
  if (users == NULL) return;
  users->erase(std::remove(users->begin(), users->end(), ix), users->end());
}

/* The candidates of a probe row of the other side, and the test they need:
   only the residual when the bucket's rows all carry the probe's values,
   none at all when they all carry other values. A join with an index
   always has an answer, so there is nothing to return. */
void Lookup(struct joinIndex *ix, const Index &index, size_t key, struct partialMatch *probe,
            struct memoryBucket *bucket, const KeySample *sample = NULL)
{
  Bucket *b = Find(index, key);
  bucket->reversed = index.reversed;
  bucket->test = ix->join->networkTest;
  if ((b == nullptr) || (b->count == 0)) {
    bucket->rows = NULL;
    bucket->count = 0;
    return;
  }
  bucket->rows = b->Rows();
  bucket->count = (long) b->count;
  if (ix->exactKeys && !b->mixed) {
    if ((sample != NULL) ? SameSample(b, *sample, ix->parts.size())
                         : SameKeyValues(ix, probe, !index.rightSide, bucket->rows[0], index.rightSide)) {
      bucket->test = ix->residual;
    } else {
      bucket->rows = NULL;
      bucket->count = 0;
    }
  }
}

/* Decides whether the index can vouch for its key parts and, if so, builds
   the rest of the join test. Only whole-slot comparisons of facts bound
   before the join qualify, so that equal key values mean a passing part.
   Never with instance keys: an instance's slot can change while its rows
   stay in the bucket of the old value, so no bucket vouches for the values
   its rows carry now. */
void BuildResidual(struct joinIndex *ix)
{
  struct joinNode *join = ix->join;
  ix->exactKeys = false;
  ix->residual = NULL;
  struct expr *test = join->networkTest;
  if ((test == NULL) || ix->hasObjectKeys) return;
  for (const KeyPart &p : ix->parts)
    if (p.object || p.rightElement || p.leftElement || (p.leftPattern + 1 >= (unsigned) join->depth)) return;

  std::vector<struct expr *> items;
  if ((test->type == FUNCTION_CALL) && (test->value == (void *) PTR_AND)) {
    for (struct expr *item = test->argList; item != NULL; item = item->nextArg) items.push_back(item);
  } else {
    items.push_back(test);
  }
  /* The key parts are the equality items of the leading side-effect-free
     run, as KeyParts chose them. */
  std::vector<struct expr *> rest;
  size_t keys = 0;
  bool inRun = true;
  for (struct expr *item : items) {
    if (inRun && !IsSideEffectFree(item->type)) inRun = false;
    KeyPart part;
    if (inRun && KeyOf(item, &part)) {
      if (item->type != FACT_JN_CMP1) return;
      keys++;
      continue;
    }
    rest.push_back(item);
  }
  if (keys != ix->parts.size()) return;
  ix->exactKeys = true;
  if (rest.empty()) return;
  if (rest.size() == 1) {
    /* A single item is evaluated as the whole test, without the
       conjunction around it. */
    struct expr *copy = new expr;
    *copy = *rest[0];
    copy->nextArg = NULL;
    ix->residualNodes.push_back(copy);
    ix->residual = copy;
    return;
  }
  struct expr *head = new expr;
  head->type = FUNCTION_CALL;
  head->value = (void *) PTR_AND;
  head->argList = NULL;
  head->nextArg = NULL;
  ix->residualNodes.push_back(head);
  struct expr **link = &head->argList;
  for (struct expr *item : rest) {
    struct expr *copy = new expr;
    *copy = *item;
    copy->nextArg = NULL;
    ix->residualNodes.push_back(copy);
    *link = copy;
    link = &copy->nextArg;
  }
  ix->residual = head;
}

}  // namespace

extern "C" {

void *(*ObjectJoinSlotValue)(void *instance, unsigned slotId, int *type) = NULL;
int JoinIndexesEnabled = TRUE;

void JoinIndexCreate(struct joinNode *join)
{
  join->hashIndex = NULL;
  join->betaIndexUsers = NULL;
  if (join->joinFromTheRight || join->firstJoin || !JoinIndexesEnabled) return;
  std::vector<KeyPart> parts = KeyParts(join->networkTest);
  if (parts.empty()) return;

  struct joinIndex *ix = new joinIndex;
  ix->join = join;
  ix->parts = parts;
  ix->hasObjectKeys = false;
  for (const KeyPart &p : parts)
    if (p.object) ix->hasObjectKeys = true;
  ix->right.rightSide = true;
  ix->right.reversed = false;
  ix->left.rightSide = false;
  ix->left.reversed = true;
  ix->rightOwner = (struct patternNodeHeader *) join->rightSideEntryStructure;
  ix->leftOwner = join->patternIsNegated ? join : join->lastLevel;
  BuildResidual(ix);
  ix->sampled = ix->exactKeys && (ix->parts.size() <= SAMPLE_PARTS);
  ix->sampleParts = 0;
  if (ix->sampled) {
    for (const KeyPart &p : ix->parts) {
      ix->sampleLeftPos[ix->sampleParts] = (unsigned short) p.leftPattern;
      ix->sampleLeftSlot[ix->sampleParts] = (unsigned short) p.leftSlot;
      ix->sampleParts++;
    }
  }
  join->hashIndex = ix;

  for (struct partialMatch *pm = ix->rightOwner->alphaMemory; pm != NULL; pm = pm->next)
    Insert(ix, ix->right, pm);
  AlphaUsers[ix->rightOwner].push_back(ix);

  ix->left.active = false;
  BetaUsers(ix->leftOwner, true)->push_back(ix);
}

void JoinIndexDestroy(struct joinNode *join)
{
  AlphaMemoryChanges++;
  struct joinIndex *ix = join->hashIndex;
  if (ix != NULL) {
    auto it = AlphaUsers.find(ix->rightOwner);
    if (it != AlphaUsers.end()) {
      Unregister(&it->second, ix);
      if (it->second.empty()) AlphaUsers.erase(it);
    }
    if (ix->leftOwner != join) Unregister(BetaUsers(ix->leftOwner, false), ix);
    FreeTable(ix->right);
    FreeTable(ix->left);
    for (struct expr *node : ix->residualNodes) delete node;
    delete ix;
    join->hashIndex = NULL;
  }
  BetaOwner *o = OwnerOf(join, false);
  if (o != NULL) {
    FreeTable(o->byRight);
    FreeBindTables(o);
    FreeTable(o->byBlocker);
    RowPoolRelease(o->rows);
  }
  delete o;
  join->betaIndexUsers = NULL;
}

void IndexAlphaInsert(struct patternNodeHeader *header, struct partialMatch *row)
{
  if (AlphaUsers.empty()) return;
  auto it = AlphaUsers.find(header);
  if (it == AlphaUsers.end()) return;
  for (struct joinIndex *ix : it->second) Insert(ix, ix->right, row);
}

void IndexAlphaRemove(struct patternNodeHeader *header, struct partialMatch *row)
{
  if (AlphaUsers.empty()) return;
  auto it = AlphaUsers.find(header);
  if (it == AlphaUsers.end()) return;
  for (struct joinIndex *ix : it->second) Remove(ix, ix->right, row);
}

void IndexAlphaFlush(struct patternNodeHeader *header)
{
  auto it = AlphaUsers.find(header);
  if (it == AlphaUsers.end()) return;
  for (struct joinIndex *ix : it->second) Clear(ix->right);
}

void IndexBetaInsert(struct joinNode *owner, struct partialMatch *row)
{
  BetaOwner *o = OwnerOf(owner, false);
  if ((o == NULL) || !o->indexed) return;
  for (struct joinIndex *ix : o->users)
    if (ix->left.active) Insert(ix, ix->left, row);
  if (o->byRight.active) InsertWithKey(NULL, o->byRight, RightBindKey(owner, row), row);
  for (unsigned p : o->positions)
    InsertWithKey(NULL, o->byBind[p], (size_t) row->binds[p].gm.theMatch, row);
}

void IndexBetaRemove(struct joinNode *owner, struct partialMatch *row)
{
  BetaOwner *o = OwnerOf(owner, false);
  if ((o == NULL) || !o->indexed) return;
  for (struct joinIndex *ix : o->users)
    if (ix->left.active) Remove(ix, ix->left, row);
  if (o->byRight.active) RemoveWithKey(o->byRight, RightBindKey(owner, row), row);
  for (unsigned p : o->positions)
    RemoveWithKey(o->byBind[p], (size_t) row->binds[p].gm.theMatch, row);
  if (o->byBlocker.active && row->counterf && (row->bcount > 0) &&
      (owner->patternIsNegated || owner->joinFromTheRight)) {
    void *blocker = row->binds[row->bcount - 1].gm.theValue;
    if (blocker != NULL) RemoveWithKey(o->byBlocker, (size_t) blocker, row);
  }
}

void IndexBetaFlush(struct joinNode *owner)
{
  BetaOwner *o = OwnerOf(owner, false);
  if (o == NULL) return;
  for (struct joinIndex *ix : o->users) {
    ix->leftWalks = 0;
    if (ix->left.active) Reset(ix->left);
  }
  o->walks = 0;
  if (o->byRight.active) Reset(o->byRight);
  for (unsigned p : o->positions) Reset(o->byBind[p]);
  o->positions.clear();
  std::fill(o->bindWalks.begin(), o->bindWalks.end(), 0u);
  if (o->byBlocker.active) {
    o->byBlocker.active = false;
    Clear(o->byBlocker);
  }
  o->indexed = FALSE;
}

void IndexBlockerSet(struct joinNode *owner, struct partialMatch *row, struct partialMatch *blocker)
{
  BetaOwner *o = OwnerOf(owner, false);
  if ((o == NULL) || !o->byBlocker.active) return;
  InsertWithKey(NULL, o->byBlocker, (size_t) blocker, row);
}

int BlockedRows(struct joinNode *owner, struct partialMatch *blocker, struct memoryBucket *bucket)
{
  if (owner->beta == NULL) return FALSE;
  BetaOwner *o = OwnerOf(owner, true);
  if (!o->byBlocker.active) {
    /* With the indexes off the walk answers alone and keeps nothing. */
    static std::vector<struct partialMatch *> walked;
    bool keep = JoinIndexesEnabled;
    walked.clear();
    /* A blocked row holds its blocker in its last bind; one that is being
       blocked still holds its own pseudo alpha match and is entered once
       its blocker is set. */
    for (struct partialMatch *pm = owner->beta; pm != NULL; pm = pm->next) {
      if (!pm->counterf || (pm->bcount == 0)) continue;
      struct partialMatch *by = (struct partialMatch *) pm->binds[pm->bcount - 1].gm.theValue;
      if ((by == NULL) || IsRowOwnAlpha(pm, (struct alphaMatch *) by)) continue;
      if (keep) {
        InsertWithKey(NULL, o->byBlocker, (size_t) by, pm);
      } else if (by == blocker) {
        walked.push_back(pm);
      }
    }
    if (!keep) {
      bucket->rows = walked.data();
      bucket->count = (long) walked.size();
      bucket->reversed = FALSE;
      bucket->test = NULL;
      return walked.empty() ? FALSE : TRUE;
    }
    o->byBlocker.active = true;
    o->indexed = TRUE;
  }
  Bucket *b = Find(o->byBlocker, (size_t) blocker);
  if ((b == nullptr) || (b->count == 0)) return FALSE;
  bucket->rows = b->Rows();
  bucket->count = (long) b->count;
  bucket->reversed = FALSE;
  bucket->test = NULL;
  return TRUE;
}

void DropBlockedRows(struct joinNode *owner, struct partialMatch *blocker)
{
  BetaOwner *o = OwnerOf(owner, false);
  if (o == NULL) return;
  Bucket *b = Find(o->byBlocker, (size_t) blocker);
  if (b != nullptr) b->count = 0;
}

int BetaRowsOfRightMatch(struct joinNode *owner, struct alphaMatch *match,
                         struct memoryBucket *bucket)
{
  /* Pseudo rows hold no alpha match of their own join's pattern. */
  if (owner->patternIsNegated || owner->joinFromTheRight || (owner->beta == NULL)) return FALSE;
  BetaOwner *o = OwnerOf(owner, true);
  if (!o->byRight.active) {
    if (!JoinIndexesEnabled || (o->walks++ == 0)) return FALSE;
    std::vector<struct partialMatch *> rows;
    for (struct partialMatch *pm = owner->beta; pm != NULL; pm = pm->next) rows.push_back(pm);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      InsertWithKey(NULL, o->byRight, RightBindKey(owner, *it), *it);
    o->byRight.active = true;
    o->indexed = TRUE;
  }
  Bucket *b = Find(o->byRight, (size_t) match);
  bucket->reversed = TRUE;
  bucket->test = NULL;
  if ((b == nullptr) || (b->count == 0)) {
    bucket->rows = NULL;
    bucket->count = 0;
  } else {
    bucket->rows = b->Rows();
    bucket->count = (long) b->count;
  }
  return TRUE;
}

int BetaRowsOfBind(struct joinNode *owner, int position, struct alphaMatch *match,
                   struct memoryBucket *bucket)
{
  /* Only the last bind of a row changes while it is held (a pseudo row
     blocked or freed), so the binds before it make stable keys. */
  if (owner->joinFromTheRight || (owner->beta == NULL) || (position < 0) ||
      (position + 1 >= (int) owner->depth))
    return FALSE;
  BetaOwner *o = OwnerOf(owner, true);
  if (o->bindWalks.size() <= (size_t) position) {
    o->bindWalks.resize(owner->depth, 0);
    o->byBind.resize(owner->depth);
  }
  Index &index = o->byBind[position];
  if ((index.table == nullptr) || !index.active) {
    if (!JoinIndexesEnabled || (o->bindWalks[position]++ == 0)) return FALSE;
    std::vector<struct partialMatch *> rows;
    for (struct partialMatch *pm = owner->beta; pm != NULL; pm = pm->next) rows.push_back(pm);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      InsertWithKey(NULL, index, (size_t) (*it)->binds[position].gm.theMatch, *it);
    index.active = true;
    o->positions.push_back((unsigned) position);
    o->indexed = TRUE;
  }
  Bucket *b = Find(index, (size_t) match);
  bucket->reversed = TRUE;
  bucket->test = NULL;
  if ((b == nullptr) || (b->count == 0)) {
    bucket->rows = NULL;
    bucket->count = 0;
  } else {
    bucket->rows = b->Rows();
    bucket->count = (long) b->count;
  }
  return TRUE;
}

int JoinKeyProbe(struct joinNode *join, struct partialMatch *rightRow, struct keyProbe *probe)
{
  struct joinIndex *ix = join->hashIndex;
  if ((ix == NULL) || !ix->sampled) return FALSE;
  KeySample sample;
  SampleKey(ix, rightRow, true, &sample);
  if (!sample.valid) return FALSE;
  probe->ix = ix;
  probe->parts = (int) ix->parts.size();
  for (int i = 0; i < probe->parts; i++) {
    probe->type[i] = sample.type[i];
    probe->value[i] = sample.value[i];
  }
  probe->residual = ix->residual;
  return TRUE;
}

int KeyProbeMatch(const struct keyProbe *probe, struct partialMatch *leftRow)
{
  int i = 0;
  for (const KeyPart &p : probe->ix->parts) {
    struct fact *f = BindFact(leftRow, p.leftPattern);
    if (f == NULL) return -1;
    struct field *fld = &f->theProposition.theFields[p.leftSlot];
    if ((fld->value != probe->value[i]) || ((unsigned short) fld->type != probe->type[i])) return 0;
    i++;
  }
  return 1;
}

int JoinRightPrefetch(struct joinNode *join, struct partialMatch *leftRow)
{
  struct joinIndex *ix = join->hashIndex;
  if ((ix == NULL) || !ix->sampled || (ix->right.table == nullptr)) return FALSE;
  size_t key = LeftSample(ix, leftRow, &Probed.sample);
  const Index &index = ix->right;
  size_t bit = FilterBit(index, key);
  size_t slot = Slot(index, key);
  __builtin_prefetch(&index.filter[bit >> 6]);
  __builtin_prefetch(&index.table[slot]);
  Probed.ix = ix;
  Probed.key = key;
  Probed.bit = bit;
  Probed.slot = slot;
  return TRUE;
}

int JoinRightProbedCandidates(struct joinNode *join, struct partialMatch *leftRow,
                              struct memoryBucket *bucket)
{
  struct joinIndex *ix = join->hashIndex;
  if ((ix == NULL) || (Probed.ix != ix)) return JoinRightCandidates(join, leftRow, bucket);
  Probed.ix = NULL;
  /* Lookup for a sampled key, from the filter bit and slot hashed above. */
  const Index &index = ix->right;
  bucket->reversed = index.reversed;
  bucket->rows = NULL;
  bucket->count = 0;
  bucket->test = join->networkTest;
  if (!((index.filter[Probed.bit >> 6] >> (Probed.bit & 63)) & 1)) return TRUE;
  Bucket *b;
  for (size_t i = Probed.slot;; i = (i + 1) & index.mask) {
    b = &index.table[i];
    if (!Live(b)) return TRUE;
    if (b->key == Probed.key) break;
  }
  if (b->count == 0) return TRUE;
  if (!b->mixed) {
    if (!SameSample(b, Probed.sample, ix->sampleParts)) return TRUE;
    bucket->test = ix->residual;
  }
  bucket->rows = b->Rows();
  bucket->count = (long) b->count;
  return TRUE;
}

int JoinRightCandidates(struct joinNode *join, struct partialMatch *leftRow,
                        struct memoryBucket *bucket)
{
  struct joinIndex *ix = join->hashIndex;
  if (ix == NULL) return FALSE;
  if (ix->sampled) {
    KeySample sample;
    size_t key = SampleKey(ix, leftRow, false, &sample);
    Lookup(ix, ix->right, key, leftRow, bucket, &sample);
    return TRUE;
  }
  Lookup(ix, ix->right, LeftKey(ix->parts, leftRow), leftRow, bucket);
  return TRUE;
}

int JoinLeftCandidates(struct joinNode *join, struct partialMatch *rightRow,
                       struct memoryBucket *bucket)
{
  struct joinIndex *ix = join->hashIndex;
  if (ix == NULL) return FALSE;
  if (!ix->left.active) {
    if (ix->leftOwner->beta == NULL) {
      bucket->rows = NULL;
      bucket->count = 0;
      bucket->reversed = TRUE;
      bucket->test = join->networkTest;
      return TRUE;
    }
    if (ix->leftWalks++ == 0) return FALSE;
    /* The memory is a stack: its rows go into the buckets oldest first. */
    std::vector<struct partialMatch *> rows;
    for (struct partialMatch *pm = ix->leftOwner->beta; pm != NULL; pm = pm->next) rows.push_back(pm);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) Insert(ix, ix->left, *it);
    ix->left.active = true;
    OwnerOf(ix->leftOwner, true)->indexed = TRUE;
  }
  if (ix->sampled) {
    KeySample sample;
    size_t key = SampleKey(ix, rightRow, true, &sample);
    Lookup(ix, ix->left, key, rightRow, bucket, &sample);
    return TRUE;
  }
  Lookup(ix, ix->left, RightKey(ix->parts, rightRow), rightRow, bucket);
  return TRUE;
}

struct rowPool *JoinRowPool(struct joinNode *join)
{
  BetaOwner *o = OwnerOf(join, true);
  if (o->rows == NULL) o->rows = RowPoolCreate();
  return o->rows;
}

}  // extern "C"
