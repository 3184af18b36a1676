/*
 * fuzzylv.cpp: linguistic variables: the standard shapes and the install
 * operations of fuzzy-value atoms.
 */
#include "fuzzylv.h"

#include "fuzzyval.h"
#include "setup.h"
#include "symbol.h"

extern "C" {

double S_array[9];
double Z_array[9];
double PI_array[9];

double sFunction(double x, double a, double b, double c)
{
  if (x <= a) return 0.0;
  if (x <= b) return 2.0 * (x - a) * (x - a) / ((c - a) * (c - a));
  if (x >= c) return 1.0;
  return 1.0 - 2.0 * (x - c) * (x - c) / ((c - a) * (c - a));
}

void Init_S_Z_PI_yvalues(void)
{
  for (int i = 0; i < 9; i++) S_array[i] = sFunction(i / 8.0, 0.0, 0.5, 1.0);
  for (int i = 0; i < 9; i++) Z_array[i] = S_array[8 - i];
  PI_array[0] = PI_array[8] = 0.0;
  PI_array[4] = 1.0;
  for (int i = 1; i <= 3; i++) PI_array[i] = PI_array[8 - i] = sFunction(i / 4.0, 0.0, 0.5, 1.0);
}

struct fuzzy_value *Get_S_Z_or_PI_FuzzyValue(double alpha, double beta, double gamma, int kind)
{
  struct fuzzy_value *fv;
  if (kind == PI_FUNCTION) {
    if (beta == 0.0) {
      fv = NewFuzzyValue(NULL, 3);
      fv->n = 3;
      for (int i = 0; i < 3; i++) fv->x[i] = gamma;
      fv->y[1] = 1.0;
    } else {
      fv = NewFuzzyValue(NULL, 9);
      fv->n = 9;
      for (int i = 0; i < 9; i++) {
        if (i == 0) fv->x[i] = gamma - beta;
        else if (i < 4) fv->x[i] = gamma - beta + i * beta / 4.0;
        else if (i == 4) fv->x[i] = gamma;
        else if (i < 8) fv->x[i] = gamma + (i - 4) * beta / 4.0;
        else fv->x[i] = gamma + beta;
        fv->y[i] = PI_array[i];
      }
    }
  } else {
    const double *shape = (kind == S_FUNCTION) ? S_array : Z_array;
    if (alpha == gamma) {
      fv = NewFuzzyValue(NULL, 2);
      fv->n = 2;
      fv->x[0] = fv->x[1] = alpha;
      fv->y[0] = shape[0];
      fv->y[1] = shape[8];
    } else {
      fv = NewFuzzyValue(NULL, 9);
      fv->n = 9;
      for (int i = 0; i < 9; i++) {
        fv->x[i] = (i == 8) ? gamma : alpha + i * (gamma - alpha) / 8.0;
        fv->y[i] = shape[i];
      }
    }
  }
  SetFuzzyValueName(fv, "???");
  return fv;
}

void InstallFuzzyValue(void *theValue)
{
  if (theValue == NULL) return;
  IncrementFuzzyValueCount(theValue);
}

void DeinstallFuzzyValue(void *theValue)
{
  if (theValue == NULL) return;
  DecrementFuzzyValueCount(theValue);
}

}  // extern "C"
