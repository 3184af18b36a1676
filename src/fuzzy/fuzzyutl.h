/*
 * fuzzyutl.h: the geometry of fuzzy sets: the height of the intersection of
 * two sets, intersection, union, complement, cutting, raising and scaling a
 * set at a level, the merging of a new fuzzy fact into an equal one, and the
 * printing of fuzzy sets.
 */
#ifndef VORLA_FUZZYUTL_H
#define VORLA_FUZZYUTL_H

#include "setup.h"

VORLA_BEGIN_C

struct fuzzy_value;

/* Two coordinates are one when they differ by less than this. */
#define FUZZY_TOLERANCE 1e-8

int FZ_EQUAL(double a, double b);

/* Height of the intersection (the largest membership both sets reach at a
   common x); builds no set. */
double max_of_min(struct fuzzy_value *f1, struct fuzzy_value *f2);
/* The worker behind max_of_min and fintersect: the height, and the
   intersection in *result when wantSet is TRUE. */
double maxmin_intersect(struct fuzzy_value *f1, struct fuzzy_value *f2, int wantSet,
                        struct fuzzy_value **result);
struct fuzzy_value *fintersect(struct fuzzy_value *f1, struct fuzzy_value *f2);
struct fuzzy_value *funion(struct fuzzy_value *f1, struct fuzzy_value *f2);
int nonintersectiontest(double *xA, double *yA, double *xB, double *yB, int nA, int nB);
void fcompliment(struct fuzzy_value *fv);

/* A new set: f raised to level (union with the constant set) or cut at it. */
struct fuzzy_value *horizontal_union(struct fuzzy_value *f, double level);
struct fuzzy_value *horizontal_intersection(struct fuzzy_value *f, double level);
/* A copy of f whose largest membership is brought down to level. */
struct fuzzy_value *max_prod_scale(struct fuzzy_value *f, double level);

VORLA_END_C

#endif
