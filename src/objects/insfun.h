/*
 * insfun.h: instance records and the instance table.
 */
#ifndef VORLA_INSFUN_H
#define VORLA_INSFUN_H

#include "setup.h"

VORLA_BEGIN_C

struct symbolHashNode;

long GetGlobalNumberOfInstances(void);
void *FindInstanceBySymbol(struct symbolHashNode *moduleAndInstanceName);

VORLA_END_C

#endif
