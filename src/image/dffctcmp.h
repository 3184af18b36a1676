/*
 * dffctcmp.h: the deffacts of generated C source.
 */
#ifndef VORLA_DFFCTCMP_H
#define VORLA_DFFCTCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;
extern struct CodeGeneratorItem *DeffactsCodeItem;

void DeffactsCompilerSetup(void);
void DeffactsCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);

VORLA_END_C

#endif
