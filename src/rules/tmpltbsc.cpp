/*
 * tmpltbsc.cpp: the deftemplate commands (list, pretty-print, undefine,
 * module, get-list) and the kind's reset, clear and save hooks. The clear
 * hook makes the deftemplate "initial-fact" that the deffacts of the same
 * name asserts at every reset.
 */
#include "tmpltbsc.h"

#include "constrct.h"
#include "cstrccom.h"
#include "extnfunc.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

// A reset leaves the relations themselves as they are, so the hook is empty.
void ResetDeftemplates(void) {}

void ClearDeftemplates(void)
{
  // The FALSE makes it an explicit deftemplate with no slots, not an ordered relation, so a
  // pattern or fact of this name carries no fields.
  CreateImpliedDeftemplate(AddSymbol("initial-fact"), FALSE);
}

void SaveDeftemplates(const char *logicalName)
{
  SaveConstruct(logicalName, DeftemplateConstruct);
}

}  // namespace

extern "C" {

void DeftemplateBasicCommands(void)
{
  AddResetFunction("deftemplate", ResetDeftemplates, 0);
  AddClearFunction("deftemplate", ClearDeftemplates, 0);
  AddSaveFunction("deftemplate", SaveDeftemplates, 10);

  // The return code must match the C++ signature: 'm' goes with a function that fills a
  // DATA_OBJECT, 'v' with one that returns nothing, and 'w' with one that returns a symbol
  // pointer. The PTIF cast hides a mismatch from the compiler.
  DefineFunction2("get-deftemplate-list", 'm', PTIF GetDeftemplateListFunction,
                  "GetDeftemplateListFunction", "01w");
  DefineFunction2("undeftemplate", 'v', PTIF UndeftemplateCommand, "UndeftemplateCommand", "11w");
  DefineFunction2("deftemplate-module", 'w', PTIF DeftemplateModuleFunction,
                  "DeftemplateModuleFunction", "11w");
  DefineFunction2("list-deftemplates", 'v', PTIF ListDeftemplatesCommand,
                  "ListDeftemplatesCommand", "01w");
  DefineFunction2("ppdeftemplate", 'v', PTIF PPDeftemplateCommand, "PPDeftemplateCommand", "11w");
}

void GetDeftemplateListFunction(DATA_OBJECT *returnValue)
{
  GetConstructListFunction("get-deftemplate-list", returnValue, DeftemplateConstruct);
}

// Counterpart of the command above for callers in C++: the module comes as a parameter instead of
// from the command's arguments.
void GetDeftemplateList(DATA_OBJECT *returnValue, void *theModule)
{
  GetConstructList(returnValue, DeftemplateConstruct, theModule);
}

void UndeftemplateCommand(void) { UndefconstructCommand("undeftemplate", DeftemplateConstruct); }

// The untyped pointer returned is the symbol naming the module, as the 'w' registration expects.
void *DeftemplateModuleFunction(void)
{
  return GetConstructModuleCommand("deftemplate-module", DeftemplateConstruct);
}

void ListDeftemplatesCommand(void) { ListConstructCommand("list-deftemplates", DeftemplateConstruct); }

void ListDeftemplates(const char *logicalName, void *theModule)
{
  ListConstruct(DeftemplateConstruct, logicalName, theModule);
}

void PPDeftemplateCommand(void) { PPConstructCommand("ppdeftemplate", DeftemplateConstruct); }

// Takes the name directly and passes back the status of PPConstruct, which the command form above
// does not report.
int PPDeftemplate(const char *deftemplateName, const char *logicalName)
{
  return PPConstruct(deftemplateName, logicalName, DeftemplateConstruct);
}

}  // extern "C"
