/*
 * dfinsbin.cpp: definstances in a binary image. Data block: one module
 * item header per module, then per definstances (the initial-object one
 * among them) its construct header image and the index of its call list,
 * an expression of its own written by this item.
 */
#include "dfinsbin.h"

#include "constructbin.h"
#include "defins.h"

namespace {

struct DefinstancesImage : ModuleConstructNoFields {
  using Construct = DEFINSTANCES;
  using Module = DEFINSTANCES_MODULE;
  static constexpr bool constructsFirst = false;
  static int ModuleIndex() { return DefinstancesModuleIndex; }
  static struct expr *&Expression(DEFINSTANCES *d) { return d->mkinstance; }
  static void RefreshFields(const unsigned char *, DEFINSTANCES *d) { d->busy = 0; }
};

using Image = ModuleConstructImage<DefinstancesImage>;
static_assert(Image::recordSize == 16, "the definstances record is 16 bytes");

}  // namespace

extern "C" {

void SetupDefinstancesBload(void) { Image::Setup("definstances"); }

void *BloadDefinstancesModuleRef(int moduleIndex) { return Image::ModuleReference(moduleIndex); }

}  // extern "C"
