/*
 * sysdep.h: start-up of the whole system and the thin layer through which
 * the kernel reaches the operating system and the run-time library: time,
 * the system call and its hooks, exit, random numbers, file removal and
 * renaming, the files the save commands write, the binary input file and
 * the start-up options.
 */
#ifndef VORLA_SYSDEP_H
#define VORLA_SYSDEP_H

#include "setup.h"

#include <stdio.h>

VORLA_BEGIN_C

/* A file being written by a save command. A regular file (or a new one) is
   written to a temporary file beside it that replaces it only once every
   byte is written; anything else (a FIFO, a device) is written in place. */
struct SaveFile {
  FILE *stream;
  char *temporaryName; /* NULL when written in place */
  char *targetName;    /* the file the temporary replaces, links resolved */
  int pipeSignalIgnored;
  void (*previousPipeHandler)(int);
};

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
/* fopen that refuses a folder: one opens for reading on some systems, but
   reads as nothing. */
FILE *GenOpenFile(const char *fileName, const char *mode);
/* FALSE when the file cannot be opened for writing. */
int OpenSaveFile(const char *fileName, const char *mode, struct SaveFile *save);
/* Flushes and closes the file and puts it in place; FALSE (the old file
   kept where one was replaced) when written is FALSE or a write, the close
   or the replace failed. */
int CloseSaveFile(struct SaveFile *save, int written);
int GenOpen(const char *functionName, const char *fileName);
void GenRead(void *dataPtr, unsigned long size);
void GenSeek(long offset);
void GenClose(void);
void RerouteStdin(int argc, char *argv[]);


VORLA_END_C

#endif
