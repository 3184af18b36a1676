/*
 * classfun.h: the class and slot-name tables, class ids, hierarchy
 * traversal marks, the system classes rebuilt at every clear, class scope
 * across modules, and the removal of classes.
 */
#ifndef VORLA_CLASSFUN_H
#define VORLA_CLASSFUN_H

#include "object.h"

VORLA_BEGIN_C

struct dataObject;

extern DEFCLASS **ClassTable;
extern SLOT_NAME **SlotNameTable;
extern DEFCLASS **ClassIDMap;
extern unsigned short MaxClassID;
extern DEFCLASS *PrimitiveClassMap[10];
extern SYMBOL_HN *ISA_SYMBOL;
extern SYMBOL_HN *NAME_SYMBOL;
extern SYMBOL_HN *INITIAL_OBJECT_SYMBOL;
extern struct construct *DefclassConstruct;
extern int DefclassModuleIndex;
extern unsigned char TraversalIDsInUse;

void CreateSystemClasses(void);
/* Puts the tables of compiled classes in place of the current ones, which
   stay allocated; the id map is copied so that it can grow. */
void InstallClassTables(DEFCLASS **classTable, SLOT_NAME **slotNameTable, DEFCLASS **classIDMap,
                        unsigned maxClassID);
void InitializeClasses(void);
DEFCLASS *NewClass(SYMBOL_HN *className);
void InstallClass(DEFCLASS *cls, int set);
void PutClassInTable(DEFCLASS *cls);
void RemoveClassFromTable(DEFCLASS *cls);
void AssignClassID(DEFCLASS *cls);
unsigned HashClass(SYMBOL_HN *className);

void AddClassLink(CLASS_LINK_LIST *src, DEFCLASS *cls, int position);
void DeleteSubclassLink(DEFCLASS *sclass, DEFCLASS *cls);
void DeletePackedClassLinks(CLASS_LINK_LIST *plp, int deleteTop);
void DeleteClassLinks(CLASS_LINK *chain);

SLOT_NAME *AddSlotName(SYMBOL_HN *slotName, unsigned newid, int usenewid);
void DeleteSlotName(SLOT_NAME *slotName);
int FindSlotNameID(SYMBOL_HN *slotName);
SLOT_NAME *FindIDSlotNameHash(unsigned id);
SYMBOL_HN *FindIDSlotName(unsigned id);
SLOT_DESC *FindClassSlot(DEFCLASS *cls, SYMBOL_HN *slotName);

void IncrementDefclassBusyCount(void *cls);
void DecrementDefclassBusyCount(void *cls);
int IsClassBeingUsed(DEFCLASS *cls);
void RemoveDefclass(void *cls);
int DeleteClassUAG(DEFCLASS *cls);
int RemoveAllUserClasses(void);
int InstancesPurge(void);
void MarkBitMapSubclasses(char *map, DEFCLASS *cls, int set);

int GetTraversalID(void);
void ReleaseTraversalID(void);

void PrintClassName(const char *logicalName, DEFCLASS *cls, int linefeedFlag);
void PrintPackedClassLinks(const char *logicalName, const char *title, CLASS_LINK_LIST *plinks);
void ClassExistError(const char *func, const char *cname);

/* Scope of a user class: the modules from which it is visible. */
void SetClassScope(DEFCLASS *cls);
void UpdateClassScopes(void);

void *AllocateDefclassModule(void);
void ReturnDefclassModule(struct defmodule *theModule, void *theItem);

VORLA_END_C

#ifdef __cplusplus
#include <string>
/* The name PrintClassName prints: module-qualified when the class is a
   user class of a module other than the current one. */
std::string ClassNameText(DEFCLASS *cls);
#endif

#endif
