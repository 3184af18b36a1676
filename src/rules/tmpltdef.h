/*
 * tmpltdef.h: deftemplates, the relations every fact belongs to. An implied
 * deftemplate holds ordered facts (one multifield field); an explicit one
 * has named single-field and multifield slots with constraints and
 * defaults; a fuzzy one has the single slot of a linguistic variable. This
 * unit owns the records, the construct kind and module item, the watch flag
 * behind the watch item "facts", and the deftemplate pointer value type.
 */
#ifndef VORLA_TMPLTDEF_H
#define VORLA_TMPLTDEF_H

#include "setup.h"
#include "constrct.h"
#include "moduldef.h"
#include "evaluatn.h"

struct symbolHashNode;
struct constraintRecord;
struct expr;
struct factPatternNode;
struct fuzzyLv;
struct construct;

/* One slot of an explicit deftemplate, chained in definition order. */
struct templateSlot {
  struct symbolHashNode *slotName;
  unsigned int multislot : 1;
  unsigned int noDefault : 1;
  unsigned int defaultPresent : 1;
  unsigned int defaultDynamic : 1;
  struct constraintRecord *constraints;
  struct expr *defaultList;
  struct templateSlot *next;
};

/* One per relation. numberOfSlots is full width in memory; a binary image
   that stores it narrower refuses a value that does not fit. */
struct deftemplate {
  struct constructHeader header;
  struct templateSlot *slotList;
  unsigned int implied : 1;
  unsigned int watch : 1;
  unsigned int inScope : 1;
  unsigned long numberOfSlots;
  long busyCount;
  struct factPatternNode *patternNetwork;
  unsigned int hasFuzzySlots : 1;
  struct fuzzyLv *fuzzyTemplate;
};

/* The deftemplates of one module. */
struct deftemplateModule {
  struct defmoduleItemHeader header;
};

#define GetDeftemplateName(x) GetConstructNameString(x)
#define GetDeftemplatePPForm(x) GetConstructPPForm(x)
#define DeftemplateModule(x) GetConstructModuleName(x)

VORLA_BEGIN_C

extern struct construct *DeftemplateConstruct;
extern int DeftemplateModuleIndex;
/* Bit 0: the deftemplate deleted last was watched. */
extern int DeletedTemplateDebugFlags;
/* Entity record of DEFTEMPLATE_PTR expression values. */
extern struct entityRecord DeftemplatePtrRecord;

void InitializeDeftemplates(void);
void *FindDeftemplate(const char *name);
void *GetNextDeftemplate(void *theDeftemplate);
struct deftemplateModule *GetDeftemplateModuleItem(void *theModule);
int IsDeftemplateDeletable(void *theDeftemplate);
int Undeftemplate(void *theDeftemplate);
int GetDeftemplateWatch(void *theDeftemplate);
void SetDeftemplateWatch(int newState, void *theDeftemplate);
int DeftemplateWatchAccess(int code, int newState, struct expr *argExprs);
int DeftemplateWatchPrint(const char *logicalName, int code, struct expr *argExprs);
struct deftemplate *CreateImpliedDeftemplate(struct symbolHashNode *deftemplateName, int setImpliedFlag);
void InstallDeftemplate(struct deftemplate *theDeftemplate);
void ReturnSlots(struct templateSlot *slotPtr);
void DiscardDeftemplate(void *theDeftemplate);

VORLA_END_C

#endif
