/*
 * ruledef.h: the defrule construct with its run engine and agenda.
 */
#ifndef VORLA_RULEDEF_H
#define VORLA_RULEDEF_H

#include "setup.h"

VORLA_BEGIN_C

/* Switches of the watch items "rules", "activations", "statistics" and
   "focus". */
extern int WatchRules;
extern int WatchActivations;
extern int WatchStatistics;
extern int WatchFocus;

void InitializeDefrules(void);

VORLA_END_C

#endif
