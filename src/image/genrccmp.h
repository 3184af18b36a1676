/*
 * genrccmp.h: the generic functions of generated C source.
 */
#ifndef VORLA_GENRCCMP_H
#define VORLA_GENRCCMP_H

#include <stdio.h>

#include "setup.h"

/* Declares the setup that registers generic functions with the code generator, and two reference
   printers that need the item this setup creates. */
VORLA_BEGIN_C

struct CodeGeneratorItem;
extern struct CodeGeneratorItem *GenericCodeItem;

void SetupGenericsCompiler(void);
void DefgenericCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);
void PrintGenericFunctionReference(FILE *theFile, void *theGeneric, int imageID, int maxIndices);

VORLA_END_C

#endif
