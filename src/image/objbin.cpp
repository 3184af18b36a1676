/*
 * objbin.cpp: the least form of the class image. A load removes every
 * module with its classes, so the system classes and their handlers are
 * made again once the image is in; they are not counted as constructs an
 * image would lose.
 */
#include "objbin.h"

#include "bsave.h"
#include "classfun.h"
#include "msgfun.h"
#include "object.h"

namespace {

int IsSystemClass(void *theClass) { return ((DEFCLASS *) theClass)->system; }

void RemakeSystemClasses(void)
{
  CreateSystemClasses();
  MakeUserSystemHandlers();
}

}  // namespace

extern "C" {

void SetupObjectsBload(void)
{
  AddBsaveImplicitConstructs("defclass", IsSystemClass);
  /* Before the defglobals' reset, whose initial values may need them. */
  AddAfterBloadFunction("defclass", RemakeSystemClasses, 100);
}

}  // extern "C"
