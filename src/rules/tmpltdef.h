/*
 * tmpltdef.h: the deftemplate construct and the facts built on it.
 */
#ifndef VORLA_TMPLTDEF_H
#define VORLA_TMPLTDEF_H

#include "setup.h"

VORLA_BEGIN_C

/* Switch of the watch item "facts". */
extern int WatchFacts;

void InitializeDeftemplates(void);

VORLA_END_C

#endif
