/*
 * cstrncmp.cpp: the constraint records of the shared constraint table as
 * arrays of generated C source (file group 4). Each record's number, kept
 * in its bsaveIndex, is its place in the arrays. While dynamic constraint
 * checking is off only the records that allow fuzzy values are written;
 * the others are numbered -1 and referred to as NULL, and each written
 * record's chain link names the next written record of its bucket.
 */
#include "cstrncmp.h"

#include "conscomp.h"
#include "constrnt.h"
#include "prntutil.h"
#include "router.h"

namespace {

// The table is walked twice by ConstraintsToCode: the first pass numbers the records and the
// second writes them in the same order, so a number is also a position in the arrays. The test
// here decides for both passes and, through NextWritten, for the chain links, which keeps the
// three in agreement. PrintConstraintReference turns the stored numbers into addresses, so it
// depends on that numbering and on the same maxIndices.
bool Written(const struct constraintRecord *record, bool onlyFuzzy) {
  return !onlyFuzzy || record->fuzzyValuesAllowed;
}

// The next record of the same bucket that is written, or none.
struct constraintRecord *NextWritten(struct constraintRecord *record, bool onlyFuzzy) {
  // The search starts after the given record. In a bucket A, B, C where only A and C allow fuzzy
  // values, A links to C and C gets NULL.
  for (record = record->next; record != NULL; record = record->next) {
    if (Written(record, onlyFuzzy)) return record;
  }
  return NULL;
}

// Opens the record's brace and leaves it open; ConstraintsToCode adds the remaining fields and
// closes it. The values are positional, so their order must match the structure's field order.
void PrintFlags(FILE *fp, const struct constraintRecord *c) {
  fprintf(fp, "{%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,", c->anyAllowed,
          c->symbolsAllowed, c->stringsAllowed, c->floatsAllowed, c->integersAllowed,
          c->instanceNamesAllowed, c->instanceAddressesAllowed, c->externalAddressesAllowed,
          c->factAddressesAllowed, c->fuzzyValuesAllowed, c->fuzzyValueRestriction,
          c->anyRestriction, c->symbolRestriction, c->stringRestriction, c->floatRestriction,
          c->integerRestriction, c->instanceNameRestriction);
  fprintf(fp, "%d,%d", c->multifieldsAllowed, c->singlefieldsAllowed);
}

}  // namespace

extern "C" {

int ConstraintsToCode(const char *baseName, int fileGroup, FILE *headerFP, int imageID,
                      int maxIndices) {
  bool onlyFuzzy = !GetDynamicConstraintChecking();
  long count = 0;
  long all = 0;
  for (int i = 0; i < SIZE_CONSTRAINT_HASH; i++) {
    for (struct constraintRecord *c = ConstraintHashtable[i]; c != NULL; c = c->next) {
      all++;
      // With onlyFuzzy set, records fuzzy, plain, fuzzy are numbered 0, -1, 1, so the arrays have
      // no gaps. All numbers must be set before writing starts, because a chain link may name a
      // record not yet written.
      c->bsaveIndex = Written(c, onlyFuzzy) ? count++ : -1;
    }
  }
  // Comes before the exit for an empty count, so the warning also appears when every record is
  // left out.
  if (onlyFuzzy && (all > 0)) {
    PrintWarningMessage("CSTRNCMP", 1, FALSE, "Constraints are not saved with a constructs-to-c image\n  when dynamic constraint checking is disabled.\n  (except Fuzzy Value constraints are always saved)\n");
  }
  if (count == 0) return -1;
  for (long i = 1; i <= count / maxIndices + 1; i++) {
    fprintf(headerFP, "extern CONSTRAINT_RECORD C%d_%ld[];\n", imageID, i);
  }
  int fileNumber = 1;
  FILE *fp = NewCFile(baseName, fileGroup, fileNumber++, FALSE);
  if (fp == NULL) return -1;
  int arrayNumber = 1;
  long inArray = 0;
  long written = 0;
  for (int i = 0; i < SIZE_CONSTRAINT_HASH; i++) {
    for (struct constraintRecord *c = ConstraintHashtable[i]; c != NULL; c = c->next) {
      if (!Written(c, onlyFuzzy)) continue;
      if (inArray == 0) fprintf(fp, "CONSTRAINT_RECORD C%d_%d[] = {\n", imageID, arrayNumber);
      PrintFlags(fp, c);
      fprintf(fp, ",0,");
      PrintHashedExpressionReference(fp, c->restrictionList, imageID, maxIndices);
      fprintf(fp, ",");
      PrintHashedExpressionReference(fp, c->minValue, imageID, maxIndices);
      fprintf(fp, ",");
      PrintHashedExpressionReference(fp, c->maxValue, imageID, maxIndices);
      fprintf(fp, ",");
      PrintHashedExpressionReference(fp, c->minFields, imageID, maxIndices);
      fprintf(fp, ",");
      PrintHashedExpressionReference(fp, c->maxFields, imageID, maxIndices);
      fprintf(fp, ",NULL");
      struct constraintRecord *next = NextWritten(c, onlyFuzzy);
      if (next == NULL) {
        fprintf(fp, ",NULL,");
      } else {
        // Arrays are numbered from 1 and elements from 0: with maxIndices 100, record 250 is
        // element 50 of array 3.
        fprintf(fp, ",&C%d_%ld[%ld],", imageID, next->bsaveIndex / maxIndices + 1,
                next->bsaveIndex % maxIndices);
      }
      fprintf(fp, "%d,%ld", c->bucket, c->count + 1);
      inArray++;
      written++;
      // Closes the array when it is full or when the last record is out, so the final array may be
      // shorter than maxIndices.
      if ((written == count) || (inArray == maxIndices)) {
        fprintf(fp, "}};\n");
        CloseCFile(fp);
        fp = NULL;
        inArray = 0;
        arrayNumber++;
        // The next file is opened only while records remain, so an exact multiple of maxIndices
        // leaves no empty file behind.
        if (written < count) {
          fp = NewCFile(baseName, fileGroup, fileNumber++, FALSE);
          if (fp == NULL) return 0;
        }
      } else {
        fprintf(fp, "},\n");
      }
    }
  }
  return fileNumber;
}

void PrintConstraintReference(FILE *theFile, struct constraintRecord *theConstraint, int imageID,
                              int maxIndices) {
  // A record left out of the arrays has the number -1 and must become NULL, since the division
  // below would otherwise name a nonexistent element.
  if ((theConstraint == NULL) || (theConstraint->bucket < 0) || (theConstraint->bsaveIndex < 0)) {
    fprintf(theFile, "NULL");
    return;
  }
  fprintf(theFile, "&C%d_%ld[%ld]", imageID, theConstraint->bsaveIndex / maxIndices + 1,
          theConstraint->bsaveIndex % maxIndices);
}

}  // extern "C"
