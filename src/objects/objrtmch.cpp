/*
 * objrtmch.cpp: instance changes reaching the rules. A new instance, a
 * deleted one or a changed reactive slot is filtered through the object
 * pattern network; every pattern it satisfies enters the join network as a
 * new alpha match, and the matches a change invalidates are withdrawn.
 * While matching is delayed the changes wait in a queue, one entry per
 * instance, so that the network sees each instance once in its final state.
 *
 * Only candidate nodes are tried: the alpha nodes whose class bitmap holds
 * the instance's class (and, for a change, whose slot bitmap meets the
 * changed slots) are stamped with the pass number together with the path
 * above them, and the walk enters stamped nodes only.
 */
#include "objrtmch.h"

#include <limits.h>
#include <string.h>

#include <unordered_map>

#include "classfun.h"
#include "crstrtgy.h"
#include "drive.h"
#include "engine.h"
#include "evaluatn.h"
#include "expressn.h"
#include "incrrset.h"
#include "insfun.h"
#include "lgcldpnd.h"
#include "memory.h"
#include "multifld.h"
#include "network.h"
#include "objrtbld.h"
#include "objrtgen.h"
#include "prntutil.h"
#include "reteutil.h"
#include "retract.h"
#include "router.h"
#include "symbol.h"

extern "C" {

// Carries one instance change at a time from ObjectNetworkAction into the network. The change is
// matched at once or merged into the queue, which is drained later. A match pass stamps the
// instance and the candidate nodes and walks the pattern tree depth first; a modification first
// withdraws the matches that depend on its slots. The globals below are the state of the running
// pass: the tests read the instance, slot, slot length and multifield markers from them, so each
// level of the walk restores the slot it changed. JoinOperationInProgress keeps a second pass from
// starting inside the first.
INSTANCE_RECORD *CurrentPatternObject = NULL;
INSTANCE_SLOT *CurrentPatternObjectSlot = NULL;
long CurrentObjectSlotLength = 1;
struct multifieldMarker *CurrentPatternObjectMarks = NULL;
// Number of the current pass. No pass has the number 0, so clearing a node to 0 takes it out of
// all passes.
unsigned int ObjectMatchStamp = 0;

}

namespace {

// The entry owns its change set, which is NULL unless the action is OBJECT_MODIFY with a known
// slot. It also holds one count in the instance's busy field until it is cancelled or carried out.
struct objectChangeEntry {
  short action;
  INSTANCE_RECORD *ins;
  unsigned char *changes;
  struct objectChangeEntry *next;
};
typedef struct objectChangeEntry OBJECT_CHANGE_ENTRY;

// Oldest change first. Head and tail are NULL together, and QueuedInstances maps exactly the
// instances in the list, so linking or unlinking an entry must keep all three in step.
OBJECT_CHANGE_ENTRY *ObjectChangeQueue = NULL;
OBJECT_CHANGE_ENTRY *ObjectChangeQueueTail = NULL;
std::unordered_map<INSTANCE_RECORD *, OBJECT_CHANGE_ENTRY *> QueuedInstances;
int ObjectMatchingDelayed = FALSE;
unsigned long ObjectChangeTimeTag = 0;

/* ------------------------------------------------------- change bitmaps */

unsigned char *NewBitmap(unsigned maxid)
{
  unsigned char *b = (unsigned char *) genalloc(BitmapBytes(maxid));
  memset(b, 0, BitmapBytes(maxid));
  // The first two bytes hold the largest id, low byte first, and the bits follow. For maxid 300
  // they are 44 and 1, since 300 = 256 + 44.
  b[0] = (unsigned char) (maxid & 0xFF);
  b[1] = (unsigned char) (maxid >> 8);
  return b;
}

void FreeBitmap(unsigned char *b)
{
  if (b != NULL) genfree(b, BitmapBytes(BitmapMaxId(b)));
}

// May free the bitmap it is given, so the caller must go on with the returned one. NULL stands for
// the empty set.
unsigned char *AddSlotToChangeSet(unsigned char *bitmap, unsigned id)
{
  if ((bitmap == NULL) || (BitmapMaxId(bitmap) < id)) {
    // Doubling leaves room for later slots. Id 5 on an empty set makes a bitmap up to 10; id 12
    // then makes one up to 24 and copies 10 / 8 + 1 = 2 bytes of bits, leaving the new header
    // alone.
    unsigned newMax = 2 * id;
    if (newMax > 0xFFFF) newMax = 0xFFFF;
    if (newMax < id) newMax = id;
    unsigned char *grown = NewBitmap(newMax);
    if (bitmap != NULL) {
      memcpy(grown + 2, bitmap + 2, BitmapMaxId(bitmap) / 8 + 1);
      FreeBitmap(bitmap);
    }
    bitmap = grown;
  }
  BitmapSet(bitmap, id);
  return bitmap;
}

/* ------------------------------------------------------------- marking */

void RestartMatchStamps()
{
  // Once the counter starts over, a stamp left by an old pass could equal a new pass number and
  // let the walk enter a node that is no candidate.
  ObjectMatchStamp = 0;
  for (OBJECT_ALPHA_NODE *a = ObjectAlphaNodeList; a != NULL; a = a->nxtTerminal) {
    a->matchTimeTag = 0;
    for (OBJECT_PATTERN_NODE *p = a->patternNode; (p != NULL) && (p->matchTimeTag != 0); p = p->lastLevel)
      p->matchTimeTag = 0;
  }
}

void MarkCandidateNodes(const unsigned char *changes)
{
  if (ObjectMatchStamp == UINT_MAX) RestartMatchStamps();
  ObjectMatchStamp++;
  unsigned classId = CurrentPatternObject->cls->id;
  for (OBJECT_ALPHA_NODE *a = ObjectAlphaNodeList; a != NULL; a = a->nxtTerminal) {
    if (IncrementalResetInProgress && !a->header.initialize) continue;
    if (!BitmapTest(ValueToBitMap(a->classbmp), classId)) continue;
    if (changes != NULL) {
      // A node without a slot bitmap depends on no slot, so a modification cannot affect it.
      // WithdrawInstanceMatches keeps matches by the same test; if the two differed, a match could
      // be lost or made twice.
      if ((a->slotbmp == NULL) || !SlotSetsIntersect(ValueToBitMap(a->slotbmp), changes)) continue;
    }
    a->matchTimeTag = ObjectMatchStamp;
    // The climb can stop at a node already stamped in this pass, because the climb that stamped it
    // took care of the path above.
    for (OBJECT_PATTERN_NODE *p = a->patternNode; (p != NULL) && (p->matchTimeTag != ObjectMatchStamp);
         p = p->lastLevel)
      p->matchTimeTag = ObjectMatchStamp;
  }
}

/* ------------------------------------------------------------ matching */

void ListRulesBelowNode(OBJECT_PATTERN_NODE *node)
{
  if (node->alphaNode != NULL) {
    for (struct joinNode *j = node->alphaNode->header.entryJoin; j != NULL; j = j->rightMatchNode) {
      PrintFormatted(WERROR, "      Of pattern #%ld in rule(s):\n", (long) j->depth);
      TraceErrorToRule(j, "         ");
    }
  }
  // The failing test is shared by all patterns below the node, so the rules of the whole subtree
  // are listed.
  for (OBJECT_PATTERN_NODE *c = node->nextLevel; c != NULL; c = c->rightNode) ListRulesBelowNode(c);
}

void ReportNetworkTestError(OBJECT_PATTERN_NODE *node)
{
  PrintErrorMessage("OBJRTMCH", 1, TRUE, "This error occurred in the object pattern network\n   Currently active instance: [%s]\n   Problem resides in slot ",
                    ValueToString(CurrentPatternObject->name));
  SYMBOL_HN *slotName = FindIDSlotName((unsigned) node->slotNameID);
  PrintFormatted(WERROR, "%s field #%ld\n",
                 (slotName != NULL) ? ValueToString(slotName) : "", (long) node->whichField);
  ListRulesBelowNode(node);
  PrintVORLA(WERROR, "\n");
}

// Tells whether the test passes, and sets node->blocked when an equality test against a constant
// passed. A field equal to one constant cannot equal another, so WalkPatternLevel uses the mark to
// skip neighbours on the same field.
bool RunNodeTest(struct expr *test, OBJECT_PATTERN_NODE *node)
{
  DATA_OBJECT result;
  if (test->type == OBJ_PN_CONSTANT) {
    // The primitive is called without EvaluateExpression, so CurrentExpression must be pointed at
    // the test by hand; the constant is one of its arguments.
    struct expr *save = CurrentExpression;
    CurrentExpression = test;
    BOOLEAN rv = (*PrimitivesArray[OBJ_PN_CONSTANT]->evaluateFunction)(test->value, &result);
    CurrentExpression = save;
    if (rv && ObjectConstantTestPassBit((const unsigned char *) ValueToBitMap(test->value))) node->blocked = 1;
    return rv != FALSE;
  }
  if (test->type == FUNCTION_CALL) {
    if (test->value == (void *) PTR_OR) {
      for (struct expr *a = test->argList; a != NULL; a = a->nextArg) {
        bool ok = RunNodeTest(a, node);
        // A match inside a combined test says nothing about the neighbours: after a test for red
        // or blue passes on red, a node testing red alone may pass too.
        node->blocked = 0;
        if (ok) return true;
      }
      return false;
    }
    if (test->value == (void *) PTR_AND) {
      for (struct expr *a = test->argList; a != NULL; a = a->nextArg) {
        bool ok = RunNodeTest(a, node);
        node->blocked = 0;
        if (!ok) return false;
      }
      return true;
    }
  }
  HaltExecution = FALSE;
  EvaluateExpression(test, &result);
  // An error is reported and then counts as a failed test. Both flags are cleared so that the walk
  // can go on with other nodes.
  if (EvaluationError) {
    ReportNetworkTestError(node);
    SetEvaluationError(FALSE);
    HaltExecution = FALSE;
    return false;
  }
  return !((result.type == SYMBOL) && (result.value == VORLAFalseSymbol));
}

void RecordAlphaMatches(OBJECT_PATTERN_NODE *node)
{
  INSTANCE_RECORD *ins = CurrentPatternObject;
  for (OBJECT_ALPHA_NODE *a = node->alphaNode; a != NULL; a = a->nxtInGroup) {
    // Alpha nodes can share a pattern node, whose stamp may come from just one of them, so each is
    // checked by its own stamp.
    if (a->matchTimeTag != ObjectMatchStamp) continue;
    // One count for each link in partialMatchList, given back when the link is withdrawn or
    // removed.
    ins->busy++;
    struct partialMatch *row = CreateAlphaMatch(ins, CurrentPatternObjectMarks, &a->header);
    struct patternMatch *link = get_struct(patternMatch);
    link->theMatch = row;
    link->matchingPattern = &a->header;
    link->next = (struct patternMatch *) ins->partialMatchList;
    ins->partialMatchList = link;
    for (struct joinNode *j = a->header.entryJoin; j != NULL; j = j->rightMatchNode)
      NetworkAssert(row, j, RHS);
  }
}

void WalkPatternLevel(long offset, OBJECT_PATTERN_NODE *node, struct multifieldMarker *lastMark);

// Tests one node and, if it passes, records matches and enters the level below. The offset tells
// how far earlier multifield variables shifted the fields of this slot: each adds the number of
// fields it took minus one, since the pattern counts it as one field.
void TryPatternNode(long offset, OBJECT_PATTERN_NODE *node, struct multifieldMarker *lastMark)
{
  bool topLevel = (node->slotNameID == ISA_ID) || (node->slotNameID == NAME_ID);
  if (!node->multifieldNode || topLevel) {
    if ((node->networkTest == NULL) || RunNodeTest(node->networkTest, node)) {
      RecordAlphaMatches(node);
      if (node->nextLevel != NULL) WalkPatternLevel(offset, node->nextLevel, lastMark);
    }
    return;
  }

  INSTANCE_SLOT *slot = CurrentPatternObjectSlot;
  long length = CurrentObjectSlotLength;
  struct multifieldMarker *mark = get_struct(multifieldMarker);
  mark->whichField = node->whichField;
  mark->where.whichSlot = slot->desc->slotName->name;
  // Positions count from 0, and an end one below the start means an empty stretch. Field 3 with
  // offset 2 starts at 3 - 1 + 2 = 4.
  mark->startPosition = (long) node->whichField - 1 + offset;
  mark->endPosition = mark->startPosition - 1;
  mark->next = NULL;
  if (lastMark == NULL) CurrentPatternObjectMarks = mark;
  else lastMark->next = mark;

  if (node->endSlot) {
    // The stretch takes all that is left: with 4 fields and start 1 the end is 3. In an empty slot
    // the end would be -1, so it is raised to 0, the empty stretch for that start.
    mark->endPosition = length - 1;
    if (mark->endPosition < mark->startPosition - 1) mark->endPosition = mark->startPosition - 1;
    if ((node->networkTest == NULL) || RunNodeTest(node->networkTest, node)) {
      RecordAlphaMatches(node);
      if (node->nextLevel != NULL) WalkPatternLevel(0, node->nextLevel, mark);
    }
  } else {
    // Some fields are kept back for the rest of the pattern. With length 5, start 1 and
    // leaveFields 1 there are 5 - 1 - 1 + 1 = 4 tries, stretches of 0 to 3 fields. With too few
    // fields the count is zero or less and nothing is tried.
    long tries = length - mark->startPosition - (long) node->leaveFields + 1;
    for (long k = 0; k < tries; k++) {
      mark->endPosition = mark->startPosition + k - 1;
      if ((node->networkTest == NULL) || RunNodeTest(node->networkTest, node)) {
        RecordAlphaMatches(node);
        // The new offset is -1 after an empty stretch, which moves the following fields one place
        // left, and +2 after three fields.
        if (node->nextLevel != NULL)
          WalkPatternLevel(offset + mark->endPosition - mark->startPosition, node->nextLevel, mark);
        CurrentPatternObjectSlot = slot;
        CurrentObjectSlotLength = length;
      }
    }
  }

  // The marker leaves the chain before it is freed, or the nodes tried next would find a freed
  // marker there.
  if (lastMark == NULL) CurrentPatternObjectMarks = NULL;
  else lastMark->next = NULL;
  rtn_struct(multifieldMarker, mark);
}

void WalkPatternLevel(long offset, OBJECT_PATTERN_NODE *node, struct multifieldMarker *lastMark)
{
  INSTANCE_RECORD *ins = CurrentPatternObject;
  while (node != NULL) {
    if (node->matchTimeTag == ObjectMatchStamp) {
      // Each sibling must start from the parent's slot. If a sibling's slot stayed in place, the
      // comparison below could take it for the inherited one and keep an offset that belongs to
      // another slot.
      INSTANCE_SLOT *saveSlot = CurrentPatternObjectSlot;
      long saveLength = CurrentObjectSlotLength;
      long nodeOffset = offset;
      bool usable = true;
      if ((node->slotNameID == ISA_ID) || (node->slotNameID == NAME_ID)) {
        CurrentPatternObjectSlot = NULL;
        CurrentObjectSlotLength = 1;
        nodeOffset = 0;
      } else {
        INSTANCE_SLOT *sp = ObjectSlotById(ins, (unsigned) node->slotNameID);
        if (sp == NULL) {
          usable = false;
        } else if (sp != CurrentPatternObjectSlot) {
          // A different slot starts unshifted. When the slot is the parent's, the inherited length
          // and offset stay valid.
          CurrentPatternObjectSlot = sp;
          CurrentObjectSlotLength = (sp->type == MULTIFIELD) ? (long) GetMFLength(sp->value) : 1;
          nodeOffset = 0;
        }
      }
      if (usable) TryPatternNode(nodeOffset, node, lastMark);
      CurrentPatternObjectSlot = saveSlot;
      CurrentObjectSlotLength = saveLength;
    }
    if (node->blocked) {
      // The mark is cleared for later use, then the run of neighbours with the same slot and field
      // is skipped. The skip ends at the first node that differs, so it relies on such nodes
      // standing together.
      node->blocked = 0;
      short id = node->slotNameID;
      unsigned field = node->whichField;
      node = node->rightNode;
      while ((node != NULL) && (node->slotNameID == id) && (node->whichField == field)) node = node->rightNode;
    } else {
      node = node->rightNode;
    }
  }
}

/* Gives the instance the time tag of this change. Matches it keeps may sit
   in pending activations, whose order under lex and mea reads the tag. */
void StampInstance(INSTANCE_RECORD *ins)
{
  // RematchChangedInstance stamps and then calls StartMatch, which stamps again; by then the tags
  // are equal and nothing is reported twice.
  if ((ins->partialMatchList != NULL) && (ins->header.timeTag != ObjectChangeTimeTag))
    EntityTimeTagChanged();
  ins->header.timeTag = ObjectChangeTimeTag;
}

// NULL changes leaves the slot test out of the marking. The instance must be set before the
// marking, which reads its class id.
void StartMatch(INSTANCE_RECORD *ins, const unsigned char *changes)
{
  StampInstance(ins);
  CurrentPatternObject = ins;
  CurrentPatternObjectSlot = NULL;
  CurrentObjectSlotLength = 1;
  CurrentPatternObjectMarks = NULL;
  MarkCandidateNodes(changes);
  WalkPatternLevel(0, ObjectNetworkRoot, NULL);
  CurrentPatternObject = NULL;
  CurrentPatternObjectSlot = NULL;
}

void MatchNewInstance(INSTANCE_RECORD *ins) { StartMatch(ins, NULL); }

void WithdrawInstanceMatches(INSTANCE_RECORD *ins, const unsigned char *changes)
{
  if (changes == NULL) {
    struct patternMatch *list = (struct patternMatch *) ins->partialMatchList;
    if (list == NULL) return;
    for (struct patternMatch *p = list; p != NULL; p = p->next) ins->busy--;
    // The list is detached before the retraction, so the instance no longer leads to links that
    // are being retracted.
    ins->partialMatchList = NULL;
    NetworkRetract(list);
    return;
  }
  struct patternMatch *keep = NULL, *keepTail = NULL, *drop = NULL, *dropTail = NULL;
  struct patternMatch *p = (struct patternMatch *) ins->partialMatchList;
  while (p != NULL) {
    struct patternMatch *next = p->next;
    p->next = NULL;
    // The link stores the address of the header, so this cast works only while header is the first
    // member of the alpha node.
    OBJECT_ALPHA_NODE *a = (OBJECT_ALPHA_NODE *) p->matchingPattern;
    if ((a->slotbmp != NULL) && SlotSetsIntersect(ValueToBitMap(a->slotbmp), changes)) {
      ins->busy--;
      if (dropTail == NULL) drop = p;
      else dropTail->next = p;
      dropTail = p;
    } else {
      if (keepTail == NULL) keep = p;
      else keepTail->next = p;
      keepTail = p;
    }
    p = next;
  }
  ins->partialMatchList = keep;
  if (drop == NULL) return;
  // The instance lives on and loses only some matches, so its dependents are kept out of reach of
  // NetworkRetract and put back afterwards.
  struct dependencyLink *dependents = ins->header.dependents;
  ins->header.dependents = NULL;
  NetworkRetract(drop);
  ins->header.dependents = dependents;
}

// Withdrawal must come first: it selects by alpha node, so matches made by the new pass would be
// withdrawn along with the old ones.
void RematchChangedInstance(INSTANCE_RECORD *ins, const unsigned char *changes)
{
  StampInstance(ins);
  WithdrawInstanceMatches(ins, changes);
  StartMatch(ins, changes);
}

/* --------------------------------------------------------------- queue */

void EnqueueObjectChange(int action, INSTANCE_RECORD *ins, int slotId)
{
  auto found = QueuedInstances.find(ins);
  if (found != QueuedInstances.end()) {
    OBJECT_CHANGE_ENTRY *e = found->second;
    // The network has not seen this instance yet. A modification needs no record, since the match
    // will read the slots as they are then, and a deletion simply cancels the entry.
    if (e->action == OBJECT_ASSERT) {
      if (action == OBJECT_RETRACT) {
        OBJECT_CHANGE_ENTRY *prev = NULL;
        for (OBJECT_CHANGE_ENTRY *q = ObjectChangeQueue; q != e; q = q->next) prev = q;
        if (prev == NULL) ObjectChangeQueue = e->next;
        else prev->next = e->next;
        if (ObjectChangeQueueTail == e) ObjectChangeQueueTail = prev;
        QueuedInstances.erase(found);
        ins->busy--;
        rtn_struct(objectChangeEntry, e);
      }
    } else if (e->action == OBJECT_MODIFY) {
      // A deletion withdraws all matches, so the gathered slots no longer matter; NULL changes
      // selects that path in WithdrawInstanceMatches.
      if (action == OBJECT_RETRACT) {
        e->action = OBJECT_RETRACT;
        FreeBitmap(e->changes);
        e->changes = NULL;
      } else if ((action == OBJECT_MODIFY) && (slotId >= 0)) {
        e->changes = AddSlotToChangeSet(e->changes, (unsigned) slotId);
      }
    }
    return;
  }
  OBJECT_CHANGE_ENTRY *e = get_struct(objectChangeEntry);
  e->action = (short) action;
  e->ins = ins;
  e->changes = NULL;
  // Without a slot id the entry has no change set, and the drain passes over it unless a later
  // modification adds a slot.
  if ((action == OBJECT_MODIFY) && (slotId >= 0)) e->changes = AddSlotToChangeSet(NULL, (unsigned) slotId);
  e->next = NULL;
  if (ObjectChangeQueueTail == NULL) ObjectChangeQueue = e;
  else ObjectChangeQueueTail->next = e;
  ObjectChangeQueueTail = e;
  QueuedInstances[ins] = e;
  ins->busy++;
}

void DrainObjectChangeQueue()
{
  // The delay is read again before each entry; if it has been turned on meanwhile, the rest stays
  // queued.
  while ((ObjectChangeQueue != NULL) && !ObjectMatchingDelayed) {
    OBJECT_CHANGE_ENTRY *e = ObjectChangeQueue;
    ObjectChangeQueue = e->next;
    if (ObjectChangeQueue == NULL) ObjectChangeQueueTail = NULL;
    QueuedInstances.erase(e->ins);
    switch (e->action) {
      case OBJECT_ASSERT:
        MatchNewInstance(e->ins);
        break;
      case OBJECT_RETRACT:
        WithdrawInstanceMatches(e->ins, e->changes);
        break;
      default:
        if (e->changes != NULL) RematchChangedInstance(e->ins, e->changes);
        break;
    }
    // The entry's count is given back only after the work, so the instance stays marked as busy
    // throughout.
    e->ins->busy--;
    FreeBitmap(e->changes);
    rtn_struct(objectChangeEntry, e);
  }
}

}  // namespace

extern "C" {

// A NULL instance only drains the queue. A call made while a join operation is running returns at
// once.
void ObjectNetworkAction(int type, INSTANCE_RECORD *ins, int slotNameID)
{
  if (JoinOperationInProgress) return;
  JoinOperationInProgress = TRUE;
  // All matching done by this call shares the tag: if three modified instances wait and the
  // releasing call draws tag 13, all three get 13.
  ObjectChangeTimeTag = CurrentEntityTimeTag;
  CurrentEntityTimeTag++;
  if (ins != NULL) {
    if (ObjectMatchingDelayed) {
      EnqueueObjectChange(type, ins, slotNameID);
    } else if (type == OBJECT_ASSERT) {
      MatchNewInstance(ins);
    } else if (type == OBJECT_RETRACT) {
      WithdrawInstanceMatches(ins, NULL);
    } else if ((type == OBJECT_MODIFY) && (slotNameID >= 0)) {
      unsigned char *changes = AddSlotToChangeSet(NULL, (unsigned) slotNameID);
      RematchChangedInstance(ins, changes);
      FreeBitmap(changes);
    }
  }
  DrainObjectChangeQueue();
  JoinOperationInProgress = FALSE;
  // This comes after the flag is cleared, because an instance change reported while it is set
  // would return at the top.
  ForceLogicalRetractions();
  if (ExecutingRule == NULL) FlushGarbagePartialMatches();
}

int SetDelayObjectPatternMatching(int value)
{
  int old = ObjectMatchingDelayed;
  ObjectMatchingDelayed = value ? TRUE : FALSE;
  if (!ObjectMatchingDelayed && (ObjectChangeQueue != NULL)) ObjectNetworkAction(0, NULL, -1);
  return old;
}

int GetDelayObjectPatternMatching(void) { return ObjectMatchingDelayed; }

void ObjectMatchDelay(DATA_OBJECT *result)
{
  // Delays nest through the saved value: an inner call puts back TRUE, so the queue waits until
  // the outermost one ends.
  int old = SetDelayObjectPatternMatching(TRUE);
  EvaluateExpression(CurrentExpression->argList, result);
  if (EvaluationError) {
    // Releasing the queue runs network tests, and RunNodeTest takes EvaluationError for a failed
    // test. The error is set aside for the drain and raised again for the caller.
    HaltExecution = FALSE;
    SetEvaluationError(FALSE);
    SetDelayObjectPatternMatching(old);
    SetEvaluationError(TRUE);
  } else {
    SetDelayObjectPatternMatching(old);
  }
}

// Frees the links and gives back their busy counts; the partial matches they point to are left
// alone.
void RemoveAlphaLinksOfInstance(INSTANCE_RECORD *ins, struct patternNodeHeader *theHeader)
{
  struct patternMatch *prev = NULL, *p = (struct patternMatch *) ins->partialMatchList;
  while (p != NULL) {
    struct patternMatch *next = p->next;
    if (p->matchingPattern == theHeader) {
      if (prev == NULL) ins->partialMatchList = next;
      else prev->next = next;
      rtn_struct(patternMatch, p);
      ins->busy--;
    } else {
      prev = p;
    }
    p = next;
  }
}

}  // extern "C"
