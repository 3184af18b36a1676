/*
 * factmch.h: driving a fact through its deftemplate's pattern network.
 */
#ifndef VORLA_FACTMCH_H
#define VORLA_FACTMCH_H

#include "setup.h"

struct fact;
struct factPatternNode;
struct multifieldMarker;

VORLA_BEGIN_C

void FactPatternMatch(struct fact *theFact, struct factPatternNode *patternPtr, int offset,
                      struct multifieldMarker *markers, struct multifieldMarker *endMark);

VORLA_END_C

#endif
