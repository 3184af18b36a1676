/*
 * globlcmp.h: the defglobals of generated C source.
 */
#ifndef VORLA_GLOBLCMP_H
#define VORLA_GLOBLCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;
extern struct CodeGeneratorItem *DefglobalCodeItem;

void DefglobalCompilerSetup(void);
void DefglobalCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);
/* A NULL theDefglobal is written as the word NULL; otherwise its bsaveID must already be numbered,
   since array and slot are computed from it. */
void DefglobalCConstructReference(FILE *theFile, void *theDefglobal, int imageID, int maxIndices);

VORLA_END_C

#endif
