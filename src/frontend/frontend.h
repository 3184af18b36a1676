/*
 * frontend.h: what the engine calls in the application around it. A
 * console or window front end may supply its own versions; the engine's
 * defaults (in sysdep.cpp) register no functions and run no commands.
 */
#ifndef VORLA_FRONTEND_H
#define VORLA_FRONTEND_H

#include "setup.h"

VORLA_BEGIN_C

/* The application's own language functions, registered once at start-up. */
void UserFunctions(void);
/* The operating system's command runner behind the language function
   system; the shipped front end runs nothing and answers 0. */
int FrontEndSystem(const char *commandText);

VORLA_END_C

#endif
