/*
 * objrtbld.cpp: the "objects" pattern kind. Parses "(object ...)" patterns
 * with their is-a, name and slot restrictions, works out the classes whose
 * instances can satisfy each pattern, and adds the patterns to the shared
 * object pattern network (and takes them out again when their rules go).
 */
#include "objrtbld.h"

#include <string.h>

#include "classcom.h"
#include "classfun.h"
#include "constrnt.h"
#include "cstrnchk.h"
#include "cstrnops.h"
#include "cstrnutl.h"
#include "constrct.h"
#include "objrtbin.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "factgen.h"
#include "incrrset.h"
#include "insfun.h"
#include "memory.h"
#include "objrtgen.h"
#include "objrtcmp.h"
#include "objrtmch.h"
#include "pattern.h"
#include "pprint.h"
#include "prntutil.h"
#include "reorder.h"
#include "reteutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"
#include "utility.h"

extern "C" {

// First node of the network's top level. Siblings are linked by rightNode and leftNode, and each
// node's children hang from its nextLevel.
OBJECT_PATTERN_NODE *ObjectNetworkRoot = NULL;
// Every alpha node in the network, newest first, linked through nxtTerminal whatever pattern node
// it hangs from.
OBJECT_ALPHA_NODE *ObjectAlphaNodeList = NULL;

}

namespace {

typedef unsigned char BYTE;

bool IsSingle(int t) { return (t == SINGLEFIELD_VARIABLE) || (t == SINGLEFIELD_WILDCARD); }
bool IsMulti(int t) { return (t == MULTIFIELD_VARIABLE) || (t == MULTIFIELD_WILDCARD); }

// Only concrete, reactive classes visible from the current module take part in matching. The
// answer depends on the current module, so the same class can be eligible for one rule and not for
// another.
bool Eligible(DEFCLASS *cls)
{
  return (cls != NULL) && cls->reactive && !cls->abstract && DefclassInScope(cls, GetCurrentModule());
}

// Turns a working set into a counted bitmap atom and frees the set, so the caller must not touch
// it again. Trimming comes first so that equal sets of different allocated sizes give the same
// atom: ids 1 and 4 held in a set for 200 classes and in one for 50 both shrink to maximum id 4.
// AddObjectPatternToNetwork relies on this when it compares atoms by address.
void *PackedAtom(void *set)
{
  set = TrimClassSet(set);
  BITMAP_HN *atom = AddBitMap(set, (unsigned) BitmapBytes(BitmapMaxId(set)));
  IncrementBitMapCount(atom);
  FreeClassSet(set);
  return atom;
}

// Gives a private, writable copy. An atom's contents are hashed and may be shared by several
// patterns, so they must never be edited in place.
void *CopySet(const void *src)
{
  size_t n = BitmapBytes(BitmapMaxId(src));
  void *dst = genalloc(n);
  memcpy(dst, src, n);
  return dst;
}

void Error(int id, const char *a, const char *b, const char *c, bool leadingCR)
{
  PrintErrorMessage("OBJRTBLD", id, leadingCR ? TRUE : FALSE, "%s%s%s", (a != NULL) ? a : "",
                    (b != NULL) ? b : "", (c != NULL) ? c : "");
}

void NoObjectsError() { Error(1, "No objects of existing classes can satisfy pattern.\n", NULL, NULL, false); }

// Common end of the three restriction readers. On success the node takes over c; on failure c is
// released here and NULL comes back, so callers never free c themselves. The token must be the
// closing parenthesis of the restriction, and singleOnly refuses a multifield variable or wildcard
// where one value is expected.
struct lhsParseNode *FinishRestriction(struct lhsParseNode *node, struct token *tok,
                                       struct constraintRecord *c, const char *syntaxWord,
                                       bool singleOnly)
{
  if (node == NULL) {
    RemoveConstraint(c);
    return NULL;
  }
  if ((singleOnly && IsMulti(node->type) && !node->multifieldSlot) || (tok->type != RIGHT_PAREN)) {
    if (tok->type != RIGHT_PAREN) {
      PPBackup();
      SavePPBuffer(" ");
      SavePPBuffer(tok->printForm);
    }
    SyntaxErrorMessage(syntaxWord);
    // A node that does not own its constraint record has the pointer cleared before it is
    // returned, because c is released separately just below.
    if (!node->derivedConstraints) node->constraints = NULL;
    ReturnLHSParseNodes(node);
    RemoveConstraint(c);
    return NULL;
  }
  node->derivedConstraints = TRUE;
  node->constraints = c;
  return node;
}

struct lhsParseNode *ReadIsaRestriction(const char *readSource, struct token *tok)
{
  struct constraintRecord *c = GetConstraintRecord();
  c->anyAllowed = FALSE;
  c->symbolsAllowed = TRUE;
  SavePPBuffer(" ");
  GetToken(readSource, tok);
  struct lhsParseNode *node = RestrictionParse(readSource, tok, FALSE, ISA_SYMBOL, ISA_ID, c, 1);
  return FinishRestriction(node, tok, c, "class restriction in object pattern", true);
}

struct lhsParseNode *ReadNameRestriction(const char *readSource, struct token *tok)
{
  struct constraintRecord *c = GetConstraintRecord();
  c->anyAllowed = FALSE;
  c->instanceNamesAllowed = TRUE;
  SavePPBuffer(" ");
  GetToken(readSource, tok);
  struct lhsParseNode *node = RestrictionParse(readSource, tok, FALSE, NAME_SYMBOL, NAME_ID, c, 1);
  return FinishRestriction(node, tok, c, "name restriction in object pattern", true);
}

// Takes ownership of c, the union of the slot's constraints over the candidate classes. The parser
// treats the slot as multifield when multi is set, which the caller does if at least one candidate
// class declares it so.
struct lhsParseNode *ReadSlotRestriction(const char *readSource, struct token *tok, SYMBOL_HN *slotName,
                                         struct constraintRecord *c, bool multi)
{
  SavePPBuffer(" ");
  GetToken(readSource, tok);
  struct lhsParseNode *node =
      RestrictionParse(readSource, tok, multi ? TRUE : FALSE, slotName, FindSlotNameID(slotName), c, 1);
  node = FinishRestriction(node, tok, c, "object slot pattern", !multi);
  // An empty multifield restriction has no fields, so the space saved above would print as "(slot
  // )". The space and the parenthesis are both backed out and only the parenthesis is put back.
  if ((node != NULL) && multi && (node->bottom == NULL)) {
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
  }
  return node;
}

/* The classes an is-a restriction allows; alternatives made only of class
   constants are taken out of the node, the bitmap says all they say. */
bool ResolveIsaAlternatives(void *scratch, struct lhsParseNode *isaNode)
{
  // The result is a union over the alternatives, linked by bottom, of the intersection of the
  // terms in each, linked by right. For A&~B|C it is the classes under A but not under B, plus
  // those under C. It therefore starts empty, while each altSet below starts with every eligible
  // class.
  FillClassSet(scratch, FALSE);
  struct lhsParseNode *prev = NULL, *alt = isaNode->bottom;
  // A restriction without alternatives puts no limit on the class, so every eligible class is
  // allowed.
  if (alt == NULL) {
    FillClassSet(scratch, TRUE);
    return true;
  }
  while (alt != NULL) {
    void *altSet = MakeClassSet(MaxClassID - 1, TRUE);
    void *one = MakeClassSet(MaxClassID - 1, FALSE);
    bool reducible = true;
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      // A variable or other non-constant term cannot be resolved while parsing. It leaves altSet
      // as it is and keeps the alternative in the node, to be tested at match time.
      if (n->type != SYMBOL) {
        reducible = false;
        continue;
      }
      DEFCLASS *cls = LookupDefclassInScope(ValueToString(n->value));
      if (cls == NULL) {
        Error(5, "Undefined class in object pattern.\n", NULL, NULL, false);
        FreeClassSet(altSet);
        FreeClassSet(one);
        return false;
      }
      // The set is reused for each term, so marks from the previous class must be wiped. The
      // marking routine wants the bare bit array, hence the step over the two header bytes.
      // Abstract or non-reactive subclasses it marks vanish again when the set is intersected with
      // altSet.
      FillClassSet(one, FALSE);
      MarkBitMapSubclasses((char *) one + 2, cls, 1);
      if (n->negated) {
        // Negation is taken as all eligible classes minus the marked ones, rather than by flipping
        // the bits, which would also set bits for ids that are unused or not eligible.
        void *all = MakeClassSet(MaxClassID - 1, TRUE);
        size_t bytes = BitmapMaxId(all) / 8 + 1;
        for (size_t i = 0; i < bytes; i++) ((BYTE *) all)[2 + i] &= (BYTE) ~((BYTE *) one)[2 + i];
        IntersectClassSets(altSet, all);
        FreeClassSet(all);
      } else {
        IntersectClassSets(altSet, one);
      }
    }
    FreeClassSet(one);
    if (ClassSetIsEmpty(altSet)) {
      Error(2, "No objects of existing classes can satisfy ", "is-a restriction in object pattern.\n",
            NULL, false);
      FreeClassSet(altSet);
      return false;
    }
    UniteClassSets(scratch, altSet);
    FreeClassSet(altSet);
    struct lhsParseNode *next = alt->bottom;
    if (reducible) {
      if (prev == NULL) isaNode->bottom = next;
      else prev->bottom = next;
      // Cutting the link first keeps ReturnLHSParseNodes from freeing the alternatives that
      // follow. next was saved above for the same reason.
      alt->bottom = NULL;
      ReturnLHSParseNodes(alt);
    } else {
      prev = alt;
    }
    alt = next;
  }
  return true;
}

/* ------------------------------------------------------------ network */

bool SameGroup(OBJECT_PATTERN_NODE *n, short id, unsigned field)
{
  return (n->slotNameID == id) && (n->whichField == field);
}

bool IsPositiveConstantTest(struct expr *t)
{
  return (t != NULL) && (t->type == OBJ_PN_CONSTANT) && ObjectConstantTestPassBit((const unsigned char *) ValueToBitMap(t->value));
}

// Looks along one level for a node that tests exactly what e tests. Whether or not one is found,
// group receives the first node seen with the same slot and field, which MakeObjectPatternNode
// needs to place a new node; it stays NULL if there is no such node.
OBJECT_PATTERN_NODE *FindSharedPatternNode(OBJECT_PATTERN_NODE *level, struct lhsParseNode *e, bool endSlot,
                                           OBJECT_PATTERN_NODE **group)
{
  *group = NULL;
  bool multi = IsMulti(e->type) && e->withinMultifieldSlot;
  for (OBJECT_PATTERN_NODE *n = level; n != NULL; n = n->rightNode) {
    if ((*group == NULL) && SameGroup(n, (short) e->slotNumber, (unsigned) e->index)) *group = n;
    if ((n->multifieldNode == (multi ? 1 : 0)) && (n->slotNameID == e->slotNumber) &&
        (n->whichField == (unsigned) e->index) && (n->leaveFields == (unsigned) e->singlefieldsAfter) &&
        (n->endSlot == (endSlot ? 1 : 0)) && IdenticalExpression(n->networkTest, e->networkTest))
      return n;
  }
  return NULL;
}

// Creates a node under upper, or at the top level when upper is NULL, and links it among its
// siblings. The narrowing casts lose nothing for patterns that passed the range check in
// FinishObjectPattern.
OBJECT_PATTERN_NODE *MakeObjectPatternNode(struct lhsParseNode *e, OBJECT_PATTERN_NODE *group,
                                           OBJECT_PATTERN_NODE *upper, bool endSlot)
{
  OBJECT_PATTERN_NODE *n = get_struct(objectPatternNode);
  memset(n, 0, sizeof(*n));
  n->multifieldNode = (IsMulti(e->type) && e->withinMultifieldSlot) ? 1 : 0;
  n->endSlot = endSlot ? 1 : 0;
  n->whichField = (unsigned short) e->index;
  n->leaveFields = (unsigned short) e->singlefieldsAfter;
  n->slotNameID = (short) e->slotNumber;
  n->networkTest = AddHashedExpression(e->networkTest);
  n->lastLevel = upper;
  OBJECT_PATTERN_NODE **first = (upper != NULL) ? &upper->nextLevel : &ObjectNetworkRoot;
  // A new group goes to the front of the level, which cannot split an existing run.
  if (group == NULL) {
    n->rightNode = *first;
    if (*first != NULL) (*first)->leftNode = n;
    *first = n;
    return n;
  }
  OBJECT_PATTERN_NODE *prev = NULL, *cur = group;
  // The walk passes the group's other tests and stops at its first positive constant test or at
  // its end. Inserting there keeps all positive constant tests at the tail of the group, whichever
  // kind the new node is: with a group of X, Y, K1, where K1 is a positive constant, a new K2
  // gives X, Y, K2, K1.
  while ((cur != NULL) && SameGroup(cur, n->slotNameID, n->whichField) &&
         !IsPositiveConstantTest(cur->networkTest)) {
    prev = cur;
    cur = cur->rightNode;
  }
  if (prev == NULL) {
    /* Before the group's first node. */
    n->leftNode = cur->leftNode;
    n->rightNode = cur;
    if (cur->leftNode != NULL) cur->leftNode->rightNode = n;
    else *first = n;
    cur->leftNode = n;
  } else {
    n->leftNode = prev;
    n->rightNode = prev->rightNode;
    if (prev->rightNode != NULL) prev->rightNode->leftNode = n;
    prev->rightNode = n;
  }
  return n;
}

// Builds the atom of the slot ids a pattern mentions, or NULL if it mentions none beyond is-a and
// name. Ids 0, 1 and 5 give a set with maximum id 5 and those three bits. The atom comes back
// without a reference of its own; the alpha node that keeps it adds one.
BITMAP_HN *MakeSlotSet(struct lhsParseNode *list)
{
  int maxid = -1;
  for (struct lhsParseNode *n = list; n != NULL; n = n->right)
    if (n->slotNumber > maxid) maxid = n->slotNumber;
  if (maxid <= NAME_ID) return NULL;
  void *set = MakeClassSet(maxid, FALSE);
  for (struct lhsParseNode *n = list; n != NULL; n = n->right)
    if (n->slotNumber >= 0) BitmapSet(set, (unsigned) n->slotNumber);
  BITMAP_HN *atom = AddBitMap(set, (unsigned) BitmapBytes(maxid));
  FreeClassSet(set);
  return atom;
}

// Removes nodes that need no test in the network and returns the new head, which may be NULL. It
// also hands back the class set found on the node with userData; that node stays, as the end mark
// of the chain.
struct lhsParseNode *PruneChain(struct lhsParseNode *list, BITMAP_HN **classSet)
{
  struct lhsParseNode *head = list, *prev = NULL, *n = list;
  while (n != NULL) {
    struct lhsParseNode *next = n->right;
    bool remove = false;
    if (n->userData != NULL) {
      *classSet = (BITMAP_HN *) n->userData;
    } else if (n->multifieldSlot) {
      // An empty multifield restriction matches only an empty slot, so it becomes a plain node
      // with a zero-length test.
      if (n->bottom == NULL) {
        n->type = SINGLEFIELD_WILDCARD;
        n->multifieldSlot = FALSE;
        GenObjectZeroLengthTest(n);
      } else {
        // The length test goes on the first field before pruning. In the other order, that field
        // could be dropped as unconstrained and the length condition would have no node to sit on.
        GenObjectLengthTest(n->bottom);
        n->bottom = PruneChain(n->bottom, classSet);
        remove = (n->bottom == NULL);
      }
    } else if (IsSingle(n->type) && (n->networkTest == NULL)) {
      // A single field that has no test accepts whatever value is there. In a multifield slot, the
      // length test already ensures that enough fields exist.
      remove = true;
    } else if (IsMulti(n->type) && (n->multifieldsBefore == 0) && (n->multifieldsAfter == 0)) {
      // With no other multifield around it, this one takes whatever the single fields leave, so
      // there are no alternative spans to try. Without a test it goes; with one it is handled as
      // an ordinary node.
      if (n->networkTest == NULL) remove = true;
      else n->type = SINGLEFIELD_WILDCARD;
    }
    if (remove) {
      if (prev == NULL) head = next;
      else prev->right = next;
      n->right = NULL;
      ReturnLHSParseNodes(n);
    } else {
      prev = n;
    }
    n = next;
  }
  return head;
}

void FreePatternNode(OBJECT_PATTERN_NODE *n)
{
  if (n->networkTest != NULL) RemoveHashedExpression(n->networkTest);
  rtn_struct(objectPatternNode, n);
}

}  // namespace

extern "C" {

/* ------------------------------------------------------------- bitmaps */

unsigned BitmapMaxId(const void *bitmap)
{
  const BYTE *b = (const BYTE *) bitmap;
  return (unsigned) (b[0] | (b[1] << 8));
}

// Ids above the stored maximum count as absent, so sets of different sizes can be probed with the
// same id.
int BitmapTest(const void *bitmap, unsigned id)
{
  const BYTE *b = (const BYTE *) bitmap;
  if (id > BitmapMaxId(bitmap)) return FALSE;
  return (b[2 + id / 8] & (1 << (id % 8))) ? TRUE : FALSE;
}

// Unlike BitmapTest this makes no range check: id must not exceed the set's maximum, or the write
// lands outside the allocation.
void BitmapSet(void *bitmap, unsigned id)
{
  BYTE *b = (BYTE *) bitmap;
  b[2 + id / 8] |= (BYTE) (1 << (id % 8));
}

// The caller owns the result and gives it back through FreeClassSet or PackedAtom. A negative
// maximum is raised to 0, so even an empty set has one byte of bits.
void *MakeClassSet(int maxid, int fill)
{
  if (maxid < 0) maxid = 0;
  BYTE *b = (BYTE *) genalloc(BitmapBytes(maxid));
  memset(b, 0, BitmapBytes(maxid));
  b[0] = (BYTE) (maxid & 0xFF);
  b[1] = (BYTE) ((unsigned) maxid >> 8);
  FillClassSet(b, fill);
  return b;
}

// A non-zero fill sets the bits of eligible classes only, not every bit. The second loop bound
// keeps the lookup inside ClassIDMap when the set is larger than the map's used range.
void FillClassSet(void *set, int fill)
{
  unsigned maxid = BitmapMaxId(set);
  memset((BYTE *) set + 2, 0, maxid / 8 + 1);
  if (!fill) return;
  for (unsigned id = 0; (id <= maxid) && (id < MaxClassID); id++)
    if (Eligible(ClassIDMap[id])) BitmapSet(set, id);
}

// The size to free is worked out from the header, so a set's maximum id must not change after it
// is allocated.
void FreeClassSet(void *set) { genfree(set, BitmapBytes(BitmapMaxId(set))); }

int ClassSetIsEmpty(void *set)
{
  unsigned maxid = BitmapMaxId(set);
  for (unsigned i = 0; i <= maxid / 8; i++)
    if (((BYTE *) set)[2 + i] != 0) return FALSE;
  return TRUE;
}

int ClassSetsEqual(void *a, void *b)
{
  if (BitmapMaxId(a) != BitmapMaxId(b)) return FALSE;
  return memcmp(a, b, BitmapBytes(BitmapMaxId(a))) == 0;
}

// The result stays in a at its own size. Bytes that b does not have count as zero, so classes
// beyond the end of b are removed from a.
void IntersectClassSets(void *a, void *b)
{
  unsigned n = BitmapMaxId(b) / 8 + 1, na = BitmapMaxId(a) / 8 + 1;
  for (unsigned i = 0; i < na; i++) ((BYTE *) a)[2 + i] &= (i < n) ? ((BYTE *) b)[2 + i] : 0;
}

// Only the bytes both sets have are merged; a is never enlarged, so it must be at least as large
// as b if nothing is to be lost.
void UniteClassSets(void *a, void *b)
{
  unsigned n = BitmapMaxId(b) / 8 + 1, na = BitmapMaxId(a) / 8 + 1;
  for (unsigned i = 0; (i < n) && (i < na); i++) ((BYTE *) a)[2 + i] |= ((BYTE *) b)[2 + i];
}

// Shrinks a set to its highest member. With maximum 40 and members 3 and 9, top is 9 and two bytes
// of bits are copied. An empty set shrinks to maximum 0. The argument is freed when a copy is
// made, so callers must go on with the returned pointer.
void *TrimClassSet(void *set)
{
  unsigned maxid = BitmapMaxId(set), top = 0;
  // Testing before decrementing lets the unsigned counter reach id 0 and then stop without
  // wrapping round.
  for (unsigned id = maxid + 1; id-- > 0;) {
    if (BitmapTest(set, id)) {
      top = id;
      break;
    }
  }
  if (top >= maxid) return set;
  BYTE *copy = (BYTE *) MakeClassSet((int) top, FALSE);
  memcpy(copy + 2, (BYTE *) set + 2, top / 8 + 1);
  FreeClassSet(set);
  return copy;
}

int SlotSetsIntersect(const void *a, const void *b)
{
  unsigned m = BitmapMaxId(a);
  if (BitmapMaxId(b) < m) m = BitmapMaxId(b);
  for (unsigned i = 0; i <= m / 8; i++) {
    BYTE common = ((const BYTE *) a)[2 + i] & ((const BYTE *) b)[2 + i];
    // In the last byte only ids up to the smaller maximum count. For m = 10 the mask is (2 << 2) -
    // 1 = 7, which keeps ids 8, 9 and 10.
    if (i == m / 8) common &= (BYTE) ((2u << (m % 8)) - 1);
    if (common) return TRUE;
  }
  return FALSE;
}

/* -------------------------------------------------------------- parser */

int RecognizeObjectPattern(struct symbolHashNode *word)
{
  return strcmp(ValueToString(word), "object") == 0;
}

// Reads restrictions up to the closing parenthesis and returns them linked by right, with the atom
// of candidate classes on the first node's userData. On failure a message has been printed, the
// nodes and sets are freed and NULL is returned.
struct lhsParseNode *ParseObjectPattern(const char *readSource, struct token *theToken)
{
  void *clsset = MakeClassSet(MaxClassID - 1, TRUE);
  if (ClassSetIsEmpty(clsset)) {
    NoObjectsError();
    FreeClassSet(clsset);
    return NULL;
  }
  // clsset is the running answer, narrowed by each restriction in turn, while tmpset holds what
  // the current restriction allows. Keeping them apart lets the checks below tell an impossible
  // restriction from an impossible combination.
  void *tmpset = MakeClassSet(MaxClassID - 1, TRUE);
  IncrementIndentDepth(7);

  struct lhsParseNode *first = NULL, *last = NULL;
  bool error = false, firstToken = true;
  for (;;) {
    GetToken(readSource, theToken);
    if (firstToken && (theToken->type != RIGHT_PAREN)) {
      PPBackup();
      SavePPBuffer(" ");
      SavePPBuffer(theToken->printForm);
    }
    firstToken = false;
    if (theToken->type == RIGHT_PAREN) break;
    if (theToken->type != LEFT_PAREN) {
      SyntaxErrorMessage("object pattern");
      error = true;
      break;
    }
    GetToken(readSource, theToken);
    if (theToken->type != SYMBOL) {
      SyntaxErrorMessage("object pattern");
      error = true;
      break;
    }
    SYMBOL_HN *attr = (SYMBOL_HN *) theToken->value;
    bool duplicate = false;
    // Symbols are interned, so comparing addresses compares names. This works only because every
    // accepted node gets its slot filled in before it is linked.
    for (struct lhsParseNode *n = first; n != NULL; n = n->right)
      if (n->slot == attr) duplicate = true;
    if (duplicate) {
      Error(4, "Multiple restrictions on attribute ", ValueToString(attr), " not allowed.\n", true);
      error = true;
      break;
    }

    struct lhsParseNode *node;
    const char *what = NULL;
    if (attr == ISA_SYMBOL) {
      node = ReadIsaRestriction(readSource, theToken);
      if (node == NULL) {
        error = true;
        break;
      }
      if (!ResolveIsaAlternatives(tmpset, node)) {
        ReturnLHSParseNodes(node);
        error = true;
        break;
      }
      IntersectClassSets(clsset, tmpset);
      what = "is-a restriction in object pattern.\n";
    } else if (attr == NAME_SYMBOL) {
      node = ReadNameRestriction(readSource, theToken);
      if (node == NULL) {
        error = true;
        break;
      }
      // A name says nothing about the class, so tmpset is filled merely to pass the emptiness
      // check below.
      FillClassSet(tmpset, TRUE);
    } else {
      struct constraintRecord *c = NULL;
      bool multi = false, any = false;
      unsigned maxid = BitmapMaxId(clsset);
      // Candidates that lack the slot, or whose slot is not reactive, are dropped; the constraints
      // of the rest are united. Only restrictions already read have narrowed clsset, so a slot
      // written before the is-a restriction is parsed against the constraints of more classes than
      // one written after it.
      for (unsigned id = 0; id <= maxid; id++) {
        if (!BitmapTest(clsset, id)) continue;
        DEFCLASS *cls = ClassIDMap[id];
        int pos = FindInstanceTemplateSlot(cls, attr);
        SLOT_DESC *sd = (pos < 0) ? NULL : cls->instanceTemplate[pos];
        if ((sd == NULL) || !sd->reactive) {
          ((BYTE *) clsset)[2 + id / 8] &= (BYTE) ~(1 << (id % 8));
          continue;
        }
        struct constraintRecord *u = UnionConstraints(c, sd->constraint);
        if (c != NULL) RemoveConstraint(c);
        c = u;
        if (sd->multiple) multi = true;
        any = true;
      }
      if (any) {
        FillClassSet(tmpset, TRUE);
        node = ReadSlotRestriction(readSource, theToken, attr, c, multi);
        if (node == NULL) {
          error = true;
          break;
        }
      } else {
        // No candidate has the slot. The restriction text is not read; a placeholder node carries
        // the name to the shared error path, which reports and frees it.
        FillClassSet(tmpset, FALSE);
        node = GetLHSParseNode();
        node->type = SINGLEFIELD_WILDCARD;
        node->slot = attr;
      }
      what = NULL;
    }
    if (node->slot == NULL) node->slot = attr;

    // tmpset is tested before clsset because an unknown slot empties both, and this message is the
    // one that names the slot.
    if (ClassSetIsEmpty(tmpset)) {
      if (what == NULL)
        Error(2, "No objects of existing classes can satisfy ", ValueToString(attr),
              " restriction in object pattern.\n", false);
      else
        Error(2, "No objects of existing classes can satisfy ", what, NULL, false);
      ReturnLHSParseNodes(node);
      error = true;
      break;
    }
    if (ClassSetIsEmpty(clsset)) {
      NoObjectsError();
      ReturnLHSParseNodes(node);
      error = true;
      break;
    }
    if (last == NULL) first = node;
    else last->right = node;
    last = node;
    PPCRAndIndent();
  }

  if (!error) {
    // An empty "(object)" still needs a node to carry the class set, so it gets an is-a wildcard
    // that tests nothing.
    if (first == NULL) {
      first = GetLHSParseNode();
      first->type = SINGLEFIELD_WILDCARD;
      first->slot = ISA_SYMBOL;
      first->slotNumber = ISA_ID;
      first->index = 1;
    } else {
      // Takes back the closing parenthesis and the line break written after the last restriction,
      // so that the parenthesis prints directly behind it.
      PPBackup();
      PPBackup();
      SavePPBuffer(")");
    }
    first->userData = PackedAtom(clsset);
    clsset = NULL;
  } else {
    ReturnLHSParseNodes(first);
    first = NULL;
    FreeClassSet(clsset);
  }
  FreeClassSet(tmpset);
  DecrementIndentDepth(7);
  return first;
}

// Completes the pattern after its variables and constraints have been analysed. Returns TRUE on an
// error, already reported unless the network overflow flag was set before, and FALSE otherwise.
int FinishObjectPattern(struct lhsParseNode *thePattern)
{
  struct lhsParseNode *first = thePattern->right, *last = first;
  while (last->right != NULL) last = last->right;
  struct lhsParseNode *fin = GetLHSParseNode();
  fin->type = SINGLEFIELD_WILDCARD;
  fin->slot = ISA_SYMBOL;
  fin->slotNumber = ISA_ID;
  fin->index = 1;
  fin->pattern = thePattern->pattern;
  fin->patternType = thePattern->patternType;
  // The class set moves from the first restriction to a node at the end. AddObjectPatternToNetwork
  // stops at the first node with userData, so leaving it in front would hide every restriction.
  fin->userData = first->userData;
  first->userData = NULL;
  last->right = fin;

  /* Field positions and counts live in bytes of the network nodes. */
  for (struct lhsParseNode *n = first; n != fin; n = n->right) {
    struct lhsParseNode *fields = n->multifieldSlot ? n->bottom : n;
    for (struct lhsParseNode *f = fields; f != NULL; f = n->multifieldSlot ? f->right : NULL) {
      if ((f->index > OBJ_MAX_BYTE) || (f->singlefieldsAfter > OBJ_MAX_BYTE) ||
          (f->slotNumber > OBJ_MAX_SLOT_ID)) {
        // The flag is also the record that a message was given, so further oversized patterns fail
        // without repeating it.
        if (!FactNetworkOverflow) {
          PrintErrorMessage("OBJRTGEN", 1, TRUE, "The %s of an object pattern exceeds the limit of %ld.\n",
                            (f->slotNumber > OBJ_MAX_SLOT_ID) ? "slot-name id" : "field index", (long) ((f->slotNumber > OBJ_MAX_SLOT_ID) ? OBJ_MAX_SLOT_ID : OBJ_MAX_BYTE));
        }
        FactNetworkOverflow = TRUE;
        return TRUE;
      }
    }
  }

  if (!GetStaticConstraintChecking()) return FALSE;

  struct lhsParseNode *isaNode = NULL;
  for (struct lhsParseNode *n = first; n != fin; n = n->right)
    if (n->slotNumber == ISA_ID) isaNode = n;
  // From here on, classes are struck out if their slot constraints can never agree with the
  // pattern. The work is done on a copy because other patterns may share the atom.
  void *set = CopySet(ValueToBitMap(fin->userData));
  bool dropped = false;
  unsigned maxid = BitmapMaxId(set);
  if ((isaNode != NULL) && (isaNode->constraints != NULL) && (isaNode->constraints->restrictionList != NULL)) {
    void *named = MakeClassSet((int) maxid, FALSE);
    for (struct expr *r = isaNode->constraints->restrictionList; r != NULL; r = r->nextArg) {
      if (r->type != SYMBOL) continue;
      DEFCLASS *cls = LookupDefclassInScope(ValueToString(r->value));
      if ((cls != NULL) && (cls->id <= maxid)) BitmapSet(named, cls->id);
    }
    for (unsigned id = 0; id <= maxid; id++) {
      // Only classes named in the list itself stay; their subclasses are not added.
      if (BitmapTest(set, id) && !BitmapTest(named, id)) {
        ((BYTE *) set)[2 + id / 8] &= (BYTE) ~(1 << (id % 8));
        dropped = true;
      }
    }
    FreeClassSet(named);
  }
  for (struct lhsParseNode *n = first; n != fin; n = n->right) {
    if ((n->slotNumber == ISA_ID) || (n->slotNumber == NAME_ID) || (n->slotNumber < 0)) continue;
    for (unsigned id = 0; id <= maxid; id++) {
      if (!BitmapTest(set, id)) continue;
      DEFCLASS *cls = ClassIDMap[id];
      int pos = FindInstanceTemplateSlot(cls, n->slot);
      if (pos < 0) continue;
      struct constraintRecord *slotC = cls->instanceTemplate[pos]->constraint;
      bool unmatchable = false;
      if (!n->multifieldSlot) {
        struct constraintRecord *x = IntersectConstraints(n->constraints, slotC);
        unmatchable = UnmatchableConstraint(x);
        RemoveConstraint(x);
      } else {
        for (struct lhsParseNode *f = n->bottom; (f != NULL) && !unmatchable; f = f->right) {
          struct constraintRecord *fc = f->constraints;
          if (IsMulti(f->type) && (fc != NULL) && (fc->multifield != NULL)) fc = fc->multifield;
          // One field of a multifield pattern says nothing about how many values the slot holds,
          // so the cardinality limits must not make it look unmatchable. They are opened to the
          // full range in a copy, leaving the class's own record unchanged. For a slot limited to
          // 2 to 4 values, a lone field is then compared by type and value only.
          struct constraintRecord *loose = CopyConstraintRecord(slotC);
          if (loose != NULL) {
            ReturnExpression(loose->minFields);
            ReturnExpression(loose->maxFields);
            loose->minFields = GenConstant(SYMBOL, NegativeInfinity);
            loose->maxFields = GenConstant(SYMBOL, PositiveInfinity);
            loose->multifieldsAllowed = TRUE;
          }
          struct constraintRecord *x = IntersectConstraints(fc, loose);
          unmatchable = UnmatchableConstraint(x);
          RemoveConstraint(x);
          RemoveConstraint(loose);
        }
      }
      if (unmatchable) {
        ((BYTE *) set)[2 + id / 8] &= (BYTE) ~(1 << (id % 8));
        dropped = true;
      }
    }
  }
  if (!dropped) {
    FreeClassSet(set);
    return FALSE;
  }
  if (ClassSetIsEmpty(set)) {
    FreeClassSet(set);
    PrintErrorMessage("OBJRTBLD", 3, TRUE, "No objects of existing classes can satisfy pattern #%ld.\n",
                      (long) thePattern->pattern);
    return TRUE;
  }
  // The new atom is made before the old one is released, and PackedAtom frees the working set.
  void *old = fin->userData;
  fin->userData = PackedAtom(set);
  ReleaseClassSetAtom(old);
  return FALSE;
}

// Builds a pattern for the one instance named by INITIAL_OBJECT_SYMBOL, limited to the class
// INITIAL-OBJECT itself. If that class is not found the set is empty, so the pattern admits no
// class.
struct lhsParseNode *MakeInitialObjectPattern(void)
{
  struct lhsParseNode *n = GetLHSParseNode();
  n->type = SINGLEFIELD_WILDCARD;
  n->index = 1;
  n->slot = NAME_SYMBOL;
  n->slotNumber = NAME_ID;
  n->bottom = GetLHSParseNode();
  n->bottom->type = INSTANCE_NAME;
  n->bottom->value = INITIAL_OBJECT_SYMBOL;
  DEFCLASS *cls = LookupDefclassInScope("INITIAL-OBJECT");
  void *set = MakeClassSet((cls != NULL) ? (int) cls->id : 0, FALSE);
  if (cls != NULL) BitmapSet(set, cls->id);
  n->userData = PackedAtom(set);
  return n;
}

// Parses the actions inside an object-pattern-match-delay call into one group, which becomes the
// call's argument list. On failure callNode is freed as well, so the caller must not use it after
// a NULL result.
struct expr *ReadMatchDelayActions(struct expr *callNode, const char *readSource)
{
  struct token tok;
  IncrementIndentDepth(3);
  PPCRAndIndent();
  struct expr *group = GroupActions(readSource, &tok, TRUE, NULL);
  DecrementIndentDepth(3);
  if (group == NULL) {
    ReturnExpression(callNode);
    return NULL;
  }
  if (tok.type != RIGHT_PAREN) {
    SyntaxErrorMessage("object-pattern-match-delay");
    ReturnExpression(group);
    ReturnExpression(callNode);
    return NULL;
  }
  PPBackup();
  PPBackup();
  SavePPBuffer(tok.printForm);
  callNode->argList = group;
  return callNode;
}

/* ------------------------------------------------------------- network */

void *ShareClassSetAtom(void *atom)
{
  if (atom != NULL) IncrementBitMapCount(atom);
  return atom;
}

void ReleaseClassSetAtom(void *atom)
{
  if (atom != NULL) DecrementBitMapCount(atom);
}

// Called with 1 when an alpha node is made and with -1 when it is dropped, so each candidate class
// stays busy while the node refers to it. The two calls must use the same set to balance. During a
// clear the counts are left alone.
void AdjustClassSetBusy(BITMAP_HN *classSet, int delta)
{
  if (ClearInProgress || (classSet == NULL)) return;
  const void *set = ValueToBitMap(classSet);
  unsigned maxid = BitmapMaxId(set);
  for (unsigned id = 0; (id <= maxid) && (id < MaxClassID); id++)
    if (BitmapTest(set, id) && (ClassIDMap[id] != NULL)) ClassIDMap[id]->busy += delta;
}

// Threads a finished pattern through the network, reusing equal nodes from the top down and
// creating the rest, then finds or makes the alpha node at its end. Rules with identical patterns
// get the same header back.
struct patternNodeHeader *AddObjectPatternToNetwork(struct lhsParseNode *thePattern)
{
  // The slot ids are collected before pruning, which may remove an unconstrained slot from the
  // chain although the pattern still mentions it.
  BITMAP_HN *slotSet = MakeSlotSet(thePattern->right);
  BITMAP_HN *classSet = NULL;
  thePattern->right = PruneChain(thePattern->right, &classSet);

  OBJECT_PATTERN_NODE *level = ObjectNetworkRoot, *lastNode = NULL;
  for (struct lhsParseNode *r = thePattern->right; (r != NULL) && (r->userData == NULL); r = r->right) {
    struct lhsParseNode *e = r->multifieldSlot ? r->bottom : r;
    for (; e != NULL; e = r->multifieldSlot ? e->right : NULL) {
      bool endSlot = IsMulti(e->type) && r->multifieldSlot && (e->right == NULL) && e->withinMultifieldSlot;
      OBJECT_PATTERN_NODE *group;
      OBJECT_PATTERN_NODE *n = FindSharedPatternNode(level, e, endSlot, &group);
      // A new node has no children, so level becomes NULL and all later tests of this pattern get
      // new nodes beneath it.
      if (n == NULL) n = MakeObjectPatternNode(e, group, lastNode, endSlot);
      lastNode = n;
      level = n->nextLevel;
    }
  }
  // Pruning left no tests, so only the class matters. Such patterns share one top-level node
  // without a test, and their alpha nodes tell them apart by class set.
  if (lastNode == NULL) {
    struct lhsParseNode bare;
    memset(&bare, 0, sizeof(bare));
    bare.type = SINGLEFIELD_WILDCARD;
    bare.slotNumber = ISA_ID;
    bare.index = 1;
    OBJECT_PATTERN_NODE *group;
    lastNode = FindSharedPatternNode(ObjectNetworkRoot, &bare, false, &group);
    if (lastNode == NULL) lastNode = MakeObjectPatternNode(&bare, group, NULL, false);
  }

  // Both bitmaps are hashed atoms, so equal addresses mean equal sets. Patterns with the same
  // tests but different classes or slots get separate alpha nodes under one pattern node.
  for (OBJECT_ALPHA_NODE *a = lastNode->alphaNode; a != NULL; a = a->nxtInGroup)
    if ((a->classbmp == classSet) && (a->slotbmp == slotSet)) return &a->header;

  OBJECT_ALPHA_NODE *a = get_struct(objectAlphaNode);
  memset(a, 0, sizeof(*a));
  InitializePatternHeader(&a->header);
  a->classbmp = classSet;
  a->slotbmp = slotSet;
  IncrementBitMapCount(classSet);
  if (slotSet != NULL) IncrementBitMapCount(slotSet);
  AdjustClassSetBusy(classSet, 1);
  a->patternNode = lastNode;
  a->nxtInGroup = lastNode->alphaNode;
  lastNode->alphaNode = a;
  a->nxtTerminal = ObjectAlphaNodeList;
  ObjectAlphaNodeList = a;
  return &a->header;
}

// Unlinks and frees the alpha node, then removes the pattern nodes that served no other pattern,
// working upwards.
void DropObjectPatternFromNetwork(struct patternNodeHeader *theHeader)
{
  OBJECT_ALPHA_NODE *a = (OBJECT_ALPHA_NODE *) theHeader;
  // Instances keep links to the alpha nodes they matched. These go first, for deleted instances
  // awaiting collection as well, or they would point at freed memory.
  for (INSTANCE_RECORD *ins = InstanceList; ins != NULL; ins = ins->nxtList)
    RemoveAlphaLinksOfInstance(ins, theHeader);
  for (IGARBAGE *g = InstanceGarbageList; g != NULL; g = g->next) RemoveAlphaLinksOfInstance(g->ins, theHeader);

  AdjustClassSetBusy(a->classbmp, -1);
  DecrementBitMapCount(a->classbmp);
  if (a->slotbmp != NULL) DecrementBitMapCount(a->slotbmp);
  if (ObjectAlphaNodeList == a) {
    ObjectAlphaNodeList = a->nxtTerminal;
  } else {
    OBJECT_ALPHA_NODE *p = ObjectAlphaNodeList;
    while ((p != NULL) && (p->nxtTerminal != a)) p = p->nxtTerminal;
    if (p != NULL) p->nxtTerminal = a->nxtTerminal;
  }
  OBJECT_PATTERN_NODE *pn = a->patternNode;
  if (pn->alphaNode == a) {
    pn->alphaNode = a->nxtInGroup;
  } else {
    OBJECT_ALPHA_NODE *p = pn->alphaNode;
    while ((p != NULL) && (p->nxtInGroup != a)) p = p->nxtInGroup;
    if (p != NULL) p->nxtInGroup = a->nxtInGroup;
  }
  rtn_struct(objectAlphaNode, a);
  // Another pattern still ends at this node or passes through it, so the path stays.
  if ((pn->alphaNode != NULL) || (pn->nextLevel != NULL)) return;

  while (pn != NULL) {
    OBJECT_PATTERN_NODE *upper = pn->lastLevel;
    // With a sibling left, the parent still has a child, so unlinking this node ends the climb. If
    // it was the first in its level, the parent or the root must point to the next one.
    if ((pn->leftNode != NULL) || (pn->rightNode != NULL)) {
      if (pn->leftNode != NULL) pn->leftNode->rightNode = pn->rightNode;
      else if (upper != NULL) upper->nextLevel = pn->rightNode;
      else ObjectNetworkRoot = pn->rightNode;
      if (pn->rightNode != NULL) pn->rightNode->leftNode = pn->leftNode;
      FreePatternNode(pn);
      return;
    }
    if (upper != NULL) upper->nextLevel = NULL;
    else ObjectNetworkRoot = NULL;
    FreePatternNode(pn);
    // The parent has just lost its only child. It is kept if a pattern ends there; otherwise it is
    // removed in turn. For a path A, B, C where a shorter pattern ends at A, dropping the long one
    // frees C and B and leaves A.
    if ((upper == NULL) || (upper->alphaNode != NULL)) return;
    pn = upper;
  }
}

// Can only clear the flag: a header whose flag is already off is left alone, even when value is
// non-zero.
void SetObjectPatternInitializeFlag(struct patternNodeHeader *theHeader, int value)
{
  if (theHeader->initialize) theHeader->initialize = value ? 1 : 0;
}

// Runs the existing instances through the network as if they had just been created, so that newly
// added rules see them. Instances of non-reactive classes are skipped.
void MatchAllInstancesForNewRules(void)
{
  for (INSTANCE_RECORD *ins = InstanceList; ins != NULL; ins = ins->nxtList)
    if (ins->cls->reactive) ObjectNetworkAction(OBJECT_ASSERT, ins, -1);
}

OBJECT_PATTERN_NODE *ObjectNetworkPointer(void) { return ObjectNetworkRoot; }
void SetObjectNetworkPointer(OBJECT_PATTERN_NODE *node) { ObjectNetworkRoot = node; }
OBJECT_ALPHA_NODE *ObjectNetworkTerminalPointer(void) { return ObjectAlphaNodeList; }
void SetObjectNetworkTerminalPointer(OBJECT_ALPHA_NODE *node) { ObjectAlphaNodeList = node; }

// Registers the pattern kind and its callbacks, which are matched by position, so their order must
// follow AddPatternParser. The word "object" must not have been reserved before; that is treated
// as a system fault.
void SetupObjectPatternStuff(void)
{
  if (ReservedPatternSymbol("object", NULL)) {
    VORLASystemFault("OBJRTBLD", 1, 5);
  }
  AddReservedPatternSymbol("object", NULL);
  AddPatternParser("objects", 20, &InstanceInfo, RecognizeObjectPattern, ParseObjectPattern,
                   FinishObjectPattern, AddObjectPatternToNetwork, DropObjectPatternFromNetwork, NULL,
                   ReplaceGetJNObjectValue, GenGetJNObjectValue, ObjectJNVariableComparison,
                   GenObjectPNConstantCompare, ReplaceGetPNObjectValue, GenGetPNObjectValue,
                   ObjectPNVariableComparison, ReleaseClassSetAtom, ShareClassSetAtom,
                   SetObjectPatternInitializeFlag, MatchAllInstancesForNewRules,
                   MakeInitialObjectPattern, ObjectPatternNodeReference);
  ObjectPatternsCompilerSetup();
  SetupObjectPatternsBload();
  DefineFunction2("object-pattern-match-delay", 'u', PTIF ObjectMatchDelay, "ObjectMatchDelay", NULL);
  AddFunctionParser("object-pattern-match-delay", ReadMatchDelayActions);
  FuncSeqOvlFlags("object-pattern-match-delay", FALSE, FALSE);
  InstallObjectPrimitives();
}

}  // extern "C"
