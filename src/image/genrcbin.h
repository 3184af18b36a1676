/*
 * genrcbin.h: the generic function part of a binary image: generic
 * functions with their methods, the parameter restrictions of the methods
 * and the classes each restriction names.
 */
#ifndef VORLA_GENRCBIN_H
#define VORLA_GENRCBIN_H

#include "setup.h"

VORLA_BEGIN_C

void SetupGenericsBload(void);
void *BloadDefgenericModuleReference(int moduleIndex);

VORLA_END_C

#endif
