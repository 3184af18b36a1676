/*
 * factgen.cpp: the generators of the compact fact tests: fetches of slots
 * and multifield elements, comparisons of two fields, constant tests and
 * multifield slot length tests, in the pattern network and in the join
 * network. Each test is an expression node whose type selects its
 * evaluator and whose value is an interned bit string holding the test's
 * arguments; the bit layouts are stored as they are in images.
 */
#include "factgen.h"

#include <string.h>

#include "expressn.h"
#include "factrete.h"
#include "pattern.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"
#include "symbol.h"

extern "C" {

int FactNetworkOverflow = FALSE;

}

namespace {

void SetBits(unsigned char *bytes, int position, int width, unsigned long value)
{
  for (int i = 0; i < width; i++) {
    int bit = position + i;
    if (value & (1UL << i)) bytes[bit / 8] |= (unsigned char) (1U << (bit % 8));
  }
}

/* A packed field that cannot hold its value refuses the rule. */
unsigned long Checked(long value, int width, const char *what)
{
  long limit = (1L << width) - 1;
  if ((value < 0) || (value > limit)) {
    if (!FactNetworkOverflow) {
      PrintErrorMessage("FACTGEN", 1, TRUE, "The %s of a pattern exceeds the limit of %ld.\n",
                        what, (long) limit);
    }
    FactNetworkOverflow = TRUE;
    return 0;
  }
  return (unsigned long) value;
}

struct expr *BitTest(int type, const unsigned char *bytes, unsigned size)
{
  return GenConstant(type, AddBitMap(bytes, size));
}

bool IsSingle(int type) { return (type == SINGLEFIELD_VARIABLE) || (type == SINGLEFIELD_WILDCARD); }
bool IsMulti(int type) { return (type == MULTIFIELD_VARIABLE) || (type == MULTIFIELD_WILDCARD); }

/* Form 2: a whole single-field slot; form 3: a field fixed from one end;
   form 1: anything else. */
int FetchForm(struct lhsParseNode *node, bool replaceGetfield)
{
  if (!node->withinMultifieldSlot && (replaceGetfield || (node->slotNumber > 0))) return 2;
  /* A pattern address is fetched as the fact itself. */
  if (!node->withinMultifieldSlot) return 1;
  if (IsSingle(node->type) &&
      ((node->multifieldsBefore == 0) ||
       ((node->multifieldsBefore == 1) && (node->multifieldsAfter == 0))))
    return 3;
  if (IsMulti(node->type) && (node->multifieldsBefore == 0) && (node->multifieldsAfter == 0))
    return 3;
  return 1;
}

void FillForm3(unsigned char *b, struct lhsParseNode *node)
{
  if (IsSingle(node->type)) {
    if (node->multifieldsBefore == 0) {
      SetBits(b, 0, 1, 1);
      SetBits(b, 2, 7, Checked(node->singlefieldsBefore, 7, "offset of a field"));
    } else {
      SetBits(b, 1, 1, 1);
      SetBits(b, 9, 7, Checked(node->singlefieldsAfter, 7, "offset of a field"));
    }
  } else {
    SetBits(b, 0, 1, 1);
    SetBits(b, 1, 1, 1);
    SetBits(b, 2, 7, Checked(node->singlefieldsBefore, 7, "offset of a field"));
    SetBits(b, 9, 7, Checked(node->singlefieldsAfter, 7, "offset of a field"));
  }
}

void FillForm1(unsigned char *b, struct lhsParseNode *node, int fieldBit)
{
  if (node->slotNumber <= 0) {
    SetBits(b, 0, 1, 1);
  } else if (node->index <= 0) {
    SetBits(b, 1, 1, 1);
    SetBits(b, 16, 8, Checked(node->slotNumber - 1, 8, "slot index"));
  } else {
    SetBits(b, 16, 8, Checked(node->slotNumber - 1, 8, "slot index"));
    SetBits(b, fieldBit, 8, Checked(node->index - 1, 8, "field index"));
  }
}

struct expr *PNFetch(struct lhsParseNode *node, bool replaceGetfield)
{
  unsigned char b[4] = {0, 0, 0, 0};
  switch (FetchForm(node, replaceGetfield)) {
    case 2:
      SetBits(b, 0, 8, Checked(node->slotNumber - 1, 8, "slot index"));
      return BitTest(FACT_PN_VAR2, b, 1);
    case 3:
      FillForm3(b, node);
      SetBits(b, 16, 8, Checked(node->slotNumber - 1, 8, "slot index"));
      return BitTest(FACT_PN_VAR3, b, 3);
    default:
      FillForm1(b, node, 2);
      return BitTest(FACT_PN_VAR1, b, 3);
  }
}

struct expr *JNFetch(struct lhsParseNode *node)
{
  unsigned char b[4] = {0, 0, 0, 0};
  unsigned long pattern = Checked(node->pattern - 1, 8, "pattern number");
  switch (FetchForm(node, false)) {
    case 2:
      SetBits(b, 0, 8, pattern);
      SetBits(b, 8, 8, Checked(node->slotNumber - 1, 8, "slot index"));
      return BitTest(FACT_JN_VAR2, b, 2);
    case 3:
      FillForm3(b, node);
      SetBits(b, 16, 8, pattern);
      SetBits(b, 24, 8, Checked(node->slotNumber - 1, 8, "slot index"));
      return BitTest(FACT_JN_VAR3, b, 4);
    default:
      FillForm1(b, node, 24);
      SetBits(b, 2, 8, pattern);
      return BitTest(FACT_JN_VAR1, b, 4);
  }
}

void Rewrite(struct expr *target, struct expr *made)
{
  target->type = made->type;
  target->value = made->value;
  target->argList = made->argList;
  ReturnExpression(made);
}

bool WholeSingleSlot(struct lhsParseNode *n)
{
  return !n->withinMultifieldSlot && (n->slotNumber > 0);
}

bool FixedFromEnd(struct lhsParseNode *n)
{
  return (n->multifieldsBefore == 0) || ((n->multifieldsBefore == 1) && (n->multifieldsAfter == 0));
}

}  // namespace

extern "C" {

int CheckFactPatternLimits(struct lhsParseNode *ces)
{
  for (struct lhsParseNode *ce = ces; ce != NULL; ce = ce->bottom) {
    if ((ce->type != PATTERN_CE) || (ce->patternType == NULL) ||
        (ce->patternType->genPNConstant != FactGenPNConstant))
      continue;
    for (struct lhsParseNode *f = ce->right; f != NULL; f = f->right) {
      struct lhsParseNode *fields = f->multifieldSlot ? f->bottom : f;
      for (struct lhsParseNode *n = fields; n != NULL; n = f->multifieldSlot ? n->right : NULL) {
        if (n->index > 0) Checked(n->index, 8, "field index");
        Checked((n->slotNumber > 0) ? n->slotNumber - 1 : 0, 8, "slot index");
        Checked(n->singlefieldsAfter, 8, "number of fields after a field");
      }
    }
  }
  return FactNetworkOverflow;
}

struct expr *FactGenPNConstant(struct lhsParseNode *node)
{
  unsigned char b[4] = {0, 0, 0, 0};
  struct expr *test;
  if (!node->withinMultifieldSlot) {
    SetBits(b, 0, 1, node->negated ? 0 : 1);
    SetBits(b, 1, 8, Checked(node->slotNumber - 1, 8, "slot index"));
    test = BitTest(FACT_PN_CONSTANT1, b, 2);
  } else if (FixedFromEnd(node)) {
    SetBits(b, 0, 1, node->negated ? 0 : 1);
    if (node->multifieldsBefore == 0) {
      SetBits(b, 1, 1, 1);
      SetBits(b, 2, 8, Checked(node->singlefieldsBefore, 8, "offset of a field"));
    } else {
      SetBits(b, 2, 8, Checked(node->singlefieldsAfter, 8, "offset of a field"));
    }
    SetBits(b, 16, 8, Checked(node->slotNumber - 1, 8, "slot index"));
    test = BitTest(FACT_PN_CONSTANT2, b, 3);
  } else {
    short saveType = node->type;
    node->type = SINGLEFIELD_VARIABLE;
    struct expr *fetch = FactGenGetfield(node);
    node->type = saveType;
    fetch->nextArg = GenConstant(node->type, node->value);
    test = GenConstant(FUNCTION_CALL, node->negated ? PTR_NEQ : PTR_EQ);
    test->argList = fetch;
    return test;
  }
  test->argList = GenConstant(node->type, node->value);
  return test;
}

struct expr *FactGenGetfield(struct lhsParseNode *node) { return PNFetch(node, false); }

struct expr *FactGenGetvar(struct lhsParseNode *node) { return JNFetch(node); }

void FactReplaceGetfield(struct expr *theItem, struct lhsParseNode *node)
{
  Rewrite(theItem, PNFetch(node, true));
}

void FactReplaceGetvar(struct expr *theItem, struct lhsParseNode *node)
{
  Rewrite(theItem, JNFetch(node));
}

struct expr *FactPNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring)
{
  if (WholeSingleSlot(self) && WholeSingleSlot(referring)) {
    unsigned char b[2] = {0, 0};
    if (self->negated) SetBits(b, 1, 1, 1);
    else SetBits(b, 0, 1, 1);
    SetBits(b, 2, 7, Checked(self->slotNumber - 1, 7, "slot index"));
    SetBits(b, 9, 7, Checked(referring->slotNumber - 1, 7, "slot index"));
    return BitTest(FACT_PN_CMP1, b, 2);
  }
  struct expr *a = FactGenGetfield(self);
  a->nextArg = FactGenGetfield(referring);
  struct expr *call = GenConstant(FUNCTION_CALL, self->negated ? PTR_NEQ : PTR_EQ);
  call->argList = a;
  return call;
}

struct expr *FactJNVariableComparison(struct lhsParseNode *self, struct lhsParseNode *referring)
{
  if (WholeSingleSlot(self) && WholeSingleSlot(referring)) {
    unsigned char b[4] = {0, 0, 0, 0};
    if (self->negated) SetBits(b, 1, 1, 1);
    else SetBits(b, 0, 1, 1);
    SetBits(b, 2, 7, Checked(self->slotNumber - 1, 7, "slot index"));
    SetBits(b, 16, 8, Checked(referring->pattern, 8, "pattern number"));
    SetBits(b, 24, 7,
            (referring->index < 0) ? 0 : Checked(referring->slotNumber - 1, 7, "slot index"));
    return BitTest(FACT_JN_CMP1, b, 4);
  }
  if ((self->type == SINGLEFIELD_VARIABLE) && (self->slotNumber > 0) && FixedFromEnd(self) &&
      (referring->type == SINGLEFIELD_VARIABLE) && (referring->slotNumber > 0) &&
      ((referring->multifieldsBefore == 0) || (referring->multifieldsAfter == 0))) {
    unsigned char b[6] = {0, 0, 0, 0, 0, 0};
    if (self->negated) SetBits(b, 1, 1, 1);
    else SetBits(b, 0, 1, 1);
    SetBits(b, 2, 7, Checked(self->slotNumber - 1, 7, "slot index"));
    if (self->multifieldsBefore == 0) {
      SetBits(b, 9, 1, 1);
      SetBits(b, 16, 7, Checked(self->singlefieldsBefore, 7, "offset of a field"));
    } else {
      SetBits(b, 16, 7, Checked(self->singlefieldsAfter, 7, "offset of a field"));
    }
    SetBits(b, 23, 8, Checked(referring->pattern, 8, "pattern number"));
    SetBits(b, 32, 7,
            (referring->index < 0) ? 0 : Checked(referring->slotNumber - 1, 7, "slot index"));
    if (referring->multifieldsBefore == 0) {
      SetBits(b, 39, 1, 1);
      SetBits(b, 40, 7, Checked(referring->singlefieldsBefore, 7, "offset of a field"));
    } else {
      SetBits(b, 40, 7, Checked(referring->singlefieldsAfter, 7, "offset of a field"));
    }
    return BitTest(FACT_JN_CMP2, b, 6);
  }
  struct expr *a = FactGenGetvar(self);
  a->nextArg = FactGenGetvar(referring);
  struct expr *call = GenConstant(FUNCTION_CALL, self->negated ? PTR_NEQ : PTR_EQ);
  call->argList = a;
  return call;
}

struct expr *FactGenCheckLength(struct lhsParseNode *node)
{
  if (!IsSingle(node->type) && (node->singlefieldsAfter == 0)) return NULL;
  unsigned char b[3] = {0, 0, 0};
  long minLength = IsSingle(node->type) ? node->singlefieldsAfter + 1 : node->singlefieldsAfter;
  SetBits(b, 0, 8, Checked(minLength, 8, "minimum length of a multifield slot"));
  if (!IsMulti(node->type) && (node->multifieldsAfter == 0)) SetBits(b, 8, 1, 1);
  SetBits(b, 16, 8, Checked(node->slotNumber - 1, 8, "slot index"));
  return BitTest(FACT_SLOT_LENGTH, b, 3);
}

struct expr *FactGenCheckZeroLength(int slotNumber)
{
  unsigned char b[3] = {0, 0, 0};
  SetBits(b, 8, 1, 1);
  SetBits(b, 16, 8, Checked(slotNumber - 1, 8, "slot index"));
  return BitTest(FACT_SLOT_LENGTH, b, 3);
}

}  // extern "C"
