/*
 * bincodec.h: the one field codec of the binary files (knowledge-base
 * images and binary instance files). Every field is written and read here,
 * little-endian and at its fixed width, never as a host record: a file
 * written on one machine reads the same on any other.
 *
 * Writing goes to a stdio stream. A value that does not fit its field is
 * never wrapped: the write is refused and the output is marked failed, as
 * is any stream error, so that the caller can give up on the whole file.
 *
 * Reading works on bytes already in memory: an input is a window over a
 * buffer with a position, and a read past its end answers zero and marks
 * the input failed, so that a short file can never be read beyond.
 */
#ifndef VORLA_BINCODEC_H
#define VORLA_BINCODEC_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

/* ---- output ---- */

/* Starts a file: clears the failure marks. */
void BinaryOutputBegin(void);
/* TRUE when a write failed or a value did not fit since BinaryOutputBegin. */
int BinaryOutputFailed(void);
/* TRUE when the failure was a value too large for its field; the text then
   names what did not fit. */
int BinaryOutputOverflowed(void);
const char *BinaryOutputOverflowText(void);
/* Marks the output failed because what (a short description) does not fit
   the file; the first such description is kept. */
void BinaryOutputOverflow(const char *what);

void BinaryPutByte(FILE *file, long value);
void BinaryPutInt16(FILE *file, long value);
void BinaryPutUInt16(FILE *file, long value);
void BinaryPutInt32(FILE *file, long long value);
void BinaryPutDouble(FILE *file, double value);
void BinaryPutBytes(FILE *file, const void *bytes, size_t length);
/* A text with its terminating zero byte. */
void BinaryPutText(FILE *file, const char *text);
/* A text in a field of width bytes: zero-padded, cut to width without a
   terminator when longer. */
void BinaryPutNameField(FILE *file, const char *text, size_t width);

/* ---- input ---- */

struct binaryInput {
  const unsigned char *data;
  size_t size;
  size_t position;
  int failed;
};

void BinaryInputOpen(struct binaryInput *input, const void *data, size_t size);
size_t BinaryInputRemaining(const struct binaryInput *input);
/* A window over the next length bytes of input, which moves past them;
   FALSE (and input failed) when fewer remain. */
int BinaryInputSub(struct binaryInput *input, size_t length, struct binaryInput *window);

int BinaryGetByte(struct binaryInput *input);
int BinaryGetInt16(struct binaryInput *input);
int BinaryGetUInt16(struct binaryInput *input);
long BinaryGetInt32(struct binaryInput *input);
double BinaryGetDouble(struct binaryInput *input);
/* The next length bytes in place, or NULL (input failed) when fewer remain. */
const unsigned char *BinaryGetBytes(struct binaryInput *input, size_t length);
/* Skips length bytes; FALSE when fewer remain. */
int BinarySkip(struct binaryInput *input, size_t length);

/* Decoding of fields inside a record already in memory. */
int BinaryDecodeByte(const unsigned char *at);
int BinaryDecodeInt16(const unsigned char *at);
int BinaryDecodeUInt16(const unsigned char *at);
long BinaryDecodeInt32(const unsigned char *at);
double BinaryDecodeDouble(const unsigned char *at);

VORLA_END_C

#endif
