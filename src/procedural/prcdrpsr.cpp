/*
 * prcdrpsr.cpp: the parse-time list of the variable names that bind
 * assigns in the body being parsed, each with the constraint record that
 * those assignments gather. The 1-based position of a name in the list is
 * the local-variable slot of the body.
 */
#include "prcdrpsr.h"

#include "constrnt.h"
#include "symbol.h"

namespace {

struct ParsedBindName {
  struct symbolHashNode *name;
  struct constraintRecord *constraints;
  ParsedBindName *next;
};

ParsedBindName *ListOfParsedBindNames = nullptr;

}  // namespace

extern "C" {

void ClearParsedBindNames(void) {
  while (ListOfParsedBindNames != nullptr) {
    ParsedBindName *next = ListOfParsedBindNames->next;
    if (ListOfParsedBindNames->constraints != NULL) RemoveConstraint(ListOfParsedBindNames->constraints);
    delete ListOfParsedBindNames;
    ListOfParsedBindNames = next;
  }
}

long CountParsedBindNames(void) {
  long count = 0;
  for (ParsedBindName *entry = ListOfParsedBindNames; entry != nullptr; entry = entry->next) count++;
  return count;
}

long SearchParsedBindNames(struct symbolHashNode *name) {
  long position = 1;
  for (ParsedBindName *entry = ListOfParsedBindNames; entry != nullptr; entry = entry->next, position++) {
    if (entry->name == name) return position;
  }
  return 0;
}

void RemoveParsedBindName(struct symbolHashNode *name) {
  ParsedBindName **link = &ListOfParsedBindNames;
  while (*link != nullptr) {
    if ((*link)->name == name) {
      ParsedBindName *gone = *link;
      *link = gone->next;
      if (gone->constraints != NULL) RemoveConstraint(gone->constraints);
      delete gone;
      return;
    }
    link = &(*link)->next;
  }
}

struct constraintRecord *FindBindConstraints(struct symbolHashNode *name) {
  for (ParsedBindName *entry = ListOfParsedBindNames; entry != nullptr; entry = entry->next) {
    if (entry->name == name) return entry->constraints;
  }
  return NULL;
}

}  // extern "C"
