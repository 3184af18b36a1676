/*
 * immthpsr.cpp: implicit methods of system functions. Each method's body
 * is a call of the system function without arguments; a dispatch hands it
 * the evaluated arguments. A bounded optional tail becomes a wildcard whose
 * query limits how many values it takes.
 */
#include "immthpsr.h"

#include <vector>

#include "classcom.h"
#include "classfun.h"
#include "constrnt.h"
#include "cstrnutl.h"
#include "expressn.h"
#include "extnfunc.h"
#include "genrcpsr.h"
#include "memory.h"
#include "prccode.h"
#include "symbol.h"

namespace {

// Places and installs one system method over the first count parameters.
void AddSystemMethod(DEFGENERIC *generic, struct expr *params, int count, int wildcard, struct expr *actions) {
  int position;
  // An equal method is already there, so this one is skipped; the parameters remain with the
  // caller either way.
  if (FindMethodByRestrictions(generic, params, count, wildcard, &position) != NULL) return;
  DEFMETHOD *meth =
      AddMethod(generic, NULL, position, 0, params, count, 0, wildcard, PackExpression(actions), NULL, TRUE);
  // AddMethod clears the flag, so it can only be set afterwards.
  meth->system = 1;
}

// The nodes are linked as a parameter list and also kept in the vector, which gives quick access
// to both the head and the tail.
void Append(std::vector<struct expr *> &nodes, RESTRICTION *rst) {
  struct expr *node = NewTempParameter(NULL, rst);
  if (!nodes.empty()) nodes.back()->nextArg = node;
  nodes.push_back(node);
}

// The bounded wildcard's query: (<= (length$ <wildcard>) <room>).
struct expr *WildcardLimitQuery(int position, int room) {
  struct expr *query = GenConstant(FUNCTION_CALL, FindFunction("<="));
  struct expr *length = GenConstant(FUNCTION_CALL, FindFunction("length$"));
  length->argList = GenProcWildcardReference(position);
  query->argList = length;
  // The limit is linked as the next argument of "<=", beside the length$ call and not inside it.
  length->nextArg = GenConstant(INTEGER, AddLong(room));
  return query;
}

}  // namespace

extern "C" {

void AddImplicitMethods(DEFGENERIC *generic) {
  struct FunctionDefinition *system = FindFunction(ValueToString(generic->header.name));
  if (system == NULL) return;
  struct expr *actions = GenConstant(FUNCTION_CALL, system);
  BuildImplicitMethods(generic, system->restrictions, actions);
  // The methods hold packed copies, so this pattern of the call is no longer needed.
  ReturnExpression(actions);
}

// The string holds the minimum, the maximum, a default letter and then one letter per argument.
// "24abcd" gives a fixed method for two arguments (b, c) and one with a third (d) plus a wildcard
// of type a limited to one value. Without a string, a single unrestricted wildcard accepts
// everything.
void BuildImplicitMethods(DEFGENERIC *generic, const char *restrictions, struct expr *actions) {
  std::vector<struct expr *> nodes;
  if (restrictions == NULL) {
    Append(nodes, NewTempRestriction());
    AddSystemMethod(generic, nodes.front(), 1, TRUE, actions);
    DeleteTempRestricts(nodes.front());
    return;
  }

  auto digit = [](char c, int none) { return (c >= '0' && c <= '9') ? c - '0' : none; };
  // A missing or non-digit minimum counts as 0, and such a maximum as -1, meaning no upper limit.
  int min = (restrictions[0] == '\0') ? 0 : digit(restrictions[0], 0);
  int max = ((restrictions[0] == '\0') || (restrictions[1] == '\0')) ? -1 : digit(restrictions[1], -1);
  int defaultLetter = 'u';
  const char *letters = "";
  if ((restrictions[0] != '\0') && (restrictions[1] != '\0') && (restrictions[2] != '\0')) {
    defaultLetter = restrictions[2];
    letters = restrictions + 3;
  }

  for (int i = 0; i < min; i++) {
    int letter = (*letters != '\0') ? *letters++ : defaultLetter;
    Append(nodes, RestrictionFromTypeLetter(letter));
  }
  int count = min;
  bool optionalUsed = false;
  while (*letters != '\0') {
    // The last letter describes the last possible argument, so it becomes the wildcard's type.
    // "23abcd" thus needs just one method: b, c and a wildcard of type d limited to one value.
    if ((letters[1] == '\0') && (max != -1) && (count + 1 == max)) {
      defaultLetter = *letters++;
      break;
    }
    Append(nodes, RestrictionFromTypeLetter(*letters++));
    count++;
    optionalUsed = true;
    // Each further optional argument gets a fixed method, except the last one below the maximum,
    // since the wildcard method added next also accepts an empty tail.
    if ((*letters != '\0') || (count == max)) AddSystemMethod(generic, nodes.front(), count, FALSE, actions);
  }

  bool wildcardAdded = false;
  if ((max == -1) || (count < max)) {
    RESTRICTION *rst = RestrictionFromTypeLetter(defaultLetter);
    if (max != -1) rst->query = WildcardLimitQuery(count + 1, max - count);
    Append(nodes, rst);
    AddSystemMethod(generic, nodes.front(), count + 1, TRUE, actions);
    wildcardAdded = true;
  }
  // Without optional letters, the wildcard method already starts at the minimum count and covers
  // it. Otherwise the bare minimum needs its own method.
  if (!(wildcardAdded && !optionalUsed)) {
    AddSystemMethod(generic, (min == 0) ? NULL : nodes.front(), min, FALSE, actions);
  }
  if (!nodes.empty()) DeleteTempRestricts(nodes.front());
}

RESTRICTION *RestrictionFromTypeLetter(int letter) {
  RESTRICTION *rst = NewTempRestriction();
  CONSTRAINT_RECORD *c = ArgumentTypeToConstraintRecord(letter);
  // When any type is allowed the restriction stays empty, which accepts every class.
  if (!c->anyAllowed) {
    std::vector<DEFCLASS *> classes;
    auto named = [&classes](const char *name) {
      DEFCLASS *cls = LookupDefclassByMdlOrScope(name);
      if (cls != NULL) classes.push_back(cls);
    };
    auto primitive = [&classes](int type) {
      if (PrimitiveClassMap[type] != NULL) classes.push_back(PrimitiveClassMap[type]);
    };
    // When a whole family is allowed, its common superclass is used instead of listing both
    // members.
    if (c->symbolsAllowed && c->stringsAllowed) {
      named("LEXEME");
    } else if (c->symbolsAllowed) {
      primitive(SYMBOL);
    } else if (c->stringsAllowed) {
      primitive(STRING);
    }
    if (c->floatsAllowed && c->integersAllowed) {
      named("NUMBER");
    } else if (c->integersAllowed) {
      primitive(INTEGER);
    } else if (c->floatsAllowed) {
      primitive(FLOAT);
    }
    if (c->instanceNamesAllowed && c->instanceAddressesAllowed) {
      named("INSTANCE");
    } else if (c->instanceNamesAllowed) {
      primitive(INSTANCE_NAME);
    } else if (c->instanceAddressesAllowed) {
      primitive(INSTANCE_ADDRESS);
    }
    if (c->externalAddressesAllowed && c->instanceAddressesAllowed && c->factAddressesAllowed) {
      named("ADDRESS");
    } else {
      if (c->externalAddressesAllowed) primitive(EXTERNAL_ADDRESS);
      if (c->factAddressesAllowed) primitive(FACT_ADDRESS);
    }
    if (c->multifieldsAllowed) primitive(MULTIFIELD);
    // Classes that could not be found were left out above. The rest are stored in reverse order of
    // collection, so NUMBER followed by the multifield class is stored with the multifield class
    // first.
    if (!classes.empty()) {
      rst->tcnt = (unsigned short) classes.size();
      rst->types = (void **) gm2(sizeof(void *) * classes.size());
      for (size_t i = 0; i < classes.size(); i++) rst->types[i] = classes[classes.size() - 1 - i];
    }
  }
  RemoveConstraint(c);
  return rst;
}

}  // extern "C"
