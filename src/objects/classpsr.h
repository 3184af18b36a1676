/*
 * classpsr.h: the defclass construct parser.
 */
#ifndef VORLA_CLASSPSR_H
#define VORLA_CLASSPSR_H

#include "object.h"
#include "scanner.h"

VORLA_BEGIN_C

/* The current token of the defclass, superclass and slot parsers. */
extern struct token ObjectParseToken;

int ParseDefclass(const char *readSource);

VORLA_END_C

#endif
