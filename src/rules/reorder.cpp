/*
 * reorder.cpp: lhsParseNode records and the rewriting of a parsed
 * left-hand side into the form the join builder needs: every "or" lifted to
 * the top (one disjunct per alternative), nested "and" flattened, "not" of a
 * pattern turned into a negated pattern, "not" of a group into a not-and
 * group marked by nand depths, adjacent tests folded, initial patterns put
 * where a disjunct or a group would start with a negated pattern or a test,
 * user CEs numbered and patterns indexed.
 */
#include "reorder.h"

#include "constrnt.h"
#include "cstrnutl.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "pattern.h"
#include "prntutil.h"
#include "router.h"

namespace {

// Releases the node record alone. Its children, expression, user data and constraints must already
// belong to another node, or they are lost.
void FreeBareNode(struct lhsParseNode *node) { rtn_struct(lhsParseNode, node); }

bool IsGroupCE(struct lhsParseNode *n)
{
  return (n != NULL) && ((n->type == AND_CE) || (n->type == NOT_CE) || (n->type == OR_CE));
}

// Walks the right links in the loop and recurses into bottom and expression, so the whole
// structure below and beside the first node gets the same pattern type.
void PropagateType(struct lhsParseNode *node, struct patternParser *kind)
{
  for (; node != NULL; node = node->right) {
    node->patternType = kind;
    if (node->bottom != NULL) PropagateType(node->bottom, kind);
    if (node->expression != NULL) PropagateType(node->expression, kind);
  }
}

/* Flattens an "or" in an "or" or an "and" in an "and". */
bool FlattenSameType(struct lhsParseNode *node)
{
  if ((node->type != AND_CE) && (node->type != OR_CE)) return false;
  struct lhsParseNode *last = NULL;
  for (struct lhsParseNode *child = node->right; child != NULL;) {
    if (child->type == node->type) {
      // The inner group disappears, so its logical mark has to move to the group that takes its
      // members.
      if (child->logical) node->logical = TRUE;
      struct lhsParseNode *first = child->right;
      struct lhsParseNode *after = child->bottom;
      // An empty group leaves nothing to splice; its neighbours are simply linked to each other.
      if (first == NULL) {
        if (last == NULL) node->right = after;
        else last->bottom = after;
      } else {
        struct lhsParseNode *tail = first;
        while (tail->bottom != NULL) tail = tail->bottom;
        tail->bottom = after;
        if (last == NULL) node->right = first;
        else last->bottom = first;
      }
      FreeBareNode(child);
      return true;
    }
    last = child;
    child = child->bottom;
  }
  return false;
}

// Joins two test expressions under one "and" call and takes over both arguments. Arguments hang
// from the call's bottom and are chained by right, so e1 with (and e2 e3) gives (and e1 e2 e3) and
// not a nested call. A NULL side answers the other side unchanged.
struct lhsParseNode *CombineNodeCalls(struct lhsParseNode *first, struct lhsParseNode *second)
{
  if (first == NULL) return second;
  if (second == NULL) return first;
  struct lhsParseNode *andCall;
  if ((first->type == FUNCTION_CALL) && (first->value == (void *) PTR_AND)) {
    andCall = first;
  } else {
    andCall = GetLHSParseNode();
    andCall->type = FUNCTION_CALL;
    andCall->value = (void *) PTR_AND;
    andCall->bottom = first;
  }
  struct lhsParseNode *secondArgs = second;
  if ((second->type == FUNCTION_CALL) && (second->value == (void *) PTR_AND)) {
    secondArgs = second->bottom;
    // ReturnLHSParseNodes also frees everything on bottom, so the arguments must be detached
    // before the emptied "and" call is given back.
    second->bottom = NULL;
    ReturnLHSParseNodes(second);
  }
  struct lhsParseNode *tail = andCall->bottom;
  if (tail == NULL) andCall->bottom = secondArgs;
  else {
    while (tail->right != NULL) tail = tail->right;
    tail->right = secondArgs;
  }
  return andCall;
}

/* The rewrites of both passes. Answers the (possibly new) node and sets
   changed. */
struct lhsParseNode *CommonRewrite(struct lhsParseNode *node, bool *changed)
{
  bool again = true;
  while (again) {
    again = false;
    if (FlattenSameType(node)) {
      again = *changed = true;
      continue;
    }
    // Turns (not (test e)) into (test (not e)). The "not" node itself becomes the test, so links
    // from its neighbours to it stay valid.
    if ((node->type == NOT_CE) && (node->right != NULL) && (node->right->type == TEST_CE)) {
      struct lhsParseNode *test = node->right;
      struct lhsParseNode *notCall = GetLHSParseNode();
      notCall->type = FUNCTION_CALL;
      notCall->value = (void *) PTR_NOT;
      notCall->bottom = test->expression;
      struct lhsParseNode *keepBottom = node->bottom;
      CopyLHSParseNode(node, test, FALSE);
      node->expression = notCall;
      node->networkTest = test->networkTest;
      node->right = NULL;
      node->bottom = keepBottom;
      // The expression and the other contents now hang from node, so only the old record may go.
      FreeBareNode(test);
      again = *changed = true;
      continue;
    }
    if (node->type == AND_CE) {
      for (struct lhsParseNode *t = node->right; t != NULL; t = t->bottom) {
        struct lhsParseNode *u = t->bottom;
        // Two tests may fold only inside the same group: the first must neither open nor close a
        // depth before the second starts. Tests at (2,2) and (2,1) fold into one at (2,1), which
        // still closes the group.
        if ((t->type == TEST_CE) && (u != NULL) && (u->type == TEST_CE) &&
            (t->beginNandDepth == t->endNandDepth) && (t->endNandDepth == u->beginNandDepth)) {
          t->expression = CombineNodeCalls(t->expression, u->expression);
          // The expression now belongs to t; without this, returning u would free it a second
          // time.
          u->expression = NULL;
          t->endNandDepth = u->endNandDepth;
          t->bottom = u->bottom;
          // Cuts u off from the rest of the list, which ReturnLHSParseNodes would otherwise free
          // as well.
          u->bottom = NULL;
          ReturnLHSParseNodes(u);
          again = *changed = true;
          break;
        }
      }
      if (again) continue;
      // An "and" around a single test is replaced by the test, which inherits the group's sibling
      // link. A "not" around such a group then sees a test directly and can be folded into its
      // expression on the next round.
      if ((node->right != NULL) && (node->right->type == TEST_CE) && (node->right->bottom == NULL)) {
        struct lhsParseNode *test = node->right;
        test->bottom = node->bottom;
        FreeBareNode(node);
        node = test;
        *changed = true;
        return node;
      }
    }
  }
  return node;
}

// Moves the patterns and tests of a not-and group one depth further in. The last one keeps its end
// depth, and that drop is what closes the group: in (not (and A B)), A goes from (1,1) to (2,2)
// and B from (1,1) to (2,1). Group nodes keep their own depths, since only their leaves carry the
// marking.
void RaiseNandDepths(struct lhsParseNode *list, bool lastFlag)
{
  for (struct lhsParseNode *ce = list; ce != NULL; ce = ce->bottom) {
    bool isLast = (ce->bottom == NULL);
    if ((ce->type == PATTERN_CE) || (ce->type == TEST_CE)) {
      ce->beginNandDepth++;
      if (!(isLast && lastFlag)) ce->endNandDepth++;
    } else if ((ce->type == AND_CE) || (ce->type == NOT_CE)) {
      // A nested group can hold the closing CE only if it is itself last in its list, so the flag
      // is passed on only then.
      RaiseNandDepths(ce->right, lastFlag && isLast);
    } else if (ce->type == OR_CE) {
      // Pass 1 has to lift every "or" before depths are raised; one found here means that order
      // was broken.
      VORLASystemError("REORDER", 1);
    }
  }
}

// Moves "or" nodes outwards, through an enclosing "and" by distribution and through an enclosing
// "not" by De Morgan's rule. The answered node can be a new one, so the caller must relink it.
struct lhsParseNode *Pass1Rewrite(struct lhsParseNode *node, bool *changed)
{
  bool again = true;
  while (again) {
    again = false;
    if (node->type == AND_CE) {
      // k is the position of the "or" among the members. For (and A (or B C) D) it is 1, and the
      // result is (or (and A B D) (and A C D)). A second "or" is copied into each disjunct and is
      // distributed when the driver visits the copies.
      int k = 0;
      for (struct lhsParseNode *child = node->right; child != NULL; child = child->bottom, k++) {
        if (child->type != OR_CE) continue;
        struct lhsParseNode *orNode = GetLHSParseNode();
        orNode->type = OR_CE;
        orNode->logical = FALSE;
        orNode->bottom = node->bottom;
        struct lhsParseNode *lastCopy = NULL;
        for (struct lhsParseNode *alt = child->right; alt != NULL; alt = alt->bottom) {
          struct lhsParseNode *andCopy = GetLHSParseNode();
          CopyLHSParseNode(andCopy, node, TRUE);
          struct lhsParseNode *lastMember = NULL;
          int i = 0;
          for (struct lhsParseNode *m = node->right; m != NULL; m = m->bottom, i++) {
            struct lhsParseNode *src = (i == k) ? alt : m;
            struct lhsParseNode *saveBottom = src->bottom;
            // CopyLHSParseNodes follows bottom, so the link is cut for the copy and then restored;
            // otherwise each copied member would bring all its later siblings along.
            src->bottom = NULL;
            struct lhsParseNode *copy = CopyLHSParseNodes(src);
            src->bottom = saveBottom;
            if (lastMember == NULL) andCopy->right = copy;
            else lastMember->bottom = copy;
            lastMember = copy;
          }
          if (lastCopy == NULL) orNode->right = andCopy;
          else lastCopy->bottom = andCopy;
          lastCopy = andCopy;
        }
        // The siblings of the old "and" now hang from orNode and must not be freed with it.
        node->bottom = NULL;
        ReturnLHSParseNodes(node);
        node = orNode;
        again = *changed = true;
        break;
      }
      if (again) continue;
    }
    // Rewrites (not (or A B)) as (and (not A) (not B)). Each alternative's node becomes the "not"
    // in place, which keeps the sibling chain, and its former contents move to a new node below
    // it.
    if ((node->type == NOT_CE) && (node->right != NULL) && (node->right->type == OR_CE)) {
      struct lhsParseNode *orNode = node->right;
      for (struct lhsParseNode *x = orNode->right; x != NULL; x = x->bottom) {
        struct lhsParseNode *copy = GetLHSParseNode();
        CopyLHSParseNode(copy, x, FALSE);
        // The shallow copy clears this flag, so it is set again here to hand ownership of the
        // constraints to the copy. The old node's pointers are cleared below so that nothing has
        // two owners.
        copy->derivedConstraints = x->derivedConstraints;
        copy->networkTest = x->networkTest;
        copy->expression = x->expression;
        copy->userData = x->userData;
        copy->constraints = x->constraints;
        copy->right = x->right;
        copy->bottom = NULL;
        x->type = NOT_CE;
        x->negated = FALSE;
        x->logical = FALSE;
        x->value = NULL;
        x->expression = NULL;
        x->networkTest = NULL;
        x->userData = NULL;
        x->constraints = NULL;
        x->derivedConstraints = FALSE;
        x->right = copy;
      }
      node->type = AND_CE;
      node->right = orNode->right;
      FreeBareNode(orNode);
      again = *changed = true;
      continue;
    }
    if (FlattenSameType(node)) {
      again = *changed = true;
      continue;
    }
  }
  return node;
}

// Removes the remaining "not" groups. A "not" of a pattern becomes a negated pattern, and a "not"
// of an "and" or a "not" is absorbed into its child while the depths below are raised.
struct lhsParseNode *Pass2Rewrite(struct lhsParseNode *node, bool *changed)
{
  bool again = true;
  while (again) {
    again = false;
    if ((node->type == NOT_CE) && (node->right != NULL)) {
      struct lhsParseNode *child = node->right;
      if (child->type == PATTERN_CE) {
        struct lhsParseNode *keepBottom = node->bottom;
        CopyLHSParseNode(node, child, FALSE);
        node->networkTest = child->networkTest;
        node->expression = child->expression;
        node->userData = child->userData;
        node->constraints = child->constraints;
        // Ownership of the constraints moves along with the pointer, because the shallow copy left
        // the flag cleared.
        node->derivedConstraints = child->derivedConstraints;
        node->right = child->right;
        node->bottom = keepBottom;
        // Must follow the copy, which has overwritten the flag with that of the child.
        node->negated = TRUE;
        FreeBareNode(child);
        *changed = true;
        return node;
      }
      if ((child->type == AND_CE) || (child->type == NOT_CE)) {
        // The node takes the child's type, and the negation lives on only in the depths. An "and"
        // can then be flattened into its parent without losing the group. For (not (not A)), A
        // becomes (2,1) and the remaining "not" turns it into a negated pattern at that depth.
        node->type = child->type;
        node->negated = child->negated;
        node->value = child->value;
        node->logical = child->logical;
        node->right = child->right;
        FreeBareNode(child);
        RaiseNandDepths(node->right, true);
        again = *changed = true;
        continue;
      }
    }
  }
  return node;
}

// Applies the rewrites of one pass from the top down and repeats while anything changed, since a
// change in a child can make its parent rewritable again. anyChange is only ever set here, so one
// flag can gather the result of both passes.
struct lhsParseNode *ReorderDriver(struct lhsParseNode *node, int pass, bool *anyChange)
{
  bool change = true;
  while (change) {
    change = false;
    if (IsGroupCE(node)) {
      node = (pass == 1) ? Pass1Rewrite(node, &change) : Pass2Rewrite(node, &change);
      if (IsGroupCE(node)) node = CommonRewrite(node, &change);
    }
    if (IsGroupCE(node)) {
      struct lhsParseNode *last = NULL;
      for (struct lhsParseNode *child = node->right; child != NULL;) {
        struct lhsParseNode *after = child->bottom;
        if (IsGroupCE(child)) {
          // The child is rewritten without its siblings, and they are linked again behind whatever
          // node comes back.
          child->bottom = NULL;
          bool childChange = false;
          struct lhsParseNode *result = ReorderDriver(child, pass, &childChange);
          if (childChange) change = true;
          struct lhsParseNode *tail = result;
          while (tail->bottom != NULL) tail = tail->bottom;
          tail->bottom = after;
          if (last == NULL) node->right = result;
          else last->bottom = result;
          child = result;
        }
        last = child;
        child = child->bottom;
      }
    }
    if (change) *anyChange = true;
  }
  return node;
}

// Builds a pattern that matches without user input, of the wanted kind if that kind can supply
// one. Otherwise the first parser by position that has an initial pattern is used; if none has, a
// system error is reported and NULL is answered.
struct lhsParseNode *MakeInitialPattern(struct patternParser *kind)
{
  if (kind == NULL) kind = FindPatternParser("facts");
  if ((kind == NULL) || (kind->initialPattern == NULL)) {
    kind = NULL;
    for (int i = 0; i < MAX_POSITIONS; i++) {
      struct patternParser *p = GetPatternParser(i);
      if ((p != NULL) && (p->initialPattern != NULL)) {
        kind = p;
        break;
      }
    }
    if (kind == NULL) {
      VORLASystemError("REORDER", 2);
      return NULL;
    }
  }
  struct lhsParseNode *ip = GetLHSParseNode();
  ip->type = PATTERN_CE;
  // Keeps the added pattern out of the CE numbers that the user sees.
  ip->userCE = FALSE;
  ip->patternType = kind;
  ip->right = (*kind->initialPattern)();
  PropagateType(ip->right, kind);
  return ip;
}

void AddInitialPatternsToDisjunct(struct lhsParseNode *andNode)
{
  struct lhsParseNode *first = andNode->right;
  if (first == NULL) return;
  struct patternParser *kind = NULL;
  for (struct lhsParseNode *ce = first; ce != NULL; ce = ce->bottom)
    if (ce->type == PATTERN_CE) {
      kind = ce->patternType;
      break;
    }

  // A disjunct has to start with a positive pattern at depth 1. The new node has the default
  // depths (1,1), so it stands before a group that opens at once.
  if (first->negated || (first->type == TEST_CE) || (first->beginNandDepth > 1)) {
    struct lhsParseNode *ip = MakeInitialPattern(kind);
    if (ip == NULL) return;
    ip->logical = andNode->logical || first->logical;
    ip->bottom = first;
    andNode->right = ip;
  }

  for (struct lhsParseNode *ce = andNode->right; ce != NULL; ce = ce->bottom) ce->marked = FALSE;

  struct lhsParseNode *prev = NULL;
  for (struct lhsParseNode *ce = andNode->right; ce != NULL; prev = ce, ce = ce->bottom) {
    if (ce->negated && ce->marked) continue;
    if (((ce->type == TEST_CE) || ce->negated) && !ce->marked) {
      // The step above has already put a positive pattern in front, so this only guards against a
      // list that breaks that rule.
      if (prev == NULL) {
        VORLASystemError("REORDER", 3);
        continue;
      }
      struct lhsParseNode *ip =
          MakeInitialPattern(((ce->type == PATTERN_CE) && ce->negated) ? ce->patternType : kind);
      if (ip == NULL) return;
      ip->logical = ce->logical;
      // The added pattern opens the same depth as the CE behind it but does not close it. For A
      // followed by (not (and (not B) C)), it is put before B with depths (2,2), and B and C keep
      // theirs.
      ip->beginNandDepth = ce->beginNandDepth;
      ip->endNandDepth = ce->beginNandDepth;
      ip->bottom = ce;
      prev->bottom = ip;
      // Looking ahead from the added pattern marks the CE behind it, so the next round does not
      // insert another one.
      ce = ip;
    }
    for (struct lhsParseNode *f = ce->bottom; f != NULL; f = f->bottom) {
      if (f->beginNandDepth != ce->beginNandDepth) continue;
      if (f->type == TEST_CE) {
        f->marked = TRUE;
        // A test has no kind of its own and takes that of the CE before it at the same depth.
        f->patternType = ce->patternType;
      } else if (f->negated) {
        f->marked = TRUE;
      } else {
        // A positive pattern does its own look-ahead when the outer loop reaches it.
        break;
      }
    }
  }
}

// Hands pattern number, slot and index down to the constraints of a field. In a multifield slot
// the fields are chained by right below the slot, and each passes on its own index; elsewhere
// bottom links the alternatives and right the constraints within one. An index that is not
// positive overwrites nothing.
void PassDown(struct lhsParseNode *node, int pattern, int index, struct symbolHashNode *slot,
              int slotNumber)
{
  if (node->multifieldSlot) {
    node->pattern = pattern;
    node->slot = slot;
    node->slotNumber = slotNumber;
    if (index > 0) node->index = index;
    for (struct lhsParseNode *f = node->bottom; f != NULL; f = f->right) {
      f->pattern = pattern;
      f->slot = slot;
      PassDown(f, pattern, f->index, slot, slotNumber);
    }
    return;
  }
  for (struct lhsParseNode *alt = node->bottom; alt != NULL; alt = alt->bottom) {
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      n->pattern = pattern;
      if (index > 0) n->index = index;
      n->slot = slot;
      n->slotNumber = slotNumber;
    }
  }
}

// Numbers the patterns of one depth and recurses where a deeper group opens. It answers the CE
// that closes the group, or NULL at the end of the list. With A (1,1), B (2,2), C (2,1), D (1,1)
// from 1, A gets 1, B 2, C 3 and D 3, because a whole group takes one position in the list around
// it.
struct lhsParseNode *AssignPatternIndices(struct lhsParseNode *list, int start)
{
  if (list == NULL) return NULL;
  int depth = list->beginNandDepth;
  int index = start;
  for (struct lhsParseNode *ce = list; ce != NULL; ce = ce->bottom) {
    if (ce->beginNandDepth > depth) {
      ce = AssignPatternIndices(ce, index);
      index++;
      if (ce == NULL) return NULL;
    } else if (ce->type == TEST_CE) {
      /* no index */
    } else if (ce->type == PATTERN_CE) {
      ce->pattern = index;
      for (struct lhsParseNode *f = ce->right; f != NULL; f = f->right) {
        f->pattern = index;
        PassDown(f, index, f->index, f->slot, f->slotNumber);
      }
      index++;
    }
    // Also checked for the CE a nested call answered, since one CE can close several depths: an
    // end depth of 1 leaves both depth 3 and depth 2.
    if (ce->endNandDepth < depth) return ce;
  }
  return NULL;
}

}  // namespace

extern "C" {

// Gives a node its defaults: -1 for numbers not yet assigned and depth 1 for the top level. A
// field added to the record needs its default here and, if copies should carry it, a line in
// CopyLHSParseNode.
struct lhsParseNode *GetLHSParseNode(void)
{
  struct lhsParseNode *n = get_struct(lhsParseNode);
  n->type = UNKNOWN_TOKEN;
  n->value = NULL;
  n->negated = FALSE;
  n->logical = FALSE;
  n->multifieldSlot = FALSE;
  n->bindingVariable = FALSE;
  n->derivedConstraints = FALSE;
  n->userCE = TRUE;
  n->marked = FALSE;
  n->withinMultifieldSlot = FALSE;
  n->whichCE = 0;
  n->multifieldsBefore = 0;
  n->multifieldsAfter = 0;
  n->singlefieldsBefore = 0;
  n->singlefieldsAfter = 0;
  n->constraints = NULL;
  n->referringNode = NULL;
  n->patternType = NULL;
  n->pattern = -1;
  n->index = -1;
  n->slot = NULL;
  n->slotNumber = -1;
  n->beginNandDepth = 1;
  n->endNandDepth = 1;
  n->networkTest = NULL;
  n->expression = NULL;
  n->userData = NULL;
  n->right = NULL;
  n->bottom = NULL;
  return n;
}

// Frees the node, its whole bottom chain and everything reached by right and expression. To keep
// any part, detach it first.
void ReturnLHSParseNodes(struct lhsParseNode *node)
{
  while (node != NULL) {
    struct lhsParseNode *next = node->bottom;
    if (node->right != NULL) ReturnLHSParseNodes(node->right);
    if (node->expression != NULL) ReturnLHSParseNodes(node->expression);
    if (node->networkTest != NULL) ReturnExpression(node->networkTest);
    // derivedConstraints doubles as the ownership mark: constraints without it belong to someone
    // else and are left alone.
    if (node->derivedConstraints) RemoveConstraint(node->constraints);
    if ((node->userData != NULL) && (node->patternType != NULL) &&
        (node->patternType->returnUserData != NULL))
      (*node->patternType->returnUserData)(node->userData);
    rtn_struct(lhsParseNode, node);
    node = next;
  }
}

// Copies the contents but not right, bottom, whichCE or marked. With duplicate set, the
// expressions and constraints are copied too; without it the pointers are shared, and the caller
// must clear them in the source or free only its bare record.
void CopyLHSParseNode(struct lhsParseNode *dest, struct lhsParseNode *src, int duplicate)
{
  dest->type = src->type;
  dest->value = src->value;
  dest->negated = src->negated;
  dest->bindingVariable = src->bindingVariable;
  dest->withinMultifieldSlot = src->withinMultifieldSlot;
  dest->multifieldSlot = src->multifieldSlot;
  dest->multifieldsBefore = src->multifieldsBefore;
  dest->multifieldsAfter = src->multifieldsAfter;
  dest->singlefieldsBefore = src->singlefieldsBefore;
  dest->singlefieldsAfter = src->singlefieldsAfter;
  dest->logical = src->logical;
  dest->userCE = src->userCE;
  dest->referringNode = src->referringNode;
  dest->patternType = src->patternType;
  dest->pattern = src->pattern;
  dest->index = src->index;
  dest->slot = src->slot;
  dest->slotNumber = src->slotNumber;
  dest->beginNandDepth = src->beginNandDepth;
  dest->endNandDepth = src->endNandDepth;

  if (duplicate) {
    dest->networkTest = CopyExpression(src->networkTest);
    if ((src->userData != NULL) && (src->patternType != NULL) &&
        (src->patternType->copyUserData != NULL))
      dest->userData = (*src->patternType->copyUserData)(src->userData);
    else
      dest->userData = src->userData;
    dest->expression = CopyLHSParseNodes(src->expression);
    if (src->constraints != NULL) {
      dest->constraints = CopyConstraintRecord(src->constraints);
      dest->derivedConstraints = TRUE;
    } else {
      dest->constraints = NULL;
      dest->derivedConstraints = FALSE;
    }
  } else {
    dest->networkTest = src->networkTest;
    dest->userData = src->userData;
    dest->expression = src->expression;
    dest->constraints = src->constraints;
    // The constraints are merely shared, so dest must not free them. A caller that moves them sets
    // the flag itself.
    dest->derivedConstraints = FALSE;
  }
}

// Follows bottom as well as right, so the siblings of the given node are copied too.
struct lhsParseNode *CopyLHSParseNodes(struct lhsParseNode *node)
{
  if (node == NULL) return NULL;
  struct lhsParseNode *n = GetLHSParseNode();
  CopyLHSParseNode(n, node, TRUE);
  n->whichCE = node->whichCE;
  n->right = CopyLHSParseNodes(node->right);
  n->bottom = CopyLHSParseNodes(node->bottom);
  return n;
}

// Turns nextArg links into right and argList links into bottom. A variable passed directly to a
// function also gets a constraint record made from the restriction on that argument, counted from
// 1, and owns it.
struct lhsParseNode *ExpressionToLHSParseNodes(struct expr *expr)
{
  if (expr == NULL) return NULL;
  struct lhsParseNode *n = GetLHSParseNode();
  n->type = expr->type;
  n->value = expr->value;
  n->right = ExpressionToLHSParseNodes(expr->nextArg);
  n->bottom = ExpressionToLHSParseNodes(expr->argList);
  if (n->type == FUNCTION_CALL) {
    struct FunctionDefinition *fn = (struct FunctionDefinition *) n->value;
    long position = 1;
    for (struct lhsParseNode *arg = n->bottom; arg != NULL; arg = arg->right, position++) {
      if (arg->type == SINGLEFIELD_VARIABLE) {
        arg->constraints = ArgumentTypeToConstraintRecord(GetNthRestriction(fn, position));
        arg->derivedConstraints = TRUE;
      }
    }
  }
  return n;
}

// Undoes the link mapping of ExpressionToLHSParseNodes; only type and value are carried over, and
// the nodes stay the caller's.
struct expr *LHSParseNodesToExpression(struct lhsParseNode *node)
{
  if (node == NULL) return NULL;
  struct expr *e = GenConstant(node->type, node->value);
  e->nextArg = LHSParseNodesToExpression(node->right);
  e->argList = LHSParseNodesToExpression(node->bottom);
  return e;
}

struct lhsParseNode *AddInitialPatterns(struct lhsParseNode *tree)
{
  if (tree == NULL) return NULL;
  if (tree->type == OR_CE) {
    for (struct lhsParseNode *d = tree->right; d != NULL; d = d->bottom)
      AddInitialPatternsToDisjunct(d);
  } else {
    AddInitialPatternsToDisjunct(tree);
  }
  return tree;
}

// Takes over the list of CEs, puts it under one "and" and answers either an "and" or an "or" whose
// members are all "and" groups. Pass 1 must finish before pass 2, as depths cannot be raised
// across an "or".
struct lhsParseNode *ReorderPatterns(struct lhsParseNode *lhs, int *anyChange)
{
  bool change = false;
  struct lhsParseNode *top = GetLHSParseNode();
  top->type = AND_CE;
  if (lhs == NULL) {
    top->right = MakeInitialPattern(FindPatternParser("facts"));
  } else {
    top->right = lhs;
  }

  top = ReorderDriver(top, 1, &change);
  top = ReorderDriver(top, 2, &change);

  if (top->type == OR_CE) {
    struct lhsParseNode *last = NULL;
    for (struct lhsParseNode *m = top->right; m != NULL;) {
      if (m->type != AND_CE) {
        struct lhsParseNode *wrap = GetLHSParseNode();
        wrap->type = AND_CE;
        // The bottom link of a member leads to the next disjunct. It has to move to the wrapper,
        // or the later disjuncts would become CEs of this one.
        wrap->bottom = m->bottom;
        m->bottom = NULL;
        wrap->right = m;
        if (last == NULL) top->right = wrap;
        else last->bottom = wrap;
        m = wrap;
      }
      last = m;
      m = m->bottom;
    }
  } else if (top->type != AND_CE) {
    // A lone test has lost its "and" during the rewriting; the steps below read the CEs from the
    // right link and need the group back.
    struct lhsParseNode *wrap = GetLHSParseNode();
    wrap->type = AND_CE;
    wrap->right = top;
    top = wrap;
  }

  AddInitialPatterns(top);

  struct lhsParseNode *d = (top->type == OR_CE) ? top->right : top;
  for (; d != NULL; d = (top->type == OR_CE) ? d->bottom : NULL) {
    // CE numbers start at 1 in each disjunct and skip added patterns, while pattern indices count
    // them. For (not B) A, the added pattern has index 1, B is CE 1 with index 2, and A is CE 2
    // with index 3.
    int ce = 1;
    for (struct lhsParseNode *n = d->right; n != NULL; n = n->bottom)
      if (n->userCE) n->whichCE = ce++;
    AssignPatternIndices(d->right, 1);
  }

  if (anyChange != NULL) *anyChange = change ? TRUE : FALSE;
  return top;
}

}  // extern "C"
