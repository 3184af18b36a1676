/*
 * inherpsr.cpp: parses the is-a list of a defclass into the direct
 * superclasses and orders the class with all its ancestors into the class
 * precedence list: a topological sort in which a class comes before its own
 * superclasses and the superclasses of any class keep the order of its is-a
 * list. Ties go to the earliest candidate at or after the scan position,
 * the scan going round the candidate list; a contradictory order is reported
 * with the partial list and one loop.
 */
#include "inherpsr.h"

#include "classcom.h"
#include "evaluatn.h"
#include "classfun.h"
#include "classpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"

namespace {

struct successor;

// One candidate class in the precedence graph, chained through next in candidate order. During the
// sort, pre counts the recorded constraints whose earlier class is still unplaced, so a node may
// be placed once pre is zero. PrintCycle reuses pre as a mark and the front of suc as a back link,
// so afterwards the graph is fit only for freeing.
struct partialOrder {
  DEFCLASS *cls;
  long pre;
  struct successor *suc;
  struct partialOrder *next;
};
typedef struct partialOrder PARTIAL_ORDER;

// A constraint link, owned by the node whose class must come first; po merely refers to the later
// node, which the candidate list owns.
struct successor {
  PARTIAL_ORDER *po;
  struct successor *next;
};
typedef struct successor SUCCESSOR;

// *bottom is read only when *top is not NULL, so callers start an empty list with both set to
// NULL.
void AppendLink(CLASS_LINK **top, CLASS_LINK **bottom, DEFCLASS *cls)
{
  CLASS_LINK *link = get_struct(classLink);
  link->cls = cls;
  link->next = NULL;
  if (*top == NULL) {
    *top = link;
  } else {
    (*bottom)->next = link;
  }
  *bottom = link;
}

void SuperclassError(int id, const char *text)
{
  PrintErrorMessage("INHERPSR", id, FALSE, "%s", text);
}

PARTIAL_ORDER *NewNode(DEFCLASS *cls)
{
  PARTIAL_ORDER *node = get_struct(partialOrder);
  node->cls = cls;
  node->pre = 0;
  node->suc = NULL;
  node->next = NULL;
  return node;
}

PARTIAL_ORDER *FindNode(PARTIAL_ORDER *head, DEFCLASS *cls)
{
  for (; head != NULL; head = head->next) {
    if (head->cls == cls) return head;
  }
  return NULL;
}

int InCandidateList(PARTIAL_ORDER *head, DEFCLASS *cls) { return FindNode(head, cls) != NULL; }

// Depth first, left to right, each class once.
void AddCandidates(PARTIAL_ORDER **head, PARTIAL_ORDER **tail, CLASS_LINK_LIST *supers)
{
  for (unsigned i = 0; i < supers->count; i++) {
    DEFCLASS *cls = supers->classes[i];
    if (InCandidateList(*head, cls)) continue;
    PARTIAL_ORDER *node = NewNode(cls);
    if (*head == NULL) {
      *head = node;
    } else {
      (*tail)->next = node;
    }
    *tail = node;
    // Recursion shares the same head and tail, so ancestors follow their class directly. With
    // supers (A B), where A and B both inherit from C, the candidates become A, C, B; this order
    // settles ties, while the recorded constraints still put B before C.
    AddCandidates(head, tail, &cls->superclasses);
  }
}

// Both classes must already be candidates, since the lookups are used unchecked. The same pair may
// be recorded twice, for instance when B is a superclass of A and also follows A in an is-a list:
// pre rises to 2 and two links exist, so placing A brings it back to 0.
void RecordPartialOrder(PARTIAL_ORDER *head, DEFCLASS *before, DEFCLASS *after)
{
  PARTIAL_ORDER *first = FindNode(head, before);
  PARTIAL_ORDER *second = FindNode(head, after);
  SUCCESSOR *link = get_struct(successor);
  link->po = second;
  link->next = first->suc;
  first->suc = link;
  second->pre++;
}

void FreeSuccessors(SUCCESSOR *link)
{
  while (link != NULL) {
    SUCCESSOR *next = link->next;
    rtn_struct(successor, link);
    link = next;
  }
}

// Serves the failure path; in a successful sort each node is freed as soon as it is placed.
void FreeNodes(PARTIAL_ORDER *head)
{
  while (head != NULL) {
    PARTIAL_ORDER *next = head->next;
    FreeSuccessors(head->suc);
    rtn_struct(partialOrder, head);
    head = next;
  }
}

// The loop report: every remaining node gets one back link to a node that
// must precede it; following back links from the head must meet a loop.
void PrintCycle(PARTIAL_ORDER *head)
{
  for (PARTIAL_ORDER *node = head; node != NULL; node = node->next) node->pre = 0;
  for (PARTIAL_ORDER *node = head; node != NULL; node = node->next) {
    SUCCESSOR *links = node->suc;
    // A nonzero pre means that a back link already sits at the front of suc; it is skipped so that
    // only the forward constraints are followed.
    if (node->pre != 0) links = (links != NULL) ? links->next : NULL;
    for (SUCCESSOR *link = links; link != NULL; link = link->next) {
      PARTIAL_ORDER *succ = link->po;
      if (succ->pre != 0) continue;
      SUCCESSOR *back = get_struct(successor);
      back->po = node;
      back->next = succ->suc;
      succ->suc = back;
      succ->pre = 1;
    }
  }
  for (PARTIAL_ORDER *node = head; node != NULL; node = node->next) node->pre = 0;
  PARTIAL_ORDER *node = head;
  // The first walk marks nodes until it meets a marked one. That node lies on the loop, whereas
  // the head may only lead into it.
  while ((node->pre == 0) && (node->suc != NULL)) {
    node->pre = 1;
    node = node->suc->po;
  }
  PrintVORLA(WERROR, "Precedence loop in superclasses:");
  // The second walk clears the marks as it prints and so stops on the node it began with, which is
  // printed again to close the loop. If A must precede B and B must precede A, the output is A B
  // A.
  while ((node->pre == 1) && (node->suc != NULL)) {
    PrintVORLA(WERROR, " ");
    PrintClassName(WERROR, node->cls, FALSE);
    node->pre = 0;
    node = node->suc->po;
  }
  PrintVORLA(WERROR, " ");
  PrintClassName(WERROR, node->cls, TRUE);
}

}  // namespace

extern "C" {

// Takes over the links and frees them once their classes are copied, so lptop must not be used
// afterwards. The header plinks stays the caller's; an empty chain gives count 0 and a NULL array.
void PackClassLinks(CLASS_LINK_LIST *plinks, CLASS_LINK *lptop)
{
  unsigned count = 0;
  for (CLASS_LINK *link = lptop; link != NULL; link = link->next) count++;
  plinks->count = (unsigned short) count;
  plinks->classes = (count == 0) ? NULL : (DEFCLASS **) genalloc(sizeof(DEFCLASS *) * count);
  unsigned i = 0;
  for (CLASS_LINK *link = lptop; link != NULL; link = link->next) plinks->classes[i++] = link->cls;
  DeleteClassLinks(lptop);
}

// Expects the opening parenthesis to be in ObjectParseToken already and stops on the closing one.
// The caller owns the returned list; each error path frees the links gathered so far and returns
// NULL.
CLASS_LINK_LIST *ParseSuperclasses(const char *readSource, SYMBOL_HN *newClassName)
{
  if (GetType(ObjectParseToken) != LEFT_PAREN) {
    SyntaxErrorMessage("defclass inheritance");
    return NULL;
  }
  GetToken(readSource, &ObjectParseToken);
  if ((GetType(ObjectParseToken) != SYMBOL) || (ObjectParseToken.value != (void *) ISA_SYMBOL)) {
    SyntaxErrorMessage("defclass inheritance");
    return NULL;
  }
  CLASS_LINK *top = NULL;
  CLASS_LINK *bottom = NULL;
  SavePPBuffer(" ");
  GetToken(readSource, &ObjectParseToken);
  while (GetType(ObjectParseToken) != RIGHT_PAREN) {
    if (GetType(ObjectParseToken) != SYMBOL) {
      SyntaxErrorMessage("defclass");
      DeleteClassLinks(top);
      return NULL;
    }
    const char *name = ValueToString(ObjectParseToken.value);
    if (FindModuleSeparator(name) != 0) {
      IllegalModuleSpecifierMessage();
      DeleteClassLinks(top);
      return NULL;
    }
    // Symbols are compared by address here, as equal names share one symbol table entry.
    if (ObjectParseToken.value == (void *) newClassName) {
      SuperclassError(1, "A class may not have itself as a superclass.\n");
      DeleteClassLinks(top);
      return NULL;
    }
    int duplicate = FALSE;
    for (CLASS_LINK *link = top; link != NULL; link = link->next) {
      if (link->cls->header.name == (SYMBOL_HN *) ObjectParseToken.value) duplicate = TRUE;
    }
    if (duplicate) {
      SuperclassError(2, "A class may inherit from a superclass only once.\n");
      DeleteClassLinks(top);
      return NULL;
    }
    DEFCLASS *sclass = LookupDefclassInScope(name);
    if (sclass == NULL) {
      SuperclassError(3, "A class must be defined after all its superclasses.\n");
      DeleteClassLinks(top);
      return NULL;
    }
    // Refuses the two instance primitives and the first direct superclass of the instance name
    // class, which is reached through that class because no type code is used for it here.
    DEFCLASS *instanceName = PrimitiveClassMap[INSTANCE_NAME];
    if ((sclass == instanceName) || (sclass == PrimitiveClassMap[INSTANCE_ADDRESS]) ||
        (sclass == instanceName->superclasses.classes[0])) {
      PrintErrorMessage("INHERPSR", 6, FALSE, "A user-defined class cannot be a subclass of %s.\n",
                        ValueToString(sclass->header.name));
      DeleteClassLinks(top);
      return NULL;
    }
    AppendLink(&top, &bottom, sclass);
    SavePPBuffer(" ");
    GetToken(readSource, &ObjectParseToken);
  }
  if (top == NULL) {
    SuperclassError(4, "Must have at least one superclass.\n");
    return NULL;
  }
  // A space was saved before the closing parenthesis was read. Both are backed out and the
  // parenthesis is put back, so "A B )" is kept as "A B)".
  PPBackup();
  PPBackup();
  SavePPBuffer(")");
  CLASS_LINK_LIST *plinks = get_struct(classLinkList);
  PackClassLinks(plinks, top);
  return plinks;
}

// Builds the candidate list and its constraints, then repeatedly places a node with no unplaced
// predecessor. Pass NULL for cls when the class does not exist yet. The caller owns the result,
// whose entry 0 is NULL in either case, with the ancestors from entry 1 on; NULL is returned if
// the constraints contradict each other.
CLASS_LINK_LIST *FindPrecedenceList(DEFCLASS *cls, CLASS_LINK_LIST *supers)
{
  PARTIAL_ORDER *head = NULL;
  PARTIAL_ORDER *tail = NULL;
  AddCandidates(&head, &tail, supers);
  if (cls != NULL) {
    PARTIAL_ORDER *node = NewNode(cls);
    node->next = head;
    head = node;
  }

  if (cls != NULL) {
    for (unsigned i = 0; i < supers->count; i++) RecordPartialOrder(head, cls, supers->classes[i]);
  }
  for (PARTIAL_ORDER *node = (cls != NULL) ? head->next : head; node != NULL; node = node->next) {
    CLASS_LINK_LIST *direct = &node->cls->superclasses;
    for (unsigned i = 0; i < direct->count; i++) RecordPartialOrder(head, node->cls, direct->classes[i]);
    // Each pair is recorded, not just neighbours: a list (A B C) gives A before B, A before C and
    // B before C.
    for (unsigned i = 0; i + 1 < direct->count; i++) {
      for (unsigned j = i + 1; j < direct->count; j++) {
        RecordPartialOrder(head, direct->classes[i], direct->classes[j]);
      }
    }
  }
  for (unsigned i = 0; i + 1 < supers->count; i++) {
    for (unsigned j = i + 1; j < supers->count; j++) {
      RecordPartialOrder(head, supers->classes[i], supers->classes[j]);
    }
  }

  // The scan goes round the candidate list: after a placement it goes on
  // with the next node, and it ends once every remaining node has been
  // looked at since the last placement. An empty stop mark and the end of
  // the list are both none.
  CLASS_LINK *top = NULL;
  CLASS_LINK *bottom = NULL;
  PARTIAL_ORDER *stop = NULL;
  PARTIAL_ORDER *previous = NULL;
  PARTIAL_ORDER *cursor = head;
  while ((head != NULL) && (cursor != stop)) {
    if (cursor == NULL) {
      cursor = head;
      previous = NULL;
      // The old stop is the node just before the last placement and has not been looked at since,
      // so the end moves one node further. For candidates A, C, B with C last, A is placed, C is
      // passed over, B is placed, and the wrap then reaches C, giving A B C.
      stop = stop->next;
    }
    if (cursor->pre != 0) {
      previous = cursor;
      cursor = cursor->next;
      continue;
    }
    AppendLink(&top, &bottom, cursor->cls);
    // Must run before the links are freed; it is what lets later nodes reach zero.
    for (SUCCESSOR *link = cursor->suc; link != NULL; link = link->next) link->po->pre--;
    FreeSuccessors(cursor->suc);
    PARTIAL_ORDER *following = cursor->next;
    if (previous == NULL) {
      head = following;
    } else {
      previous->next = following;
    }
    rtn_struct(partialOrder, cursor);
    stop = previous;
    cursor = following;
  }

  if (head != NULL) {
    PrintErrorMessage("INHERPSR", 5, FALSE, "Partial precedence list formed:");
    for (CLASS_LINK *link = top; link != NULL; link = link->next) {
      PrintVORLA(WERROR, " ");
      PrintClassName(WERROR, link->cls, FALSE);
    }
    PrintVORLA(WERROR, "\n");
    DeleteClassLinks(top);
    PrintCycle(head);
    FreeNodes(head);
    return NULL;
  }

  // An existing class was placed first and its entry is simply cleared below; for a new class an
  // extra link is put in front, so that both cases have the same layout.
  if (cls == NULL) {
    CLASS_LINK *self = get_struct(classLink);
    self->next = top;
    top = self;
  }
  top->cls = NULL;
  CLASS_LINK_LIST *plinks = get_struct(classLinkList);
  PackClassLinks(plinks, top);
  return plinks;
}

}  // extern "C"

