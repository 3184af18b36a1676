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

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "expressn.h"
#include "factmngr.h"
#include "factrete.h"
#include "multifld.h"
#include "network.h"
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

using RowVector = std::vector<struct partialMatch *>;

struct Index {
  std::unordered_map<size_t, RowVector> buckets;
  bool rightSide;
  bool reversed;
};

}  // namespace

struct joinIndex {
  struct joinNode *join;
  std::vector<KeyPart> parts;
  bool hasObjectKeys;
  Index right;
  Index left;
  struct patternNodeHeader *rightOwner;
  struct joinNode *leftOwner;
};

namespace {

std::unordered_map<struct patternNodeHeader *, std::vector<struct joinIndex *>> AlphaUsers;

std::vector<struct joinIndex *> *BetaUsers(struct joinNode *owner, bool create)
{
  if ((owner->betaIndexUsers == NULL) && create)
    owner->betaIndexUsers = new std::vector<struct joinIndex *>();
  return (std::vector<struct joinIndex *> *) owner->betaIndexUsers;
}

inline unsigned long Bits(const unsigned char *b, int position, int width)
{
  unsigned long value = 0;
  for (int i = 0; i < width; i++) {
    int bit = position + i;
    if (b[bit / 8] & (1U << (bit % 8))) value |= (1UL << i);
  }
  return value;
}

/* An equality of two whole single-field slots of instances: word 0 the
   right slot with the pass bit, word 1 the left slot with the fail bit, then
   the right and left pattern numbers. */
bool ObjectKeyOf(struct expr *item, KeyPart *part)
{
  const unsigned char *b = (const unsigned char *) ValueToBitMap(item->value);
  if (((b[1] & 0x80) == 0) || ((b[3] & 0x80) != 0) || (ObjectJoinSlotValue == NULL)) return false;
  *part = KeyPart{};
  part->object = true;
  part->rightSlot = (unsigned) (b[0] | ((b[1] & 0x7F) << 8));
  part->leftSlot = (unsigned) (b[2] | ((b[3] & 0x7F) << 8));
  part->leftPattern = (unsigned) b[5] - 1;
  return true;
}

bool KeyOf(struct expr *item, KeyPart *part)
{
  if (item->type == OBJECT_JN_SLOT_EQUALITY) return ObjectKeyOf(item, part);
  part->object = false;
  if ((item->type != FACT_JN_CMP1) && (item->type != FACT_JN_CMP2)) return false;
  const unsigned char *b = (const unsigned char *) ValueToBitMap(item->value);
  if ((Bits(b, 0, 1) != 1) || (Bits(b, 1, 1) != 0)) return false;
  if (item->type == FACT_JN_CMP1) {
    part->rightSlot = Bits(b, 2, 7);
    part->rightElement = false;
    part->rightFromStart = false;
    part->rightOffset = 0;
    part->leftPattern = Bits(b, 16, 8) - 1;
    part->leftSlot = Bits(b, 24, 7);
    part->leftElement = false;
    part->leftFromStart = false;
    part->leftOffset = 0;
  } else {
    part->rightSlot = Bits(b, 2, 7);
    part->rightElement = true;
    part->rightFromStart = Bits(b, 9, 1);
    part->rightOffset = Bits(b, 16, 7);
    part->leftPattern = Bits(b, 23, 8) - 1;
    part->leftSlot = Bits(b, 32, 7);
    part->leftElement = true;
    part->leftFromStart = Bits(b, 39, 1);
    part->leftOffset = Bits(b, 40, 7);
  }
  return true;
}

bool IsSideEffectFree(int type)
{
  return ((type >= 22) && (type <= 33)) || ((type >= OBJECT_FIRST_TEST) && (type <= OBJECT_LAST_TEST));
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
                        unsigned offset, bool object = false)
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

size_t KeyFor(struct joinIndex *ix, const Index &index, struct partialMatch *row)
{
  return index.rightSide ? RightKey(ix->parts, row) : LeftKey(ix->parts, row);
}

void Insert(struct joinIndex *ix, Index &index, struct partialMatch *row)
{
  index.buckets[KeyFor(ix, index, row)].push_back(row);
}

void Remove(struct joinIndex *ix, Index &index, struct partialMatch *row)
{
  auto it = index.buckets.find(KeyFor(ix, index, row));
  if (ix->hasObjectKeys &&
      ((it == index.buckets.end()) || (std::find(it->second.begin(), it->second.end(), row) == it->second.end()))) {
    /* An instance slot may have changed since the row was hashed. */
    for (it = index.buckets.begin(); it != index.buckets.end(); ++it)
      if (std::find(it->second.begin(), it->second.end(), row) != it->second.end()) break;
  }
  if (it == index.buckets.end()) return;
  RowVector &v = it->second;
  /* Beta rows leave mostly newest first; search from the end. */
  auto pos = std::find(v.rbegin(), v.rend(), row);
  if (pos != v.rend()) v.erase(std::next(pos).base());
  if (v.empty()) index.buckets.erase(it);
}

void Unregister(std::vector<struct joinIndex *> *users, struct joinIndex *ix)
{
  if (users == NULL) return;
  users->erase(std::remove(users->begin(), users->end(), ix), users->end());
}

bool Lookup(const Index &index, size_t key, struct memoryBucket *bucket)
{
  auto it = index.buckets.find(key);
  if (it == index.buckets.end()) {
    bucket->rows = NULL;
    bucket->count = 0;
  } else {
    bucket->rows = it->second.data();
    bucket->count = (long) it->second.size();
  }
  bucket->reversed = index.reversed;
  return true;
}

}  // namespace

extern "C" {

void *(*ObjectJoinSlotValue)(void *instance, unsigned slotId, int *type) = NULL;

void JoinIndexCreate(struct joinNode *join)
{
  join->hashIndex = NULL;
  join->betaIndexUsers = NULL;
  if (join->joinFromTheRight || join->firstJoin) return;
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
  join->hashIndex = ix;

  for (struct partialMatch *pm = ix->rightOwner->alphaMemory; pm != NULL; pm = pm->next)
    Insert(ix, ix->right, pm);
  AlphaUsers[ix->rightOwner].push_back(ix);

  RowVector existing;
  for (struct partialMatch *pm = ix->leftOwner->beta; pm != NULL; pm = pm->next)
    existing.push_back(pm);
  for (auto it = existing.rbegin(); it != existing.rend(); ++it) Insert(ix, ix->left, *it);
  BetaUsers(ix->leftOwner, true)->push_back(ix);
}

void JoinIndexDestroy(struct joinNode *join)
{
  struct joinIndex *ix = join->hashIndex;
  if (ix != NULL) {
    auto it = AlphaUsers.find(ix->rightOwner);
    if (it != AlphaUsers.end()) {
      Unregister(&it->second, ix);
      if (it->second.empty()) AlphaUsers.erase(it);
    }
    if (ix->leftOwner != join) Unregister(BetaUsers(ix->leftOwner, false), ix);
    delete ix;
    join->hashIndex = NULL;
  }
  delete BetaUsers(join, false);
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
  for (struct joinIndex *ix : it->second) ix->right.buckets.clear();
}

void IndexBetaInsert(struct joinNode *owner, struct partialMatch *row)
{
  std::vector<struct joinIndex *> *users = BetaUsers(owner, false);
  if (users == NULL) return;
  for (struct joinIndex *ix : *users) Insert(ix, ix->left, row);
}

void IndexBetaRemove(struct joinNode *owner, struct partialMatch *row)
{
  std::vector<struct joinIndex *> *users = BetaUsers(owner, false);
  if (users == NULL) return;
  for (struct joinIndex *ix : *users) Remove(ix, ix->left, row);
}

void IndexBetaFlush(struct joinNode *owner)
{
  std::vector<struct joinIndex *> *users = BetaUsers(owner, false);
  if (users == NULL) return;
  for (struct joinIndex *ix : *users) ix->left.buckets.clear();
}

int JoinRightCandidates(struct joinNode *join, struct partialMatch *leftRow,
                        struct memoryBucket *bucket)
{
  struct joinIndex *ix = join->hashIndex;
  if (ix == NULL) return FALSE;
  return Lookup(ix->right, LeftKey(ix->parts, leftRow), bucket) ? TRUE : FALSE;
}

int JoinLeftCandidates(struct joinNode *join, struct partialMatch *rightRow,
                       struct memoryBucket *bucket)
{
  struct joinIndex *ix = join->hashIndex;
  if (ix == NULL) return FALSE;
  return Lookup(ix->left, RightKey(ix->parts, rightRow), bucket) ? TRUE : FALSE;
}

}  // extern "C"
