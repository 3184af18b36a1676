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

struct factHashEntry **FactHashTable = NULL;

/* The hash of one atom: interned atoms by their table bucket (equal atoms
   are one record), numbers by the low bits of their value, addresses by
   the low bits of the pointer. Fuzzy values add nothing, so that facts
   differing only in fuzzy slots share a bucket. */
uint16_t HashMultifield(struct multifield *theSegment)
{
  uint16_t count = 0;
  for (long i = 0; i < theSegment->multifieldLength; i++) {
    struct field *theField = &theSegment->theFields[i];
    uint16_t tvalue;
    switch (theField->type) {
      case MULTIFIELD:
        count = (uint16_t) (count + HashMultifield((struct multifield *) theField->value));
        continue;
      case FLOAT: {
        double number = ValueToDouble(theField->value);
        uint64_t bits;
        memcpy(&bits, &number, sizeof(bits));
        tvalue = (uint16_t) (bits ^ (bits >> 16) ^ (bits >> 32) ^ (bits >> 48));
        break;
      }
      case INTEGER:
        tvalue = (uint16_t) ValueToLong(theField->value);
        break;
      case SYMBOL:
      case STRING:
      case INSTANCE_NAME:
        tvalue = (uint16_t) ((SYMBOL_HN *) theField->value)->bucket;
        break;
      case EXTERNAL_ADDRESS:
      case FACT_ADDRESS:
      case INSTANCE_ADDRESS:
        tvalue = (uint16_t) (((uintptr_t) theField->value) >> 3);
        break;
      default:
        continue;
    }
    count = (uint16_t) (count + (uint16_t) (tvalue * (uint16_t) (i + 29)));
  }
  return count;
}

}  // namespace

extern "C" {

void InitializeFactHashTable(void)
{
  FactHashTable = (struct factHashEntry **) gm2(sizeof(struct factHashEntry *) * SIZE_FACT_HASH);
  if (FactHashTable == NULL) ExitVORLA(1);
  for (int i = 0; i < SIZE_FACT_HASH; i++) FactHashTable[i] = NULL;
}

int HashFact(struct fact *theFact)
{
  uint16_t count = (uint16_t) theFact->whichDeftemplate->header.name->bucket;
  count = (uint16_t) (count + HashMultifield(&theFact->theProposition));
  return (int) (count % SIZE_FACT_HASH);
}

void AddHashedFact(struct fact *theFact, int hashValue)
{
  struct factHashEntry *newhash = get_struct(factHashEntry);
  newhash->theFact = theFact;
  newhash->next = FactHashTable[hashValue];
  FactHashTable[hashValue] = newhash;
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
      return TRUE;
    }
    lastPtr = hptr;
  }
  return FALSE;
}

struct fact *FactExists(struct fact *theFact, int hashValue)
{
  for (struct factHashEntry *theFactHash = FactHashTable[hashValue]; theFactHash != NULL;
       theFactHash = theFactHash->next) {
    if ((theFact->whichDeftemplate == theFactHash->theFact->whichDeftemplate) &&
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
