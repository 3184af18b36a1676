/*
 * insfun.cpp: the instance table. No instance can be made yet: the table
 * is empty.
 */
#include "insfun.h"

extern "C" {

long GetGlobalNumberOfInstances(void) { return 0; }

void *FindInstanceBySymbol(struct symbolHashNode *moduleAndInstanceName) {
  (void) moduleAndInstanceName;
  return NULL;
}

}  // extern "C"
