/*
 * inspsr.h: parsing the calls that make and change instances.
 */
#ifndef VORLA_INSPSR_H
#define VORLA_INSPSR_H

#include "object.h"

VORLA_BEGIN_C

struct expr *ParseInitializeInstance(struct expr *top, const char *readSource);
struct expr *ParseSlotOverrides(const char *readSource, int *error);
struct expr *ParseSimpleInstance(struct expr *top, const char *readSource);
int ResolveClassNameConstant(struct expr *classExp);

VORLA_END_C

#endif
