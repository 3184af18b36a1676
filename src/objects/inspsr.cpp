/*
 * inspsr.cpp: turns the text of make-instance, initialize-instance and the
 * other instance-changing calls into expressions: the name or instance, the
 * class (a literal class name is resolved now), the new name of the
 * duplicate family, and the slot overrides, each a slot-name expression
 * followed by a holder node whose arguments are the value expressions.
 */
#include "inspsr.h"

#include <cstring>

#include "classcom.h"
#include "classpsr.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "insmngr.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"

namespace {

// Parses calls that create or change instances into argument chains that the commands walk by
// position. The general parser reads the leading arguments for its kind of call, then hands over
// to the override parser with the next token already in ObjectParseToken; that shared token is the
// link between them. A second, simpler parser accepts constants only and reads its tokens itself.
// Both attach nodes to the call as early as they can, so that freeing the call on an error frees
// nearly everything built so far.
enum Kind { MAKE, INITIALIZE, MODIFY, DUPLICATE };

// Make and initialize are matched by full name. Modify is matched by substring, which covers its
// active- and message- names too, and whatever is left counts as duplicate. A new command using
// this parser would therefore be handled as a duplicate unless it is added here.
Kind KindOf(struct expr *top)
{
  const char *name = ValueToString(((struct FunctionDefinition *) top->value)->callName);
  if ((strcmp(name, "make-instance") == 0) || (strcmp(name, "active-make-instance") == 0)) return MAKE;
  if ((strcmp(name, "initialize-instance") == 0) || (strcmp(name, "active-initialize-instance") == 0)) {
    return INITIALIZE;
  }
  if (strstr(name, "modify-instance") != NULL) return MODIFY;
  return DUPLICATE;
}

// Accepts NULL, and matches only a constant symbol, not an expression that would evaluate to one.
int IsSymbol(struct expr *e, const char *text)
{
  return (e != NULL) && (e->type == SYMBOL) && (strcmp(ValueToString(e->value), text) == 0);
}

// Builds a call, not a name, so a fresh name is generated each time the finished expression is
// evaluated.
struct expr *GensymCall() { return GenConstant(FUNCTION_CALL, FindFunction("gensym*")); }

// Common error exit: frees the call with all that is attached to it and undoes the indentation
// added on entry. Nodes not yet attached must be freed by the caller first.
struct expr *Fail(struct expr *top)
{
  SetEvaluationError(TRUE);
  ReturnExpression(top);
  DecrementIndentDepth(3);
  return NULL;
}

// The name and class of make-instance; the first argument is already read.
int ParseNameAndClass(struct expr *top, const char *readSource)
{
  int error = FALSE;
  struct expr *classExp;
  // A leading "of" is ambiguous, and the next argument decides. In (make-instance of A) it is the
  // keyword, so A is the class and the name is generated. In (make-instance of of A) the first is
  // the instance's name and the second the keyword.
  if (IsSymbol(top->argList, "of")) {
    struct expr *second = ArgumentParse(readSource, &error);
    if (error) return FALSE;
    if (second == NULL) {
      SyntaxErrorMessage("instance class");
      return FALSE;
    }
    if (!IsSymbol(second, "of")) {
      // The "of" was stored as the name, so it is freed before the generated name takes its place.
      ReturnExpression(top->argList);
      top->argList = GensymCall();
      classExp = second;
    } else {
      ReturnExpression(second);
      SavePPBuffer(" ");
      classExp = ArgumentParse(readSource, &error);
      if (error) return FALSE;
      if (classExp == NULL) {
        SyntaxErrorMessage("instance class");
        return FALSE;
      }
    }
  } else {
    GetToken(readSource, &ObjectParseToken);
    if ((GetType(ObjectParseToken) != SYMBOL) || (strcmp(ValueToString(ObjectParseToken.value), "of") != 0)) {
      SyntaxErrorMessage("make-instance");
      return FALSE;
    }
    SavePPBuffer(" ");
    classExp = ArgumentParse(readSource, &error);
    if (error) return FALSE;
    if (classExp == NULL) {
      SyntaxErrorMessage("instance class");
      return FALSE;
    }
  }
  // Attached before the class is resolved, so that a failure there lets the caller free it along
  // with the call.
  top->argList->nextArg = classExp;
  return ResolveClassNameConstant(classExp);
}

}  // namespace

extern "C" {

// Produces the chain name or instance, then class (make) or new name (duplicate), then the
// override pairs. Each branch must leave last on the final leading argument and the following
// token in ObjectParseToken. Returns NULL after an error, with top already freed.
struct expr *ParseInitializeInstance(struct expr *top, const char *readSource)
{
  int error = FALSE;
  IncrementIndentDepth(3);
  if (top->type == UNKNOWN_TOKEN) {
    top->type = FUNCTION_CALL;
  } else {
    SavePPBuffer(" ");
  }
  top->argList = ArgumentParse(readSource, &error);
  if (error) return Fail(top);
  if (top->argList == NULL) {
    SyntaxErrorMessage("instance");
    return Fail(top);
  }
  SavePPBuffer(" ");
  Kind kind = KindOf(top);
  struct expr *last = top->argList;
  if (kind == MAKE) {
    if (!ParseNameAndClass(top, readSource)) return Fail(top);
    last = top->argList->nextArg;
    PPCRAndIndent();
    GetToken(readSource, &ObjectParseToken);
  } else if (kind == DUPLICATE) {
    PPCRAndIndent();
    GetToken(readSource, &ObjectParseToken);
    if ((GetType(ObjectParseToken) == SYMBOL) && (strcmp(ValueToString(ObjectParseToken.value), "to") == 0)) {
      // The token was printed on a new line before it was known to be "to"; both the token and the
      // line break are taken back so that the new name stays on the first line.
      PPBackup();
      PPBackup();
      SavePPBuffer(" to ");
      struct expr *newName = ArgumentParse(readSource, &error);
      if (error) return Fail(top);
      if (newName == NULL) {
        SyntaxErrorMessage("instance name");
        return Fail(top);
      }
      last->nextArg = newName;
      PPCRAndIndent();
      GetToken(readSource, &ObjectParseToken);
    } else {
      // Without "to" the token just read belongs to the overrides, so it is left in place. The
      // generated name keeps the overrides at the third argument, where the duplicate commands
      // look for them.
      last->nextArg = GensymCall();
    }
    last = last->nextArg;
  } else {
    PPCRAndIndent();
    GetToken(readSource, &ObjectParseToken);
  }
  last->nextArg = ParseSlotOverrides(readSource, &error);
  if (error) return Fail(top);
  // The override parser stops at the first token that is not a left parenthesis; only the one
  // closing the call is acceptable here.
  if (GetType(ObjectParseToken) != RIGHT_PAREN) {
    SyntaxErrorMessage("slot-override");
    return Fail(top);
  }
  DecrementIndentDepth(3);
  return top;
}

// Expects the next token in ObjectParseToken and leaves there the one that ended the list. Two
// overrides give name, holder, name, holder, linked through nextArg, with the values under each
// holder's argList. No overrides give NULL without an error, so callers must test the error flag
// and not the result.
struct expr *ParseSlotOverrides(const char *readSource, int *error)
{
  struct expr *top = NULL;
  struct expr *lastHolder = NULL;
  *error = FALSE;
  while (GetType(ObjectParseToken) == LEFT_PAREN) {
    *error = FALSE;
    struct expr *slotName = ArgumentParse(readSource, error);
    if (*error) {
      ReturnExpression(top);
      return NULL;
    }
    // No expression means the parentheses were empty, and an override needs at least a slot name.
    if (slotName == NULL) {
      SyntaxErrorMessage("slot-override");
      *error = TRUE;
      ReturnExpression(top);
      SetEvaluationError(TRUE);
      return NULL;
    }
    struct expr *holder = GenConstant(SYMBOL, VORLATrueSymbol);
    if (CollectArguments(holder, readSource) == NULL) {
      *error = TRUE;
      // The slot name is not linked into the chain yet, so freeing top alone would miss it.
      ReturnExpression(slotName);
      ReturnExpression(top);
      return NULL;
    }
    slotName->nextArg = holder;
    if (lastHolder == NULL) {
      top = slotName;
    } else {
      lastHolder->nextArg = slotName;
    }
    lastHolder = holder;
    PPCRAndIndent();
    GetToken(readSource, &ObjectParseToken);
  }
  // The ending token was printed on a fresh line; it is moved up to follow the last item directly.
  PPBackup();
  PPBackup();
  SavePPBuffer(ObjectParseToken.printForm);
  return top;
}

// Builds the same chain shape from tokens alone, so names, classes and slot names must be literals
// and no general expression is parsed. Name and class are both required. Returns NULL after an
// error, with top freed.
struct expr *ParseSimpleInstance(struct expr *top, const char *readSource)
{
  GetToken(readSource, &ObjectParseToken);
  if ((GetType(ObjectParseToken) != INSTANCE_NAME) && (GetType(ObjectParseToken) != SYMBOL)) {
    SyntaxErrorMessage("make-instance");
    SetEvaluationError(TRUE);
    ReturnExpression(top);
    return NULL;
  }
  // A plain symbol is accepted as the name too and is stored as an instance name either way.
  top->argList = GenConstant(INSTANCE_NAME, ObjectParseToken.value);
  GetToken(readSource, &ObjectParseToken);
  int ok = (GetType(ObjectParseToken) == SYMBOL) && (strcmp(ValueToString(ObjectParseToken.value), "of") == 0);
  if (ok) {
    GetToken(readSource, &ObjectParseToken);
    ok = (GetType(ObjectParseToken) == SYMBOL);
  }
  if (!ok) {
    SyntaxErrorMessage("make-instance");
    SetEvaluationError(TRUE);
    ReturnExpression(top);
    return NULL;
  }
  struct expr *classExp = GenConstant(SYMBOL, ObjectParseToken.value);
  top->argList->nextArg = classExp;
  if (!ResolveClassNameConstant(classExp)) {
    SetEvaluationError(TRUE);
    ReturnExpression(top);
    return NULL;
  }
  struct expr *last = classExp;
  for (;;) {
    GetToken(readSource, &ObjectParseToken);
    if (GetType(ObjectParseToken) == RIGHT_PAREN) return top;
    int bad = (GetType(ObjectParseToken) != LEFT_PAREN);
    if (!bad) {
      GetToken(readSource, &ObjectParseToken);
      bad = (GetType(ObjectParseToken) != SYMBOL);
    }
    if (bad) break;
    struct expr *slotName = GenConstant(SYMBOL, ObjectParseToken.value);
    struct expr *holder = GenConstant(SYMBOL, VORLATrueSymbol);
    slotName->nextArg = holder;
    // Name and holder join the chain before their values are read, so the error exit at the end
    // needs to free only top.
    last->nextArg = slotName;
    last = holder;
    struct expr *lastValue = NULL;
    for (;;) {
      GetToken(readSource, &ObjectParseToken);
      int type = GetType(ObjectParseToken);
      if (type == RIGHT_PAREN) break;
      struct expr *value = NULL;
      if ((type == FLOAT) || (type == INTEGER) || (type == SYMBOL) || (type == STRING) ||
          (type == INSTANCE_NAME)) {
        value = GenConstant(type, ObjectParseToken.value);
      } else if (type == LEFT_PAREN) {
        GetToken(readSource, &ObjectParseToken);
        // The one call allowed as a value is create$ without arguments, which stands for an empty
        // multifield. Its closing parenthesis is consumed here, so the loop goes on with the next
        // value; anything else in parentheses leaves value NULL and is an error.
        if ((GetType(ObjectParseToken) == SYMBOL) &&
            (strcmp(ValueToString(ObjectParseToken.value), "create$") == 0)) {
          GetToken(readSource, &ObjectParseToken);
          if (GetType(ObjectParseToken) == RIGHT_PAREN) {
            value = GenConstant(FUNCTION_CALL, FindFunction("create$"));
          }
        }
      }
      if (value == NULL) {
        bad = TRUE;
        break;
      }
      if (lastValue == NULL) {
        holder->argList = value;
      } else {
        lastValue->nextArg = value;
      }
      lastValue = value;
    }
    if (bad) break;
  }
  SyntaxErrorMessage("slot-override");
  SetEvaluationError(TRUE);
  ReturnExpression(top);
  return NULL;
}

// Replaces a literal class name by the class itself, so a missing or abstract class is reported
// when the call is parsed. It prints the message but does not set the evaluation error; its
// callers do that.
int ResolveClassNameConstant(struct expr *classExp)
{
  // Any other expression, such as a variable, is left to be evaluated at run time and counts as
  // success.
  if (classExp->type != SYMBOL) return TRUE;
  DEFCLASS *cls = LookupDefclassInScope(ValueToString(classExp->value));
  if (cls == NULL) {
    CantFindItemErrorMessage("class", ValueToString(classExp->value));
    return FALSE;
  }
  if (ClassAbstractP(cls)) {
    AbstractClassInstanceError(ValueToString(classExp->value));
    return FALSE;
  }
  classExp->type = DEFCLASS_PTR;
  classExp->value = cls;
  return TRUE;
}

}  // extern "C"
