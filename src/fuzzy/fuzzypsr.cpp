/*
 * fuzzypsr.cpp: parsing fuzzy values and building run-time set
 * descriptions.
 */
#include "fuzzypsr.h"

#include "router.h"

extern "C" {

struct fuzzy_value *getConstantFuzzyValue(struct expr *, int *error)
{
  PrintVORLA(WERROR, "Standard Function (PI, S or Z) has no Fuzzy Deftemplate (possible internal error");
  *error = TRUE;
  return NULL;
}

}  // extern "C"
