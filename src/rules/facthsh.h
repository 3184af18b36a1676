/*
 * facthsh.h: the fact hash table, which finds a fact equal to a new one so
 * that duplicates are refused and equal fuzzy facts are merged.
 */
#ifndef VORLA_FACTHSH_H
#define VORLA_FACTHSH_H

#include "setup.h"

struct fact;

#define SIZE_FACT_HASH 1013

VORLA_BEGIN_C

void InitializeFactHashTable(void);
int HashFact(struct fact *theFact);
void AddHashedFact(struct fact *theFact, int hashValue);
int RemoveHashedFact(struct fact *theFact);
struct fact *FactExists(struct fact *theFact, int hashValue);
int HandleFactDuplication(void *theFact);
int HandleExistingFuzzyFact(void **theFact);

VORLA_END_C

#endif
