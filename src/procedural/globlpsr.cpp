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

void GlobalReferenceErrorMessage(const char *variableName) {
  PrintErrorID("GLOBLPSR", 1, TRUE);
  PrintVORLA(WERROR, "\nGlobal variable ?*");
  PrintVORLA(WERROR, variableName);
  PrintVORLA(WERROR, "* was referenced, but is not defined.\n");
}

int ReplaceGlobalVariable(struct expr *theExpr) {
  GlobalReferenceErrorMessage(ValueToString(theExpr->value));
  return FALSE;
}

}  // extern "C"
