/*
 * bincodec.cpp: little-endian fields of the binary files. Integers are
 * written byte by byte from their value and doubles from their IEEE bits,
 * so the layout does not depend on the host's byte order or padding.
 */
#include "bincodec.h"

#include <string.h>

#include <bit>
#include <limits>

namespace {

// Converts between numbers and fixed-width little-endian bytes, writing to a file and reading from
// a block in memory. Errors are sticky on both sides, so callers can handle a run of fields and
// test once at the end. Writers share these flags, which BinaryOutputBegin resets before a new
// file; a reader keeps its failure in its own binaryInput. All reads go through BinaryGetBytes,
// the single place that tests bounds and moves the position, while the Decode functions work on
// bytes the caller already knows to be there.
int OutputFailed = FALSE;
int OutputOverflowed = FALSE;
const char *OverflowText = NULL;

void PutLittleEndian(FILE *file, uint64_t bits, size_t width)
{
  unsigned char bytes[8];
  // The lowest byte goes first: 0x1234 with width 2 becomes 34 12.
  for (size_t i = 0; i < width; i++) bytes[i] = (unsigned char) ((bits >> (8 * i)) & 0xFF);
  if (fwrite(bytes, 1, width, file) != width) OutputFailed = TRUE;
}

void PutRanged(FILE *file, long long value, long long low, long long high, size_t width)
{
  // A value out of range writes nothing, so the fields after it would sit too early; the file is
  // usable only if BinaryOutputFailed answers FALSE.
  if ((value < low) || (value > high)) {
    BinaryOutputOverflow("a value of the binary image");
    return;
  }
  // The cast keeps the two's complement bits, so -2 with width 2 is written as FE FF.
  PutLittleEndian(file, (uint64_t) value, width);
}

uint64_t DecodeLittleEndian(const unsigned char *at, size_t width)
{
  uint64_t bits = 0;
  for (size_t i = 0; i < width; i++) bits |= ((uint64_t) at[i]) << (8 * i);
  return bits;
}

}  // namespace

extern "C" {

void BinaryOutputBegin(void)
{
  OutputFailed = FALSE;
  OutputOverflowed = FALSE;
  OverflowText = NULL;
}

int BinaryOutputFailed(void) { return OutputFailed; }
int BinaryOutputOverflowed(void) { return OutputOverflowed; }
const char *BinaryOutputOverflowText(void) { return (OverflowText != NULL) ? OverflowText : ""; }

void BinaryOutputOverflow(const char *what)
{
  OutputFailed = TRUE;
  // Only the first overflow's text is kept, so the flag is tested before it is set. The pointer is
  // stored, not the characters, so the text must outlive the output.
  if (!OutputOverflowed) OverflowText = what;
  OutputOverflowed = TRUE;
}

void BinaryPutByte(FILE *file, long value) { PutRanged(file, value, 0, 255, 1); }

void BinaryPutInt16(FILE *file, long value) { PutRanged(file, value, INT16_MIN, INT16_MAX, 2); }

void BinaryPutUInt16(FILE *file, long value) { PutRanged(file, value, 0, UINT16_MAX, 2); }

void BinaryPutInt32(FILE *file, long long value) { PutRanged(file, value, INT32_MIN, INT32_MAX, 4); }

void BinaryPutDouble(FILE *file, double value)
{
  PutLittleEndian(file, std::bit_cast<uint64_t>(value), 8);
}

void BinaryPutBytes(FILE *file, const void *bytes, size_t length)
{
  if (length == 0) return;
  if (fwrite(bytes, 1, length, file) != length) OutputFailed = TRUE;
}

void BinaryPutText(FILE *file, const char *text) { BinaryPutBytes(file, text, strlen(text) + 1); }

void BinaryPutNameField(FILE *file, const char *text, size_t width)
{
  unsigned char field[64] = {0};
  // The field is at most 64 bytes wide whatever width asks for. Shorter text is padded with zeros
  // and longer text cut without a terminator: at width 4, "ab" gives a, b, 0, 0 and "abcde" gives
  // "abcd".
  if (width > sizeof(field)) width = sizeof(field);
  size_t length = strlen(text);
  memcpy(field, text, (length < width) ? length : width);
  BinaryPutBytes(file, field, width);
}

void BinaryInputOpen(struct binaryInput *input, const void *data, size_t size)
{
  input->data = (const unsigned char *) data;
  input->size = size;
  input->position = 0;
  input->failed = FALSE;
}

size_t BinaryInputRemaining(const struct binaryInput *input)
{
  return input->size - input->position;
}

const unsigned char *BinaryGetBytes(struct binaryInput *input, size_t length)
{
  // The position never passes size, so the subtraction cannot wrap, whereas position + length
  // could for a huge length. A failed read leaves the position where it was, and later reads fail
  // as well.
  if (input->failed || (length > input->size - input->position)) {
    input->failed = TRUE;
    return NULL;
  }
  const unsigned char *at = input->data + input->position;
  input->position += length;
  return at;
}

int BinaryInputSub(struct binaryInput *input, size_t length, struct binaryInput *window)
{
  const unsigned char *at = BinaryGetBytes(input, length);
  BinaryInputOpen(window, at, (at == NULL) ? 0 : length);
  // Set after BinaryInputOpen, which clears the flag. Without it, a window that could not be had
  // would look like a valid empty one.
  window->failed = (at == NULL);
  return at != NULL;
}

int BinarySkip(struct binaryInput *input, size_t length)
{
  return BinaryGetBytes(input, length) != NULL;
}

int BinaryGetByte(struct binaryInput *input)
{
  const unsigned char *at = BinaryGetBytes(input, 1);
  // The 0 given on failure looks like a stored 0, here and in the getters below, so input->failed
  // has to be tested before the value is relied on.
  return (at == NULL) ? 0 : BinaryDecodeByte(at);
}

int BinaryGetInt16(struct binaryInput *input)
{
  const unsigned char *at = BinaryGetBytes(input, 2);
  return (at == NULL) ? 0 : BinaryDecodeInt16(at);
}

int BinaryGetUInt16(struct binaryInput *input)
{
  const unsigned char *at = BinaryGetBytes(input, 2);
  return (at == NULL) ? 0 : BinaryDecodeUInt16(at);
}

long BinaryGetInt32(struct binaryInput *input)
{
  const unsigned char *at = BinaryGetBytes(input, 4);
  return (at == NULL) ? 0 : BinaryDecodeInt32(at);
}

double BinaryGetDouble(struct binaryInput *input)
{
  const unsigned char *at = BinaryGetBytes(input, 8);
  return (at == NULL) ? 0.0 : BinaryDecodeDouble(at);
}

int BinaryDecodeByte(const unsigned char *at) { return at[0]; }

int BinaryDecodeInt16(const unsigned char *at)
{
  // Passing through int16_t restores the sign: FE FF decodes to 65534 and becomes -2, while
  // BinaryDecodeUInt16 leaves it at 65534.
  return (int) (int16_t) (uint16_t) DecodeLittleEndian(at, 2);
}

int BinaryDecodeUInt16(const unsigned char *at) { return (int) DecodeLittleEndian(at, 2); }

long BinaryDecodeInt32(const unsigned char *at)
{
  // Narrowing to 32 bits first makes the sign come out right where long has 64 bits.
  return (long) (int32_t) (uint32_t) DecodeLittleEndian(at, 4);
}

double BinaryDecodeDouble(const unsigned char *at)
{
  return std::bit_cast<double>(DecodeLittleEndian(at, 8));
}

}  // extern "C"
