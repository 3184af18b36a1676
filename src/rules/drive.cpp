/*
 * drive.cpp: the join network drive; its state flag.
 */
#include "drive.h"

extern "C" {

int JoinOperationInProgress = FALSE;

}  // extern "C"
