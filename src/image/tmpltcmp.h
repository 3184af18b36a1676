/*
 * tmpltcmp.h: the deftemplates of generated C source.
 */
#ifndef VORLA_TMPLTCMP_H
#define VORLA_TMPLTCMP_H

#include <stdio.h>

#include "setup.h"

/* Offers the setup call, which must come first because it creates the code item whose array names
   both reference writers print into other tables' initializers. */
VORLA_BEGIN_C

struct deftemplate;
struct CodeGeneratorItem;

extern struct CodeGeneratorItem *DeftemplateCodeItem;

void DeftemplateCompilerSetup(void);
void DeftemplateCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices);
void DeftemplateCConstructReference(FILE *theFile, void *theDeftemplate, int imageID,
                                    int maxIndices);

VORLA_END_C

#endif
