/*
 * dffctbsc.cpp: the deffacts commands and the kind's reset, clear and save
 * hooks. The reset hook asserts every deffacts after the facts hook has
 * emptied working memory; the clear hook makes the deffacts "initial-fact"
 * after the deftemplate clear hook has made its deftemplate.
 */
#include "dffctbsc.h"

#include "constrct.h"
#include "cstrccom.h"
#include "dffctdef.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

void AssertOneDeffacts(void *vTheDeffacts, void *)
{
  struct deffacts *theDeffacts = (struct deffacts *) vTheDeffacts;
  if (theDeffacts->assertCall == NULL) return;
  DATA_OBJECT result;
  SetEvaluationError(FALSE);
  EvaluateExpression(theDeffacts->assertCall, &result);
  // A fact that could not be asserted ends this deffacts only (the assert
  // stops at it); the halt it raised must not stop the reset's walk, while
  // an interrupt, which raises no evaluation error, still does.
  if (GetEvaluationError()) {
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
  }
}

void AssertAllDeffacts(void) { DoForAllConstructs(AssertOneDeffacts, DeffactsModuleIndex, TRUE, NULL); }

void CreateInitialFactDeffacts(void)
{
  struct expr *stub = GenConstant(FUNCTION_CALL, FindFunction("assert"));
  stub->argList = GenConstant(DEFTEMPLATE_PTR, FindDeftemplate("initial-fact"));
  ExpressionInstall(stub);

  struct deffacts *newDeffacts = get_struct(deffacts);
  newDeffacts->header.whichModule =
      (struct defmoduleItemHeader *) GetModuleItem(NULL, DeffactsModuleIndex);
  newDeffacts->header.name = AddSymbol("initial-fact");
  IncrementSymbolCount(newDeffacts->header.name);
  newDeffacts->assertCall = PackExpression(stub);
  newDeffacts->header.next = NULL;
  newDeffacts->header.ppForm = NULL;
  newDeffacts->header.bsaveID = 0;
  ReturnExpression(stub);
  AddConstructToModule(&newDeffacts->header);
}

void SaveDeffacts(const char *logicalName) { SaveConstruct(logicalName, DeffactsConstruct); }

}  // namespace

extern "C" {

void DeffactsBasicCommands(void)
{
  AddResetFunction("deffacts", AssertAllDeffacts, 0);
  AddClearFunction("deffacts", CreateInitialFactDeffacts, 0);
  AddSaveFunction("deffacts", SaveDeffacts, 10);

  DefineFunction2("get-deffacts-list", 'm', PTIF GetDeffactsListFunction, "GetDeffactsListFunction",
                  "01w");
  DefineFunction2("undeffacts", 'v', PTIF UndeffactsCommand, "UndeffactsCommand", "11w");
  DefineFunction2("deffacts-module", 'w', PTIF DeffactsModuleFunction, "DeffactsModuleFunction",
                  "11w");
  DefineFunction2("list-deffacts", 'v', PTIF ListDeffactsCommand, "ListDeffactsCommand", "01w");
  DefineFunction2("ppdeffacts", 'v', PTIF PPDeffactsCommand, "PPDeffactsCommand", "11w");
}

void GetDeffactsListFunction(DATA_OBJECT *returnValue)
{
  GetConstructListFunction("get-deffacts-list", returnValue, DeffactsConstruct);
}

void GetDeffactsList(DATA_OBJECT *returnValue, void *theModule)
{
  GetConstructList(returnValue, DeffactsConstruct, theModule);
}

void UndeffactsCommand(void) { UndefconstructCommand("undeffacts", DeffactsConstruct); }

void *DeffactsModuleFunction(void)
{
  return GetConstructModuleCommand("deffacts-module", DeffactsConstruct);
}

void ListDeffactsCommand(void) { ListConstructCommand("list-deffacts", DeffactsConstruct); }

void ListDeffacts(const char *logicalName, void *theModule)
{
  ListConstruct(DeffactsConstruct, logicalName, theModule);
}

void PPDeffactsCommand(void) { PPConstructCommand("ppdeffacts", DeffactsConstruct); }

int PPDeffacts(const char *deffactsName, const char *logicalName)
{
  return PPConstruct(deffactsName, logicalName, DeffactsConstruct);
}

}  // extern "C"
