/*
 * factmch.cpp: drives a fact through its deftemplate's pattern network.
 * Each node tests one field; a multifield node tries every extent of its
 * stretch, longest first, recording it in a marker; a stop node records an
 * alpha match and enters it into the joins its pattern feeds.
 */
#include "factmch.h"

#include <stdio.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "drive.h"
#include "evaluatn.h"
#include "expressn.h"
#include "factbld.h"
#include "factmngr.h"
#include "factrete.h"
#include "incrrset.h"
#include "memory.h"
#include "multifld.h"
#include "network.h"
#include "prntutil.h"
#include "reteutil.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"
#include "expressn.h"
#include "tmpltdef.h"
#include "tmpltutl.h"

namespace {

/* Many rules that test one field of a deftemplate for different constants
   give a pattern node a long run of siblings that each compare that field
   with their own constant; visiting them one by one would make every fact
   cost as much as the rules there are. A run of at least KeyedRunLength
   such siblings (the same test of the same field, side by side in the list)
   is indexed by constant: the walk jumps from a member to the next member
   whose constant the fact holds, or past the run, visiting in list order
   exactly the nodes whose test could pass. The index of a deftemplate's
   network is built when a fact first enters it after any change to any
   fact pattern network, and every change forgets all of them, since a
   freed node's address may be taken by a new one. */
const size_t KeyedRunLength = 16;

struct KeyedRun {
  std::vector<struct factPatternNode *> members;
  std::unordered_map<const void *, std::vector<std::pair<unsigned short, size_t>>> byValue;
  struct expr *test;  // the keyed test every member shares, with its own constant
  struct factPatternNode *after;
};

std::unordered_map<struct factPatternNode *, std::pair<KeyedRun *, size_t>> RunOfNode;
std::vector<KeyedRun *> KeyedRuns;
std::unordered_set<struct deftemplate *> KeyedTemplates;

struct deftemplate *LastKeyedTemplate = NULL;

void ForgetRuns()
{
  LastKeyedTemplate = NULL;
  if (KeyedTemplates.empty()) return;
  for (KeyedRun *run : KeyedRuns) delete run;
  std::vector<KeyedRun *>().swap(KeyedRuns);
  std::unordered_map<struct factPatternNode *, std::pair<KeyedRun *, size_t>>().swap(RunOfNode);
  std::unordered_set<struct deftemplate *>().swap(KeyedTemplates);
}


/* Two members belong to one run when their keyed tests read the same field
   the same way (one packed locator). */
bool SameKey(struct expr *a, struct expr *b) { return (a->type == b->type) && (a->value == b->value); }

void IndexSiblings(struct factPatternNode *first)
{
  for (struct factPatternNode *node = first; node != NULL;) {
    struct expr *key = node->header.singlefieldNode ? ConstantEqualityTest(node->networkTest) : NULL;
    struct factPatternNode *end = node->rightNode;
    size_t length = 1;
    if (key != NULL) {
      while ((end != NULL) && end->header.singlefieldNode) {
        struct expr *next = ConstantEqualityTest(end->networkTest);
        if ((next == NULL) || !SameKey(next, key)) break;
        end = end->rightNode;
        length++;
      }
    }
    if ((key != NULL) && (length >= KeyedRunLength)) {
      KeyedRun *run = new KeyedRun;
      run->test = key;
      run->after = end;
      for (struct factPatternNode *m = node; m != end; m = m->rightNode) {
        struct expr *constant = ConstantEqualityTest(m->networkTest)->argList;
        size_t position = run->members.size();
        run->byValue[constant->value].push_back({constant->type, position});
        RunOfNode[m] = {run, position};
        run->members.push_back(m);
      }
      KeyedRuns.push_back(run);
      KeyedRunsIndexed++;
    }
    node = end;
  }
}

void IndexNetwork(struct factPatternNode *first)
{
  IndexSiblings(first);
  for (struct factPatternNode *node = first; node != NULL; node = node->rightNode)
    if (node->nextLevel != NULL) IndexNetwork(node->nextLevel);
}

/* Indexes the network of the fact's deftemplate unless that was done since
   the last change. */
void IndexNetworkOf(struct deftemplate *owner)
{
  if ((owner == LastKeyedTemplate) || !KeyedRunsEnabled) return;
  LastKeyedTemplate = owner;
  if (KeyedTemplates.insert(owner).second) IndexNetwork(owner->patternNetwork);
}

/* The node the walk visits next, at or after node in its list: node itself
   unless it is in an indexed run, else the first member from node on whose
   constant the fact's field holds, or the first node after the run. */
struct factPatternNode *NextCandidate(struct factPatternNode *node, struct fact *theFact)
{
  while ((node != NULL) && !RunOfNode.empty()) {
    auto found = RunOfNode.find(node);
    if (found == RunOfNode.end()) return node;
    KeyedRun *run = found->second.first;
    size_t from = found->second.second;
    struct field *fld = ConstantTestField(run->test, theFact);
    auto holders = run->byValue.find(fld->value);
    if (holders != run->byValue.end()) {
      for (const auto &holder : holders->second) {
        if ((holder.second >= from) && (holder.first == fld->type)) return run->members[holder.second];
      }
    }
    node = run->after;
  }
  return node;
}

}  // namespace

extern "C" {

int KeyedRunsEnabled = TRUE;
unsigned long long KeyedRunsIndexed = 0;

void ForgetFactPatternIndexes(void) { ForgetRuns(); }

}  // extern "C"

namespace {

void TracePatternToRules(struct factPatternNode *node)
{
  if (node->header.stopNode) {
    for (struct joinNode *j = node->header.entryJoin; j != NULL; j = j->rightMatchNode) {
      PrintFormatted(WERROR, "      Of pattern #%d in rule(s):\n", GetPatternNumberFromJoin(j));
      TraceErrorToRule(j, "         ");
    }
    return;
  }
  for (struct factPatternNode *child = node->nextLevel; child != NULL; child = child->rightNode)
    TracePatternToRules(child);
}

void PatternNetErrorMessage(struct factPatternNode *node)
{
  PrintErrorMessage("FACTMCH", 1, TRUE, "This error occurred in the fact pattern network\n   Currently active fact: ");
  PrintFact(WERROR, CurrentPatternFact);
  PrintVORLA(WERROR, "\n");
  struct deftemplate *t = CurrentPatternFact->whichDeftemplate;
  if (t->implied) {
    PrintFormatted(WERROR, "   Problem resides in field #%d\n", (int) node->whichField);
  } else {
    struct templateSlot *slot = GetNthSlot(t, (long) node->whichSlot);
    PrintFormatted(WERROR, "   Problem resides in slot %s\n", (slot != NULL) ? ValueToString(slot->slotName) : "");
  }
  TracePatternToRules(node);
  PrintVORLA(WERROR, "\n");
}

bool EvaluateTest(struct expr *test, struct factPatternNode *node);

bool EvaluateItem(struct expr *test, struct factPatternNode *node)
{
  switch (test->type) {
    case FACT_SLOT_LENGTH:
    case FACT_PN_CONSTANT1:
    case FACT_PN_CONSTANT2:
    case FACT_PN_CMP1: {
      DATA_OBJECT result;
      struct expr *old = CurrentExpression;
      CurrentExpression = test;
      BOOLEAN rv = (*PrimitivesArray[test->type]->evaluateFunction)(test->value, &result);
      CurrentExpression = old;
      return rv != FALSE;
    }
    case FUZZY_PN_TEST: {
      struct fuzzyPatternArgs pair;
      pair.patternValue = test->argList->value;
      pair.slot = (unsigned) (ValueToLong(test->argList->nextArg->value) & 0xFFFF);
      DATA_OBJECT result;
      return FactFuzzyValuePNFunction(&pair, &result) != FALSE;
    }
    default:
      break;
  }
  if (test->type == FUNCTION_CALL) {
    if (test->value == (void *) PTR_OR) {
      for (struct expr *arg = test->argList; arg != NULL; arg = arg->nextArg) {
        bool r = EvaluateItem(arg, node);
        if (EvaluationError) return false;
        if (r) return true;
      }
      return false;
    }
    if (test->value == (void *) PTR_AND) {
      for (struct expr *arg = test->argList; arg != NULL; arg = arg->nextArg) {
        bool r = EvaluateItem(arg, node);
        if (EvaluationError || !r) return false;
      }
      return true;
    }
  }
  DATA_OBJECT result;
  EvaluateExpression(test, &result);
  if (EvaluationError) {
    PatternNetErrorMessage(node);
    return false;
  }
  return !((result.type == SYMBOL) && (result.value == VORLAFalseSymbol));
}

bool EvaluateTest(struct expr *test, struct factPatternNode *node)
{
  if (test == NULL) return true;
  return EvaluateItem(test, node);
}

void RecordAlphaMatch(struct fact *theFact, struct multifieldMarker *markers,
                      struct factPatternNode *node)
{
  if (IncrementalResetInProgress && node->header.marked) return;
  struct partialMatch *row = CreateAlphaMatch(theFact, markers, &node->header);
  struct patternMatch *link = get_struct(patternMatch);
  link->theMatch = row;
  link->matchingPattern = &node->header;
  link->next = theFact->list;
  theFact->list = link;
  for (struct joinNode *j = node->header.entryJoin; j != NULL; j = j->rightMatchNode)
    NetworkAssert(row, j, RHS);
}

long SlotLength(struct fact *theFact, unsigned slot)
{
  struct field *fld = &theFact->theProposition.theFields[slot];
  if (fld->type != MULTIFIELD) return -1;
  return GetMFLength(fld->value);
}

bool AnyMarkerOfSlot(struct multifieldMarker *markers, unsigned slot)
{
  for (; markers != NULL; markers = markers->next)
    if (markers->where.whichSlotNumber == (unsigned short) slot) return true;
  return false;
}

void ProcessMultifieldNode(struct factPatternNode *node, struct multifieldMarker *markers,
                           struct multifieldMarker *endMark, int offset)
{
  struct fact *theFact = CurrentPatternFact;
  struct multifieldMarker *entryMarkers = markers;
  struct multifieldMarker *newMark = get_struct(multifieldMarker);
  newMark->whichField = (unsigned short) (node->whichField - 1);
  newMark->where.whichSlotNumber = (unsigned short) node->whichSlot;
  newMark->startPosition = (long) node->whichField - 1 + offset;
  newMark->endPosition = newMark->startPosition - 1;
  newMark->next = NULL;
  if (endMark == NULL) {
    markers = newMark;
    CurrentPatternMarks = newMark;
  } else {
    endMark->next = newMark;
  }

  long length = SlotLength(theFact, node->whichSlot);
  if (length < 0) length = 0;

  if (node->header.endSlot) {
    long end = length - ((long) node->leaveFields + 1);
    newMark->endPosition = (end < newMark->startPosition - 1) ? newMark->startPosition - 1 : end;
    if (EvaluateTest(node->networkTest, node)) {
      if (node->header.stopNode) RecordAlphaMatch(theFact, CurrentPatternMarks, node);
      FactPatternMatch(theFact, node->nextLevel, 0, CurrentPatternMarks, newMark);
      CurrentPatternFact = theFact;
      CurrentPatternMarks = markers;
    }
    EvaluationError = FALSE;
  } else {
    long n = length - (newMark->startPosition + (long) node->leaveFields);
    for (long k = n; k >= 0; k--) {
      newMark->endPosition = newMark->startPosition + k - 1;
      CurrentPatternFact = theFact;
      CurrentPatternMarks = markers;
      if (EvaluateTest(node->networkTest, node)) {
        FactPatternMatch(theFact, node->nextLevel, offset + (int) k - 1, CurrentPatternMarks,
                         newMark);
      }
      EvaluationError = FALSE;
    }
  }

  rtn_struct(multifieldMarker, newMark);
  if (endMark != NULL) endMark->next = NULL;
  CurrentPatternFact = theFact;
  CurrentPatternMarks = entryMarkers;
}

}  // namespace

extern "C" {

void FactPatternMatch(struct fact *theFact, struct factPatternNode *patternPtr, int offset,
                      struct multifieldMarker *markers, struct multifieldMarker *endMark)
{
  if (patternPtr == NULL) return;
  unsigned firstSlot = patternPtr->whichSlot;
  CurrentPatternFact = theFact;
  CurrentPatternMarks = markers;

  // A fact entering a network not indexed since the last change indexes it,
  // unless an incremental reset is walking facts through a rule just added.
  struct deftemplate *owner = theFact->whichDeftemplate;
  if ((markers == NULL) && (owner != NULL) && (patternPtr == owner->patternNetwork) &&
      !IncrementalResetInProgress)
    IndexNetworkOf(owner);

  struct factPatternNode *node = NextCandidate(patternPtr, theFact);
  while (node != NULL) {
    bool descend = false;
    bool skip = IncrementalResetInProgress && !node->header.initialize;

    if (!skip) {
      long position = (long) node->whichField + ((node->whichSlot == firstSlot) ? offset : 0);
      if (node->header.singlefieldNode) {
        bool ok = true;
        if (node->header.endSlot && AnyMarkerOfSlot(CurrentPatternMarks, node->whichSlot)) {
          long length = SlotLength(theFact, node->whichSlot);
          if ((length >= 0) && (position + (long) node->leaveFields != length)) ok = false;
        }
        if (ok && EvaluateTest(node->networkTest, node)) {
          if (node->header.stopNode) RecordAlphaMatch(theFact, CurrentPatternMarks, node);
          CurrentPatternFact = theFact;
          CurrentPatternMarks = markers;
          descend = true;
        }
      } else if (node->header.multifieldNode) {
        ProcessMultifieldNode(node, markers, endMark, offset);
        CurrentPatternFact = theFact;
        CurrentPatternMarks = markers;
      }
    }
    EvaluationError = FALSE;

    if (descend && (node->nextLevel != NULL)) {
      struct factPatternNode *child = NextCandidate(node->nextLevel, theFact);
      if (child != NULL) {
        node = child;
        continue;
      }
      // No child can pass: the walk goes on as after the last of them.
    }
    while (node != NULL) {
      struct factPatternNode *right = NextCandidate(node->rightNode, theFact);
      if (right != NULL) {
        node = right;
        break;
      }
      node = node->lastLevel;
      if ((node == NULL) || node->header.multifieldNode || (node == patternPtr->lastLevel)) {
        node = NULL;
        break;
      }
    }
  }
}

}  // extern "C"
