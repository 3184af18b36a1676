/*
 * multifld.cpp: multifield values. A multifield is one memory block with
 * its head and max(n, 1) field slots, sized exactly so that it goes back to
 * the pool it came from. Ephemeral multifields sit on one list, newest
 * first, and are counted with the ephemeral atoms so that the periodic
 * cleanup knows when to collect; a multifield survives while something has
 * installed it or while the evaluation that made it has not returned.
 *
 * Values select ranges (begin..end) of stored multifields; the routines
 * here copy fields only when a value must be kept apart from its source.
 */
#include "multifld.h"

#include "evaluatn.h"
#include "expressn.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"

struct multifield *ListOfMultifields = NULL;

namespace {

/* The exact block size of a multifield of n fields. */
inline size_t MultifieldBlockSize(long n)
{
  long slots = (n > 0) ? n : 1;
  return sizeof(struct multifield) + (size_t) (slots - 1) * sizeof(struct field);
}

struct multifield *AllocateMultifield(long size)
{
  if (size < 0) size = 0;
  struct multifield *theSegment = (struct multifield *) VorlaPoolGet(MultifieldBlockSize(size));
  theSegment->busyCount = 0;
  theSegment->depth = CurrentEvaluationDepth;
  theSegment->itemsDepth = MULTIFIELD_ITEMS_UNLOWERED;
  theSegment->multifieldLength = size;
  theSegment->next = NULL;
  return theSegment;
}

inline void ListEphemeral(struct multifield *theSegment)
{
  theSegment->next = ListOfMultifields;
  ListOfMultifields = theSegment;
  EphemeralItemCount++;
  EphemeralItemSize += MultifieldBlockSize(theSegment->multifieldLength);
}

/* The empty multifield value (begin 0, end -1), ephemeral or owned. */
inline void SetEmptyMultifield(DATA_OBJECT *returnValue, int garbage)
{
  returnValue->type = MULTIFIELD;
  returnValue->value = garbage ? CreateMultifield(0L) : CreateMultifield2(0L);
  returnValue->begin = 0;
  returnValue->end = -1;
}

/* Copies count fields of a source multifield, starting at its field first,
   into consecutive field slots. */
inline void CopyFields(struct field *dst, const struct multifield *src, long first, long count)
{
  for (long i = 0; i < count; i++) dst[i] = src->theFields[first + i];
}

}  // namespace

struct multifield *CreateMultifield(long size)
{
  struct multifield *theSegment = AllocateMultifield(size);
  ListEphemeral(theSegment);
  return theSegment;
}

struct multifield *CreateMultifield2(long size)
{
  return AllocateMultifield(size);
}

void ReturnMultifield(void *theSegment)
{
  if (theSegment == NULL) return;
  struct multifield *segment = (struct multifield *) theSegment;
  VorlaPoolReturn(segment, MultifieldBlockSize(segment->multifieldLength));
}

void AddToMultifieldList(void *theSegment)
{
  struct multifield *segment = (struct multifield *) theSegment;
  segment->depth = CurrentEvaluationDepth;
  ListEphemeral(segment);
}

void MultifieldInstall(void *theSegment)
{
  if (theSegment == NULL) return;
  struct multifield *segment = (struct multifield *) theSegment;
  segment->busyCount++;
  for (long i = 0; i < segment->multifieldLength; i++) {
    AtomInstall(segment->theFields[i].type, segment->theFields[i].value);
  }
}

void MultifieldDeinstall(void *theSegment)
{
  if (theSegment == NULL) return;
  struct multifield *segment = (struct multifield *) theSegment;
  segment->busyCount--;
  for (long i = 0; i < segment->multifieldLength; i++) {
    AtomDeinstall(segment->theFields[i].type, segment->theFields[i].value);
  }
}

/********************************************************************/
/* FlushMultifields: frees the ephemeral multifields that nothing   */
/*   installed and that were made deeper than the current depth.    */
/********************************************************************/
void FlushMultifields(void)
{
  struct multifield *theSegment = ListOfMultifields, *lastPtr = NULL;

  while (theSegment != NULL) {
    struct multifield *nextPtr = theSegment->next;
    if ((theSegment->depth > CurrentEvaluationDepth) && (theSegment->busyCount == 0)) {
      size_t size = MultifieldBlockSize(theSegment->multifieldLength);
      EphemeralItemCount--;
      EphemeralItemSize -= size;
      if (lastPtr == NULL) {
        ListOfMultifields = nextPtr;
      } else {
        lastPtr->next = nextPtr;
      }
      VorlaPoolReturn(theSegment, size);
    } else {
      lastPtr = theSegment;
    }
    theSegment = nextPtr;
  }
}

/*****************************************************************/
/* DuplicateMultifield: dst becomes a new owned multifield of    */
/*   the fields src selects. dst and src may be the same record. */
/*****************************************************************/
void DuplicateMultifield(DATA_OBJECT *dst, DATA_OBJECT *src)
{
  struct multifield *source = (struct multifield *) src->value;
  long first = src->begin;
  long count = src->end - src->begin + 1;
  if (count < 0) count = 0;

  struct multifield *copy = CreateMultifield2(count);
  CopyFields(copy->theFields, source, first, count);

  dst->type = MULTIFIELD;
  dst->value = copy;
  dst->begin = 0;
  dst->end = count - 1;
}

struct multifield *DOToMultifield(DATA_OBJECT *theValue)
{
  if (theValue->type != MULTIFIELD) return NULL;

  long count = theValue->end - theValue->begin + 1;
  if (count < 0) count = 0;
  struct multifield *dst = CreateMultifield2(count);
  CopyFields(dst->theFields, (struct multifield *) theValue->value, theValue->begin, count);
  return dst;
}

struct multifield *CopyMultifield(void *src)
{
  struct multifield *source = (struct multifield *) src;
  struct multifield *dst = CreateMultifield2(source->multifieldLength);
  CopyFields(dst->theFields, source, 0, source->multifieldLength);
  return dst;
}

/*******************************************************************/
/* PrintMultifield: prints the fields begin..end separated by one  */
/*   blank, optionally inside parentheses.                         */
/*******************************************************************/
void PrintMultifield(const char *fileid, void *segment, long begin, long end, int printParens)
{
  struct multifield *theSegment = (struct multifield *) segment;

  if (printParens) PrintVORLA(fileid, "(");
  for (long i = begin; i <= end; i++) {
    PrintAtom(fileid, theSegment->theFields[i].type, theSegment->theFields[i].value);
    if (i < end) PrintVORLA(fileid, " ");
  }
  if (printParens) PrintVORLA(fileid, ")");
}

/*******************************************************************/
/* MultifieldDOsEqual: TRUE when two ranges hold the same values   */
/*   in the same order, compared by type and identity.             */
/*******************************************************************/
int MultifieldDOsEqual(DATA_OBJECT *dobj1, DATA_OBJECT *dobj2)
{
  long length = dobj1->end - dobj1->begin + 1;
  if (length != dobj2->end - dobj2->begin + 1) return FALSE;

  struct field *fields1 = ((struct multifield *) dobj1->value)->theFields + dobj1->begin;
  struct field *fields2 = ((struct multifield *) dobj2->value)->theFields + dobj2->begin;
  for (long i = 0; i < length; i++) {
    if ((fields1[i].type != fields2[i].type) || (fields1[i].value != fields2[i].value)) return FALSE;
  }
  return TRUE;
}

/*******************************************************************/
/* MultifieldsEqual: TRUE when two whole multifields are equal     */
/*   field by field. Any two fuzzy values count as equal, so that  */
/*   facts differing only in their fuzzy slots are found as the    */
/*   same fact; nested multifields are compared by this same test. */
/*******************************************************************/
int MultifieldsEqual(void *segment1, void *segment2)
{
  struct multifield *seg1 = (struct multifield *) segment1;
  struct multifield *seg2 = (struct multifield *) segment2;

  if (seg1->multifieldLength != seg2->multifieldLength) return FALSE;

  for (long i = 0; i < seg1->multifieldLength; i++) {
    const struct field *f1 = &seg1->theFields[i];
    const struct field *f2 = &seg2->theFields[i];
    if (f1->type != f2->type) return FALSE;
    if (f1->type == FUZZY_VALUE) continue;
    if (f1->type == MULTIFIELD) {
      if (MultifieldsEqual(f1->value, f2->value) == FALSE) return FALSE;
    } else if (f1->value != f2->value) {
      return FALSE;
    }
  }
  return TRUE;
}

/*******************************************************************/
/* StringToMultifield: a new ephemeral multifield of the atoms of  */
/*   a text. Tokens other than atoms (parentheses, variables,      */
/*   connectives) become strings of their printed form.            */
/*******************************************************************/
struct multifield *StringToMultifield(const char *theString)
{
  static const char *const sourceName = "multifield-str";
  struct expr *topAtom = NULL, *lastAtom = NULL;
  long numberOfFields = 0;

  if (OpenStringSource(sourceName, theString, 0) == FALSE) return CreateMultifield(0L);

  struct token theToken;
  GetToken(sourceName, &theToken);
  while (theToken.type != STOP_TOKEN) {
    struct expr *theAtom;
    if ((theToken.type == SYMBOL) || (theToken.type == STRING) || (theToken.type == FLOAT) ||
        (theToken.type == INTEGER) || (theToken.type == INSTANCE_NAME)) {
      theAtom = GenConstant(theToken.type, theToken.value);
    } else {
      theAtom = GenConstant(STRING, AddSymbol((theToken.printForm != NULL) ? theToken.printForm : ""));
    }
    numberOfFields++;
    if (topAtom == NULL) {
      topAtom = theAtom;
    } else {
      lastAtom->nextArg = theAtom;
    }
    lastAtom = theAtom;
    GetToken(sourceName, &theToken);
  }

  CloseStringSource(sourceName);

  struct multifield *theSegment = CreateMultifield(numberOfFields);
  long i = 0;
  for (struct expr *theAtom = topAtom; theAtom != NULL; theAtom = theAtom->nextArg, i++) {
    theSegment->theFields[i].type = (unsigned short) theAtom->type;
    theSegment->theFields[i].value = theAtom->value;
  }

  ReturnExpression(topAtom);
  return theSegment;
}

/*********************************************************************/
/* StoreInMultifield: evaluates a chain of argument expressions and  */
/*   stores the concatenation of their values in a new multifield:   */
/*   the selected fields of multifield values, one field per single  */
/*   value, nothing for a void value. An evaluation error gives the  */
/*   empty multifield.                                               */
/*********************************************************************/
void StoreInMultifield(DATA_OBJECT *returnValue, struct expr *expptr, int garbage)
{
  long argCount = 0;
  for (struct expr *arg = expptr; arg != NULL; arg = arg->nextArg) argCount++;

  if (argCount == 0) {
    SetEmptyMultifield(returnValue, garbage);
    return;
  }

  size_t arraySize = (size_t) argCount * sizeof(DATA_OBJECT);
  DATA_OBJECT *valArray = (DATA_OBJECT *) gm3(arraySize);

  long seg_size = 0;
  long i = 0;
  for (struct expr *arg = expptr; arg != NULL; arg = arg->nextArg, i++) {
    EvaluateExpression(arg, &valArray[i]);
    if (EvaluationError) {
      rm3(valArray, arraySize);
      SetEmptyMultifield(returnValue, garbage);
      return;
    }
    if (valArray[i].type == MULTIFIELD) {
      if (valArray[i].end >= valArray[i].begin) seg_size += valArray[i].end - valArray[i].begin + 1;
    } else if (valArray[i].type != RVOID) {
      seg_size++;
    }
  }

  struct multifield *theMultifield = garbage ? CreateMultifield(seg_size) : CreateMultifield2(seg_size);

  long position = 0;
  for (i = 0; i < argCount; i++) {
    if (valArray[i].type == MULTIFIELD) {
      long count = valArray[i].end - valArray[i].begin + 1;
      if (count <= 0) continue;
      CopyFields(theMultifield->theFields + position, (struct multifield *) valArray[i].value,
                 valArray[i].begin, count);
      position += count;
    } else if (valArray[i].type != RVOID) {
      theMultifield->theFields[position].type = valArray[i].type;
      theMultifield->theFields[position].value = valArray[i].value;
      position++;
    }
  }

  rm3(valArray, arraySize);

  returnValue->type = MULTIFIELD;
  returnValue->value = theMultifield;
  returnValue->begin = 0;
  returnValue->end = seg_size - 1;
}
