/*
 * strngfun.cpp: the string function family. Its functions are registered here
 * as the family is built; none is registered yet.
 */
#include "strngfun.h"

extern "C" {

void StringFunctionDefinitions(void) {}

}  // extern "C"
