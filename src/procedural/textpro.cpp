/*
 * textpro.cpp: the help and text-entry function family. Its functions are registered here
 * as the family is built; none is registered yet.
 */
#include "textpro.h"

extern "C" {

void HelpFunctionDefinitions(void) {}

}  // extern "C"
