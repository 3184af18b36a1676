/*
 * globlpsr.cpp: references to global variables in parsed expressions.
 * While no defglobal can be defined, every reference is to an undefined
 * global and is reported as such.
 */
#include "globlpsr.h"

#include "prntutil.h"
#include "router.h"
#include "symbol.h"

extern "C" {

int ReplaceGlobalVariable(struct expr *theExpr) {
  PrintErrorID("GLOBLPSR", 1, TRUE);
  PrintVORLA(WERROR, "\nGlobal variable ?*");
  PrintVORLA(WERROR, ValueToString(theExpr->value));
  PrintVORLA(WERROR, "* was referenced, but is not defined.\n");
  return FALSE;
}

}  // extern "C"
