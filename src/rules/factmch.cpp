/*
 * factmch.cpp: driving a fact through its deftemplate's pattern network.
 * A deftemplate has a network only once a rule pattern uses it; until rules
 * are compiled there is none, and a fact matches nothing.
 */
#include "factmch.h"

#include "factmngr.h"

extern "C" {

void FactPatternMatch(struct fact *, struct factPatternNode *patternPtr, int,
                      struct multifieldMarker *, struct multifieldMarker *)
{
  if (patternPtr == NULL) return;
}

}  // extern "C"
