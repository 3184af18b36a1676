/*
 * dffctdef.cpp: the deffacts records and their construct kind. A deffacts
 * holds one packed expression, the assert calls that an assert action of
 * the same facts would build; it stays installed, so that the deftemplates
 * it names stay busy while it exists.
 */
#include "dffctdef.h"
#include "dffctcmp.h"

#include "bload.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrccom.h"
#include "dffctbin.h"
#include "dffctbsc.h"
#include "dffctpsr.h"
#include "expressn.h"
#include "memory.h"
#include "moduldef.h"

namespace {

// Registers deffacts as a construct kind and as a module item, and supplies the callbacks that
// find, step through, delete and free its records. InitializeDeffacts has to run before the
// lookups, which go through DeffactsModuleIndex and DeffactsConstruct; these hold -1 and NULL
// until then. Finding, stepping and deleting are forwarded to generic construct functions, while
// discarding a record also has to release its assert expression.
void *AllocateDeffactsModule(void) { return get_struct(deffactsModule); }

void FreeDeffactsModule(struct defmodule *, void *theItem)
{
  // The header is dealt with first because this call still reads the item that the next line
  // frees.
  FreeConstructHeaderModule((struct defmoduleItemHeader *) theItem, DeffactsConstruct);
  rtn_struct(deffactsModule, theItem);
}

}  // namespace

extern "C" {

struct construct *DeffactsConstruct = NULL;
int DeffactsModuleIndex = -1;

void InitializeDeffacts(void)
{
  DeffactsModuleIndex = RegisterModuleItem("deffacts", AllocateDeffactsModule, FreeDeffactsModule,
                                           BloadDeffactsModuleReference, DeffactsCModuleReference,
                                           FindDeffacts);
  DeffactsCompilerSetup();
  DeffactsBasicCommands();
  DeffactsBinarySetup();
  DeffactsConstruct = AddConstruct("deffacts", "deffacts", ParseDeffacts, FindDeffacts,
                                   GetConstructNamePointer, GetConstructPPForm,
                                   GetConstructModuleItem, GetNextDeffacts, SetNextConstruct,
                                   IsDeffactsDeletable, Undeffacts, DiscardDeffacts);
}

void *FindDeffacts(const char *name) { return FindNamedConstruct(name, DeffactsConstruct); }

void *GetNextDeffacts(void *theDeffacts)
{
  return GetNextConstructItem(theDeffacts, DeffactsModuleIndex);
}

struct deffactsModule *GetDeffactsModuleItem(void *theModule)
{
  return (struct deffactsModule *) GetConstructModuleItemByIndex(theModule, DeffactsModuleIndex);
}

int IsDeffactsDeletable(void *theDeffacts)
{
  // Records that came from a binary load or were compiled in can't be deleted one by one. During a
  // reset no record can, because the reset is walking the list and evaluating the assertCall of
  // its records.
  if (Bloaded() || CompiledConstruct(theDeffacts)) return FALSE;
  return ResetInProgress ? FALSE : TRUE;
}

int Undeffacts(void *theDeffacts) { return Undefconstruct(theDeffacts, DeffactsConstruct); }

void DiscardDeffacts(void *vTheDeffacts)
{
  struct deffacts *theDeffacts = (struct deffacts *) vTheDeffacts;
  // The counts held by the expression are released while it can still be read, before its memory
  // is returned. The struct goes last, since both the expression and the header are reached
  // through it.
  ExpressionDeinstall(theDeffacts->assertCall);
  ReturnPackedExpression(theDeffacts->assertCall);
  DeinstallConstructHeader(&theDeffacts->header);
  rtn_struct(deffacts, theDeffacts);
}

}  // extern "C"
