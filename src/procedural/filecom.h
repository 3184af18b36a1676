/*
 * filecom.h: the file commands with dribble and batch input.
 */
#ifndef VORLA_FILECOM_H
#define VORLA_FILECOM_H

#include "setup.h"

VORLA_BEGIN_C

void FileCommandDefinitions(void);
/* TRUE while at least one batch source is active. */
int BatchActive(void);
/* The next character of the current batch source; -1 at the end of every
   source when returnOnEOF is set, else a character from logicalName. */
int LLGetcBatch(const char *logicalName, int returnOnEOF);
int OpenBatch(const char *fileName, int placeAtEnd);
int BatchStar(const char *fileName);

VORLA_END_C

#endif
