/*
 * insqypsr.cpp: the parser shared by the instance-set query functions. The
 * parsed call holds the query, the action (for the do-for functions), then
 * for each member its class expressions closed by the delimiter symbol.
 * Member variables become calls that read the member's instance, or one of
 * its slots with ?member:slot, of the query that many levels out.
 */
#include <cstring>
#include <string>
#include <vector>

#include "classcom.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "insquery.h"
#include "memory.h"
#include "pprint.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"

namespace {

using Members = std::vector<SYMBOL_HN *>;

const char *CallName(struct expr *top)
{
  return ValueToString(((struct FunctionDefinition *) top->value)->callName);
}

// Takes over both expressions and returns NULL, so a caller can return the result directly. A NULL
// syntax means that the message has already been printed.
struct expr *Fail(struct expr *top, struct expr *read, const char *syntax)
{
  if (syntax != NULL) SyntaxErrorMessage(syntax);
  ReturnExpression(read);
  ReturnExpression(top);
  return NULL;
}

/* The query functions and whether each has an action after its test. */
struct QueryFunction {
  const char *name;
  bool hasAction;
};
// The names and flags must match the parsers registered in SetupQuery. With a wrong flag,
// ReplaceReference would treat the wrong number of arguments as running inside the nested query.
const QueryFunction QueryFunctions[] = {
    {"any-instancep", false},       {"find-instance", false},        {"find-all-instances", false},
    {"do-for-instance", true},      {"do-for-all-instances", true},  {"delayed-do-for-all-instances", true},
};

const QueryFunction *QueryFunctionOf(struct expr *e)
{
  if (e->type != FUNCTION_CALL) return NULL;
  const char *name = ValueToString(((struct FunctionDefinition *) e->value)->callName);
  for (const QueryFunction &q : QueryFunctions) {
    if (strcmp(q.name, name) == 0) return &q;
  }
  return NULL;
}

// The length is passed separately because name may be only the front of a longer text: with length
// 1, "x:name" matches the member x but not xy.
long MemberIndex(const Members &members, const char *name, size_t length)
{
  for (size_t i = 0; i < members.size(); i++) {
    const char *m = ValueToString(members[i]);
    if ((strlen(m) == length) && (strncmp(m, name, length) == 0)) return (long) i;
  }
  return -1;
}

// Turns the variable node into a call in place, so its nextArg link and its position among the
// arguments are kept.
void MakeCall(struct expr *e, const char *function, long depth, long index)
{
  e->type = FUNCTION_CALL;
  e->value = FindFunction(function);
  struct expr *d = GenConstant(INTEGER, AddLong(depth));
  d->nextArg = GenConstant(INTEGER, AddLong(index));
  e->argList = d;
}

/* The member a variable names, as itself or as ?member:slot (the colon
   splitting the slot name off), or -1; colon is where the slot name
   starts. */
long MemberReference(const Members &members, const char *name, size_t *colon)
{
  size_t length = strlen(name);
  *colon = 0;
  // The whole name is tried first, so a member called a:b wins over slot b of a member a. In that
  // case colon stays 0. The shortest form with a slot has three characters, such as x:s.
  long index = MemberIndex(members, name, length);
  if ((index != -1) || (length < 3)) return index;
  // Colons are tried from the right. With members a and a:b, the text a:b:c starts at index 3,
  // matches a:b there and leaves c as the slot name.
  for (size_t at = length - 2; at >= 1; at--) {
    if (name[at] != ':') continue;
    index = MemberIndex(members, name, at);
    if (index != -1) {
      *colon = at;
      return index;
    }
  }
  return -1;
}

void ReplaceReferences(const Members &members, struct expr *chain, long depth);

// Inner queries are parsed first and have already replaced their own members, so a name used at
// both levels belongs to the inner query. In a test nested one level down, an outer member that is
// first in its list becomes a call with depth 1 and index 0.
void ReplaceReference(const Members &members, struct expr *e, long depth)
{
  if (e->type == SINGLEFIELD_VARIABLE) {
    const char *name = ValueToString(e->value);
    size_t colon;
    long index = MemberReference(members, name, &colon);
    if (index == -1) return;
    if (colon == 0) {
      MakeCall(e, "(query-instance)", depth, index);
      return;
    }
    std::string slot(name + colon + 1);
    // The slot name is scanned a second time from a string, so the pretty-print buffer is switched
    // off to keep that text from being added again.
    int oldPP = GetPPBufferStatus();
    SetPPBufferStatus(FALSE);
    struct token tok;
    OpenStringSource("query-var", slot.c_str(), 0);
    GetToken("query-var", &tok);
    CloseStringSource("query-var");
    SetPPBufferStatus(oldPP);
    MakeCall(e, "(query-instance-slot)", depth, index);
    // MakeCall supplied the depth and the index; the slot name follows as the third argument that
    // GetQueryInstanceSlot expects.
    e->argList->nextArg->nextArg = GenConstant(tok.type, tok.value);
    return;
  }
  if (e->argList == NULL) return;
  const QueryFunction *query = QueryFunctionOf(e);
  if (query == NULL) {
    ReplaceReferences(members, e->argList, depth);
    return;
  }
  // A nested query's test and action run with the nested query active, one
  // level further in; its class restrictions are evaluated before it
  // starts, where the enclosing queries are as they are here.
  struct expr *arg = e->argList;
  // Counts off the test, and the action if there is one. What is left of the chain is the
  // restrictions, handled below at the unchanged depth.
  for (int inner = query->hasAction ? 2 : 1; (inner > 0) && (arg != NULL); inner--, arg = arg->nextArg)
    ReplaceReference(members, arg, depth + 1);
  ReplaceReferences(members, arg, depth);
}

void ReplaceReferences(const Members &members, struct expr *chain, long depth)
{
  for (struct expr *e = chain; e != NULL; e = e->nextArg) ReplaceReference(members, e, depth);
}

/* The first variable in a chain of expressions that names one of the
   members, or NULL. */
struct expr *FindMemberReference(const Members &members, struct expr *chain)
{
  for (struct expr *e = chain; e != NULL; e = e->nextArg) {
    size_t colon;
    if ((e->type == SINGLEFIELD_VARIABLE) && (MemberReference(members, ValueToString(e->value), &colon) != -1))
      return e;
    struct expr *found = FindMemberReference(members, e->argList);
    if (found != NULL) return found;
  }
  return NULL;
}

// The member templates: "((?v class...) ...)". The class expressions with
// their delimiters, or NULL after an error (error set).
struct expr *ParseTemplates(struct expr *top, const char *readSource, Members &members, bool *error)
{
  struct token tok;
  struct expr *first = NULL, *last = NULL;
  *error = true;
  SavePPBuffer(" ");
  GetToken(readSource, &tok);
  if (tok.type != LEFT_PAREN) return Fail(NULL, first, "instance-set query function");
  GetToken(readSource, &tok);
  if (tok.type != LEFT_PAREN) return Fail(NULL, first, "instance-set query function");
  for (;;) {
    GetToken(readSource, &tok);
    if (tok.type != SINGLEFIELD_VARIABLE) return Fail(NULL, first, "instance-set query function");
    SYMBOL_HN *var = (SYMBOL_HN *) tok.value;
    for (SYMBOL_HN *m : members) {
      // Equal names share one symbol, so comparing pointers is enough.
      if (m == var) {
        PrintErrorMessage("INSQYPSR", 1, FALSE, "Duplicate instance member variable name in function %s.\n",
                          CallName(top));
        return Fail(NULL, first, NULL);
      }
    }
    members.push_back(var);
    SavePPBuffer(" ");
    int classes = 0;
    for (;;) {
      int argError = FALSE;
      struct expr *e = ArgumentParse(readSource, &argError);
      if (argError) return Fail(NULL, first, NULL);
      // No expression and no error means that the template's closing parenthesis was reached.
      if (e == NULL) break;
      if (e->type == SYMBOL) {
        DEFCLASS *cls = LookupDefclassByMdlOrScope(ValueToString(e->value));
        if (cls == NULL) {
          CantFindItemErrorMessage("class", ValueToString(e->value));
          ReturnExpression(e);
          return Fail(NULL, first, NULL);
        }
        // A class name written as a constant is looked up now, so the running query receives the
        // class itself and an unknown name fails while parsing. Other expressions are left for
        // DetermineQueryClasses to evaluate.
        e->type = DEFCLASS_PTR;
        e->value = cls;
      }
      if (last == NULL) {
        first = e;
      } else {
        last->nextArg = e;
      }
      last = e;
      classes++;
      SavePPBuffer(" ");
    }
    if (classes == 0) return Fail(NULL, first, "instance-set query function");
    // The blank before the template's closing parenthesis.
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
    // Closes this member's classes, which is how DetermineQueryClasses tells where the next member
    // starts.
    struct expr *delimiter = GenConstant(SYMBOL, QUERY_DELIMETER_SYMBOL);
    last->nextArg = delimiter;
    last = delimiter;
    GetToken(readSource, &tok);
    if (tok.type == RIGHT_PAREN) break;
    if (tok.type != LEFT_PAREN) return Fail(NULL, first, "instance-set query function");
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(tok.printForm);
  }
  *error = false;
  return first;
}

// Puts the names bound in the action in front of those saved before it, so that the enclosing
// construct sees both. With nothing new, the saved list simply returns.
void JoinBindNames(struct parsedBindName *saved)
{
  struct parsedBindName *inner = GetParsedBindNames();
  if (inner == NULL) {
    SetParsedBindNames(saved);
    return;
  }
  struct parsedBindName *last = inner;
  while (last->next != NULL) last = last->next;
  last->next = saved;
}

struct expr *ParseQuery(struct expr *top, const char *readSource, bool hasAction)
{
  Members members;
  bool error;
  struct expr *templates = ParseTemplates(top, readSource, members, &error);
  if (error) return Fail(top, NULL, NULL);
  IncrementIndentDepth(3);
  PPCRAndIndent();
  // The enclosing names are set aside so that any name on the list after parsing must come from
  // the query itself. Every way out has to put them back.
  struct parsedBindName *saved = GetParsedBindNames();
  SetParsedBindNames(NULL);
  int argError = FALSE;
  struct expr *query = ArgumentParse(readSource, &argError);
  if (argError || (query == NULL)) {
    ClearParsedBindNames();
    SetParsedBindNames(saved);
    DecrementIndentDepth(3);
    return Fail(top, templates, argError ? NULL : "instance-set query function");
  }
  if (!ParsedBindNamesEmpty()) {
    ClearParsedBindNames();
    SetParsedBindNames(saved);
    PrintErrorMessage("INSQYPSR", 2, FALSE, "Binds are not allowed in instance-set query in function %s.\n",
                      CallName(top));
    // The query is not attached to top yet, so Fail would not free it.
    ReturnExpression(query);
    DecrementIndentDepth(3);
    return Fail(top, templates, NULL);
  }
  SetParsedBindNames(saved);
  // From here on top owns the query and, once linked, the action. The templates remain separate
  // until the end, so later failures hand both to Fail without freeing anything twice.
  top->argList = query;
  struct expr *last = query;
  if (hasAction) {
    PPCRAndIndent();
    saved = GetParsedBindNames();
    SetParsedBindNames(NULL);
    int oldBreak = BreakContext;
    int oldReturn = ReturnContext;
    BreakContext = TRUE;
    // A return is accepted in the action only where the code around the query accepts one.
    ReturnContext = (svContexts != NULL) ? svContexts->returnContext : FALSE;
    struct expr *action = ArgumentParse(readSource, &argError);
    BreakContext = FALSE;
    (void) oldBreak;
    ReturnContext = oldReturn;
    if (argError || (action == NULL)) {
      ClearParsedBindNames();
      SetParsedBindNames(saved);
      DecrementIndentDepth(3);
      return Fail(top, templates, argError ? NULL : "instance-set query function");
    }
    query->nextArg = action;
    last = action;
    // Member variables are turned into calls that read the search row, so a bind to one would have
    // nothing to set.
    for (SYMBOL_HN *m : members) {
      if (SearchParsedBindNames(m) != 0) {
        ClearParsedBindNames();
        SetParsedBindNames(saved);
        PrintErrorMessage("INSQYPSR", 3, FALSE, "Cannot rebind instance-set member variable %s in function %s.\n",
                          ValueToString(m), CallName(top));
        DecrementIndentDepth(3);
        return Fail(top, templates, NULL);
      }
    }
    JoinBindNames(saved);
  }
  DecrementIndentDepth(3);
  struct token tok;
  GetToken(readSource, &tok);
  if (tok.type != RIGHT_PAREN) return Fail(top, templates, "instance-set query function");
  // The class restrictions are evaluated before any member has an
  // instance, so they cannot refer to the members.
  struct expr *early = FindMemberReference(members, templates);
  if (early != NULL) {
    PrintErrorMessage("INSQYPSR", 4, FALSE, "Instance-set member variable ?%s cannot be used in the class restrictions of function %s.\n",
                      ValueToString(early->value), CallName(top));
    return Fail(top, templates, NULL);
  }
  // Done before the templates are attached, so only the query and the action are rewritten. Depth
  // 0 stands for this query itself.
  ReplaceReferences(members, top->argList, 0);
  // Completes the order that StartQuery relies on: query, optional action, restrictions.
  last->nextArg = templates;
  return top;
}

}  // namespace

extern "C" {

struct expr *ParseQueryNoAction(struct expr *top, const char *readSource)
{
  return ParseQuery(top, readSource, false);
}

struct expr *ParseQueryAction(struct expr *top, const char *readSource)
{
  return ParseQuery(top, readSource, true);
}

}  // extern "C"
