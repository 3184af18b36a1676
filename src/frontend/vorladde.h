/*
 * vorladde.h: the IPC service through which another program completes,
 * loads or batch-runs command text.
 */
#ifndef VORLA_VORLADDE_H
#define VORLA_VORLADDE_H

#include "setup.h"

VORLA_BEGIN_C

/* States of the service. */
enum DDEServiceState { DDE_NOT_STARTED = 0, DDE_RUNNING, DDE_UNREGISTERED, DDE_UNINITIALISED };

int StartUpDDE(void);
void ShutDownDDE(void);
void QuitDDE(void);
int GetDDEState(void);

VORLA_END_C

#endif
