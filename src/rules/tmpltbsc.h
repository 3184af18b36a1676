/*
 * tmpltbsc.h: the deftemplate commands and the reset, clear and save hooks
 * of the kind.
 */
#ifndef VORLA_TMPLTBSC_H
#define VORLA_TMPLTBSC_H

#include "setup.h"
#include "evaluatn.h"

struct symbolHashNode;

VORLA_BEGIN_C

void DeftemplateBasicCommands(void);
void GetDeftemplateListFunction(DATA_OBJECT *returnValue);
void GetDeftemplateList(DATA_OBJECT *returnValue, void *theModule);
void UndeftemplateCommand(void);
void *DeftemplateModuleFunction(void);
void ListDeftemplatesCommand(void);
void ListDeftemplates(const char *logicalName, void *theModule);
void PPDeftemplateCommand(void);
int PPDeftemplate(const char *deftemplateName, const char *logicalName);

VORLA_END_C

#endif
