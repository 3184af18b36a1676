/*
 * bload.h: loading a binary image of the knowledge base, and the state that
 * every construct kind asks for: while an image is loaded the knowledge
 * base is fixed, so parsers refuse to define constructs and nothing may be
 * deleted.
 */
#ifndef VORLA_BLOAD_H
#define VORLA_BLOAD_H

#include "setup.h"

VORLA_BEGIN_C

/* TRUE while a binary image is loaded. Only the image driver changes it:
   set when a whole image has been read, cleared when the image is
   released. */
extern int16_t BloadActive;

/* TRUE while a binary image is loaded. */
int Bloaded(void);
/* BLOAD1: a construct parser refusing while an image is loaded; the
   construct name is the kind's word as the parser passes it. */
void CannotLoadWithBloadMessage(const char *constructName);

VORLA_END_C

#endif
