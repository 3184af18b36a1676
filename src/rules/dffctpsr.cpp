/*
 * dffctpsr.cpp: the parser of the deffacts construct: a name, an optional
 * comment and facts written as in an assert action, which may call
 * functions and read global variables but not use local variables.
 */
#include "dffctpsr.h"

#include "bload.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "dffctdef.h"
#include "expressn.h"
#include "factrhs.h"
#include "memory.h"
#include "miscfun.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "scanner.h"
#include "symbol.h"

extern "C" {

// Reads one deffacts, checks it and links it into a module, returning TRUE on failure and FALSE on
// success. The checks come before anything is installed or allocated for the record, so a rejected
// construct leaves no half-built record behind. The text gathers in the pretty-print buffer during
// the parse and supplies the stored source form at the end.
int ParseDeffacts(const char *readSource)
{
  struct token inputToken;
  int deffactsError = FALSE;

  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(deffacts ");

  if (Bloaded()) {
    CannotLoadWithBloadMessage("deffacts");
    return TRUE;
  }

  SYMBOL_HN *deffactsName = GetConstructNameAndComment(readSource, &inputToken, "deffacts",
                                                       FindDeffacts, Undeffacts, "$", TRUE, TRUE,
                                                       TRUE);
  if (deffactsName == NULL) return TRUE;

  struct expr *temp = BuildRHSAssert(readSource, &inputToken, &deffactsError, FALSE, FALSE,
                                     "deffacts");
  if (deffactsError) return TRUE;
  if (MisplacedExpansion(temp)) {
    ReturnExpression(temp);
    return TRUE;
  }

  // A reset evaluates these facts outside any rule, where no match could bind a local variable.
  if (ExpressionContainsVariables(temp, FALSE)) {
    LocalVariableErrorMessage("a deffacts construct");
    ReturnExpression(temp);
    return TRUE;
  }

  SavePPBuffer("\n");

  // Installing takes the counts once. ReturnExpression below frees the unpacked tree without
  // deinstalling it, so those counts carry over to the packed copy until DiscardDeffacts releases
  // them.
  ExpressionInstall(temp);
  struct deffacts *newDeffacts = get_struct(deffacts);
  IncrementSymbolCount(deffactsName);
  newDeffacts->header.name = deffactsName;
  newDeffacts->header.whichModule =
      (struct defmoduleItemHeader *) GetModuleItem(NULL, FindModuleItem("deffacts")->moduleIndex);
  newDeffacts->header.next = NULL;
  newDeffacts->header.bsaveID = 0;
  newDeffacts->assertCall = PackExpression(temp);
  ReturnExpression(temp);
  // A copy is needed because the next parse flushes the buffer.
  newDeffacts->header.ppForm = GetConserveMemory() ? NULL : CopyPPBuffer();
  AddConstructToModule(&newDeffacts->header);
  return FALSE;
}

}  // extern "C"
