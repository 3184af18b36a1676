/*
 * iofun.cpp: the input and output function family. Its functions are registered here
 * as the family is built; none is registered yet.
 */
#include "iofun.h"

extern "C" {

void IOFunctionDefinitions(void) {}

}  // extern "C"
