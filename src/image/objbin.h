/*
 * objbin.h: the classes of a binary image: every class of every module,
 * the system classes among them, with their class lists, slots, instance
 * templates, slot maps and message handlers, and the global slot-name
 * table.
 *
 * A class is numbered by its place in the walk of all modules (each
 * module's classes in order), from 0; the ten classes of the primitive
 * types always take 0 to 9. Other parts of an image that refer to classes
 * (expression values holding a class, class restrictions of methods) use
 * that number through DefclassBinaryIndex and DefclassBinaryPointer.
 */
#ifndef VORLA_OBJBIN_H
#define VORLA_OBJBIN_H

#include "setup.h"

VORLA_BEGIN_C

struct defclass;
struct BinaryArray;

void SetupObjectsBload(void);
void *BloadDefclassModuleReference(int moduleIndex);

/* The classes of the image being checked (its checkedCount) and of the
   loaded image: BloadCheckIndex(DefclassBinaryArray, index) tells whether
   a file's class index is -1 or in range. */
extern struct BinaryArray *DefclassBinaryArray;

/* While an image is written: the index of a class in the image (its place
   in the walk), -1 for none. */
long DefclassBinaryIndex(struct defclass *cls);
/* While an image is loaded: the class with that index, NULL for -1 or an
   index outside the loaded classes. */
struct defclass *DefclassBinaryPointer(long index);

/* While an image is checked: whether a class id, or a slot-name id, is one
   of the image's. */
int BloadCheckedClassId(long id);
int BloadCheckedSlotNameId(long id);

VORLA_END_C

#endif
