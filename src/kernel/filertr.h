/*
 * filertr.h: the "fileio" router: files opened under logical names, and
 * the run-time library's standard streams for the standard names.
 */
#ifndef VORLA_FILERTR_H
#define VORLA_FILERTR_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct fileRouterEntry {
  char *logicalName;
  FILE *stream;
  struct fileRouterEntry *next;
};

void InitializeFileRouter(void);
FILE *FindFptr(const char *logicalName);
int FindFile(const char *logicalName);
int OpenFile(const char *fileName, const char *accessMode, const char *logicalName);
int CloseFile(const char *logicalName);
int CloseAllFiles(void);

VORLA_END_C

#ifdef __cplusplus
/* The next byte of a file that only this thread reads, without taking the
   stream's lock for every character. */
inline int ReadFileByte(FILE *stream)
{
#if defined(_WIN32)
  return _getc_nolock(stream);
#else
  return getc_unlocked(stream);
#endif
}
#endif

#endif
