/*
 * factcom.cpp: the language functions of working memory and its fact
 * files. save-facts writes one fact per line as the fact listing prints it
 * (strings with their escapes, addresses as strings, floats in a form that
 * reads back exactly) into a temporary file that replaces the target only
 * once it is written whole; load-facts reads such a file back, each fact
 * asserted as by assert, and answers TRUE only when it reached the end.
 */
#include "factcom.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "cfdef.h"
#include "constrct.h"
#include "constrnt.h"
#include "fuzzyval.h"
#include "evaluatn.h"
#include "utility.h"
#include "expressn.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "factrhs.h"
#include "moduldef.h"
#include "multifld.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"
#include "sysdep.h"
#include "tmpltdef.h"
#include "tmpltutl.h"
#include "utility.h"

namespace {

const char *const RetractTypeText = "fact-address, fact-index, or the symbol *";

// Replaces the node already made for the call: top is freed, and BuildRHSAssert parses the facts
// into a new expression. The argument layout, a node holding the deftemplate followed by the slot
// values, is what AssertCommand reads.
struct expr *ParseAssertCall(struct expr *top, const char *logicalName)
{
  int error;
  struct token theToken;

  ReturnExpression(top);
  SavePPBuffer(" ");
  // Eight columns is the width of "(assert ", so that later lines of the pretty print align with
  // the first fact.
  IncrementIndentDepth(8);
  struct expr *rv = BuildRHSAssert(logicalName, &theToken, &error, TRUE, TRUE, "assert command");
  DecrementIndentDepth(8);
  return rv;
}

void FactNotFound(long index)
{
  char tempBuffer[32];
  snprintf(tempBuffer, sizeof(tempBuffer), "f-%ld", index);
  CantFindItemErrorMessage("fact", tempBuffer);
}

void SetBooleanSymbol(DATA_OBJECT *returnValue, int value)
{
  returnValue->type = SYMBOL;
  returnValue->value = AddSymbol(value ? "TRUE" : "FALSE");
}

void FuzzySlotError(struct deftemplate *theDeftemplate, struct templateSlot *slotPtr,
                    const char *detail)
{
  PrintFormatted(WERROR, "**** Error in asserting fact %s, slot %s\n%s",
                 ValueToString(theDeftemplate->header.name), (slotPtr != NULL) ? ValueToString(slotPtr->slotName) : "GenericFuzzySlot", detail);
}

/* A template slot value that the fact cannot take: a fuzzy value where
   none is allowed or of the wrong linguistic variable, a crisp value in a
   fuzzy slot, a multifield in a single-field slot. */
int SlotValueRefused(struct deftemplate *theDeftemplate, struct templateSlot *slotPtr,
                     DATA_OBJECT *theValue)
{
  // A slot is fuzzy when its whole deftemplate is a fuzzy one or when its constraints allow fuzzy
  // values; slotPtr may be NULL, and then only the deftemplate decides.
  int fuzzySlot = (theDeftemplate->fuzzyTemplate != NULL) ||
                  ((slotPtr != NULL) && (slotPtr->constraints != NULL) &&
                   slotPtr->constraints->fuzzyValuesAllowed);
  if (theValue->type == FUZZY_VALUE) {
    if (theValue->value == NULL) return TRUE;
    if (!fuzzySlot) {
      FuzzySlotError(theDeftemplate, slotPtr, "Fuzzy Value can only be inserted in a Fuzzy Slot\n");
      return TRUE;
    }
    struct deftemplate *expected = theDeftemplate;
    if ((theDeftemplate->fuzzyTemplate == NULL) && (slotPtr != NULL) &&
        (slotPtr->constraints != NULL) && slotPtr->constraints->fuzzyValueRestriction &&
        (slotPtr->constraints->restrictionList != NULL))
      expected = (struct deftemplate *) slotPtr->constraints->restrictionList->value;
    if (ValueToFuzzyValue(theValue->value)->whichDeftemplate != expected) {
      FuzzySlotError(theDeftemplate, slotPtr, "Fuzzy Value must match type required in fuzzy slot\n");
      return TRUE;
    }
    return FALSE;
  }
  if (fuzzySlot) {
    FuzzySlotError(theDeftemplate, slotPtr, "Fuzzy Slot must have a Fuzzy Value\n");
    return TRUE;
  }
  if ((theValue->type == MULTIFIELD) && (slotPtr != NULL) && (!slotPtr->multislot)) {
    MultiIntoSingleFieldSlotError(slotPtr, theDeftemplate);
    return TRUE;
  }
  return FALSE;
}

/* The deftemplates named after the save code, checked before any file is
   touched. */
int GetSaveFactsTemplates(struct expr *theList, int saveCode,
                          std::basic_string<struct deftemplate *> *templates)
{
  // The file name and the save code are arguments 1 and 2, so the first deftemplate is reported as
  // argument 3.
  long position = 3;
  for (struct expr *tempList = theList; tempList != NULL; tempList = tempList->nextArg, position++) {
    DATA_OBJECT tempArg;
    SetEvaluationError(FALSE);
    EvaluateExpression(tempList, &tempArg);
    if (GetEvaluationError()) return FALSE;
    if (tempArg.type != SYMBOL) {
      ExpectedTypeError1("save-facts", position, "symbol");
      return FALSE;
    }
    struct deftemplate *theDeftemplate;
    // A local save takes the name through FindDeftemplate, while a visible save also accepts a
    // deftemplate that is imported.
    if (saveCode == LOCAL_SAVE) {
      theDeftemplate = (struct deftemplate *) FindDeftemplate(ValueToString(tempArg.value));
      if (theDeftemplate == NULL) {
        ExpectedTypeError1("save-facts", position, "local deftemplate name");
        return FALSE;
      }
    } else {
      int count;
      theDeftemplate = (struct deftemplate *) FindImportedConstruct(
          "deftemplate", NULL, ValueToString(tempArg.value), &count, TRUE, NULL);
      if (theDeftemplate == NULL) {
        ExpectedTypeError1("save-facts", position, "visible deftemplate name");
        return FALSE;
      }
    }
    // A name given twice is stored twice, which changes nothing: SaveFacts only asks whether a
    // deftemplate occurs in the list.
    templates->push_back(theDeftemplate);
  }
  return TRUE;
}

}  // namespace

extern "C" {

void FactCommandDefinitions(void)
{
  DefineFunction2("facts", 'v', PTIF FactsCommand, "FactsCommand", "*4iu");
  DefineFunction2("assert", 'u', PTIF AssertCommand, "AssertCommand", NULL);
  DefineFunction2("retract", 'v', PTIF RetractCommand, "RetractCommand", "1*z");
  DefineFunction2("assert-string", 'u', PTIF AssertStringFunction, "AssertStringFunction", "11s");
  // Both names call the same function, which reports its errors under assert-string.
  DefineFunction2("str-assert", 'u', PTIF AssertStringFunction, "AssertStringFunction", "11s");
  DefineFunction2("get-fact-duplication", 'b', PTIF GetFactDuplicationCommand,
                  "GetFactDuplicationCommand", "00");
  DefineFunction2("set-fact-duplication", 'b', PTIF SetFactDuplicationCommand,
                  "SetFactDuplicationCommand", "11");
  DefineFunction2("save-facts", 'b', PTIF SaveFactsCommand, "SaveFactsCommand", "1*wk");
  DefineFunction2("load-facts", 'b', PTIF LoadFactsCommand, "LoadFactsCommand", "11k");
  DefineFunction2("fact-index", 'l', PTIF FactIndexFunction, "FactIndexFunction", "11y");

  AddFunctionParser("assert", ParseAssertCall);
  // The argument list of assert is not an ordinary one: its first node holds a deftemplate pointer
  // and the others match slots by position, so the flags for sequence expansion and overloading
  // are turned off.
  FuncSeqOvlFlags("assert", FALSE, FALSE);
}

// Of these, fact-existp, fact-relation, fact-slot-value and fact-slot-names take a fact by address
// or by index through GetFactAddressOrIndexArgument.
void FactFunctionDefinitions(void)
{
  DefineFunction2("fact-existp", 'b', PTIF FactExistpFunction, "FactExistpFunction", "11z");
  DefineFunction2("fact-relation", 'w', PTIF FactRelationFunction, "FactRelationFunction", "11z");
  DefineFunction2("fact-slot-value", 'u', PTIF FactSlotValueFunction, "FactSlotValueFunction",
                  "22*zw");
  DefineFunction2("fact-slot-names", 'u', PTIF FactSlotNamesFunction, "FactSlotNamesFunction",
                  "11z");
  DefineFunction2("get-fact-list", 'm', PTIF GetFactListFunction, "GetFactListFunction", "01w");
}

// Builds the fact record from the parsed call: the first argument holds the deftemplate, with an
// optional certainty expression hanging below it, and each later argument fills the next field in
// slot order. The result is the fact address, or FALSE if a value is refused, an error occurs or
// Assert returns NULL.
void AssertCommand(DATA_OBJECT *returnValue)
{
  SetBooleanSymbol(returnValue, FALSE);

  struct expr *theExp = CurrentExpression->argList;
  struct deftemplate *theDeftemplate = (struct deftemplate *) theExp->value;
  struct fact *newFact;
  struct templateSlot *slotPtr = NULL;

  if (theDeftemplate->implied) {
    // An implied deftemplate has a single field for everything after the relation name; with
    // nothing there, as in (assert (go)), the field is given an empty multifield.
    newFact = CreateFactBySize(1);
    if (theExp->nextArg == NULL) {
      newFact->theProposition.theFields[0].type = MULTIFIELD;
      newFact->theProposition.theFields[0].value = CreateMultifield2(0L);
    }
  } else {
    newFact = CreateFactBySize(theDeftemplate->numberOfSlots);
    slotPtr = theDeftemplate->slotList;
  }
  newFact->whichDeftemplate = theDeftemplate;

  /* An error while the values are computed leaves working memory as it
     was: the fact is not asserted. */
  int error = FALSE;
  SetEvaluationError(FALSE);
  // Evaluating the certainty or a slot value can run functions that change working memory
  // themselves; the hold lasts until this function returns.
  FactCommandHold hold;
  if (theExp->argList != NULL) {
    DATA_OBJECT cf;
    EvaluateExpression(theExp->argList, &cf);
    if ((cf.type != INTEGER) && (cf.type != FLOAT)) {
      cfNonNumberError();
      // Only noted here: the loop below still runs, so that the fields are filled when ReturnFact
      // takes the record back.
      error = TRUE;
    } else {
      // An integer certainty is converted, so 1 is stored as 1.0 and goes through the same range
      // test as a float.
      newFact->factCF = (cf.type == INTEGER) ? (double) ValueToLong(cf.value)
                                             : ValueToDouble(cf.value);
      if (cfOutOfRange(newFact->factCF)) {
        cfRangeError();
        error = TRUE;
      }
    }
  }

  long i = 0;
  for (theExp = theExp->nextArg; theExp != NULL; theExp = theExp->nextArg, i++) {
    DATA_OBJECT theValue;
    EvaluateExpression(theExp, &theValue);
    if (!theDeftemplate->implied && SlotValueRefused(theDeftemplate, slotPtr, &theValue)) {
      // The symbol FALSE takes the place of a refused value, so that the field holds an ordinary
      // value when the record is given back, and the later slots are still evaluated.
      theValue.type = SYMBOL;
      theValue.value = AddSymbol("FALSE");
      error = TRUE;
    }
    newFact->theProposition.theFields[i].type = theValue.type;
    newFact->theProposition.theFields[i].value = theValue.value;
    if (slotPtr != NULL) slotPtr = slotPtr->next;
  }

  if (error || GetEvaluationError()) {
    // The record was never handed to Assert, so it has to be freed here; the FALSE set at the
    // start stays as the result.
    ReturnFact(newFact);
    return;
  }

  void *theFact = Assert(newFact);
  if (theFact != NULL) {
    returnValue->type = FACT_ADDRESS;
    returnValue->value = theFact;
  }
}

// Takes the arguments from left to right and retracts each as soon as it is evaluated, so a later
// argument sees the effect of the earlier ones. An index without a fact is reported and the rest
// still handled: with f-3 and f-5 present but no f-99, (retract 3 99 5) retracts the two. A
// negative index ends the command, and so does *, which removes every fact.
void RetractCommand(void)
{
  long argNumber = RtnArgCount();
  struct expr *theArgument = CurrentExpression->argList;
  for (long position = 1; position <= argNumber; position++, theArgument = theArgument->nextArg) {
    DATA_OBJECT theResult;
    EvaluateExpression(theArgument, &theResult);

    if (theResult.type == INTEGER) {
      long factIndex = (long) ValueToLong(theResult.value);
      if (factIndex < 0) {
        ExpectedTypeError1("retract", position, RetractTypeText);
        return;
      }
      struct fact *ptr = FindIndexedFact(factIndex);
      if (ptr != NULL) Retract(ptr);
      else FactNotFound(factIndex);
    } else if (theResult.type == FACT_ADDRESS) {
      Retract(theResult.value);
    } else if ((theResult.type == SYMBOL) &&
               (strcmp(ValueToString(theResult.value), "*") == 0)) {
      RemoveAllFacts();
      return;
    } else {
      // Unlike a negative index, an argument of the wrong type flags an error but does not stop
      // the arguments after it.
      ExpectedTypeError1("retract", position, RetractTypeText);
      SetEvaluationError(TRUE);
    }
  }
}

void AssertStringFunction(DATA_OBJECT *returnValue)
{
  DATA_OBJECT argPtr;
  SetBooleanSymbol(returnValue, FALSE);
  if (ArgCountCheck("assert-string", EXACTLY, 1) == -1) return;
  if (ArgTypeCheck("assert-string", 1, STRING, &argPtr) == FALSE) return;

  void *theFact = AssertString(DOToString(argPtr));
  if (theFact != NULL) {
    returnValue->type = FACT_ADDRESS;
    returnValue->value = theFact;
  }
}

void FactsCommand(void)
{
  long argumentCount = ArgCountCheck("facts", NO_MORE_THAN, 4);
  if (argumentCount == -1) return;

  struct defmodule *theModule = GetCurrentModule();
  // -1 stands for a limit that was not given. Facts relies on this: each index is above a start of
  // -1, an end of -1 is not tested, and a max of -1 is never counted down.
  long start = -1, end = -1, max = -1;
  if (argumentCount == 0) {
    Facts(WDISPLAY, theModule, start, end, max);
    return;
  }

  DATA_OBJECT theValue;
  if (RtnUnknown(1, &theValue) == NULL) return;
  long firstNumber;
  if (theValue.type == SYMBOL) {
    const char *name = ValueToString(theValue.value);
    if (strcmp(name, "*") == 0) {
      // NULL makes Facts walk every fact instead of those in scope of one module.
      theModule = NULL;
    } else if ((theModule = FindDefmodule(name)) == NULL) {
      SetEvaluationError(TRUE);
      CantFindItemErrorMessage("defmodule", name);
      return;
    }
    firstNumber = 2;
  } else if ((theValue.type == INTEGER) && (ValueToLong(theValue.value) >= 0)) {
    firstNumber = 1;
  } else {
    ExpectedTypeError1("facts", 1, "symbol or positive number");
    // A wrong first argument stops the surrounding execution as well, not only this call.
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return;
  }

  long *numbers[3] = {&start, &end, &max};
  for (long position = firstNumber; position <= argumentCount; position++) {
    if (ArgTypeCheck("facts", position, INTEGER, &theValue) == FALSE) return;
    long number = (long) DOToLong(theValue);
    if (number < 0) {
      ExpectedTypeError1("facts", position, "positive number");
      SetHaltExecution(TRUE);
      SetEvaluationError(TRUE);
      return;
    }
    *numbers[position - firstNumber] = number;
  }

  Facts(WDISPLAY, theModule, start, end, max);
}

// A walk of the facts in scope of a module other than the current one.
// While a module is saved, changing the current module is not announced,
// so the deftemplate scope is brought up to date here: for the listed
// module when the walk begins, for the restored one when it ends. Without a
// module the walk covers every fact and the current module stays.
static void EnterFactsModule(void *listedModule)
{
  SaveCurrentModule();
  if (listedModule == NULL) return;
  SetCurrentModule(listedModule);
  UpdateDeftemplateScope();
}

// Every path that leaves a walk begun with EnterFactsModule has to come through here, or the
// listed module would stay current.
static void RestoreFactsModule(void *listedModule)
{
  RestoreCurrentModule();
  if (listedModule != NULL) UpdateDeftemplateScope();
}

// Prints the facts whose index lies from start to end, at most max of them, and then the tally. A
// halt leaves without the tally, but the module is restored on that path too.
void Facts(const char *logicalName, void *vTheModule, long start, long end, long max)
{
  struct defmodule *theModule = (struct defmodule *) vTheModule;
  long count = 0;

  EnterFactsModule(theModule);

  for (struct fact *factPtr = (struct fact *) ((theModule != NULL) ? GetNextFactInScope(NULL)
                                                                    : GetNextFact(NULL));
       factPtr != NULL;
       factPtr = (struct fact *) ((theModule != NULL) ? GetNextFactInScope(factPtr)
                                                      : GetNextFact(factPtr))) {
    if (GetHaltExecution()) {
      RestoreFactsModule(theModule);
      return;
    }
    // Ending at the first index past end relies on the facts coming in ascending order of index.
    // The test on max comes before the printing, so a max of 0 prints no fact and a max of 2 stops
    // when a third is reached.
    if (((end != -1) && (factPtr->factIndex > end)) || (max == 0)) break;
    if (factPtr->factIndex >= start) {
      PrintFactWithIdentifier(logicalName, factPtr);
      PrintVORLA(logicalName, "\n");
      count++;
      if (max > 0) max--;
    }
  }

  PrintTally(logicalName, count, "fact", "facts");
  RestoreFactsModule(theModule);
}

// Answers the earlier setting, also when the call is wrong and nothing changes. Only the symbol
// FALSE switches duplication off; any other value, the string "FALSE" included, switches it on.
int SetFactDuplicationCommand(void)
{
  int oldValue = GetFactDuplication();
  if (ArgCountCheck("set-fact-duplication", EXACTLY, 1) == -1) return oldValue;
  DATA_OBJECT theValue;
  if (RtnUnknown(1, &theValue) == NULL) return oldValue;
  int off = (theValue.type == SYMBOL) && (strcmp(ValueToString(theValue.value), "FALSE") == 0);
  SetFactDuplication(off ? FALSE : TRUE);
  return oldValue;
}

int GetFactDuplicationCommand(void)
{
  int currentValue = GetFactDuplication();
  ArgCountCheck("get-fact-duplication", EXACTLY, 0);
  return currentValue;
}

// The answer -1 stands for a wrong call as well as for a fact that is already retracted but whose
// record is not yet freed. A fact index is not accepted as the argument.
long FactIndexFunction(void)
{
  DATA_OBJECT item;
  if (ArgCountCheck("fact-index", EXACTLY, 1) == -1) return -1L;
  if (RtnUnknown(1, &item) == NULL) return -1L;
  if (item.type != FACT_ADDRESS) {
    ExpectedTypeError1("fact-index", 1, "fact-address");
    return -1L;
  }
  struct fact *theFact = (struct fact *) item.value;
  if (theFact->garbage) return -1L;
  return theFact->factIndex;
}

// Reads the argument at position as a fact given by address or by index. A non-zero noFactError
// asks for a message when no fact has the index. It has no influence on the type errors, which are
// reported regardless, nor on a garbage fact, which gives NULL without a message.
struct fact *GetFactAddressOrIndexArgument(const char *theFunction, int position, int noFactError)
{
  DATA_OBJECT item;
  if (RtnUnknown(position, &item) == NULL) return NULL;

  if (item.type == FACT_ADDRESS) {
    struct fact *theFact = (struct fact *) item.value;
    return theFact->garbage ? NULL : theFact;
  }
  if (item.type == INTEGER) {
    long factIndex = (long) ValueToLong(item.value);
    if (factIndex < 0) {
      ExpectedTypeError1(theFunction, position, "fact-address or fact-index");
      return NULL;
    }
    struct fact *theFact = FindIndexedFact(factIndex);
    if ((theFact == NULL) && noFactError) FactNotFound(factIndex);
    return theFact;
  }
  ExpectedTypeError1(theFunction, position, "fact-address or fact-index");
  return NULL;
}

int FactExistpFunction(void)
{
  if (ArgCountCheck("fact-existp", EXACTLY, 1) == -1) return FALSE;
  // Asked for without the message, since a missing fact is a valid answer here.
  return FactExistp(GetFactAddressOrIndexArgument("fact-existp", 1, FALSE));
}

// Reads the record itself, so theFact must be NULL or point to a record that has not been freed
// yet.
int FactExistp(void *theFact)
{
  if (theFact == NULL) return FALSE;
  return ((struct fact *) theFact)->garbage ? FALSE : TRUE;
}

void *FactRelationFunction(void)
{
  if (ArgCountCheck("fact-relation", EXACTLY, 1) == -1) return AddSymbol("FALSE");
  struct fact *theFact = GetFactAddressOrIndexArgument("fact-relation", 1, FALSE);
  if (theFact == NULL) return AddSymbol("FALSE");
  return FactRelation(theFact);
}

void *FactRelation(void *theFact)
{
  return ((struct fact *) theFact)->whichDeftemplate->header.name;
}

void FactSlotValueFunction(DATA_OBJECT *returnValue)
{
  SetBooleanSymbol(returnValue, FALSE);
  if (ArgCountCheck("fact-slot-value", EXACTLY, 2) == -1) return;
  struct fact *theFact = GetFactAddressOrIndexArgument("fact-slot-value", 1, TRUE);
  if (theFact == NULL) return;
  DATA_OBJECT theValue;
  // Made before the slot name is evaluated, because that evaluation could run code which retracts
  // the fact just looked up.
  FactCommandHold hold;
  if (ArgTypeCheck("fact-slot-value", 2, SYMBOL, &theValue) == FALSE) return;
  FactSlotValue(theFact, ValueToString(theValue.value), returnValue);
}

/* The value is a copy: a fact's own multifield goes when the fact is
   freed, while the caller may keep the value longer. */
void FactSlotValue(void *vTheFact, const char *theSlotName, DATA_OBJECT *returnValue)
{
  struct fact *theFact = (struct fact *) vTheFact;
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;

  // The one field of an implied deftemplate goes by the name implied, the same name FactSlotNames
  // returns; GetFactSlot is then called with NULL in place of a name.
  if (theDeftemplate->implied) {
    if (strcmp(theSlotName, "implied") != 0) {
      SetEvaluationError(TRUE);
      InvalidDeftemplateSlotMessage(theSlotName, ValueToString(theDeftemplate->header.name));
      return;
    }
  } else if (FindSlot(theDeftemplate, AddSymbol(theSlotName), NULL) == NULL) {
    SetEvaluationError(TRUE);
    InvalidDeftemplateSlotMessage(theSlotName, ValueToString(theDeftemplate->header.name));
    return;
  }

  DATA_OBJECT theValue;
  // If the slot cannot be read, returnValue keeps what the caller put there, which is FALSE in the
  // case of FactSlotValueFunction.
  if (!GetFactSlot(theFact, theDeftemplate->implied ? NULL : theSlotName, &theValue)) return;
  if (theValue.type == MULTIFIELD) {
    DuplicateMultifield(returnValue, &theValue);
    // Puts the copy on the list of multifields that the cleanup frees; without this nothing would
    // own the copy.
    AddToMultifieldList(returnValue->value);
  } else {
    returnValue->type = theValue.type;
    returnValue->value = theValue.value;
  }
}

void FactSlotNamesFunction(DATA_OBJECT *returnValue)
{
  SetBooleanSymbol(returnValue, FALSE);
  if (ArgCountCheck("fact-slot-names", EXACTLY, 1) == -1) return;
  struct fact *theFact = GetFactAddressOrIndexArgument("fact-slot-names", 1, TRUE);
  if (theFact == NULL) return;
  FactSlotNames(theFact, returnValue);
}

// Works from the deftemplate, so the names come in slot order. The multifield is sized by
// numberOfSlots and filled from slotList, so the two must agree in length.
void FactSlotNames(void *vTheFact, DATA_OBJECT *returnValue)
{
  struct fact *theFact = (struct fact *) vTheFact;
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
  struct multifield *theList;
  long count;

  if (theDeftemplate->implied) {
    count = 1;
    theList = CreateMultifield(1L);
    SetMFType(theList, 0, SYMBOL);
    SetMFValue(theList, 0, AddSymbol("implied"));
  } else {
    count = (long) theDeftemplate->numberOfSlots;
    theList = CreateMultifield(count);
    long i = 0;
    for (struct templateSlot *s = theDeftemplate->slotList; s != NULL; s = s->next, i++) {
      SetMFType(theList, i, SYMBOL);
      SetMFValue(theList, i, s->slotName);
    }
  }
  returnValue->type = MULTIFIELD;
  returnValue->value = theList;
  returnValue->begin = 0;
  returnValue->end = count - 1;
}

// Without an argument the current module is taken, and * passes NULL on for every fact. A wrong
// argument gives the multifield error value instead of a list.
void GetFactListFunction(DATA_OBJECT *returnValue)
{
  long numArgs = ArgCountCheck("get-fact-list", NO_MORE_THAN, 1);
  if (numArgs == -1) {
    SetMultifieldErrorValue(returnValue);
    return;
  }
  struct defmodule *theModule = GetCurrentModule();
  if (numArgs == 1) {
    DATA_OBJECT result;
    if (RtnUnknown(1, &result) == NULL) {
      SetMultifieldErrorValue(returnValue);
      return;
    }
    if (result.type != SYMBOL) {
      ExpectedTypeError1("get-fact-list", 1, "defmodule name");
      SetMultifieldErrorValue(returnValue);
      return;
    }
    const char *name = ValueToString(result.value);
    if (strcmp(name, "*") == 0) {
      theModule = NULL;
    } else if ((theModule = FindDefmodule(name)) == NULL) {
      ExpectedTypeError1("get-fact-list", 1, "defmodule name");
      SetMultifieldErrorValue(returnValue);
      return;
    }
  }
  GetFactList(returnValue, theModule);
}

// Counts and then fills in two walks that must visit the same facts, so the module is entered once
// around both. When there are no facts, begin is 0 and end is -1, an empty multifield.
void GetFactList(DATA_OBJECT *returnValue, void *theModule)
{
  EnterFactsModule(theModule);

  long count = 0;
  if (theModule == NULL) {
    for (void *f = GetNextFact(NULL); f != NULL; f = GetNextFact(f)) count++;
  } else {
    for (void *f = GetNextFactInScope(NULL); f != NULL; f = GetNextFactInScope(f)) count++;
  }

  struct multifield *theList = CreateMultifield(count);
  returnValue->type = MULTIFIELD;
  returnValue->value = theList;
  returnValue->begin = 0;
  returnValue->end = count - 1;

  long i = 0;
  for (void *f = (theModule == NULL) ? GetNextFact(NULL) : GetNextFactInScope(NULL); f != NULL;
       f = (theModule == NULL) ? GetNextFact(f) : GetNextFactInScope(f), i++) {
    SetMFType(theList, i, FACT_ADDRESS);
    SetMFValue(theList, i, f);
  }

  RestoreFactsModule(theModule);
}

int SaveFactsCommand(void)
{
  long numArgs = ArgCountCheck("save-facts", AT_LEAST, 1);
  if (numArgs == -1) return FALSE;

  char *fileName = GetFileName("save-facts", 1);
  if (fileName == NULL) return FALSE;

  int saveCode = LOCAL_SAVE;
  if (numArgs > 1) {
    DATA_OBJECT theValue;
    if (ArgTypeCheck("save-facts", 2, SYMBOL, &theValue) == FALSE) return FALSE;
    const char *word = ValueToString(theValue.value);
    if (strcmp(word, "local") == 0) saveCode = LOCAL_SAVE;
    else if (strcmp(word, "visible") == 0) saveCode = VISIBLE_SAVE;
    else {
      ExpectedTypeError1("save-facts", 2, "symbol with value local or visible");
      return FALSE;
    }
  }

  struct expr *theList = NULL;
  if (numArgs > 2) theList = CurrentExpression->argList->nextArg->nextArg;

  // Copied because SaveFacts evaluates the remaining arguments before it opens the file, and this
  // way the name does not depend on the text behind fileName lasting that long.
  std::string target(fileName);
  return SaveFacts(target.c_str(), saveCode, theList);
}

// Settles the deftemplates before it opens the file, then sends the facts in scope of the current
// module through the ordinary printing functions to the fast save stream. The answer is FALSE when
// a deftemplate argument is wrong, the file cannot be opened or closing it fails.
int SaveFacts(const char *fileName, int saveCode, struct expr *theList)
{
  std::basic_string<struct deftemplate *> templates;
  if (!GetSaveFactsTemplates(theList, saveCode, &templates)) return FALSE;

  struct SaveFile save;
  if (!OpenSaveFile(fileName, "w", &save)) {
    OpenErrorMessage("save-facts", fileName);
    return FALSE;
  }
  FILE *filePtr = save.stream;

  // Kept so that a save started within another one puts the outer stream back.
  FILE *outerSave = GetFastSave();
  SetFastSave(filePtr);

  // These switches are global, so their old values are kept and must be put back on the way out,
  // or later output elsewhere would keep the form meant for the file.
  int tempValue1 = PreserveEscapedCharacters;
  int tempValue2 = AddressesToStrings;
  int tempValue3 = InstanceAddressesToNames;
  int tempValue4 = saveFactsInProgress;
  int tempValue5 = ExactFloatPrinting;
  PreserveEscapedCharacters = TRUE;
  AddressesToStrings = TRUE;
  InstanceAddressesToNames = TRUE;
  saveFactsInProgress = TRUE;
  ExactFloatPrinting = TRUE;

  /* The texts printing makes for numbers are collected as the facts go
     out, as a loop collects, rather than all at the end. */
  struct defmodule *theModule = GetCurrentModule();
  CurrentEvaluationDepth++;
  for (struct fact *theFact = (struct fact *) GetNextFactInScope(NULL); theFact != NULL;
       theFact = (struct fact *) GetNextFactInScope(theFact)) {
    struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
    // The walk covers every fact in scope, those of imported deftemplates included; a local save
    // keeps only the facts whose deftemplate belongs to the current module.
    if ((saveCode == LOCAL_SAVE) && (theDeftemplate->header.whichModule->theModule != theModule))
      continue;
    // An empty list means that no deftemplates were named, and then no fact is filtered out by
    // name.
    if (!templates.empty() && (templates.find(theDeftemplate) == std::string::npos)) continue;
    PrintFact(FastSaveName, theFact);
    PrintVORLA(FastSaveName, "\n");
    // The depth is lowered just for the cleanup, so that what the printing made one level deeper
    // can be collected while the caller's own values stay.
    CurrentEvaluationDepth--;
    PeriodicCleanup(FALSE, TRUE);
    CurrentEvaluationDepth++;
  }
  CurrentEvaluationDepth--;

  // Restored before the result of the close is looked at, so that success and failure leave the
  // same state behind.
  PreserveEscapedCharacters = tempValue1;
  AddressesToStrings = tempValue2;
  InstanceAddressesToNames = tempValue3;
  saveFactsInProgress = tempValue4;
  ExactFloatPrinting = tempValue5;
  SetFastSave(outerSave);

  if (!CloseSaveFile(&save, TRUE)) {
    IncompleteWriteMessage("FACTCOM", 1, fileName);
    return FALSE;
  }
  return TRUE;
}

int LoadFactsCommand(void)
{
  if (ArgCountCheck("load-facts", EXACTLY, 1) == -1) return FALSE;
  char *fileName = GetFileName("load-facts", 1);
  if (fileName == NULL) return FALSE;
  std::string source(fileName);
  return LoadFacts(source.c_str());
}

// Reads one parenthesized fact after another, builds a call of assert around each and evaluates
// it, until the file ends, a fact cannot be read or an interrupt comes. Facts asserted before a
// failure stay in working memory.
int LoadFacts(const char *fileName)
{
  FILE *filePtr = GenOpenFile(fileName, "r");
  if (filePtr == NULL) {
    OpenErrorMessage("load-facts", fileName);
    return FALSE;
  }

  FILE *outerLoad = GetFastLoad();
  SetFastLoad(filePtr);
  // Cleared because the answer at the end is read from this flag.
  SetEvaluationError(FALSE);
  /* An interrupt ends the file as its end would: the load then fails
     without a message. */
  unsigned long haltsBefore = GetPeriodicHaltCount();
  CurrentEvaluationDepth++;

  /* Each fact is read and asserted one level deeper, and what it left
     behind (the print forms of its tokens, its parsed pattern) is collected
     as a loop collects, so that a long file does not hold on to all of it
     until the command returns. */
  struct token theToken;
  struct FunctionDefinition *assertFunction = FindFunction("assert");
  for (;;) {
    CurrentEvaluationDepth--;
    PeriodicCleanup(FALSE, TRUE);
    CurrentEvaluationDepth++;
    GetToken(FastLoadName, &theToken);
    if (theToken.type == STOP_TOKEN) break;

    // Starts as TRUE, so that a token other than a left parenthesis counts as an error without a
    // branch of its own.
    int error = TRUE;
    struct expr *pattern = NULL;
    if (theToken.type == LEFT_PAREN) {
      pattern = GetRHSPattern(FastLoadName, &theToken, &error, TRUE, FALSE, TRUE, RIGHT_PAREN);
      // Nothing binds variables for a fact in a file, so a pattern that contains one is refused;
      // it is freed here because no call takes it over.
      if ((pattern != NULL) && ExpressionContainsVariables(pattern, FALSE)) {
        ReturnExpression(pattern);
        pattern = NULL;
        error = TRUE;
      }
    }
    if (error || (pattern == NULL)) {
      if (GetPeriodicHaltCount() != haltsBefore) break;
      PrintVORLA(WERROR, "Function load-facts encountered an error\n");
      SetEvaluationError(TRUE);
      break;
    }

    // The pattern has the layout that AssertCommand expects in CurrentExpression->argList, so
    // hanging it below a call of assert is enough.
    struct expr *call = GenConstant(FUNCTION_CALL, assertFunction);
    call->argList = pattern;
    // Installing raises the use counts of the symbols and numbers in the call, so that a cleanup
    // during the evaluation cannot free them. It must be undone before ReturnExpression, which
    // frees the pattern together with the call.
    ExpressionInstall(call);
    DATA_OBJECT result;
    EvaluateExpression(call, &result);
    ExpressionDeinstall(call);
    ReturnExpression(call);
  }

  CurrentEvaluationDepth--;
  SetFastLoad(outerLoad);
  fclose(filePtr);
  // A token pushed back while this file was read must not be handed to the next reader of another
  // source.
  ClearTheUnToken();
  if (GetPeriodicHaltCount() != haltsBefore) return FALSE;
  return GetEvaluationError() ? FALSE : TRUE;
}

}  // extern "C"
