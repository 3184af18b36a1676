/*
 * tmpltdef.cpp: the deftemplate records and their construct kind. Installs
 * and frees deftemplates, makes implied deftemplates for ordered facts, and
 * keeps the per-deftemplate watch flags behind the watch item "facts". A
 * DEFTEMPLATE_PTR value in an installed expression keeps its deftemplate
 * busy, so that an assert action or a deffacts cannot outlive the relation
 * it names.
 */
#include "tmpltdef.h"
#include "tmpltcmp.h"

#include "bload.h"
#include "conscomp.h"
#include "constrnt.h"
#include "constrct.h"
#include "cstrccom.h"
#include "expressn.h"
#include "factmngr.h"
#include "fuzzypsr.h"
#include "memory.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "symbol.h"
#include "tmpltbin.h"
#include "tmpltbsc.h"
#include "tmpltfun.h"
#include "tmpltpsr.h"
#include "watch.h"

namespace {

void *AllocateDeftemplateModule(void) { return get_struct(deftemplateModule); }

// The deftemplates of the module have to go first, since their list hangs from the header inside
// the item freed on the next line.
void FreeDeftemplateModule(struct defmodule *, void *theItem)
{
  FreeConstructHeaderModule((struct defmoduleItemHeader *) theItem, DeftemplateConstruct);
  rtn_struct(deftemplateModule, theItem);
}

// Undoes one DeftemplatePtrHold when an expression is deinstalled. During a clear it returns
// before touching the record, so it does not depend on the deftemplate still existing.
void DeftemplatePtrRelease(void *theDeftemplate)
{
  if (ClearInProgress) return;
  ((struct deftemplate *) theDeftemplate)->busyCount--;
}

// Each installed DEFTEMPLATE_PTR value adds one, and IsDeftemplateDeletable refuses deletion until
// the count is back to 0.
void DeftemplatePtrHold(void *theDeftemplate)
{
  ((struct deftemplate *) theDeftemplate)->busyCount++;
}

int GetWatchOf(void *theDeftemplate) { return GetDeftemplateWatch(theDeftemplate); }

}  // namespace

extern "C" {

struct construct *DeftemplateConstruct = NULL;
// Stays -1 until InitializeDeftemplates registers the module item; lookups by module need the real
// index.
int DeftemplateModuleIndex = -1;
int DeletedTemplateDebugFlags = 0;

// Initialized by position. The release function stands before the hold function, and both have the
// same signature, so swapping them would compile and count the wrong way.
struct entityRecord DeftemplatePtrRecord = {
    DEFTEMPLATE_PTR, 1, 0, 0,
    NULL, NULL, NULL, NULL, NULL,
    DeftemplatePtrRelease, DeftemplatePtrHold,
    NULL, NULL, NULL, NULL};

// The module index is obtained before the construct is added, because walking the deftemplates
// depends on it. The commands read DeftemplateConstruct when they run, not when they are
// registered, so they can be set up before it is assigned.
void InitializeDeftemplates(void)
{
  InitializeFacts();

  DeftemplateModuleIndex = RegisterModuleItem("deftemplate", AllocateDeftemplateModule,
                                              FreeDeftemplateModule, BloadDeftemplateModuleReference,
                                              DeftemplateCModuleReference, FindDeftemplate);
  DeftemplateCompilerSetup();
  AddPortConstructItem("deftemplate", SYMBOL);

  DeftemplateBasicCommands();
  DeftemplateFunctions();

  DeftemplateConstruct =
      AddConstruct("deftemplate", "deftemplates", ParseDeftemplate, FindDeftemplate,
                   GetConstructNamePointer, GetConstructPPForm, GetConstructModuleItem,
                   GetNextDeftemplate, SetNextConstruct, IsDeftemplateDeletable, Undeftemplate,
                   DiscardDeftemplate);

  InstallPrimitive(&DeftemplatePtrRecord, DEFTEMPLATE_PTR);
  DeftemplateBinarySetup();
}

void *FindDeftemplate(const char *name) { return FindNamedConstruct(name, DeftemplateConstruct); }

void *GetNextDeftemplate(void *theDeftemplate)
{
  return GetNextConstructItem(theDeftemplate, DeftemplateModuleIndex);
}

struct deftemplateModule *GetDeftemplateModuleItem(void *theModule)
{
  return (struct deftemplateModule *) GetConstructModuleItemByIndex(theModule,
                                                                    DeftemplateModuleIndex);
}

// A deftemplate stays while it belongs to a binary image or compiled code, while something counts
// it as busy, or while patterns hang from it. A rule that asserts the relation holds it through
// busyCount; one that matches it holds it through patternNetwork.
int IsDeftemplateDeletable(void *vTheDeftemplate)
{
  struct deftemplate *theDeftemplate = (struct deftemplate *) vTheDeftemplate;
  if (Bloaded() || CompiledConstruct(theDeftemplate)) return FALSE;
  if (theDeftemplate->busyCount > 0) return FALSE;
  if (theDeftemplate->patternNetwork != NULL) return FALSE;
  return TRUE;
}

int Undeftemplate(void *theDeftemplate) { return Undefconstruct(theDeftemplate, DeftemplateConstruct); }

int GetDeftemplateWatch(void *theDeftemplate)
{
  return ((struct deftemplate *) theDeftemplate)->watch;
}

// The flag is a single bit, so the state is reduced to 0 or 1 first. Storing 2 directly would keep
// its low bit and switch the watch off.
void SetDeftemplateWatch(int newState, void *theDeftemplate)
{
  ((struct deftemplate *) theDeftemplate)->watch = newState ? 1 : 0;
}

// The unnamed code parameter is ignored, as there is only one watch flag for a deftemplate.
int DeftemplateWatchAccess(int, int newState, struct expr *argExprs)
{
  return ConstructSetWatchAccess(DeftemplateConstruct, newState, argExprs, GetWatchOf,
                                 SetDeftemplateWatch);
}

int DeftemplateWatchPrint(const char *logicalName, int, struct expr *argExprs)
{
  return ConstructPrintWatchAccess(DeftemplateConstruct, logicalName, argExprs, GetWatchOf,
                                   SetDeftemplateWatch);
}

// Makes a deftemplate without slots in the current module, lists it and installs it. With
// setImpliedFlag zero the result counts as explicit, which is how "initial-fact" is made. The
// caller's symbol gets its count from InstallDeftemplate.
struct deftemplate *CreateImpliedDeftemplate(SYMBOL_HN *deftemplateName, int setImpliedFlag)
{
  struct deftemplate *newDeftemplate = get_struct(deftemplate);
  newDeftemplate->header.name = deftemplateName;
  newDeftemplate->header.ppForm = NULL;
  newDeftemplate->header.next = NULL;
  newDeftemplate->header.bsaveID = 0;
  newDeftemplate->slotList = NULL;
  newDeftemplate->implied = setImpliedFlag ? 1 : 0;
  newDeftemplate->numberOfSlots = 0;
  newDeftemplate->inScope = 1;
  newDeftemplate->busyCount = 0;
  newDeftemplate->patternNetwork = NULL;
  newDeftemplate->hasFuzzySlots = 0;
  newDeftemplate->fuzzyTemplate = NULL;
  newDeftemplate->watch = GetWatchItem("facts") ? 1 : 0;
  newDeftemplate->header.whichModule =
      (struct defmoduleItemHeader *) GetModuleItem(NULL, DeftemplateModuleIndex);
  AddConstructToModule(&newDeftemplate->header);
  InstallDeftemplate(newDeftemplate);
  return newDeftemplate;
}

// Takes the counts and shared records that DiscardDeftemplate later gives back, so the two must
// stay in step. It must run once per deftemplate.
void InstallDeftemplate(struct deftemplate *theDeftemplate)
{
  IncrementSymbolCount(theDeftemplate->header.name);
  for (struct templateSlot *slotPtr = theDeftemplate->slotList; slotPtr != NULL;
       slotPtr = slotPtr->next) {
    IncrementSymbolCount(slotPtr->slotName);
    // The default is replaced by its entry in the expression hash table, and the parsed chain is
    // freed. From here on the slot must release it with RemoveHashedExpression, not
    // ReturnExpression.
    struct expr *tempExpr = AddHashedExpression(slotPtr->defaultList);
    ReturnExpression(slotPtr->defaultList);
    slotPtr->defaultList = tempExpr;
    slotPtr->constraints = AddConstraint(slotPtr->constraints);
  }
  if (theDeftemplate->fuzzyTemplate != NULL) InstallFuzzyTemplate(theDeftemplate);
}

// Frees slots that still own their parsed defaults. Installed slots must have their defaults and
// constraints detached first, as DiscardDeftemplate does.
void ReturnSlots(struct templateSlot *slotPtr)
{
  while (slotPtr != NULL) {
    // The link is saved because the slot is freed before the loop moves on.
    struct templateSlot *nextSlot = slotPtr->next;
    ReturnExpression(slotPtr->defaultList);
    RemoveConstraint(slotPtr->constraints);
    rtn_struct(templateSlot, slotPtr);
    slotPtr = nextSlot;
  }
}

void DiscardDeftemplate(void *vTheDeftemplate)
{
  struct deftemplate *theDeftemplate = (struct deftemplate *) vTheDeftemplate;

  // Saved before the record is freed, so that a redefinition can carry the watch setting over.
  DeletedTemplateDebugFlags = theDeftemplate->watch ? 1 : 0;
  if (theDeftemplate->fuzzyTemplate != NULL) {
    DeinstallFuzzyTemplate(theDeftemplate->fuzzyTemplate);
    theDeftemplate->fuzzyTemplate = NULL;
  }

  for (struct templateSlot *slotPtr = theDeftemplate->slotList; slotPtr != NULL;
       slotPtr = slotPtr->next) {
    DecrementSymbolCount(slotPtr->slotName);
    RemoveHashedExpression(slotPtr->defaultList);
    // Cleared, together with the constraints below, so that ReturnSlots does not release the
    // shared records a second time.
    slotPtr->defaultList = NULL;
    RemoveConstraint(slotPtr->constraints);
    slotPtr->constraints = NULL;
  }
  ReturnSlots(theDeftemplate->slotList);
  // Needs the header, so it comes before the record that contains it is freed.
  DeinstallConstructHeader(&theDeftemplate->header);
  rtn_struct(deftemplate, theDeftemplate);
}

}  // extern "C"
