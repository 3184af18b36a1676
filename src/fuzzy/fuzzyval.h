/*
 * fuzzyval.h: the fuzzy set record every fuzzy value of the system is made
 * of, and the life cycle of such records: their point arrays, exact copies,
 * compaction, renaming under a modifier, giving a value back, and the
 * comparison that decides whether two values may share one interned atom.
 */
#ifndef VORLA_FUZZYVAL_H
#define VORLA_FUZZYVAL_H

#include "setup.h"

VORLA_BEGIN_C

struct deftemplate;
struct fuzzyModifier;

/* A piecewise-linear membership function given by n points (1 <= n <= maxn):
   membership is y[0] left of x[0], y[n-1] right of x[n-1] and the straight
   line between consecutive points; two points on one x make a vertical
   step. The record, its two arrays (maxn doubles each) and its name
   (length + 1) are pool blocks. */
struct fuzzy_value {
  struct deftemplate *whichDeftemplate;
  char *name;
  int maxn;
  int n;
  double *x;
  double *y;
};

/* Zero-filled pool arrays of n doubles, 16-bit integers or bytes. */
double *FgetArray(int length);
void FrtnArray(double *array, int length);
short *IgetArray(int length);
void IrtnArray(short *array, int length);
char *CgetArray(int length);
void CrtnArray(char *array, int length);

struct fuzzy_value *CopyFuzzyValue(struct fuzzy_value *fv);
void CompactFuzzyValue(struct fuzzy_value *fv);
void rtnFuzzyValue(struct fuzzy_value *fv);

/* A new value with room for maxn points, no points, no name. */
struct fuzzy_value *NewFuzzyValue(struct deftemplate *whichDeftemplate, int maxn);

/* Replaces the value's name by a pool copy of text (none for NULL). */
void SetFuzzyValueName(struct fuzzy_value *fv, const char *text);

/* Removes the last point when it repeats the one before it exactly: the
   point stores call it after moving a point, so that a stored set never
   holds a segment of length zero. */
void DropRepeatedLastPoint(struct fuzzy_value *fv);

/* Renames the value "modifier-name value-name" and applies the modifier.
   FALSE when a user modifier failed: the points are then not to be used. */
int ModifyFuzzyValue(struct fuzzyModifier *modifier, struct fuzzy_value *fv);

/* TRUE when an interned copy of stored may stand for candidate: the candidate
   has a deftemplate, both have the same one, the same number of points, the
   same name and exactly equal points. */
int FuzzyValuesShareable(struct fuzzy_value *candidate, struct fuzzy_value *stored);

VORLA_END_C

#endif
