/*
 * cfdecl.h: the certainty factor of a rule's declaration and the standard
 * concluding certainty factor of an activation.
 */
#ifndef VORLA_CFDECL_H
#define VORLA_CFDECL_H

#include "setup.h"

struct expr;
struct partialMatch;

VORLA_BEGIN_C

struct expr *ParseDeclareUncertainty(const char *readSource, const char *ruleName, int *error,
                                     double *cfValue);
double computeStdConclCF(double factor, struct partialMatch *basis);

VORLA_END_C

#endif
