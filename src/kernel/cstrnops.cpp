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


namespace {

/* Range and field-count pairs are kept as two parallel chains of constants,
   the minimums and the maximums; the result chains are built from pooled
   expression nodes of their own. */
int Compare(struct expr *a, struct expr *b)
  { return CompareNumbers(a->type, a->value, b->type, b->value); }

int Less(struct expr *a, struct expr *b) { return Compare(a, b) == LESS_THAN; }
int Greater(struct expr *a, struct expr *b) { return Compare(a, b) == GREATER_THAN; }
// True for exactly these two outcomes; it is not written as the negation of Less, so any further
// outcome of the comparison would count as false.
int GreaterOrEqual(struct expr *a, struct expr *b)
  {
   int c = Compare(a, b);
   return (c == GREATER_THAN) || (c == EQUAL);
  }
int LessOrEqual(struct expr *a, struct expr *b)
  {
   int c = Compare(a, b);
   return (c == LESS_THAN) || (c == EQUAL);
  }

// A pair of chains under construction, with their tails kept so that appending needs no walk. It
// has no destructor and copying it copies only the pointers: the nodes belong to whoever stores
// them last, normally a record through StorePairs, and must be stored only once.
struct PairList
  {
   struct expr *mins = NULL, *maxs = NULL;
   struct expr *lastMin = NULL, *lastMax = NULL;

   void Append(struct expr *lo, struct expr *hi)
     {
      // New nodes are made instead of linking the given ones, because those still belong to the
      // chains of the source records.
      struct expr *newMin = GenConstant(lo->type, lo->value);
      struct expr *newMax = GenConstant(hi->type, hi->value);
      // Both chains grow together, so the n-th minimum belongs to the n-th maximum. A NULL tail
      // means that the list is empty and the heads have to be set.
      if (lastMin == NULL) { mins = newMin; maxs = newMax; }
      else { lastMin->nextArg = newMin; lastMax->nextArg = newMax; }
      lastMin = newMin;
      lastMax = newMax;
     }
  };

/* Replaces the record's pair chains by the result (when there is one). */
void StorePairs(PairList &pairs, struct expr **minList, struct expr **maxList)
  {
   // An empty result leaves the record's present chains in place. Otherwise they are given back
   // before the new ones take over, so neither set is lost or owned twice.
   if (pairs.mins == NULL) return;
   ReturnExpression(*minList);
   ReturnExpression(*maxList);
   *minList = pairs.mins;
   *maxList = pairs.maxs;
  }

// Leaves nextArg alone, so the changed node keeps its place in its chain.
void CopyBound(struct expr *dst, struct expr *src)
  {
   dst->type = src->type;
   dst->value = src->value;
  }

/* Every pair of c1 against every pair of c2: the overlap of two pairs that
   meet, taking c2's bound on a tie. */
PairList IntersectPairs(struct expr *min1, struct expr *max1,
                        struct expr *min2, struct expr *max2)
  {
   // With 1 to 10 against 5 to 20, the larger minimum and the smaller maximum give 5 to 10. A
   // result without pairs means that the two sides have no number in common.
   PairList result;
   for (struct expr *aMin = min1, *aMax = max1; (aMin != NULL) && (aMax != NULL);
        aMin = aMin->nextArg, aMax = aMax->nextArg)
     {
      for (struct expr *bMin = min2, *bMax = max2; (bMin != NULL) && (bMax != NULL);
           bMin = bMin->nextArg, bMax = bMax->nextArg)
        {
         // Pairs that merely touch still meet: 1 to 5 and 5 to 9 give 5 to 5.
         if (Less(aMax, bMin) || Greater(aMin, bMax)) continue;
         result.Append(Greater(aMin, bMin) ? aMin : bMin, Less(aMax, bMax) ? aMax : bMax);
        }
     }
   return result;
  }

/* Merges one pair into a list kept in ascending order of minimum, widening
   the pairs it overlaps, then joins pairs that have come to overlap. */
void MergePair(PairList &list, struct expr *lo, struct expr *hi)
  {
   // An empty list takes the pair as it is. This also guarantees the joining loop below a first
   // node, which it reads without a test.
   if (list.mins == NULL)
     {
      list.Append(lo, hi);
      return;
     }

   struct expr *prevMin = NULL, *prevMax = NULL;
   struct expr *curMin = list.mins, *curMax = list.maxs;
   int placed = FALSE;
   for (; curMin != NULL; prevMin = curMin, prevMax = curMax,
                          curMin = curMin->nextArg, curMax = curMax->nextArg)
     {
      // The new pair adds nothing if an existing one contains it. Returning without the joining
      // step is sound because the list is ascending and disjoint: had an earlier pair been
      // widened, lo would lie below this minimum.
      if (GreaterOrEqual(lo, curMin) && LessOrEqual(hi, curMax)) return;
      // Merging 2 to 9 into the pairs 1 to 3 and 8 to 10 widens the first to 1 to 9 here and the
      // second to 2 to 10 on the next line. They now overlap, and the loop at the end joins them
      // into 1 to 10.
      if (Greater(hi, curMax) && LessOrEqual(lo, curMax)) CopyBound(curMax, hi);
      if (Less(lo, curMin) && GreaterOrEqual(hi, curMin)) CopyBound(curMin, lo);
      // The new pair fits wholly into the gap before the current one, or ahead of the whole list.
      // Merging 5 to 6 into 1 to 3 and 8 to 10 puts it between them. The tails stay right, since
      // the new node is never the last.
      if (Less(hi, curMin) && ((prevMax == NULL) || Greater(lo, prevMax)))
        {
         struct expr *newMin = GenConstant(lo->type, lo->value);
         struct expr *newMax = GenConstant(hi->type, hi->value);
         newMin->nextArg = curMin;
         newMax->nextArg = curMax;
         if (prevMin == NULL) { list.mins = newMin; list.maxs = newMax; }
         else { prevMin->nextArg = newMin; prevMax->nextArg = newMax; }
         placed = TRUE;
         break;
        }
     }

   // Nothing was inserted and the pair starts beyond the last maximum, so it goes to the end. If
   // the last pair was widened to hi, lo is no longer greater and no second copy is added.
   if (! placed && Greater(lo, list.lastMax)) list.Append(lo, hi);

   // After absorbing a neighbour the cursor stays where it is, because the widened pair may reach
   // the next one too.
   for (curMin = list.mins, curMax = list.maxs; curMin->nextArg != NULL;)
     {
      struct expr *nextMin = curMin->nextArg, *nextMax = curMax->nextArg;
      // Pairs that share an end are joined, but neighbouring whole numbers are not: 1 to 3 and 4
      // to 6 stay apart, as 3.5 may lie between them.
      if (GreaterOrEqual(curMax, nextMin))
        {
         if (Greater(nextMax, curMax)) CopyBound(curMax, nextMax);
         curMin->nextArg = nextMin->nextArg;
         curMax->nextArg = nextMax->nextArg;
         // The absorbed nodes are cut off first, so that returning them does not take the rest of
         // the chains along.
         nextMin->nextArg = NULL;
         nextMax->nextArg = NULL;
         ReturnExpression(nextMin);
         ReturnExpression(nextMax);
        }
      else
        {
         curMin = nextMin;
         curMax = nextMax;
        }
     }
   // The old last nodes may just have been returned, and the next merge reads the tails, so they
   // are set again from where the walk ended.
   list.lastMin = curMin;
   list.lastMax = curMax;
  }

// The pairs of both sides go through MergePair, those of the first side included, so the result is
// ascending and disjoint even if a source chain is not. Uniting 1 to 3 and 5 to 9 with 2 to 6
// gives the single pair 1 to 9.
PairList UnitePairs(struct expr *min1, struct expr *max1,
                    struct expr *min2, struct expr *max2)
  {
   PairList result;
   for (struct expr *lo = min1, *hi = max1; (lo != NULL) && (hi != NULL);
        lo = lo->nextArg, hi = hi->nextArg)
     MergePair(result, lo, hi);
   for (struct expr *lo = min2, *hi = max2; (lo != NULL) && (hi != NULL);
        lo = lo->nextArg, hi = hi->nextArg)
     MergePair(result, lo, hi);
   return result;
  }

// Compares values by pointer, as CheckAllowedValuesConstraint does, so both agree on what counts
// as the same value.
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

// Adds at the front, so a list built with it holds the values in reverse order of the calls. The
// record gets a node of its own.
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
   // Every value must come from the list and the list is empty, so no value is left to allow. The
   // two statements together take the type flags away.
   if (rv->anyRestriction && (rv->restrictionList == NULL))
     {
      SetAnyAllowedFlags(rv, TRUE);
      rv->anyAllowed = FALSE;
     }
   // If the symbol lists (a b) and (c) were intersected, the result is restricted but holds no
   // symbol, and symbols stop being allowed. Without this the record would look matchable although
   // no symbol can satisfy it.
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
   // Fuzzy restrictions are listed by deftemplate, so that is the entry type to look for.
   if (rv->fuzzyValueRestriction && rv->fuzzyValuesAllowed)
     rv->fuzzyValuesAllowed = ListHoldsType(rv->restrictionList, DEFTEMPLATE_PTR);
  }

/* A record widened for the length of one operation is set back to exactly
   the type and restriction flags it had: a record may carry specific type
   flags beside anyAllowed (fuzzy values are admitted only by their own
   flag), and a shared record must keep the contents its bucket was chosen
   by. */
struct SavedFlags
  {
   // The guard must be created before the record is changed, and it restores the flags when its
   // block ends. The saved copy is a whole record, but its chain pointers are never written back
   // or released; they still belong to the original.
   CONSTRAINT_RECORD *record;
   CONSTRAINT_RECORD saved;

   explicit SavedFlags(CONSTRAINT_RECORD *c) : record(c), saved(*c) {}
   ~SavedFlags()
     {
      record->anyAllowed = saved.anyAllowed;
      record->symbolsAllowed = saved.symbolsAllowed;
      record->stringsAllowed = saved.stringsAllowed;
      record->floatsAllowed = saved.floatsAllowed;
      record->integersAllowed = saved.integersAllowed;
      record->instanceNamesAllowed = saved.instanceNamesAllowed;
      record->instanceAddressesAllowed = saved.instanceAddressesAllowed;
      record->externalAddressesAllowed = saved.externalAddressesAllowed;
      record->factAddressesAllowed = saved.factAddressesAllowed;
      record->fuzzyValuesAllowed = saved.fuzzyValuesAllowed;
      record->anyRestriction = saved.anyRestriction;
      record->symbolRestriction = saved.symbolRestriction;
      record->stringRestriction = saved.stringRestriction;
      record->floatRestriction = saved.floatRestriction;
      record->integerRestriction = saved.integerRestriction;
      record->instanceNameRestriction = saved.instanceNameRestriction;
      record->fuzzyValueRestriction = saved.fuzzyValueRestriction;
     }
  };

/* Whether the union record restricts the values of an entry's type. */
int RestrictsEntryType(CONSTRAINT_RECORD *rv, int type)
  {
   // A type without a restriction flag counts as unrestricted, so UnionConstraints drops an entry
   // of such a type unless anyRestriction is set.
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
   // Two missing records mean no constraint at all, so multifields are explicitly admitted as
   // well. This case also ends the recursion over the multifield records.
   if ((c1 == NULL) && (c2 == NULL))
     {
      CONSTRAINT_RECORD *rv = GetConstraintRecord();
      rv->multifieldsAllowed = TRUE;
      return rv;
     }
   // A missing record constrains nothing, so the other one decides. It is copied because the
   // caller receives a record of its own to change and return.
   if (c1 == NULL) return CopyConstraintRecord(c2);
   if (c2 == NULL) return CopyConstraintRecord(c1);

   CONSTRAINT_RECORD *rv = GetConstraintRecord();

   // When one side takes only single fields and the other only multifields, nothing can satisfy
   // both, and the remaining work is skipped.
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
      // The guards end with this block, so the code after it sees both records as they were passed
      // in.
      SavedFlags keep1(c1), keep2(c2);
      // Replaces "anything" by the separate type flags, so that the flags can be combined one by
      // one. If c1 allows anything and c2 only symbols, the result allows only symbols.
      if (c1->anyAllowed) SetAnyAllowedFlags(c1, FALSE);
      if (c2->anyAllowed) SetAnyAllowedFlags(c2, FALSE);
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
     }

   // A value has to satisfy both sides, so a restriction on either one restricts the result. The
   // union below needs it on both.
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

   // Keeps a listed value only if both records admit it. For the symbols (a b) and (b c), this
   // loop keeps b and drops a; the next one skips b as already present and drops c. A side that
   // does not restrict the type admits its values, so the other side's list then survives whole.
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

   PairList ranges = IntersectPairs(c1->minValue, c1->maxValue, c2->minValue, c2->maxValue);
   if (ranges.mins == NULL)
     {
      // No number satisfies both ranges, as with 1 to 5 and 10 to 20, yet other types still may.
      // "Anything" is therefore split into separate flags first, so that integers and floats can
      // be taken out alone.
      if (rv->anyAllowed) SetAnyAllowedFlags(rv, FALSE);
      rv->integersAllowed = FALSE;
      rv->floatsAllowed = FALSE;
     }
   else StorePairs(ranges, &rv->minValue, &rv->maxValue);

   PairList counts = IntersectPairs(c1->minFields, c1->maxFields, c2->minFields, c2->maxFields);
   // No field count suits both sides, as with 1 to 2 and 3 to 5, so no value fits, whatever its
   // type, alone or in a multifield.
   if (counts.mins == NULL)
     {
      SetAnyAllowedFlags(rv, TRUE);
      rv->anyAllowed = FALSE;
      rv->singlefieldsAllowed = FALSE;
      rv->multifieldsAllowed = FALSE;
     }
   else StorePairs(counts, &rv->minFields, &rv->maxFields);

   // Has to wait until the value list is complete, since it drops types according to what that
   // list holds.
   ReconcileTypesWithValues(rv);

   if (rv->multifieldsAllowed)
     {
      // The fields inside a multifield have a record of their own, intersected in the same way. If
      // it comes out unmatchable, multifields are no longer allowed.
      rv->multifield = IntersectConstraints(c1->multifield, c2->multifield);
      if (UnmatchableConstraint(rv->multifield)) rv->multifieldsAllowed = FALSE;
     }

   return rv;
  }

struct constraintRecord *UnionConstraints(struct constraintRecord *c1,
                                          struct constraintRecord *c2)
  {
   if ((c1 == NULL) && (c2 == NULL)) return GetConstraintRecord();
   // A missing record contributes nothing to the union; the result is a private copy of the other
   // one.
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

   // A type stays restricted only if both sides restrict it. If one side lists a and b and the
   // other leaves symbols unrestricted, the union cannot be limited to the list.
   if (c1->anyRestriction && c2->anyRestriction) rv->anyRestriction = TRUE;
   else
     {
      SavedFlags keep1(c1), keep2(c2);
      // Splits the general restriction into one flag for each type, to be compared with the other
      // side's flags. The guards undo this at the end of the block.
      if (c1->anyRestriction) SetAnyRestrictionFlags(c1, FALSE);
      if (c2->anyRestriction) SetAnyRestrictionFlags(c2, FALSE);
      rv->anyRestriction = FALSE;
      rv->symbolRestriction = (c1->symbolRestriction && c2->symbolRestriction);
      rv->stringRestriction = (c1->stringRestriction && c2->stringRestriction);
      rv->floatRestriction = (c1->floatRestriction && c2->floatRestriction);
      rv->integerRestriction = (c1->integerRestriction && c2->integerRestriction);
      rv->instanceNameRestriction = (c1->instanceNameRestriction && c2->instanceNameRestriction);
      rv->fuzzyValueRestriction = (c1->fuzzyValueRestriction && c2->fuzzyValueRestriction);
     }

   struct expr *lists[2] = { c1->restrictionList, c2->restrictionList };
   for (struct expr *list : lists)
     {
      for (struct expr *e = list; e != NULL; e = e->nextArg)
        {
         // A value listed on both sides, or twice on one, is entered once.
         if (ListHoldsValue(rv->restrictionList, e->type, e->value)) continue;
         // Values of a type that the union leaves unrestricted are dropped, as listing them would
         // have no effect. If c1 restricts everything to red and 3, and c2 restricts only symbols,
         // to blue, then red and blue are kept and 3 is not.
         if (RestrictsEntryType(rv, e->type)) PushConstant(rv, e->type, e->value);
        }
     }

   // Overlapping ranges become one, so 1 to 5 and 3 to 9 give 1 to 9, while 1 to 5 and 10 to 12
   // remain two pairs. Field counts are united in the same way.
   PairList ranges = UnitePairs(c1->minValue, c1->maxValue, c2->minValue, c2->maxValue);
   StorePairs(ranges, &rv->minValue, &rv->maxValue);
   PairList counts = UnitePairs(c1->minFields, c1->maxFields, c2->minFields, c2->maxFields);
   StorePairs(counts, &rv->minFields, &rv->maxFields);

   // The recursion ends where at least one side has no multifield record.
   if (rv->multifieldsAllowed)
     rv->multifield = UnionConstraints(c1->multifield, c2->multifield);

   return rv;
  }

void RemoveConstantFromConstraint(int theType, void *theValue,
                                  struct constraintRecord *theConstraint)
  {
   if (theConstraint == NULL) return;

   // Holds the address of the pointer to the current node, so the head of the list needs no case
   // of its own. After a removal it stays put and the successor is tested next, which removes
   // repeated entries too.
   struct expr **link = &theConstraint->restrictionList;
   while (*link != NULL)
     {
      struct expr *e = *link;
      if ((e->type == theType) && (e->value == theValue))
        {
         *link = e->nextArg;
         // Cut off first, so that returning this entry does not release the values after it.
         e->nextArg = NULL;
         ReturnExpression(e);
        }
      else link = &e->nextArg;
     }

   // Taking away the last listed value of a restricted type also disallows the type: removing a
   // from symbols limited to (a) leaves no symbol allowed. Unlike the two operations above, this
   // changes the given record itself, so it must not be a shared one.
   ReconcileTypesWithValues(theConstraint);
  }

VORLA_END_C
