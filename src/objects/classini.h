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

VORLA_END_C

#endif
