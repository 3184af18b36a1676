/*
 * globlbin.cpp: defglobals in a binary image. Data block: one module item
 * header per module, then per defglobal its construct header image and the
 * hashed-expression index of its initial value. Loaded defglobals start
 * without a value; the after-load hook resets them when reset-globals is on.
 */
#include "globlbin.h"

#include "constructbin.h"
#include "evaluatn.h"
#include "globldef.h"
#include "symbol.h"
#include "multifld.h"

namespace {

struct BinaryArray *GlobalArray = NULL;

struct DefglobalImage : ModuleConstructNoFields {
  using Construct = struct defglobal;
  using Module = struct defglobalModule;
  /* The storage block counts the defglobals before the modules. */
  static constexpr bool constructsFirst = true;
  static constexpr bool ownsExpression = false;
  static int ModuleIndex() { return DefglobalModuleIndex; }
  static struct expr *&Expression(struct defglobal *g) { return g->initial; }

  static void RefreshFields(const unsigned char *, struct defglobal *theGlobal)
  {
    theGlobal->watch = WatchGlobals ? 1 : 0;
    theGlobal->inScope = 0;
    theGlobal->busyCount = 0;
    theGlobal->current.type = RVOID;
    theGlobal->current.value = VORLAFalseSymbol;
    theGlobal->current.begin = 0;
    theGlobal->current.end = -1;
  }

  static void Checked(long count) { GlobalArray->checkedCount = count; }

  /* Values are let go before any record of the image is freed (a fuzzy
     value counts on its deftemplate), so a global is voided once released. */
  static void Release(struct defglobal *theGlobal)
  {
    if (theGlobal->current.type != RVOID) {
      ValueDeinstall(&theGlobal->current);
      if (theGlobal->current.type == MULTIFIELD) ReturnMultifield(theGlobal->current.value);
      theGlobal->current.type = RVOID;
      theGlobal->current.value = VORLAFalseSymbol;
    }
  }
};

using Image = ModuleConstructImage<DefglobalImage>;
static_assert(Image::recordSize == 16, "the defglobal record is 16 bytes");

void ReleaseGlobalValues(void)
{
  for (long i = 0; Image::Element(i) != NULL; i++) DefglobalImage::Release(Image::Element(i));
}

void *DefglobalElement(long index) { return Image::Element(index); }

long DefglobalIndex(void *value) { return ((struct defglobal *) value)->header.bsaveID; }

}  // namespace

extern "C" {

void DefglobalBinarySetup(void)
{
  AddAfterBloadFunction("defglobal", ResetDefglobals, 50);
  Image::Setup("defglobal");
  AddReleaseImageValuesFunction("defglobal", ReleaseGlobalValues, 0);
  GlobalArray = AddBinaryArray("defglobal", DefglobalElement);
  AddBinaryExpressionType(DEFGLOBAL_PTR, GlobalArray, DefglobalIndex, FALSE);
}

void *BloadDefglobalModuleReference(int moduleIndex) { return Image::ModuleReference(moduleIndex); }

}  // extern "C"
