/*
 * multifun.cpp: the multifield function family. Its functions are registered here
 * as the family is built; none is registered yet.
 */
#include "multifun.h"

extern "C" {

void MultifieldFunctionDefinitions(void) {}

}  // extern "C"
