/*
 * dfinsbin.h: definstances in a binary image: one module item header per
 * module, then per definstances its construct header and its list of
 * instance-creation calls, an expression of this item.
 */
#ifndef VORLA_DFINSBIN_H
#define VORLA_DFINSBIN_H

#include "setup.h"

VORLA_BEGIN_C

void SetupDefinstancesBload(void);
void *BloadDefinstancesModuleRef(int moduleIndex);

VORLA_END_C

#endif
