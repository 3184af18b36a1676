/*
 * tmpltfun.cpp: modify and duplicate. Both copy a template fact, replace
 * the slots given, and assert the copy; modify retracts the original
 * first. The parser reads slot overrides by name; inside a rule whose
 * pattern fixes the deftemplate, the rule parser turns the names into slot
 * positions and checks the values against the slots at parse time.
 */
#include "tmpltfun.h"

#include <stdio.h>
#include <string.h>

#include "argacces.h"
#include "commline.h"
#include "cstrccom.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "factrhs.h"
#include "memory.h"
#include "multifld.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "rowreuse.h"
#include "rulelhs.h"
#include "scanner.h"
#include "symbol.h"
#include "tmpltdef.h"
#include "tmpltutl.h"

namespace {

// Judges by form alone, before anything is evaluated. A function whose declared return type is not
// 'm' passes here even if it yields a multifield at run time; ModifyOrDuplicateFact catches that
// case.
int MultifieldExpression(struct expr *theExpression)
{
  if ((theExpression->type == MULTIFIELD_VARIABLE) ||
      (theExpression->type == MULTIFIELD_GLOBAL_VARIABLE))
    return TRUE;
  return (theExpression->type == FUNCTION_CALL) && (ExpressionFunctionType(theExpression) == 'm');
}

// Builds the call as a fact argument followed by slot names, with each slot's values hanging below
// its name. (modify ?f (a 1) (b 2 3)) becomes ?f, a, b, with 1 under a and 2, 3 under b. On an
// error the whole tree is freed through top and NULL is returned.
struct expr *ParseModifyOrDuplicate(struct expr *top, const char *logicalName, const char *name)
{
  struct token theToken;

  SavePPBuffer(" ");
  GetToken(logicalName, &theToken);
  struct expr *nextOne;
  if ((theToken.type == SINGLEFIELD_VARIABLE) || (theToken.type == GLOBAL_VARIABLE)) {
    nextOne = GenConstant(theToken.type, theToken.value);
  } else if (theToken.type == INTEGER) {
    // A fact index is accepted only when typed as a command; elsewhere the fact must come from a
    // variable.
    if (!TopLevelCommand()) {
      PrintErrorMessage("TMPLTFUN", 1, TRUE, "Fact-indexes can only be used by %s as a top level command.\n",
                        name);
      ReturnExpression(top);
      return NULL;
    }
    nextOne = GenConstant(INTEGER, theToken.value);
  } else {
    ExpectedTypeError2(name, 1);
    ReturnExpression(top);
    return NULL;
  }
  top->argList = nextOne;

  for (;;) {
    GetToken(logicalName, &theToken);
    if (theToken.type == RIGHT_PAREN) return top;

    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken.printForm);

    if (theToken.type != LEFT_PAREN) {
      SyntaxErrorMessage("duplicate/modify function");
      ReturnExpression(top);
      return NULL;
    }
    GetToken(logicalName, &theToken);
    if (theToken.type != SYMBOL) {
      SyntaxErrorMessage("duplicate/modify function");
      ReturnExpression(top);
      return NULL;
    }
    // Starts after the fact argument. Equal symbols share one address, so comparing pointers finds
    // a slot given twice.
    for (struct expr *e = top->argList->nextArg; e != NULL; e = e->nextArg) {
      if (e->value == theToken.value) {
        AlreadyParsedErrorMessage("slot ", ValueToString(theToken.value));
        ReturnExpression(top);
        return NULL;
      }
    }

    struct expr *slotNode = GenConstant(SYMBOL, theToken.value);
    // Linked in before its values are parsed, so that an error further down frees this node along
    // with top.
    nextOne->nextArg = slotNode;
    nextOne = slotNode;

    int error = FALSE;
    // Reads up to the slot's closing parenthesis. An empty slot such as (b) leaves NULL, which
    // suits a multifield slot and is refused later for a single-field one.
    slotNode->argList =
        GetAssertArguments(logicalName, &theToken, &error, RIGHT_PAREN, FALSE, "deftemplate pattern");
    if (error) {
      ReturnExpression(top);
      return NULL;
    }
  }
}

/* Frees a copy whose multifield slots may not be filled yet. */
void ReturnUnfinishedFact(struct fact *theFact)
{
  // A multifield field whose value is NULL has not been filled. Marking it RVOID keeps ReturnFact
  // from treating the NULL as a multifield to release.
  for (long i = 0; i < theFact->theProposition.multifieldLength; i++) {
    struct field *f = &theFact->theProposition.theFields[i];
    if ((f->type == MULTIFIELD) && (f->value == NULL)) f->type = RVOID;
  }
  ReturnFact(theFact);
}

void ModifyOrDuplicateFact(DATA_OBJECT *returnValue, int retractIt, const char *name)
{
  returnValue->type = SYMBOL;
  // The result stays FALSE unless the assertion at the end yields a fact, so the early returns
  // need not set it.
  returnValue->value = AddSymbol("FALSE");

  struct expr *testPtr = CurrentExpression->argList;
  DATA_OBJECT computeResult;
  EvaluateExpression(testPtr, &computeResult);

  struct fact *oldFact;
  // An integer is looked up as a fact index and a fact address is used directly. A negative index
  // is a type error, while an index with no fact gives a message without setting the evaluation
  // error.
  if (computeResult.type == INTEGER) {
    long factIndex = (long) ValueToLong(computeResult.value);
    if (factIndex < 0) {
      ExpectedTypeError2(name, 1);
      SetEvaluationError(TRUE);
      return;
    }
    oldFact = FindIndexedFact(factIndex);
    if (oldFact == NULL) {
      char tempBuffer[32];
      snprintf(tempBuffer, sizeof(tempBuffer), "f-%ld", factIndex);
      CantFindItemErrorMessage("fact", tempBuffer);
      return;
    }
  } else if (computeResult.type == FACT_ADDRESS) {
    oldFact = (struct fact *) computeResult.value;
  } else {
    ExpectedTypeError2(name, 1);
    SetEvaluationError(TRUE);
    return;
  }

  struct deftemplate *templatePtr = oldFact->whichDeftemplate;
  // Ordered and fuzzy facts have no named slots to override, so the call ends here with FALSE.
  if (templatePtr->implied || (templatePtr->fuzzyTemplate != NULL)) return;
  FactCommandHold hold;

  struct fact *newFact = CreateFactBySize(templatePtr->numberOfSlots);
  newFact->whichDeftemplate = templatePtr;
  long length = oldFact->theProposition.multifieldLength;
  for (long i = 0; i < length; i++) {
    struct field *src = &oldFact->theProposition.theFields[i];
    newFact->theProposition.theFields[i].type = src->type;
    // Single values are shared with the old fact. A multifield starts as NULL, meaning not
    // overridden yet, which saves copying one that is about to be replaced.
    newFact->theProposition.theFields[i].value = (src->type == MULTIFIELD) ? NULL : src->value;
  }

  for (testPtr = testPtr->nextArg; testPtr != NULL; testPtr = testPtr->nextArg) {
    long position;
    struct templateSlot *slotPtr;
    // UpdateModifyDuplicate has already turned the name into a zero-based position when the rule
    // fixed the deftemplate. Otherwise FindSlot gives a position from 1, reduced here: the second
    // slot gives 2, then index 1.
    if (testPtr->type == INTEGER) {
      position = (long) ValueToLong(testPtr->value);
      slotPtr = GetNthSlot(templatePtr, position);
    } else {
      slotPtr = FindSlot(templatePtr, (SYMBOL_HN *) testPtr->value, &position);
      position--;
    }
    if (slotPtr == NULL) {
      /* A position (from a rule that fixed the deftemplate) is named by
         its number: it holds no text. */
      char positionText[32];
      if (testPtr->type == INTEGER) snprintf(positionText, sizeof(positionText), "%ld", position);
      InvalidDeftemplateSlotMessage((testPtr->type == INTEGER) ? positionText : ValueToString(testPtr->value),
                                    ValueToString(templatePtr->header.name));
      SetEvaluationError(TRUE);
      ReturnUnfinishedFact(newFact);
      return;
    }

    struct field *theField = &newFact->theProposition.theFields[position];
    // The type copied from the old fact tells whether the slot is a multifield, so no slot flag is
    // consulted. The values given are gathered into one new multifield, even when there are none.
    if (theField->type == MULTIFIELD) {
      if (theField->value != NULL) ReturnMultifield(theField->value);
      StoreInMultifield(&computeResult, testPtr->argList, FALSE);
      SetEvaluationError(FALSE);
    } else {
      // A single-field slot needs exactly one expression, and that expression must not yield a
      // multifield. The second half can only be known after evaluation, so it is checked below.
      if ((testPtr->argList == NULL) || (testPtr->argList->nextArg != NULL)) {
        MultiIntoSingleFieldSlotError(slotPtr, templatePtr);
        ReturnUnfinishedFact(newFact);
        return;
      }
      EvaluateExpression(testPtr->argList, &computeResult);
      SetEvaluationError(FALSE);
      if (computeResult.type == MULTIFIELD) {
        MultiIntoSingleFieldSlotError(slotPtr, templatePtr);
        ReturnUnfinishedFact(newFact);
        return;
      }
    }
    theField->type = computeResult.type;
    theField->value = computeResult.value;
  }

  // Multifields without an override are still NULL and get their own copy. This has to happen
  // before the retraction, while the old fact's fields can still be read.
  for (long i = 0; i < length; i++) {
    struct field *f = &newFact->theProposition.theFields[i];
    if ((f->type == MULTIFIELD) && (f->value == NULL))
      f->value = CopyMultifield(oldFact->theProposition.theFields[i].value);
  }

  /* The rows of joins that no test of the modified fact reaches are kept
     from the retraction for the assertion. */
  if (retractIt) {
    BeginFactReplacement(oldFact, newFact);
    Retract(oldFact);
  }
  // By now the new fact is complete, so a bad override has already returned and the original has
  // not been retracted. Modify retracts first, and the replacement is ended whether or not Assert
  // yields a fact.
  void *theFact = Assert(newFact);
  if (retractIt) EndFactReplacement();
  if (theFact != NULL) {
    returnValue->type = FACT_ADDRESS;
    returnValue->value = theFact;
    returnValue->begin = 0;
    returnValue->end = length - 1;
  }
}

}  // namespace

extern "C" {

void DeftemplateFunctions(void)
{
  // The code 'u' covers both results of the commands, a fact address or the symbol FALSE.
  DefineFunction("modify", 'u', PTIF ModifyCommand, "ModifyCommand");
  DefineFunction("duplicate", 'u', PTIF DuplicateCommand, "DuplicateCommand");

  AddFunctionParser("modify", ModifyParse);
  AddFunctionParser("duplicate", DuplicateParse);

  FuncSeqOvlFlags("modify", FALSE, FALSE);
  FuncSeqOvlFlags("duplicate", FALSE, FALSE);
}

void ModifyCommand(DATA_OBJECT *returnValue) { ModifyOrDuplicateFact(returnValue, TRUE, "modify"); }

void DuplicateCommand(DATA_OBJECT *returnValue)
{
  ModifyOrDuplicateFact(returnValue, FALSE, "duplicate");
}

struct expr *ModifyParse(struct expr *top, const char *logicalName)
{
  return ParseModifyOrDuplicate(top, logicalName, "modify");
}

struct expr *DuplicateParse(struct expr *top, const char *logicalName)
{
  return ParseModifyOrDuplicate(top, logicalName, "duplicate");
}

// Called by ReplaceRHSVariable on one disjunct's copy of the actions, so that disjuncts with
// different deftemplates are resolved separately. FALSE means an override is wrong. TRUE also
// covers calls it cannot resolve, whose slot names are then looked up at run time.
int UpdateModifyDuplicate(struct expr *top, const char *name, void *vTheLHS)
{
  struct expr *functionArgs = top->argList;
  if ((functionArgs == NULL) || (functionArgs->type != SINGLEFIELD_VARIABLE)) return TRUE;

  SYMBOL_HN *templateName = TemplateOfFactVariable((SYMBOL_HN *) functionArgs->value, vTheLHS);
  if (templateName == NULL) return TRUE;
  struct deftemplate *theDeftemplate = (struct deftemplate *) LookupConstruct(
      DeftemplateConstruct, ValueToString(templateName), FALSE);
  if ((theDeftemplate == NULL) || theDeftemplate->implied) return TRUE;

  for (struct expr *n = functionArgs->nextArg; n != NULL; n = n->nextArg) {
    // A node already turned into a position is an INTEGER and is passed over.
    if (n->type != SYMBOL) continue;
    long position;
    struct templateSlot *slotPtr = FindSlot(theDeftemplate, (SYMBOL_HN *) n->value, &position);
    if (slotPtr == NULL) {
      InvalidDeftemplateSlotMessage(ValueToString(n->value),
                                    ValueToString(theDeftemplate->header.name));
      return FALSE;
    }
    if (!slotPtr->multislot) {
      struct expr *args = n->argList;
      // Rejects no value, more than one value, or a form that yields a multifield. With ?n as a
      // single-field variable, (a ?n) passes, while (a 1 2) and (a $?n) do not.
      if ((args == NULL) || (args->nextArg != NULL) || MultifieldExpression(args)) {
        SingleFieldSlotCardinalityError(ValueToString(slotPtr->slotName));
        return FALSE;
      }
    }
    if (CheckRHSSlotTypes(n->argList, slotPtr, name) == FALSE) return FALSE;
    // From here on the node is a zero-based index for GetNthSlot. The third slot has position 3
    // and is stored as 2.
    n->type = INTEGER;
    n->value = AddLong((VORLA_INT) (position - 1));
  }
  return TRUE;
}

}  // extern "C"
