/*
 * prcdrpsr.h: the parse-time list of the variable names that bind assigns in the
 * body being parsed; the 1-based position of a name is its local slot.
 */
#ifndef VORLA_PRCDRPSR_H
#define VORLA_PRCDRPSR_H

#include "setup.h"

VORLA_BEGIN_C

struct symbolHashNode;
struct constraintRecord;

void ClearParsedBindNames(void);
long CountParsedBindNames(void);
long SearchParsedBindNames(struct symbolHashNode *name);
void RemoveParsedBindName(struct symbolHashNode *name);
struct constraintRecord *FindBindConstraints(struct symbolHashNode *name);

VORLA_END_C

#endif
