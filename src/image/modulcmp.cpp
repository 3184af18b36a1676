/*
 * modulcmp.cpp: the defmodule part of generated C source. The generator is
 * not built yet: there is no code-generator registry to join.
 */
#include "modulcmp.h"

extern "C" {

void DefmoduleCompilerSetup(void) {}

}  // extern "C"
