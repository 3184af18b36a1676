/*
 * analysis.cpp: variable analysis of one rule disjunct. For every variable
 * occurrence it finds the earlier occurrence it is compared with, checks
 * single/multifield use, references before binding and pattern-address
 * bindings, narrows the constraint record of every occurrence by the
 * others, the slots, the literals and the functions of ":" and "="
 * constraints and test CEs, reports patterns that can never match, and
 * hands each field to test generation. Also the fuzzy slot tests and the
 * constraint check of the rule's actions.
 */
#include "analysis.h"

#include "constrnt.h"
#include "cstrnchk.h"
#include "cstrnops.h"
#include "cstrnutl.h"
#include "expressn.h"
#include "extnfunc.h"
#include "factrete.h"
#include "generate.h"
#include "globldef.h"
#include "memory.h"
#include "moduldef.h"
#include "pattern.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"
#include "ruledef.h"
#include "symbol.h"

namespace {

bool IsVariable(int type) { return (type == SINGLEFIELD_VARIABLE) || (type == MULTIFIELD_VARIABLE); }

bool IsLiteral(int type)
{
  return (type == FLOAT) || (type == INTEGER) || (type == SYMBOL) || (type == STRING) ||
         (type == INSTANCE_NAME);
}

// Set deep inside Propagate and read after the walk by MixingError, which also clears it. Each
// walk that is to be checked for mixing must start with it false.
bool MixingFound = false;

// Replaces the record of a node and takes ownership of the new one. The old record is removed only
// if it was derived for this node, since otherwise it belongs to somebody else, such as a slot.
// The new record must therefore not be shared.
void SetDerived(struct lhsParseNode *node, struct constraintRecord *record)
{
  if (node->derivedConstraints) RemoveConstraint(node->constraints);
  node->constraints = record;
  node->derivedConstraints = TRUE;
}

// Carries the constraints of ref, and with assign also ref itself, to each occurrence of the name
// from start on. The loop follows bottom links and recursion follows right links and expressions,
// so one call covers the rest of a field, a pattern or the following CEs.
void Propagate(struct lhsParseNode *start, int kind, void *name, struct lhsParseNode *ref,
               int startDepth, bool assign, bool ignoreMixing)
{
  for (struct lhsParseNode *node = start; node != NULL; node = node->bottom) {
    if (node->expression != NULL) {
      // Mixing is ignored inside expressions, where a multifield variable may be written in
      // single-field form.
      Propagate(node->expression, kind, name, ref, startDepth, assign, true);
    } else if (IsVariable(node->type) && (node->value == name)) {
      if (!ignoreMixing && (node->type != kind)) MixingFound = true;
      // A negated occurrence, as in ~?x, says that the value differs from ?x, so the types allowed
      // for ?x say nothing about it.
      if ((ref->constraints != NULL) && !node->negated) {
        SetDerived(node, IntersectConstraints(ref->constraints, node->constraints));
      }
      if (assign) {
        // A later binding replaces an earlier one from the same pattern or of the same pattern
        // type; a reference into a pattern of another type is kept.
        if ((node->referringNode == NULL) || (node->referringNode->pattern == ref->pattern) ||
            (node->referringNode->patternType == ref->patternType))
          node->referringNode = ref;
      }
    } else if ((node->type == PATTERN_CE) && (node->value == name) && assign) {
      if (kind == MULTIFIELD_VARIABLE) MixingFound = true;
      else node->referringNode = ref;
    }
    if (node->right != NULL) Propagate(node->right, kind, name, ref, startDepth, assign, ignoreMixing);
    // Ends the walk after the CE that closes the group in which the variable was bound. With
    // startDepth 2, a CE with endNandDepth 1 is still handled but the CEs below it are not.
    if (((node->type == PATTERN_CE) || (node->type == TEST_CE)) && (node->endNandDepth < startDepth))
      break;
  }
}

bool MixingError(void *name)
{
  if (!MixingFound) return false;
  MixingFound = false;
  PrintErrorMessage("ANALYSIS", 3, TRUE, "Variable ?%s is used as both a single and multifield variable in the LHS\n",
                    ValueToString(name));
  return true;
}

// Spreads one variable outwards from where it occurs: first the slots after the multifield slot,
// then the fields after the node, then the CEs below. Returns true when a single/multifield mix
// was found and reported.
bool Driver(struct lhsParseNode *ce, struct lhsParseNode *node, struct lhsParseNode *mfSlot,
            int kind, void *name, struct lhsParseNode *ref, bool assign)
{
  MixingFound = false;
  int depth = ce->beginNandDepth;
  if (mfSlot != NULL) Propagate(mfSlot->right, kind, name, ref, depth, assign, false);
  Propagate(node->right, kind, name, ref, depth, assign, false);
  // Nothing is passed down from a negated CE or from one that closes its own group: with
  // beginNandDepth 2 and endNandDepth 1 the variable is unknown to the next CE.
  if (((ce->type == PATTERN_CE) || (ce->type == TEST_CE)) && !ce->negated &&
      (ce->endNandDepth >= ce->beginNandDepth))
    Propagate(ce->bottom, kind, name, ref, depth, assign, ce->type == TEST_CE);
  return MixingError(name);
}

void PrintNodeExpression(struct lhsParseNode *call)
{
  struct lhsParseNode *saveRight = call->right;
  // The siblings are cut off for the conversion so that the message shows this call alone, then
  // linked again.
  call->right = NULL;
  struct expr *e = LHSParseNodesToExpression(call);
  call->right = saveRight;
  PrintExpression(WERROR, e);
  ReturnExpression(e);
}

// A slot name takes precedence over the field number, and a field number of 0 prints the CE number
// alone.
void PrintPlace(int whichCE, struct symbolHashNode *slotName, int theField)
{
  PrintFormatted(WERROR, "CE #%ld", (long) whichCE);
  if (slotName != NULL) {
    PrintFormatted(WERROR, " slot %s", ValueToString(slotName));
  } else if (theField > 0) {
    PrintFormatted(WERROR, " field #%ld", (long) theField);
  }
}

void UndefinedVariableMessage(void *name, struct lhsParseNode *enclosing, int whichCE,
                              struct symbolHashNode *slotName, int theField)
{
  PrintErrorMessage("ANALYSIS", 4, TRUE, "Variable ?%s ", ValueToString(name));
  if (enclosing != NULL) {
    PrintVORLA(WERROR, "found in the expression ");
    PrintNodeExpression(enclosing);
    PrintVORLA(WERROR, "\n");
  }
  PrintVORLA(WERROR, "was referenced in ");
  PrintPlace(whichCE, slotName, theField);
  PrintVORLA(WERROR, " before being defined.\n");
}

// Checks an argument list depth first and stops at the first error, already reported. enclosing is
// the call that holds the list, NULL at the top level, and serves the messages.
bool CheckExpression(struct lhsParseNode *list, struct lhsParseNode *enclosing, int whichCE,
                     struct symbolHashNode *slotName, int theField)
{
  int position = 1;
  // position counts from 1, so in (+ ?a ?b) a conflict of ?b is reported for argument #2.
  for (struct lhsParseNode *arg = list; arg != NULL; arg = arg->right, position++) {
    if (arg->type == SINGLEFIELD_VARIABLE) {
      if (arg->referringNode == NULL) {
        UndefinedVariableMessage(arg->value, enclosing, whichCE, slotName, theField);
        return true;
      }
      // A bound variable can still be impossible here: the occurrences and functions before it may
      // have narrowed its record until nothing is left.
      if (GetStaticConstraintChecking() && UnmatchableConstraint(arg->constraints)) {
        ConstraintReferenceErrorMessage((struct symbolHashNode *) arg->value, enclosing, position,
                                        whichCE, slotName, theField);
        return true;
      }
    } else if (arg->type == MULTIFIELD_VARIABLE) {
      if (arg->referringNode == NULL) {
        UndefinedVariableMessage(arg->value, enclosing, whichCE, slotName, theField);
        return true;
      }
    } else if (arg->type == GLOBAL_VARIABLE) {
      int count;
      if (FindImportedConstruct("defglobal", NULL, ValueToString(arg->value), &count, TRUE, NULL) ==
          NULL) {
        UndefinedVariableMessage(arg->value, enclosing, whichCE, slotName, theField);
        return true;
      }
    } else if ((arg->type == FUNCTION_CALL) || (arg->type == GENERIC_CALL) ||
               (arg->type == DEFFUNCTION_CALL)) {
      // Passes the nested call on as enclosing, so that an error names the innermost call around
      // the variable.
      if (CheckExpression(arg->bottom, arg, whichCE, slotName, theField)) return true;
    }
  }
  return false;
}

// Relies on the references already set by Propagate. Alternatives joined by | hang on bottom
// links, and the parts joined by & within one alternative on right links.
bool CheckLiteralsAndReferences(struct lhsParseNode *field, int whichCE)
{
  if (field->multifieldSlot) {
    for (struct lhsParseNode *f = field->bottom; f != NULL; f = f->right)
      if (CheckLiteralsAndReferences(f, whichCE)) return true;
    return false;
  }
  for (struct lhsParseNode *alt = field->bottom; alt != NULL; alt = alt->bottom) {
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      // Still without a reference at this point, the variable has no binding occurrence before it.
      if (IsVariable(n->type) && (n->referringNode == NULL)) {
        UndefinedVariableMessage(n->value, NULL, whichCE, field->slot, field->index);
        return true;
      }
      if ((n->type == COLON_CONSTRAINT) || (n->type == EQUALS_CONSTRAINT)) {
        if (CheckExpression(n->expression, NULL, whichCE, field->slot, field->index)) return true;
      } else if (IsLiteral(n->type) && GetStaticConstraintChecking()) {
        int violation = ConstraintCheckValue(n->type, n->value, field->constraints);
        if (violation != NO_VIOLATION) {
          ConstraintViolationErrorMessage("A literal restriction value", NULL, FALSE, whichCE,
                                          (field->slot != NULL) ? ValueToString(field->slot) : NULL,
                                          field->index, violation, field->constraints, TRUE);
          return true;
        }
      }
    }
  }
  return false;
}

/* Adds the entries of a variable constraint list to another: a variable
   already present intersects its record into the entry there. */
struct lhsParseNode *AddToVariableConstraints(struct lhsParseNode *list, struct lhsParseNode *newItems)
{
  while (newItems != NULL) {
    struct lhsParseNode *item = newItems;
    newItems = newItems->right;
    // Cut loose first, since the item is then either freed by itself or linked in front of the
    // target list.
    item->right = NULL;
    struct lhsParseNode *entry;
    for (entry = list; entry != NULL; entry = entry->right)
      if (entry->value == item->value) break;
    if (entry != NULL) {
      // Both conditions hold at once, so the entry keeps what the two records have in common.
      SetDerived(entry, IntersectConstraints(entry->constraints, item->constraints));
      ReturnLHSParseNodes(item);
    } else {
      item->right = list;
      list = item;
    }
  }
  return list;
}

// Merges the variable lists of two alternatives and frees both. A variable missing from one list
// is unrestricted in that alternative and is dropped: with ?x INTEGER and ?y FLOAT on one side and
// ?x FLOAT on the other, the result holds just ?x, as INTEGER or FLOAT.
struct lhsParseNode *UnionVariableConstraints(struct lhsParseNode *a, struct lhsParseNode *b)
{
  struct lhsParseNode *result = NULL;
  for (struct lhsParseNode *x = a; x != NULL; x = x->right) {
    for (struct lhsParseNode *y = b; y != NULL; y = y->right) {
      if (x->value != y->value) continue;
      struct lhsParseNode *n = GetLHSParseNode();
      n->type = x->type;
      n->value = x->value;
      n->constraints = UnionConstraints(x->constraints, y->constraints);
      n->derivedConstraints = TRUE;
      n->right = result;
      result = n;
      break;
    }
  }
  ReturnLHSParseNodes(a);
  ReturnLHSParseNodes(b);
  return result;
}

void CollectExpressionVars(struct lhsParseNode *e, struct lhsParseNode **list)
{
  for (; e != NULL; e = e->right) {
    if (e->type == SINGLEFIELD_VARIABLE) {
      struct lhsParseNode *n = GetLHSParseNode();
      n->value = e->value;
      n->type = (e->referringNode == NULL) ? SINGLEFIELD_VARIABLE : e->referringNode->type;
      // The reference may be a pattern CE when the variable is a pattern-address; its value then
      // counts as a single field.
      if ((n->type != SINGLEFIELD_VARIABLE) && (n->type != MULTIFIELD_VARIABLE))
        n->type = SINGLEFIELD_VARIABLE;
      // Copied because the entry owns its record and is freed apart from the expression.
      n->constraints = CopyConstraintRecord(e->constraints);
      n->derivedConstraints = TRUE;
      *list = AddToVariableConstraints(*list, n);
    }
    if (e->bottom != NULL) CollectExpressionVars(e->bottom, list);
  }
}

// Adds up how many fields the parts of a multifield slot need and allow, and intersects that range
// with the slot's own. For ?a $?b with $?b limited to 0 through 3 fields the range is 1 through 4.
// An empty field list gives 0 through 0.
bool MultifieldCardinality(struct lhsParseNode *slotNode, int whichCE)
{
  long minimum = 0, maximum = 0;
  bool maxUnbounded = false;
  for (struct lhsParseNode *f = slotNode->bottom; f != NULL; f = f->right) {
    if ((f->type == SINGLEFIELD_WILDCARD) || (f->type == SINGLEFIELD_VARIABLE)) {
      minimum++;
      maximum++;
    } else if (f->constraints != NULL) {
      struct constraintRecord *c = f->constraints;
      if ((c->minFields != NULL) && (c->minFields->value != NegativeInfinity))
        minimum += (long) ValueToLong(c->minFields->value);
      // The upper limits form a list, and the last one is taken as the largest. No list, or an
      // infinite last limit, makes the whole slot unbounded.
      struct expr *maxList = c->maxFields;
      while ((maxList != NULL) && (maxList->nextArg != NULL)) maxList = maxList->nextArg;
      if ((maxList == NULL) || (maxList->value == PositiveInfinity)) maxUnbounded = true;
      else maximum += (long) ValueToLong(maxList->value);
    } else {
      maxUnbounded = true;
    }
  }
  // A scratch copy keeps the slot's other restrictions, so the intersection below changes nothing
  // but the number of fields.
  struct constraintRecord *tmp =
      (slotNode->constraints != NULL) ? CopyConstraintRecord(slotNode->constraints) : GetConstraintRecord();
  ReturnExpression(tmp->minFields);
  ReturnExpression(tmp->maxFields);
  tmp->minFields = GenConstant(INTEGER, AddLong((VORLA_INT) minimum));
  tmp->maxFields = maxUnbounded ? GenConstant(SYMBOL, PositiveInfinity)
                                : GenConstant(INTEGER, AddLong((VORLA_INT) maximum));
  struct constraintRecord *result = IntersectConstraints(tmp, slotNode->constraints);
  RemoveConstraint(tmp);
  SetDerived(slotNode, result);
  // With three single-field variables in a slot that allows at most two fields, the ranges do not
  // meet and the pattern cannot match.
  if (GetStaticConstraintChecking() && UnmatchableConstraint(result)) {
    ConstraintViolationErrorMessage("The group of restrictions", NULL, FALSE, whichCE,
                                    (slotNode->slot != NULL) ? ValueToString(slotNode->slot) : NULL,
                                    slotNode->index, CARDINALITY_VIOLATION, result, TRUE);
    return true;
  }
  return false;
}

bool ProcessField(struct lhsParseNode *field, struct lhsParseNode *mfSlot, struct lhsParseNode *ce)
{
  // A pattern CE without an address arrives here through VisitNode; it has no field of its own to
  // handle.
  if (field == ce) return false;

  struct lhsParseNode *vars = DeriveVariableConstraints(field);
  for (struct lhsParseNode *v = vars; v != NULL; v = v->right) {
    // assign is false because the entries of vars are freed below, so no node may keep one as its
    // reference.
    if (Driver(ce, field, mfSlot, v->type, v->value, v, false)) {
      ReturnLHSParseNodes(vars);
      return true;
    }
  }
  ReturnLHSParseNodes(vars);

  if (CheckLiteralsAndReferences(field, ce->whichCE)) return true;
  // Must follow the literal check, which compares each literal with the field's record as it was
  // before the alternatives narrowed it.
  if (ProcessConnectedConstraints(field, mfSlot, ce)) return true;
  // Test generation comes last, when the references are set and the field has passed its checks.
  FieldConversion(field, ce);
  return false;
}

// Handles the binding occurrence of a variable: within its own field first, then the field itself,
// and finally the rest of the rule.
bool ProcessVariable(struct lhsParseNode *node, struct lhsParseNode *mfSlot, struct lhsParseNode *ce)
{
  int kind;
  if (node == ce) {
    // A pattern-address can hold nothing but a fact or instance address, so the record starts with
    // everything disallowed and admits these two.
    struct constraintRecord *c = GetConstraintRecord();
    c->anyAllowed = FALSE;
    c->factAddressesAllowed = TRUE;
    c->instanceAddressesAllowed = TRUE;
    SetDerived(node, c);
    kind = SINGLEFIELD_VARIABLE;
  } else {
    kind = node->type;
    MixingFound = false;
    // Runs before ProcessField so that a use within the same field, as in ?x&:(> ?x 3), already
    // has its reference when references are checked.
    Propagate(node->bottom, kind, node->value, node, ce->beginNandDepth, true, false);
    if (MixingError(node->value)) return true;
    if (ProcessField(node, mfSlot, ce)) return true;
  }
  // By now ProcessField has narrowed the node's record, so later occurrences receive the tightened
  // version.
  return Driver(ce, node, mfSlot, kind, node->value, node, true);
}

bool VisitNode(struct lhsParseNode *node, struct lhsParseNode *mfSlot, struct lhsParseNode *ce)
{
  if (IsVariable(node->type) || ((node == ce) && (ce->value != NULL)))
    return ProcessVariable(node, mfSlot, ce);
  return ProcessField(node, mfSlot, ce);
}

}  // namespace

extern "C" {

void ConstraintReferenceErrorMessage(struct symbolHashNode *theVariable,
                                     struct lhsParseNode *theExpression, int whichArgument,
                                     int whichCE, struct symbolHashNode *slotName, int theField)
{
  PrintErrorMessage("RULECSTR", 2, TRUE, "Previous variable bindings of ?%s caused the type restrictions\nfor argument #%ld of the expression ",
                    ValueToString(theVariable), (long) whichArgument);
  if (theExpression != NULL) PrintNodeExpression(theExpression);
  PrintVORLA(WERROR, "\nfound in ");
  PrintPlace(whichCE, slotName, theField);
  PrintVORLA(WERROR, " to be violated.\n");
}

// The caller owns the returned list and frees it with ReturnLHSParseNodes. The result is NULL when
// the expression holds no variable.
struct lhsParseNode *GetExpressionVarConstraints(struct lhsParseNode *theExpression)
{
  struct lhsParseNode *list = NULL;
  CollectExpressionVars(theExpression, &list);
  return list;
}

// Gathers what the ":" and "=" expressions of a field demand of variables: parts joined by & must
// all hold and are intersected, alternatives joined by | are united.
struct lhsParseNode *DeriveVariableConstraints(struct lhsParseNode *theNode)
{
  struct lhsParseNode *result = NULL;
  bool first = true;
  for (struct lhsParseNode *alt = theNode->bottom; alt != NULL; alt = alt->bottom) {
    struct lhsParseNode *list = NULL;
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      if ((n->type == COLON_CONSTRAINT) || (n->type == EQUALS_CONSTRAINT))
        list = AddToVariableConstraints(list, GetExpressionVarConstraints(n->expression));
    }
    // The flag is needed because an empty list is a real result: if the first alternative
    // restricts nothing, the union has to be empty, not the list of the second alternative.
    if (first) {
      result = list;
      first = false;
    } else {
      result = UnionVariableConstraints(result, list);
    }
  }
  return result;
}

// Computes a field's record from its connected constraints and stores it in the field. For 3|red
// each alternative gives its own record, and the union admits the integer 3 and the symbol red,
// within what the field allowed before.
int ProcessConnectedConstraints(struct lhsParseNode *theNode, struct lhsParseNode *multifieldHeader,
                                struct lhsParseNode *patternHead)
{
  struct constraintRecord *orConstraints = NULL;
  bool anyAlternative = false;
  for (struct lhsParseNode *alt = theNode->bottom; alt != NULL; alt = alt->bottom) {
    struct constraintRecord *andConstraints = NULL;
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      // Negated parts cannot be intersected; negated literals are taken out of the result further
      // down.
      if (n->negated) continue;
      struct constraintRecord *piece = NULL;
      // Tells records built in this loop, which must be removed here, from the record of a node,
      // which is merely read.
      bool owned = false;
      if ((n->type == EQUALS_CONSTRAINT) && (n->expression != NULL) &&
          (n->expression->type == FUNCTION_CALL)) {
        // For = followed by a function call, the field must equal the result, so the function's
        // return type restricts it.
        piece = FunctionCallToConstraintRecord(n->expression->value);
        owned = true;
      } else if (IsLiteral(n->type)) {
        struct expr *constant = GenConstant(n->type, n->value);
        piece = ExpressionToConstraintRecord(constant);
        ReturnExpression(constant);
        owned = true;
      } else if (n->constraints != NULL) {
        piece = n->constraints;
      }
      if (piece == NULL) continue;
      struct constraintRecord *next = IntersectConstraints(andConstraints, piece);
      RemoveConstraint(andConstraints);
      if (owned) RemoveConstraint(piece);
      andConstraints = next;
    }
    struct constraintRecord *withField = IntersectConstraints(andConstraints, theNode->constraints);
    RemoveConstraint(andConstraints);
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      // If the field allows red and green, ~red leaves green. This has to wait until the field's
      // own record is merged in, since its list of allowed values is what shrinks.
      if (n->negated && IsLiteral(n->type)) RemoveConstantFromConstraint(n->type, n->value, withField);
    }
    if (!anyAlternative) {
      orConstraints = withField;
    } else {
      struct constraintRecord *u = UnionConstraints(orConstraints, withField);
      RemoveConstraint(orConstraints);
      RemoveConstraint(withField);
      orConstraints = u;
    }
    anyAlternative = true;
  }

  // A field without connected constraints keeps the record it had.
  if (anyAlternative) SetDerived(theNode, orConstraints);

  if (GetStaticConstraintChecking() && UnmatchableConstraint(theNode->constraints)) {
    if (IsVariable(theNode->type)) {
      PrintErrorMessage("RULECSTR", 1, TRUE, "Variable ?%s in CE #%ld", ValueToString(theNode->value),
                        (long) patternHead->whichCE);
    } else {
      PrintErrorMessage("RULECSTR", 1, TRUE, "Pattern #%ld", (long) patternHead->whichCE);
    }
    if (theNode->slot != NULL) {
      PrintFormatted(WERROR, " slot %s", ValueToString(theNode->slot));
    } else {
      PrintFormatted(WERROR, " field #%ld", (long) theNode->index);
    }
    PrintVORLA(WERROR, "\nhas constraint conflicts which make the pattern unmatchable.\n");
    return TRUE;
  }

  // The last field of a multifield slot triggers the count, because by then every field of the
  // slot has its final record.
  if ((multifieldHeader != NULL) && (theNode->right == NULL)) {
    if (MultifieldCardinality(multifieldHeader, patternHead->whichCE)) return TRUE;
  }
  return FALSE;
}

// Goes through the CEs in order, so each binding is spread before later occurrences are checked.
// TRUE means that an error was reported.
int VariableAnalysis(struct lhsParseNode *patternPtr)
{
  bool errorFlag = false;
  for (struct lhsParseNode *ce = patternPtr; ce != NULL; ce = ce->bottom) {
    // A reference on the CE itself means that an earlier binding of the same name reached it
    // through Propagate.
    if ((ce->type == PATTERN_CE) && (ce->value != NULL) && (ce->referringNode != NULL)) {
      // An index of -1 marks the earlier binding as a pattern-address; otherwise it was a variable
      // inside a pattern.
      if (ce->referringNode->index == -1) {
        PrintErrorMessage("ANALYSIS", 1, TRUE, "Duplicate pattern-address ?%s found in CE #%ld.\n",
                          ValueToString(ce->value), (long) ce->whichCE);
      } else {
        PrintErrorMessage("ANALYSIS", 2, TRUE, "Pattern-address ?%s used in CE #%ld was previously bound within a pattern CE.\n",
                          ValueToString(ce->value), (long) ce->whichCE);
      }
      // Recorded without returning, so that the remaining CEs are still examined for further
      // errors.
      errorFlag = true;
    }

    if (ce->type == PATTERN_CE) {
      // The address comes before the fields, so the pattern's own fields already see it as bound.
      if (VisitNode(ce, NULL, ce)) return TRUE;
      for (struct lhsParseNode *f = ce->right; f != NULL; f = f->right) {
        if (f->multifieldSlot) {
          for (struct lhsParseNode *mf = f->bottom; mf != NULL; mf = mf->right)
            if (VisitNode(mf, f, ce)) return TRUE;
        } else if (VisitNode(f, NULL, ce)) {
          return TRUE;
        }
      }
    } else if (ce->type == TEST_CE) {
      bool failed = CheckExpression(ce->expression, NULL, ce->whichCE, NULL, 0);
      struct lhsParseNode *vars = GetExpressionVarConstraints(ce->expression);
      for (struct lhsParseNode *v = vars; v != NULL; v = v->right) {
        // As in ProcessField, the entries are temporary, so they narrow records but are not
        // assigned as references.
        if (Driver(ce, ce, NULL, SINGLEFIELD_VARIABLE, v->value, v, false)) {
          ReturnLHSParseNodes(vars);
          return TRUE;
        }
      }
      ReturnLHSParseNodes(vars);
      // The test is converted only when its expression passed; a failed one could hold variables
      // without a reference.
      if (failed) errorFlag = true;
      else ce->networkTest = GetvarReplace(ce->expression);
    }
  }
  return errorFlag ? TRUE : FALSE;
}

// Turns fuzzy value restrictions into pattern network tests. The return value counts all such
// slots, *count those in CEs that are not negated: two in a plain pattern and one in a negated
// pattern give 3 and 2.
int FuzzySlotAnalysis(struct lhsParseNode *patternPtr, int *count)
{
  int total = 0;
  *count = 0;
  for (struct lhsParseNode *ce = patternPtr; ce != NULL; ce = ce->bottom) {
    if (ce->type != PATTERN_CE) continue;
    for (struct lhsParseNode *n = ce->right; n != NULL; n = n->right) {
      if ((n->bottom == NULL) || (n->bottom->type != FUZZY_VALUE)) continue;
      total++;
      if (!ce->negated) (*count)++;
      struct expr *test = GenConstant(FUZZY_PN_TEST, NULL);
      test->argList = GenConstant(FUZZY_VALUE, n->bottom->value);
      // Slot numbers here start at 1 while the test takes them from 0, so slot 1 is passed as 0.
      test->argList->nextArg = GenConstant(INTEGER, AddLong((VORLA_INT) (n->slotNumber - 1)));
      n->networkTest = CombineExpressions(test, n->networkTest);
      // The test has taken over the value, so the restriction is removed. A second call would find
      // nothing here and count 0.
      ReturnLHSParseNodes(n->bottom);
      n->bottom = NULL;
    }
  }
  return total;
}

// Checks each function call of the actions, nested ones included, and stops at the first argument
// whose variable cannot satisfy the function's restriction.
int CheckRHSForConstraintErrors(struct expr *expressionList, struct lhsParseNode *theLHS)
{
  for (; expressionList != NULL; expressionList = expressionList->nextArg) {
    if (expressionList->type == FUNCTION_CALL) {
      struct FunctionDefinition *fn = (struct FunctionDefinition *) expressionList->value;
      long i = 1;
      for (struct expr *arg = expressionList->argList; arg != NULL; arg = arg->nextArg, i++) {
        if (arg->type != SINGLEFIELD_VARIABLE) continue;
        struct constraintRecord *restriction = ArgumentTypeToConstraintRecord(GetNthRestriction(fn, i));
        struct lhsParseNode *binding = FindVariable((SYMBOL_HN *) arg->value, theLHS);
        struct constraintRecord *bound = NULL;
        if (binding != NULL) {
          if (binding->type == MULTIFIELD_VARIABLE) {
            // A multifield variable is described by a new record that admits multifields and no
            // single values.
            bound = GetConstraintRecord();
            SetConstraintType(MULTIFIELD, bound);
            bound->singlefieldsAllowed = FALSE;
          } else {
            bound = CopyConstraintRecord(binding->constraints);
          }
        }
        // The variable may hold its value from the LHS or one given by a bind in the actions, so
        // either source may satisfy the restriction.
        struct constraintRecord *unite =
            UnionConstraints(bound, FindBindConstraints((SYMBOL_HN *) arg->value));
        struct constraintRecord *result = IntersectConstraints(unite, restriction);
        // Decided before the records are removed, as the removal happens whether or not checking
        // is on.
        bool bad = GetStaticConstraintChecking() && UnmatchableConstraint(result);
        RemoveConstraint(bound);
        RemoveConstraint(unite);
        RemoveConstraint(result);
        RemoveConstraint(restriction);
        if (bad) {
          PrintErrorMessage("RULECSTR", 3, TRUE, "Previous variable bindings of ?%s caused the type restrictions\nfor argument #%ld of the expression ",
                            ValueToString(arg->value), (long) i);
          struct expr *saveNext = expressionList->nextArg;
          // Cut off for printing so that the message shows this call without the actions after it,
          // then restored.
          expressionList->nextArg = NULL;
          PrintExpression(WERROR, expressionList);
          expressionList->nextArg = saveNext;
          PrintVORLA(WERROR, "\nfound in the rule's RHS to be violated.\n");
          return TRUE;
        }
      }
    }
    if (CheckRHSForConstraintErrors(expressionList->argList, theLHS)) return TRUE;
  }
  return FALSE;
}

}  // extern "C"
