/*
 * dffnxcmp.h: the deffunctions of generated C source.
 */
#ifndef VORLA_DFFNXCMP_H
#define VORLA_DFFNXCMP_H

#include <stdio.h>

#include "setup.h"

/* Setup must run before the two reference printers, because both read the array names from
   DeffunctionCodeItem, which is NULL until then. */
VORLA_BEGIN_C

struct CodeGeneratorItem;
extern struct CodeGeneratorItem *DeffunctionCodeItem;

void SetupDeffunctionCompiler(void);
void DeffunctionCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);
void PrintDeffunctionReference(FILE *theFile, void *theDeffunction, int imageID, int maxIndices);

VORLA_END_C

#endif
