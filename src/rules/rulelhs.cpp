/*
 * rulelhs.cpp: the rule left-hand side seen from the action parsers. Only
 * the rule compiler binds fact-address variables to patterns; before any
 * left-hand side is parsed no variable names a pattern.
 */
#include "rulelhs.h"

extern "C" {

struct symbolHashNode *TemplateOfFactVariable(struct symbolHashNode *, void *) { return NULL; }

}  // extern "C"
