/*
 * factbld.cpp: the "facts" pattern kind. Registers the kind, adds a
 * compiled fact pattern to its deftemplate's pattern network (sharing the
 * nodes of a common prefix of tests) and removes it again when the last
 * join fed by its stop node goes; also the incremental-reset marking of
 * pattern nodes.
 */
#include "factbld.h"

#include "conscomp.h"
#include "expressn.h"
#include "factbin.h"
#include "factcmp.h"
#include "factmch.h"
#include "factgen.h"
#include "factlhs.h"
#include "factmngr.h"
#include "factrete.h"
#include "memory.h"
#include "moduldef.h"
#include "network.h"
#include "pattern.h"
#include "reorder.h"
#include "reteutil.h"
#include "tmpltdef.h"
#include "symbol.h"

namespace {

bool IsSingle(int type) { return (type == SINGLEFIELD_VARIABLE) || (type == SINGLEFIELD_WILDCARD); }
bool IsMulti(int type) { return (type == MULTIFIELD_VARIABLE) || (type == MULTIFIELD_WILDCARD); }

/* Drops the fields that test nothing; a lone multifield with a test stands
   for the whole slot. */
struct lhsParseNode *Prune(struct lhsParseNode *list)
{
  struct lhsParseNode *head = list, *prev = NULL;
  for (struct lhsParseNode *node = list; node != NULL;) {
    struct lhsParseNode *next = node->right;
    bool remove = false;
    // A single-field slot without a test accepts any value, so it needs no node: of (p (a ?) (b
    // 3)) only slot b remains.
    if (IsSingle(node->type) && !node->multifieldSlot) {
      if (node->networkTest == NULL) remove = true;
    } else if (IsMulti(node->type) && !node->multifieldSlot) {
      // With no other multifield beside it, a multifield can take just one span, so a single node
      // can carry its test; without a test it has nothing to check.
      if ((node->multifieldsBefore == 0) && (node->multifieldsAfter == 0)) {
        if (node->networkTest == NULL) remove = true;
        else node->type = SINGLEFIELD_WILDCARD;
      }
    } else if (node->multifieldSlot) {
      // An empty pattern for a multislot matches only an empty slot, so the slot node itself
      // becomes the node that tests for zero length.
      if (node->bottom == NULL) {
        node->type = SINGLEFIELD_WILDCARD;
        node->networkTest = FactGenCheckZeroLength(node->slotNumber);
        node->multifieldSlot = FALSE;
      } else {
        struct lhsParseNode *first = node->bottom;
        // The length test goes on the first field, ahead of that field's own test. It is added
        // before the recursion, so that a first field which carries only the length test is not
        // pruned.
        first->networkTest = CombineExpressions(FactGenCheckLength(first), first->networkTest);
        node->bottom = Prune(node->bottom);
        if (node->bottom == NULL) remove = true;
      }
    }
    if (remove) {
      if (prev == NULL) head = next;
      else prev->right = next;
      // Cut off first, because ReturnLHSParseNodes frees the nodes linked to the one it is given
      // and would take the rest of the list along.
      node->right = NULL;
      ReturnLHSParseNodes(node);
    } else {
      prev = node;
    }
    node = next;
  }
  return head;
}

/* The first node of the level that tests what node tests. The tests of
   nodes made here are shared expressions, equal only when they are the
   same copy, so a level of many nodes is searched by comparing pointers;
   the nodes of a compiled image hold tests of their own and are compared
   in full. */
struct factPatternNode *FindNode(struct factPatternNode *level, struct lhsParseNode *node,
                                 bool endSlot)
{
  int field = (node->index > 0) ? node->index : 0;
  // Slot numbers in the parse count from 1 and those in the nodes from 0, so slotNumber 3 is
  // compared with whichSlot 2.
  int slot = (node->slotNumber > 0) ? node->slotNumber - 1 : 0;
  bool compareCopies = !CompiledImageInstalled();
  struct expr *sharedTest = NULL;
  if (compareCopies && (node->networkTest != NULL)) {
    sharedTest = FindSharedExpression(node->networkTest);
    // Without a shared copy no node made here uses this test, so the level need not be searched.
    if (sharedTest == NULL) return NULL;
  }
  for (; level != NULL; level = level->rightNode) {
    if (compareCopies) {
      if (level->networkTest != sharedTest) continue;
    } else if (!IdenticalExpression(level->networkTest, node->networkTest)) {
      continue;
    }
    if ((level->header.endSlot != (unsigned) endSlot) || ((int) level->whichField != field) ||
        ((int) level->whichSlot != slot))
      continue;
    if (IsSingle(node->type) && level->header.singlefieldNode) return level;
    // A multifield node also fixes how many single fields follow it, so $?x a and $?x a b, with
    // one and two, cannot share it.
    if (IsMulti(node->type) && level->header.multifieldNode &&
        ((int) level->leaveFields == node->singlefieldsAfter))
      return level;
  }
  return NULL;
}

// Links a new node in at the head of its level, which is the deftemplate's network when parent is
// NULL. A NULL leftNode therefore marks the head of a level, and RemoveFactPattern relies on that
// when it unlinks.
struct factPatternNode *CreateNode(struct lhsParseNode *node, struct factPatternNode *parent,
                                   bool endSlot, struct deftemplate *theDeftemplate)
{
  // Indexes over the network are dropped before the network changes; FreeNode does the same.
  ForgetFactPatternIndexes();
  struct factPatternNode *n = get_struct(factPatternNode);
  InitializePatternHeader(&n->header);
  n->bsaveID = 0;
  n->leaveFields = (unsigned) node->singlefieldsAfter;
  n->whichField = (node->index > 0) ? (unsigned) node->index : 0;
  n->whichSlot = (node->slotNumber > 0) ? (unsigned) (node->slotNumber - 1) : n->whichField;
  if (IsSingle(node->type)) n->header.singlefieldNode = TRUE;
  else n->header.multifieldNode = TRUE;
  n->header.endSlot = endSlot ? TRUE : FALSE;
  // The node holds a reference to the shared copy. FindNode depends on this being the shared
  // pointer, and FreeNode gives the reference back.
  n->networkTest = AddHashedExpression(node->networkTest);
  n->lastLevel = parent;
  n->nextLevel = NULL;
  n->leftNode = NULL;

  struct factPatternNode **levelHead =
      (parent == NULL) ? &theDeftemplate->patternNetwork : &parent->nextLevel;
  n->rightNode = *levelHead;
  if (*levelHead != NULL) (*levelHead)->leftNode = n;
  *levelHead = n;
  return n;
}

// The node must be unlinked from its level or its level emptied by the caller, and nothing may
// hang below it.
void FreeNode(struct factPatternNode *n)
{
  ForgetFactPatternIndexes();
  RemoveHashedExpression(n->networkTest);
  rtn_struct(factPatternNode, n);
}

// A top node has no parent and no link to its deftemplate, so the owner is found by searching the
// networks of every module. The answer is NULL when no network holds the node.
struct deftemplate *TemplateOfTopNode(struct factPatternNode *node)
{
  struct deftemplate *found = NULL;
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && (found == NULL);
       m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (void *t = GetNextDeftemplate(NULL); t != NULL; t = GetNextDeftemplate(t)) {
      struct deftemplate *d = (struct deftemplate *) t;
      for (struct factPatternNode *top = d->patternNetwork; top != NULL; top = top->rightNode) {
        if (top == node) {
          found = d;
          break;
        }
      }
      if (found != NULL) break;
    }
  }
  RestoreCurrentModule();
  return found;
}

}  // namespace

extern "C" {

void InitializeFactPatterns(void)
{
  InitializeFactReteFunctions();
  AddPatternParser("facts", 0, &FactInfo, FactPatternParserFind, FactPatternParse, NULL,
                   AddFactPattern, RemoveFactPattern, NULL, FactReplaceGetvar, FactGenGetvar,
                   FactJNVariableComparison, FactGenPNConstant, FactReplaceGetfield,
                   FactGenGetfield, FactPNVariableComparison, NULL, NULL,
                   MarkFactPatternForIncrementalReset, FactsIncrementalReset,
                   CreateInitialFactPattern, FactPatternNodeReference);
  FactPatternsCompilerSetup();
  FactBinarySetup();
}

struct patternNodeHeader *AddFactPattern(struct lhsParseNode *thePattern)
{
  struct lhsParseNode *relation = thePattern->right;
  // Read before the pruning, because the relation node may be freed below.
  const char *name = ValueToString(relation->bottom->value);

  thePattern->right = Prune(thePattern->right);
  if (thePattern->right == relation) {
    // The network already hangs from the deftemplate, so testing the relation again is needless.
    // When its node is the only one left it is kept without its test, since the pattern needs one
    // node to become its stop node; that node then lets every fact of the deftemplate through.
    if (relation->right == NULL) {
      ReturnExpression(relation->networkTest);
      relation->networkTest = NULL;
    } else {
      thePattern->right = relation->right;
      relation->right = NULL;
      ReturnLHSParseNodes(relation);
    }
  }

  int count;
  struct deftemplate *theDeftemplate = (struct deftemplate *) FindImportedConstruct(
      "deftemplate", NULL, name, &count, TRUE, NULL);

  struct factPatternNode *parent = NULL, *current = NULL;
  struct factPatternNode *level = theDeftemplate->patternNetwork;
  // Walks the tests and the network in step. Existing nodes are reused while the prefix agrees;
  // below the first new node the level is NULL, so FindNode finds nothing and the rest is created.
  // With (a 1) (b 3) present, adding (a 1) (b 2) makes one node.
  for (struct lhsParseNode *node = thePattern->right; node != NULL; node = node->right) {
    struct lhsParseNode *fields = node->multifieldSlot ? node->bottom : node;
    bool inSlot = node->multifieldSlot;
    // Each field of a multislot gets a node of its own; any other slot passes through once.
    for (struct lhsParseNode *f = fields; f != NULL; f = inSlot ? f->right : NULL) {
      bool endSlot = inSlot && (f->right == NULL);
      current = FindNode(level, f, endSlot);
      if (current == NULL) current = CreateNode(f, parent, endSlot, theDeftemplate);
      parent = current;
      level = current->nextLevel;
    }
  }
  current->header.stopNode = TRUE;
  return &current->header;
}

void RemoveFactPattern(struct patternNodeHeader *thePattern)
{
  struct factPatternNode *node = (struct factPatternNode *) thePattern;

  // Facts keep records of the patterns they matched. Those that name this pattern are removed
  // first, before the node they point to can be freed.
  for (struct fact *f = (struct fact *) GetNextFact(NULL); f != NULL;
       f = (struct fact *) GetNextFact(f)) {
    struct patternMatch **link = &f->list;
    while (*link != NULL) {
      if ((*link)->matchingPattern == thePattern) {
        struct patternMatch *gone = *link;
        *link = gone->next;
        rtn_struct(patternMatch, gone);
      } else {
        link = &(*link)->next;
      }
    }
  }

  if (node->header.entryJoin == NULL) node->header.stopNode = FALSE;
  // Longer patterns still run through this node, so it stays as part of their path.
  if (node->nextLevel != NULL) return;

  // Frees the node and climbs as long as each node was alone on its level and the parent is not a
  // stop node. A sibling ends the climb: with c below b and d beside b, removing c frees c and b,
  // and their parent stays for d.
  while (node != NULL) {
    struct factPatternNode *parent = node->lastLevel;
    if ((node->leftNode == NULL) && (node->rightNode == NULL)) {
      if (parent == NULL) {
        struct deftemplate *t = TemplateOfTopNode(node);
        if (t != NULL) t->patternNetwork = NULL;
      } else {
        parent->nextLevel = NULL;
      }
      FreeNode(node);
      if ((parent == NULL) || parent->header.stopNode) return;
      node = parent;
    } else {
      if (node->leftNode == NULL) {
        if (parent == NULL) {
          struct deftemplate *t = TemplateOfTopNode(node);
          if (t != NULL) t->patternNetwork = node->rightNode;
        } else {
          parent->nextLevel = node->rightNode;
        }
      } else {
        node->leftNode->rightNode = node->rightNode;
      }
      if (node->rightNode != NULL) node->rightNode->leftNode = node->leftNode;
      FreeNode(node);
      return;
    }
  }
}

/* Older nodes on the path of a new stop node are opened for the facts to
   pass through; the marked flag remembers that they already hold their
   matches, so that they record none again. */
void MarkFactPatternForIncrementalReset(struct patternNodeHeader *thePattern, int value)
{
  struct factPatternNode *node = (struct factPatternNode *) thePattern;
  // When the stop node is not open, the pattern is an older one being shared and its path is left
  // as it is; on the closing call it means that the path has been closed already.
  if (!node->header.initialize) return;
  for (; node != NULL; node = node->lastLevel) {
    if (value) {
      if (!node->header.initialize) {
        node->header.initialize = TRUE;
        node->header.marked = TRUE;
      }
    } else {
      node->header.initialize = FALSE;
      node->header.marked = FALSE;
    }
  }
}

void FactsIncrementalReset(void)
{
  for (struct fact *f = (struct fact *) GetNextFact(NULL); f != NULL;
       f = (struct fact *) GetNextFact(f)) {
    // Each fact is matched again from the top of its deftemplate's network;
    // MarkFactPatternForIncrementalReset must have opened the paths before this.
    FactPatternMatch(f, f->whichDeftemplate->patternNetwork, 0, NULL, NULL);
  }
}

}  // extern "C"
