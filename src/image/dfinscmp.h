/*
 * dfinscmp.h: the definstances of generated C source.
 */
#ifndef VORLA_DFINSCMP_H
#define VORLA_DFINSCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;

/* NULL until SetupDefinstancesCompiler runs, which must come before DefinstancesCModuleReference,
   since that takes its array name from here. */
extern struct CodeGeneratorItem *DefinstancesCodeItem;

void SetupDefinstancesCompiler(void);
void DefinstancesCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);

VORLA_END_C

#endif
