/*
 * miscfun.h: the miscellaneous function family (time, system, random, seed and
 * the memory functions among others).
 */
#ifndef VORLA_MISCFUN_H
#define VORLA_MISCFUN_H

#include "setup.h"
#include "evaluatn.h"

/* Declares the C entry points of a mixed set of utility functions and commands. Results travel by
   return value, or through a DATA_OBJECT that the caller supplies, as with CreateFunction and
   ExpandFuncCall. MisplacedExpansion differs from the others in taking an expression chain to work
   on. */
VORLA_BEGIN_C

void MiscFunctionDefinitions(void);
void *GensymFunction(void);
void *GensymStarFunction(void);
VORLA_INT SetgenFunction(void);
VORLA_INT LengthFunction(void);
VORLA_INT RandomFunction(void);
void SeedFunction(void);
void ConserveMemCommand(void);
VORLA_INT ReleaseMemCommand(void);
VORLA_INT MemUsedCommand(void);
VORLA_INT MemRequestsCommand(void);
void OptionsCommand(void);
void ExpandFuncCall(DATA_OBJECT_PTR result);
void DummyExpandFuncMultifield(DATA_OBJECT_PTR result);
void MisplacedExpansionMessage(void);
int MisplacedExpansion(struct expr *chain);
void *CauseEvaluationError(void);
int SetSORCommand(void);
void *GetFunctionRestrictions(void);
void CreateFunction(DATA_OBJECT_PTR returnValue);
void AproposCommand(void);

VORLA_END_C

#endif
