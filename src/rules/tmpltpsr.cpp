/*
 * tmpltpsr.cpp: the parser of the deftemplate construct. Reads the name,
 * an optional comment and either a slot list or (after a number) the
 * description of a linguistic variable, checks every slot's default
 * against its constraints, keeps the watch flag of a deftemplate it
 * redefines, and installs the result.
 */
#include "tmpltpsr.h"

#include <string.h>

#include "bload.h"
#include "constrct.h"
#include "constrnt.h"
#include "cstrcpsr.h"
#include "cstrnchk.h"
#include "cstrnpsr.h"
#include "cstrnutl.h"
#include "default.h"
#include "expressn.h"
#include "fuzzypsr.h"
#include "memory.h"
#include "moduldef.h"
#include "pattern.h"
#include "pprint.h"
#include "prntutil.h"
#include "scanner.h"
#include "symbol.h"
#include "tmpltdef.h"
#include "watch.h"

namespace {

// Turns the text of a deftemplate into an installed structure by descending one level at a time:
// ParseDeftemplate reads the header, ParseTemplateSlots loops over the slots, ParseOneTemplateSlot
// checks the kind and name of one, and ParseTemplateSlotAttributes fills in its constraints and
// default. A single token is passed down by address, so each level continues from the token where
// the level below stopped. The flag declared here carries failure upwards, because a NULL slot
// list is also the valid result for a template without slots. ParseDeftemplate clears it at the
// start of each parse.
int DeftemplateParseError = FALSE;

// All three default flags start at zero, the state in which an assert later derives the value from
// the slot's constraints.
struct templateSlot *NewSlot(SYMBOL_HN *name, int multislot)
{
  struct templateSlot *newSlot = get_struct(templateSlot);
  newSlot->slotName = name;
  newSlot->defaultList = NULL;
  newSlot->constraints = GetConstraintRecord();
  // The constraint record has to agree with the multislot flag, since the check of a default is
  // given only the record and not the slot.
  if (multislot) newSlot->constraints->multifieldsAllowed = TRUE;
  newSlot->multislot = multislot ? 1 : 0;
  newSlot->noDefault = 0;
  newSlot->defaultPresent = 0;
  newSlot->defaultDynamic = 0;
  newSlot->next = NULL;
  return newSlot;
}

// Lets an error exit release the slot, raise the flag and return NULL in one statement. The slot
// must not yet be linked to others, because ReturnSlots releases a whole chain.
struct templateSlot *SlotFailure(struct templateSlot *theSlot)
{
  ReturnSlots(theSlot);
  DeftemplateParseError = TRUE;
  return NULL;
}

}  // namespace

extern "C" {

// The result is an error flag: TRUE when nothing was installed, FALSE on success.
int ParseDeftemplate(const char *readSource)
{
  struct token inputToken;

  DeftemplateParseError = FALSE;
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SavePPBuffer("(deftemplate ");

  if (Bloaded()) {
    CannotLoadWithBloadMessage("deftemplate");
    return TRUE;
  }

  // Cleared before the name is read, because Undeftemplate is handed to that call and may delete
  // the old definition there. A value left by an earlier deletion would otherwise set the watch
  // flag of this template.
  DeletedTemplateDebugFlags = 0;

  SYMBOL_HN *deftemplateName = GetConstructNameAndComment(
      readSource, &inputToken, "deftemplate", FindDeftemplate, Undeftemplate, "%", TRUE, TRUE,
      TRUE);
  if (deftemplateName == NULL) return TRUE;

  if (ReservedPatternSymbol(ValueToString(deftemplateName), "deftemplate")) {
    ReservedPatternSymbolErrorMsg(ValueToString(deftemplateName), "a deftemplate name");
    return TRUE;
  }

  struct templateSlot *slots;
  struct fuzzyLv *lv = NULL;
  // The number is not consumed here: its token is passed on as the start of the description.
  if ((inputToken.type == INTEGER) || (inputToken.type == FLOAT)) {
    int error = FALSE;
    lv = ParseFuzzyTemplate(readSource, &inputToken, &error);
    if (error || (lv == NULL)) return TRUE;
    // The fuzzy form gets one made-up slot, so code that walks slotList or counts slots works for
    // both forms. Its constraints admit fuzzy values and not any type, and noDefault keeps a value
    // from being derived for it.
    slots = get_struct(templateSlot);
    slots->slotName = AddSymbol("GenericFuzzySlot");
    slots->defaultList = NULL;
    slots->constraints = GetConstraintRecord();
    slots->constraints->anyAllowed = FALSE;
    slots->constraints->fuzzyValuesAllowed = TRUE;
    slots->constraints->fuzzyValueRestriction = FALSE;
    slots->constraints->restrictionList = NULL;
    slots->noDefault = 1;
    slots->defaultPresent = 0;
    slots->defaultDynamic = 0;
    slots->multislot = 0;
    slots->next = NULL;
  } else {
    slots = ParseTemplateSlots(readSource, &inputToken);
  }
  if (DeftemplateParseError) {
    ReturnSlots(slots);
    if (lv != NULL) DeinstallFuzzyTemplate(lv);
    return TRUE;
  }

  struct deftemplate *newDeftemplate = get_struct(deftemplate);
  newDeftemplate->header.name = deftemplateName;
  newDeftemplate->header.next = NULL;
  newDeftemplate->header.bsaveID = 0;
  newDeftemplate->slotList = slots;
  newDeftemplate->hasFuzzySlots = 0;
  unsigned long numberOfSlots = 0;
  // A multislot counts once, however many values it may hold: (slot a) (multislot b) gives 2. One
  // slot that takes fuzzy values is enough to set hasFuzzySlots.
  for (struct templateSlot *s = slots; s != NULL; s = s->next) {
    numberOfSlots++;
    if (s->constraints->fuzzyValuesAllowed) newDeftemplate->hasFuzzySlots = 1;
  }
  newDeftemplate->fuzzyTemplate = lv;
  newDeftemplate->implied = 0;
  newDeftemplate->busyCount = 0;
  newDeftemplate->inScope = 1;
  newDeftemplate->patternNetwork = NULL;
  newDeftemplate->header.whichModule =
      (struct defmoduleItemHeader *) GetModuleItem(NULL, DeftemplateModuleIndex);
  newDeftemplate->numberOfSlots = numberOfSlots;

  // The text has to be copied, since the buffer is flushed when the next deftemplate is parsed.
  newDeftemplate->header.ppForm = GetConserveMemory() ? NULL : CopyPPBuffer();
  newDeftemplate->watch = ((DeletedTemplateDebugFlags & 1) || GetWatchItem("facts")) ? 1 : 0;

  // Linked into the module only after its fields are set and the last error exit is passed, so no
  // failure has to take it out again.
  AddConstructToModule(&newDeftemplate->header);
  InstallDeftemplate(newDeftemplate);
  return FALSE;
}

// Expects the first token after the header already in inputToken and stops on the parenthesis that
// closes the deftemplate. Slots are appended at the tail, so the list keeps the order in which
// they were written, and the fields of a fact follow that order.
struct templateSlot *ParseTemplateSlots(const char *readSource, struct token *inputToken)
{
  struct templateSlot *slotList = NULL, *lastSlot = NULL;

  while (inputToken->type != RIGHT_PAREN) {
    if (inputToken->type != LEFT_PAREN) {
      SyntaxErrorMessage("deftemplate");
      ReturnSlots(slotList);
      DeftemplateParseError = TRUE;
      return NULL;
    }
    GetToken(readSource, inputToken);
    if (inputToken->type != SYMBOL) {
      SyntaxErrorMessage("deftemplate");
      ReturnSlots(slotList);
      DeftemplateParseError = TRUE;
      return NULL;
    }

    // The list so far is passed only for the duplicate test; the new slot is linked after it has
    // passed its checks.
    struct templateSlot *newSlot = ParseOneTemplateSlot(readSource, inputToken, slotList);
    if (DeftemplateParseError) {
      ReturnSlots(newSlot);
      ReturnSlots(slotList);
      return NULL;
    }
    if (lastSlot == NULL) slotList = newSlot;
    else lastSlot->next = newSlot;
    lastSlot = newSlot;

    GetToken(readSource, inputToken);
    if (inputToken->type != RIGHT_PAREN) {
      // The token just read is already in the pretty-print buffer, so it is taken out and written
      // again after a line break and indent. A closing parenthesis is left directly behind the
      // slot.
      PPBackup();
      SavePPBuffer("\n   ");
      SavePPBuffer(inputToken->printForm);
    }
  }

  SavePPBuffer("\n");
  return slotList;
}

// Reads one slot from its keyword, already in inputToken, to the slot's own closing parenthesis.
// The keywords field and slot mean the same here, as do multifield and multislot. The slot
// returned is unlinked and belongs to the caller.
struct templateSlot *ParseOneTemplateSlot(const char *readSource, struct token *inputToken,
                                          struct templateSlot *slotList)
{
  const char *kind = ValueToString(inputToken->value);
  int parsingMultislot;
  if ((strcmp(kind, "field") == 0) || (strcmp(kind, "slot") == 0)) {
    parsingMultislot = FALSE;
  } else if ((strcmp(kind, "multifield") == 0) || (strcmp(kind, "multislot") == 0)) {
    parsingMultislot = TRUE;
  } else {
    SyntaxErrorMessage("deftemplate");
    DeftemplateParseError = TRUE;
    return NULL;
  }

  SavePPBuffer(" ");
  GetToken(readSource, inputToken);
  if (inputToken->type != SYMBOL) {
    SyntaxErrorMessage("deftemplate");
    DeftemplateParseError = TRUE;
    return NULL;
  }
  SYMBOL_HN *slotName = (SYMBOL_HN *) inputToken->value;

  // Names are compared by address, which relies on equal symbols sharing one table entry.
  for (struct templateSlot *s = slotList; s != NULL; s = s->next) {
    if (s->slotName == slotName) {
      AlreadyParsedErrorMessage("slot ", ValueToString(slotName));
      DeftemplateParseError = TRUE;
      return NULL;
    }
  }

  struct templateSlot *newSlot =
      ParseTemplateSlotAttributes(readSource, slotName, parsingMultislot, inputToken);
  if (newSlot == NULL) {
    DeftemplateParseError = TRUE;
    return NULL;
  }

  // Checks that span several attributes wait until all of them are read, so their order in the
  // text does not matter: (default a) (type INTEGER) is judged like the reverse.
  if (CheckConstraintParseConflicts(newSlot->constraints) == FALSE) return SlotFailure(newSlot);

  // A derived default and ?NONE both clear defaultPresent, so there is no expression of theirs to
  // check here. A violation is ignored when static checking is off.
  if (newSlot->defaultPresent || newSlot->defaultDynamic) {
    int rv = ConstraintCheckExpressionChain(newSlot->defaultList, newSlot->constraints);
    if ((rv != 0) && GetStaticConstraintChecking()) {
      ConstraintViolationErrorMessage(
          "An expression",
          newSlot->defaultDynamic ? "the default-dynamic attribute" : "the default attribute",
          FALSE, 0, ValueToString(newSlot->slotName), 0, rv, newSlot->constraints, TRUE);
      return SlotFailure(newSlot);
    }
  }

  return newSlot;
}

struct templateSlot *ParseTemplateSlotAttributes(const char *readSource, SYMBOL_HN *slotName,
                                                 int multislot, struct token *inputToken)
{
  struct templateSlot *newSlot = NewSlot(slotName, multislot);
  CONSTRAINT_PARSE_RECORD parsedConstraints;
  InitializeConstraintParseRecord(&parsedConstraints);
  int defaultFound = FALSE;

  GetToken(readSource, inputToken);
  while (inputToken->type != RIGHT_PAREN) {
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(inputToken->printForm);

    if (inputToken->type != LEFT_PAREN) {
      SyntaxErrorMessage("deftemplate");
      return SlotFailure(newSlot);
    }
    GetToken(readSource, inputToken);
    if (inputToken->type != SYMBOL) {
      SyntaxErrorMessage("deftemplate");
      return SlotFailure(newSlot);
    }

    const char *attribute = ValueToString(inputToken->value);
    if (StandardConstraint(attribute)) {
      if (ParseStandardConstraint(readSource, attribute, newSlot->constraints, &parsedConstraints,
                                  multislot) == FALSE)
        return SlotFailure(newSlot);
    } else if ((strcmp(attribute, "default") == 0) ||
               (strcmp(attribute, "default-dynamic") == 0)) {
      // Catches a fuzzy type written before the default; the opposite order is settled after the
      // loop.
      if (newSlot->constraints->fuzzyValuesAllowed) {
        SyntaxErrorMessage("default attribute \n(can't have defaults with FUZZY-VALUE type slot)");
        return SlotFailure(newSlot);
      }
      if (defaultFound) {
        AlreadyParsedErrorMessage("default attribute", NULL);
        return SlotFailure(newSlot);
      }
      defaultFound = TRUE;
      int dynamic = (strcmp(attribute, "default-dynamic") == 0);
      newSlot->noDefault = 0;
      // Set provisionally and withdrawn below if no actual value was given. (default 5) ends with
      // defaultPresent 1, (default ?DERIVE) with all three flags 0, and (default ?NONE) with only
      // noDefault 1.
      newSlot->defaultPresent = dynamic ? 0 : 1;
      newSlot->defaultDynamic = dynamic ? 1 : 0;

      int noneSpecified, deriveSpecified, error = FALSE;
      struct expr *defaultList = ParseDefault(readSource, multislot, dynamic, TRUE, &noneSpecified,
                                              &deriveSpecified, &error);
      if (error) return SlotFailure(newSlot);
      if (deriveSpecified) newSlot->defaultPresent = 0;
      if (noneSpecified) {
        newSlot->noDefault = 1;
        newSlot->defaultPresent = 0;
      }
      newSlot->defaultList = defaultList;
    } else {
      SyntaxErrorMessage("slot attributes");
      return SlotFailure(newSlot);
    }

    GetToken(readSource, inputToken);
  }

  // Applied after the loop so that it holds wherever the type attribute stood. With noDefault set,
  // an assert that leaves out a fuzzy slot is an error.
  if (newSlot->constraints->fuzzyValuesAllowed) {
    newSlot->noDefault = 1;
    newSlot->defaultPresent = 0;
    newSlot->defaultDynamic = 0;
  }
  return newSlot;
}

}  // extern "C"
