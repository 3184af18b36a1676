// Feeds arbitrary bytes to bload as an image file. Whatever the bytes, the
// load either refuses them with the knowledge base left as it was, or
// builds an image whose records can all be walked and whose code runs:
// every kind is listed, the facts and instances printed, the knowledge
// base reset, each deffunction and generic function called, print sent to
// each instance, and the rules run (within the sandbox's budget). The
// knowledge base is cleared after each input, which releases a loaded
// image.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bload.h"
#include "constrct.h"
#include "dffnxfun.h"
#include "evaluatn.h"
#include "dffctdef.h"
#include "engine.h"
#include "fuzz_sandbox.h"
#include "genrcfun.h"
#include "inscom.h"
#include "insfun.h"
#include "moduldef.h"
#include "msgpass.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

// Touches every record a loaded image made.
void WalkKnowledgeBase() {
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (void *t = GetNextDeftemplate(NULL); t != NULL; t = GetNextDeftemplate(t)) {
      for (struct templateSlot *slot = ((struct deftemplate *) t)->slotList; slot != NULL;
           slot = slot->next) {
        if (ValueToString(slot->slotName) == NULL) fuzz::Fail("a loaded slot has no name");
      }
      FindDeftemplate(GetConstructNameString(t));
    }
    for (void *d = GetNextDeffacts(NULL); d != NULL; d = GetNextDeffacts(d)) {
      if (GetConstructNameString(d) == NULL) fuzz::Fail("loaded deffacts have no name");
    }
    for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
      for (unsigned i = GetNextDefmethod(g, 0); i != 0; i = GetNextDefmethod(g, i)) {
        char buffer[256];
        GetDefmethodDescription(buffer, sizeof(buffer), g, i);
      }
    }
    FindDeftemplate("initial-fact");
  }
  RestoreCurrentModule();
}

// Calls one function of the image; a halt or an error of the call stops
// only that call.
void Call(const char *name, const char *args)
{
  DATA_OBJECT result;
  VORLAFunctionCall(name, args, &result);
  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
}

// The arguments a call gets: count copies of one value.
std::string Arguments(long count, const char *value)
{
  std::string args;
  for (long i = 0; (i < count) && (i < 16); i++) args += std::string((i > 0) ? " " : "") + value;
  return args;
}

// Each deffunction with as many arguments as it needs, and each generic
// function with the argument counts its methods take, of a number and of
// a symbol; at most a few per module, so that an input stays quick.
void CallProcedures()
{
  const int limit = 32;
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    int calls = 0;
    for (void *f = GetNextDeffunction(NULL); (f != NULL) && (calls < limit); f = GetNextDeffunction(f), calls++) {
      long count = ((DEFFUNCTION *) f)->minNumberOfParameters;
      Call(GetConstructNameString(f), Arguments(count, "1").c_str());
      Call(GetConstructNameString(f), Arguments(count, "a").c_str());
    }
    for (void *g = GetNextDefgeneric(NULL); (g != NULL) && (calls < limit); g = GetNextDefgeneric(g)) {
      DEFGENERIC *generic = (DEFGENERIC *) g;
      for (unsigned i = 0; (i < generic->mcnt) && (calls < limit); i++, calls++) {
        long count = generic->methods[i].minRestrictions;
        Call(GetConstructNameString(g), Arguments(count, "1").c_str());
        Call(GetConstructNameString(g), Arguments(count, "a").c_str());
      }
    }
  }
  RestoreCurrentModule();
}

// Sends print to the first instances.
void PrintInstances()
{
  int sent = 0;
  for (void *ins = GetNextInstance(NULL); (ins != NULL) && (sent < 64); ins = GetNextInstance(ins), sent++) {
    DATA_OBJECT target, result;
    target.type = INSTANCE_ADDRESS;
    target.value = ins;
    Send(&target, "print", "", &result);
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
  }
}

// Runs what a loaded image holds.
void ExerciseImage()
{
  static const char *const listings[][2] = {
      {"list-defmodules", ""},  {"list-deftemplates", "*"}, {"list-deffacts", "*"},
      {"list-defrules", "*"},   {"list-defglobals", "*"},   {"list-deffunctions", "*"},
      {"list-defgenerics", "*"}, {"list-defmethods", ""},   {"list-defclasses", "*"},
      {"list-definstances", "*"}, {"list-defmessage-handlers", ""}, {"get-defrule-list", "*"},
      {"get-deftemplate-list", "*"}, {"get-defclass-list", "*"}, {"show-defglobals", "*"}};
  for (const auto &listing : listings) Call(listing[0], listing[1]);
  Call("facts", "*");
  Call("instances", "*");
  // The reset makes the facts and instances the calls then work on.
  Reset();
  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  Call("facts", "*");
  Call("instances", "*");
  Call("agenda", "*");
  CallProcedures();
  PrintInstances();
  Run(100);
  // A run halted by the budget or an error leaves the flags set, which
  // would stop the clear below.
  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  Call("facts", "*");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::InitializeSandbox();
  const char *scratch = fuzz::ScratchFile("bload");

  if (!fuzz::WriteScratchFile(data, size)) return 0;

  int loaded = Bload(scratch);
  if (loaded != Bloaded()) fuzz::Fail("bload answered otherwise than the image it left");
  WalkKnowledgeBase();
  if (loaded) ExerciseImage();

  // The budget bounds what the input runs, not the clear that follows.
  fuzz::IterationsUsed = 0;
  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  Clear();
  if (Bloaded()) fuzz::Fail("clear left the image loaded");
  fuzz::EndInput();
  return 0;
}
