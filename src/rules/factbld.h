/*
 * factbld.h: the "facts" pattern kind and its pattern networks.
 */
#ifndef VORLA_FACTBLD_H
#define VORLA_FACTBLD_H

#include "setup.h"

VORLA_BEGIN_C

void InitializeFactPatterns(void);

VORLA_END_C

#endif
