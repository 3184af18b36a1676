/*
 * iofun.h: the input and output function family: printout, read,
 * readline, open, close, remove and rename.
 */
#ifndef VORLA_IOFUN_H
#define VORLA_IOFUN_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

void IOFunctionDefinitions(void);
void PrintoutFunction(void);
void ReadFunction(DATA_OBJECT_PTR result);
int OpenFunction(void);
int CloseFunction(void);
int RemoveFunction(void);
int RenameFunction(void);
void ReadlineFunction(DATA_OBJECT_PTR result);
void *FormatFunction(void);
/* "[IOFUN1] Illegal logical name used for NAME function." */
void IllegalLogicalNameMessage(const char *functionName);

VORLA_END_C

#endif
