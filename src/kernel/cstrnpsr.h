/*
 * cstrnpsr.h: parsing of the constraint attributes of a slot (type,
 * range, cardinality and the allowed-... value lists) into the slot's
 * constraint record, the conflicts between attributes, and the overlay of
 * inherited constraints onto a slot.
 */
#ifndef VORLA_CSTRNPSR_H
#define VORLA_CSTRNPSR_H

#include "setup.h"
#include "constrnt.h"

/* Which constraint attributes a slot has been given so far. */
struct constraintAttributesSeen
  {
   unsigned int type : 1;
   unsigned int range : 1;
   unsigned int allowedSymbols : 1;
   unsigned int allowedStrings : 1;
   unsigned int allowedLexemes : 1;
   unsigned int allowedFloats : 1;
   unsigned int allowedIntegers : 1;
   unsigned int allowedNumbers : 1;
   unsigned int allowedValues : 1;
   unsigned int allowedInstanceNames : 1;
   unsigned int cardinality : 1;
  };

typedef struct constraintAttributesSeen CONSTRAINT_PARSE_RECORD;

VORLA_BEGIN_C

int StandardConstraint(const char *constraintName);
void InitializeConstraintParseRecord(struct constraintAttributesSeen *parsedConstraints);
int ParseStandardConstraint(const char *readSource, const char *constraintName,
                            struct constraintRecord *constraints,
                            struct constraintAttributesSeen *parsedConstraints,
                            int multipleValuesAllowed);
int CheckConstraintParseConflicts(struct constraintRecord *constraints);
void AttributeConflictErrorMessage(const char *attribute1, const char *attribute2);
void OverlayConstraint(struct constraintAttributesSeen *pc,
                       struct constraintRecord *cdst,
                       struct constraintRecord *csrc);
void OverlayConstraintParseRecord(struct constraintAttributesSeen *dst,
                                  struct constraintAttributesSeen *src);

VORLA_END_C

#endif
