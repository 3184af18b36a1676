/*
 * default.cpp: slot defaults. A slot that declares no default (or declares
 * ?DERIVE) gets the value derived from its constraint record: the first
 * allowed value of the first allowed type, kept inside the slot's range,
 * repeated to the slot's minimum field count for a multifield slot. The
 * default and default-dynamic attributes are parsed here too; a static
 * default is evaluated once at parse time, a dynamic one at every use.
 */
#include "default.h"

#include "cstrnchk.h"
#include "cstrnutl.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "multifld.h"
#include "miscfun.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

#include <cmath>
#include <cstring>

/* The placeholder records that stand for "some instance" and "some fact"
   in derived defaults are defined, with C linkage, by the object system
   and the fact manager; only their addresses are used here. The
   references are weak so that the kernel links without those units, and
   a default derived then holds a null address. */
VORLA_BEGIN_C
extern struct instance DummyInstance __attribute__((weak));
extern struct fact DummyFact __attribute__((weak));
VORLA_END_C

namespace {

void *FirstValueOfType(struct expr *list, int type)
  {
   for (; list != NULL; list = list->nextArg)
     if (list->type == type) return list->value;
   return NULL;
  }

/* The whole number nearest a float bound on the inside of the range:
   upward from a minimum, downward from a maximum. FALSE when there is
   none that the language's integers can hold. */
int IntegerInside(double bound, int fromMinimum, VORLA_INT *result)
  {
   double whole = fromMinimum ? std::ceil(bound) : std::floor(bound);
   if (! (whole >= (double) VORLA_INT_MIN) || ! (whole <= (double) VORLA_INT_MAX)) return FALSE;
   *result = (VORLA_INT) whole;
   return TRUE;
  }

int WithinBound(VORLA_INT value, struct expr *bound, int isMinimum)
  {
   if (bound == NULL) return TRUE;
   void *atom = AddLong(value);
   int c = CompareNumbers(INTEGER, atom, bound->type, bound->value);
   return isMinimum ? (c != LESS_THAN) : (c != GREATER_THAN);
  }

/* The integer default: the first allowed integer, else a whole number of
   the first range taken from its minimum, else from its maximum, else 0.
   FALSE when the first range holds no integer at all. */
int DeriveInteger(CONSTRAINT_RECORD *c, void **value)
  {
   void *listed = FirstValueOfType(c->restrictionList, INTEGER);
   if (listed != NULL)
     {
      *value = listed;
      return TRUE;
     }

   struct expr *minBound = c->minValue, *maxBound = c->maxValue;
   VORLA_INT candidate;

   if ((minBound != NULL) && (minBound->type == INTEGER))
     {
      *value = minBound->value;
      return TRUE;
     }
   if ((minBound != NULL) && (minBound->type == FLOAT))
     {
      if (IntegerInside(ValueToDouble(minBound->value), TRUE, &candidate) &&
          WithinBound(candidate, maxBound, FALSE))
        {
         *value = AddLong(candidate);
         return TRUE;
        }
      return FALSE;
     }
   if ((maxBound != NULL) && (maxBound->type == INTEGER))
     {
      *value = maxBound->value;
      return TRUE;
     }
   if ((maxBound != NULL) && (maxBound->type == FLOAT))
     {
      if (IntegerInside(ValueToDouble(maxBound->value), FALSE, &candidate) &&
          WithinBound(candidate, minBound, TRUE))
        {
         *value = AddLong(candidate);
         return TRUE;
        }
      return FALSE;
     }
   *value = AddLong(0);
   return TRUE;
  }

void *DeriveFloat(CONSTRAINT_RECORD *c)
  {
   void *listed = FirstValueOfType(c->restrictionList, FLOAT);
   if (listed != NULL) return listed;

   struct expr *bounds[2] = { c->minValue, c->maxValue };
   for (struct expr *bound : bounds)
     {
      if (bound == NULL) continue;
      if (bound->type == FLOAT) return bound->value;
      if (bound->type == INTEGER) return AddDouble((double) ValueToLong(bound->value));
     }
   return AddDouble(0.0);
  }

/* A type whose values must be listed but of which no value is listed can
   give no default that the record itself would accept. */
int RestrictedWithoutValues(CONSTRAINT_RECORD *c, int type)
  {
   int restricted = c->anyRestriction;
   switch (type)
     {
      case SYMBOL: restricted = restricted || c->symbolRestriction; break;
      case STRING: restricted = restricted || c->stringRestriction; break;
      case FLOAT: restricted = restricted || c->floatRestriction; break;
      case INTEGER: restricted = restricted || c->integerRestriction; break;
      case INSTANCE_NAME: restricted = restricted || c->instanceNameRestriction; break;
      default: break;
     }
   return restricted && (FirstValueOfType(c->restrictionList, type) == NULL);
  }

int Admits(CONSTRAINT_RECORD *c, unsigned int allowed, int type)
  { return allowed && ! RestrictedWithoutValues(c, type); }

/* The first listed literal, for a record of any type whose listed values
   hold no symbol. */
struct expr *FirstListedValue(CONSTRAINT_RECORD *c)
  {
   for (struct expr *e = c->restrictionList; e != NULL; e = e->nextArg)
     {
      if ((e->type == FLOAT) || (e->type == INTEGER) || (e->type == STRING) ||
          (e->type == INSTANCE_NAME))
        return e;
     }
   return NULL;
  }

/* The default is taken from the first type the record admits, in the order
   symbols, strings, integers, floats, instance names, addresses; a type
   restricted to listed values counts only when a value of it is listed. */
void ChooseDefault(CONSTRAINT_RECORD *c, int *type, void **value)
  {
   void *listed;
   struct expr *first;

   if (Admits(c, c->anyAllowed || c->symbolsAllowed, SYMBOL))
     {
      *type = SYMBOL;
      listed = FirstValueOfType(c->restrictionList, SYMBOL);
      *value = (listed != NULL) ? listed : AddSymbol("nil");
     }
   else if (c->anyAllowed && ((first = FirstListedValue(c)) != NULL))
     {
      *type = first->type;
      *value = first->value;
     }
   else if (Admits(c, c->stringsAllowed, STRING))
     {
      *type = STRING;
      listed = FirstValueOfType(c->restrictionList, STRING);
      *value = (listed != NULL) ? listed : AddSymbol("");
     }
   else if (Admits(c, c->integersAllowed, INTEGER) && DeriveInteger(c, value))
     *type = INTEGER;
   else if (Admits(c, c->integersAllowed, INTEGER) || Admits(c, c->floatsAllowed, FLOAT))
     {
      *type = FLOAT;
      *value = DeriveFloat(c);
     }
   else if (Admits(c, c->instanceNamesAllowed, INSTANCE_NAME))
     {
      *type = INSTANCE_NAME;
      listed = FirstValueOfType(c->restrictionList, INSTANCE_NAME);
      *value = (listed != NULL) ? listed : AddSymbol("nil");
     }
   else if (c->instanceAddressesAllowed)
     {
      *type = INSTANCE_ADDRESS;
      *value = (void *) &DummyInstance;
     }
   else if (c->factAddressesAllowed)
     {
      *type = FACT_ADDRESS;
      *value = (void *) &DummyFact;
     }
   else if (c->externalAddressesAllowed)
     {
      *type = EXTERNAL_ADDRESS;
      *value = NULL;
     }
   else
     {
      *type = SYMBOL;
      *value = AddSymbol("nil");
     }
  }

/* The number of fields of a derived multifield default: the first minimum
   field count, never below zero. */
long DefaultFieldCount(CONSTRAINT_RECORD *c)
  {
   if ((c->minFields == NULL) || (c->minFields->type != INTEGER)) return 0;
   long n = (long) ValueToLong(c->minFields->value);
   return (n < 0) ? 0 : n;
  }

void DefaultAttributeError(int dynamic)
  {
   SyntaxErrorMessage(dynamic ? "default-dynamic attribute" : "default attribute");
  }

void SingleFieldDefaultError(void)
  {
   PrintErrorMessage("DEFAULT", 1, TRUE, "The default value for a single field slot must be a single field value\n");
  }

/* A single-field slot's default is one expression able to give one field. */
int SingleFieldDefault(struct expr *defaultList)
  {
   if ((defaultList == NULL) || (defaultList->nextArg != NULL)) return FALSE;
   CONSTRAINT_RECORD *rec = ExpressionToConstraintRecord(defaultList);
   rec->multifieldsAllowed = FALSE;
   int single = ! UnmatchableConstraint(rec);
   RemoveConstraint(rec);
   return single;
  }

/* Evaluates a static default now and turns its values into constants. */
struct expr *EvaluateDefault(struct expr *defaultList, int multifield, int *error)
  {
   struct expr *result = NULL;
   DATA_OBJECT value;

   SetEvaluationError(FALSE);
   for (struct expr *item = defaultList; item != NULL; item = item->nextArg)
     {
      struct expr *rest = item->nextArg;
      item->nextArg = NULL;
      int failed = EvaluateExpression(item, &value);
      item->nextArg = rest;
      if (failed || EvaluationError)
        {
         *error = TRUE;
         break;
        }
      if (! multifield && (value.type == MULTIFIELD))
        {
         SingleFieldDefaultError();
         *error = TRUE;
         break;
        }
      result = AppendExpressions(result, ConvertValueToExpression(&value));
     }

   ReturnExpression(defaultList);
   if (*error)
     {
      ReturnExpression(result);
      return NULL;
     }
   return result;
  }

} // namespace

VORLA_BEGIN_C

void DeriveDefaultFromConstraints(struct constraintRecord *constraints,
                                  struct dataObject *theDefault, int multifield)
  {
   int type;
   void *value;

   if (constraints == NULL)
     {
      if (multifield)
        {
         SetpType(theDefault, MULTIFIELD);
         SetpValue(theDefault, CreateMultifield(0L));
         theDefault->begin = 0;
         theDefault->end = -1;
        }
      else
        {
         SetpType(theDefault, SYMBOL);
         SetpValue(theDefault, AddSymbol("nil"));
        }
      return;
     }

   ChooseDefault(constraints, &type, &value);

   if (multifield)
     {
      long n = DefaultFieldCount(constraints);
      struct multifield *mf = CreateMultifield(n);
      for (long i = 0; i < n; i++)
        {
         SetMFType(mf, i, type);
         SetMFValue(mf, i, value);
        }
      SetpType(theDefault, MULTIFIELD);
      SetpValue(theDefault, mf);
      theDefault->begin = 0;
      theDefault->end = n - 1;
     }
   else
     {
      SetpType(theDefault, type);
      SetpValue(theDefault, value);
     }
  }

struct expr *ParseDefault(const char *readSource, int multifield, int dynamic,
                          int evalStatic, int *noneSpecified,
                          int *deriveSpecified, int *error)
  {
   struct expr *defaultList = NULL, *lastDefault = NULL;
   struct token theToken;

   *noneSpecified = FALSE;
   *deriveSpecified = FALSE;

   SavePPBuffer(" ");
   GetToken(readSource, &theToken);
   while (theToken.type != RIGHT_PAREN)
     {
      struct expr *newItem = ParseAtomOrExpression(readSource, &theToken);
      if (newItem == NULL)
        {
         ReturnExpression(defaultList);
         *error = TRUE;
         return NULL;
        }

      if ((newItem->type == SINGLEFIELD_VARIABLE) || (newItem->type == MULTIFIELD_VARIABLE))
        {
         const char *name = ValueToString(newItem->value);
         int keyword = (newItem->type == SINGLEFIELD_VARIABLE) &&
                       ((strcmp(name, "NONE") == 0) || (strcmp(name, "DERIVE") == 0));
         if (dynamic || (defaultList != NULL) || ! keyword)
           {
            DefaultAttributeError(dynamic);
            ReturnExpression(newItem);
            ReturnExpression(defaultList);
            *error = TRUE;
            return NULL;
           }

         if (strcmp(name, "NONE") == 0) *noneSpecified = TRUE;
         else *deriveSpecified = TRUE;
         ReturnExpression(newItem);

         GetToken(readSource, &theToken);
         if (theToken.type != RIGHT_PAREN)
           {
            DefaultAttributeError(FALSE);
            PPBackup();
            SavePPBuffer(" ");
            SavePPBuffer(theToken.printForm);
            *error = TRUE;
           }
         return NULL;
        }

      if (MisplacedExpansion(newItem))
        {
         ReturnExpression(newItem);
         ReturnExpression(defaultList);
         *error = TRUE;
         return NULL;
        }

      if (ExpressionContainsVariables(newItem, FALSE))
        {
         DefaultAttributeError(dynamic);
         ReturnExpression(newItem);
         ReturnExpression(defaultList);
         *error = TRUE;
         return NULL;
        }

      if (lastDefault == NULL) defaultList = newItem;
      else lastDefault->nextArg = newItem;
      lastDefault = newItem;

      SavePPBuffer(" ");
      GetToken(readSource, &theToken);
     }

   PPBackup();
   PPBackup();
   SavePPBuffer(")");

   if (! multifield && ! SingleFieldDefault(defaultList))
     {
      SingleFieldDefaultError();
      ReturnExpression(defaultList);
      *error = TRUE;
      return NULL;
     }

   if (dynamic || ! evalStatic || (defaultList == NULL)) return defaultList;

   return EvaluateDefault(defaultList, multifield, error);
  }

VORLA_END_C
