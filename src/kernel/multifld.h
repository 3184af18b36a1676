/*
 * multifld.h: multifield values, the system's sequences. A multifield is one
 * block holding its head and at least one field slot. Ephemeral multifields
 * (CreateMultifield, AddToMultifieldList) sit on a list until a collection
 * finds them uninstalled and deeper than the current evaluation; owned ones
 * (CreateMultifield2) belong to their creator.
 */
#ifndef VORLA_MULTIFLD_H
#define VORLA_MULTIFLD_H

#include "setup.h"
#include "evaluatn.h"

struct expr;

struct field {
  unsigned short type;
  void *value;
};

struct multifield {
  long busyCount;
  int depth;
  /* No field's item is deeper than this (MULTIFIELD_ITEMS_UNLOWERED until a
     return has lowered them all), so that returning the value again at this
     depth or below need not walk the fields. It lives in the room the
     alignment leaves after depth. */
  int itemsDepth;
  long multifieldLength;
  struct multifield *next;
  struct field theFields[1];
};

#define MULTIFIELD_ITEMS_UNLOWERED 0x7fffffff

typedef struct field FIELD;
typedef struct field *FIELD_PTR;
typedef struct multifield SEGMENT;
typedef struct multifield *SEGMENT_PTR;

/* Field access; the index is 0-based into theFields. */
#define GetMFLength(target)        (((struct multifield *) (target))->multifieldLength)
#define GetMFPtr(target, index)    (&(((struct field *) ((struct multifield *) (target))->theFields)[index]))
#define GetMFType(target, index)   (((struct field *) ((struct multifield *) (target))->theFields)[index].type)
#define GetMFValue(target, index)  (((struct field *) ((struct multifield *) (target))->theFields)[index].value)
#define SetMFType(target, index, val)  (((struct field *) ((struct multifield *) (target))->theFields)[index].type = (unsigned short) (val))
#define SetMFValue(target, index, val) (((struct field *) ((struct multifield *) (target))->theFields)[index].value = (void *) (val))

VORLA_BEGIN_C

/* Head of the ephemeral multifield list, newest first. */
extern struct multifield *ListOfMultifields;

struct multifield *CreateMultifield(long size);
struct multifield *CreateMultifield2(long size);
void ReturnMultifield(void *theSegment);
void AddToMultifieldList(void *theSegment);
void MultifieldInstall(void *theSegment);
void MultifieldDeinstall(void *theSegment);
void FlushMultifields(void);

void DuplicateMultifield(DATA_OBJECT *dst, DATA_OBJECT *src);
struct multifield *DOToMultifield(DATA_OBJECT *theValue);
struct multifield *CopyMultifield(void *src);

void PrintMultifield(const char *logicalName, void *segment, long begin, long end, int printParens);
int MultifieldDOsEqual(DATA_OBJECT *dobj1, DATA_OBJECT *dobj2);
int MultifieldsEqual(void *segment1, void *segment2);

struct multifield *StringToMultifield(const char *theString);
void StoreInMultifield(DATA_OBJECT *returnValue, struct expr *expptr, int garbage);

VORLA_END_C

#endif
