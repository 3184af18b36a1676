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

/* count tags, then count entities (meaningful where the tag is LIVE_TAG). */
struct lexKey {
  size_t count;
  long tags[1];
};

namespace {

size_t LexKeySize(size_t count)
{
  if (count == 0) count = 1;
  return offsetof(struct lexKey, tags) + count * (sizeof(long) + sizeof(struct patternEntity *));
}

inline struct patternEntity **LexEntities(struct lexKey *key) { return (struct patternEntity **) (key->tags + key->count); }

inline long LexTag(struct lexKey *key, size_t i)
{
  long tag = key->tags[i];
  return (tag == LIVE_TAG) ? (long) LexEntities(key)[i]->timeTag : tag;
}

/* The matches of the basis, newest entity first: adjacent matches that both
   have an entity are exchanged while the earlier one is older, so a match
   without one stays where it is and the runs between sort stably. */
struct lexKey *MakeSortedBasis(struct activation *act)
{
  struct partialMatch *basis = act->basis;
  size_t count = basis->bcount;
  struct lexKey *key = (struct lexKey *) gm2(LexKeySize(count));
  key->count = count;
  long *tags = key->tags;
  struct patternEntity **entities = LexEntities(key);
  /* The matches and then their entities are fetched all at once, so their
     cache misses overlap instead of following one another. */
  for (size_t i = 0; i < count; i++) {
    struct alphaMatch *match = basis->binds[i].gm.theMatch;
    if (match != NULL) __builtin_prefetch(&match->matchingItem);
  }
  for (size_t i = 0; i < count; i++) {
    struct alphaMatch *match = basis->binds[i].gm.theMatch;
    struct patternEntity *entity = (match == NULL) ? NULL : match->matchingItem;
    entities[i] = entity;
    if (entity != NULL) __builtin_prefetch(entity);
  }
  for (size_t i = 0; i < count; i++) {
    struct patternEntity *entity = entities[i];
    if (entity == NULL) tags[i] = NO_ENTITY;
    else if (entity->theInfo == &FactInfo) tags[i] = (long) entity->timeTag;
    else tags[i] = LIVE_TAG;
  }
  if (count > 1) {
    size_t limit = count - 1;
    bool exchanged = true;
    while (exchanged && (limit > 0)) {
      exchanged = false;
      for (size_t j = 0; j < limit; j++) {
        if ((tags[j] != NO_ENTITY) && (tags[j + 1] != NO_ENTITY) && (LexTag(key, j) < LexTag(key, j + 1))) {
          long t = tags[j];
          tags[j] = tags[j + 1];
          tags[j + 1] = t;
          struct patternEntity *e = entities[j];
          entities[j] = entities[j + 1];
          entities[j + 1] = e;
          exchanged = true;
        }
      }
      limit--;
    }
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
  for (size_t i = 0; i < n; i++) {
    long tp = sp->tags[i], ta = sa->tags[i];
    /* The same fact on both sides (the newest, often) is a tie. */
    if ((tp == ta) && (tp != LIVE_TAG)) continue;
    tp = LexTag(sp, i);
    ta = LexTag(sa, i);
    if (ta > tp) return A_FIRST;
    if (tp > ta) return P_FIRST;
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

AgendaIndex *FindIndex(struct activation **whichAgenda)
{
  auto found = Indexes.find(whichAgenda);
  return (found == Indexes.end()) ? NULL : &found->second;
}

/* Top-down splay of tree t around key (which need not be in it): the node
   returned is the new root, key itself when present, otherwise its
   neighbour on one side. For two different activations PassEntry(x, y)
   holds exactly when PassEntry(y, x) does not. */
struct activation *Splay(struct activation *t, struct activation *key)
{
  struct activation *leftMax = NULL, *rightMin = NULL;
  struct activation *leftTree = NULL, *rightTree = NULL;
  for (;;) {
    if (t == key) break;
    if (PassEntry(key, t)) {
      struct activation *l = t->indexLeft;
      if (l == NULL) break;
      if ((l != key) && PassEntry(key, l)) {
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
      if ((r != key) && !PassEntry(key, r)) {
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

void PlaceByIndex(struct activation **whichAgenda, AgendaIndex *index, struct activation *a)
{
  struct activation *head = *whichAgenda;
  /* In front of the first entry or behind the last one, as most activations
     go, without a search: the new one is the tree's least or greatest. */
  if (!PassEntry(head, a)) {
    a->indexLeft = NULL;
    a->indexRight = index->root;
    LinkBefore(whichAgenda, head, a);
  } else if (PassEntry(index->tail, a)) {
    a->indexLeft = index->root;
    a->indexRight = NULL;
    LinkAfter(index->tail, a);
    index->tail = a;
  } else {
    struct activation *root = Splay(index->root, a);
    if (PassEntry(a, root)) {
      a->indexLeft = root->indexLeft;
      a->indexRight = root;
      root->indexLeft = NULL;
      LinkBefore(whichAgenda, root, a);
    } else {
      a->indexRight = root->indexRight;
      a->indexLeft = root;
      root->indexRight = NULL;
      LinkAfter(root, a);
      if (index->tail == root) index->tail = a;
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

void ReturnLexKey(struct lexKey *key)
{
  rm(key, LexKeySize(key->count));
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
      AgendaIndex &index = Indexes[whichAgenda];
      index.root = newActivation;
      index.tail = newActivation;
    } else {
      Indexes.erase(whichAgenda);
    }
    return;
  }
  AgendaIndex *index = IndexUsable() ? FindIndex(whichAgenda) : NULL;
  if (index != NULL) PlaceByIndex(whichAgenda, index, newActivation);
  else PlaceByWalking(whichAgenda, newActivation);
}

/* Takes an activation out of its agenda's list and index. */
void UnplaceActivation(struct activation **whichAgenda, struct activation *act)
{
  AgendaIndex *index = FindIndex(whichAgenda);
  if (index != NULL) {
    struct activation *root = Splay(index->root, act);
    if (root != act) {
      Indexes.erase(whichAgenda);
      index = NULL;
    } else if (root->indexLeft == NULL) {
      root = root->indexRight;
    } else {
      struct activation *right = root->indexRight;
      root = Splay(root->indexLeft, act);
      root->indexRight = right;
    }
    if (index != NULL) {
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
  if (*whichAgenda == NULL) Indexes.erase(whichAgenda);
}

/* The agenda's order no longer follows the current keys (or is about to
   change): walk it until it is re-sorted or empty. NULL drops every index. */
void InvalidateAgendaIndex(struct activation **whichAgenda)
{
  if (whichAgenda == NULL) Indexes.clear();
  else Indexes.erase(whichAgenda);
}

/* A matched entity's time tag changed: lex and mea compare time tags as they
   are now, so the agendas sorted by the former ones are walked from here on. */
void EntityTimeTagChanged(void)
{
  if ((Strategy == LEX_STRATEGY) || (Strategy == MEA_STRATEGY)) Indexes.clear();
}

int SetPlacementByWalk(int value)
{
  int old = PlaceByWalk ? TRUE : FALSE;
  PlaceByWalk = (value != FALSE);
  if (PlaceByWalk) Indexes.clear();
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
