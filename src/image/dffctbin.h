/*
 * dffctbin.h: the deffacts part of a binary image.
 */
#ifndef VORLA_DFFCTBIN_H
#define VORLA_DFFCTBIN_H

#include "setup.h"

VORLA_BEGIN_C

void DeffactsBinarySetup(void);
void *BloadDeffactsModuleReference(int moduleIndex);

VORLA_END_C

#endif
