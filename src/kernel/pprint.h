/*
 * pprint.h: the pretty-print buffer. While a construct is parsed, the
 * scanner echoes every token into this one growable text and the parsers
 * add line breaks and indentation; the result becomes the construct's
 * pretty-print form.
 */
#ifndef VORLA_PPRINT_H
#define VORLA_PPRINT_H

#include "setup.h"

VORLA_BEGIN_C

void FlushPPBuffer(void);
void DestroyPPBuffer(void);
void SavePPBuffer(const char *str);
void PPBackup(void);
char *CopyPPBuffer(void);
char *GetPPBuffer(void);
void PPCRAndIndent(void);
void IncrementIndentDepth(int value);
void DecrementIndentDepth(int value);
void SetIndentDepth(int value);
int GetIndentDepth(void);
void SetPPBufferStatus(int value);
int GetPPBufferStatus(void);

VORLA_END_C

#endif
