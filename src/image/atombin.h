/*
 * atombin.h: the atom section of the binary files: every symbol, float,
 * integer, bit map and fuzzy value a file needs, written once and referred
 * to by index. Knowledge-base images and binary instance files share it.
 *
 * Before writing, the needed flags are cleared and set by the writers'
 * marking, and SetAtomicValueIndices numbers the needed atoms; the section
 * is written in hash-table order. Reading checks the section first
 * (CheckNeededAtomicValues, which interns nothing), then interns the atoms
 * into the five index arrays that live until FreeAtomicValueStorage.
 */
#ifndef VORLA_ATOMBIN_H
#define VORLA_ATOMBIN_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct binaryInput;
struct symbolHashNode;
struct floatHashNode;
struct integerHashNode;
struct bitMapHashNode;
struct fuzzyValueHashNode;

#define BINARY_SYMBOLS 0
#define BINARY_FLOATS 1
#define BINARY_INTEGERS 2
#define BINARY_BITMAPS 3
#define BINARY_FUZZY_VALUES 4

extern struct symbolHashNode **SymbolArray;
extern struct floatHashNode **FloatArray;
extern struct integerHashNode **IntegerArray;
extern struct bitMapHashNode **BitMapArray;
extern struct fuzzyValueHashNode **FuzzyValueArray;

void InitAtomicValueNeededFlags(void);
void WriteNeededAtomicValues(FILE *file);

/* The deftemplate of a fuzzy value is written as its index among the
   image's deftemplates; files that hold no deftemplates (binary instance
   files) write the atom index of the deftemplate's name instead, which the
   writers must have marked needed. */
void SetFuzzyTemplatesByName(int byName);

/* Checks the section at the input's position and moves past it; counts of
   the section are kept for CheckedAtomCount. fuzzyTemplateCount bounds the
   deftemplate index of fuzzy values; BINARY_TEMPLATES_BY_NAME takes it for
   the index of a symbol of the section. */
#define BINARY_TEMPLATES_BY_NAME (-1L)
int CheckNeededAtomicValues(struct binaryInput *input, long fuzzyTemplateCount);
long CheckedAtomCount(int kind);
/* The bytes of a bit map of the section being checked: its length, and
   the bytes in *bytes; -1 for an index outside the section. Valid until
   the checks end. */
int CheckedBitMapBytes(long index, const unsigned char **bytes);
/* The text of the symbol of the section being checked at an index; NULL
   for an index outside it. */
const char *CheckedSymbolText(long index);
/* The integer of the section being checked at an index; FALSE for an
   index outside it. */
int CheckedIntegerValue(long index, long *value);
/* Reads a checked section; fuzzyTemplate answers the deftemplate of a
   fuzzy value's index (never called for -1; for a section written by name,
   SymbolArray is filled when it is called). FALSE when an index array
   cannot be had, or when fuzzyTemplate answers no deftemplate. */
int ReadNeededAtomicValues(struct binaryInput *input, void *(*fuzzyTemplate)(long index));
void FreeAtomicValueStorage(void);

VORLA_END_C

#endif
