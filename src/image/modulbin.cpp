/*
 * modulbin.cpp: the defmodule part of a binary image. Binary images are
 * not built yet: there is no binary-item registry to join.
 */
#include "modulbin.h"

extern "C" {

void DefmoduleBinarySetup(void) {}

}  // extern "C"
