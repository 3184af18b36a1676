/*
 * conscomp.cpp: the constructs-to-c generator. The generator is not built
 * yet, so the command is not registered.
 */
#include "conscomp.h"

extern "C" {

void ConstructsToCCommandDefinition(void) {}

}  // extern "C"
