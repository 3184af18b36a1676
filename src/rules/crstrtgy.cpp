/*
 * crstrtgy.cpp: the seven conflict-resolution strategies. An agenda is kept
 * in firing order: each new activation is inserted where the current
 * strategy puts it, after comparing salience, and a change of strategy
 * re-places every activation of every module.
 */
#include "crstrtgy.h"

#include <string.h>

#include "agenda.h"
#include "argacces.h"
#include "factmngr.h"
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

struct partialMatch *SortedBasis(struct activation *act)
{
  if (act->sortedBasis != NULL) return act->sortedBasis;
  struct partialMatch *copy = CopyPartialMatch(act->basis, 0, 0);
  if (copy->bcount > 1) {
    unsigned limit = copy->bcount - 1;
    bool exchanged = true;
    while (exchanged && (limit > 0)) {
      exchanged = false;
      for (unsigned j = 0; j < limit; j++) {
        struct patternEntity *a = BindEntity(copy, j);
        struct patternEntity *b = BindEntity(copy, j + 1);
        if ((a != NULL) && (b != NULL) && ((long) a->timeTag < (long) b->timeTag)) {
          struct genericMatch t = copy->binds[j];
          copy->binds[j] = copy->binds[j + 1];
          copy->binds[j + 1] = t;
          exchanged = true;
        }
      }
      limit--;
    }
  }
  act->sortedBasis = copy;
  return copy;
}

Order LexCompare(struct activation *p, struct activation *a)
{
  struct partialMatch *sp = SortedBasis(p);
  struct partialMatch *sa = SortedBasis(a);
  unsigned n = (sp->bcount < sa->bcount) ? sp->bcount : sa->bcount;
  for (unsigned i = 0; i < n; i++) {
    struct patternEntity *ep = BindEntity(sp, i);
    struct patternEntity *ea = BindEntity(sa, i);
    if ((ep != NULL) && (ea != NULL)) {
      long tp = (long) ep->timeTag, ta = (long) ea->timeTag;
      if (ta > tp) return A_FIRST;
      if (tp > ta) return P_FIRST;
    } else if (ea != NULL) {
      return A_FIRST;
    } else if (ep != NULL) {
      return P_FIRST;
    }
  }
  if (sa->bcount > sp->bcount) return A_FIRST;
  if (sp->bcount > sa->bcount) return P_FIRST;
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

}  // namespace

extern "C" {

void PlaceActivation(struct activation **whichAgenda, struct activation *newActivation)
{
  SetAgendaChanged(TRUE);
  if (*whichAgenda == NULL) {
    *whichAgenda = newActivation;
    newActivation->prev = NULL;
    newActivation->next = NULL;
    return;
  }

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
    newActivation->prev = lastPassed;
    newActivation->next = lastPassed->next;
    if (lastPassed->next != NULL) lastPassed->next->prev = newActivation;
    lastPassed->next = newActivation;
  }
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
