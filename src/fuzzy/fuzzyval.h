/*
 * fuzzyval.h: the fuzzy set record every fuzzy value of the system is made
 * of, with the operations the atom table needs to intern such values:
 * copying, giving a value back, the point arrays, and the comparison that
 * decides whether two values may share one atom.
 */
#ifndef VORLA_FUZZYVAL_H
#define VORLA_FUZZYVAL_H

#include "setup.h"

VORLA_BEGIN_C

struct deftemplate;

/* A piecewise-linear membership function given by n points. The record, its
   two arrays (maxn doubles each) and its name (length + 1) are pool blocks. */
struct fuzzy_value {
  struct deftemplate *whichDeftemplate;
  char *name;
  int maxn;
  int n;
  double *x;
  double *y;
};

double *FgetArray(int length);
void FrtnArray(double *array, int length);

struct fuzzy_value *CopyFuzzyValue(struct fuzzy_value *fv);
void rtnFuzzyValue(struct fuzzy_value *fv);

/* TRUE when an interned copy of stored may stand for candidate: the candidate
   has a deftemplate, both have the same one, the same number of points, the
   same name and exactly equal points. */
int FuzzyValuesShareable(struct fuzzy_value *candidate, struct fuzzy_value *stored);

VORLA_END_C

#endif
