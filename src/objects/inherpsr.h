/*
 * inherpsr.h: the is-a list of a defclass and the class precedence list.
 */
#ifndef VORLA_INHERPSR_H
#define VORLA_INHERPSR_H

#include "object.h"

VORLA_BEGIN_C

CLASS_LINK_LIST *ParseSuperclasses(const char *readSource, SYMBOL_HN *newClassName);
CLASS_LINK_LIST *FindPrecedenceList(DEFCLASS *cls, CLASS_LINK_LIST *supers);
void PackClassLinks(CLASS_LINK_LIST *plinks, CLASS_LINK *lptop);

VORLA_END_C

#endif
