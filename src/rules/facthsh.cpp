/*
 * facthsh.cpp: the fact hash table. Equal facts (same deftemplate, equal
 * fields, fuzzy values counting as equal) fall into the same bucket, so
 * that an assert finds the fact it would duplicate: a crisp duplicate is
 * refused and the existing fact keeps the larger certainty factor; an
 * equal fuzzy fact is merged into the new one and retracted.
 */
#include "facthsh.h"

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

/* The buckets: a power of two of them, doubled whenever the facts
   outnumber them, so that a chain holds about one fact however many
   there are. */
struct factHashEntry **FactHashTable = NULL;
size_t FactHashMask = 0;
size_t HashedFacts = 0;
constexpr size_t FIRST_FACT_BUCKETS = 1024;

/* The hash of a multifield: interned atoms by their table bucket (equal
   atoms are one record), numbers by their value, addresses by the
   pointer, each weighted by its position. Fuzzy values add nothing, so
   that facts differing only in fuzzy slots share a bucket. */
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

struct factHashEntry **NewBuckets(size_t count)
{
  struct factHashEntry **table = (struct factHashEntry **) gm2(sizeof(struct factHashEntry *) * count);
  if (table == NULL) ExitVORLA(1);
  for (size_t i = 0; i < count; i++) table[i] = NULL;
  return table;
}

/* Twice the buckets, every entry moved to its bucket in the new table. */
void GrowFactHashTable(void)
{
  size_t oldCount = FactHashMask + 1, newMask = oldCount * 2 - 1;
  struct factHashEntry **table = NewBuckets(newMask + 1);
  for (size_t i = 0; i < oldCount; i++) {
    for (struct factHashEntry *e = FactHashTable[i]; e != NULL;) {
      struct factHashEntry *next = e->next;
      size_t b = BucketOf(e->hash, newMask);
      e->next = table[b];
      table[b] = e;
      e = next;
    }
  }
  rm(FactHashTable, sizeof(struct factHashEntry *) * oldCount);
  FactHashTable = table;
  FactHashMask = newMask;
}

}  // namespace

extern "C" {

void InitializeFactHashTable(void)
{
  FactHashTable = NewBuckets(FIRST_FACT_BUCKETS);
  FactHashMask = FIRST_FACT_BUCKETS - 1;
  HashedFacts = 0;
}

int HashFact(struct fact *theFact)
{
  LastHashedFact = NULL;
  return (int) BucketOf(FullHashOf(theFact), FactHashMask);
}

void AddHashedFact(struct fact *theFact, int hashValue)
{
  uint64_t hash = FullHashOf(theFact);
  LastHashedFact = NULL;
  if (HashedFacts >= FactHashMask + 1) GrowFactHashTable();
  hashValue = (int) BucketOf(hash, FactHashMask);
  struct factHashEntry *newhash = get_struct(factHashEntry);
  newhash->theFact = theFact;
  newhash->hash = hash;
  newhash->next = FactHashTable[hashValue];
  FactHashTable[hashValue] = newhash;
  HashedFacts++;
}

int RemoveHashedFact(struct fact *theFact)
{
  int hashValue = HashFact(theFact);
  struct factHashEntry *lastPtr = NULL;
  for (struct factHashEntry *hptr = FactHashTable[hashValue]; hptr != NULL; hptr = hptr->next) {
    if (hptr->theFact == theFact) {
      if (lastPtr == NULL) FactHashTable[hashValue] = hptr->next;
      else lastPtr->next = hptr->next;
      rtn_struct(factHashEntry, hptr);
      HashedFacts--;
      return TRUE;
    }
    lastPtr = hptr;
  }
  return FALSE;
}

struct fact *FactExists(struct fact *theFact, int hashValue)
{
  uint64_t hash = FullHashOf(theFact);
  for (struct factHashEntry *theFactHash = FactHashTable[hashValue]; theFactHash != NULL;
       theFactHash = theFactHash->next) {
    if ((theFactHash->hash == hash) && (theFact->whichDeftemplate == theFactHash->theFact->whichDeftemplate) &&
        MultifieldsEqual(&theFact->theProposition, &theFactHash->theFact->theProposition))
      return theFactHash->theFact;
  }
  return NULL;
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
