/*
 * classexm.h: examining classes: the slot predicates, describe-class and
 * browse-classes.
 */
#ifndef VORLA_CLASSEXM_H
#define VORLA_CLASSEXM_H

#include "object.h"

/* Declares C-callable tests on a named slot of a class and routines that print about a class. The
   direct forms take an untyped class pointer and plain text, while the Command forms have no
   parameters and must fetch their own arguments. */
VORLA_BEGIN_C

int SlotExistP(void *cls, const char *sname, int inheritFlag);
int SlotWritableP(void *cls, const char *sname);
int SlotInitableP(void *cls, const char *sname);
int SlotPublicP(void *cls, const char *sname);
int SlotDirectAccessP(void *cls, const char *sname);

int SlotExistPCommand(void);
int SlotWritablePCommand(void);
int SlotInitablePCommand(void);
int SlotPublicPCommand(void);
int SlotDirectAccessPCommand(void);

void DescribeClass(const char *logicalName, void *cls);
void BrowseClasses(const char *logicalName, void *cls);
void DescribeClassCommand(void);
void BrowseClassesCommand(void);

/* Takes a slot descriptor as an untyped pointer; SlotFacets turns the returned text into a symbol. */
const char *GetCreateAccessorString(void *sd);

VORLA_END_C

#endif
