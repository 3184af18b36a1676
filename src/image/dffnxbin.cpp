/*
 * dffnxbin.cpp: deffunctions in a binary image. Data block: one module
 * item header per module, then per deffunction its construct header image,
 * its parameter and local variable counts and the index of its body, an
 * expression of its own written by this item into the expression section.
 */
#include "dffnxbin.h"

#include "constructbin.h"
#include "dffnxfun.h"

namespace {

struct BinaryArray *DeffunctionItems = NULL;

struct DeffunctionImage {
  using Construct = DEFFUNCTION;
  using Module = DEFFUNCTION_MODULE;
  static constexpr bool constructsFirst = false;
  static constexpr bool ownsExpression = true;

  /* The record's own fields, after the construct header. */
  static constexpr BinaryField minimum = BinaryFieldAfter(BSAVE_CONSTRUCT_HEADER_FIELD, BINARY_INT16_WIDTH);
  static constexpr BinaryField maximum = BinaryFieldAfter(minimum, BINARY_INT16_WIDTH);
  static constexpr BinaryField locals = BinaryFieldAfter(maximum, BINARY_INT16_WIDTH);
  /* Written as 0, never read. */
  static constexpr BinaryField reserved = BinaryFieldAfter(locals, BINARY_INT32_WIDTH);
  static constexpr BinaryField lastField = reserved;

  static int ModuleIndex() { return DeffunctionModuleIndex; }
  static struct expr *&Expression(DEFFUNCTION *d) { return d->code; }

  static void PutFields(FILE *file, DEFFUNCTION *d)
  {
    BinaryPutInt16(file, d->minNumberOfParameters);
    BinaryPutInt16(file, d->maxNumberOfParameters);
    BinaryPutInt16(file, d->numberOfLocalVars);
    BinaryPutInt32(file, 0);
  }

  static int CheckFields(const unsigned char *record)
  {
    int least = BinaryDecodeInt16(record, minimum), most = BinaryDecodeInt16(record, maximum);
    return (least >= 0) && ((most == -1) || (most == least)) && (BinaryDecodeInt16(record, locals) >= 0);
  }

  static void RefreshFields(const unsigned char *record, DEFFUNCTION *d)
  {
    d->busy = 0;
    d->executing = 0;
    d->trace = WatchDeffunctions ? 1 : 0;
    d->minNumberOfParameters = (short) BinaryDecodeInt16(record, minimum);
    d->maxNumberOfParameters = (short) BinaryDecodeInt16(record, maximum);
    d->numberOfLocalVars = (short) BinaryDecodeInt16(record, locals);
  }

  static void Checked(long count) { DeffunctionItems->checkedCount = count; }
  static void Release(DEFFUNCTION *) {}
};

using Image = ModuleConstructImage<DeffunctionImage>;
static_assert(Image::recordSize == 26, "the deffunction record is 26 bytes");

void *DeffunctionElement(long index) { return Image::Element(index); }

long DeffunctionIndex(void *value) { return ((DEFFUNCTION *) value)->header.bsaveID; }

}  // namespace

extern "C" {

void SetupDeffunctionsBload(void)
{
  Image::Setup("deffunctions");
  DeffunctionItems = AddBinaryArray("deffunctions", DeffunctionElement);
  AddBinaryExpressionType(DEFFUNCTION_CALL, DeffunctionItems, DeffunctionIndex, FALSE);
}

void *BloadDeffunctionModuleReference(int moduleIndex) { return Image::ModuleReference(moduleIndex); }

}  // extern "C"
