/*
 * fuzzylv.h: linguistic variables: the fuzzy form of the deftemplate
 * construct, with its universe of discourse, units and primary terms, the
 * standard S, Z and PI shapes, the building of sets described at run time,
 * and the install operations of fuzzy-value atoms, which keep a fuzzy
 * deftemplate busy while its values are used.
 */
#ifndef VORLA_FUZZYLV_H
#define VORLA_FUZZYLV_H

#include "setup.h"

VORLA_BEGIN_C

struct fuzzy_value;
struct fuzzyValueHashNode;
struct symbolHashNode;
struct expr;

/* One primary term of a linguistic variable: its set, interned, named
   after the term and belonging to the variable's deftemplate. */
struct primary_term {
  struct fuzzyValueHashNode *fuzzy_value_description;
  struct primary_term *next;
};

/* The linguistic variable of a fuzzy deftemplate: the universe of
   discourse [from, to], optional units and the terms in definition
   order. */
struct fuzzyLv {
  double from;
  double to;
  struct symbolHashNode *units;
  struct primary_term *primary_term_list;
};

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

/* The tolerance within which values outside the universe are taken back
   into it: 1e-8 of a universe narrower than 1.0, else 1e-8. */
double FuzzyRangeTolerance(struct fuzzyLv *lv);
/* TRUE when from..to can be a universe of discourse: both numbers (no NaN),
   from <= to, and a finite width, so that every difference of two values of
   the universe, and every sum of two such differences, stays finite. */
int FuzzyUniverseUsable(double from, double to);

/* Appends a point of a term or point-list set: a repeat of the last point
   is dropped, a run of one membership keeps only its ends, and a vertical
   run only its bottom and top. The arrays grow by ten points. */
void StoreTermPoint(struct fuzzy_value *fv, double x, double y);

/* Builds the set of a run-time set description (expression types 70 to
   73); none, with *error set, after a message on werror. */
struct fuzzy_value *getConstantFuzzyValue(struct expr *theExpression, int *error);

void InstallFuzzyValue(void *theValue);
void DeinstallFuzzyValue(void *theValue);

VORLA_END_C

#endif
