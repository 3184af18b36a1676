/*
 * factmngr.cpp: working memory's facts. Owns the fact list with its indexes
 * and time tags, Assert and Retract, the garbage list of retracted facts
 * that something may still refer to, and fact creation, slot access,
 * iteration and printing. Assert and Retract drive the fact through the
 * pattern network, keep logical support, and let the fuzzy extension set
 * the fuzzy slots and certainty factor of a concluded fact.
 */
#include "factmngr.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "cfdef.h"
#include "commline.h"
#include "constrct.h"
#include "default.h"
#include "drive.h"
#include "engine.h"
#include "expressn.h"
#include "factbld.h"
#include "factcom.h"
#include "facthsh.h"
#include "factmch.h"
#include "factrhs.h"
#include "fuzzyrhs.h"
#include "lgcldpnd.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "prntutil.h"
#include "retract.h"
#include "router.h"
#include "strngrtr.h"
#include "symbol.h"
#include "tmpltdef.h"
#include "tmpltutl.h"
#include "utility.h"
#include "watch.h"

namespace {

struct fact *FactList = NULL;
struct fact *LastFact = NULL;
struct fact *GarbageFacts = NULL;
GarbageWalkPace GarbageFactPace;
long NextFactIndex = 0;
long NumberOfFacts = 0;
long FactScopeChangeIndex = -1;
int FactDuplication = FALSE;

size_t FactRecordSize(unsigned long fields)
{
  return sizeof(struct fact) + sizeof(struct field) * ((fields > 0 ? fields : 1) - 1);
}

size_t FactEphemeralSize(struct fact *theFact)
{
  return sizeof(struct fact) + sizeof(struct field) * (size_t) theFact->theProposition.multifieldLength;
}

void FactPropagateDepth(void *theFact)
{
  struct fact *f = (struct fact *) theFact;
  if (f->depth > CurrentEvaluationDepth) f->depth = CurrentEvaluationDepth;
}

/* The periodic cleanup that an assert or retract made from outside any
   evaluation (embedding code, the front end) runs at once. */
void CleanupOutsideEvaluation(void)
{
  if ((CurrentEvaluationDepth == 0) && (!EvaluatingTopLevelCommand) &&
      (CurrentExpression == NULL))
    PeriodicCleanup(TRUE, FALSE);
}

void ResetFactList(void)
{
  NextFactIndex = 0;
  RemoveAllFacts();
}

/* Clear-ready hook. It runs after the hooks that only ask whether a clear
   may go on, so that a refusal from one of them leaves working memory
   untouched; it refuses itself, before changing anything, while facts are
   being matched or a fact command still holds the fact or the deftemplate
   it works on. */
int ClearFactListReady(void)
{
  if (JoinOperationInProgress || (FactCommandsHolding > 0)) return FALSE;
  NextFactIndex = 0;
  RemoveAllFacts();
  return (FactList == NULL) ? TRUE : FALSE;
}

void TraceFact(const char *prefix, struct fact *theFact)
{
  PrintVORLA(WTRACE, prefix);
  PrintFactWithIdentifier(WTRACE, theFact);
  PrintVORLA(WTRACE, "\n");
}

}  // namespace

namespace {

/* Facts found by index ((retract 3), (modify 3 ...), fact-index
   arguments) without a walk of the fact list. A fact is appended to the
   list as it gets the next index, so the list is in index order and its
   (index, fact) pairs form an array sorted by index: a lookup is a binary
   search, an assert an append, and a retract blanks its entry, the blanks
   being squeezed out once they are half the array. Should the list ever
   not be in index order (a reset or clear that could not retract every
   fact starts the indexes again at 0), lookups walk the list as before
   until it is empty. */
struct IndexedFact {
  long index;
  struct fact *fact;
};
std::vector<IndexedFact> FactsByIndex;
size_t BlankIndexEntries = 0;
bool FactsInIndexOrder = true;

std::vector<IndexedFact>::iterator IndexEntryOf(long index)
{
  return std::lower_bound(FactsByIndex.begin(), FactsByIndex.end(), index,
                          [](const IndexedFact &entry, long sought) { return entry.index < sought; });
}

void ForgetFactIndexes(bool inOrder)
{
  FactsByIndex.clear();
  if (FactsByIndex.capacity() > 4096) FactsByIndex.shrink_to_fit();
  BlankIndexEntries = 0;
  FactsInIndexOrder = inOrder;
}

/* The fact was just appended to the fact list with its index. */
void IndexFact(struct fact *theFact)
{
  if (!FactsInIndexOrder) {
    if ((FactList != theFact) || (theFact->nextFact != NULL)) return;
    ForgetFactIndexes(true);
  }
  while (!FactsByIndex.empty() && (FactsByIndex.back().fact == NULL)) {
    FactsByIndex.pop_back();
    BlankIndexEntries--;
  }
  if (!FactsByIndex.empty() && (FactsByIndex.back().index >= theFact->factIndex)) {
    ForgetFactIndexes(false);
    return;
  }
  FactsByIndex.push_back({theFact->factIndex, theFact});
}

/* The fact was just taken out of the fact list. */
void UnindexFact(struct fact *theFact)
{
  if (FactList == NULL) {
    ForgetFactIndexes(true);
    return;
  }
  if (!FactsInIndexOrder) return;
  auto entry = IndexEntryOf(theFact->factIndex);
  if ((entry == FactsByIndex.end()) || (entry->fact != theFact)) {
    ForgetFactIndexes(false);
    return;
  }
  entry->fact = NULL;
  if (++BlankIndexEntries * 2 > FactsByIndex.size()) {
    FactsByIndex.erase(std::remove_if(FactsByIndex.begin(), FactsByIndex.end(),
                                      [](const IndexedFact &e) { return e.fact == NULL; }),
                       FactsByIndex.end());
    BlankIndexEntries = 0;
  }
}

}  // namespace

extern "C" {

int ChangeToFactList = FALSE;
int FactCommandsHolding = 0;
int WatchFacts = FALSE;
unsigned long CurrentEntityTimeTag = 0;
int saveFactsInProgress = FALSE;

struct patternEntityRecord FactInfo = {
    {FACT_ADDRESS, 1, 0, 0, PrintFactIdentifier, PrintFactIdentifierInLongForm, Retract, NULL,
     GetNextFact, DecrementFactCount, IncrementFactCount, FactPropagateDepth, NULL, NULL, NULL},
    DecrementFactBasisCount,
    IncrementFactBasisCount,
    MatchFactFunction};

struct fact DummyFact = {{&FactInfo, NULL, 0, 0}, NULL, NULL, -1L, 0, 1, 1.0, NULL, NULL,
                         {1, 0, MULTIFIELD_ITEMS_UNLOWERED, 0L, NULL, {{RVOID, NULL}}}};

void InitializeFacts(void)
{
  InitializeFactHashTable();

  AddResetFunction("facts", ResetFactList, 60);
  /* Below the other clear-ready hooks, which only ask: see ClearFactListReady. */
  AddClearReadyFunction("facts", ClearFactListReady, -100);
  AddCleanupFunction("facts", FlushGarbageFacts, 0);

  InitializeFactPatterns();

  AddWatchItem("facts", 0, &WatchFacts, 80, DeftemplateWatchAccess, DeftemplateWatchPrint);

  FactCommandDefinitions();
  FactFunctionDefinitions();
}

struct fact *CreateFactBySize(unsigned long size)
{
  struct fact *theFact = (struct fact *) VorlaPoolGet(FactRecordSize(size));
  theFact->depth = CurrentEvaluationDepth;
  theFact->garbage = 0;
  theFact->factIndex = 0L;
  theFact->factHeader.busyCount = 0;
  theFact->factHeader.theInfo = &FactInfo;
  theFact->factHeader.dependents = NULL;
  theFact->factHeader.timeTag = 0;
  theFact->whichDeftemplate = NULL;
  theFact->nextFact = NULL;
  theFact->previousFact = NULL;
  theFact->list = NULL;
  theFact->factCF = 1.0;
  theFact->theProposition.multifieldLength = (long) size;
  theFact->theProposition.depth = CurrentEvaluationDepth;
  theFact->theProposition.itemsDepth = MULTIFIELD_ITEMS_UNLOWERED;
  theFact->theProposition.busyCount = 0;
  theFact->theProposition.next = NULL;
  return theFact;
}

struct fact *CreateFact(void *vTheDeftemplate)
{
  struct deftemplate *theDeftemplate = (struct deftemplate *) vTheDeftemplate;
  if (theDeftemplate == NULL) return NULL;

  struct fact *newFact;
  if (theDeftemplate->implied) {
    newFact = CreateFactBySize(1);
    newFact->theProposition.theFields[0].type = MULTIFIELD;
    newFact->theProposition.theFields[0].value = CreateMultifield2(0L);
  } else {
    newFact = CreateFactBySize(theDeftemplate->numberOfSlots);
    for (unsigned long i = 0; i < theDeftemplate->numberOfSlots; i++) {
      newFact->theProposition.theFields[i].type = RVOID;
      newFact->theProposition.theFields[i].value = NULL;
    }
  }
  newFact->whichDeftemplate = theDeftemplate;
  return newFact;
}

void ReturnFact(struct fact *theFact)
{
  struct multifield *theSegment = &theFact->theProposition;
  for (long i = 0; i < theSegment->multifieldLength; i++) {
    if (theSegment->theFields[i].type == MULTIFIELD)
      ReturnMultifield(theSegment->theFields[i].value);
  }
  VorlaPoolReturn(theFact, FactRecordSize((unsigned long) theSegment->multifieldLength));
}

void *Assert(void *vTheFact)
{
  struct fact *theFact = (struct fact *) vTheFact;

  if (JoinOperationInProgress) {
    ReturnFact(theFact);
    PrintErrorMessage("FACTMNGR", 2, TRUE, "Facts may not be asserted during pattern-matching\n");
    return NULL;
  }

  /* A slot that received no value holds nil; an unset multislot holds an
     empty multifield, so that it stays a multifield. */
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
  struct templateSlot *slotPtr = theDeftemplate->implied ? NULL : theDeftemplate->slotList;
  struct field *theField = theFact->theProposition.theFields;
  for (long i = 0; i < theFact->theProposition.multifieldLength; i++) {
    int multislot = theDeftemplate->implied || ((slotPtr != NULL) && slotPtr->multislot);
    if (theField[i].type == RVOID) {
      if (multislot) {
        theField[i].type = MULTIFIELD;
        theField[i].value = CreateMultifield2(0L);
      } else {
        theField[i].type = SYMBOL;
        theField[i].value = AddSymbol("nil");
      }
    }
    if (slotPtr != NULL) slotPtr = slotPtr->next;
  }

  if (theDeftemplate->hasFuzzySlots) computeFuzzyConsequence(theFact);
  changeCFofNewFact(theFact);

  /* A fuzzy fact merges into an equal existing one, which is retracted: the
     new fact's logical support is settled first, so that a refused fact
     never costs the existing one. */
  int hashValue;
  if (theDeftemplate->hasFuzzySlots) {
    if (AddLogicalDependencies(&theFact->factHeader, FALSE) == FALSE) {
      ReturnFact(theFact);
      return NULL;
    }
    void *factPtr = theFact;
    hashValue = HandleExistingFuzzyFact(&factPtr);
    theFact = (struct fact *) factPtr;
  } else {
    hashValue = HandleFactDuplication(theFact);
    if (hashValue < 0) return NULL;
    if (AddLogicalDependencies(&theFact->factHeader, FALSE) == FALSE) {
      ReturnFact(theFact);
      return NULL;
    }
  }

  AddHashedFact(theFact, hashValue);

  theFact->nextFact = NULL;
  theFact->list = NULL;
  theFact->previousFact = LastFact;
  if (LastFact == NULL) FactList = theFact;
  else LastFact->nextFact = theFact;
  LastFact = theFact;

  theFact->factIndex = NextFactIndex++;
  theFact->factHeader.timeTag = CurrentEntityTimeTag++;
  IndexFact(theFact);

  FactInstall(theFact);

  if (theDeftemplate->watch) TraceFact("==> ", theFact);

  ChangeToFactList = TRUE;

  CheckTemplateFact(theFact);

  SetEvaluationError(FALSE);
  JoinOperationInProgress = TRUE;
  FactPatternMatch(theFact, theDeftemplate->patternNetwork, 0, NULL, NULL);
  JoinOperationInProgress = FALSE;

  ForceLogicalRetractions();
  if (ExecutingRule == NULL) FlushGarbagePartialMatches();

  CleanupOutsideEvaluation();
  return theFact;
}

int Retract(void *vTheFact)
{
  struct fact *theFact = (struct fact *) vTheFact;

  if (JoinOperationInProgress) {
    PrintErrorMessage("FACTMNGR", 1, TRUE, "Facts may not be retracted during pattern-matching\n");
    return FALSE;
  }

  if (theFact == NULL) {
    RemoveAllFacts();
    return TRUE;
  }

  if (theFact->garbage) return FALSE;

  if (theFact->whichDeftemplate->watch) TraceFact("<== ", theFact);

  ChangeToFactList = TRUE;
  RemoveEntityDependencies(&theFact->factHeader);
  RemoveHashedFact(theFact);

  if (theFact == LastFact) LastFact = theFact->previousFact;
  if (theFact->previousFact == NULL) {
    FactList = FactList->nextFact;
    if (FactList != NULL) FactList->previousFact = NULL;
  } else {
    theFact->previousFact->nextFact = theFact->nextFact;
    if (theFact->nextFact != NULL) theFact->nextFact->previousFact = theFact->previousFact;
  }
  UnindexFact(theFact);

  FactDeinstall(theFact);

  EphemeralItemCount++;
  EphemeralItemSize += FactEphemeralSize(theFact);
  theFact->nextFact = GarbageFacts;
  GarbageFacts = theFact;
  GarbageFactPace.entries++;
  theFact->garbage = 1;

  SetEvaluationError(FALSE);
  JoinOperationInProgress = TRUE;
  NetworkRetract(theFact->list);
  JoinOperationInProgress = FALSE;
  theFact->list = NULL;

  if (ExecutingRule == NULL) FlushGarbagePartialMatches();
  ForceLogicalRetractions();

  CleanupOutsideEvaluation();
  return TRUE;
}

/* Stops at the first fact that cannot be retracted (while facts are being
   matched every retract is refused), so that the call always ends. */
void RemoveAllFacts(void)
{
  while (FactList != NULL) {
    if (Retract(FactList) == FALSE) return;
  }
}

void FactInstall(struct fact *newFact)
{
  NumberOfFacts++;
  newFact->whichDeftemplate->busyCount++;
  struct multifield *theSegment = &newFact->theProposition;
  for (long i = 0; i < theSegment->multifieldLength; i++)
    AtomInstall(theSegment->theFields[i].type, theSegment->theFields[i].value);
  newFact->factHeader.busyCount++;
}

void FactDeinstall(struct fact *newFact)
{
  NumberOfFacts--;
  newFact->whichDeftemplate->busyCount--;
  struct multifield *theSegment = &newFact->theProposition;
  for (long i = 0; i < theSegment->multifieldLength; i++)
    AtomDeinstall(theSegment->theFields[i].type, theSegment->theFields[i].value);
  newFact->factHeader.busyCount--;
}

void IncrementFactCount(void *factPtr) { ((struct fact *) factPtr)->factHeader.busyCount++; }
void DecrementFactCount(void *factPtr) { ((struct fact *) factPtr)->factHeader.busyCount--; }
void IncrementFactBasisCount(void *factPtr) { ((struct fact *) factPtr)->factHeader.busyCount++; }
void DecrementFactBasisCount(void *factPtr) { ((struct fact *) factPtr)->factHeader.busyCount--; }

void FlushGarbageFacts(void)
{
  if (!GarbageFactPace.Due(CurrentEvaluationDepth)) return;
  struct fact *lastPtr = NULL;
  struct fact *factPtr = GarbageFacts;
  while (factPtr != NULL) {
    struct fact *nextPtr = factPtr->nextFact;
    if ((factPtr->factHeader.busyCount == 0) && (factPtr->depth > CurrentEvaluationDepth)) {
      EphemeralItemCount--;
      EphemeralItemSize -= FactEphemeralSize(factPtr);
      ReturnFact(factPtr);
      GarbageFactPace.entries--;
      if (lastPtr == NULL) GarbageFacts = nextPtr;
      else lastPtr->nextFact = nextPtr;
    } else {
      lastPtr = factPtr;
    }
    factPtr = nextPtr;
  }
  GarbageFactPace.Walked(CurrentEvaluationDepth);
}

void *GetNextFact(void *factPtr)
{
  if (factPtr == NULL) return FactList;
  if (((struct fact *) factPtr)->garbage) return NULL;
  return ((struct fact *) factPtr)->nextFact;
}

void *GetNextFactInScope(void *vTheFact)
{
  struct fact *theFact = (struct fact *) vTheFact;
  if (theFact == NULL) {
    theFact = FactList;
    if (FactScopeChangeIndex != ModuleChangeIndex) {
      UpdateDeftemplateScope();
      FactScopeChangeIndex = ModuleChangeIndex;
    }
  } else if (theFact->garbage) {
    return NULL;
  } else {
    theFact = theFact->nextFact;
  }
  while (theFact != NULL) {
    if (theFact->whichDeftemplate->inScope) return theFact;
    theFact = theFact->nextFact;
  }
  return NULL;
}

struct fact *FindIndexedFact(long factIndexSought)
{
  if (FactsInIndexOrder) {
    auto entry = IndexEntryOf(factIndexSought);
    return ((entry != FactsByIndex.end()) && (entry->index == factIndexSought)) ? entry->fact : NULL;
  }
  for (struct fact *theFact = (struct fact *) GetNextFact(NULL); theFact != NULL;
       theFact = (struct fact *) GetNextFact(theFact)) {
    if (theFact->factIndex == factIndexSought) return theFact;
  }
  return NULL;
}

long FactIndex(void *factPtr) { return ((struct fact *) factPtr)->factIndex; }
long GetNumberOfFacts(void) { return NumberOfFacts; }
int GetFactListChanged(void) { return ChangeToFactList; }
void SetFactListChanged(int value) { ChangeToFactList = value; }
int GetFactDuplication(void) { return FactDuplication; }

int SetFactDuplication(int value)
{
  int ov = FactDuplication;
  FactDuplication = value;
  return ov;
}

int GetFactSlot(void *vTheFact, const char *slotName, DATA_OBJECT *theValue)
{
  struct fact *theFact = (struct fact *) vTheFact;
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
  struct field *fields = theFact->theProposition.theFields;

  if ((theDeftemplate->fuzzyTemplate != NULL) && (slotName == NULL)) {
    theValue->type = fields[0].type;
    theValue->value = fields[0].value;
    return TRUE;
  }

  if (theDeftemplate->implied) {
    if (slotName != NULL) return FALSE;
    theValue->type = fields[0].type;
    theValue->value = fields[0].value;
    SetpDOBegin(theValue, 1);
    SetpDOEnd(theValue, GetMFLength(fields[0].value));
    return TRUE;
  }

  if (slotName == NULL) return FALSE;
  SYMBOL_HN *name = FindSymbol(slotName);
  long whichSlot;
  if ((name == NULL) || (FindSlot(theDeftemplate, name, &whichSlot) == NULL)) return FALSE;

  theValue->type = fields[whichSlot - 1].type;
  theValue->value = fields[whichSlot - 1].value;
  if (theValue->type == MULTIFIELD) {
    SetpDOBegin(theValue, 1);
    SetpDOEnd(theValue, GetMFLength(theValue->value));
  }
  return (theValue->type != RVOID) ? TRUE : FALSE;
}

int PutFactSlot(void *vTheFact, const char *slotName, DATA_OBJECT *theValue)
{
  struct fact *theFact = (struct fact *) vTheFact;
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
  struct field *fields = theFact->theProposition.theFields;

  if (theDeftemplate->implied) {
    if ((slotName != NULL) || (theValue->type != MULTIFIELD)) return FALSE;
    if (fields[0].type == MULTIFIELD) ReturnMultifield(fields[0].value);
    fields[0].type = MULTIFIELD;
    fields[0].value = DOToMultifield(theValue);
    return TRUE;
  }

  if ((theDeftemplate->fuzzyTemplate != NULL) && (slotName == NULL)) {
    if (theValue->type != FUZZY_VALUE) return FALSE;
    fields[0].type = FUZZY_VALUE;
    fields[0].value = theValue->value;
    return TRUE;
  }

  if (slotName == NULL) return FALSE;
  SYMBOL_HN *name = FindSymbol(slotName);
  long whichSlot;
  struct templateSlot *theSlot;
  if ((name == NULL) || ((theSlot = FindSlot(theDeftemplate, name, &whichSlot)) == NULL))
    return FALSE;
  if ((theSlot->multislot == 0) && (theValue->type == MULTIFIELD)) return FALSE;
  if ((theSlot->multislot == 1) && (theValue->type != MULTIFIELD)) return FALSE;

  struct field *theField = &fields[whichSlot - 1];
  if (theField->type == MULTIFIELD) ReturnMultifield(theField->value);
  theField->type = theValue->type;
  if (theValue->type == MULTIFIELD) theField->value = DOToMultifield(theValue);
  else theField->value = theValue->value;
  return TRUE;
}

int AssignFactSlotDefaults(void *vTheFact)
{
  struct fact *theFact = (struct fact *) vTheFact;
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
  if (theDeftemplate->implied || (theDeftemplate->fuzzyTemplate != NULL)) return TRUE;

  long i = 0;
  for (struct templateSlot *slotPtr = theDeftemplate->slotList; slotPtr != NULL;
       slotPtr = slotPtr->next, i++) {
    struct field *theField = &theFact->theProposition.theFields[i];
    if (theField->type != RVOID) continue;
    if (slotPtr->noDefault) return FALSE;

    DATA_OBJECT theResult;
    if (slotPtr->defaultPresent) {
      if (slotPtr->multislot) {
        StoreInMultifield(&theResult, slotPtr->defaultList, TRUE);
        theField->value = DOToMultifield(&theResult);
        theField->type = MULTIFIELD;
      } else if (slotPtr->defaultList != NULL) {
        theField->type = (unsigned short) slotPtr->defaultList->type;
        theField->value = slotPtr->defaultList->value;
      }
    } else if (slotPtr->defaultDynamic) {
      SetEvaluationError(FALSE);
      if (slotPtr->multislot) StoreInMultifield(&theResult, slotPtr->defaultList, TRUE);
      else EvaluateExpression(slotPtr->defaultList, &theResult);
      if (GetEvaluationError()) return FALSE;
      theField->type = theResult.type;
      if (theResult.type == MULTIFIELD) theField->value = DOToMultifield(&theResult);
      else theField->value = theResult.value;
    } else {
      DeriveDefaultFromConstraints(slotPtr->constraints, &theResult, slotPtr->multislot);
      theField->type = theResult.type;
      if (theResult.type == MULTIFIELD) theField->value = DOToMultifield(&theResult);
      else theField->value = theResult.value;
    }
  }
  return TRUE;
}

int CopyFactSlotValues(void *vTheDestFact, void *vTheSourceFact)
{
  struct fact *theDestFact = (struct fact *) vTheDestFact;
  struct fact *theSourceFact = (struct fact *) vTheSourceFact;
  if (theDestFact->whichDeftemplate != theSourceFact->whichDeftemplate) return FALSE;

  for (long i = 0; i < theSourceFact->theProposition.multifieldLength; i++) {
    struct field *dst = &theDestFact->theProposition.theFields[i];
    struct field *src = &theSourceFact->theProposition.theFields[i];
    dst->type = src->type;
    if (src->type != MULTIFIELD) dst->value = src->value;
    else dst->value = CopyMultifield(src->value);
  }
  return TRUE;
}

void PrintFact(const char *logicalName, struct fact *factPtr)
{
  struct deftemplate *theDeftemplate = factPtr->whichDeftemplate;
  if (!theDeftemplate->implied) {
    PrintTemplateFact(logicalName, factPtr);
    return;
  }

  PrintVORLA(logicalName, "(");
  PrintVORLA(logicalName, ValueToString(theDeftemplate->header.name));
  struct multifield *theMultifield =
      (struct multifield *) factPtr->theProposition.theFields[0].value;
  if (theMultifield->multifieldLength != 0) {
    PrintVORLA(logicalName, " ");
    PrintMultifield(logicalName, theMultifield, 0, theMultifield->multifieldLength - 1, FALSE);
  }
  PrintVORLA(logicalName, ")");
  printCF(logicalName, factPtr->factCF);
}

void PrintFactWithIdentifier(const char *logicalName, struct fact *factPtr)
{
  char printSpace[32];
  snprintf(printSpace, sizeof(printSpace), "f-%-5ld ", factPtr->factIndex);
  PrintVORLA(logicalName, printSpace);
  PrintFact(logicalName, factPtr);
}

void PrintFactIdentifier(const char *logicalName, void *factPtr)
{
  char printSpace[32];
  snprintf(printSpace, sizeof(printSpace), "f-%ld", ((struct fact *) factPtr)->factIndex);
  PrintVORLA(logicalName, printSpace);
}

void PrintFactIdentifierInLongForm(const char *logicalName, void *factPtr)
{
  if (AddressesToStrings) PrintVORLA(logicalName, "\"");
  if (factPtr == (void *) &DummyFact) {
    PrintVORLA(logicalName, "<Dummy Fact>");
  } else {
    PrintVORLA(logicalName, "<Fact-");
    PrintLongInteger(logicalName, ((struct fact *) factPtr)->factIndex);
    PrintVORLA(logicalName, ">");
  }
  if (AddressesToStrings) PrintVORLA(logicalName, "\"");
}

void GetFactPPForm(char *buffer, size_t bufferLength, void *theFact)
{
  OpenStringDestination("FactPPForm", buffer, bufferLength);
  PrintFactWithIdentifier("FactPPForm", (struct fact *) theFact);
  CloseStringDestination("FactPPForm");
}

void MatchFactFunction(void *vTheFact)
{
  struct fact *theFact = (struct fact *) vTheFact;
  FactPatternMatch(theFact, theFact->whichDeftemplate->patternNetwork, 0, NULL, NULL);
}

void *AssertString(const char *theString)
{
  struct fact *theFact = StringToFact(theString);
  if (theFact == NULL) return NULL;
  return Assert(theFact);
}

}  // extern "C"
