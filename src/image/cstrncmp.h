/*
 * cstrncmp.h: the shared constraint records in generated C source.
 */
#ifndef VORLA_CSTRNCMP_H
#define VORLA_CSTRNCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct constraintRecord;

/* Numbers and writes the records of the constraint table; answers the next
   free file number of the group, -1 when nothing was written or the first
   file could not be created, 0 when a later file could not be created. */
int ConstraintsToCode(const char *baseName, int fileGroup, FILE *headerFP, int imageID,
                      int maxIndices);
void PrintConstraintReference(FILE *theFile, struct constraintRecord *theConstraint, int imageID,
                              int maxIndices);

VORLA_END_C

#endif
