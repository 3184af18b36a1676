/*
 * miscfun.cpp: the miscellaneous function family. So far it offers
 * create$, which the kernel's parse-time rewriting relies on, the clock and
 * the operating-system call, whose bodies are the system interface's
 * gentime and gensystem.
 */
#include "miscfun.h"

#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "multifld.h"
#include "sysdep.h"

extern "C" {

void MiscFunctionDefinitions(void) {
  DefineFunction2("create$", 'm', PTIF CreateFunction, "CreateFunction", NULL);
  DefineFunction2("mv-append", 'm', PTIF CreateFunction, "CreateFunction", NULL);
  DefineFunction2("time", 'd', PTIF gentime, "gentime", "00");
  DefineFunction2("system", 'v', PTIF gensystem, "gensystem", "1*k");
}

// Builds one new multifield of the argument values, multifields spliced in.
void CreateFunction(DATA_OBJECT_PTR returnValue) {
  StoreInMultifield(returnValue, CurrentExpression->argList, TRUE);
}

}  // extern "C"
