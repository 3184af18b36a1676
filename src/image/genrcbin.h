/*
 * genrcbin.h: the generic function part of a binary image: generic
 * functions with their methods, the parameter restrictions of the methods
 * and the classes each restriction names.
 */
#ifndef VORLA_GENRCBIN_H
#define VORLA_GENRCBIN_H

#include "setup.h"

VORLA_BEGIN_C

void SetupGenericsBload(void);
void *BloadDefgenericModuleReference(int moduleIndex);

/* The classes named by method restrictions. An image numbers a class by
   its place among all classes (modules in order, each module's classes in
   order), which is its index in the class records of the image. Where the
   image holds no class records, only the system classes can be numbered:
   they are made again after a load in the same order, and the restrictions
   are given them then.
     BsaveRestrictionClassIndex: the number written for a class; refuses
       the save (and answers -1) for a class the image cannot name.
     BloadCheckRestrictionClass: TRUE when a number names a class of the
       image being checked.
     BloadRestrictionClass: the loaded class a number names, NULL while the
       classes are still to come. */
long BsaveRestrictionClassIndex(void *theClass);
int BloadCheckRestrictionClass(long index);
void *BloadRestrictionClass(long index);

VORLA_END_C

#endif
