/*
 * crstrtgy.h: the conflict-resolution strategies that place each new
 * activation in its agenda.
 */
#ifndef VORLA_CRSTRTGY_H
#define VORLA_CRSTRTGY_H

#include "setup.h"

/* Gives the seven placement strategies distinct integer codes, 0 to 6, and declares the functions
   that work on an agenda. An agenda is passed as the address of an activation pointer, so a call
   can change which activation the list starts with. The structs need no definition here, since the
   prototypes use only pointers to them. */
struct activation;
struct defrule;
struct lexKey;
struct partialMatch;

#define DEPTH_STRATEGY 0
#define BREADTH_STRATEGY 1
#define LEX_STRATEGY 2
#define MEA_STRATEGY 3
#define COMPLEXITY_STRATEGY 4
#define SIMPLICITY_STRATEGY 5
#define RANDOM_STRATEGY 6

VORLA_BEGIN_C

void PlaceActivation(struct activation **whichAgenda, struct activation *newActivation);
void UnplaceActivation(struct activation **whichAgenda, struct activation *theActivation);
void InvalidateAgendaIndex(struct activation **whichAgenda);
void EntityTimeTagChanged(void);
int SetPlacementByWalk(int value);
size_t PrepareLexKey(struct partialMatch *basis);
void ReturnLexKey(struct activation *act);
int SetStrategy(int value);
int GetStrategy(void);
void *GetStrategyCommand(void);
void *SetStrategyCommand(void);

VORLA_END_C

#endif
