/*
 * factmngr.h: working memory's facts. The fact record with the pattern
 * entity head that facts share with instances, the fact list with its
 * indexes and time tags, Assert and Retract through which every fact enters
 * and leaves working memory, retracted facts kept alive while referred to,
 * and the creation, slot access, iteration and printing of facts.
 */
#ifndef VORLA_FACTMNGR_H
#define VORLA_FACTMNGR_H

#include "setup.h"
#include "evaluatn.h"
#include "multifld.h"

struct deftemplate;
struct dependencyLink;
struct patternMatch;

/* The head of every entity that rules match (facts and instances). */
struct patternEntity {
  struct patternEntityRecord *theInfo;
  struct dependencyLink *dependents;
  unsigned long busyCount;
  unsigned long timeTag;
};

typedef struct patternEntity PATTERN_ENTITY;
typedef struct patternEntity *PATTERN_ENTITY_PTR;

/* A fact. The proposition ends the record: one field per slot in slot
   order, the single MULTIFIELD field of an ordered fact, or the fuzzy value
   of a fuzzy deftemplate; the record has room for max(n, 1) fields. */
struct fact {
  struct patternEntity factHeader;
  struct deftemplate *whichDeftemplate;
  struct patternMatch *list;
  long factIndex;
  int depth;
  unsigned int garbage : 1;
  double factCF;
  struct fact *previousFact;
  struct fact *nextFact;
  struct multifield theProposition;
};

VORLA_BEGIN_C

/* The entity record of fact addresses (type FACT_ADDRESS). */
extern struct patternEntityRecord FactInfo;
/* Stands for fact addresses that cannot be restored. */
extern struct fact DummyFact;

extern int ChangeToFactList;
/* The number of fact commands (assert, modify, duplicate, fact-slot-value)
   that hold a fact or a deftemplate while they evaluate their arguments; a
   clear or a binary load waits for none to be pending. */
extern int FactCommandsHolding;
extern int WatchFacts;
extern unsigned long CurrentEntityTimeTag;

void InitializeFacts(void);

struct fact *CreateFactBySize(unsigned long size);
struct fact *CreateFact(void *theDeftemplate);
void *Assert(void *theFact);
int Retract(void *theFact);
void RemoveAllFacts(void);
void ReturnFact(struct fact *theFact);
void FactInstall(struct fact *theFact);
void FactDeinstall(struct fact *theFact);
void IncrementFactCount(void *theFact);
void DecrementFactCount(void *theFact);
void IncrementFactBasisCount(void *theFact);
void DecrementFactBasisCount(void *theFact);
void FlushGarbageFacts(void);

void *GetNextFact(void *theFact);
void *GetNextFactInScope(void *theFact);
struct fact *FindIndexedFact(long factIndexSought);
long FactIndex(void *theFact);
long GetNumberOfFacts(void);
int GetFactListChanged(void);
void SetFactListChanged(int value);
int GetFactDuplication(void);
int SetFactDuplication(int value);

int GetFactSlot(void *theFact, const char *slotName, DATA_OBJECT *theValue);
int PutFactSlot(void *theFact, const char *slotName, DATA_OBJECT *theValue);
int AssignFactSlotDefaults(void *theFact);
int CopyFactSlotValues(void *theDestFact, void *theSourceFact);

void PrintFact(const char *logicalName, struct fact *factPtr);
void PrintFactWithIdentifier(const char *logicalName, struct fact *factPtr);
void PrintFactIdentifier(const char *logicalName, void *factPtr);
void PrintFactIdentifierInLongForm(const char *logicalName, void *factPtr);
void GetFactPPForm(char *buffer, size_t bufferLength, void *theFact);

void MatchFactFunction(void *theFact);
void *AssertString(const char *theString);

/* Set while save-facts writes a file: fuzzy slot values print by name. */
extern int saveFactsInProgress;

VORLA_END_C

#ifdef __cplusplus
/* Counts a fact command as holding its fact or deftemplate for the scope. */
struct FactCommandHold {
  FactCommandHold() { FactCommandsHolding++; }
  ~FactCommandHold() { FactCommandsHolding--; }
  FactCommandHold(const FactCommandHold &) = delete;
  FactCommandHold &operator=(const FactCommandHold &) = delete;
};
#endif

#endif
