/*
 * retract.cpp: retraction through the networks. Without compiled rules a
 * fact has no alpha matches and no partial match is ever set aside.
 */
#include "retract.h"

extern "C" {

void NetworkRetract(struct patternMatch *listOfMatchedPatterns)
{
  if (listOfMatchedPatterns == NULL) return;
}

void FlushGarbagePartialMatches(void) {}

}  // extern "C"
