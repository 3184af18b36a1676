/*
 * prcdrpsr.cpp: the special parsers of the procedural functions and the
 * parse-time list of the variable names that bind assigns in the body
 * being parsed. Each parser lays out the arguments its run-time function
 * expects and echoes what it reads into the pretty-print buffer.
 */
#include "prcdrpsr.h"

#include <string.h>

#include "constrnt.h"
#include "cstrnops.h"
#include "cstrnutl.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "globlpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

namespace {

// Head of the list for the body now being parsed. A name's place in it is its slot, so new names
// go to the end and the order has to be kept.
struct parsedBindName *ListOfParsedBindNames = NULL;

bool IsSymbol(const struct token &theToken, const char *text) {
  return theToken.type == SYMBOL && strcmp(ValueToString(theToken.value), text) == 0;
}

// The parsers take the flags from the saved context, since they overwrite ReturnContext and
// BreakContext themselves. With no saved context the answer is FALSE, which makes ParseReturnCall
// and ParseBreakCall refuse the call.
int EnclosingReturnContext() { return (svContexts != NULL) ? svContexts->returnContext : FALSE; }
int EnclosingBreakContext() { return (svContexts != NULL) ? svContexts->breakContext : FALSE; }

// Closes a group read by GroupActions: the ")" follows the last action
// directly instead of on a line of its own.
void CloseGroupInPPBuffer() {
  // The first backup drops the echoed ")", the second the line break and indentation before it.
  // The ")" must therefore be the last thing echoed when this is called.
  PPBackup();
  PPBackup();
  SavePPBuffer(")");
}

// Reads an action group ended by ")" (or by endWord when given), indented
// three more than the call.
struct expr *ParseGroup(const char *logicalName, struct token *theToken, const char *endWord) {
  // The indent depth is restored before the result is looked at, so a failed group (NULL) leaves
  // it balanced too. On return theToken holds the token that ended the group, which the callers
  // still have to check.
  IncrementIndentDepth(3);
  PPCRAndIndent();
  struct expr *group = GroupActions(logicalName, theToken, TRUE, endWord);
  DecrementIndentDepth(3);
  return group;
}

// Frees the call with all that is linked to it and answers NULL, so that a parser can leave in one
// statement. A NULL place means that no syntax message is to be printed here. Pieces not yet
// linked under top must be released by the caller first.
struct expr *Fail(struct expr *top, const char *place) {
  if (place != NULL) SyntaxErrorMessage(place);
  ReturnExpression(top);
  return NULL;
}

// Lays out the arguments as condition, then-group and, when there is an "else", else-group. The
// groups are siblings of the condition, so a call without "else" has two arguments.
struct expr *ParseIfCall(struct expr *top, const char *logicalName) {
  struct token theToken;
  SavePPBuffer(" ");
  top->argList = ParseAtomOrExpression(logicalName, NULL);
  if (top->argList == NULL) return Fail(top, NULL);

  SavePPBuffer(" ");
  GetToken(logicalName, &theToken);
  if (!IsSymbol(theToken, "then")) return Fail(top, "if function");

  // Set only after the condition has been read: the actions may use return or break just where the
  // enclosing body allows it.
  ReturnContext = EnclosingReturnContext();
  BreakContext = EnclosingBreakContext();

  struct expr *thenGroup = ParseGroup(logicalName, &theToken, "else");
  if (thenGroup == NULL) return Fail(top, NULL);
  // Linked at once, so that a later Fail(top) releases the then-group as well.
  top->argList->nextArg = thenGroup;

  // A ")" in place of "else" ends the call with no else-group. Any other token that is not "else"
  // is a syntax error.
  if (theToken.type == RIGHT_PAREN) {
    CloseGroupInPPBuffer();
    return top;
  }
  if (!IsSymbol(theToken, "else")) return Fail(top, "if function");

  // "else" was echoed on the then-group's last indented line: put it on a
  // line of its own at the call's own indentation.
  PPBackup();
  PPBackup();
  PPCRAndIndent();
  SavePPBuffer("else");
  struct expr *elseGroup = ParseGroup(logicalName, &theToken, NULL);
  if (elseGroup == NULL) return Fail(top, NULL);
  thenGroup->nextArg = elseGroup;
  if (theToken.type != RIGHT_PAREN) return Fail(top, "if function");
  CloseGroupInPPBuffer();
  return top;
}

// The optional "do" of while and loop-for-count: answers FALSE after a
// token that can start neither.
bool ReadOptionalDo(const char *logicalName, struct token *theToken) {
  SavePPBuffer(" ");
  GetToken(logicalName, theToken);
  if (IsSymbol(*theToken, "do")) return true;
  // "(" begins the first action and ")" ends an empty body, so in both cases the "do" was left out
  // and the token belongs to the group that ParseGroup reads next.
  if (theToken->type == LEFT_PAREN || theToken->type == RIGHT_PAREN) {
    // The token (taken back with it) and the blank before it leave the
    // text; the body reads the token again.
    UnGetToken(theToken);
    PPBackup();
    return true;
  }
  return false;
}

// Lays out two arguments, the condition and the body group.
struct expr *ParseWhileCall(struct expr *top, const char *logicalName) {
  struct token theToken;
  SavePPBuffer(" ");
  top->argList = ParseAtomOrExpression(logicalName, NULL);
  if (top->argList == NULL) return Fail(top, NULL);

  if (!ReadOptionalDo(logicalName, &theToken)) return Fail(top, "while function");

  ReturnContext = EnclosingReturnContext();
  // The loop itself is what a break ends, so break is allowed in the body whatever surrounds the
  // call. Return still depends on the enclosing body.
  BreakContext = TRUE;
  struct expr *body = ParseGroup(logicalName, &theToken, NULL);
  if (body == NULL) return Fail(top, NULL);
  top->argList->nextArg = body;
  if (theToken.type != RIGHT_PAREN) return Fail(top, "while function");
  CloseGroupInPPBuffer();
  return top;
}

// Rewrites every reference to the loop variable into a call that reads
// the counter of the loop depth levels out.
void ReplaceLoopVariable(struct expr *theExpr, SYMBOL_HN *variable, int depth) {
  // Both definitions are looked up on the first call and kept, as this function calls itself for
  // each nested argument list.
  static struct FunctionDefinition *getLoopCount = NULL;
  static struct FunctionDefinition *loopForCount = NULL;
  if (getLoopCount == NULL) getLoopCount = FindFunction("(get-loop-count)");
  if (loopForCount == NULL) loopForCount = FindFunction("loop-for-count");

  for (; theExpr != NULL; theExpr = theExpr->nextArg) {
    // Names are compared by address, which works because equal symbols share one entry in the
    // symbol table.
    if (theExpr->type == SINGLEFIELD_VARIABLE && theExpr->value == variable) {
      theExpr->type = FUNCTION_CALL;
      theExpr->value = getLoopCount;
      // The constant tells how many loops lie between the reference and its own loop: 0 directly
      // in the body, 1 inside one nested loop-for-count.
      theExpr->argList = GenConstant(INTEGER, AddLong(depth));
    } else if (theExpr->argList != NULL) {
      // All arguments of a nested loop-for-count, its bounds as well as its body, are rewritten
      // one level deeper.
      bool nested = (theExpr->type == FUNCTION_CALL && theExpr->value == loopForCount);
      ReplaceLoopVariable(theExpr->argList, variable, nested ? depth + 1 : depth);
    }
  }
}

bool IsNotInteger(struct expr *bound) {
  return CheckArgumentAgainstRestriction(bound, 'i') != FALSE;
}

// Reads the range as a bare bound, a function call, (?i end) or (?i start end), and lays out
// start, end and body. So (loop-for-count (?i 2 5) ...) gets the arguments 2, 5 and the body
// group.
struct expr *ParseLoopForCountCall(struct expr *top, const char *logicalName) {
  struct token theToken;
  SYMBOL_HN *loopVariable = NULL;
  struct expr *start = NULL, *end = NULL;

  SavePPBuffer(" ");
  GetToken(logicalName, &theToken);
  // Without a "(" the token just read is the end bound itself, so it is handed on instead of
  // reading another.
  if (theToken.type != LEFT_PAREN) {
    end = ParseAtomOrExpression(logicalName, &theToken);
    if (end == NULL) return Fail(top, NULL);
  } else {
    GetToken(logicalName, &theToken);
    // A symbol after "(" is a function name, as in (loop-for-count (+ 1 2) ...). The "(" is
    // already consumed, so only the name is put back before the call is parsed.
    if (theToken.type == SYMBOL) {
      UnGetToken(&theToken);
      end = Function1Parse(logicalName);
      if (end == NULL) return Fail(top, NULL);
    } else if (theToken.type == SINGLEFIELD_VARIABLE) {
      loopVariable = (SYMBOL_HN *) theToken.value;
      SavePPBuffer(" ");
      struct expr *first = ParseAtomOrExpression(logicalName, NULL);
      if (first == NULL) return Fail(top, NULL);
      GetToken(logicalName, &theToken);
      // With a single bound after the variable, that bound is the end and start stays NULL until
      // the default is filled in.
      if (theToken.type == RIGHT_PAREN) {
        end = first;
      } else {
        // The first token of the end bound was echoed straight after the
        // start bound: put the blank between them.
        PPBackup();
        SavePPBuffer(" ");
        SavePPBuffer(theToken.printForm);
        start = first;
        end = ParseAtomOrExpression(logicalName, &theToken);
        // Neither bound hangs under top yet, so start has to be released by hand here, and both
        // bounds in the failure below.
        if (end == NULL) {
          ReturnExpression(start);
          return Fail(top, NULL);
        }
        GetToken(logicalName, &theToken);
        if (theToken.type != RIGHT_PAREN) {
          ReturnExpression(start);
          ReturnExpression(end);
          return Fail(top, "loop-for-count function");
        }
      }
    } else {
      return Fail(top, "loop-for-count function");
    }
  }

  // A missing start bound becomes the constant 1: (loop-for-count 3 ...) is laid out with the
  // bounds 1 and 3.
  if (start == NULL) start = GenConstant(INTEGER, AddLong(1));
  start->nextArg = end;
  // The bounds are linked before they are checked, so that Fail(top) releases both.
  top->argList = start;
  if (IsNotInteger(start) || IsNotInteger(end)) return Fail(top, "loop-for-count function");

  if (!ReadOptionalDo(logicalName, &theToken)) return Fail(top, "loop-for-count function");

  ReturnContext = EnclosingReturnContext();
  BreakContext = TRUE;
  // The body gets an empty list of its own, so the search for the loop variable below finds only
  // binds made inside the loop. A (bind ?i 0) before (loop-for-count (?i 3) ...) is thus no
  // conflict. The saved list has to be put back on each way out.
  struct parsedBindName *saved = GetParsedBindNames();
  SetParsedBindNames(NULL);
  struct expr *body = ParseGroup(logicalName, &theToken, NULL);

  if (body == NULL) {
    ClearParsedBindNames();
    SetParsedBindNames(saved);
    return Fail(top, NULL);
  }
  end->nextArg = body;

  // Nested loops have already added their names to this list, so a bind of the variable in an
  // inner loop's body is caught as well. It must be refused because references to the variable
  // become counter reads, which a bind could not change.
  if (loopVariable != NULL && SearchParsedBindNames(loopVariable) != 0) {
    ClearParsedBindNames();
    SetParsedBindNames(saved);
    PrintErrorMessage("PRCDRPSR", 1, TRUE, "Cannot rebind loop variable in function loop-for-count.\n");
    return Fail(top, NULL);
  }

  // The outer names move behind those of the body: with ?a saved and ?x bound in the loop, the
  // list is ?x, ?a and the position of ?a goes from 1 to 2. A position is therefore final only
  // once the whole enclosing body is parsed.
  AppendParsedBindNames(saved);

  if (theToken.type != RIGHT_PAREN) return Fail(top, "loop-for-count function");
  // An inner loop is parsed, and its variable replaced, before the outer one gets here. When both
  // use the same name, references in the inner body therefore belong to the inner loop.
  if (loopVariable != NULL) ReplaceLoopVariable(body, loopVariable, 0);
  CloseGroupInPPBuffer();
  return top;
}

// The group read by GroupActions takes the place of the call node, so top is released at the
// start. From then on a failure may release only the group, and Fail(top) must not be used.
struct expr *ParsePrognCall(struct expr *top, const char *logicalName) {
  struct token theToken;
  ReturnExpression(top);
  ReturnContext = EnclosingReturnContext();
  BreakContext = EnclosingBreakContext();
  struct expr *group = ParseGroup(logicalName, &theToken, NULL);
  if (group == NULL) return NULL;
  if (theToken.type != RIGHT_PAREN) {
    SyntaxErrorMessage("progn function");
    ReturnExpression(group);
    return NULL;
  }
  CloseGroupInPPBuffer();
  return group;
}

// The first argument names the target, a SYMBOL for a local variable or a DEFGLOBAL_PTR for a
// global one, and the values follow it. A bind without values has just the target.
struct expr *ParseBindCall(struct expr *top, const char *logicalName) {
  struct token theToken;
  SavePPBuffer(" ");
  GetToken(logicalName, &theToken);

  // A multifield variable is accepted as a target only while SequenceOpMode is off.
  bool local = (theToken.type == SINGLEFIELD_VARIABLE) ||
               (theToken.type == MULTIFIELD_VARIABLE && !SequenceOpMode);
  if (!local && theToken.type != GLOBAL_VARIABLE) return Fail(top, "bind function");

  SYMBOL_HN *variableName = (SYMBOL_HN *) theToken.value;
  if (local) {
    top->argList = GenConstant(SYMBOL, variableName);
  } else {
    int count;
    // The lookup also counts the matches: none is an unknown global, and more than one is refused
    // as ambiguous instead of taking the first.
    void *theGlobal = FindImportedConstruct("defglobal", NULL, ValueToString(variableName), &count, TRUE, NULL);
    if (theGlobal == NULL) {
      GlobalReferenceErrorMessage(ValueToString(variableName));
      return Fail(top, NULL);
    }
    if (count > 1) {
      AmbiguousReferenceErrorMessage("defglobal", ValueToString(variableName));
      return Fail(top, NULL);
    }
    top->argList = GenConstant(DEFGLOBAL_PTR, theGlobal);
  }
  // The values are collected under a holder node, since collecting starts
  // a fresh argument list.
  struct expr *holder = GenConstant(RVOID, NULL);
  if (CollectArguments(holder, logicalName) == NULL) return Fail(top, NULL);
  top->argList->nextArg = holder->argList;
  // Detached first, as releasing the holder would otherwise free the values now linked under top.
  holder->argList = NULL;
  ReturnExpression(holder);

  // Only local names enter the list, so a bind of a global takes up no slot.
  if (!local) return top;
  struct expr *firstValue = top->argList->nextArg;
  struct constraintRecord *constraints =
      (firstValue != NULL) ? ExpressionToConstraintRecord(firstValue) : NULL;
  // The list takes over the constraint record. The position is not kept in the call, since a
  // surrounding loop may still shift it.
  InsertParsedBindName(variableName, constraints);
  return top;
}

struct expr *ParseReturnCall(struct expr *top, const char *logicalName) {
  if (EnclosingReturnContext() == FALSE) {
    PrintErrorMessage("PRCDRPSR", 2, TRUE, "The return function is not valid in this context.\n");
    return Fail(top, NULL);
  }
  // The value of a return is no place for another return, so the permission is withdrawn before
  // the argument is parsed.
  ReturnContext = FALSE;
  SavePPBuffer(" ");
  int error = FALSE;
  // NULL comes back both on failure and when there is no argument, so error has to be tested
  // before argList.
  top->argList = ArgumentParse(logicalName, &error);
  if (error) return Fail(top, NULL);
  if (top->argList == NULL) {
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
    return top;
  }
  struct token theToken;
  // One value at most: after it only ")" may follow. The two backups then remove that ")" and the
  // blank echoed before it.
  SavePPBuffer(" ");
  GetToken(logicalName, &theToken);
  if (theToken.type != RIGHT_PAREN) return Fail(top, "return function");
  PPBackup();
  PPBackup();
  SavePPBuffer(")");
  return top;
}

// Takes no arguments, so the next token has to be ")" and the node is returned with an empty
// argument list.
struct expr *ParseBreakCall(struct expr *top, const char *logicalName) {
  if (EnclosingBreakContext() == FALSE) {
    PrintErrorMessage("PRCDRPSR", 2, TRUE, "The break function not valid in this context.\n");
    return Fail(top, NULL);
  }
  struct token theToken;
  SavePPBuffer(" ");
  GetToken(logicalName, &theToken);
  if (theToken.type != RIGHT_PAREN) return Fail(top, "break function");
  PPBackup();
  PPBackup();
  SavePPBuffer(")");
  return top;
}

// Lays out the switched value followed by pairs: a case value and its actions, or an RVOID marker
// and the default actions. Two cases and a default give 1 + 2 * 3 = 7 arguments.
struct expr *ParseSwitchCall(struct expr *top, const char *logicalName) {
  struct token theToken;
  // Raised for the whole call, so each way out has to lower it again, the failure path at the end
  // included.
  IncrementIndentDepth(3);
  SavePPBuffer(" ");
  top->argList = ParseAtomOrExpression(logicalName, NULL);
  if (top->argList == NULL) {
    DecrementIndentDepth(3);
    return Fail(top, NULL);
  }

  // Tail of the argument list. Each accepted piece is linked here at once, which lets the error
  // path free it through top.
  struct expr *last = top->argList;
  int caseCount = 0;
  bool defaultSeen = false;
  int returnContext = EnclosingReturnContext();
  int breakContext = EnclosingBreakContext();

  for (;;) {
    PPCRAndIndent();
    GetToken(logicalName, &theToken);
    if (theToken.type == RIGHT_PAREN) break;
    if (theToken.type != LEFT_PAREN) goto syntaxError;

    GetToken(logicalName, &theToken);
    if (IsSymbol(theToken, "case")) {
      if (defaultSeen) goto syntaxError;
      SavePPBuffer(" ");
      struct expr *value = ParseAtomOrExpression(logicalName, NULL);
      if (value == NULL) goto error;
      // Starts behind the switched value and steps over two nodes at a time, from case value to
      // case value. Earlier clauses are complete pairs by now, so the double step never meets a
      // missing actions node.
      for (struct expr *earlier = top->argList->nextArg; earlier != NULL; earlier = earlier->nextArg->nextArg) {
        if (earlier->type == value->type && earlier->value == value->value &&
            IdenticalExpression(earlier->argList, value->argList)) {
          PrintErrorMessage("PRCDRPSR", 3, TRUE, "Duplicate case found in switch function.\n");
          // The new value is not linked yet, so releasing top would not reach it.
          ReturnExpression(value);
          goto error;
        }
      }
      SavePPBuffer(" ");
      GetToken(logicalName, &theToken);
      if (!IsSymbol(theToken, "then")) {
        ReturnExpression(value);
        goto syntaxError;
      }
      last->nextArg = value;
      last = value;
      caseCount++;
    } else if (IsSymbol(theToken, "default")) {
      // A default is allowed once, and only after two cases. Since a case after it is refused
      // above, it is also the last clause.
      if (defaultSeen || caseCount < 2) goto syntaxError;
      defaultSeen = true;
      // The marker fills the place of a case value and so keeps the arguments in pairs.
      struct expr *marker = GenConstant(RVOID, NULL);
      last->nextArg = marker;
      last = marker;
    } else {
      goto syntaxError;
    }

    // Set anew for each clause, because both flags are cleared after a group so that they do not
    // carry over to the next case value.
    ReturnContext = returnContext;
    BreakContext = breakContext;
    {
      struct expr *actions = ParseGroup(logicalName, &theToken, NULL);
      ReturnContext = FALSE;
      BreakContext = FALSE;
      if (actions == NULL) goto error;
      last->nextArg = actions;
      last = actions;
      if (theToken.type != RIGHT_PAREN) goto syntaxError;
      CloseGroupInPPBuffer();
    }
  }

  // Also catches a switch with no default, or with no clauses at all, that closes too early.
  if (caseCount < 2) goto syntaxError;
  DecrementIndentDepth(3);
  PPBackup();
  PPBackup();
  SavePPBuffer(")");
  return top;

// Errors without a message of their own enter here and fall through. Those already reported jump
// to the label below, so that only one message is printed.
syntaxError:
  SyntaxErrorMessage("switch function");
error:
  DecrementIndentDepth(3);
  ReturnExpression(top);
  return NULL;
}

}  // namespace

extern "C" {

// Ties each function name to its parser. A parser receives the call node and answers the finished
// expression, or NULL after releasing what it was given.
void ProceduralFunctionParsers(void) {
  AddFunctionParser("bind", ParseBindCall);
  AddFunctionParser("progn", ParsePrognCall);
  AddFunctionParser("if", ParseIfCall);
  AddFunctionParser("while", ParseWhileCall);
  AddFunctionParser("loop-for-count", ParseLoopForCountCall);
  AddFunctionParser("return", ParseReturnCall);
  AddFunctionParser("break", ParseBreakCall);
  AddFunctionParser("switch", ParseSwitchCall);
}

struct parsedBindName *GetParsedBindNames(void) { return ListOfParsedBindNames; }

// Does not free the list it replaces: a caller that still needs the old one must fetch it with
// GetParsedBindNames first, as ParseLoopForCountCall does.
void SetParsedBindNames(struct parsedBindName *list) { ListOfParsedBindNames = list; }

int ParsedBindNamesEmpty(void) { return (ListOfParsedBindNames == NULL) ? TRUE : FALSE; }

// Frees the entries together with their constraint records and leaves the list empty. A list saved
// elsewhere is not touched.
void ClearParsedBindNames(void) {
  while (ListOfParsedBindNames != NULL) {
    struct parsedBindName *next = ListOfParsedBindNames->next;
    RemoveConstraint(ListOfParsedBindNames->constraint);
    rtn_struct(parsedBindName, ListOfParsedBindNames);
    ListOfParsedBindNames = next;
  }
}

// After a nested body is parsed: the names it bound stay first, and the
// enclosing body's list follows them, so that the construct counts both.
void AppendParsedBindNames(struct parsedBindName *outer) {
  if (ListOfParsedBindNames == NULL) {
    ListOfParsedBindNames = outer;
    return;
  }
  struct parsedBindName *last = ListOfParsedBindNames;
  while (last->next != NULL) last = last->next;
  // The outer entries are linked in, not copied, so the caller must not free them separately.
  last->next = outer;
}

long CountParsedBindNames(void) {
  long count = 0;
  for (struct parsedBindName *entry = ListOfParsedBindNames; entry != NULL; entry = entry->next) count++;
  return count;
}

// Positions start at 1, which leaves 0 free to mean that the name is not in the list.
long SearchParsedBindNames(struct symbolHashNode *name) {
  long position = 1;
  for (struct parsedBindName *entry = ListOfParsedBindNames; entry != NULL; entry = entry->next, position++) {
    if (entry->name == name) return position;
  }
  return 0;
}

// Answers the position of the name, adding it at the end if it is new: with ?a, ?b in the list, ?b
// gives 2 and ?c is appended as 3. The constraint record belongs to the list after the call, so
// the caller must not use or free it again.
long InsertParsedBindName(struct symbolHashNode *name, struct constraintRecord *constraint) {
  long position = 1;
  struct parsedBindName *last = NULL;
  for (struct parsedBindName *entry = ListOfParsedBindNames; entry != NULL; entry = entry->next, position++) {
    if (entry->name == name) {
      if (constraint != NULL) {
        // The union is built before either source is released. A NULL constraint skips this and
        // leaves the recorded one as it is.
        struct constraintRecord *merged = UnionConstraints(constraint, entry->constraint);
        RemoveConstraint(constraint);
        RemoveConstraint(entry->constraint);
        entry->constraint = merged;
      }
      return position;
    }
    last = entry;
  }
  struct parsedBindName *entry = get_struct(parsedBindName);
  entry->name = name;
  entry->constraint = constraint;
  entry->next = NULL;
  if (last == NULL) ListOfParsedBindNames = entry;
  else last->next = entry;
  return position;
}

// Walks over the links instead of the entries, so the head needs no special case. Names behind the
// removed one move up a position, and an unknown name changes nothing.
void RemoveParsedBindName(struct symbolHashNode *name) {
  struct parsedBindName **link = &ListOfParsedBindNames;
  while (*link != NULL) {
    if ((*link)->name == name) {
      struct parsedBindName *gone = *link;
      *link = gone->next;
      RemoveConstraint(gone->constraint);
      rtn_struct(parsedBindName, gone);
      return;
    }
    link = &(*link)->next;
  }
}

// The record still belongs to the list and must not be freed by the caller. NULL means either an
// unknown name or an entry without a constraint.
struct constraintRecord *FindBindConstraints(struct symbolHashNode *name) {
  for (struct parsedBindName *entry = ListOfParsedBindNames; entry != NULL; entry = entry->next) {
    if (entry->name == name) return entry->constraint;
  }
  return NULL;
}

}  // extern "C"
