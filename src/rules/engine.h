/*
 * engine.h: the run engine.
 */
#ifndef VORLA_ENGINE_H
#define VORLA_ENGINE_H

#include "setup.h"

struct defrule;

VORLA_BEGIN_C

/* The rule disjunct whose actions are running; none between firings. */
extern struct defrule *ExecutingRule;

VORLA_END_C

#endif
