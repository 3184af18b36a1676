/*
 * objrtbin.h: the object pattern network in a binary image: its pattern
 * nodes, written once each in pre-order, and its alpha nodes, in the order
 * of the terminal list, which attach to the joins of the rules.
 */
#ifndef VORLA_OBJRTBIN_H
#define VORLA_OBJRTBIN_H

#include "setup.h"

VORLA_BEGIN_C

void SetupObjectPatternsBload(void);
/* While an image is checked, after its rules: the tests of the pattern
   nodes read only the instance being matched, and the alpha nodes name
   the joins they enter. */
int BloadCheckObjectPatternReads(void);

VORLA_END_C

#endif
