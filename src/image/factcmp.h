/*
 * factcmp.h: the fact pattern networks of generated C source.
 */
#ifndef VORLA_FACTCMP_H
#define VORLA_FACTCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;

extern struct CodeGeneratorItem *FactPatternsCodeItem;

void FactPatternsCompilerSetup(void);
/* The A_ element of a fact pattern node, or NULL; also the fact pattern
   kind's code reference, through which joins name the node they enter
   from. */
void FactPatternNodeReference(void *theNode, FILE *theFile, int imageID, int maxIndices);

VORLA_END_C

#endif
