/*
 * modulcmp.h: the defmodules of generated C source: the modules, the table
 * of each module's item headers, and the import and export lists.
 */
#ifndef VORLA_MODULCMP_H
#define VORLA_MODULCMP_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct defmodule;
struct CodeGeneratorItem;

extern struct CodeGeneratorItem *DefmoduleCodeItem;

void DefmoduleCompilerSetup(void);
/* The reference of a module's own record, or NULL. */
void PrintDefmoduleReference(FILE *theFile, struct defmodule *theModule);

VORLA_END_C

#endif
