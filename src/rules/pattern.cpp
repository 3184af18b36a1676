/*
 * pattern.cpp: the words reserved for rule patterns. The rule constructs
 * and the object system reserve them at start-up; deftemplate names and
 * relation names of facts are checked against them.
 */
#include "pattern.h"

#include <string.h>

#include "memory.h"
#include "prntutil.h"
#include "router.h"

namespace {

struct reservedPatternSymbol *ListOfReservedPatternSymbols = NULL;

}  // namespace

extern "C" {

struct reservedPatternSymbol *AddReservedPatternSymbol(const char *theSymbol,
                                                       const char *reservedBy)
{
  struct reservedPatternSymbol *newSymbol = get_struct(reservedPatternSymbol);
  newSymbol->theSymbol = theSymbol;
  newSymbol->reservedBy = reservedBy;
  newSymbol->next = ListOfReservedPatternSymbols;
  ListOfReservedPatternSymbols = newSymbol;
  return newSymbol;
}

int ReservedPatternSymbol(const char *theSymbol, const char *checkedBy)
{
  for (struct reservedPatternSymbol *r = ListOfReservedPatternSymbols; r != NULL; r = r->next) {
    if (strcmp(r->theSymbol, theSymbol) != 0) continue;
    if ((r->reservedBy == NULL) || (checkedBy == NULL)) return TRUE;
    if (strcmp(r->reservedBy, checkedBy) == 0) return FALSE;
    return TRUE;
  }
  return FALSE;
}

void ReservedPatternSymbolErrorMsg(const char *theSymbol, const char *usedAs)
{
  PrintErrorID("PATTERN", 1, TRUE);
  PrintVORLA(WERROR, "The symbol ");
  PrintVORLA(WERROR, theSymbol);
  PrintVORLA(WERROR, " has special meaning\n");
  PrintVORLA(WERROR, "and may not be used as ");
  PrintVORLA(WERROR, usedAs);
  PrintVORLA(WERROR, ".\n");
}

}  // extern "C"
