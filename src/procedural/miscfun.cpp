/*
 * miscfun.cpp: the miscellaneous function family. So far it offers the
 * clock and the operating-system call, whose bodies are the system
 * interface's gentime and gensystem.
 */
#include "miscfun.h"

#include "extnfunc.h"
#include "sysdep.h"

extern "C" {

void MiscFunctionDefinitions(void) {
  DefineFunction2("time", 'd', PTIF gentime, "gentime", "00");
  DefineFunction2("system", 'v', PTIF gensystem, "gensystem", "1*k");
}

}  // extern "C"
