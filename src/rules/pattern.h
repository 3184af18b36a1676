/*
 * pattern.h: the words reserved for rule patterns, which may not name a
 * deftemplate or the relation of a fact.
 */
#ifndef VORLA_PATTERN_H
#define VORLA_PATTERN_H

#include "setup.h"

struct reservedPatternSymbol {
  const char *theSymbol;
  const char *reservedBy;
  struct reservedPatternSymbol *next;
};

VORLA_BEGIN_C

struct reservedPatternSymbol *AddReservedPatternSymbol(const char *theSymbol, const char *reservedBy);
int ReservedPatternSymbol(const char *theSymbol, const char *checkedBy);
void ReservedPatternSymbolErrorMsg(const char *theSymbol, const char *usedAs);

VORLA_END_C

#endif
