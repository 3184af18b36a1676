/*
 * genrcpsr.cpp: the defgeneric and defmethod parsers. A defmethod reads
 * its parameter restrictions into a temporary list, finds the place of the
 * new method in its generic function's precedence order (or the method it
 * redefines), reads the body and installs the method. Every defgeneric or
 * defmethod moves its generic function to the end of its module's list.
 */
#include "genrcpsr.h"

#include <string.h>

#include <string>

#include "bload.h"
#include "classcom.h"
#include "classfun.h"
#include "constrct.h"
#include "conscomp.h"
#include "cstrcpsr.h"
#include "dffnxfun.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "immthpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prccode.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

namespace {

// The text goes through "%s", so a percent sign in a message is printed as it stands.
void GenericParseError(int id, const char *text) {
  PrintErrorMessage("GENRCPSR", id, FALSE, "%s", text);
}

void IndexMessage(int id, const char *before, long index, const char *after) {
  PrintErrorMessage("GENRCPSR", id, FALSE, "%s%ld%s", before, (long) index, after);
}

// Looks only in the current module's own list, so a generic function imported from another module
// is not found here.
DEFGENERIC *FindGenericInCurrentModule(SYMBOL_HN *name) {
  return static_cast<DEFGENERIC *>(FindConstructInModuleItem(
      static_cast<struct defmoduleItemHeader *>(GetModuleItem(NULL, DefgenericModuleIndex)), name));
}

// Numbering starts at 1 because 0 means "no index given" to the parser. The name's symbol count is
// not raised here; EnterGeneric does that once it has the record.
DEFGENERIC *CreateGeneric(SYMBOL_HN *name) {
  DEFGENERIC *generic = get_struct(defgenericStruct);
  InitializeConstructHeader("defgeneric", generic, name);
  generic->busy = 0;
  generic->trace = WatchGenerics ? 1 : 0;
  generic->methods = NULL;
  generic->mcnt = 0;
  generic->new_index = 1;
  return generic;
}

// The generic function of that name in the current module, made if need
// be, moved to the end of the module's list.
DEFGENERIC *EnterGeneric(SYMBOL_HN *name, bool *created) {
  DEFGENERIC *generic = FindGenericInCurrentModule(name);
  *created = (generic == NULL);
  if (generic != NULL) {
    // An existing generic function is unlinked first, so the append below moves it instead of
    // listing it twice. Its methods and its index counter stay as they are.
    RemoveConstructFromModule(generic);
  } else {
    generic = CreateGeneric(name);
    IncrementSymbolCount(name);
    // Implicit methods are added only when the record is made. They go in before any explicit
    // method, so they take the lowest indexes.
    AddImplicitMethods(generic);
  }
  // The record becomes the last of the list and must not carry a link to a former successor.
  generic->header.next = NULL;
  AddConstructToModule(generic);
  return generic;
}

// A generic function that a failed defmethod made goes again.
void DiscardCreatedGeneric(DEFGENERIC *generic, bool created) {
  // A generic function that existed before stays, and it also keeps its new place at the end of
  // the list.
  if (!created) return;
  RemoveConstructFromModule(generic);
  RemoveDefgeneric(generic);
}

// Gives a generic function that came into being through a defmethod a text of its own, for example
// "(defgeneric MAIN::area)" and a line break. The caller owns the copy.
char *MakeDefaultGenericForm(DEFGENERIC *generic) {
  std::string form = std::string("(defgeneric ") + GetDefmoduleName(generic->header.whichModule->theModule) +
                     "::" + ValueToString(generic->header.name) + ")\n";
  char *copy = (char *) gm2(form.size() + 1);
  memcpy(copy, form.c_str(), form.size() + 1);
  return copy;
}

// Leaves tkn on the first token after the name, the optional index and the optional comment, which
// ParseDefmethod expects to be the "(" of the parameter list. An absent index is reported as 0.
SYMBOL_HN *ReadMethodNameAndIndex(const char *readSource, struct token *tkn, unsigned *index) {
  SYMBOL_HN *name =
      GetConstructNameAndComment(readSource, tkn, "defmethod", NULL, NULL, "&", TRUE, FALSE, TRUE);
  if (name == NULL) return NULL;
  *index = 0;
  if (tkn->type == INTEGER) {
    // The check is made on the long value, before it is narrowed: 0 would read as "no index", and
    // anything above 32767 does not fit the scheme of MAX_METHOD_INDEX.
    long value = (long) ValueToLong(tkn->value);
    if ((value < 1) || (value > MAX_METHOD_INDEX)) {
      GenericParseError(6, "Method index out of range.\n");
      return NULL;
    }
    *index = (unsigned) value;
    // Takes back the token and the spacing in front of it, then writes the index on the same line
    // as the name and starts a new line for what follows.
    PPBackup();
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(tkn->printForm);
    PPCRAndIndent();
    GetToken(readSource, tkn);
  }
  if (tkn->type == STRING) {
    PPBackup();
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(tkn->printForm);
    PPCRAndIndent();
    GetToken(readSource, tkn);
  }
  return name;
}

// Reads the classes and the query of one parameter, the tokens after its
// variable up to ")"; none after an error.
RESTRICTION *ReadParameterRestriction(const char *readSource, struct token *tkn) {
  RESTRICTION *rst = NewTempRestriction();
  struct expr *classes = NULL;
  struct expr *lastClass = NULL;
  SavePPBuffer(" ");
  GetToken(readSource, tkn);
  while (tkn->type == SYMBOL) {
    const char *text = ValueToString(tkn->value);
    // A class is named without a module; the lookup below finds it among the classes in scope.
    if (FindModuleSeparator(text) != 0) {
      IllegalModuleSpecifierMessage();
      goto failed;
    }
    DEFCLASS *cls = LookupDefclassInScope(text);
    if (cls == NULL) {
      GenericParseError(14, "Unknown class in method.\n");
      goto failed;
    }
    // Compares the new class with each one accepted so far. Related classes are refused in either
    // order: both NUMBER INTEGER and INTEGER NUMBER report INTEGER, the subclass, since NUMBER
    // accepts its values already.
    for (struct expr *other = classes; other != NULL; other = other->nextArg) {
      DEFCLASS *listed = static_cast<DEFCLASS *>(other->value);
      if (listed == cls) {
        GenericParseError(11, "Duplicate classes not allowed in parameter restriction.\n");
        goto failed;
      }
      DEFCLASS *subclass = HasSuperclass(cls, listed) ? cls : (HasSuperclass(listed, cls) ? listed : NULL);
      if (subclass != NULL) {
        PrintErrorMessage("GENRCPSR", 15, FALSE, "%s class is redundant.\n",
                          ValueToString(subclass->header.name));
        goto failed;
      }
    }
    // The node is just a list cell: its value is the class itself, not a symbol, and
    // PackRestrictionTypes later copies it into the type array.
    struct expr *node = GenConstant(SYMBOL, cls);
    if (lastClass == NULL) {
      classes = node;
    } else {
      lastClass->nextArg = node;
    }
    lastClass = node;
    SavePPBuffer(" ");
    GetToken(readSource, tkn);
  }
  if (tkn->type == LEFT_PAREN) {
    // Cleared first, so that the count taken after parsing covers the binds of this query alone.
    ClearParsedBindNames();
    rst->query = Function1Parse(readSource);
    if (rst->query == NULL) goto failed;
    if (CountParsedBindNames() != 0) {
      // The names must not linger, or they would be taken for binds of whatever is parsed next.
      ClearParsedBindNames();
      GenericParseError(12, "Binds are not allowed in query expressions.\n");
      goto failed;
    }
    SavePPBuffer(" ");
    GetToken(readSource, tkn);
  } else if (tkn->type == GLOBAL_VARIABLE) {
    rst->query = GenConstant(GLOBAL_VARIABLE, tkn->value);
    SavePPBuffer(" ");
    GetToken(readSource, tkn);
  }
  // A query already read means that something follows it; otherwise the token is neither a class
  // name nor the start of a query.
  if (tkn->type != RIGHT_PAREN) {
    if (rst->query != NULL) {
      GenericParseError(10, "Query must be last in parameter restriction.\n");
    } else {
      GenericParseError(13, "Expected a valid class name or query.\n");
    }
    goto failed;
  }
  // Parentheses around a variable alone are refused. An unrestricted parameter is written as the
  // bare variable.
  if ((classes == NULL) && (rst->query == NULL)) {
    GenericParseError(13, "Expected a valid class name or query.\n");
    goto failed;
  }
  // The buffer ends with the space saved before the last token and the ")" itself. Both go, and
  // ")" is put back directly after the last class or query.
  PPBackup();
  PPBackup();
  SavePPBuffer(")");
  // This releases the class nodes, so classes must not be used afterwards.
  PackRestrictionTypes(rst, classes);
  return rst;

failed:
  // No failing path has packed the classes yet, so the nodes are released here. The restriction is
  // then wrapped in a nameless parameter so that DeleteTempRestricts can release it together with
  // its query.
  ReturnExpression(classes);
  struct expr *holder = NewTempParameter(NULL, rst);
  DeleteTempRestricts(holder);
  return NULL;
}

// Reads the parameter list; *error is set after a message.
struct expr *ReadMethodParameters(const char *readSource, struct token *tkn, int *rcnt, SYMBOL_HN **wildcard,
                                  bool *error) {
  // The caller must test *error and not the result, because an empty list "()" also returns NULL.
  // The flag is true from the start, so each early return reports failure, and every such return
  // has released the parameters read so far.
  struct expr *params = NULL;
  struct expr *last = NULL;
  *rcnt = 0;
  *wildcard = NULL;
  *error = true;
  if (tkn->type != LEFT_PAREN) {
    GenericParseError(7, "Expected a '(' to begin method parameter restrictions.\n");
    return NULL;
  }
  GetToken(readSource, tkn);
  while (tkn->type != RIGHT_PAREN) {
    // Tested before the next parameter is read, so a wildcard can only be the last one.
    if (*wildcard != NULL) {
      PrintErrorMessage("PRCCODE", 8, FALSE, "No parameters allowed after wildcard parameter.\n");
      DeleteTempRestricts(params);
      return NULL;
    }
    SYMBOL_HN *pname;
    int ptype;
    RESTRICTION *rst;
    if ((tkn->type == SINGLEFIELD_VARIABLE) || (tkn->type == MULTIFIELD_VARIABLE)) {
      pname = (SYMBOL_HN *) tkn->value;
      ptype = tkn->type;
      // A bare variable gets an empty restriction: no classes and no query, which accepts any
      // argument.
      rst = NewTempRestriction();
    } else if (tkn->type == LEFT_PAREN) {
      GetToken(readSource, tkn);
      if ((tkn->type != SINGLEFIELD_VARIABLE) && (tkn->type != MULTIFIELD_VARIABLE)) {
        GenericParseError(8, "Expected a variable for parameter specification.\n");
        DeleteTempRestricts(params);
        return NULL;
      }
      pname = (SYMBOL_HN *) tkn->value;
      ptype = tkn->type;
      rst = ReadParameterRestriction(readSource, tkn);
      if (rst == NULL) {
        DeleteTempRestricts(params);
        return NULL;
      }
    } else {
      GenericParseError(9, "Expected a variable or '(' for parameter specification.\n");
      DeleteTempRestricts(params);
      return NULL;
    }
    struct expr *node = NewTempParameter(pname, rst);
    for (struct expr *other = params; other != NULL; other = other->nextArg) {
      // Names are compared by symbol pointer, which works because equal symbols share one table
      // entry. The new node is not linked yet, so it is released apart from the list.
      if (other->value == (void *) pname) {
        PrintErrorMessage("PRCCODE", 7, FALSE, "Duplicate parameter names not allowed.\n");
        DeleteTempRestricts(node);
        DeleteTempRestricts(params);
        return NULL;
      }
    }
    if (last == NULL) {
      params = node;
    } else {
      last->nextArg = node;
    }
    last = node;
    (*rcnt)++;
    // The wildcard counts as a parameter too: (?a $?rest) gives a count of 2, from which AddMethod
    // derives a minimum of 1.
    if (ptype == MULTIFIELD_VARIABLE) *wildcard = pname;
    PPCRAndIndent();
    GetToken(readSource, tkn);
  }
  // With at least one parameter, a line break was saved before the closing ")". It is removed so
  // that ")" follows the last parameter. An empty list has no such break.
  if (*rcnt != 0) {
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
  }
  *error = false;
  return params;
}

// ?current-argument in a query stands for the argument under test.
void ReplaceCurrentArgument(struct expr *theExp, SYMBOL_HN *currentArgument, struct FunctionDefinition *getter) {
  // The loop covers the arguments on one level and the recursion those nested below, so the
  // variable is found at any depth. The node is changed in place into a call without arguments.
  for (; theExp != NULL; theExp = theExp->nextArg) {
    if ((theExp->type == SINGLEFIELD_VARIABLE) && (theExp->value == (void *) currentArgument)) {
      theExp->type = FUNCTION_CALL;
      theExp->value = getter;
    }
    ReplaceCurrentArgument(theExp->argList, currentArgument, getter);
  }
}

// On failure the list stays with the caller, who releases it, even if some queries have been
// rewritten by then.
bool PrepareQueries(struct expr *params, SYMBOL_HN *wildcard) {
  SYMBOL_HN *currentArgument = AddSymbol("current-argument");
  struct FunctionDefinition *getter = FindFunction("(gnrc-current-arg)");
  for (struct expr *p = params; p != NULL; p = p->nextArg) {
    RESTRICTION *rst = TempRestriction(p);
    if (rst->query == NULL) continue;
    // This must come before ReplaceProcVars, which resolves the variables against the parameter
    // list and would otherwise meet ?current-argument as an ordinary variable.
    ReplaceCurrentArgument(rst->query, currentArgument, getter);
    if (ReplaceProcVars("method", rst->query, params, wildcard, NULL, NULL)) return false;
  }
  return true;
}

// Leaves the slot at position uninitialized for InsertMethodSlot to fill. The array is replaced,
// so DEFMETHOD pointers taken earlier are no longer valid. With 3 methods and position 1, one
// record is copied before the gap and two after it.
void InsertAt(DEFGENERIC *generic, int position) {
  DEFMETHOD *grown = (DEFMETHOD *) gm2(sizeof(DEFMETHOD) * (size_t) (generic->mcnt + 1));
  if (position > 0) memcpy(grown, generic->methods, sizeof(DEFMETHOD) * (size_t) position);
  if (position < (int) generic->mcnt) {
    memcpy(&grown[position + 1], &generic->methods[position],
           sizeof(DEFMETHOD) * (size_t) (generic->mcnt - position));
  }
  // Only the old array goes. The restrictions, actions and texts its records point to now belong
  // to the copies.
  if (generic->mcnt != 0) rm(generic->methods, sizeof(DEFMETHOD) * generic->mcnt);
  generic->methods = grown;
  generic->mcnt++;
}

DEFMETHOD *InsertMethodSlot(DEFGENERIC *generic, int position, unsigned mi) {
  InsertAt(generic, position);
  DEFMETHOD *meth = &generic->methods[position];
  memset(meth, 0, sizeof(DEFMETHOD));
  // With new_index at 4, a method without an index gets 4 and the next one 5. An explicit 10 moves
  // the counter to 11, while an explicit 2 leaves it alone. The highest index, 32767, moves it to
  // 32768, which still fits and makes ParseDefmethod refuse further automatic numbers.
  if (mi == 0) {
    meth->index = generic->new_index++;
  } else {
    meth->index = (unsigned short) mi;
    if (mi >= generic->new_index) generic->new_index = (unsigned short) (mi + 1);
  }
  meth->busy = 0;
  meth->trace = WatchMethods ? 1 : 0;
  return meth;
}

// Moves the method at from so that it stands where a method placed before
// the one now at to would stand.
DEFMETHOD *MoveMethod(DEFGENERIC *generic, int from, int to) {
  DEFMETHOD moving = generic->methods[from];
  // Taking the method out shifts the later ones down by one, hence the decrement. From 1 to 4,
  // methods 2 and 3 move to 1 and 2 and the method lands at 3. From 3 to 1, methods 1 and 2 move
  // up and it lands at 1.
  if (from < to) {
    to--;
    memmove(&generic->methods[from], &generic->methods[from + 1], sizeof(DEFMETHOD) * (size_t) (to - from));
  } else if (from > to) {
    memmove(&generic->methods[to + 1], &generic->methods[to], sizeof(DEFMETHOD) * (size_t) (from - to));
  }
  generic->methods[to] = moving;
  return &generic->methods[to];
}

}  // namespace

extern "C" {

// The argList field is borrowed to hold a RESTRICTION, so these nodes must not go to a routine
// that walks argList as an expression.
RESTRICTION *TempRestriction(struct expr *parameter) {
  return reinterpret_cast<RESTRICTION *>(parameter->argList);
}

struct expr *NewTempParameter(struct symbolHashNode *name, RESTRICTION *rst) {
  struct expr *node = GenConstant(SYMBOL, name);
  node->argList = reinterpret_cast<struct expr *>(rst);
  return node;
}

RESTRICTION *NewTempRestriction(void) {
  RESTRICTION *rst = get_struct(restriction);
  rst->types = NULL;
  rst->query = NULL;
  rst->tcnt = 0;
  return rst;
}

void DeleteTempRestricts(struct expr *parameters) {
  for (struct expr *p = parameters; p != NULL; p = p->nextArg) {
    RESTRICTION *rst = TempRestriction(p);
    // Detached before the nodes are returned below, since ReturnExpression would treat the
    // restriction as an argument list.
    p->argList = NULL;
    if (rst == NULL) continue;
    // AddMethod clears types when it hands the array to a method, so only arrays that are still
    // temporary are released. The query is always released, because methods keep a packed copy.
    if (rst->types != NULL) rm(rst->types, sizeof(void *) * rst->tcnt);
    ReturnExpression(rst->query);
    rtn_struct(restriction, rst);
  }
  ReturnExpression(parameters);
}

// Takes over the nodes and releases them. The first pass counts and the second fills an array of
// exactly that size in the order of the list; an empty list leaves types NULL and tcnt 0.
void PackRestrictionTypes(RESTRICTION *rst, struct expr *classNodes) {
  unsigned count = 0;
  for (struct expr *node = classNodes; node != NULL; node = node->nextArg) count++;
  rst->tcnt = (unsigned short) count;
  rst->types = NULL;
  if (count != 0) {
    rst->types = (void **) gm2(sizeof(void *) * count);
    unsigned i = 0;
    for (struct expr *node = classNodes; node != NULL; node = node->nextArg) rst->types[i++] = node->value;
  }
  ReturnExpression(classNodes);
}

// Prints its own message for each refusal, so callers simply stop on FALSE. It runs before
// EnterGeneric, and a refused name therefore leaves the module's list untouched.
int CheckGenericName(const char *name) {
  if (FindConstruct(name) != NULL) {
    GenericParseError(3, "Defgenerics are not allowed to replace constructs.\n");
    return FALSE;
  }
  DEFFUNCTION *theDeffunction = LookupDeffunctionInScope(name);
  if (theDeffunction != NULL) {
    struct defmodule *owner = theDeffunction->header.whichModule->theModule;
    if (owner == GetCurrentModule()) {
      GenericParseError(5, "Defgenerics are not allowed to replace deffunctions.\n");
    } else {
      PrintErrorMessage("GENRCPSR", 4, FALSE, "Deffunction %s imported from module %s conflicts with this defgeneric.\n",
                        name, GetDefmoduleName(owner));
    }
    return FALSE;
  }
  // FindSymbol does not create the symbol; a name without one cannot belong to an existing generic
  // function.
  SYMBOL_HN *atom = FindSymbol(name);
  DEFGENERIC *existing = (atom != NULL) ? FindGenericInCurrentModule(atom) : NULL;
  // Adding a method reallocates the method array or rewrites a record in it, which would pull it
  // from under a method that is running.
  if ((existing != NULL) && MethodsExecuting(existing)) {
    MethodAlterError(existing);
    return FALSE;
  }
  struct FunctionDefinition *system = FindFunction(name);
  // System functions with a parser of their own or marked as not overloadable are refused. Others
  // are accepted, and AddImplicitMethods turns them into methods.
  if ((system != NULL) && ((system->parser != NULL) || (system->overloadable == FALSE))) {
    PrintErrorMessage("GENRCPSR", 16, FALSE, "The system function %s cannot be overloaded.\n",
                      name);
    return FALSE;
  }
  return TRUE;
}

// Returns TRUE on an error and FALSE on success. Nothing is entered until the whole construct has
// been read, so there is nothing to undo. Repeating a defgeneric keeps the methods and renews only
// the text and the place in the list.
int ParseDefgeneric(const char *readSource) {
  struct token tkn;
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SavePPBuffer("(defgeneric ");
  SetIndentDepth(3);
  if (Bloaded()) {
    CannotLoadWithBloadMessage("defgeneric");
    return TRUE;
  }
  SYMBOL_HN *name =
      GetConstructNameAndComment(readSource, &tkn, "defgeneric", FindDefgeneric, NULL, "^", TRUE, TRUE, TRUE);
  if (name == NULL) return TRUE;
  if (CheckGenericName(ValueToString(name)) == FALSE) return TRUE;
  if (tkn.type != RIGHT_PAREN) {
    GenericParseError(1, "Expected ')' to complete defgeneric.\n");
    return TRUE;
  }
  SavePPBuffer("\n");
  bool created;
  DEFGENERIC *generic = EnterGeneric(name, &created);
  SetConstructPPForm(generic, GetConserveMemory() ? NULL : CopyPPBuffer());
  return FALSE;
}

// Returns TRUE on an error and FALSE on success. The methods of an existing generic function are
// not touched before AddMethod at the end, so every earlier failure only has to release the
// temporary parameters and a generic function made on the way.
int ParseDefmethod(const char *readSource) {
  struct token tkn;
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(defmethod ");
  if (Bloaded()) {
    CannotLoadWithBloadMessage("defmethod");
    return TRUE;
  }
  unsigned mi;
  SYMBOL_HN *name = ReadMethodNameAndIndex(readSource, &tkn, &mi);
  if (name == NULL) return TRUE;
  if (CheckGenericName(ValueToString(name)) == FALSE) return TRUE;
  /* The methods of a generic function compiled into the program are its
     static data. */
  DEFGENERIC *compiled = FindGenericInCurrentModule(name);
  if ((compiled != NULL) && CompiledConstruct(compiled)) {
    CompiledConstructMessage("defgeneric", ValueToString(name));
    return TRUE;
  }

  bool created;
  // Entered before the parameters and the body are parsed, so that the queries and the body can
  // already call the generic function by name.
  DEFGENERIC *generic = EnterGeneric(name, &created);
  if (created) SetConstructPPForm(generic, MakeDefaultGenericForm(generic));

  int rcnt;
  SYMBOL_HN *wildcard;
  bool error;
  IncrementIndentDepth(1);
  struct expr *params = ReadMethodParameters(readSource, &tkn, &rcnt, &wildcard, &error);
  DecrementIndentDepth(1);
  if (error) {
    DiscardCreatedGeneric(generic, created);
    return TRUE;
  }
  // The queries must have their final form before the search below, which compares them with the
  // queries stored in existing methods.
  if (!PrepareQueries(params, wildcard)) {
    DeleteTempRestricts(params);
    DiscardCreatedGeneric(generic, created);
    return TRUE;
  }

  int mposn;
  // A method found here has the same restrictions, and mposn is then -1. Otherwise mposn is the
  // place where the new method belongs.
  DEFMETHOD *meth = FindMethodByRestrictions(generic, params, rcnt, (wildcard != NULL) ? TRUE : FALSE, &mposn);
  bool redefined = false;
  bool refused = false;
  if (meth == NULL) {
    // No method has these restrictions, but the given index may be taken. That method then gets
    // the new restrictions: if #2 accepts INTEGER, defining #2 for FLOAT replaces it and may move
    // it.
    int existing = (mi == 0) ? -1 : FindMethodByIndex(generic, mi);
    if ((existing != -1) && generic->methods[existing].system) {
      IndexMessage(17, "Cannot replace the implicit system method #", (long) mi, ".\n");
      refused = true;
    } else if (existing != -1) {
      redefined = true;
    } else if ((mi == 0) && (generic->new_index > MAX_METHOD_INDEX)) {
      GenericParseError(6, "Method index out of range.\n");
      refused = true;
    }
  } else if (meth->system) {
    IndexMessage(17, "Cannot replace the implicit system method #", (long) meth->index, ".\n");
    // Two methods with equal restrictions could not be told apart in a dispatch, so the same
    // restrictions under another explicit index are refused. Without an index, or with the same
    // one, the method is redefined.
    refused = true;
  } else if ((mi != 0) && (mi != meth->index)) {
    PrintErrorMessage("GENRCPSR", 2, FALSE, "New method #%ld would be indistinguishable from method #%ld.\n",
                      (long) mi, (long) meth->index);
    refused = true;
  } else {
    redefined = true;
  }
  if (refused) {
    DeleteTempRestricts(params);
    DiscardCreatedGeneric(generic, created);
    return TRUE;
  }

  PPCRAndIndent();
  // Set before the body is parsed so that the body may use return.
  ReturnContext = TRUE;
  int lvars = 0;
  struct expr *actions = ParseProcActions("method", readSource, &tkn, params, wildcard, NULL, NULL, &lvars, NULL);
  // The body comes back already packed, so it is released with ReturnPackedExpression rather than
  // ReturnExpression.
  if ((actions != NULL) && (tkn.type != RIGHT_PAREN)) {
    SyntaxErrorMessage("defmethod");
    ReturnPackedExpression(actions);
    actions = NULL;
  }
  if (actions == NULL) {
    DeleteTempRestricts(params);
    DiscardCreatedGeneric(generic, created);
    return TRUE;
  }
  // Puts the final ")" directly after the last action instead of on a line of its own.
  PPBackup();
  PPBackup();
  SavePPBuffer(tkn.printForm);
  SavePPBuffer("\n");
  char *ppForm = GetConserveMemory() ? NULL : CopyPPBuffer();

  meth = AddMethod(generic, meth, mposn, mi, params, rcnt, lvars, (wildcard != NULL) ? TRUE : FALSE, actions,
                   ppForm, FALSE);
  // The actions and the text now belong to the method. What is left in the temporary list,
  // including the unpacked queries, is released here.
  DeleteTempRestricts(params);

  if (GetPrintWhileLoading() && GetCompilationsWatch()) {
    PrintVORLA(WDIALOG, "   Method #");
    PrintLongInteger(WDIALOG, (long) meth->index);
    PrintVORLA(WDIALOG, redefined ? " redefined.\n" : " defined.\n");
  }
  return FALSE;
}

// Works in one of three ways. A given meth keeps its restrictions, index and place, and mposn is
// ignored. An index already in use has its method emptied and moved to mposn. Otherwise a new slot
// is inserted. The result points into the method array and holds only until the next change.
DEFMETHOD *AddMethod(DEFGENERIC *generic, DEFMETHOD *meth, int mposn, unsigned mi, struct expr *params, int rcnt,
                     int lvars, int wildcard, struct expr *actions, char *ppForm, int copyRestricts) {
  // Releasing and installing expressions changes the busy count for calls of this same generic
  // function. The count is put back at the end, so that its own methods never keep it busy.
  long savedBusy = generic->busy;
  OldGenericBusySave = savedBusy;
  bool identical = (meth != NULL);
  if (identical) {
    if (meth->actions != NULL) {
      ExpressionDeinstall(meth->actions);
      ReturnPackedExpression(meth->actions);
      meth->actions = NULL;
    }
    if (meth->ppForm != NULL) {
      rm(meth->ppForm, strlen(meth->ppForm) + 1);
      meth->ppForm = NULL;
    }
  } else {
    int oldPosition = (mi == 0) ? -1 : FindMethodByIndex(generic, mi);
    if (oldPosition != -1) {
      // The old contents are released before the record is filled again. The position was found
      // with this method still in the list, which MoveMethod allows for.
      DeleteMethodInfo(generic, &generic->methods[oldPosition]);
      meth = MoveMethod(generic, oldPosition, mposn);
    } else {
      meth = InsertMethodSlot(generic, mposn, mi);
    }
  }

  meth->system = 0;
  meth->actions = actions;
  ExpressionInstall(actions);
  meth->ppForm = ppForm;
  meth->localVarCount = lvars;

  if (!identical) {
    meth->restrictionCount = rcnt;
    // Three parameters with a wildcard give a minimum of 2 and a maximum of -1; without one, both
    // are 3.
    meth->minRestrictions = wildcard ? rcnt - 1 : rcnt;
    meth->maxRestrictions = wildcard ? -1 : rcnt;
    meth->restrictions = (rcnt == 0) ? NULL : (RESTRICTION *) gm2(sizeof(RESTRICTION) * (size_t) rcnt);
    struct expr *p = params;
    for (int i = 0; i < rcnt; i++, p = p->nextArg) {
      RESTRICTION *temp = TempRestriction(p);
      RESTRICTION *rst = &meth->restrictions[i];
      rst->tcnt = temp->tcnt;
      // Implicit methods share one parameter list, so each needs its own copy of the class array.
      // A parsed method takes the array over, and the temporary restriction is cleared so that
      // DeleteTempRestricts does not release it.
      if (copyRestricts || (temp->types == NULL)) {
        rst->types = (temp->tcnt == 0) ? NULL : (void **) gm2(sizeof(void *) * temp->tcnt);
        if (temp->tcnt != 0) memcpy(rst->types, temp->types, sizeof(void *) * temp->tcnt);
      } else {
        rst->types = temp->types;
        temp->types = NULL;
        temp->tcnt = 0;
      }
      rst->query = (temp->query == NULL) ? NULL : PackExpression(temp->query);
      ExpressionInstall(rst->query);
      // Each class counts as in use for as long as a method restricts a parameter to it.
      for (unsigned k = 0; k < rst->tcnt; k++) IncrementDefclassBusyCount(rst->types[k]);
    }
  }
  generic->busy = savedBusy;
  return meth;
}

DEFMETHOD *FindMethodByRestrictions(DEFGENERIC *generic, struct expr *params, int rcnt, int wildcard,
                                    int *posn) {
  int min = wildcard ? rcnt - 1 : rcnt;
  int max = wildcard ? -1 : rcnt;
  // The methods stand most specific first, so the first one that the new method precedes marks its
  // place. With methods for INTEGER and NUMBER, a new one for FLOAT is unrelated to the first and
  // more specific than the second, which gives position 1.
  for (unsigned i = 0; i < generic->mcnt; i++) {
    int cmp = CompareMethodRestrictions(params, rcnt, min, max, &generic->methods[i]);
    if (cmp == 0) {
      *posn = -1;
      return &generic->methods[i];
    }
    if (cmp < 0) {
      *posn = (int) i;
      return NULL;
    }
  }
  *posn = (int) generic->mcnt;
  return NULL;
}

// A negative result puts the new method before meth, a positive one after it, and 0 means equal
// restrictions. Parameters are compared from left to right, and the first one that decides settles
// the order.
int CompareMethodRestrictions(struct expr *params, int rcnt, int min, int max, DEFMETHOD *meth) {
  bool difference = false;
  struct expr *p = params;
  for (int i = 0; (i < rcnt) && (i < meth->restrictionCount); i++, p = p->nextArg) {
    // At the same place, a wildcard is less specific than a single parameter. These two tests come
    // before the classes are compared, so the classes cannot overrule that.
    if ((i == rcnt - 1) && (max == -1) && (meth->maxRestrictions != -1)) return 1;
    if ((i == meth->restrictionCount - 1) && (meth->maxRestrictions == -1) && (max != -1)) return -1;
    RESTRICTION *r1 = TempRestriction(p);
    RESTRICTION *r2 = &meth->restrictions[i];
    int cmp = CompareClassLists(r1, r2);
    if (cmp != 0) return cmp;
    // With equal classes, a parameter with a query is more specific than one without. Two
    // different queries cannot be ranked, so the difference is only noted and later parameters may
    // still decide.
    if ((r1->query == NULL) && (r2->query != NULL)) return 1;
    if ((r1->query != NULL) && (r2->query == NULL)) return -1;
    if ((r1->query != NULL) && !IdenticalExpression(r1->query, r2->query)) difference = true;
  }
  // Methods that differ only in unrankable ways are not equal; the new one goes behind the
  // existing one.
  if (rcnt == meth->restrictionCount) return difference ? 1 : 0;
  // The shared parameters are equal but the counts differ. The method requiring more arguments
  // comes first: a new (?a $?r) precedes ($?r).
  if (meth->minRestrictions < min) return -1;
  // Here meth requires at least as many arguments. A new wildcard goes behind it and a new fixed
  // list in front. Between two fixed lists of different length the order does not matter, as no
  // call fits both.
  return (max == -1) ? 1 : -1;
}

int CompareClassLists(RESTRICTION *r1, RESTRICTION *r2) {
  // No classes means any class, the least specific restriction, so such a list goes behind any
  // list that names classes.
  if ((r1->tcnt == 0) && (r2->tcnt == 0)) return 0;
  if (r1->tcnt == 0) return 1;
  if (r2->tcnt == 0) return -1;
  bool difference = false;
  for (unsigned i = 0; (i < r1->tcnt) && (i < r2->tcnt); i++) {
    DEFCLASS *c1 = static_cast<DEFCLASS *>(r1->types[i]);
    DEFCLASS *c2 = static_cast<DEFCLASS *>(r2->types[i]);
    if (c1 == c2) continue;
    // The first pair related by inheritance decides, and the subclass goes first. Unrelated pairs
    // are only noted.
    if (HasSuperclass(c1, c2)) return -1;
    if (HasSuperclass(c2, c1)) return 1;
    difference = true;
  }
  // If no pair decided, the shorter list is more specific: INTEGER alone precedes INTEGER SYMBOL.
  // Lists of equal length with unrelated classes leave the new one behind.
  if (r1->tcnt < r2->tcnt) return -1;
  if (r1->tcnt > r2->tcnt) return 1;
  return difference ? 1 : 0;
}

}  // extern "C"
