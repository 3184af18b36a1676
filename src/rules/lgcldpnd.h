/*
 * lgcldpnd.h: logical dependencies of facts and instances on the partial
 * matches of logical conditional elements.
 */
#ifndef VORLA_LGCLDPND_H
#define VORLA_LGCLDPND_H

#include "setup.h"

struct patternEntity;

VORLA_BEGIN_C

int AddLogicalDependencies(struct patternEntity *theEntity, int existingEntity);
void RemoveEntityDependencies(struct patternEntity *theEntity);
void ForceLogicalRetractions(void);

VORLA_END_C

#endif
