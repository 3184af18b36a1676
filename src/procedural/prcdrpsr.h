/*
 * prcdrpsr.h: the special parsers of the procedural functions and the
 * parse-time list of the variable names that bind assigns in the body
 * being parsed; the 1-based position of a name is its local slot.
 */
#ifndef VORLA_PRCDRPSR_H
#define VORLA_PRCDRPSR_H

#include "setup.h"

VORLA_BEGIN_C

struct symbolHashNode;
struct constraintRecord;

/* One name assigned by bind in the body being parsed, with the union of
   the constraints of the values bound to it. */
struct parsedBindName {
  struct symbolHashNode *name;
  struct constraintRecord *constraint;
  struct parsedBindName *next;
};

void ProceduralFunctionParsers(void);
struct parsedBindName *GetParsedBindNames(void);
void SetParsedBindNames(struct parsedBindName *list);
int ParsedBindNamesEmpty(void);
void ClearParsedBindNames(void);
void AppendParsedBindNames(struct parsedBindName *outer);
long CountParsedBindNames(void);
long SearchParsedBindNames(struct symbolHashNode *name);
long InsertParsedBindName(struct symbolHashNode *name, struct constraintRecord *constraint);
void RemoveParsedBindName(struct symbolHashNode *name);
struct constraintRecord *FindBindConstraints(struct symbolHashNode *name);

VORLA_END_C

#endif
