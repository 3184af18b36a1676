/*
 * modulbin.h: the defmodule part of a binary image: the modules with their
 * import and export lists. Every other kind names modules by their index
 * in the image's module array.
 */
#ifndef VORLA_MODULBIN_H
#define VORLA_MODULBIN_H

#include "setup.h"

VORLA_BEGIN_C

struct defmodule;

void DefmoduleBinarySetup(void);

extern struct defmodule *DefmoduleArray;
extern long BloadedModuleCount;

VORLA_END_C

#endif
