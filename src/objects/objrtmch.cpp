/*
 * objrtmch.cpp: the entry of instance changes into the object pattern
 * network. No rule can match objects yet, so an action has nowhere to go;
 * the delay switch is kept so that the instance functions set and restore
 * it as they will when the network exists.
 */
#include "objrtmch.h"

namespace {

int DelayObjectPatternMatching = FALSE;

}  // namespace

extern "C" {

void ObjectNetworkAction(int type, INSTANCE_RECORD *ins, int slotNameID)
{
  (void) type;
  (void) ins;
  (void) slotNameID;
}

int SetDelayObjectPatternMatching(int value)
{
  int old = DelayObjectPatternMatching;
  DelayObjectPatternMatching = value;
  return old;
}

int GetDelayObjectPatternMatching(void) { return DelayObjectPatternMatching; }

}  // extern "C"
