/*
 * textpro.h: help and text-entry files.
 */
#ifndef VORLA_TEXTPRO_H
#define VORLA_TEXTPRO_H

#include "setup.h"

VORLA_BEGIN_C

void HelpFunctionDefinitions(void);

VORLA_END_C

#endif
