/*
 * factbin.h: the fact pattern network in a binary image.
 */
#ifndef VORLA_FACTBIN_H
#define VORLA_FACTBIN_H

#include "setup.h"

VORLA_BEGIN_C

void FactBinarySetup(void);

/* After every item is checked: the tests of each deftemplate's pattern
   network read only slots the deftemplate has. */
int BloadCheckFactPatternSlots(void);

VORLA_END_C

#endif
