/*
 * factcom.h: the language functions of working memory: assert, retract,
 * facts, assert-string, the duplication switch, the fact inspection
 * functions, and the fact files of save-facts and load-facts.
 */
#ifndef VORLA_FACTCOM_H
#define VORLA_FACTCOM_H

#include "setup.h"
#include "evaluatn.h"

struct defmodule;
struct expr;
struct fact;
struct symbolHashNode;

VORLA_BEGIN_C

void FactCommandDefinitions(void);
void FactFunctionDefinitions(void);

void AssertCommand(DATA_OBJECT *returnValue);
void RetractCommand(void);
void AssertStringFunction(DATA_OBJECT *returnValue);
void FactsCommand(void);
void Facts(const char *logicalName, void *theModule, long start, long end, long max);
int SetFactDuplicationCommand(void);
int GetFactDuplicationCommand(void);
int SaveFactsCommand(void);
int LoadFactsCommand(void);
int SaveFacts(const char *fileName, int saveCode, struct expr *theList);
int LoadFacts(const char *fileName);
long FactIndexFunction(void);
int FactExistpFunction(void);
int FactExistp(void *theFact);
void *FactRelationFunction(void);
void *FactRelation(void *theFact);
void FactSlotValueFunction(DATA_OBJECT *returnValue);
void FactSlotValue(void *theFact, const char *theSlotName, DATA_OBJECT *returnValue);
void FactSlotNamesFunction(DATA_OBJECT *returnValue);
void FactSlotNames(void *theFact, DATA_OBJECT *returnValue);
void GetFactListFunction(DATA_OBJECT *returnValue);
void GetFactList(DATA_OBJECT *returnValue, void *theModule);
struct fact *GetFactAddressOrIndexArgument(const char *theFunction, int position, int noFactError);

/* Save codes of SaveFacts. */
#define LOCAL_SAVE 1
#define VISIBLE_SAVE 2

VORLA_END_C

#endif
