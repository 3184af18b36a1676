/*
 * generate.h: stands in for the engine header of this name while the unit that
 * owns it is not part of the engine. Generated C source includes it; the
 * knowledge-base build puts this folder last on the include path, so the
 * engine's own header is taken as soon as it exists.
 */
#ifndef VORLA_CIMAGE_GENERATE_H
#define VORLA_CIMAGE_GENERATE_H

#include "setup.h"

#endif
