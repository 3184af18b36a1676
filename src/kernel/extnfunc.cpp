/*
 * extnfunc.cpp: the registry of language functions.
 *
 * Owns the list of FunctionDefinition records (newest first) and its
 * 51-bucket name index, the validation of return letters and argument
 * restriction strings at registration, the per-function flags (special
 * parser, overloadable, sequence expansion), and the reading of a
 * restriction string position by position.
 */
#include "extnfunc.h"

#include <string>
#include <unordered_map>

#include <ctype.h>
#include <string.h>

#include "memory.h"
#include "router.h"
#include "symbol.h"

namespace {

struct FunctionDefinition *ListOfFunctions = NULL;
struct FunctionHash **FunctionHashtable = NULL;

/* The return letters evaluation knows how to convert. */
constexpr const char kReturnLetters[] = "abcdfFijklmnosuvwx";

bool IsReturnLetter(int letter)
{
  return (letter != '\0') && (strchr(kReturnLetters, letter) != NULL);
}

bool IsCountCharacter(char c)
{
  return isdigit((unsigned char) c) || (c == '*');
}

/* A restriction string is kept only when its first two characters are the
   count bounds; anything else would be read as garbage bounds, so the
   function goes unchecked instead. */
const char *ValidRestrictions(const char *restrictions)
{
  if (restrictions == NULL) {
    return NULL;
  }
  if ((restrictions[0] == '\0') || (restrictions[1] == '\0')) {
    return NULL;
  }
  if (!IsCountCharacter(restrictions[0]) || !IsCountCharacter(restrictions[1])) {
    return NULL;
  }
  return restrictions;
}

void InitializeFunctionHashTable(void)
{
  FunctionHashtable =
      (struct FunctionHash **) gm2(sizeof(struct FunctionHash *) * SIZE_FUNCTION_HASH);
  for (int i = 0; i < SIZE_FUNCTION_HASH; i++) {
    FunctionHashtable[i] = NULL;
  }
}

size_t FunctionBucket(const char *name)
{
  return HashSymbol(name, SIZE_FUNCTION_HASH);
}

void AddHashFunction(struct FunctionDefinition *function)
{
  if (FunctionHashtable == NULL) {
    InitializeFunctionHashTable();
  }
  struct FunctionHash *entry = get_struct(FunctionHash);
  size_t bucket = FunctionBucket(ValueToString(function->callName));
  entry->fdPtr = function;
  entry->next = FunctionHashtable[bucket];
  FunctionHashtable[bucket] = entry;
}

void ClearFunctionHashTable(void)
{
  if (FunctionHashtable == NULL) {
    return;
  }
  for (int i = 0; i < SIZE_FUNCTION_HASH; i++) {
    struct FunctionHash *entry = FunctionHashtable[i];
    while (entry != NULL) {
      struct FunctionHash *next = entry->next;
      rtn_struct(FunctionHash, entry);
      entry = next;
    }
    FunctionHashtable[i] = NULL;
  }
}

} // namespace

int DefineFunction(const char *name, int returnType, VORLA_FUNCTION_PTR pointer,
                   const char *routineName)
{
  return DefineFunction2(name, returnType, pointer, routineName, NULL);
}

int DefineFunction2(const char *name, int returnType, VORLA_FUNCTION_PTR pointer,
                    const char *routineName, const char *restrictions)
{
  if ((name == NULL) || (name[0] == '\0') || !IsReturnLetter(returnType)) {
    return FALSE;
  }

  struct FunctionDefinition *function = get_struct(FunctionDefinition);
  function->callName = AddSymbol(name);
  IncrementSymbolCount(function->callName);
  function->cName = routineName;
  function->returnType = (char) returnType;
  function->functionPointer = pointer;
  function->parser = NULL;
  function->restrictions = ValidRestrictions(restrictions);
  function->overloadable = TRUE;
  function->sequenceUse = TRUE;
  function->bsaveIndex = 0;
  function->next = ListOfFunctions;
  ListOfFunctions = function;
  AddHashFunction(function);
  return TRUE;
}

int AddFunctionParser(const char *name, VORLA_FUNCTION_PARSER parser)
{
  struct FunctionDefinition *function = FindFunction(name);
  if (function == NULL) {
    PrintVORLA(WERROR, "Function parsers can only be added for existing functions.\n");
    return FALSE;
  }
  function->parser = parser;
  function->restrictions = NULL;
  function->overloadable = FALSE;
  return TRUE;
}

int RemoveFunctionParser(const char *name)
{
  struct FunctionDefinition *function = FindFunction(name);
  if (function == NULL) {
    PrintVORLA(WERROR, "Function parsers can only be removed from existing functions.\n");
    return FALSE;
  }
  function->parser = NULL;
  return TRUE;
}

int FuncSeqOvlFlags(const char *name, int sequenceUse, int overloadable)
{
  struct FunctionDefinition *function = FindFunction(name);
  if (function == NULL) {
    PrintVORLA(WERROR, "Only existing functions can be marked as using sequence expansion "
                       "arguments/overloadable or not.\n");
    return FALSE;
  }
  function->sequenceUse = (short) (sequenceUse ? TRUE : FALSE);
  function->overloadable = (short) (overloadable ? TRUE : FALSE);
  return TRUE;
}

struct FunctionDefinition *FindFunction(const char *name)
{
  if ((name == NULL) || (FunctionHashtable == NULL)) {
    return NULL;
  }
  SYMBOL_HN *symbol = FindSymbol(name);
  if (symbol == NULL) {
    return NULL;
  }
  for (struct FunctionHash *entry = FunctionHashtable[FunctionBucket(name)]; entry != NULL;
       entry = entry->next) {
    if (entry->fdPtr->callName == symbol) {
      return entry->fdPtr;
    }
  }
  return NULL;
}

struct FunctionDefinition *GetFunctionList(void)
{
  return ListOfFunctions;
}

void InstallFunctionList(struct FunctionDefinition *list)
{
  /* A list read from an image or compiled into the program carries no
     special parsers and no flags: each function takes those of the
     registered function of the same name, so that commands typed later
     parse as before. */
  if (ListOfFunctions != list) {
    std::unordered_map<std::string, struct FunctionDefinition *> byName;
    for (struct FunctionDefinition *old = ListOfFunctions; old != NULL; old = old->next) {
      byName.emplace(ValueToString(old->callName), old);
    }
    for (struct FunctionDefinition *function = list; function != NULL; function = function->next) {
      auto found = byName.find(ValueToString(function->callName));
      if (found == byName.end()) continue;
      struct FunctionDefinition *registered = found->second;
      if (function->parser == NULL) function->parser = registered->parser;
      if (function->overloadable == 0) function->overloadable = registered->overloadable;
      if (function->sequenceUse == 0) function->sequenceUse = registered->sequenceUse;
    }
  }
  // The registered functions stay allocated and reachable when an image
  // installs its own list: expressions made before may still call them.
  static struct FunctionDefinition *startupList = NULL;
  if ((startupList == NULL) && (ListOfFunctions != list)) startupList = ListOfFunctions;
  if (FunctionHashtable == NULL) {
    InitializeFunctionHashTable();
  } else {
    ClearFunctionHashTable();
  }
  ListOfFunctions = list;

  /* Each record goes to the end of its bucket, so that of two records with
     the same name the one nearer the head of the list (the newer) is found. */
  struct FunctionHash *tails[SIZE_FUNCTION_HASH] = {};
  for (struct FunctionDefinition *function = list; function != NULL; function = function->next) {
    struct FunctionHash *entry = get_struct(FunctionHash);
    size_t bucket = FunctionBucket(ValueToString(function->callName));
    entry->fdPtr = function;
    entry->next = NULL;
    if (tails[bucket] == NULL) {
      FunctionHashtable[bucket] = entry;
    } else {
      tails[bucket]->next = entry;
    }
    tails[bucket] = entry;
  }
}

/* The letter that applies to an argument position (from 1). Position 2 of
   the string holds the default letter; a "*" there, or at the argument's
   own position, stands for that default, and a "*" default for u. */
int GetNthRestriction(struct FunctionDefinition *function, long position)
{
  if ((function == NULL) || (function->restrictions == NULL)) {
    return 'u';
  }
  const char *restrictions = function->restrictions;
  size_t length = strlen(restrictions);
  if (length < 3) {
    return 'u';
  }

  int defaultLetter = (restrictions[2] == '*') ? 'u' : (unsigned char) restrictions[2];
  if ((position < 1) || ((size_t) position + 2 >= length)) {
    return defaultLetter;
  }
  int letter = (unsigned char) restrictions[position + 2];
  return (letter == '*') ? defaultLetter : letter;
}

const char *GetArgumentTypeName(int letter)
{
  switch (letter) {
    case 'a':
      return "external address";
    case 'd':
    case 'f':
      return "float";
    case 'e':
      return "instance address, instance name, or symbol";
    case 'F':
      return "fuzzy value";
    case 'g':
      return "integer, float, or symbol";
    case 'h':
      return "instance address, instance name, fact address, integer, or symbol";
    case 'i':
    case 'l':
      return "integer";
    case 'j':
      return "symbol, string, or instance name";
    case 'k':
      return "symbol or string";
    case 'm':
      return "multifield";
    case 'n':
      return "integer or float";
    case 'o':
      return "instance name";
    case 'p':
      return "instance name or symbol";
    case 'q':
      return "multifield, symbol, or string";
    case 's':
      return "string";
    case 'u':
      return "non-void return value";
    case 'w':
      return "symbol";
    case 'x':
      return "instance address";
    case 'y':
      return "fact-address";
    case 'z':
      return "fact-address, integer, or symbol";
    case 'Z':
      return "fact address, integer, or fuzzy value";
    default:
      return "unknown argument type";
  }
}
