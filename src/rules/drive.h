/*
 * drive.h: the join network drive.
 */
#ifndef VORLA_DRIVE_H
#define VORLA_DRIVE_H

#include "setup.h"

VORLA_BEGIN_C

/* Set while a fact or instance is driven through the networks: no assert
   or retract may start then. */
extern int JoinOperationInProgress;

VORLA_END_C

#endif
