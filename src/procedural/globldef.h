/*
 * globldef.h: defglobals: the global variables of the knowledge base.
 */
#ifndef VORLA_GLOBLDEF_H
#define VORLA_GLOBLDEF_H

#include "setup.h"

VORLA_BEGIN_C

/* Switch of the watch item "globals". */
extern int WatchGlobals;

void InitializeDefglobals(void);

VORLA_END_C

#endif
