/*
 * dffctdef.cpp: the deffacts construct. Not built yet: nothing registers.
 */
#include "dffctdef.h"

extern "C" {

void InitializeDeffacts(void) {}

}  // extern "C"
