/*
 * dffctbin.cpp: deffacts in a binary image. Data block: one module item
 * header per module, then per deffacts its construct header image and the
 * index of its assert list, an expression of its own written by this item
 * into the expression section.
 */
#include "dffctbin.h"

#include "constructbin.h"
#include "dffctdef.h"

namespace {

struct DeffactsImage : ModuleConstructNoFields {
  using Construct = struct deffacts;
  using Module = struct deffactsModule;
  /* The storage block counts the deffacts before the modules. */
  static constexpr bool constructsFirst = true;
  static int ModuleIndex() { return DeffactsModuleIndex; }
  static struct expr *&Expression(struct deffacts *d) { return d->assertCall; }
};

using Image = ModuleConstructImage<DeffactsImage>;
static_assert(Image::recordSize == 16, "the deffacts record is 16 bytes");

}  // namespace

extern "C" {

void DeffactsBinarySetup(void) { Image::Setup("deffacts"); }

void *BloadDeffactsModuleReference(int moduleIndex) { return Image::ModuleReference(moduleIndex); }

}  // extern "C"
