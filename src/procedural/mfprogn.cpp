/*
 * mfprogn.cpp: progn$. The parser turns every reference to the field
 * variable ?v (and ?v-index) in the body into a call of a hidden function
 * that carries the number of progn$ loops between the reference and the
 * loop owning the variable; at run time each running loop keeps one frame
 * on a stack, and the hidden functions step down that many frames.
 *
 * The multifield a loop walks is held installed for the whole loop, so
 * that a body which rebinds the variable it came from cannot free the
 * fields still to be visited.
 */
#include "mfprogn.h"

#include <string.h>

#include "argacces.h"
#include "constrnt.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "memory.h"
#include "multifld.h"
#include "pprint.h"
#include "prcdrfun.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

namespace {

struct prognFieldFrame {
  unsigned short type;
  void *value;
  VORLA_INT index;
  struct prognFieldFrame *next;
};

struct prognFieldFrame *FrameStack = NULL;

struct expr *Fail(struct expr *top, bool syntax) {
  if (syntax) SyntaxErrorMessage("progn$");
  ReturnExpression(top);
  return NULL;
}

struct prognFieldFrame *FrameAtDepth(struct expr *depthArgument) {
  long depth = (depthArgument != NULL) ? ValueToLong(depthArgument->value) : 0;
  struct prognFieldFrame *frame = FrameStack;
  while (depth > 0 && frame != NULL) {
    frame = frame->next;
    depth--;
  }
  return frame;
}

// Rewrites the references to the field variable (and to its -index twin)
// in an expression chain; depth counts the progn$ loops entered on the way.
void ReplaceFieldVariable(struct expr *theExpr, SYMBOL_HN *fieldVariable, int depth,
                          struct FunctionDefinition *prognFunction, struct FunctionDefinition *fieldFunction,
                          struct FunctionDefinition *indexFunction) {
  const char *fieldName = ValueToString(fieldVariable);
  size_t length = strlen(fieldName);
  for (; theExpr != NULL; theExpr = theExpr->nextArg) {
    if (theExpr->type == SINGLEFIELD_VARIABLE) {
      const char *name = ValueToString(theExpr->value);
      struct FunctionDefinition *replacement = NULL;
      if (theExpr->value == fieldVariable) {
        replacement = fieldFunction;
      } else if (strncmp(name, fieldName, length) == 0 && strcmp(name + length, "-index") == 0) {
        replacement = indexFunction;
      }
      if (replacement != NULL) {
        theExpr->type = FUNCTION_CALL;
        theExpr->value = replacement;
        theExpr->argList = GenConstant(INTEGER, AddLong(depth));
      }
    } else if (theExpr->argList != NULL) {
      bool nested = (theExpr->type == FUNCTION_CALL && theExpr->value == prognFunction);
      ReplaceFieldVariable(theExpr->argList, fieldVariable, nested ? depth + 1 : depth, prognFunction,
                           fieldFunction, indexFunction);
    }
  }
}

}  // namespace

extern "C" {

struct expr *MultifieldPrognParser(struct expr *top, const char *readSource) {
  struct token theToken;
  SYMBOL_HN *fieldVariable = NULL;

  SavePPBuffer(" ");
  GetToken(readSource, &theToken);
  if (theToken.type != LEFT_PAREN) {
    top->argList = ParseAtomOrExpression(readSource, &theToken);
    if (top->argList == NULL) return Fail(top, false);
  } else {
    GetToken(readSource, &theToken);
    if (theToken.type == SINGLEFIELD_VARIABLE) {
      fieldVariable = static_cast<SYMBOL_HN *>(theToken.value);
      SavePPBuffer(" ");
      top->argList = ParseAtomOrExpression(readSource, NULL);
      if (top->argList == NULL) return Fail(top, false);
      GetToken(readSource, &theToken);
      if (theToken.type != RIGHT_PAREN) return Fail(top, true);
    } else if (theToken.type == SYMBOL) {
      top->argList = Function2Parse(readSource, ValueToString(theToken.value));
      if (top->argList == NULL) return Fail(top, false);
    } else {
      return Fail(top, true);
    }
  }

  if (CheckArgumentAgainstRestriction(top->argList, 'm')) return Fail(top, true);

  struct parsedBindName *saved = GetParsedBindNames();
  SetParsedBindNames(NULL);
  IncrementIndentDepth(3);
  BreakContext = TRUE;
  ReturnContext = (svContexts != NULL) ? svContexts->returnContext : FALSE;
  PPCRAndIndent();
  struct expr *group = GroupActions(readSource, &theToken, TRUE, NULL);
  DecrementIndentDepth(3);
  PPBackup();
  PPBackup();
  SavePPBuffer(theToken.printForm);

  if (group == NULL || theToken.type != RIGHT_PAREN) {
    if (group != NULL) SyntaxErrorMessage("progn$");
    ReturnExpression(group);
    ClearParsedBindNames();
    SetParsedBindNames(saved);
    return Fail(top, false);
  }
  top->argList->nextArg = group->argList;
  group->argList = NULL;
  ReturnExpression(group);

  if (fieldVariable != NULL && SearchParsedBindNames(fieldVariable) != 0) {
    ClearParsedBindNames();
    SetParsedBindNames(saved);
    PrintErrorMessage("MULTIFUN", 2, FALSE, "Cannot rebind field variable in function progn$.\n");
    return Fail(top, false);
  }

  AppendParsedBindNames(saved);

  if (fieldVariable != NULL) {
    ReplaceFieldVariable(top->argList->nextArg, fieldVariable, 0, FindFunction("progn$"),
                         FindFunction("(get-progn$-field)"), FindFunction("(get-progn$-index)"));
  }
  return top;
}

void MultifieldPrognFunction(DATA_OBJECT_PTR result) {
  struct prognFieldFrame *frame = get_struct(prognFieldFrame);
  frame->type = SYMBOL;
  frame->value = VORLAFalseSymbol;
  frame->index = 0;
  frame->next = FrameStack;
  FrameStack = frame;
  SetFalseResult(result);

  DATA_OBJECT sequence;
  if (ArgTypeCheck("progn$", 1, MULTIFIELD, &sequence) == FALSE) {
    FrameStack = frame->next;
    rtn_struct(prognFieldFrame, frame);
    return;
  }

  struct multifield *segment = static_cast<struct multifield *>(sequence.value);
  MultifieldInstall(segment);
  struct expr *actions = CurrentExpression->argList->nextArg;
  bool stopped = false;
  for (long i = sequence.begin; i <= sequence.end && !stopped; i++) {
    frame->type = GetMFType(segment, i);
    frame->value = GetMFValue(segment, i);
    frame->index = (VORLA_INT) (i + 1);
    for (struct expr *action = actions; action != NULL; action = action->nextArg) {
      EvaluateExpression(action, result);
      if (HaltExecution || BreakFlag || ReturnFlag) {
        if (HaltExecution) {
          SetFalseResult(result);
        }
        stopped = true;
        break;
      }
    }
  }
  BreakFlag = FALSE;

  // Only released here: an ephemeral multifield is still on the
  // collector's list, and an owned one is freed by its owner.
  MultifieldDeinstall(segment);
  FrameStack = frame->next;
  rtn_struct(prognFieldFrame, frame);
}

void GetMvPrognField(DATA_OBJECT_PTR result) {
  struct prognFieldFrame *frame = FrameAtDepth(CurrentExpression->argList);
  if (frame == NULL) {
    SetFalseResult(result);
    return;
  }
  result->type = frame->type;
  result->value = frame->value;
}

VORLA_INT GetMvPrognIndex(void) {
  struct prognFieldFrame *frame = FrameAtDepth(CurrentExpression->argList);
  return (frame != NULL) ? frame->index : 0;
}

}  // extern "C"
