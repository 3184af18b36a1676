/*
 * genrccmp.h: the generic functions of generated C source, and the
 * routine a compiled program calls to give method restrictions the system
 * classes it makes at start-up.
 */
#ifndef VORLA_GENRCCMP_H
#define VORLA_GENRCCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;
extern struct CodeGeneratorItem *GenericCodeItem;

void SetupGenericsCompiler(void);
void DefgenericCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);
void PrintGenericFunctionReference(FILE *theFile, void *theGeneric, int imageID, int maxIndices);

/* Where the generated source holds no class records, a restriction on a
   system class is written empty and the image initialiser fills it with
   this routine from the system class of that name; FALSE when there is
   none. */
int SetRestrictionClass(void **where, const char *className);

VORLA_END_C

#endif
