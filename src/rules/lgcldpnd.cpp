/*
 * lgcldpnd.cpp: logical dependencies. Support is given only by a firing
 * rule with a logical conditional element; without rules an entity has no
 * dependents, nothing loses support, and every assert is supported.
 */
#include "lgcldpnd.h"

#include "factmngr.h"

extern "C" {

int AddLogicalDependencies(struct patternEntity *theEntity, int existingEntity)
{
  if (existingEntity) RemoveEntityDependencies(theEntity);
  return TRUE;
}

void RemoveEntityDependencies(struct patternEntity *theEntity) { theEntity->dependents = NULL; }

void ForceLogicalRetractions(void) {}

}  // extern "C"
