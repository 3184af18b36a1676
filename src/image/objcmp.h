/*
 * objcmp.h: the class side of the object system in generated C source:
 * the class id map, the class and slot-name tables, the slot-name entries
 * and per module the classes with their class lists, slot descriptors,
 * instance templates, slot-name maps, message handlers and handler order
 * maps. ObjectsRunTimeInitialize (classini.h) installs them in a compiled
 * program.
 */
#ifndef VORLA_OBJCMP_H
#define VORLA_OBJCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct CodeGeneratorItem;

extern struct CodeGeneratorItem *ObjectCodeItem;

void SetupObjectsCompiler(void);
/* "&J..." for a class, "NULL" for none; also the writer of expression
   nodes holding a class. */
void PrintClassReference(FILE *theFile, void *theClass, int imageID, int maxIndices);
void DefclassCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);

VORLA_END_C

#endif
