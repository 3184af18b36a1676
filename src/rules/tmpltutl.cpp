/*
 * tmpltutl.cpp: slot look-up by name and position, the slot messages the
 * fact code shares, the checks of slot values against slot constraints
 * (statically when an assert is parsed, dynamically when a fact enters
 * working memory), the scope flags of deftemplates and the printing of
 * facts of explicit and fuzzy deftemplates.
 */
#include "tmpltutl.h"

#include <stdio.h>
#include <string.h>

#include "cfdef.h"
#include "constrnt.h"
#include "cstrnchk.h"
#include "evaluatn.h"
#include "factmngr.h"
#include "fuzzyrhs.h"
#include "fuzzyval.h"
#include "moduldef.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "tmpltdef.h"

extern "C" {

// Serves the rest of the fact code with slot look-up, constraint checks, scope flags, messages and
// printing. Its functions rely on one rule: the n-th slot in a deftemplate's list describes the
// n-th field of its facts, so slot list and field array are walked in step. The static check works
// on expressions and answers the caller, while the dynamic one works on a finished fact and halts
// execution. Names are matched by the address of their symbol.
struct templateSlot *FindSlot(struct deftemplate *theDeftemplate, SYMBOL_HN *name, long *whichOne)
{
  // Positions count from 1: with slots a, b and c, looking for c stores 3, and an unknown name
  // stores -1. A caller that needs no position passes NULL.
  if (whichOne != NULL) *whichOne = 1;
  for (struct templateSlot *slotPtr = theDeftemplate->slotList; slotPtr != NULL;
       slotPtr = slotPtr->next) {
    if (slotPtr->slotName == name) return slotPtr;
    if (whichOne != NULL) (*whichOne)++;
  }
  if (whichOne != NULL) *whichOne = -1;
  return NULL;
}

// Reports an absent slot as 0 instead of FindSlot's -1, so the result can be tested as a truth
// value.
long FindSlotPosition(struct deftemplate *theDeftemplate, SYMBOL_HN *name)
{
  long position;
  if (FindSlot(theDeftemplate, name, &position) == NULL) return 0;
  return position;
}

// Counts from 0, unlike FindSlotPosition: the slot at position 3 has index 2. An index past the
// end gives NULL.
struct templateSlot *GetNthSlot(struct deftemplate *theDeftemplate, long index)
{
  struct templateSlot *slotPtr = theDeftemplate->slotList;
  for (long i = 0; (slotPtr != NULL) && (i < index); i++) slotPtr = slotPtr->next;
  // The loop does not run for a negative index and would leave the first slot as the answer, hence
  // the separate test.
  return (index < 0) ? NULL : slotPtr;
}

// The flag is a stored answer, so it stays as it is until this function runs again, even if the
// visibility of a deftemplate changes meanwhile.
void UpdateDeftemplateScope(void)
{
  for (struct defmodule *theModule = GetNextDefmodule(NULL); theModule != NULL;
       theModule = GetNextDefmodule(theModule)) {
    struct deftemplateModule *theItem =
        (struct deftemplateModule *) GetModuleItem(theModule, DeftemplateModuleIndex);
    for (struct constructHeader *header = theItem->header.firstItem; header != NULL;
         header = header->next) {
      int moduleCount;
      struct deftemplate *theDeftemplate = (struct deftemplate *) header;
      theDeftemplate->inScope =
          (FindImportedConstruct("deftemplate", theModule, ValueToString(header->name),
                                 &moduleCount, TRUE, NULL) != NULL)
              ? 1
              : 0;
    }
  }
}

// Does nothing when dynamic checking is off or the deftemplate is implied. Only the first
// violation is reported, and the fact itself is left unchanged.
void CheckTemplateFact(struct fact *theFact)
{
  if (!GetDynamicConstraintChecking()) return;
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
  if ((theDeftemplate == NULL) || theDeftemplate->implied) return;

  long i = 0;
  for (struct templateSlot *slotPtr = theDeftemplate->slotList; slotPtr != NULL;
       slotPtr = slotPtr->next, i++) {
    struct field *theField = &theFact->theProposition.theFields[i];
    DATA_OBJECT theData;
    theData.type = theField->type;
    theData.value = theField->value;
    if (slotPtr->multislot) {
      // A multislot is checked as a whole segment with inclusive bounds: three values give 0 to 2,
      // and an empty one gives 0 to -1.
      theData.begin = 0;
      theData.end = GetMFLength(theField->value) - 1;
    }
    int rv = ConstraintCheckDataObject(&theData, slotPtr->constraints);
    if (rv != 0) {
      char thePlace[40];
      // The index is padded to five places on the right, so fact 12 reads "f-12" followed by
      // spaces.
      snprintf(thePlace, sizeof(thePlace), "fact f-%-5ld ", theFact->factIndex);
      std::string value = DataObjectText(&theData);
      PrintErrorMessage("CSTRNCHK", 1, TRUE, "Slot value %s %s", value.c_str(),
                        ConstraintViolationText(thePlace, FALSE, 0, ValueToString(slotPtr->slotName), 0, rv,
                                                slotPtr->constraints).c_str());
      // There is no result to return, so the halt flag is how a violation stops the run.
      SetHaltExecution(TRUE);
      return;
    }
  }
}

// TRUE means that no violation was found or that static checking is off. On FALSE the message is
// already printed, and the caller still owns the expressions.
int CheckRHSSlotTypes(struct expr *rhsSlots, struct templateSlot *slotPtr, const char *thePlace)
{
  if (!GetStaticConstraintChecking()) return TRUE;
  int rv = ConstraintCheckExpressionChain(rhsSlots, slotPtr->constraints);
  if (rv != 0) {
    // The code only chooses between plural and singular wording; the reason itself comes from rv
    // in the call below.
    const char *theName = (rv == 5) ? "Literal slot values" : "A literal slot value";
    ConstraintViolationErrorMessage(theName, thePlace, TRUE, 0, ValueToString(slotPtr->slotName),
                                    0, rv, slotPtr->constraints, TRUE);
    return FALSE;
  }
  return TRUE;
}

// Writes the fact as its name and one parenthesised group per slot. With x holding 1 and an empty
// multislot y, a template p gives (p (x 1) (y)).
void PrintTemplateFact(const char *logicalName, struct fact *theFact)
{
  struct deftemplate *theDeftemplate = theFact->whichDeftemplate;
  struct field *sublist = theFact->theProposition.theFields;

  PrintVORLA(logicalName, "(");
  PrintVORLA(logicalName, ValueToString(theDeftemplate->header.name));

  // A fuzzy deftemplate has a single field and no slot name worth showing. This branch skips the
  // closing parenthesis and the CF printed below, and hands factCF to the helper instead.
  if (theDeftemplate->fuzzyTemplate != NULL) {
    PrintFuzzyTemplateFact(logicalName, ValueToFuzzyValue(sublist[0].value), theFact->factCF);
    return;
  }

  struct templateSlot *slotPtr = theDeftemplate->slotList;
  if (slotPtr != NULL) PrintVORLA(logicalName, " ");

  for (long i = 0; slotPtr != NULL; slotPtr = slotPtr->next, i++) {
    PrintVORLA(logicalName, "(");
    PrintVORLA(logicalName, ValueToString(slotPtr->slotName));
    if (slotPtr->multislot) {
      struct multifield *theSegment = (struct multifield *) sublist[i].value;
      // The space is printed only with values, so an empty multislot appears as (y) without a
      // trailing blank.
      if (theSegment->multifieldLength > 0) {
        PrintVORLA(logicalName, " ");
        PrintMultifield(logicalName, theSegment, 0, theSegment->multifieldLength - 1, FALSE);
      }
    } else {
      PrintVORLA(logicalName, " ");
      if (saveFactsInProgress && (sublist[i].type == FUZZY_VALUE)) {
        struct fuzzy_value *fv = ValueToFuzzyValue(sublist[i].value);
        if ((fv->name != NULL) && (strcmp(fv->name, "???") != 0))
          PrintVORLA(logicalName, fv->name);
        else
          PrintFuzzySet(logicalName, fv);
      } else {
        PrintAtom(logicalName, sublist[i].type, sublist[i].value);
      }
    }
    PrintVORLA(logicalName, ")");
    if (slotPtr->next != NULL) PrintVORLA(logicalName, " ");
  }

  PrintVORLA(logicalName, ")");
  printCF(logicalName, theFact->factCF);

  // For display, the set behind each fuzzy slot follows on a line of its own. It is left out when
  // saving, as it stands outside the fact's parentheses.
  if (!saveFactsInProgress) {
    slotPtr = theDeftemplate->slotList;
    for (long i = 0; slotPtr != NULL; slotPtr = slotPtr->next, i++) {
      if (sublist[i].type == FUZZY_VALUE) {
        PrintVORLA(logicalName, "\n\t( ");
        PrintFuzzySet(logicalName, ValueToFuzzyValue(sublist[i].value));
        PrintVORLA(logicalName, " )");
      }
    }
  }
}

// Only prints, as does the next function; callers such as ParseAssertTemplate set their own error
// flag.
void InvalidDeftemplateSlotMessage(const char *slotName, const char *deftemplateName)
{
  PrintErrorMessage("TMPLTDEF", 1, TRUE, "Invalid slot %s not defined in corresponding deftemplate %s.\n",
                    slotName, deftemplateName);
}

void SingleFieldSlotCardinalityError(const char *slotName)
{
  PrintErrorMessage("TMPLTDEF", 2, TRUE, "The single field slot %s can only contain a single field value.\n",
                    slotName);
}

// Either pointer may be NULL and is then shown as <<unknown>>. Unlike the two messages above, this
// one also sets the evaluation error.
void MultiIntoSingleFieldSlotError(struct templateSlot *theSlot, struct deftemplate *theDeftemplate)
{
  PrintErrorMessage("TMPLTFUN", 2, TRUE, "Attempted to assert a multifield value \ninto the single field slot %s of deftemplate %s.\n",
                    (theSlot != NULL) ? ValueToString(theSlot->slotName) : "<<unknown>>", (theDeftemplate != NULL) ? ValueToString(theDeftemplate->header.name)
                                               : "<<unknown>>");
  SetEvaluationError(TRUE);
}

}  // extern "C"
