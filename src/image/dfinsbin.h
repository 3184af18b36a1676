/*
 * dfinsbin.h: the definstances part of a binary image, in its least form:
 * definstances are not written into images yet. The definstances
 * "initial-object", which every knowledge base has, is made again after a
 * load; a knowledge base with definstances of its own is refused by bsave.
 */
#ifndef VORLA_DFINSBIN_H
#define VORLA_DFINSBIN_H

#include "setup.h"

VORLA_BEGIN_C

void SetupDefinstancesBload(void);

VORLA_END_C

#endif
