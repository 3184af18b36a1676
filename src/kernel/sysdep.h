/*
 * sysdep.h: start-up of the whole system and the thin layer through which
 * the kernel reaches the operating system and the run-time library: time,
 * the system call and its hooks, exit, random numbers, file removal and
 * renaming, the binary input file and the start-up options.
 */
#ifndef VORLA_SYSDEP_H
#define VORLA_SYSDEP_H

#include "setup.h"

VORLA_BEGIN_C

void InitializeVORLA(void);
void SetRedrawFunction(void (*theFunction)(void));
void SetPauseEnvFunction(void (*theFunction)(void));
void SetContinueEnvFunction(void (*theFunction)(int));
double gentime(void);
void gensystem(void);
void genexit(int status);
int genrand(void);
void genseed(int seed);
int genremove(const char *fileName);
int genrename(const char *oldFileName, const char *newFileName);
int GenOpen(const char *functionName, const char *fileName);
void GenRead(void *dataPtr, unsigned long size);
void GenSeek(long offset);
void GenClose(void);
void RerouteStdin(int argc, char *argv[]);


VORLA_END_C

#endif
