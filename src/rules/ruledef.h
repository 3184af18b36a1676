/*
 * ruledef.h: the defrule construct: one record per disjunct of a rule, the
 * module item whose record also heads the module's agenda, and the fuzzy
 * slot locators of a rule's patterns.
 */
#ifndef VORLA_RULEDEF_H
#define VORLA_RULEDEF_H

#include "setup.h"
#include "constrct.h"
#include "moduldef.h"

struct expr;
struct joinNode;
struct activation;
struct fuzzyValueHashNode;
struct lhsParseNode;

#define CRISP_LHS 219
#define FUZZY_LHS 220

/* One fuzzy slot of a pattern of a disjunct. patternNum is the position of
   the pattern's match in the activation's basis. */
struct fzSlotLocator {
  unsigned short patternNum;
  unsigned int slotNum : 13;
  struct fuzzyValueHashNode *fvhnPtr;
};

/* One disjunct of a rule. complexity is full width in memory; an image
   that stores it narrower refuses a value that does not fit. */
struct defrule {
  struct constructHeader header;
  int salience;
  int localVarCnt;
  unsigned int complexity;
  unsigned int afterBreakpoint : 1;
  unsigned int watchActivation : 1;
  unsigned int watchFiring : 1;
  unsigned int autoFocus : 1;
  unsigned int executing : 1;
  struct expr *dynamicSalience;
  struct expr *actions;
  struct joinNode *logicalJoin;
  struct joinNode *lastJoin;
  struct defrule *disjunct;
  double CF;
  struct expr *dynamicCF;
  double min_of_maxmins;
  unsigned short lhsRuleType;
  unsigned short numberOfFuzzySlots;
  struct fzSlotLocator *pattern_fv_arrayPtr;
};

struct defruleModule {
  struct defmoduleItemHeader header;
  struct activation *agenda;
};

#define GetDefruleName(x) GetConstructNameString(x)
#define GetDefrulePPForm(x) GetConstructPPForm(x)
#define DefruleModule(x) GetConstructModuleName(x)

VORLA_BEGIN_C

extern struct construct *DefruleConstruct;
extern int DefruleModuleIndex;
extern int DeletedRuleDebugFlags;

/* Switches of the watch items "rules", "activations", "statistics" and
   "focus". */
extern int WatchRules;
extern int WatchActivations;
extern int WatchStatistics;
extern int WatchFocus;

void InitializeDefrules(void);
struct defruleModule *GetDefruleModuleItem(void *theModule);
void *FindDefrule(const char *name);
void *GetNextDefrule(void *theDefrule);
int IsDefruleDeletable(void *theDefrule);
int Undefrule(void *theDefrule);
void ReturnDefrule(void *theDefrule);
int ParseDefrule(const char *readSource);
struct lhsParseNode *FindVariable(struct symbolHashNode *name, struct lhsParseNode *theLHS);

VORLA_END_C

#endif
