/*
 * fuzzyval.cpp: the fuzzy set record's life cycle: its point arrays, exact
 * copies, compaction, renaming, giving a value back to the pools, and the
 * comparison that lets two fuzzy values share one interned atom.
 */
#include "fuzzyval.h"

#include <string.h>

#include "fuzzymod.h"
#include "memory.h"

namespace {

// Builds, copies, shrinks, renames and releases fuzzy set records whose arrays and name come from
// a pool that must be told a block's size again on release. Array sizes go through Bytes, which
// counts a length below 1 as 1, so an empty array still owns a block and is released with the size
// it was requested with. The record's maxn is therefore the true length of x and y, while n counts
// the points in use, and the name's size is worked out from its text. NewFuzzyValue sets up this
// state, CopyFuzzyValue and CompactFuzzyValue preserve it, and rtnFuzzyValue relies on it.
size_t Bytes(int length, size_t width) { return width * (size_t) (length > 0 ? length : 1); }

char *PoolText(const char *text)
{
  // The block is exactly the text plus its terminator. Releases compute strlen + 1 again, so a
  // name must not be shortened or lengthened in place.
  size_t length = strlen(text) + 1;
  char *copy = static_cast<char *>(gm2(length));
  memcpy(copy, text, length);
  return copy;
}

}  // namespace

extern "C" {

double *FgetArray(int length) { return static_cast<double *>(gm1(Bytes(length, sizeof(double)))); }

void FrtnArray(double *array, int length)
{
  if (array != NULL) rm(array, Bytes(length, sizeof(double)));
}

short *IgetArray(int length) { return static_cast<short *>(gm1(Bytes(length, sizeof(short)))); }

void IrtnArray(short *array, int length)
{
  if (array != NULL) rm(array, Bytes(length, sizeof(short)));
}

char *CgetArray(int length) { return static_cast<char *>(gm1(Bytes(length, 1))); }

void CrtnArray(char *array, int length)
{
  if (array != NULL) rm(array, Bytes(length, 1));
}

struct fuzzy_value *NewFuzzyValue(struct deftemplate *whichDeftemplate, int maxn)
{
  if (maxn < 1) maxn = 1;
  struct fuzzy_value *fv = get_struct(fuzzy_value);
  fv->whichDeftemplate = whichDeftemplate;
  fv->name = NULL;
  fv->maxn = maxn;
  fv->n = 0;
  fv->x = FgetArray(maxn);
  fv->y = FgetArray(maxn);
  return fv;
}

void SetFuzzyValueName(struct fuzzy_value *fv, const char *text)
{
  if (fv->name != NULL) rm(fv->name, strlen(fv->name) + 1);
  fv->name = (text != NULL) ? PoolText(text) : NULL;
}

struct fuzzy_value *CopyFuzzyValue(struct fuzzy_value *fv)
{
  if (fv == NULL) return NULL;
  // The copy gets room for the points in use only, so it may have a smaller maxn than its source;
  // an empty source still yields arrays of one element.
  struct fuzzy_value *copy = NewFuzzyValue(fv->whichDeftemplate, fv->n);
  if (fv->name != NULL) copy->name = PoolText(fv->name);
  copy->n = fv->n;
  if (fv->n > 0) {
    memcpy(copy->x, fv->x, sizeof(double) * (size_t) fv->n);
    memcpy(copy->y, fv->y, sizeof(double) * (size_t) fv->n);
  }
  return copy;
}

void CompactFuzzyValue(struct fuzzy_value *fv)
{
  if ((fv == NULL) || (fv->maxn <= fv->n) || (fv->n < 1)) return;
  double *x = FgetArray(fv->n);
  double *y = FgetArray(fv->n);
  memcpy(x, fv->x, sizeof(double) * (size_t) fv->n);
  memcpy(y, fv->y, sizeof(double) * (size_t) fv->n);
  // The old arrays go back with the old maxn, so maxn may be lowered to n only after both
  // releases.
  FrtnArray(fv->x, fv->maxn);
  FrtnArray(fv->y, fv->maxn);
  fv->x = x;
  fv->y = y;
  fv->maxn = fv->n;
}

void rtnFuzzyValue(struct fuzzy_value *fv)
{
  if (fv == NULL) return;
  FrtnArray(fv->x, fv->maxn);
  FrtnArray(fv->y, fv->maxn);
  if (fv->name != NULL) rm(fv->name, strlen(fv->name) + 1);
  rtn_struct(fuzzy_value, fv);
}

void DropRepeatedLastPoint(struct fuzzy_value *fv)
{
  int n = fv->n;
  // Only the count drops. The arrays and maxn stay as they are, so the later release still gives
  // the right size.
  if ((n > 1) && (fv->x[n - 1] == fv->x[n - 2]) && (fv->y[n - 1] == fv->y[n - 2])) fv->n--;
}

int ModifyFuzzyValue(struct fuzzyModifier *modifier, struct fuzzy_value *fv)
{
  const char *old = (fv->name != NULL) ? fv->name : "";
  // One byte for the space and one for the terminator: "very" and "tall" need 4 + 1 + 4 + 1 = 10.
  // A value without a name ends up as the modifier name and a trailing space.
  size_t length = strlen(modifier->name) + 1 + strlen(old) + 1;
  char *name = static_cast<char *>(gm2(length));
  strcpy(name, modifier->name);
  strcat(name, " ");
  strcat(name, old);
  // old points into this block, so it can be released only once strcat has copied from it.
  if (fv->name != NULL) rm(fv->name, strlen(fv->name) + 1);
  fv->name = name;
  // The new name is already in place when the modifier runs, so it stays even when FALSE comes
  // back.
  return executeModifyFunction(fv, modifier);
}

int FuzzyValuesShareable(struct fuzzy_value *candidate, struct fuzzy_value *stored)
{
  if ((candidate->whichDeftemplate == NULL) ||
      (candidate->whichDeftemplate != stored->whichDeftemplate))
    return FALSE;
  if (candidate->n != stored->n) return FALSE;
  // With at least one name NULL, the pointers are equal only if both are NULL; strcmp is reached
  // with two real texts.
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

}  // extern "C"
