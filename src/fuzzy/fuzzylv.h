/*
 * fuzzylv.h: linguistic variables: the fuzzy form of the deftemplate
 * construct, with its universe of discourse, units and primary terms, the
 * standard S, Z and PI shapes, and the install operations of fuzzy-value
 * atoms, which keep a fuzzy deftemplate busy while its values are used.
 */
#ifndef VORLA_FUZZYLV_H
#define VORLA_FUZZYLV_H

#include "setup.h"

VORLA_BEGIN_C

struct fuzzy_value;

/* The standard shapes sampled at nine points on [0, 1]. */
extern double S_array[9];
extern double Z_array[9];
extern double PI_array[9];

double sFunction(double x, double a, double b, double c);
void Init_S_Z_PI_yvalues(void);
/* A standard set named "???" without deftemplate: kind S_FUNCTION (alpha,
   gamma), Z_FUNCTION (alpha, gamma) or PI_FUNCTION (width beta, centre
   gamma). */
struct fuzzy_value *Get_S_Z_or_PI_FuzzyValue(double alpha, double beta, double gamma, int kind);

void InstallFuzzyValue(void *theValue);
void DeinstallFuzzyValue(void *theValue);

VORLA_END_C

#endif
