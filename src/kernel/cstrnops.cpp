/*
 * cstrnops.cpp: intersection and union of constraint records. The rule
 * compiler intersects the records of every place a variable occurs to learn
 * what it can be bound to, and unites the records of alternatives; the
 * static argument check intersects an argument's record with the record of
 * its restriction letter. Both operations make a new private record and
 * leave their arguments as they were.
 */
#include "cstrnops.h"

#include "cstrnchk.h"
#include "cstrnutl.h"
#include "expressn.h"
#include "memory.h"
#include "symbol.h"

#include <vector>

namespace {

struct Bound
  {
   int type;
   void *value;
  };

struct BoundPair
  {
   Bound min;
   Bound max;
  };

int Compare(const Bound &a, const Bound &b)
  { return CompareNumbers(a.type, a.value, b.type, b.value); }

int Less(const Bound &a, const Bound &b) { return Compare(a, b) == LESS_THAN; }
int Greater(const Bound &a, const Bound &b) { return Compare(a, b) == GREATER_THAN; }
int GreaterOrEqual(const Bound &a, const Bound &b)
  {
   int c = Compare(a, b);
   return (c == GREATER_THAN) || (c == EQUAL);
  }
int LessOrEqual(const Bound &a, const Bound &b)
  {
   int c = Compare(a, b);
   return (c == LESS_THAN) || (c == EQUAL);
  }

std::vector<BoundPair> Pairs(struct expr *minList, struct expr *maxList)
  {
   std::vector<BoundPair> pairs;
   for (; (minList != NULL) && (maxList != NULL);
        minList = minList->nextArg, maxList = maxList->nextArg)
     pairs.push_back({ { minList->type, minList->value }, { maxList->type, maxList->value } });
   return pairs;
  }

/* Replaces the record's pair lists by the given pairs (when there are any). */
void StorePairs(const std::vector<BoundPair> &pairs, struct expr **minList, struct expr **maxList)
  {
   if (pairs.empty()) return;

   ReturnExpression(*minList);
   ReturnExpression(*maxList);
   struct expr *minHead = NULL, *minTail = NULL, *maxHead = NULL, *maxTail = NULL;
   for (const BoundPair &p : pairs)
     {
      struct expr *lo = GenConstant(p.min.type, p.min.value);
      struct expr *hi = GenConstant(p.max.type, p.max.value);
      if (minTail == NULL) { minHead = lo; maxHead = hi; }
      else { minTail->nextArg = lo; maxTail->nextArg = hi; }
      minTail = lo;
      maxTail = hi;
     }
   *minList = minHead;
   *maxList = maxHead;
  }

/* Every pair of c1 against every pair of c2: the overlap of two pairs that
   meet, taking c2's bound on a tie. */
std::vector<BoundPair> IntersectPairs(struct expr *min1, struct expr *max1,
                                      struct expr *min2, struct expr *max2)
  {
   std::vector<BoundPair> result;
   std::vector<BoundPair> p1 = Pairs(min1, max1), p2 = Pairs(min2, max2);

   for (const BoundPair &a : p1)
     {
      for (const BoundPair &b : p2)
        {
         if (Less(a.max, b.min) || Greater(a.min, b.max)) continue;
         Bound lo = Greater(a.min, b.min) ? a.min : b.min;
         Bound hi = Less(a.max, b.max) ? a.max : b.max;
         result.push_back({ lo, hi });
        }
     }
   return result;
  }

/* Merges one pair into a list kept in ascending order of minimum, widening
   the pairs it overlaps, then joins pairs that have come to overlap. */
void MergePair(std::vector<BoundPair> &list, BoundPair add)
  {
   if (list.empty())
     {
      list.push_back(add);
      return;
     }

   size_t i = 0;
   for (; i < list.size(); i++)
     {
      BoundPair &cur = list[i];
      if (GreaterOrEqual(add.min, cur.min) && LessOrEqual(add.max, cur.max)) return;
      if (Greater(add.max, cur.max) && LessOrEqual(add.min, cur.max)) cur.max = add.max;
      if (Less(add.min, cur.min) && GreaterOrEqual(add.max, cur.min)) cur.min = add.min;
      if (Less(add.max, cur.min))
        {
         if ((i == 0) || Greater(add.min, list[i - 1].max))
           {
            list.insert(list.begin() + (long) i, add);
            break;
           }
        }
     }

   if ((i == list.size()) && Greater(add.min, list.back().max)) list.push_back(add);

   for (size_t j = 0; j + 1 < list.size();)
     {
      if (GreaterOrEqual(list[j].max, list[j + 1].min))
        {
         if (Greater(list[j + 1].max, list[j].max)) list[j].max = list[j + 1].max;
         list.erase(list.begin() + (long) j + 1);
        }
      else j++;
     }
  }

std::vector<BoundPair> UnitePairs(struct expr *min1, struct expr *max1,
                                  struct expr *min2, struct expr *max2)
  {
   std::vector<BoundPair> result;
   for (const BoundPair &p : Pairs(min1, max1)) MergePair(result, p);
   for (const BoundPair &p : Pairs(min2, max2)) MergePair(result, p);
   return result;
  }

int ListHoldsValue(struct expr *list, int type, void *value)
  {
   for (; list != NULL; list = list->nextArg)
     if ((list->type == type) && (list->value == value)) return TRUE;
   return FALSE;
  }

int ListHoldsType(struct expr *list, int type)
  {
   for (; list != NULL; list = list->nextArg)
     if (list->type == type) return TRUE;
   return FALSE;
  }

void PushConstant(CONSTRAINT_RECORD *rv, int type, void *value)
  {
   struct expr *e = GenConstant(type, value);
   e->nextArg = rv->restrictionList;
   rv->restrictionList = e;
  }

/* A type that is restricted to listed values stays allowed only while the
   list still holds a value of that type. */
void ReconcileTypesWithValues(CONSTRAINT_RECORD *rv)
  {
   if (rv->anyRestriction && (rv->restrictionList == NULL))
     {
      SetAnyAllowedFlags(rv, TRUE);
      rv->anyAllowed = FALSE;
     }
   if (rv->symbolRestriction && rv->symbolsAllowed)
     rv->symbolsAllowed = ListHoldsType(rv->restrictionList, SYMBOL);
   if (rv->stringRestriction && rv->stringsAllowed)
     rv->stringsAllowed = ListHoldsType(rv->restrictionList, STRING);
   if (rv->floatRestriction && rv->floatsAllowed)
     rv->floatsAllowed = ListHoldsType(rv->restrictionList, FLOAT);
   if (rv->integerRestriction && rv->integersAllowed)
     rv->integersAllowed = ListHoldsType(rv->restrictionList, INTEGER);
   if (rv->instanceNameRestriction && rv->instanceNamesAllowed)
     rv->instanceNamesAllowed = ListHoldsType(rv->restrictionList, INSTANCE_NAME);
   if (rv->fuzzyValueRestriction && rv->fuzzyValuesAllowed)
     rv->fuzzyValuesAllowed = ListHoldsType(rv->restrictionList, DEFTEMPLATE_PTR);
  }

/* Whether the union record restricts the values of an entry's type. */
int RestrictsEntryType(CONSTRAINT_RECORD *rv, int type)
  {
   if (rv->anyRestriction) return TRUE;
   switch (type)
     {
      case SYMBOL: return rv->symbolRestriction;
      case STRING: return rv->stringRestriction;
      case FLOAT: return rv->floatRestriction;
      case INTEGER: return rv->integerRestriction;
      case INSTANCE_NAME: return rv->instanceNameRestriction;
      case DEFTEMPLATE_PTR: return rv->fuzzyValueRestriction;
      default: return FALSE;
     }
  }

} // namespace

VORLA_BEGIN_C

struct constraintRecord *IntersectConstraints(struct constraintRecord *c1,
                                              struct constraintRecord *c2)
  {
   if ((c1 == NULL) && (c2 == NULL))
     {
      CONSTRAINT_RECORD *rv = GetConstraintRecord();
      rv->multifieldsAllowed = TRUE;
      return rv;
     }
   if (c1 == NULL) return CopyConstraintRecord(c2);
   if (c2 == NULL) return CopyConstraintRecord(c1);

   CONSTRAINT_RECORD *rv = GetConstraintRecord();

   if ((c1->multifieldsAllowed != c2->multifieldsAllowed) &&
       (c1->singlefieldsAllowed != c2->singlefieldsAllowed))
     {
      rv->anyAllowed = FALSE;
      return rv;
     }

   rv->multifieldsAllowed = (c1->multifieldsAllowed && c2->multifieldsAllowed);
   rv->singlefieldsAllowed = (c1->singlefieldsAllowed && c2->singlefieldsAllowed);

   if (c1->anyAllowed && c2->anyAllowed) rv->anyAllowed = TRUE;
   else
     {
      int widen1 = c1->anyAllowed, widen2 = c2->anyAllowed;
      if (widen1) SetAnyAllowedFlags(c1, FALSE);
      if (widen2) SetAnyAllowedFlags(c2, FALSE);
      rv->anyAllowed = FALSE;
      rv->symbolsAllowed = (c1->symbolsAllowed && c2->symbolsAllowed);
      rv->stringsAllowed = (c1->stringsAllowed && c2->stringsAllowed);
      rv->floatsAllowed = (c1->floatsAllowed && c2->floatsAllowed);
      rv->integersAllowed = (c1->integersAllowed && c2->integersAllowed);
      rv->instanceNamesAllowed = (c1->instanceNamesAllowed && c2->instanceNamesAllowed);
      rv->instanceAddressesAllowed = (c1->instanceAddressesAllowed && c2->instanceAddressesAllowed);
      rv->externalAddressesAllowed = (c1->externalAddressesAllowed && c2->externalAddressesAllowed);
      rv->factAddressesAllowed = (c1->factAddressesAllowed && c2->factAddressesAllowed);
      rv->fuzzyValuesAllowed = (c1->fuzzyValuesAllowed && c2->fuzzyValuesAllowed);
      if (widen1) SetAnyAllowedFlags(c1, TRUE);
      if (widen2) SetAnyAllowedFlags(c2, TRUE);
     }

   if (c1->anyRestriction || c2->anyRestriction) rv->anyRestriction = TRUE;
   else
     {
      rv->symbolRestriction = (c1->symbolRestriction || c2->symbolRestriction);
      rv->stringRestriction = (c1->stringRestriction || c2->stringRestriction);
      rv->floatRestriction = (c1->floatRestriction || c2->floatRestriction);
      rv->integerRestriction = (c1->integerRestriction || c2->integerRestriction);
      rv->instanceNameRestriction = (c1->instanceNameRestriction || c2->instanceNameRestriction);
      rv->fuzzyValueRestriction = (c1->fuzzyValueRestriction || c2->fuzzyValueRestriction);
     }

   for (struct expr *e = c1->restrictionList; e != NULL; e = e->nextArg)
     {
      if (CheckAllowedValuesConstraint(e->type, e->value, c1) &&
          CheckAllowedValuesConstraint(e->type, e->value, c2))
        PushConstant(rv, e->type, e->value);
     }
   for (struct expr *e = c2->restrictionList; e != NULL; e = e->nextArg)
     {
      if (ListHoldsValue(rv->restrictionList, e->type, e->value)) continue;
      if (CheckAllowedValuesConstraint(e->type, e->value, c1) &&
          CheckAllowedValuesConstraint(e->type, e->value, c2))
        PushConstant(rv, e->type, e->value);
     }

   std::vector<BoundPair> ranges =
     IntersectPairs(c1->minValue, c1->maxValue, c2->minValue, c2->maxValue);
   if (ranges.empty())
     {
      if (rv->anyAllowed) SetAnyAllowedFlags(rv, FALSE);
      rv->integersAllowed = FALSE;
      rv->floatsAllowed = FALSE;
     }
   else StorePairs(ranges, &rv->minValue, &rv->maxValue);

   std::vector<BoundPair> counts =
     IntersectPairs(c1->minFields, c1->maxFields, c2->minFields, c2->maxFields);
   if (counts.empty())
     {
      SetAnyAllowedFlags(rv, TRUE);
      rv->anyAllowed = FALSE;
      rv->singlefieldsAllowed = FALSE;
      rv->multifieldsAllowed = FALSE;
     }
   else StorePairs(counts, &rv->minFields, &rv->maxFields);

   ReconcileTypesWithValues(rv);

   if (rv->multifieldsAllowed)
     {
      rv->multifield = IntersectConstraints(c1->multifield, c2->multifield);
      if (UnmatchableConstraint(rv->multifield)) rv->multifieldsAllowed = FALSE;
     }

   return rv;
  }

struct constraintRecord *UnionConstraints(struct constraintRecord *c1,
                                          struct constraintRecord *c2)
  {
   if ((c1 == NULL) && (c2 == NULL)) return GetConstraintRecord();
   if (c1 == NULL) return CopyConstraintRecord(c2);
   if (c2 == NULL) return CopyConstraintRecord(c1);

   CONSTRAINT_RECORD *rv = GetConstraintRecord();

   rv->multifieldsAllowed = (c1->multifieldsAllowed || c2->multifieldsAllowed);

   if (c1->anyAllowed || c2->anyAllowed) rv->anyAllowed = TRUE;
   else
     {
      rv->anyAllowed = FALSE;
      rv->symbolsAllowed = (c1->symbolsAllowed || c2->symbolsAllowed);
      rv->stringsAllowed = (c1->stringsAllowed || c2->stringsAllowed);
      rv->floatsAllowed = (c1->floatsAllowed || c2->floatsAllowed);
      rv->integersAllowed = (c1->integersAllowed || c2->integersAllowed);
      rv->instanceNamesAllowed = (c1->instanceNamesAllowed || c2->instanceNamesAllowed);
      rv->instanceAddressesAllowed = (c1->instanceAddressesAllowed || c2->instanceAddressesAllowed);
      rv->externalAddressesAllowed = (c1->externalAddressesAllowed || c2->externalAddressesAllowed);
      rv->factAddressesAllowed = (c1->factAddressesAllowed || c2->factAddressesAllowed);
      rv->fuzzyValuesAllowed = (c1->fuzzyValuesAllowed || c2->fuzzyValuesAllowed);
     }

   if (c1->anyRestriction && c2->anyRestriction) rv->anyRestriction = TRUE;
   else
     {
      int widen1 = c1->anyRestriction, widen2 = c2->anyRestriction;
      if (widen1) SetAnyRestrictionFlags(c1, FALSE);
      if (widen2) SetAnyRestrictionFlags(c2, FALSE);
      rv->anyRestriction = FALSE;
      rv->symbolRestriction = (c1->symbolRestriction && c2->symbolRestriction);
      rv->stringRestriction = (c1->stringRestriction && c2->stringRestriction);
      rv->floatRestriction = (c1->floatRestriction && c2->floatRestriction);
      rv->integerRestriction = (c1->integerRestriction && c2->integerRestriction);
      rv->instanceNameRestriction = (c1->instanceNameRestriction && c2->instanceNameRestriction);
      rv->fuzzyValueRestriction = (c1->fuzzyValueRestriction && c2->fuzzyValueRestriction);
      if (widen1) SetAnyRestrictionFlags(c1, TRUE);
      if (widen2) SetAnyRestrictionFlags(c2, TRUE);
     }

   struct expr *lists[2] = { c1->restrictionList, c2->restrictionList };
   for (struct expr *list : lists)
     {
      for (struct expr *e = list; e != NULL; e = e->nextArg)
        {
         if (ListHoldsValue(rv->restrictionList, e->type, e->value)) continue;
         if (RestrictsEntryType(rv, e->type)) PushConstant(rv, e->type, e->value);
        }
     }

   StorePairs(UnitePairs(c1->minValue, c1->maxValue, c2->minValue, c2->maxValue),
              &rv->minValue, &rv->maxValue);
   StorePairs(UnitePairs(c1->minFields, c1->maxFields, c2->minFields, c2->maxFields),
              &rv->minFields, &rv->maxFields);

   if (rv->multifieldsAllowed)
     rv->multifield = UnionConstraints(c1->multifield, c2->multifield);

   return rv;
  }

void RemoveConstantFromConstraint(int theType, void *theValue,
                                  struct constraintRecord *theConstraint)
  {
   if (theConstraint == NULL) return;

   struct expr **link = &theConstraint->restrictionList;
   while (*link != NULL)
     {
      struct expr *e = *link;
      if ((e->type == theType) && (e->value == theValue))
        {
         *link = e->nextArg;
         e->nextArg = NULL;
         ReturnExpression(e);
        }
      else link = &e->nextArg;
     }

   ReconcileTypesWithValues(theConstraint);
  }

VORLA_END_C
