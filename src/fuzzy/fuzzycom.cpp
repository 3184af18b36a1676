/*
 * fuzzycom.cpp: the fuzzy extension's language functions.
 */
#include "fuzzycom.h"

#include "extnfunc.h"
#include "fuzzymod.h"

extern "C" {

void DeffuzzyCommands(void)
{
  DefineFunction2("add-fuzzy-modifier", 'v', PTIF AddFuzzyModifierFunction, "AddFuzzyModifierFunction", "22*ww");
  DefineFunction2("remove-fuzzy-modifier", 'v', PTIF RemoveFuzzyModifierFunction, "RemoveFuzzyModifierFunction", "11*w");
}

}  // extern "C"
