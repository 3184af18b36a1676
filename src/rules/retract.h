/*
 * retract.h: retraction of an entity's matches through the networks.
 */
#ifndef VORLA_RETRACT_H
#define VORLA_RETRACT_H

#include "setup.h"

struct patternMatch;

VORLA_BEGIN_C

void NetworkRetract(struct patternMatch *listOfMatchedPatterns);
void FlushGarbagePartialMatches(void);

VORLA_END_C

#endif
