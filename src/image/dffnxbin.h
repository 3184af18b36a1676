/*
 * dffnxbin.h: the deffunction part of a binary image.
 */
#ifndef VORLA_DFFNXBIN_H
#define VORLA_DFFNXBIN_H

#include "setup.h"

VORLA_BEGIN_C

void SetupDeffunctionsBload(void);
void *BloadDeffunctionModuleReference(int moduleIndex);

VORLA_END_C

#endif
