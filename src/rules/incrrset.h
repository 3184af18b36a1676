/*
 * incrrset.h: bringing a new rule's joins and pattern nodes up to date with
 * the facts and instances that already exist.
 */
#ifndef VORLA_INCRRSET_H
#define VORLA_INCRRSET_H

#include "setup.h"

VORLA_BEGIN_C

extern int IncrementalResetInProgress;

void IncrementalReset(void *theRule);
int GetIncrementalReset(void);
int SetIncrementalReset(int value);
int GetIncrementalResetCommand(void);
int SetIncrementalResetCommand(void);

VORLA_END_C

#endif
