/*
 * tmpltrhs.cpp: the slots of a template fact written as text. Each slot
 * given is read into a temporary entry; the entries are then put in the
 * deftemplate's slot order, with the default of every slot not given, and
 * each multislot's values wrapped in one packing node.
 */
#include "tmpltrhs.h"

#include "default.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "factrete.h"
#include "factrhs.h"
#include "fuzzypsr.h"
#include "constrnt.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"
#include "tmpltdef.h"
#include "tmpltutl.h"

namespace {

// Builds the argument list of a template fact in two passes. ParseAssertTemplate first collects
// the slots as written into a chain of symbol nodes, each holding its values as arguments, and
// then walks the deftemplate to emit one expression per slot through AssertSlotValueOrDefault. The
// error flag of the caller is shared by the helpers, and once it is set the chains built so far
// are released and NULL is returned. The node made here keeps a multislot at one place in the
// result, even when it has no values.
struct expr *StoreNode(struct expr *values)
{
  unsigned char zero = 0;
  struct expr *store = GenConstant(FACT_STORE_MULTIFIELD, AddBitMap(&zero, 1));
  store->argList = values;
  return store;
}

// Recognises what is known to be multifield at parse time; 'm' is the return code of a function
// that yields a multifield. A function with another return code passes, whatever it yields when
// run.
int MultifieldExpression(struct expr *theExpression)
{
  if ((theExpression->type == MULTIFIELD_VARIABLE) ||
      (theExpression->type == MULTIFIELD_GLOBAL_VARIABLE))
    return TRUE;
  return (theExpression->type == FUNCTION_CALL) && (ExpressionFunctionType(theExpression) == 'm');
}

/* The value of one slot up to the slot's closing parenthesis. */
struct expr *ParseAssertSlotValue(const char *readSource, struct token *theToken, int *error,
                                  int constantsOnly, struct templateSlot *slotPtr)
{
  if (slotPtr->multislot)
    return GetAssertArguments(readSource, theToken, error, RIGHT_PAREN, constantsOnly,
                              "deftemplate pattern");

  int printError;
  SavePPBuffer(" ");
  struct expr *firstOne = GetAssertArgument(readSource, theToken, error, RIGHT_PAREN, constantsOnly,
                               &printError);
  // The flag printError tells whether a message is still due, so one mistake is not reported
  // twice.
  if (*error) {
    if (printError) SyntaxErrorMessage("deftemplate pattern");
    return NULL;
  }
  // NULL here means the slot was closed without a value, as in (x), which a single-field slot does
  // not accept.
  if ((firstOne == NULL) || MultifieldExpression(firstOne)) {
    SingleFieldSlotCardinalityError(ValueToString(slotPtr->slotName));
    ReturnExpression(firstOne);
    *error = TRUE;
    return NULL;
  }
  // Exactly one value is allowed, so the next token must close the slot; in (x 1 2) the 2 is found
  // here.
  GetToken(readSource, theToken);
  if (theToken->type != RIGHT_PAREN) {
    SingleFieldSlotCardinalityError(ValueToString(slotPtr->slotName));
    ReturnExpression(firstOne);
    *error = TRUE;
    return NULL;
  }
  return firstOne;
}

/* The expression of one slot in the ordered list: the values given, the
   slot's default, or the default its constraints allow. */
struct expr *AssertSlotValueOrDefault(struct templateSlot *slotPtr, struct expr *given,
                                      int *error)
{
  struct expr *values;
  if (given != NULL) {
    values = given->argList;
    // The values move to the result, so they are detached from the entry; otherwise releasing the
    // entries at the end would free them too.
    given->argList = NULL;
  } else if (slotPtr->noDefault) {
    PrintErrorMessage("TMPLTRHS", 1, TRUE, "Slot %s requires a value because of its (default ?NONE) attribute.\n",
                      ValueToString(slotPtr->slotName));
    *error = TRUE;
    return NULL;
  } else if ((slotPtr->defaultPresent || slotPtr->defaultDynamic) &&
             ((slotPtr->defaultList != NULL) || slotPtr->multislot)) {
    // Copied, because the deftemplate keeps its own list for later asserts. An empty list is a
    // real default only for a multislot; a single-field slot without one goes on to the derived
    // value.
    values = CopyExpression(slotPtr->defaultList);
  } else {
    DATA_OBJECT theDefault;
    DeriveDefaultFromConstraints(slotPtr->constraints, &theDefault, slotPtr->multislot);
    values = ConvertValueToExpression(&theDefault);
  }
  return slotPtr->multislot ? StoreNode(values) : values;
}

}  // namespace

extern "C" {

struct expr *ParseAssertTemplate(const char *readSource, struct token *theToken, int *error,
                                 int endType, int constantsOnly, struct deftemplate *theDeftemplate)
{
  struct expr *firstSlot = NULL, *lastSlot = NULL;

  for (;;) {
    GetToken(readSource, theToken);
    // The closing token is tested first, so a fact with no slots given is valid and takes its
    // values from the defaults.
    if (theToken->type == endType) break;

    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken->printForm);

    if (theToken->type != LEFT_PAREN) {
      SyntaxErrorMessage("deftemplate pattern");
      *error = TRUE;
      break;
    }
    GetToken(readSource, theToken);
    if (theToken->type != SYMBOL) {
      SyntaxErrorMessage("deftemplate pattern");
      *error = TRUE;
      break;
    }

    SYMBOL_HN *slotName = (SYMBOL_HN *) theToken->value;
    long position;
    struct templateSlot *slotPtr = FindSlot(theDeftemplate, slotName, &position);
    if (slotPtr == NULL) {
      InvalidDeftemplateSlotMessage(ValueToString(slotName),
                                    ValueToString(theDeftemplate->header.name));
      *error = TRUE;
      break;
    }

    int alreadyGiven = FALSE;
    // Entries carry the slot name as their value, so this chain also serves as the record of slots
    // already seen.
    for (struct expr *e = firstSlot; e != NULL; e = e->nextArg)
      if (e->value == slotName) alreadyGiven = TRUE;
    if (alreadyGiven) {
      AlreadyParsedErrorMessage("slot ", ValueToString(slotName));
      *error = TRUE;
      break;
    }

    struct expr *values;
    // A fuzzy slot is read against the deftemplate named first in its restriction list, if it has
    // one; without a restriction the template being asserted is passed.
    if ((slotPtr->constraints != NULL) && slotPtr->constraints->fuzzyValuesAllowed) {
      struct deftemplate *expected = theDeftemplate;
      struct constraintRecord *c = slotPtr->constraints;
      if (c->fuzzyValueRestriction && (c->restrictionList != NULL))
        expected = (struct deftemplate *) c->restrictionList->value;
      values = ParseAssertFuzzyFact(readSource, theToken, error, constantsOnly, expected, TRUE);
    } else {
      values = ParseAssertSlotValue(readSource, theToken, error, constantsOnly, slotPtr);
    }
    if (*error) {
      ReturnExpression(values);
      break;
    }

    // The values are not yet attached to an entry, so a failed check has to release them here.
    if (CheckRHSSlotTypes(values, slotPtr, "assert") == FALSE) {
      ReturnExpression(values);
      *error = TRUE;
      break;
    }

    struct expr *entry = GenConstant(SYMBOL, slotName);
    entry->argList = values;
    if (lastSlot == NULL) firstSlot = entry;
    else lastSlot->nextArg = entry;
    lastSlot = entry;
  }

  // Errors in the loop break out to this point, so the entries finished before the error are
  // released in one place.
  if (*error) {
    ReturnExpression(firstSlot);
    return NULL;
  }

  struct expr *firstValue = NULL, *lastValue = NULL;
  // Walking the deftemplate instead of the entries gives the order facts need. With slots x, y and
  // z, the text (z 3) (x 1) yields 1, the default of y, then 3.
  for (struct templateSlot *slotPtr = theDeftemplate->slotList; slotPtr != NULL;
       slotPtr = slotPtr->next) {
    struct expr *given = NULL;
    for (struct expr *e = firstSlot; e != NULL; e = e->nextArg)
      if (e->value == slotPtr->slotName) given = e;
    struct expr *values = AssertSlotValueOrDefault(slotPtr, given, error);
    if (*error) {
      // Values already moved belong to the second chain and the rest to the first, so releasing
      // both frees each value once.
      ReturnExpression(firstSlot);
      ReturnExpression(firstValue);
      return NULL;
    }
    // This linking relies on one node per slot: lastValue is the node just added, and a longer
    // chain would lose its tail at the next step.
    if (lastValue == NULL) firstValue = values;
    else lastValue->nextArg = values;
    lastValue = values;
  }

  ReturnExpression(firstSlot);
  return firstValue;
}

}  // extern "C"
