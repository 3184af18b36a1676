/*
 * filecom.h: the file commands (batch, batch*, dribble-on, dribble-off,
 * load, load*, save, and the registration of bsave and bload), the stack of
 * batch sources the command loop reads from, and the dribble transcript.
 */
#ifndef VORLA_FILECOM_H
#define VORLA_FILECOM_H

#include "setup.h"

VORLA_BEGIN_C

/* One pending batch source: a file, or a string source under a logical
   name whose text the batch owns (a block of length + 1). */
struct batchEntry {
  int batchType;
  void *inputSource;
  char *theString;
  struct batchEntry *next;
};

#define FILE_BATCH 0
#define STRING_BATCH 1

void FileCommandDefinitions(void);

/* Language functions. */
int BatchCommand(void);
int BatchStarCommand(void);
int DribbleOnCommand(void);
int DribbleOffCommand(void);
int SaveCommand(void);
int LoadCommand(void);
int LoadStarCommand(void);

/* TRUE while at least one batch source is active. */
int BatchActive(void);
/* The next character of the current batch source; -1 at the end of every
   source when returnOnEOF is set, else a character from logicalName. */
int LLGetcBatch(const char *logicalName, int returnOnEOF);
int OpenBatch(const char *fileName, int placeAtEnd);
int Batch(const char *fileName);
/* The batch takes ownership of theString (a block of length + 1 from the
   memory pools) also when it refuses the source: the text is then released. */
int OpenStringBatch(const char *logicalName, char *theString, int placeAtEnd);
int RemoveBatch(void);
int CloseAllBatchSources(void);
int BatchStar(const char *fileName);

int DribbleOn(const char *fileName);
int DribbleOff(void);
int DribbleActive(void);
void SetDribbleStatusFunction(int (*theFunction)(int));

VORLA_END_C

#endif
