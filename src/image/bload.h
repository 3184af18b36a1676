/*
 * bload.h: loading a binary image of the knowledge base.
 */
#ifndef VORLA_BLOAD_H
#define VORLA_BLOAD_H

#include "setup.h"

VORLA_BEGIN_C

/* TRUE while a binary image is loaded. */
int Bloaded(void);
void CannotLoadWithBloadMessage(const char *constructName);

VORLA_END_C

#endif
