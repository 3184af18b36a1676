/*
 * fuzzyval.cpp: the fuzzy set record's life cycle: its point arrays, exact
 * copies, giving a value back to the pools, and the comparison that lets two
 * fuzzy values share one interned atom.
 */
#include "fuzzyval.h"

#include <string.h>

#include "memory.h"

double *FgetArray(int length)
{
  return static_cast<double *>(gm1(sizeof(double) * (size_t) (length > 0 ? length : 1)));
}

void FrtnArray(double *array, int length)
{
  if (array == NULL) return;
  rm(array, sizeof(double) * (size_t) (length > 0 ? length : 1));
}

struct fuzzy_value *CopyFuzzyValue(struct fuzzy_value *fv)
{
  if (fv == NULL) return NULL;
  struct fuzzy_value *copy = get_struct(fuzzy_value);
  copy->whichDeftemplate = fv->whichDeftemplate;
  if (fv->name != NULL) {
    size_t length = strlen(fv->name) + 1;
    copy->name = static_cast<char *>(gm2(length));
    memcpy(copy->name, fv->name, length);
  } else {
    copy->name = NULL;
  }
  copy->n = fv->n;
  copy->maxn = fv->n;
  copy->x = FgetArray(fv->n);
  copy->y = FgetArray(fv->n);
  if (fv->n > 0) {
    memcpy(copy->x, fv->x, sizeof(double) * (size_t) fv->n);
    memcpy(copy->y, fv->y, sizeof(double) * (size_t) fv->n);
  }
  return copy;
}

void rtnFuzzyValue(struct fuzzy_value *fv)
{
  if (fv == NULL) return;
  FrtnArray(fv->x, fv->maxn);
  FrtnArray(fv->y, fv->maxn);
  if (fv->name != NULL) rm(fv->name, strlen(fv->name) + 1);
  rtn_struct(fuzzy_value, fv);
}

int FuzzyValuesShareable(struct fuzzy_value *candidate, struct fuzzy_value *stored)
{
  if ((candidate->whichDeftemplate == NULL) ||
      (candidate->whichDeftemplate != stored->whichDeftemplate))
    return FALSE;
  if (candidate->n != stored->n) return FALSE;
  if ((candidate->name == NULL) || (stored->name == NULL)) {
    if (candidate->name != stored->name) return FALSE;
  } else if (strcmp(candidate->name, stored->name) != 0) {
    return FALSE;
  }
  for (int i = 0; i < candidate->n; i++) {
    if ((candidate->x[i] != stored->x[i]) || (candidate->y[i] != stored->y[i])) return FALSE;
  }
  return TRUE;
}
