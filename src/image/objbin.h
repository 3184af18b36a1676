/*
 * objbin.h: the class part of a binary image, in its least form: classes
 * are not written into images yet. The system classes, which every
 * knowledge base has, are made again after a load; a knowledge base with
 * classes of its own is refused by bsave.
 */
#ifndef VORLA_OBJBIN_H
#define VORLA_OBJBIN_H

#include "setup.h"

VORLA_BEGIN_C

void SetupObjectsBload(void);

VORLA_END_C

#endif
