/*
 * nameidx.h: an open-addressed table that finds records by a key of two
 * pointers read from the record itself (a construct's module item header
 * and name symbol, a module's name symbol). The records stay where their
 * owners keep them, in the lists whose order listings and images show; the
 * table only finds them. Each entry carries one more pointer for the owner
 * (the construct lists keep a construct's predecessor there, so that
 * unlinking does not walk the list). Several records may share a key; a
 * lookup then reports that it saw more than one. C++ only.
 */
#ifndef VORLA_NAMEIDX_H
#define VORLA_NAMEIDX_H

#include <stddef.h>
#include <stdint.h>

#include "memory.h"
#include "router.h"

/* KeyOf gives the two key pointers of a record: KeyOf::First (record) and
   KeyOf::Second (record). */
template <typename Record, typename KeyOf>
class RecordIndex {
 public:
  struct Entry {
    Record *record;
    Record *aux;
  };

  /* Adds an entry; the record must not be in the table already. */
  void Insert(Record *record, Record *aux)
  {
    if ((count + 1) * 4 > capacity * 3) Grow();
    const void *first = KeyOf::First(record);
    const void *second = KeyOf::Second(record);
    size_t slot = Home(first, second);
    bool sameKey = false;
    while (entries[slot].record != NULL) {
      if (SameKey(entries[slot].record, first, second)) sameKey = true;
      slot = (slot + 1) & (capacity - 1);
    }
    entries[slot].record = record;
    entries[slot].aux = aux;
    count++;
    if (sameKey) sharedKeys++;
  }

  /* The entry of this very record, or NULL when it is not in the table.
     The entry stays valid until the table is next changed. */
  Entry *Locate(Record *record)
  {
    if (count == 0) return NULL;
    size_t slot = Home(KeyOf::First(record), KeyOf::Second(record));
    while (entries[slot].record != NULL) {
      if (entries[slot].record == record) return &entries[slot];
      slot = (slot + 1) & (capacity - 1);
    }
    return NULL;
  }

  /* A record with this key, or NULL. *several is set when more than one
     record has the key: which of them comes first is then the owner's
     question. */
  Record *Lookup(const void *first, const void *second, bool *several)
  {
    *several = false;
    if (count == 0) return NULL;
    Record *found = NULL;
    size_t slot = Home(first, second);
    while (entries[slot].record != NULL) {
      if (SameKey(entries[slot].record, first, second)) {
        if (found != NULL) {
          *several = true;
          return found;
        }
        found = entries[slot].record;
        // Without shared keys anywhere the first match is the only one.
        if (sharedKeys == 0) return found;
      }
      slot = (slot + 1) & (capacity - 1);
    }
    return found;
  }

  /* The first record with this key that test accepts, or NULL; for keys
     that are hashes of what the records hold, where one key may stand
     for records that differ. */
  template <typename Test>
  Record *FindIf(const void *first, const void *second, Test test)
  {
    if (count == 0) return NULL;
    for (size_t slot = Home(first, second); entries[slot].record != NULL;
         slot = (slot + 1) & (capacity - 1)) {
      Record *candidate = entries[slot].record;
      if (SameKey(candidate, first, second) && test(candidate)) return candidate;
    }
    return NULL;
  }

  /* Removes the entry of this record; FALSE when it was not there. */
  bool Erase(Record *record)
  {
    Entry *entry = Locate(record);
    if (entry == NULL) return false;
    if ((sharedKeys > 0) && (CountKey(KeyOf::First(record), KeyOf::Second(record)) > 1)) {
      sharedKeys--;
    }
    size_t hole = (size_t) (entry - entries);
    entry->record = NULL;
    count--;

    // Linear probing: later entries of the cluster whose home slot does not
    // lie cyclically in (hole, slot] move back into the hole.
    size_t mask = capacity - 1;
    for (size_t slot = (hole + 1) & mask; entries[slot].record != NULL; slot = (slot + 1) & mask) {
      Record *moved = entries[slot].record;
      size_t home = Home(KeyOf::First(moved), KeyOf::Second(moved));
      bool stays = (hole <= slot) ? ((hole < home) && (home <= slot))
                                  : ((hole < home) || (home <= slot));
      if (stays) continue;
      entries[hole] = entries[slot];
      entries[slot].record = NULL;
      hole = slot;
    }
    return true;
  }

  void Clear()
  {
    if (entries != NULL) rm(entries, sizeof(Entry) * capacity);
    entries = NULL;
    capacity = 0;
    count = 0;
    sharedKeys = 0;
  }

  size_t Size() const { return count; }

 private:
  static size_t Hash(const void *first, const void *second)
  {
    uint64_t h = (uint64_t) (uintptr_t) first * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t) (uintptr_t) second + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return (size_t) h;
  }

  size_t Home(const void *first, const void *second) const
  {
    return Hash(first, second) & (capacity - 1);
  }

  /* How many records have this key. */
  size_t CountKey(const void *first, const void *second) const
  {
    size_t matches = 0;
    for (size_t slot = Home(first, second); entries[slot].record != NULL;
         slot = (slot + 1) & (capacity - 1)) {
      if (SameKey(entries[slot].record, first, second)) matches++;
    }
    return matches;
  }

  static bool SameKey(Record *record, const void *first, const void *second)
  {
    return (KeyOf::Second(record) == second) && (KeyOf::First(record) == first);
  }

  void Grow()
  {
    size_t oldCapacity = capacity;
    Entry *oldEntries = entries;
    capacity = (oldCapacity == 0) ? 64 : oldCapacity * 2;
    entries = (Entry *) gm2(sizeof(Entry) * capacity);
    if (entries == NULL) ExitVORLA(1);
    for (size_t i = 0; i < capacity; i++) entries[i].record = NULL;
    count = 0;
    sharedKeys = 0;
    for (size_t i = 0; i < oldCapacity; i++) {
      if (oldEntries[i].record != NULL) Insert(oldEntries[i].record, oldEntries[i].aux);
    }
    if (oldEntries != NULL) rm(oldEntries, sizeof(Entry) * oldCapacity);
  }

  Entry *entries = NULL;
  size_t capacity = 0;
  size_t count = 0;
  /* The number of entries beyond the first of their key, summed over the
     keys; zero when every key has one record. */
  size_t sharedKeys = 0;
};

#endif
