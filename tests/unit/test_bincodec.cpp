// The field codec of the binary files: each field's bytes, little-endian at
// its width whatever the host; values that do not fit are refused, never
// wrapped; reads past the end of an input answer zero and mark it failed.
#include <gtest/gtest.h>

#include <stdio.h>

#include <limits>
#include <vector>

#include "bincodec.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the writer into a memory stream and answers the bytes written.
template <typename Writer>
Bytes Written(Writer writer)
{
  // The stream allocates the buffer and sets both variables, which are reliable only after a flush
  // or close; so the file is closed before the bytes are copied. The buffer then belongs to the
  // caller and is freed here. A writer that wrote nothing gives an empty vector.
  char *buffer = NULL;
  size_t size = 0;
  FILE *file = open_memstream(&buffer, &size);
  writer(file);
  fclose(file);
  Bytes bytes(buffer, buffer + size);
  free(buffer);
  return bytes;
}

// The expected bytes are spelled out and not computed, so an error shared by writer and reader
// would still show: -2 is 0xFFFE in 16 bits and gives FE FF. The last row has no terminator, so a
// reader of a name field must stop at its width.
TEST(BinaryCodec, FieldsAreLittleEndianAtTheirWidth)
{
  struct Case {
    const char *what;
    void (*write)(FILE *);
    Bytes bytes;
  };
  const Case cases[] = {
      {"byte", [](FILE *f) { BinaryPutByte(f, 0xAB); }, {0xAB}},
      {"int16 -2", [](FILE *f) { BinaryPutInt16(f, -2); }, {0xFE, 0xFF}},
      {"uint16 0x1234", [](FILE *f) { BinaryPutUInt16(f, 0x1234); }, {0x34, 0x12}},
      {"int32 -1", [](FILE *f) { BinaryPutInt32(f, -1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"int32 0x01020304", [](FILE *f) { BinaryPutInt32(f, 0x01020304); }, {4, 3, 2, 1}},
      {"int32 minimum", [](FILE *f) { BinaryPutInt32(f, INT32_MIN); }, {0, 0, 0, 0x80}},
      {"double 1.0", [](FILE *f) { BinaryPutDouble(f, 1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"double -2.5", [](FILE *f) { BinaryPutDouble(f, -2.5); }, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
      {"text", [](FILE *f) { BinaryPutText(f, "ab"); }, {'a', 'b', 0}},
      {"name field, padded", [](FILE *f) { BinaryPutNameField(f, "ab", 4); }, {'a', 'b', 0, 0}},
      {"name field, cut without terminator", [](FILE *f) { BinaryPutNameField(f, "abcdef", 4); },
       {'a', 'b', 'c', 'd'}},
  };
  for (const Case &c : cases) {
    BinaryOutputBegin();
    Bytes bytes = Written(c.write);
    EXPECT_EQ(bytes, c.bytes) << c.what;
    EXPECT_FALSE(BinaryOutputFailed()) << c.what;

    struct binaryInput input;
    BinaryInputOpen(&input, bytes.data(), bytes.size());
    EXPECT_EQ(BinaryInputRemaining(&input), c.bytes.size());
  }
}

// The rows lie just outside the range of their field, such as 256 for a byte. The failure state
// belongs to the codec and not to the stream, so BinaryOutputBegin has to come before each
// attempt, and once more at the end to clear what the test left.
TEST(BinaryCodec, ValuesThatDoNotFitAreRefused)
{
  struct Case {
    const char *what;
    void (*write)(FILE *);
  };
  const Case cases[] = {
      {"byte 256", [](FILE *f) { BinaryPutByte(f, 256); }},
      {"byte -1", [](FILE *f) { BinaryPutByte(f, -1); }},
      {"int16 32768", [](FILE *f) { BinaryPutInt16(f, 32768); }},
      {"uint16 65536", [](FILE *f) { BinaryPutUInt16(f, 65536); }},
      {"int32 2^31", [](FILE *f) { BinaryPutInt32(f, 2147483648LL); }},
      {"int32 -2^31-1", [](FILE *f) { BinaryPutInt32(f, -2147483649LL); }},
  };
  for (const Case &c : cases) {
    BinaryOutputBegin();
    EXPECT_TRUE(Written(c.write).empty()) << c.what << ": nothing is written";
    EXPECT_TRUE(BinaryOutputFailed()) << c.what;
    EXPECT_TRUE(BinaryOutputOverflowed()) << c.what;
  }
  // The first description is the one kept.
  BinaryOutputBegin();
  BinaryOutputOverflow("first");
  BinaryOutputOverflow("second");
  EXPECT_STREQ(BinaryOutputOverflowText(), "first");
  BinaryOutputBegin();
  EXPECT_FALSE(BinaryOutputFailed());
}

TEST(BinaryCodec, ReadsBackWhatWasWrittenAndStopAtTheEnd)
{
  BinaryOutputBegin();
  Bytes bytes = Written([](FILE *f) {
    BinaryPutInt32(f, -123456);
    BinaryPutInt16(f, -7);
    BinaryPutUInt16(f, 65535);
    BinaryPutByte(f, 200);
    BinaryPutDouble(f, 0.1);
  });
  struct binaryInput input;
  BinaryInputOpen(&input, bytes.data(), bytes.size());
  EXPECT_EQ(BinaryGetInt32(&input), -123456);
  EXPECT_EQ(BinaryGetInt16(&input), -7);
  EXPECT_EQ(BinaryGetUInt16(&input), 65535);
  EXPECT_EQ(BinaryGetByte(&input), 200);
  EXPECT_EQ(BinaryGetDouble(&input), 0.1);
  EXPECT_FALSE(input.failed);
  EXPECT_EQ(BinaryInputRemaining(&input), 0u);

  // Past the end: zero, and the input stays failed.
  EXPECT_EQ(BinaryGetInt32(&input), 0);
  EXPECT_TRUE(input.failed);
  // Three bytes are too few for a four-byte field. Two of them would satisfy later one-byte reads,
  // but the failed mark stands until the input is opened again.
  BinaryInputOpen(&input, bytes.data(), 3);
  EXPECT_EQ(BinaryGetInt32(&input), 0) << "a field cut short is not read in part";
  EXPECT_TRUE(input.failed);
  EXPECT_EQ(BinaryGetByte(&input), 0) << "nothing more is read once failed";

  // A window is bounded by its own length.
  BinaryInputOpen(&input, bytes.data(), bytes.size());
  struct binaryInput window;
  // Taking the window also moves the outer input past it. Of the 17 bytes written, 13 are left
  // afterwards, so the request for 17 further down is refused and marks the outer input, while the
  // overrun inside the window had marked the window alone.
  ASSERT_TRUE(BinaryInputSub(&input, 4, &window));
  EXPECT_EQ(BinaryGetInt32(&window), -123456);
  EXPECT_EQ(BinaryGetByte(&window), 0);
  EXPECT_TRUE(window.failed);
  EXPECT_FALSE(input.failed);
  EXPECT_FALSE(BinaryInputSub(&input, bytes.size(), &window));
  EXPECT_TRUE(input.failed);
}

}  // namespace
