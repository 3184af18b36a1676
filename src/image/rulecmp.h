/*
 * rulecmp.h: the defrules and the join network of generated C source, and
 * what a compiled program rebuilds of the join network at start.
 */
#ifndef VORLA_RULECMP_H
#define VORLA_RULECMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;

extern struct CodeGeneratorItem *DefruleCodeItem;

void DefruleCompilerSetup(void);
void DefruleCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);
/* The hashed indexes of the join memories are not part of the records
   written: once a compiled image's modules are installed they are built
   for every join of every rule. */
void RebuildJoinIndexes(void);

VORLA_END_C

#endif
