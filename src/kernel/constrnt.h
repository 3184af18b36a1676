/*
 * constrnt.h: constraint records, the descriptions of the values that a
 * slot, a variable, a function argument or an expression may take (types,
 * literal values, numeric ranges, field counts), the shared table through
 * which equal slot records are kept once with a use count, and the two
 * switches that turn static (parse-time) and dynamic (run-time) constraint
 * checking on and off.
 */
#ifndef VORLA_CONSTRNT_H
#define VORLA_CONSTRNT_H

#include "setup.h"

struct expr;

/* Number of buckets of the shared constraint table. */
#define SIZE_CONSTRAINT_HASH 167

struct constraintRecord
  {
   unsigned int anyAllowed : 1;
   unsigned int symbolsAllowed : 1;
   unsigned int stringsAllowed : 1;
   unsigned int floatsAllowed : 1;
   unsigned int integersAllowed : 1;
   unsigned int instanceNamesAllowed : 1;
   unsigned int instanceAddressesAllowed : 1;
   unsigned int externalAddressesAllowed : 1;
   unsigned int factAddressesAllowed : 1;
   unsigned int fuzzyValuesAllowed : 1;
   unsigned int fuzzyValueRestriction : 1;
   unsigned int anyRestriction : 1;
   unsigned int symbolRestriction : 1;
   unsigned int stringRestriction : 1;
   unsigned int floatRestriction : 1;
   unsigned int integerRestriction : 1;
   unsigned int instanceNameRestriction : 1;
   unsigned int multifieldsAllowed : 1;
   unsigned int singlefieldsAllowed : 1;
   long bsaveIndex;
   struct expr *restrictionList;
   struct expr *minValue;
   struct expr *maxValue;
   struct expr *minFields;
   struct expr *maxFields;
   struct constraintRecord *multifield;
   struct constraintRecord *next;
   short bucket;                /* -1 while the record is private */
   long count;                  /* owners of a shared record; wide, as any
                                   number of slots may share one record */
  };

typedef struct constraintRecord CONSTRAINT_RECORD;

VORLA_BEGIN_C

/* The shared table: SIZE_CONSTRAINT_HASH chains through the next field. */
extern struct constraintRecord **ConstraintHashtable;

void InitializeConstraints(void);
struct constraintRecord *AddConstraint(struct constraintRecord *theConstraint);
void RemoveConstraint(struct constraintRecord *theConstraint);
unsigned int HashConstraint(struct constraintRecord *theConstraint);
int GetStaticConstraintChecking(void);
int SetStaticConstraintChecking(int value);
int GetDynamicConstraintChecking(void);
int SetDynamicConstraintChecking(int value);

/* Language functions get-/set-dynamic- and get-/set-static-constraint-checking. */
int GDCCommand(void);
int SDCCommand(void);
int GSCCommand(void);
int SSCCommand(void);

VORLA_END_C

#endif
