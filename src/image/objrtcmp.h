/*
 * objrtcmp.h: the object pattern network of generated C source: its
 * pattern nodes and alpha nodes, and the two entry pointers the image
 * initialiser sets.
 */
#ifndef VORLA_OBJRTCMP_H
#define VORLA_OBJRTCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;

extern struct CodeGeneratorItem *ObjectPatternsCodeItem;

void ObjectPatternsCompilerSetup(void);
/* "&W..." for an alpha node, "NULL" for none: how a join names the alpha
   node it is entered from. */
void ObjectPatternNodeReference(void *theAlphaNode, FILE *theFile, int imageID, int maxIndices);

VORLA_END_C

#endif
