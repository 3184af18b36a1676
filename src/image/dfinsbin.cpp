/*
 * dfinsbin.cpp: the least form of the definstances image. A load removes
 * every module with its definstances, so "initial-object" is made again
 * once the system classes are back; it is not counted as a construct an
 * image would lose.
 */
#include "dfinsbin.h"

#include "bsave.h"
#include "classfun.h"
#include "defins.h"

namespace {

int IsInitialObjectDefinstances(void *theDefinstances)
{
  DEFINSTANCES *d = (DEFINSTANCES *) theDefinstances;
  return (d->header.name == INITIAL_OBJECT_SYMBOL) && (d->header.ppForm == NULL);
}

}  // namespace

extern "C" {

void SetupDefinstancesBload(void)
{
  AddBsaveImplicitConstructs("definstances", IsInitialObjectDefinstances);
  AddAfterBloadFunction("definstances", CreateInitialObjectDefinstances, -100);
}

}  // extern "C"
