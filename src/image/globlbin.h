/*
 * globlbin.h: the defglobal part of a binary image.
 */
#ifndef VORLA_GLOBLBIN_H
#define VORLA_GLOBLBIN_H

#include "setup.h"

VORLA_BEGIN_C

void DefglobalBinarySetup(void);
void *BloadDefglobalModuleReference(int moduleIndex);

VORLA_END_C

#endif
