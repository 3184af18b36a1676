/*
 * cstrnchk.cpp: deciding whether a value, a data object, an argument chain
 * or an expression tree can satisfy a constraint record, naming the kind of
 * violation, and printing the one message format in which every constraint
 * violation is reported. The checks never print; callers decide.
 */
#include "cstrnchk.h"

#include "cstrnutl.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "fuzzyval.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "strngrtr.h"
#include "symbol.h"

namespace {

// Tells whether the record admits a value of this type at all, before its content is looked at.
// RVOID is refused even when there is no record, so that test must come before the one for NULL.
int CheckTypeConstraint(int type, CONSTRAINT_RECORD *c)
  {
   if (type == RVOID) return FALSE;
   if (c == NULL) return TRUE;
   // anyAllowed does not cover fuzzy values; they fall through to the switch and need their own
   // flag.
   if (c->anyAllowed && (type != FUZZY_VALUE)) return TRUE;

   switch (type)
     {
      case SYMBOL: return c->symbolsAllowed;
      case STRING: return c->stringsAllowed;
      case FLOAT: return c->floatsAllowed;
      case INTEGER: return c->integersAllowed;
      case INSTANCE_NAME: return c->instanceNamesAllowed;
      case INSTANCE_ADDRESS: return c->instanceAddressesAllowed;
      case EXTERNAL_ADDRESS: return c->externalAddressesAllowed;
      case FACT_ADDRESS: return c->factAddressesAllowed;
      case FUZZY_VALUE: return c->fuzzyValuesAllowed;
      // Types without a flag, such as FUNCTION_CALL, pass here. ConstraintCheckValue judges a call
      // by its return type instead.
      default: return TRUE;
     }
  }

// Walks the minimum and maximum chains in step and accepts a number that lies in at least one
// pair, both ends included. With the pairs 1 to 5 and 10 to 20, 5 passes, while 7 is above the
// first maximum and below the second minimum and fails. Values that are not numbers have no range
// and pass.
int CheckRangeConstraint(int type, void *value, CONSTRAINT_RECORD *c)
  {
   if (c == NULL) return TRUE;
   if ((type != INTEGER) && (type != FLOAT)) return TRUE;

   for (struct expr *minList = c->minValue, *maxList = c->maxValue;
        (minList != NULL) && (maxList != NULL);
        minList = minList->nextArg, maxList = maxList->nextArg)
     {
      if ((CompareNumbers(type, value, minList->type, minList->value) != LESS_THAN) &&
          (CompareNumbers(type, value, maxList->type, maxList->value) != GREATER_THAN))
        return TRUE;
     }
   // Also reached when either chain is empty, so a record without pairs admits no number.
   return FALSE;
  }

// Judges a call by its return type letter, since its value is not known until it runs. A letter
// that covers several types passes when at least one of them is allowed, so a pass means that the
// call may fit, not that it will.
int CheckFunctionReturnType(int returnType, CONSTRAINT_RECORD *c)
  {
   if (c == NULL) return TRUE;
   if (c->anyAllowed && (returnType != 'F')) return TRUE;

   switch (returnType)
     {
      case 'F': return c->fuzzyValuesAllowed;
      case 'a': return c->externalAddressesAllowed;
      case 'b':
      case 'c':
      case 'w': return c->symbolsAllowed;
      case 'd':
      case 'f': return c->floatsAllowed;
      case 'i':
      case 'l': return c->integersAllowed;
      case 'j': return (c->symbolsAllowed || c->stringsAllowed || c->instanceNamesAllowed);
      case 'k': return (c->symbolsAllowed || c->stringsAllowed);
      case 'm': return c->multifieldsAllowed;
      case 'n': return (c->integersAllowed || c->floatsAllowed);
      case 'o': return c->instanceNamesAllowed;
      case 's': return c->stringsAllowed;
      case 'x': return c->instanceAddressesAllowed;
      // A call without a value fits no specific type, but it gets this far only when the record
      // exists and does not allow anything.
      case 'v': return FALSE;
      default: return TRUE;
     }
  }

/* A bound of a field count: TRUE and the number when it is finite. */
int FiniteBound(struct expr *bound, long *number)
  {
   // A missing bound, or one that is not an INTEGER, counts as open. The number is then left
   // unset, so callers must test the result before they read it.
   if ((bound == NULL) || (bound->type != INTEGER)) return FALSE;
   *number = (long) ValueToLong(bound->value);
   return TRUE;
  }

// The infinities are recognised by identity of the value pointer, not by their text. A missing
// chain reads as infinite too.
std::string RangeBoundText(struct expr *bounds, void *infinity, const char *infinityText)
  {
   if ((bounds == NULL) || (bounds->value == infinity)) return infinityText;
   return PrintedText([bounds](const char *logicalName) { PrintExpression(logicalName, bounds); });
  }

} // namespace

VORLA_BEGIN_C

int ConstraintCheckValue(int theType, void *theValue, struct constraintRecord *theConstraints)
  {
   // The order of the tests decides which violation is reported when several apply: a string
   // outside a list of allowed symbols is a type violation if strings are not allowed.
   if (! CheckTypeConstraint(theType, theConstraints)) return TYPE_VIOLATION;
   if (! CheckAllowedValuesConstraint(theType, theValue, theConstraints))
     return ALLOWED_VALUES_VIOLATION;
   if (! CheckRangeConstraint(theType, theValue, theConstraints)) return RANGE_VIOLATION;
   // A function call passes the three tests above whatever the record holds, because none of them
   // has a case for it. This is the one test that can refuse it.
   if ((theType == FUNCTION_CALL) &&
       ! CheckFunctionReturnType(ValueFunctionType(theValue), theConstraints))
     return FUNCTION_RETURN_TYPE_VIOLATION;
   return NO_VIOLATION;
  }

// A multifield is checked first for its number of fields and then field by field against the same
// record; the first violation found is returned.
int ConstraintCheckDataObject(struct dataObject *theData, struct constraintRecord *theConstraints)
  {
   if (theConstraints == NULL) return NO_VIOLATION;

   if (theData->type == MULTIFIELD)
     {
      // Both ends are inclusive, so begin 2 and end 4 make three fields. An empty multifield has
      // end one below begin, counts 0, and skips the loop below, which leaves its cardinality as
      // the only thing checked.
      if (! CheckCardinalityConstraint(theData->end - theData->begin + 1, theConstraints))
        return CARDINALITY_VIOLATION;
      void *mf = theData->value;
      for (long i = theData->begin; i <= theData->end; i++)
        {
         int rv = ConstraintCheckValue(GetMFType(mf, i), GetMFValue(mf, i), theConstraints);
         if (rv != NO_VIOLATION) return rv;
        }
      return NO_VIOLATION;
     }

   // A single value counts as one field, so a record that asks for at least two refuses it here.
   if (! CheckCardinalityConstraint(1, theConstraints)) return CARDINALITY_VIOLATION;
   return ConstraintCheckValue(theData->type, theData->value, theConstraints);
  }

// Checks a chain whose final number of fields may be unknown. minCount is the number of fields
// certain to be there, and bounded stays TRUE while that number is also exact.
int ConstraintCheckExpressionChain(struct expr *theExpression,
                                   struct constraintRecord *theConstraints)
  {
   long minCount = 0;
   int bounded = TRUE;

   for (struct expr *e = theExpression; e != NULL; e = e->nextArg)
     {
      if (ConstantType(e->type) || (e->type == FUZZY_VALUE)) minCount++;
      else if (e->type == FUNCTION_CALL)
        {
         int letter = ExpressionFunctionType(e);
         // These calls can yield any number of fields, so they add nothing to the certain count
         // and make it inexact.
         if ((letter == 'm') || (letter == 'u')) bounded = FALSE;
         else minCount++;
        }
      else bounded = FALSE;
     }

   if (theConstraints != NULL)
     {
      long bound;
      // Too many certain fields is an error even when the total is open, but too few is one only
      // when the count is exact. Two constants and a call returning 'm' give minCount 2 with
      // bounded FALSE: a maximum of 1 is violated, a minimum of 3 is not.
      if (FiniteBound(theConstraints->maxFields, &bound) && (bound < minCount))
        return CARDINALITY_VIOLATION;
      if (bounded && FiniteBound(theConstraints->minFields, &bound) && (bound > minCount))
        return CARDINALITY_VIOLATION;
     }

   for (struct expr *e = theExpression; e != NULL; e = e->nextArg)
     {
      int rv = ConstraintCheckValue(e->type, e->value, theConstraints);
      if (rv != NO_VIOLATION) return rv;
     }
   return NO_VIOLATION;
  }

// Unlike the chain check, this one counts no fields and descends into the arguments of each
// expression, testing them against the same record. The walk is depth first and stops at the first
// violation.
int ConstraintCheckExpression(struct expr *theExpression, struct constraintRecord *theConstraints)
  {
   if (theConstraints == NULL) return NO_VIOLATION;

   for (; theExpression != NULL; theExpression = theExpression->nextArg)
     {
      int rv = ConstraintCheckValue(theExpression->type, theExpression->value, theConstraints);
      if (rv != NO_VIOLATION) return rv;
      rv = ConstraintCheckExpression(theExpression->argList, theConstraints);
      if (rv != NO_VIOLATION) return rv;
     }
   return NO_VIOLATION;
  }

// Both limits are inclusive and an open one refuses nothing: with a minimum of 2 and no finite
// maximum, 1 fails and 2 or 200 passes.
int CheckCardinalityConstraint(long number, struct constraintRecord *theConstraints)
  {
   if (theConstraints == NULL) return TRUE;

   long bound;
   if (FiniteBound(theConstraints->minFields, &bound) && (bound > number)) return FALSE;
   if (FiniteBound(theConstraints->maxFields, &bound) && (bound < number)) return FALSE;
   return TRUE;
  }

int CheckAllowedValuesConstraint(int theType, void *vPtr, struct constraintRecord *theConstraints)
  {
   if (theConstraints == NULL) return TRUE;

   int restricted;
   switch (theType)
     {
      case SYMBOL: restricted = theConstraints->symbolRestriction; break;
      case STRING: restricted = theConstraints->stringRestriction; break;
      case FLOAT: restricted = theConstraints->floatRestriction; break;
      case INTEGER: restricted = theConstraints->integerRestriction; break;
      case INSTANCE_NAME: restricted = theConstraints->instanceNameRestriction; break;
      case FUZZY_VALUE: restricted = theConstraints->fuzzyValueRestriction; break;
      // Types without a restriction flag pass, even under anyRestriction.
      default: return TRUE;
     }
   if (! (restricted || theConstraints->anyRestriction)) return TRUE;

   struct expr *list = theConstraints->restrictionList;
   // A fuzzy value is matched by its deftemplate rather than by its own value, and only the head
   // of the list is looked at. An empty list restricts nothing here, whereas for the other types
   // it refuses every value.
   if (theType == FUZZY_VALUE)
     {
      if (list == NULL) return TRUE;
      return ((list->type == DEFTEMPLATE_PTR) &&
              (list->value == (void *) ValueToFuzzyValue(vPtr)->whichDeftemplate));
     }

   for (; list != NULL; list = list->nextArg)
     {
      // Values are compared by pointer, so an equal value stored elsewhere does not match. The
      // type must agree as well: the symbol red does not match the string "red".
      if ((list->type == theType) && (list->value == vPtr)) return TRUE;
     }
   return FALSE;
  }

// TRUE when not one type flag is left, which is how an intersection with nothing in common shows.
// Value lists and ranges are not consulted, and a missing record is matchable.
int UnmatchableConstraint(struct constraintRecord *c)
  {
   if (c == NULL) return FALSE;
   return ! (c->anyAllowed || c->symbolsAllowed || c->stringsAllowed ||
             c->floatsAllowed || c->integersAllowed || c->instanceNamesAllowed ||
             c->instanceAddressesAllowed || c->externalAddressesAllowed ||
             c->factAddressesAllowed || c->fuzzyValuesAllowed || c->multifieldsAllowed);
  }

void ConstraintViolationErrorMessage(const char *theWhat, const char *thePlace,
                                     int command, int thePattern,
                                     const char *theSlot, int theField,
                                     int violationType,
                                     struct constraintRecord *theConstraint,
                                     int printPrelude)
  {
   // Without the prelude the caller has already named the item and its place, so both are left out
   // of the text.
   if (! printPrelude)
     {
      PrintVORLA(WERROR, ConstraintViolationText(NULL, FALSE, 0, theSlot, theField, violationType,
                                                 theConstraint).c_str());
      return;
     }

   std::string text = ConstraintViolationText(thePlace, command, thePattern, theSlot, theField,
                                              violationType, theConstraint);
   // For a return type violation the call itself is the subject and theWhat is ignored. The text
   // goes in as an argument, not as the format, so a percent sign in a slot name or value is
   // printed as it is.
   if (violationType == FUNCTION_RETURN_TYPE_VIOLATION)
     PrintErrorMessage("CSTRNCHK", 1, TRUE, "The function return value %s", text.c_str());
   else if (theWhat != NULL)
     PrintErrorMessage("CSTRNCHK", 1, TRUE, "%s %s", theWhat, text.c_str());
   else
     PrintVORLA(WERROR, text.c_str());
  }

VORLA_END_C

std::string ConstraintViolationText(const char *thePlace, int command, int thePattern,
                                    const char *theSlot, int theField, int violationType,
                                    struct constraintRecord *theConstraint)
  {
   std::string text;
   // With the place "assert", command set, a type violation and the slot age, the result is "found
   // in the assert command", a new line, and "does not match the allowed types for slot age.".
   if (thePlace != NULL)
     {
      text += "found in ";
      if (command) text += "the ";
      text += thePlace;
      if (command) text += " command";
     }
   if (thePattern > 0) text += "found in CE #" + std::to_string((long) thePattern);

   switch (violationType)
     {
      case TYPE_VIOLATION:
      case FUNCTION_RETURN_TYPE_VIOLATION:
        text += "\ndoes not match the allowed types";
        break;
      case RANGE_VIOLATION:
        text += "\ndoes not fall in the allowed range ";
        if (theConstraint != NULL)
          {
           // A minimum of 1 with an open maximum reads "1 to +oo".
           text += RangeBoundText(theConstraint->minValue, NegativeInfinity, "-oo");
           text += " to ";
           text += RangeBoundText(theConstraint->maxValue, PositiveInfinity, "+oo");
          }
        break;
      case ALLOWED_VALUES_VIOLATION:
        text += "\ndoes not match the allowed values";
        break;
      case CARDINALITY_VIOLATION:
        text += "\ndoes not satisfy the cardinality restrictions";
        break;
      default:
        break;
     }

   // A slot name takes precedence over a field number, and a field number of 0 or less is not
   // mentioned.
   if (theSlot != NULL)
     text += std::string(" for slot ") + theSlot;
   else if (theField > 0)
     text += " for field #" + std::to_string((long) theField);
   return text + ".\n";
  }
