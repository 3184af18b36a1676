/*
 * tmpltfun.h: the modify and duplicate functions, their parser and their
 * refinement when a rule's actions are parsed.
 */
#ifndef VORLA_TMPLTFUN_H
#define VORLA_TMPLTFUN_H

#include "setup.h"
#include "evaluatn.h"

struct expr;
struct lhsParseNode;

VORLA_BEGIN_C

void DeftemplateFunctions(void);
void ModifyCommand(DATA_OBJECT *returnValue);
void DuplicateCommand(DATA_OBJECT *returnValue);
struct expr *ModifyParse(struct expr *top, const char *logicalName);
struct expr *DuplicateParse(struct expr *top, const char *logicalName);
int UpdateModifyDuplicate(struct expr *top, const char *name, void *vTheLHS);

VORLA_END_C

#endif
