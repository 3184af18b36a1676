/*
 * rulecom.h: the defrule commands, hooks and watch access routines.
 */
#ifndef VORLA_RULECOM_H
#define VORLA_RULECOM_H

#include "setup.h"
#include "evaluatn.h"

/* Declares the entry points through which rules are listed, printed, removed, matched and watched.
   InitializeDefrules in ruledef.cpp calls DefruleBasicCommands and then DefruleCommands, both
   before it adds the construct itself. Rules and modules are passed as void pointers, so a caller
   needs no definition of the rule record. */
struct expr;

VORLA_BEGIN_C

void DefruleBasicCommands(void);
void DefruleCommands(void);
int GetDefruleWatchActivations(void *rule);
int GetDefruleWatchFirings(void *rule);
void SetDefruleWatchActivations(int newState, void *rule);
void SetDefruleWatchFirings(int newState, void *rule);
int DefruleWatchAccess(int code, int newState, struct expr *argExprs);
int DefruleWatchPrint(const char *logicalName, int code, struct expr *argExprs);
void GetDefruleListFunction(DATA_OBJECT *result);
void GetDefruleList(DATA_OBJECT *result, void *theModule);
void UndefruleCommand(void);
void *DefruleModuleFunction(void);
void RulesCommand(void);
void ListDefrulesCommand(void);
void PPDefruleCommand(void);
int PPDefrule(const char *name, const char *logicalName);
void ListDefrules(const char *logicalName, void *theModule);
void MatchesCommand(void);
int Matches(void *theRule);

VORLA_END_C

#endif
