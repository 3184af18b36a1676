/*
 * modulcmp.h: the defmodule part of generated C source.
 */
#ifndef VORLA_MODULCMP_H
#define VORLA_MODULCMP_H

#include "setup.h"

VORLA_BEGIN_C

void DefmoduleCompilerSetup(void);

VORLA_END_C

#endif
