/*
 * pprint.cpp: the pretty-print buffer. One growable text collects the echo
 * of every token the scanner reads while buffering is on, plus the line
 * breaks and indentation the construct parsers insert. The two backup
 * positions let a parser take back the last one or two pieces (a pushed-back
 * token, a blank before a closing parenthesis).
 *
 * The text has no length limit: a construct whose pretty-print form is
 * longer than any fixed bound is still stored whole, so that saving it and
 * loading it back gives the same construct.
 */
#include "pprint.h"

#include <string.h>

#include "memory.h"
#include "utility.h"

namespace {

constexpr size_t PPBufferGrowth = 512;
/* The line-break text of PPCRAndIndent is built on the stack up to this
   size; deeper indentation takes a pool block. */
constexpr size_t IndentBufferSize = 120;

int PPBufferStatus = FALSE;
int IndentationDepth = 0;
char *PrettyPrintBuffer = NULL;
size_t PPBufferPos = 0;
size_t PPBufferMax = 0;
size_t PPBackupOnce = 0;
size_t PPBackupTwice = 0;

}  // namespace

extern "C" {

void FlushPPBuffer(void)
{
  if (PrettyPrintBuffer == NULL) return;
  PPBackupOnce = 0;
  PPBackupTwice = 0;
  PPBufferPos = 0;
  PrettyPrintBuffer[0] = '\0';
}

void DestroyPPBuffer(void)
{
  PPBackupOnce = 0;
  PPBackupTwice = 0;
  PPBufferPos = 0;
  if (PrettyPrintBuffer != NULL) rm(PrettyPrintBuffer, PPBufferMax);
  PrettyPrintBuffer = NULL;
  PPBufferMax = 0;
}

void SavePPBuffer(const char *str)
{
  if ((PPBufferStatus == FALSE) || (str == NULL)) return;

  size_t increment = strlen(str);

  /* Grow in steps of 512 so that a construct read token by token does not
     reallocate per token, and by half the size once the text is large, so
     that a very long construct is not copied over and over; AppendToString
     grows further for a longer text. */
  if ((increment + PPBufferPos + 1) >= PPBufferMax) {
    size_t growth = PPBufferMax / 2;
    if (growth < PPBufferGrowth) growth = PPBufferGrowth;
    char *grown = (char *) genrealloc(PrettyPrintBuffer, PPBufferMax, PPBufferMax + growth);
    if (grown == NULL) return;
    if (PrettyPrintBuffer == NULL) grown[0] = '\0';
    PrettyPrintBuffer = grown;
    PPBufferMax += growth;
  }

  /* When growing fails the buffer keeps its text and the piece is lost;
     the backup positions stay as they were. */
  size_t before = PPBufferPos;
  char *appended = AppendToString(str, PrettyPrintBuffer, &PPBufferPos, &PPBufferMax);
  if (appended == NULL) return;
  PrettyPrintBuffer = appended;
  PPBackupTwice = PPBackupOnce;
  PPBackupOnce = before;
}

void PPBackup(void)
{
  if ((PPBufferStatus == FALSE) || (PrettyPrintBuffer == NULL)) return;

  PPBufferPos = PPBackupOnce;
  PPBackupOnce = PPBackupTwice;
  PrettyPrintBuffer[PPBufferPos] = '\0';
}

char *CopyPPBuffer(void)
{
  if (PrettyPrintBuffer == NULL) return NULL;

  size_t length = PPBufferPos + 1;
  char *copy = (char *) gm2(length);
  memcpy(copy, PrettyPrintBuffer, length);
  return copy;
}

char *GetPPBuffer(void)
{
  return PrettyPrintBuffer;
}

void PPCRAndIndent(void)
{
  size_t spaces = (IndentationDepth > 0) ? (size_t) IndentationDepth : 0;
  size_t needed = spaces + 2;
  char local[IndentBufferSize];
  char *buffer = (needed <= IndentBufferSize) ? local : (char *) gm2(needed);

  buffer[0] = '\n';
  memset(buffer + 1, ' ', spaces);
  buffer[spaces + 1] = '\0';
  SavePPBuffer(buffer);

  if (buffer != local) rm(buffer, needed);
}

void IncrementIndentDepth(int value)
{
  IndentationDepth += value;
}

void DecrementIndentDepth(int value)
{
  IndentationDepth -= value;
}

void SetIndentDepth(int value)
{
  IndentationDepth = value;
}

int GetIndentDepth(void)
{
  return IndentationDepth;
}

void SetPPBufferStatus(int value)
{
  PPBufferStatus = value;
}

int GetPPBufferStatus(void)
{
  return PPBufferStatus;
}

}  // extern "C"
