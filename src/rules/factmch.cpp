/*
 * factmch.cpp: drives a fact through its deftemplate's pattern network.
 * Each node tests one field; a multifield node tries every extent of its
 * stretch, longest first, recording it in a marker; a stop node records an
 * alpha match and enters it into the joins its pattern feeds.
 */
#include "factmch.h"

#include <stdio.h>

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

  struct factPatternNode *node = patternPtr;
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
      node = node->nextLevel;
      continue;
    }
    while (node != NULL) {
      if (node->rightNode != NULL) {
        node = node->rightNode;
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
