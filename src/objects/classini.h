/*
 * classini.h: start-up of the object system.
 */
#ifndef VORLA_CLASSINI_H
#define VORLA_CLASSINI_H

#include "setup.h"

VORLA_BEGIN_C

/* Switches of the watch items "instances", "slots", "messages" and
   "message-handlers". */
extern int WatchInstances;
extern int WatchSlots;
extern int WatchMessages;
extern int WatchHandlers;

void SetupObjectSystem(void);

/* Installs the classes of a knowledge base compiled into the program: its
   class table, slot-name table, class id map and number of class ids. */
struct defclass;
struct slotName;
void ObjectsRunTimeInitialize(struct defclass **classTable, struct slotName **slotNameTable,
                              struct defclass **classIDMap, unsigned maxClassID);

VORLA_END_C

#endif
