/*
 * symblcmp.h: the atom tables of generated C source, and the references to
 * atoms that every other part of the generated source writes.
 */
#ifndef VORLA_SYMBLCMP_H
#define VORLA_SYMBLCMP_H

#include <stdio.h>

#include "setup.h"
#include "symbol.h"

VORLA_BEGIN_C

/* Numbers every atom and writes the bucket arrays and the node arrays of
   all five tables into file group 1. */
void AtomicValuesToCode(const char *baseName);

void PrintSymbolReference(FILE *theFile, SYMBOL_HN *theSymbol);
void PrintFloatReference(FILE *theFile, FLOAT_HN *theFloat);
void PrintIntegerReference(FILE *theFile, INTEGER_HN *theInteger);
void PrintBitMapReference(FILE *theFile, BITMAP_HN *theBitMap);
void PrintFuzzyValueReference(FILE *theFile, FUZZY_VALUE_HN *theFuzzyValue);

VORLA_END_C

#endif
