/*
 * modulbin.h: the defmodule part of a binary image.
 */
#ifndef VORLA_MODULBIN_H
#define VORLA_MODULBIN_H

#include "setup.h"

VORLA_BEGIN_C

void DefmoduleBinarySetup(void);

VORLA_END_C

#endif
