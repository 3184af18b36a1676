/*
 * facthsh.cpp: the fact hash table. Equal facts (same deftemplate, equal
 * fields, fuzzy values counting as equal) fall into the same bucket, so
 * that an assert finds the fact it would duplicate: a crisp duplicate is
 * refused and the existing fact keeps the larger certainty factor; an
 * equal fuzzy fact is merged into the new one and retracted.
 */
#include "facthsh.h"

#include <stdint.h>
#include <string.h>

#include "cfdef.h"
#include "factmngr.h"
#include "fuzzyrhs.h"
#include "lgcldpnd.h"
#include "memory.h"
#include "multifld.h"
#include "symbol.h"
#include "router.h"
#include "tmpltdef.h"

namespace {

/* The table is open: a power of two of slots, each holding a fact and its
   full hash, a fact in the first free slot at or after its home slot
   (linear probing). It doubles whenever the facts would fill more than
   three quarters of it, so that a search reads one or two cache lines and
   a fact's own fields only when its full hash matches. A slot takes no
   more room than a chain's bucket and entry did. Among equal facts (there
   can be several while duplication is allowed) the probe order is the
   order they came in. */
struct factHashSlot {
  uint64_t hash;
  struct fact *theFact;
};

struct factHashSlot *FactHashTable = NULL;
size_t FactHashMask = 0;
size_t HashedFacts = 0;
constexpr size_t FIRST_FACT_SLOTS = 1024;

uint64_t HashMultifield(struct multifield *theSegment)
{
  uint64_t count = 0;
  for (long i = 0; i < theSegment->multifieldLength; i++) {
    struct field *theField = &theSegment->theFields[i];
    uint64_t tvalue;
    switch (theField->type) {
      case MULTIFIELD:
        count += HashMultifield((struct multifield *) theField->value);
        continue;
      case FLOAT: {
        double number = ValueToDouble(theField->value);
        /* 0.0 and -0.0 are equal numbers. */
        if (number == 0.0) number = 0.0;
        uint64_t bits;
        memcpy(&bits, &number, sizeof(bits));
        tvalue = bits ^ (bits >> 29);
        break;
      }
      case INTEGER:
        tvalue = (uint64_t) ValueToLong(theField->value);
        break;
      case SYMBOL:
      case STRING:
      case INSTANCE_NAME:
        tvalue = (uint64_t) ((SYMBOL_HN *) theField->value)->bucket;
        break;
      case EXTERNAL_ADDRESS:
      case FACT_ADDRESS:
      case INSTANCE_ADDRESS:
        tvalue = ((uintptr_t) theField->value) >> 3;
        break;
      default:
        continue;
    }
    count = count * 0x100000001B3ull + (tvalue + 1) * (uint64_t) (i + 29);
  }
  return count;
}

uint64_t FullHash(struct fact *theFact)
{
  uint64_t count = (uint64_t) theFact->whichDeftemplate->header.name->bucket;
  count = count * 0x9E3779B97F4A7C15ull + HashMultifield(&theFact->theProposition);
  return count * 0xD6E8FEB86659FD93ull;
}

inline size_t BucketOf(uint64_t hash, size_t mask) { return (size_t) (hash >> 32) & mask; }

/* The full hash of the fact last given a bucket, which an assert adds to
   the table right after it has looked for a duplicate. */
struct fact *LastHashedFact = NULL;
uint64_t LastFullHash = 0;

uint64_t FullHashOf(struct fact *theFact)
{
  if (theFact != LastHashedFact) {
    LastFullHash = FullHash(theFact);
    LastHashedFact = theFact;
  }
  return LastFullHash;
}

struct factHashSlot *NewSlots(size_t count)
{
  struct factHashSlot *table = (struct factHashSlot *) gm2(sizeof(struct factHashSlot) * count);
  memset(table, 0, sizeof(struct factHashSlot) * count);
  return table;
}

/* The first free slot at or after the hash's home slot. */
inline size_t FreeSlotFor(struct factHashSlot *table, size_t mask, uint64_t hash)
{
  size_t i = BucketOf(hash, mask);
  while (table[i].theFact != NULL) i = (i + 1) & mask;
  return i;
}

/* Twice the slots, every fact placed again from its kept hash. The old
   table is read starting after a free slot, so that each run of slots is
   read in probe order and equal facts keep their order. */
void GrowFactHashTable(void)
{
  size_t oldCount = FactHashMask + 1, newMask = oldCount * 2 - 1;
  struct factHashSlot *table = NewSlots(newMask + 1);
  size_t start = 0;
  while (FactHashTable[start].theFact != NULL) start++;
  for (size_t n = 1; n <= oldCount; n++) {
    struct factHashSlot *slot = &FactHashTable[(start + n) & FactHashMask];
    if (slot->theFact != NULL) table[FreeSlotFor(table, newMask, slot->hash)] = *slot;
  }
  rm(FactHashTable, sizeof(struct factHashSlot) * oldCount);
  FactHashTable = table;
  FactHashMask = newMask;
}

/* Empties a slot and moves back each fact after it in the run that the
   gap would cut off from its home slot. */
void FreeSlot(size_t hole)
{
  FactHashTable[hole].theFact = NULL;
  for (size_t i = (hole + 1) & FactHashMask; FactHashTable[i].theFact != NULL;
       i = (i + 1) & FactHashMask) {
    size_t home = BucketOf(FactHashTable[i].hash, FactHashMask);
    bool reachable = (hole <= i) ? ((hole < home) && (home <= i)) : ((hole < home) || (home <= i));
    if (reachable) continue;
    FactHashTable[hole] = FactHashTable[i];
    FactHashTable[i].theFact = NULL;
    hole = i;
  }
}

}  // namespace

extern "C" {

void InitializeFactHashTable(void)
{
  FactHashTable = NewSlots(FIRST_FACT_SLOTS);
  FactHashMask = FIRST_FACT_SLOTS - 1;
  HashedFacts = 0;
}

int HashFact(struct fact *theFact)
{
  LastHashedFact = NULL;
  return (int) BucketOf(FullHashOf(theFact), FactHashMask);
}

void AddHashedFact(struct fact *theFact, int)
{
  uint64_t hash = FullHashOf(theFact);
  LastHashedFact = NULL;
  if ((HashedFacts + 1) * 4 > (FactHashMask + 1) * 3) GrowFactHashTable();
  struct factHashSlot *slot = &FactHashTable[FreeSlotFor(FactHashTable, FactHashMask, hash)];
  slot->hash = hash;
  slot->theFact = theFact;
  HashedFacts++;
}

int RemoveHashedFact(struct fact *theFact)
{
  for (size_t i = (size_t) HashFact(theFact); FactHashTable[i].theFact != NULL;
       i = (i + 1) & FactHashMask) {
    if (FactHashTable[i].theFact == theFact) {
      FreeSlot(i);
      HashedFacts--;
      return TRUE;
    }
  }
  return FALSE;
}

/* The equal fact that came in last. */
struct fact *FactExists(struct fact *theFact, int)
{
  uint64_t hash = FullHashOf(theFact);
  struct fact *found = NULL;
  for (size_t i = BucketOf(hash, FactHashMask); FactHashTable[i].theFact != NULL;
       i = (i + 1) & FactHashMask) {
    struct factHashSlot *slot = &FactHashTable[i];
    if ((slot->hash == hash) && (theFact->whichDeftemplate == slot->theFact->whichDeftemplate) &&
        MultifieldsEqual(&theFact->theProposition, &slot->theFact->theProposition))
      found = slot->theFact;
  }
  return found;
}

int HandleFactDuplication(void *vTheFact)
{
  struct fact *theFact = (struct fact *) vTheFact;
  int hashValue = HashFact(theFact);
  if (GetFactDuplication()) return hashValue;

  struct fact *tempPtr = FactExists(theFact, hashValue);
  if (tempPtr == NULL) return hashValue;

  changeCFofExistingFact(theFact, tempPtr);
  LastHashedFact = NULL;
  ReturnFact(theFact);
  AddLogicalDependencies(&tempPtr->factHeader, TRUE);
  return -1;
}

int HandleExistingFuzzyFact(void **vTheFact)
{
  struct fact *theFact = (struct fact *) *vTheFact;
  int hashValue = HashFact(theFact);
  struct fact *tempPtr = FactExists(theFact, hashValue);
  if (tempPtr != NULL) {
    changeCFofNewVsExistingFact(theFact, tempPtr);
    changeValueOfFuzzySlots(tempPtr, theFact);
    Retract(tempPtr);
  }
  return hashValue;
}

}  // extern "C"
