/*
 * lgcldpnd.h: logical dependencies of facts and instances on the partial
 * matches of logical conditional elements.
 */
#ifndef VORLA_LGCLDPND_H
#define VORLA_LGCLDPND_H

#include "setup.h"

struct patternEntity;
struct partialMatch;

struct dependencyLink {
  void *item;
  struct dependencyLink *next;
};

VORLA_BEGIN_C

int AddLogicalDependencies(struct patternEntity *theEntity, int existingEntity);
void RemoveEntityDependencies(struct patternEntity *theEntity);
void RemovePMDependencies(struct partialMatch *theBinds);
void RemoveLogicalSupport(struct partialMatch *theBinds);
void ForceLogicalRetractions(void);
void Dependencies(struct patternEntity *theEntity);
void Dependents(struct patternEntity *theEntity);
void DependenciesCommand(void);
void DependentsCommand(void);

VORLA_END_C

#endif
