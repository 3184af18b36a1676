/*
 * cstrccom.h: the construct commands every kind offers under its own names
 * (undefine, pretty-print, list, get-list, module, watch). Each kind
 * registers thin routines that pass its construct record and command name
 * to these shared routines.
 */
#ifndef VORLA_CSTRCCOM_H
#define VORLA_CSTRCCOM_H

#include "setup.h"

/* These types appear below only as pointers, so incomplete declarations are enough and including
   this header doesn't pull in their definitions. */
struct construct;
struct symbolHashNode;
struct dataObject;
struct expr;
struct defmodule;

VORLA_BEGIN_C

void *FindNamedConstruct(const char *name, struct construct *theKind);
/* Returns NULL for an ambiguous name as well, after printing an error. */
void *LookupConstruct(struct construct *theKind, const char *name, int moduleNameAllowed);
/* Accepts * for all constructs and answers FALSE while a binary image is loaded. */
int DeleteNamedConstruct(const char *name, struct construct *theKind);
void UndefconstructCommand(const char *commandName, struct construct *theKind);
/* A NULL construct means all of the kind. */
int Undefconstruct(void *theConstruct, struct construct *theKind);
void PPConstructCommand(const char *commandName, struct construct *theKind);
/* Answers FALSE when no construct has the name. */
int PPConstruct(const char *name, const char *logicalName, struct construct *theKind);
struct symbolHashNode *GetConstructModuleCommand(const char *commandName,
                                                 struct construct *theKind);
struct defmodule *GetConstructModule(const char *name, struct construct *theKind);
void GetConstructListFunction(const char *commandName, struct dataObject *result,
                              struct construct *theKind);
/* A NULL module means all modules, and names then carry their module prefix. */
void GetConstructList(struct dataObject *result, struct construct *theKind, void *theModule);
void ListConstructCommand(const char *commandName, struct construct *theKind);
void ListConstruct(struct construct *theKind, const char *logicalName, void *theModule);
void SaveConstruct(const char *logicalName, struct construct *theKind);
/* Both watch routines take the same pair of callbacks, though each calls just one. They answer
   FALSE at the first argument that fails to name a construct. */
int ConstructSetWatchAccess(struct construct *theKind, int newState, struct expr *argExprs,
                            int (*getWatch)(void *), void (*setWatch)(int, void *));
int ConstructPrintWatchAccess(struct construct *theKind, const char *logicalName,
                              struct expr *argExprs, int (*getWatch)(void *),
                              void (*setWatch)(int, void *));

VORLA_END_C

#endif
