/*
 * factbld.cpp: start-up of the "facts" pattern kind: the primitive value
 * kinds of facts. The kind's pattern parser registers with the rule
 * compiler.
 */
#include "factbld.h"

#include "factrete.h"

extern "C" {

void InitializeFactPatterns(void) { InitializeFactReteFunctions(); }

}  // extern "C"
