/*
 * cstrnutl.cpp: the constructors and fillers of constraint records, the
 * comparison of numeric bounds (with the atoms -oo and +oo), and the
 * records derived from an expression, a function's return letter or an
 * argument restriction letter. The static argument check of function calls
 * is built from the last three.
 */
#include "cstrnutl.h"

#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "symbol.h"
#include "fuzzyval.h"

// Builds and fills the constraint records that say which types, listed values, range and field
// counts are admitted. The deriving functions start from GetConstraintRecord, which admits any
// single-field value, and usually clear anyAllowed before switching on the types they want. An
// expression that is a function call goes on to the function's return letter, and both
// letter-based functions hand the letters they do not treat themselves to one shared helper. The
// returned record is a fresh one that the caller owns and may alter. CompareNumbers stands apart
// and orders two range bounds.
VORLA_BEGIN_C

/* A new private record admits every single-field value except fuzzy
   values, in the range -oo .. +oo, with 0 .. +oo fields. */
struct constraintRecord *GetConstraintRecord(void)
  {
   CONSTRAINT_RECORD *c = get_struct(constraintRecord);

   // anyAllowed stands in for the single type flags, which therefore start FALSE. A caller that
   // wants a narrower record must clear it, or the flags it sets afterwards narrow nothing.
   c->anyAllowed = TRUE;
   c->symbolsAllowed = FALSE;
   c->stringsAllowed = FALSE;
   c->floatsAllowed = FALSE;
   c->integersAllowed = FALSE;
   c->instanceNamesAllowed = FALSE;
   c->instanceAddressesAllowed = FALSE;
   c->externalAddressesAllowed = FALSE;
   c->factAddressesAllowed = FALSE;
   c->fuzzyValuesAllowed = FALSE;
   c->fuzzyValueRestriction = FALSE;
   c->anyRestriction = FALSE;
   c->symbolRestriction = FALSE;
   c->stringRestriction = FALSE;
   c->floatRestriction = FALSE;
   c->integerRestriction = FALSE;
   c->instanceNameRestriction = FALSE;
   c->multifieldsAllowed = FALSE;
   c->singlefieldsAllowed = TRUE;
   c->bsaveIndex = 0;
   c->restrictionList = NULL;
   // Each bound gets an expression node of its own, so records do not share nodes. The infinities
   // are symbol atoms rather than numbers, and CompareNumbers recognises them by address.
   c->minValue = GenConstant(SYMBOL, NegativeInfinity);
   c->maxValue = GenConstant(SYMBOL, PositiveInfinity);
   c->minFields = GenConstant(INTEGER, Zero);
   c->maxFields = GenConstant(SYMBOL, PositiveInfinity);
   c->multifield = NULL;
   c->next = NULL;
   // A bucket of -1 with a count of 0 marks the record as private; CopyConstraintRecord sets the
   // same pair on its copies.
   c->bucket = -1;
   c->count = 0;
   return c;
  }

// With justOne set, anyAllowed alone stays on. Otherwise the same freedom is spelled out type by
// type and anyAllowed goes off, so that one type can then be cleared without touching the rest.
// The spelled-out form includes fuzzy values, which a new record leaves off. The single-field and
// multifield flags are not changed.
void SetAnyAllowedFlags(struct constraintRecord *theConstraint, int justOne)
  {
   unsigned int flag = justOne ? FALSE : TRUE;

   theConstraint->anyAllowed = justOne ? TRUE : FALSE;
   theConstraint->symbolsAllowed = flag;
   theConstraint->stringsAllowed = flag;
   theConstraint->floatsAllowed = flag;
   theConstraint->integersAllowed = flag;
   theConstraint->instanceNamesAllowed = flag;
   theConstraint->instanceAddressesAllowed = flag;
   theConstraint->externalAddressesAllowed = flag;
   theConstraint->factAddressesAllowed = flag;
   theConstraint->fuzzyValuesAllowed = flag;
  }

// Works like SetAnyAllowedFlags, but on the flags saying that values must come from the
// restriction list. The list itself is left alone, so filling it is up to the caller.
void SetAnyRestrictionFlags(struct constraintRecord *theConstraint, int justOne)
  {
   unsigned int flag = justOne ? FALSE : TRUE;

   theConstraint->anyRestriction = justOne ? TRUE : FALSE;
   theConstraint->symbolRestriction = flag;
   theConstraint->stringRestriction = flag;
   theConstraint->floatRestriction = flag;
   theConstraint->integerRestriction = flag;
   theConstraint->instanceNameRestriction = flag;
   theConstraint->fuzzyValueRestriction = flag;
  }

struct constraintRecord *CopyConstraintRecord(struct constraintRecord *source)
  {
   if (source == NULL) return NULL;

   CONSTRAINT_RECORD *c = get_struct(constraintRecord);

   /* The flags and the save index come over as they are; every expression
      and the multifield record are copied, and the copy is private. */
   *c = *source;
   // The structure assignment has just copied the source's pointers, so each owned pointer must be
   // replaced here. Otherwise both records would hold the same nodes, and releasing one would
   // leave the other with dangling pointers.
   c->restrictionList = CopyExpression(source->restrictionList);
   c->minValue = CopyExpression(source->minValue);
   c->maxValue = CopyExpression(source->maxValue);
   c->minFields = CopyExpression(source->minFields);
   c->maxFields = CopyExpression(source->maxFields);
   // The copy recurses through nested multifield records and ends at the NULL test at the top.
   c->multifield = CopyConstraintRecord(source->multifield);
   // The link and the sharing data describe the source's place among other records, so the copy
   // must not inherit them.
   c->next = NULL;
   c->bucket = -1;
   c->count = 0;
   return c;
  }

/* Allows one type or type group; answers whether it (or, for a group, any
   of its members) was allowed before. */
int SetConstraintType(int theType, struct constraintRecord *constraints)
  {
   int rv = TRUE;

   switch (theType)
     {
      case UNKNOWN_TOKEN:
        rv = constraints->anyAllowed;
        // Only anyAllowed is touched here, and the early return skips the line at the end that
        // would clear it again.
        constraints->anyAllowed = TRUE;
        return rv;

      case SYMBOL:
        rv = constraints->symbolsAllowed;
        constraints->symbolsAllowed = TRUE;
        break;

      case STRING:
        rv = constraints->stringsAllowed;
        constraints->stringsAllowed = TRUE;
        break;

      case LEXEME_TYPE:
        rv = SetConstraintType(SYMBOL, constraints);
        // The second call stands to the left of || so that it runs even when rv is already TRUE.
        // If strings were allowed and symbols were not, rv is FALSE, the second call gives TRUE,
        // both flags end up on and the answer is TRUE.
        return SetConstraintType(STRING, constraints) || rv;

      case INTEGER:
        rv = constraints->integersAllowed;
        constraints->integersAllowed = TRUE;
        break;

      case FLOAT:
        rv = constraints->floatsAllowed;
        constraints->floatsAllowed = TRUE;
        break;

      case NUMBER_TYPE:
        rv = SetConstraintType(INTEGER, constraints);
        return SetConstraintType(FLOAT, constraints) || rv;

      case INSTANCE_NAME:
        rv = constraints->instanceNamesAllowed;
        constraints->instanceNamesAllowed = TRUE;
        break;

      case INSTANCE_ADDRESS:
        rv = constraints->instanceAddressesAllowed;
        constraints->instanceAddressesAllowed = TRUE;
        break;

      case INSTANCE_TYPE:
        rv = SetConstraintType(INSTANCE_NAME, constraints);
        return SetConstraintType(INSTANCE_ADDRESS, constraints) || rv;

      case EXTERNAL_ADDRESS:
        rv = constraints->externalAddressesAllowed;
        constraints->externalAddressesAllowed = TRUE;
        break;

      case FACT_ADDRESS:
        rv = constraints->factAddressesAllowed;
        constraints->factAddressesAllowed = TRUE;
        break;

      case FUZZY_VALUE:
        rv = constraints->fuzzyValuesAllowed;
        constraints->fuzzyValuesAllowed = TRUE;
        break;

      case MULTIFIELD:
        rv = constraints->multifieldsAllowed;
        constraints->multifieldsAllowed = TRUE;
        break;

      default:
        rv = TRUE;
        break;
     }

   // Naming a specific type ends the "anything" state. The answer still comes from that type's own
   // flag, so SYMBOL on a new record returns FALSE although anyAllowed was TRUE.
   constraints->anyAllowed = FALSE;
   return rv ? TRUE : FALSE;
  }

/* Compares two bounds: LESS_THAN, GREATER_THAN, EQUAL, or -1 when either
   is no number. The infinities are the atoms -oo and +oo. */
int CompareNumbers(int type1, void *vptr1, int type2, void *vptr2)
  {
   // Identical pointers are equal whatever their types, which also settles an infinity against
   // itself before the tests below. LESS_THAN is 0, so callers must compare the result with the
   // named constants and not use it as a truth value or a sign.
   if (vptr1 == vptr2) return EQUAL;
   if (vptr1 == PositiveInfinity) return GREATER_THAN;
   if (vptr1 == NegativeInfinity) return LESS_THAN;
   if (vptr2 == PositiveInfinity) return LESS_THAN;
   if (vptr2 == NegativeInfinity) return GREATER_THAN;

   // Two integers are compared as integers, because converting large ones to double can round
   // different values to the same number.
   if ((type1 == INTEGER) && (type2 == INTEGER))
     {
      VORLA_INT a = ValueToLong(vptr1), b = ValueToLong(vptr2);
      if (a < b) return LESS_THAN;
      if (a > b) return GREATER_THAN;
      return EQUAL;
     }

   // A mixed pair is compared as doubles: integer 3 against float 2.5 becomes 3.0 against 2.5 and
   // gives GREATER_THAN.
   double a, b;
   if (type1 == FLOAT) a = ValueToDouble(vptr1);
   else if (type1 == INTEGER) a = (double) ValueToLong(vptr1);
   else return -1;

   if (type2 == FLOAT) b = ValueToDouble(vptr2);
   else if (type2 == INTEGER) b = (double) ValueToLong(vptr2);
   else return -1;

   if (a < b) return LESS_THAN;
   if (a > b) return GREATER_THAN;
   if (a == b) return EQUAL;
   // Reached when a value is NaN, which is neither less than, greater than nor equal to anything.
   return -1;
  }

// Only the given node is examined; its nextArg chain is not followed. A NULL expression yields a
// record with no type allowed.
struct constraintRecord *ExpressionToConstraintRecord(struct expr *theExpression)
  {
   CONSTRAINT_RECORD *rv;

   if (theExpression == NULL)
     {
      rv = GetConstraintRecord();
      rv->anyAllowed = FALSE;
      return rv;
     }

   switch (theExpression->type)
     {
      case GENERIC_CALL:
      case DEFFUNCTION_CALL:
      case GLOBAL_VARIABLE:
      case MULTIFIELD_GLOBAL_VARIABLE:
      case SINGLEFIELD_VARIABLE:
      case MULTIFIELD_VARIABLE:
        rv = GetConstraintRecord();
        // The value of these is not known until run time, so anyAllowed stays TRUE and multifields
        // are added.
        rv->multifieldsAllowed = TRUE;
        return rv;

      case FUNCTION_CALL:
        return FunctionCallToConstraintRecord(theExpression->value);

      default:
        break;
     }

   rv = GetConstraintRecord();
   rv->anyAllowed = FALSE;

   switch (theExpression->type)
     {
      case FLOAT:
        rv->floatsAllowed = TRUE;
        rv->floatRestriction = TRUE;
        break;
      case INTEGER:
        rv->integersAllowed = TRUE;
        rv->integerRestriction = TRUE;
        break;
      case SYMBOL:
        rv->symbolsAllowed = TRUE;
        rv->symbolRestriction = TRUE;
        break;
      case STRING:
        rv->stringsAllowed = TRUE;
        rv->stringRestriction = TRUE;
        break;
      case INSTANCE_NAME:
        rv->instanceNamesAllowed = TRUE;
        rv->instanceNameRestriction = TRUE;
        break;
      case FUZZY_VALUE:
        rv->fuzzyValuesAllowed = TRUE;
        rv->fuzzyValueRestriction = TRUE;
        // For a fuzzy value the list holds its deftemplate rather than the value, so the
        // restriction is to that template.
        rv->restrictionList =
          GenConstant(DEFTEMPLATE_PTR, ValueToFuzzyValue(theExpression->value)->whichDeftemplate);
        return rv;
      case INSTANCE_ADDRESS:
        rv->instanceAddressesAllowed = TRUE;
        return rv;
      default:
        return rv;
     }

   // A constant admits just itself: the integer 5 gives integersAllowed, integerRestriction and a
   // list holding 5.
   rv->restrictionList = GenConstant(theExpression->type, theExpression->value);
   return rv;
  }

/* Allows the types of the letters that mean the same as a function's return
   letter and as an argument restriction letter; any other letter allows
   nothing here. */
static void AllowCommonLetterTypes(CONSTRAINT_RECORD *rv, int letter)
  {
   switch (letter)
     {
      case 'a': rv->externalAddressesAllowed = TRUE; break;
      case 'd':
      case 'f': rv->floatsAllowed = TRUE; break;
      case 'i':
      case 'l': rv->integersAllowed = TRUE; break;
      case 'j':
        rv->symbolsAllowed = TRUE;
        rv->stringsAllowed = TRUE;
        rv->instanceNamesAllowed = TRUE;
        break;
      case 'k':
        rv->symbolsAllowed = TRUE;
        rv->stringsAllowed = TRUE;
        break;
      case 'm':
        // A new record allows single fields, so that flag must be cleared to leave multifields
        // alone. With 'u' it stays on, and both kinds are admitted.
        rv->singlefieldsAllowed = FALSE;
        rv->multifieldsAllowed = TRUE;
        break;
      case 'n':
        rv->integersAllowed = TRUE;
        rv->floatsAllowed = TRUE;
        break;
      case 'o': rv->instanceNamesAllowed = TRUE; break;
      case 's': rv->stringsAllowed = TRUE; break;
      case 'u':
        rv->anyAllowed = TRUE;
        rv->multifieldsAllowed = TRUE;
        break;
      case 'w': rv->symbolsAllowed = TRUE; break;
      case 'x': rv->instanceAddressesAllowed = TRUE; break;
      default: break;
     }
  }

struct constraintRecord *FunctionCallToConstraintRecord(void *theFunction)
  {
   CONSTRAINT_RECORD *rv = GetConstraintRecord();
   rv->anyAllowed = FALSE;

   // Letters whose return meaning differs from their argument meaning must be caught before the
   // shared helper. 'F' allows only fuzzy values here, but also numbers and symbols as an argument
   // restriction.
   int letter = ValueFunctionType(theFunction);
   switch (letter)
     {
      case 'F': rv->fuzzyValuesAllowed = TRUE; break;
      case 'b':
      case 'c': rv->symbolsAllowed = TRUE; break;
      default: AllowCommonLetterTypes(rv, letter); break;
     }

   return rv;
  }

struct constraintRecord *ArgumentTypeToConstraintRecord(int theRestriction)
  {
   CONSTRAINT_RECORD *rv = GetConstraintRecord();
   rv->anyAllowed = FALSE;

   switch (theRestriction)
     {
      case 'F':
        rv->fuzzyValuesAllowed = TRUE;
        rv->integersAllowed = TRUE;
        rv->floatsAllowed = TRUE;
        rv->symbolsAllowed = TRUE;
        break;
      case 'Z':
        rv->fuzzyValuesAllowed = TRUE;
        rv->symbolsAllowed = TRUE;
        rv->factAddressesAllowed = TRUE;
        rv->integersAllowed = TRUE;
        break;
      case 'e':
        rv->symbolsAllowed = TRUE;
        rv->instanceNamesAllowed = TRUE;
        rv->instanceAddressesAllowed = TRUE;
        break;
      case 'g':
        rv->integersAllowed = TRUE;
        rv->floatsAllowed = TRUE;
        rv->symbolsAllowed = TRUE;
        break;
      case 'h':
        rv->factAddressesAllowed = TRUE;
        rv->integersAllowed = TRUE;
        rv->symbolsAllowed = TRUE;
        rv->instanceNamesAllowed = TRUE;
        rv->instanceAddressesAllowed = TRUE;
        break;
      case 'p':
        rv->instanceNamesAllowed = TRUE;
        rv->symbolsAllowed = TRUE;
        break;
      case 'q':
        rv->symbolsAllowed = TRUE;
        rv->stringsAllowed = TRUE;
        // singlefieldsAllowed is still TRUE from the constructor, so a single symbol or string is
        // admitted as well as a multifield.
        rv->multifieldsAllowed = TRUE;
        break;
      case 'y': rv->factAddressesAllowed = TRUE; break;
      case 'z':
        rv->symbolsAllowed = TRUE;
        rv->factAddressesAllowed = TRUE;
        rv->integersAllowed = TRUE;
        break;
      default: AllowCommonLetterTypes(rv, theRestriction); break;
     }

   return rv;
  }

VORLA_END_C
