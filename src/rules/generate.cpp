/*
 * generate.cpp: turns the constraint trees of pattern fields into test
 * expressions and decides where each test runs: in the pattern network
 * (only the entity being matched) or in the join that brings the pattern
 * in (also the entities of earlier patterns). Everything specific to a
 * pattern kind comes from the generator operations of its pattern parser.
 */
#include "generate.h"

#include "expressn.h"
#include "globlpsr.h"
#include "pattern.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"

namespace {

struct expr *NewCall(struct FunctionDefinition *fn, struct expr *args)
{
  struct expr *call = GenConstant(FUNCTION_CALL, fn);
  call->argList = args;
  return call;
}

bool IsConstantType(int type)
{
  return (type == FLOAT) || (type == INTEGER) || (type == SYMBOL) || (type == STRING) ||
         (type == INSTANCE_NAME);
}

bool IsVariable(int type) { return (type == SINGLEFIELD_VARIABLE) || (type == MULTIFIELD_VARIABLE); }

/* The expression refers to no variable of another pattern. */
bool AllVariablesInPattern(struct lhsParseNode *e, int pattern)
{
  // Siblings are walked through right and nested arguments through the recursion on bottom, so a
  // variable deep inside a call is found too. An empty expression gives true.
  for (; e != NULL; e = e->right) {
    if (IsVariable(e->type)) {
      // A variable without a referringNode does not count as foreign, so it alone cannot move a
      // test to the join.
      if ((e->referringNode != NULL) && (e->referringNode->pattern != pattern)) return false;
    }
    if (!AllVariablesInPattern(e->bottom, pattern)) return false;
  }
  return true;
}

// Copies a parse tree into expression form: right becomes nextArg and bottom becomes argList.
// Variables that have a referringNode are then rewritten in place by the pattern parser of the
// pattern that binds them. joinFlavour picks the replacement hook, so it must agree with the
// network the finished test will run in.
struct expr *ReplaceGetvars(struct lhsParseNode *node, bool joinFlavour)
{
  if (node == NULL) return NULL;
  struct expr *e = GenConstant(node->type, node->value);
  e->nextArg = ReplaceGetvars(node->right, joinFlavour);
  e->argList = ReplaceGetvars(node->bottom, joinFlavour);
  if (IsVariable(node->type) && (node->referringNode != NULL)) {
    struct patternParser *p = node->referringNode->patternType;
    if (p != NULL) {
      if (joinFlavour && (p->replaceJNGetvar != NULL))
        (*p->replaceJNGetvar)(e, node->referringNode);
      else if (!joinFlavour && (p->replacePNGetfield != NULL))
        (*p->replacePNGetfield)(e, node->referringNode);
    }
  } else if (e->type == GLOBAL_VARIABLE) {
    ReplaceGlobalVariable(e);
  }
  return e;
}

struct expr *ConstantTest(struct lhsParseNode *node, bool pn)
{
  struct patternParser *p = node->patternType;
  // A pattern kind's own constant generator gets the whole node, negation included, and its result
  // is used as it is. Otherwise a fetch of the field is compared with the constant through PTR_EQ
  // or PTR_NEQ.
  if (pn && (p->genPNConstant != NULL)) return (*p->genPNConstant)(node);
  if (!pn && (p->genJNConstant != NULL)) return (*p->genJNConstant)(node);
  struct expr *fetch = pn ? (*p->genPNGetfield)(node) : (*p->genJNGetvar)(node);
  fetch->nextArg = GenConstant(node->type, node->value);
  return NewCall(node->negated ? PTR_NEQ : PTR_EQ, fetch);
}

struct expr *PNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring)
{
  if (self->patternType->genPNCompare == NULL) return NULL;
  return (*self->patternType->genPNCompare)(self, referring);
}

// The two sides may belong to different pattern kinds. A specialised comparison is used only if
// both parsers name the same generator function. Otherwise each side is fetched by its own parser
// and the two values are compared by a general call.
struct expr *JNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring)
{
  struct patternParser *sp = self->patternType, *rp = referring->patternType;
  if ((sp == NULL) || (rp == NULL) || (sp->genJNCompare == NULL) || (rp->genJNCompare == NULL))
    return NULL;
  if (sp->genJNCompare == rp->genJNCompare) return (*sp->genJNCompare)(self, referring);
  struct expr *a = (*sp->genJNGetvar)(self);
  a->nextArg = (*rp->genJNGetvar)(referring);
  return NewCall(self->negated ? PTR_NEQ : PTR_EQ, a);
}

// Sets at most one of the two results, and leaves both NULL for a node that needs no test.
// testInPN is only a permission: an expression that uses a variable of another pattern still goes
// to the join.
void OneConstraint(struct lhsParseNode *node, bool testInPN, struct expr **pn, struct expr **jn)
{
  *pn = NULL;
  *jn = NULL;
  if (IsConstantType(node->type)) {
    if (testInPN) *pn = ConstantTest(node, true);
    else *jn = ConstantTest(node, false);
  } else if (node->type == COLON_CONSTRAINT) {
    // The place of the test and the flavour of the variable replacement are chosen together, since
    // the pattern network has only the current entity to read variables from.
    if (testInPN && AllVariablesInPattern(node->expression, node->pattern)) {
      struct expr *t = ReplaceGetvars(node->expression, false);
      *pn = node->negated ? NewCall(PTR_NOT, t) : t;
    } else {
      struct expr *t = ReplaceGetvars(node->expression, true);
      *jn = node->negated ? NewCall(PTR_NOT, t) : t;
    }
  } else if (node->type == EQUALS_CONSTRAINT) {
    struct patternParser *p = node->patternType;
    if (testInPN && AllVariablesInPattern(node->expression, node->pattern)) {
      struct expr *fetch = (*p->genPNGetfield)(node);
      fetch->nextArg = ReplaceGetvars(node->expression, false);
      *pn = NewCall(node->negated ? PTR_NEQ : PTR_EQ, fetch);
    } else {
      struct expr *fetch = (*p->genJNGetvar)(node);
      fetch->nextArg = ReplaceGetvars(node->expression, true);
      *jn = NewCall(node->negated ? PTR_NEQ : PTR_EQ, fetch);
    }
  } else if (IsVariable(node->type)) {
    // With no referringNode there is no other occurrence to compare with, so the variable yields
    // no test.
    if (node->referringNode == NULL) return;
    if (testInPN && (node->referringNode->pattern == node->pattern))
      *pn = PNVariableComparison(node, node->referringNode);
    else
      *jn = JNVariableComparison(node, node->referringNode);
  }
}

struct expr *WrapOr(struct expr *list)
{
  // A single alternative is returned bare; PTR_OR is added only from two upwards.
  if ((list != NULL) && (list->nextArg != NULL)) return NewCall(PTR_OR, list);
  return list;
}

}  // namespace

extern "C" {

void FieldConversion(struct lhsParseNode *theField, struct lhsParseNode *thePattern)
{
  if (theField == NULL) {
    VORLASystemFault("ANALYSIS", 3, 4);
    return;
  }

  bool testInPN = true;
  // Two or more alternatives must stay in one network, because pattern tests and join tests both
  // have to pass. Take red|?y with ?y bound in an earlier pattern: split up, it would demand red
  // and ?y together. One foreign variable therefore sends every alternative to the join, constants
  // too. A lone conjunction such as red&~?y may be split, with red tested in the pattern network
  // and ~?y in the join.
  if ((theField->bottom != NULL) && (theField->bottom->bottom != NULL)) {
    for (struct lhsParseNode *alt = theField->bottom; alt != NULL && testInPN; alt = alt->bottom) {
      for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
        if (IsVariable(n->type) && (n->referringNode != NULL) &&
            (n->referringNode->pattern != theField->pattern)) {
          testInPN = false;
          break;
        }
        if (((n->type == COLON_CONSTRAINT) || (n->type == EQUALS_CONSTRAINT)) &&
            !AllVariablesInPattern(n->expression, theField->pattern)) {
          testInPN = false;
          break;
        }
      }
    }
  }

  struct expr *pnList = NULL, *pnLast = NULL, *jnList = NULL, *jnLast = NULL;
  for (struct lhsParseNode *alt = theField->bottom; alt != NULL; alt = alt->bottom) {
    struct expr *pnTest = NULL, *jnTest = NULL;
    // Nodes linked by right are joined by "and" within one alternative, while bottom leads to the
    // next alternative. The pieces for the two networks are collected apart.
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      struct expr *pnPiece, *jnPiece;
      OneConstraint(n, testInPN, &pnPiece, &jnPiece);
      pnTest = CombineExpressions(pnTest, pnPiece);
      jnTest = CombineExpressions(jnTest, jnPiece);
    }
    // Alternatives are chained through nextArg, which makes the list ready to serve as the
    // argument list of PTR_OR. This needs each combined test to be a single expression with its
    // nextArg still free.
    if (pnTest != NULL) {
      if (pnLast == NULL) pnList = pnTest;
      else pnLast->nextArg = pnTest;
      pnLast = pnTest;
    }
    if (jnTest != NULL) {
      if (jnLast == NULL) jnList = jnTest;
      else jnLast->nextArg = jnTest;
      jnLast = jnTest;
    }
  }
  struct expr *pnResult = WrapOr(pnList);
  struct expr *jnResult = WrapOr(jnList);

  // The variable that names the field is handled apart from the constraints below it. Its
  // comparison is placed in front of their tests, in the network chosen by the pattern that binds
  // it.
  if (IsVariable(theField->type) && (theField->referringNode != NULL)) {
    if (theField->referringNode->pattern == theField->pattern) {
      pnResult = CombineExpressions(PNVariableComparison(theField, theField->referringNode), pnResult);
    } else if (theField->referringNode->pattern > 0) {
      jnResult = CombineExpressions(JNVariableComparison(theField, theField->referringNode), jnResult);
    }
  }

  theField->networkTest = pnResult;
  // The field's own test is assigned, but the join test is added to what the pattern already
  // holds, so converting one field after another accumulates their join tests. Converting the same
  // field twice would add its join test twice.
  thePattern->networkTest = CombineExpressions(thePattern->networkTest, jnResult);
}

struct expr *GetvarReplace(struct lhsParseNode *nodeList)
{
  return ReplaceGetvars(nodeList, true);
}

}  // extern "C"
