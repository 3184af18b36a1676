/*
 * engine.cpp: the run engine; the rule now firing.
 */
#include "engine.h"

extern "C" {

struct defrule *ExecutingRule = NULL;

}  // extern "C"
