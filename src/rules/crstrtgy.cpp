/*
 * crstrtgy.cpp: the seven conflict-resolution strategies. An agenda is kept
 * in firing order: each new activation is inserted where the current
 * strategy puts it, after comparing salience, and a change of strategy
 * re-places every activation of every module.
 *
 * Beside each agenda's list this unit keeps a placement index: a splay tree
 * over the same activations, ordered by the very comparison the list walk
 * makes (salience, then the strategy's key, then time tags), so that placing
 * and removing take logarithmic time. The strategies' comparison is a total
 * order, so the neighbours the tree finds are the ones the walk would stop
 * between. An index is trusted only while its list is sorted by the current
 * keys: moving an activation to the top, changing a salience in place or
 * changing the time tag of a matched instance under lex or mea drops it, and
 * the agenda is walked until it is re-sorted or runs empty.
 */
#include "crstrtgy.h"

#include <limits.h>
#include <stddef.h>
#include <string.h>

#include <unordered_map>

#include "agenda.h"
#include "argacces.h"
#include "factmngr.h"
#include "memory.h"
#include "network.h"
#include "reteutil.h"
#include "ruledef.h"
#include "symbol.h"

namespace {

int Strategy = DEPTH_STRATEGY;

const char *const StrategyNames[] = {"depth", "breadth", "lex", "mea",
                                     "complexity", "simplicity", "random"};

const char *StrategyName(int code)
{
  if ((code < 0) || (code > RANDOM_STRATEGY)) return "unknown";
  return StrategyNames[code];
}

enum Order { P_FIRST, A_FIRST, TIE };

struct patternEntity *BindEntity(struct partialMatch *pm, unsigned i)
{
  struct alphaMatch *am = pm->binds[i].gm.theMatch;
  if (am == NULL) return NULL;
  return am->matchingItem;
}

/* The time tags of an activation's basis in the order the lex and mea
   strategies compare them. A fact's time tag is fixed once it is asserted,
   so it is kept in the key; an instance's changes when the instance does,
   so the key holds LIVE_TAG and the instance, which is read at each
   comparison. A match without an entity compares below every time tag. */
constexpr long NO_ENTITY = LONG_MIN;
constexpr long LIVE_TAG = LONG_MIN + 1;

}  // namespace

/* count tags; when live is set (some tag is LIVE_TAG), count entities
   follow them, the one of each LIVE_TAG read at every comparison. */
struct lexKey {
  unsigned count;
  unsigned live;
  long tags[1];
};

namespace {

size_t LexKeySize(size_t count, bool live)
{
  if (count == 0) count = 1;
  return offsetof(struct lexKey, tags) + count * (live ? sizeof(long) + sizeof(struct patternEntity *) : sizeof(long));
}

/* The room kept after an activation's record for its key. */
inline struct lexKey *InlineKey(struct activation *act) { return (struct lexKey *) (act + 1); }

inline struct patternEntity **LexEntities(struct lexKey *key) { return (struct patternEntity **) (key->tags + key->count); }

inline long LexTag(struct lexKey *key, size_t i)
{
  long tag = key->tags[i];
  return (tag == LIVE_TAG) ? (long) LexEntities(key)[i]->timeTag : tag;
}

inline long SortTag(long tag, struct patternEntity *entity)
{
  return (tag == LIVE_TAG) ? (long) entity->timeTag : tag;
}

/* The matches of the basis, newest entity first: the matches without an
   entity stay where they are and each run of matches between them is sorted
   stably (as adjacent exchanges of an older match before a newer one would
   sort it). */
struct lexKey *MakeSortedBasis(struct activation *act)
{
  struct partialMatch *basis = act->basis;
  size_t count = basis->bcount;
  /* Most keys hold facts only: the key is made for them (in the room after
     the activation's record when there is room) and the tags sorted into it;
     the rare one with an instance is made again with its entities. */
  size_t size = LexKeySize(count, false);
  struct lexKey *key = (act->keyRoom >= size) ? InlineKey(act) : (struct lexKey *) VorlaPoolGet(size);
  long *tags = key->tags;
  struct patternEntity *entities[512];
  /* The matches were asked for from memory when the activation was made
     (PrepareLexKey). No step of this loop waits on another, so the cache
     misses of the entities overlap. A negated pattern's place holds a match
     without an entity. */
  bool live = false;
  for (size_t i = 0; i < count; i++) {
    struct alphaMatch *match = basis->binds[i].gm.theMatch;
    struct patternEntity *entity = (match == NULL) ? NULL : match->matchingItem;
    entities[i] = entity;
    if (entity == NULL) tags[i] = NO_ENTITY;
    else if (entity->theInfo == &FactInfo) tags[i] = (long) entity->timeTag;
    else {
      tags[i] = LIVE_TAG;
      live = true;
    }
  }
  /* Each run is sorted by insertion; a run begins after the last match
     without an entity. */
  if (!live) {
    for (size_t i = 1; i < count; i++) {
      long tag = tags[i];
      if (tag == NO_ENTITY) continue;
      size_t j = i;
      while ((j > 0) && (tags[j - 1] != NO_ENTITY) && (tags[j - 1] < tag)) {
        tags[j] = tags[j - 1];
        j--;
      }
      tags[j] = tag;
    }
  } else {
    for (size_t i = 1; i < count; i++) {
      long tag = tags[i];
      if (tag == NO_ENTITY) continue;
      struct patternEntity *entity = entities[i];
      long sortTag = SortTag(tag, entity);
      size_t j = i;
      while ((j > 0) && (tags[j - 1] != NO_ENTITY) && (SortTag(tags[j - 1], entities[j - 1]) < sortTag)) {
        tags[j] = tags[j - 1];
        entities[j] = entities[j - 1];
        j--;
      }
      tags[j] = tag;
      entities[j] = entity;
    }
  }
  key->count = (unsigned) count;
  key->live = FALSE;
  if (live) {
    struct lexKey *liveKey = (struct lexKey *) VorlaPoolGet(LexKeySize(count, true));
    liveKey->count = (unsigned) count;
    liveKey->live = TRUE;
    struct patternEntity **liveEntities = LexEntities(liveKey);
    for (size_t i = 0; i < count; i++) {
      liveKey->tags[i] = tags[i];
      liveEntities[i] = entities[i];
    }
    if (key != InlineKey(act)) VorlaPoolReturn(key, size);
    key = liveKey;
  }
  act->sortedBasis = key;
  return key;
}

inline struct lexKey *SortedBasis(struct activation *act)
{
  return (act->sortedBasis != NULL) ? act->sortedBasis : MakeSortedBasis(act);
}

Order LexCompare(struct activation *p, struct activation *a)
{
  struct lexKey *sp = SortedBasis(p);
  struct lexKey *sa = SortedBasis(a);
  size_t n = (sp->count < sa->count) ? sp->count : sa->count;
  if ((sp->live | sa->live) == 0) {
    for (size_t i = 0; i < n; i++) {
      long tp = sp->tags[i], ta = sa->tags[i];
      if (tp != ta) return (ta > tp) ? A_FIRST : P_FIRST;
    }
  } else {
    for (size_t i = 0; i < n; i++) {
      long tp = sp->tags[i], ta = sa->tags[i];
      /* The same fact on both sides (the newest, often) is a tie. */
      if ((tp == ta) && (tp != LIVE_TAG)) continue;
      tp = LexTag(sp, i);
      ta = LexTag(sa, i);
      if (ta > tp) return A_FIRST;
      if (tp > ta) return P_FIRST;
    }
  }
  if (sa->count > sp->count) return A_FIRST;
  if (sp->count > sa->count) return P_FIRST;
  if (a->theRule->complexity > p->theRule->complexity) return A_FIRST;
  if (p->theRule->complexity > a->theRule->complexity) return P_FIRST;
  return TIE;
}

Order MeaCompare(struct activation *p, struct activation *a)
{
  struct patternEntity *ep = (p->basis->bcount > 0) ? BindEntity(p->basis, 0) : NULL;
  struct patternEntity *ea = (a->basis->bcount > 0) ? BindEntity(a->basis, 0) : NULL;
  long tp = (ep == NULL) ? -1 : (long) ep->timeTag;
  long ta = (ea == NULL) ? -1 : (long) ea->timeTag;
  if (tp < ta) return (ta > 0) ? A_FIRST : P_FIRST;
  if (tp > ta) return (tp > 0) ? P_FIRST : A_FIRST;
  return LexCompare(p, a);
}

/* TRUE when the new activation a goes behind p (p is passed). */
bool PassEntry(struct activation *p, struct activation *a)
{
  if (p->salience > a->salience) return true;
  if (p->salience < a->salience) return false;
  switch (Strategy) {
    case DEPTH_STRATEGY: return p->timetag > a->timetag;
    case BREADTH_STRATEGY: return p->timetag < a->timetag;
    case LEX_STRATEGY: {
      Order o = LexCompare(p, a);
      if (o == TIE) return p->timetag < a->timetag;
      return o == P_FIRST;
    }
    case MEA_STRATEGY: {
      Order o = MeaCompare(p, a);
      if (o == TIE) return p->timetag < a->timetag;
      return o == P_FIRST;
    }
    case COMPLEXITY_STRATEGY:
      if (p->theRule->complexity != a->theRule->complexity)
        return p->theRule->complexity > a->theRule->complexity;
      return p->timetag < a->timetag;
    case SIMPLICITY_STRATEGY:
      if (p->theRule->complexity != a->theRule->complexity)
        return p->theRule->complexity < a->theRule->complexity;
      return p->timetag < a->timetag;
    case RANDOM_STRATEGY:
      if (p->randomID != a->randomID) return p->randomID < a->randomID;
      return p->timetag < a->timetag;
    default: return false;
  }
}

/* The placement index of one agenda (the key is the agenda's head). */
struct AgendaIndex {
  struct activation *root;
  struct activation *tail;
};

std::unordered_map<struct activation **, AgendaIndex> Indexes;

/* Set by tests to place every activation with the plain walk. */
bool PlaceByWalk = false;

bool IndexUsable() { return !PlaceByWalk && (Strategy >= DEPTH_STRATEGY) && (Strategy <= RANDOM_STRATEGY); }

/* The agenda looked up last and its index (NULL when it has none): most
   placements and removals in a row are in one agenda. The map's entries keep
   their address while others come and go. */
struct activation **CachedAgenda = NULL;
AgendaIndex *CachedIndex = NULL;

AgendaIndex *FindIndex(struct activation **whichAgenda)
{
  if (whichAgenda == CachedAgenda) return CachedIndex;
  auto found = Indexes.find(whichAgenda);
  CachedAgenda = whichAgenda;
  CachedIndex = (found == Indexes.end()) ? NULL : &found->second;
  return CachedIndex;
}

AgendaIndex *MakeIndex(struct activation **whichAgenda)
{
  CachedAgenda = whichAgenda;
  CachedIndex = &Indexes[whichAgenda];
  return CachedIndex;
}

void DropIndex(struct activation **whichAgenda)
{
  Indexes.erase(whichAgenda);
  if (whichAgenda == CachedAgenda) CachedIndex = NULL;
}

void DropAllIndexes()
{
  Indexes.clear();
  CachedIndex = NULL;
}

/* Top-down splay of tree t by a search that side(x) steers: below zero the
   node sought lies left of x, above zero right of it, zero at x. The node
   returned is the new root, the one sought when it is present, otherwise its
   neighbour on one side. */
template <class Side>
struct activation *Splay(struct activation *t, Side side)
{
  struct activation *leftMax = NULL, *rightMin = NULL;
  struct activation *leftTree = NULL, *rightTree = NULL;
  for (;;) {
    int d = side(t);
    if (d == 0) break;
    if (d < 0) {
      struct activation *l = t->indexLeft;
      if (l == NULL) break;
      if (side(l) < 0) {
        t->indexLeft = l->indexRight;
        l->indexRight = t;
        t = l;
        if (t->indexLeft == NULL) break;
      }
      if (rightMin == NULL) rightTree = t;
      else rightMin->indexLeft = t;
      rightMin = t;
      t = t->indexLeft;
    } else {
      struct activation *r = t->indexRight;
      if (r == NULL) break;
      if (side(r) > 0) {
        t->indexRight = r->indexLeft;
        r->indexLeft = t;
        t = r;
        if (t->indexRight == NULL) break;
      }
      if (leftMax == NULL) leftTree = t;
      else leftMax->indexRight = t;
      leftMax = t;
      t = t->indexRight;
    }
  }
  if (leftMax == NULL) leftTree = t->indexLeft;
  else leftMax->indexRight = t->indexLeft;
  if (rightMin == NULL) rightTree = t->indexRight;
  else rightMin->indexLeft = t->indexRight;
  t->indexLeft = leftTree;
  t->indexRight = rightTree;
  return t;
}

/* Splays around an activation by the strategy's comparison. For two
   different activations PassEntry(x, y) holds exactly when PassEntry(y, x)
   does not. */
struct activation *SplayAround(struct activation *t, struct activation *key)
{
  return Splay(t, [key](struct activation *x) { return (x == key) ? 0 : (PassEntry(key, x) ? -1 : 1); });
}

/* Splays the greatest (last) or the least (first) node to the root, without
   a comparison. */
struct activation *SplayLast(struct activation *t)
{
  return Splay(t, [](struct activation *) { return 1; });
}

struct activation *SplayFirst(struct activation *t)
{
  return Splay(t, [](struct activation *) { return -1; });
}

void LinkBefore(struct activation **whichAgenda, struct activation *place, struct activation *a)
{
  a->next = place;
  a->prev = place->prev;
  if (place->prev == NULL) *whichAgenda = a;
  else place->prev->next = a;
  place->prev = a;
}

void LinkAfter(struct activation *place, struct activation *a)
{
  a->prev = place;
  a->next = place->next;
  if (place->next != NULL) place->next->prev = a;
  place->next = a;
}

/* New root a, the greatest of the tree of old root r. */
inline void RootLast(struct activation *r, struct activation *a)
{
  a->indexLeft = r;
  a->indexRight = NULL;
}

/* New root a, the least of the tree of old root r. */
inline void RootFirst(struct activation *r, struct activation *a)
{
  a->indexLeft = NULL;
  a->indexRight = r;
}

/* New root a, right after root r in the tree and in the list. */
inline void PutAfter(struct activation *r, struct activation *a)
{
  a->indexLeft = r;
  a->indexRight = r->indexRight;
  r->indexRight = NULL;
  LinkAfter(r, a);
}

/* New root a, right before root r in the tree and in the list. */
inline void PutBefore(struct activation **whichAgenda, struct activation *r, struct activation *a)
{
  a->indexRight = r;
  a->indexLeft = r->indexLeft;
  r->indexLeft = NULL;
  LinkBefore(whichAgenda, r, a);
}

/* Places a by a search of the tree of root r; a becomes the root. */
void PutBySearch(struct activation **whichAgenda, struct activation *r, struct activation *a)
{
  r = SplayAround(r, a);
  if (PassEntry(a, r)) PutBefore(whichAgenda, r, a);
  else PutAfter(r, a);
}

/* The root is the activation placed or removed last, and the activations of
   one cycle mostly go next to one another, so the new one is first compared
   with the root and the root's neighbour in the list: when it goes between
   them, or first or last, it is placed without a search. */
void PlaceByIndex(struct activation **whichAgenda, AgendaIndex *index, struct activation *a)
{
  struct activation *root = index->root;
  if (PassEntry(root, a)) {
    struct activation *next = root->next;
    if ((next == NULL) || !PassEntry(next, a)) {
      PutAfter(root, a);
      if (next == NULL) index->tail = a;
    } else if ((next == index->tail) || PassEntry(index->tail, a)) {
      RootLast(root, a);
      LinkAfter(index->tail, a);
      index->tail = a;
    } else {
      PutBySearch(whichAgenda, root, a);
    }
  } else {
    struct activation *prev = root->prev;
    struct activation *head = *whichAgenda;
    if ((prev == NULL) || PassEntry(prev, a)) {
      PutBefore(whichAgenda, root, a);
    } else if ((prev == head) || !PassEntry(head, a)) {
      RootFirst(root, a);
      LinkBefore(whichAgenda, head, a);
    } else {
      PutBySearch(whichAgenda, root, a);
    }
  }
  index->root = a;
}

void PlaceByWalking(struct activation **whichAgenda, struct activation *newActivation)
{
  struct activation *lastPassed = NULL;
  struct activation *current = *whichAgenda;

  while ((current != NULL) && PassEntry(current, newActivation)) {
    lastPassed = current;
    current = current->next;
  }

  if (lastPassed == NULL) {
    newActivation->prev = NULL;
    newActivation->next = *whichAgenda;
    (*whichAgenda)->prev = newActivation;
    *whichAgenda = newActivation;
  } else {
    LinkAfter(lastPassed, newActivation);
  }
}

}  // namespace

extern "C" {

/* The room to keep after a new activation's record for its key: its key
   is made whenever lex or mea place it. Its matches are asked for from
   memory at once, so that they arrive while the activation is made. */
size_t PrepareLexKey(struct partialMatch *basis)
{
  if ((Strategy != LEX_STRATEGY) && (Strategy != MEA_STRATEGY)) return 0;
  size_t count = basis->bcount;
  for (size_t i = 0; i < count; i++) {
    struct alphaMatch *match = basis->binds[i].gm.theMatch;
    if (match != NULL) __builtin_prefetch(&match->matchingItem);
  }
  return LexKeySize(count, false);
}

void ReturnLexKey(struct activation *act)
{
  struct lexKey *key = act->sortedBasis;
  if (key != InlineKey(act)) VorlaPoolReturn(key, LexKeySize(key->count, key->live != 0));
  act->sortedBasis = NULL;
}

void PlaceActivation(struct activation **whichAgenda, struct activation *newActivation)
{
  SetAgendaChanged(TRUE);
  if (*whichAgenda == NULL) {
    *whichAgenda = newActivation;
    newActivation->prev = NULL;
    newActivation->next = NULL;
    if (IndexUsable()) {
      newActivation->indexLeft = NULL;
      newActivation->indexRight = NULL;
      AgendaIndex *index = MakeIndex(whichAgenda);
      index->root = newActivation;
      index->tail = newActivation;
    } else {
      DropIndex(whichAgenda);
    }
    return;
  }
  AgendaIndex *index = IndexUsable() ? FindIndex(whichAgenda) : NULL;
  if (index != NULL) PlaceByIndex(whichAgenda, index, newActivation);
  else PlaceByWalking(whichAgenda, newActivation);
}

/* Takes an activation out of its agenda's list and index. The one removed is
   most often the root (placed last) or the first or last of the agenda, which
   are found without a comparison. */
void UnplaceActivation(struct activation **whichAgenda, struct activation *act)
{
  AgendaIndex *index = FindIndex(whichAgenda);
  struct activation *prev = act->prev, *next = act->next;
  if ((index != NULL) && (act != index->root) && (prev != NULL) && (prev->indexRight == act)) {
    /* The right child of its predecessor has no left child: the rest of its
       subtree takes its place. */
    prev->indexRight = act->indexRight;
    if (index->tail == act) index->tail = prev;
  } else if ((index != NULL) && (act != index->root) && (next != NULL) && (next->indexLeft == act)) {
    /* Likewise the left child of its successor, which has no right child. */
    next->indexLeft = act->indexLeft;
  } else if (index != NULL) {
    struct activation *root = index->root;
    if (root != act) {
      if (act == index->tail) root = SplayLast(root);
      else if (act->prev == NULL) root = SplayFirst(root);
      else root = SplayAround(root, act);
    }
    if (root != act) {
      DropIndex(whichAgenda);
      index = NULL;
    } else {
      if (root->indexLeft == NULL) {
        root = root->indexRight;
      } else {
        struct activation *right = root->indexRight;
        root = SplayLast(root->indexLeft);
        root->indexRight = right;
      }
      index->root = root;
      if (index->tail == act) index->tail = act->prev;
    }
  }
  if (act->prev == NULL) {
    *whichAgenda = act->next;
    if (act->next != NULL) act->next->prev = NULL;
  } else {
    act->prev->next = act->next;
    if (act->next != NULL) act->next->prev = act->prev;
  }
  if ((*whichAgenda == NULL) && (index != NULL)) DropIndex(whichAgenda);
}

/* The agenda's order no longer follows the current keys (or is about to
   change): walk it until it is re-sorted or empty. NULL drops every index. */
void InvalidateAgendaIndex(struct activation **whichAgenda)
{
  if (whichAgenda == NULL) DropAllIndexes();
  else DropIndex(whichAgenda);
}

/* A matched entity's time tag changed: lex and mea compare time tags as they
   are now, so the agendas sorted by the former ones are walked from here on. */
void EntityTimeTagChanged(void)
{
  if ((Strategy == LEX_STRATEGY) || (Strategy == MEA_STRATEGY)) DropAllIndexes();
}

int SetPlacementByWalk(int value)
{
  int old = PlaceByWalk ? TRUE : FALSE;
  PlaceByWalk = (value != FALSE);
  if (PlaceByWalk) DropAllIndexes();
  return old;
}

int SetStrategy(int value)
{
  int old = Strategy;
  Strategy = value;
  if (old != value) ReorderAgenda(NULL);
  return old;
}

int GetStrategy(void) { return Strategy; }

void *GetStrategyCommand(void)
{
  ArgCountCheck("get-strategy", EXACTLY, 0);
  return AddSymbol(StrategyName(Strategy));
}

void *SetStrategyCommand(void)
{
  void *old = AddSymbol(StrategyName(Strategy));
  if (ArgCountCheck("set-strategy", EXACTLY, 1) == -1) return old;
  DATA_OBJECT arg;
  if (ArgTypeCheck("set-strategy", 1, SYMBOL, &arg) == FALSE) return old;
  const char *text = DOToString(arg);
  for (int i = 0; i <= RANDOM_STRATEGY; i++) {
    if (strcmp(text, StrategyNames[i]) == 0) {
      return AddSymbol(StrategyName(SetStrategy(i)));
    }
  }
  ExpectedTypeError1("set-strategy", 1,
                     "symbol with value depth, breadth, lex, mea, complexity, simplicity, or random");
  return old;
}

}  // extern "C"
