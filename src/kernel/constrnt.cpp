/*
 * constrnt.cpp: the shared constraint table and the checking switches.
 * Deftemplate and class slots with the same constraints share one record
 * through the table: AddConstraint hands back the record already there
 * (raising its use count) or enters the new one, whose lists then become
 * hashed expressions; RemoveConstraint gives up one use and frees the
 * record with its last user. Private records (rule-compiler temporaries,
 * slots still being parsed) hold ordinary expressions of their own.
 */
#include "constrnt.h"

#include "argacces.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"

#include <cstring>

struct constraintRecord **ConstraintHashtable = NULL;

namespace {

int StaticConstraintChecking = TRUE;
int DynamicConstraintChecking = FALSE;

/* Hands each expression list of a record and of its multifield part to
   release, then gives the records back to the pool. */
void FreeConstraintRecords(CONSTRAINT_RECORD *c, void (*release)(struct expr *))
  {
   while (c != NULL)
     {
      CONSTRAINT_RECORD *inner = c->multifield;
      (*release)(c->restrictionList);
      (*release)(c->minValue);
      (*release)(c->maxValue);
      (*release)(c->minFields);
      (*release)(c->maxFields);
      rtn_struct(constraintRecord, c);
      c = inner;
     }
  }

/* Frees a private record, its own expression lists and its multifield part. */
void ReturnConstraintRecord(CONSTRAINT_RECORD *c)
  {
   FreeConstraintRecords(c, ReturnExpression);
  }

/* Gives the hashed lists of a shared record and of its multifield part
   back to the hashed-expression table, then the records to the pool. */
void DeinstallConstraintRecord(CONSTRAINT_RECORD *c)
  {
   FreeConstraintRecords(c, RemoveHashedExpression);
  }

/* Replaces each of a record's own lists (and its multifield part's) by the
   shared hashed copy. */
void InstallConstraintRecord(CONSTRAINT_RECORD *c)
  {
   for (; c != NULL; c = c->multifield)
     {
      struct expr **lists[5] = { &c->restrictionList, &c->minValue, &c->maxValue,
                                 &c->minFields, &c->maxFields };
      for (struct expr **list : lists)
        {
         struct expr *hashed = AddHashedExpression(*list);
         ReturnExpression(*list);
         *list = hashed;
        }
     }
  }

/* Two lists of constants are equal node by node: type, atom, length. */
int SameList(struct expr *a, struct expr *b)
  {
   for (; (a != NULL) && (b != NULL); a = a->nextArg, b = b->nextArg)
     {
      if ((a->type != b->type) || (a->value != b->value)) return FALSE;
     }
   return (a == b);
  }

int ConstraintCompare(CONSTRAINT_RECORD *a, CONSTRAINT_RECORD *b)
  {
   for (;;)
     {
      if ((a == NULL) || (b == NULL)) return (a == b);
      if ((a->anyAllowed != b->anyAllowed) ||
          (a->symbolsAllowed != b->symbolsAllowed) ||
          (a->stringsAllowed != b->stringsAllowed) ||
          (a->floatsAllowed != b->floatsAllowed) ||
          (a->integersAllowed != b->integersAllowed) ||
          (a->instanceNamesAllowed != b->instanceNamesAllowed) ||
          (a->instanceAddressesAllowed != b->instanceAddressesAllowed) ||
          (a->externalAddressesAllowed != b->externalAddressesAllowed) ||
          (a->factAddressesAllowed != b->factAddressesAllowed) ||
          (a->fuzzyValuesAllowed != b->fuzzyValuesAllowed) ||
          (a->fuzzyValueRestriction != b->fuzzyValueRestriction) ||
          (a->anyRestriction != b->anyRestriction) ||
          (a->symbolRestriction != b->symbolRestriction) ||
          (a->stringRestriction != b->stringRestriction) ||
          (a->floatRestriction != b->floatRestriction) ||
          (a->integerRestriction != b->integerRestriction) ||
          (a->instanceNameRestriction != b->instanceNameRestriction) ||
          (a->multifieldsAllowed != b->multifieldsAllowed) ||
          (a->singlefieldsAllowed != b->singlefieldsAllowed))
        return FALSE;
      if (! SameList(a->restrictionList, b->restrictionList) ||
          ! SameList(a->minValue, b->minValue) ||
          ! SameList(a->maxValue, b->maxValue) ||
          ! SameList(a->minFields, b->minFields) ||
          ! SameList(a->maxFields, b->maxFields))
        return FALSE;
      a = a->multifield;
      b = b->multifield;
     }
  }

/* The set-...-constraint-checking functions share this body: only the
   symbol FALSE turns the switch off, any other value turns it on. */
int SetSwitchFromArgument(const char *functionName, int *theSwitch)
  {
   int previous = *theSwitch;
   DATA_OBJECT arg;

   if (ArgCountCheck(functionName, EXACTLY, 1) == -1) return previous;
   RtnUnknown(1, &arg);
   if ((GetType(arg) == SYMBOL) && (GetValue(arg) == VORLAFalseSymbol))
     *theSwitch = FALSE;
   else
     *theSwitch = TRUE;
   return previous;
  }

} // namespace

VORLA_BEGIN_C

void InitializeConstraints(void)
  {
   ConstraintHashtable = (struct constraintRecord **)
     gm2(sizeof(struct constraintRecord *) * SIZE_CONSTRAINT_HASH);
   if (ConstraintHashtable == NULL) ExitVORLA(1);
   for (int i = 0; i < SIZE_CONSTRAINT_HASH; i++) ConstraintHashtable[i] = NULL;

   DefineFunction2("get-dynamic-constraint-checking", 'b', PTIF GDCCommand, "GDCCommand", "00");
   DefineFunction2("set-dynamic-constraint-checking", 'b', PTIF SDCCommand, "SDCCommand", "11");
   DefineFunction2("get-static-constraint-checking", 'b', PTIF GSCCommand, "GSCCommand", "00");
   DefineFunction2("set-static-constraint-checking", 'b', PTIF SSCCommand, "SSCCommand", "11");
  }

unsigned int HashConstraint(struct constraintRecord *theConstraint)
  {
   unsigned short count = 0;
   int position = 0;

   if (theConstraint->anyAllowed) count += 17;
   if (theConstraint->symbolsAllowed) count += 5;
   if (theConstraint->stringsAllowed) count += 23;
   if (theConstraint->floatsAllowed) count += 19;
   if (theConstraint->integersAllowed) count += 29;
   if (theConstraint->instanceNamesAllowed) count += 31;
   if (theConstraint->instanceAddressesAllowed) count += 17;
   if (theConstraint->externalAddressesAllowed) count += 29;
   if (theConstraint->factAddressesAllowed) count += 79;
   if (theConstraint->fuzzyValuesAllowed) count += 23;
   if (theConstraint->fuzzyValueRestriction) count += 31;
   if (theConstraint->anyRestriction) count += 59;
   if (theConstraint->symbolRestriction) count += 61;
   if (theConstraint->stringRestriction) count += 3;
   if (theConstraint->floatRestriction) count += 37;
   if (theConstraint->integerRestriction) count += 9;
   if (theConstraint->instanceNameRestriction) count += 7;
   if (theConstraint->multifieldsAllowed) count += 29;

   struct expr *lists[5] = { theConstraint->restrictionList, theConstraint->minValue,
                             theConstraint->maxValue, theConstraint->minFields,
                             theConstraint->maxFields };
   for (struct expr *list : lists)
     {
      for (struct expr *e = list; e != NULL; e = e->nextArg)
        count = (unsigned short) (count + GetAtomicHashValue(e->type, e->value, position++));
     }

   if (theConstraint->multifield != NULL)
     count = (unsigned short) (count + HashConstraint(theConstraint->multifield));

   return count % SIZE_CONSTRAINT_HASH;
  }

struct constraintRecord *AddConstraint(struct constraintRecord *theConstraint)
  {
   if (theConstraint == NULL) return NULL;

   unsigned int hashValue = HashConstraint(theConstraint);

   for (CONSTRAINT_RECORD *tmp = ConstraintHashtable[hashValue]; tmp != NULL; tmp = tmp->next)
     {
      if (ConstraintCompare(theConstraint, tmp))
        {
         tmp->count++;
         ReturnConstraintRecord(theConstraint);
         return tmp;
        }
     }

   InstallConstraintRecord(theConstraint);
   theConstraint->count = 1;
   theConstraint->bucket = (short) hashValue;
   theConstraint->next = ConstraintHashtable[hashValue];
   ConstraintHashtable[hashValue] = theConstraint;
   return theConstraint;
  }

void RemoveConstraint(struct constraintRecord *theConstraint)
  {
   if (theConstraint == NULL) return;

   if (theConstraint->bucket < 0)
     {
      ReturnConstraintRecord(theConstraint);
      return;
     }

   if ((ConstraintHashtable == NULL) || (theConstraint->bucket >= SIZE_CONSTRAINT_HASH)) return;

   CONSTRAINT_RECORD *prev = NULL, *tmp = ConstraintHashtable[theConstraint->bucket];
   while ((tmp != NULL) && (tmp != theConstraint))
     {
      prev = tmp;
      tmp = tmp->next;
     }
   if (tmp == NULL) return;

   if (--tmp->count > 0) return;

   if (prev == NULL) ConstraintHashtable[tmp->bucket] = tmp->next;
   else prev->next = tmp->next;
   DeinstallConstraintRecord(tmp);
  }

int GetStaticConstraintChecking(void) { return StaticConstraintChecking; }

int SetStaticConstraintChecking(int value)
  {
   int previous = StaticConstraintChecking;
   StaticConstraintChecking = value;
   return previous;
  }

int GetDynamicConstraintChecking(void) { return DynamicConstraintChecking; }

int SetDynamicConstraintChecking(int value)
  {
   int previous = DynamicConstraintChecking;
   DynamicConstraintChecking = value;
   return previous;
  }

int GDCCommand(void) { return GetDynamicConstraintChecking(); }

int SDCCommand(void)
  { return SetSwitchFromArgument("set-dynamic-constraint-checking", &DynamicConstraintChecking); }

int GSCCommand(void) { return GetStaticConstraintChecking(); }

int SSCCommand(void)
  { return SetSwitchFromArgument("set-static-constraint-checking", &StaticConstraintChecking); }

VORLA_END_C
