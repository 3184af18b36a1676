/*
 * modulpsr.h: the defmodule construct parser, its import and export
 * lists, and the conflict tests between them that the other construct
 * parsers rely on.
 */
#ifndef VORLA_MODULPSR_H
#define VORLA_MODULPSR_H

#include "setup.h"

/* One per construct kind that import and export clauses may name;
   typeExpected is the token type that names of the kind must have. */
struct portConstructItem {
  const char *constructName;
  int typeExpected;
  struct portConstructItem *next;
};

VORLA_BEGIN_C

int ParseDefmodule(const char *logicalName);
struct portConstructItem *AddPortConstructItem(const char *constructName, int typeExpected);
struct portConstructItem *ValidPortConstructItem(const char *constructName);
int FindImportExportConflict(const char *constructType, void *theModule, const char *name);

VORLA_END_C

#endif
