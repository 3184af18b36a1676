/*
 * rulepsr.cpp: the defrule parser. Reads (defrule name ["comment"] CEs =>
 * actions), has the left-hand side parsed and reordered into disjuncts,
 * runs the analyses of each disjunct, builds its joins and makes one rule
 * record per disjunct, with the fuzzy slot locators, the declaration's
 * salience, auto-focus and certainty factor, a redefined rule's debug
 * settings, and the incremental reset of the new rule.
 */
#include "ruledef.h"

#include <string.h>

#include "analysis.h"
#include "bload.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "engine.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "incrrset.h"
#include "memory.h"
#include "network.h"
#include "pattern.h"
#include "pprint.h"
#include "prccode.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "reorder.h"
#include "reteutil.h"
#include "router.h"
#include "rulebld.h"
#include "rulelhs.h"
#include "scanner.h"
#include "symbol.h"
#include "tmpltfun.h"
#include "factrete.h"
#include "factgen.h"
#include "extnfunc.h"
#include "watch.h"

extern "C" {
// ExpressionComplexity compares function records by address, so it needs this pointer beside
// PTR_NOT and PTR_OR.
extern struct FunctionDefinition *PTR_AND;
}

namespace {

// Used on the failure paths of ParseDefrule once the left-hand side parser has run. The globals
// are set back to NULL so that the next defrule does not pick up or free expressions that are
// already gone.
void ReleaseDeclarationExpressions()
{
  ReturnExpression(SalienceExpression);
  ReturnExpression(CFExpression);
  SalienceExpression = NULL;
  CFExpression = NULL;
}

/* Complexity of an expression chain. */
unsigned ExpressionComplexity(struct expr *e)
{
  unsigned total = 0;
  for (; e != NULL; e = e->nextArg) {
    if (e->type == FUNCTION_CALL) {
      struct FunctionDefinition *fn = (struct FunctionDefinition *) e->value;
      // The logical connectives add nothing themselves; their operands are counted instead. For
      // (and (> ?x 1) (not (< ?y 2))) the walk adds 1 for > and 1 for <, giving 2. The arguments
      // of other functions are not descended into.
      if ((fn == PTR_AND) || (fn == PTR_NOT) || (fn == PTR_OR))
        total += ExpressionComplexity(e->argList);
      else
        total += 1;
    } else if ((e->type < MAXIMUM_PRIMITIVES) && (PrimitivesArray[e->type] != NULL) &&
               PrimitivesArray[e->type]->addsToRuleComplexity) {
      total += 1;
    }
  }
  return total;
}

// Each CE adds 1 plus the tests attached to it, and pattern CEs add the tests of their fields. Two
// patterns with a single one-call field test between them give 1 + 1 + 1 = 3.
unsigned RuleComplexity(struct lhsParseNode *ces)
{
  unsigned total = 0;
  for (struct lhsParseNode *ce = ces; ce != NULL; ce = ce->bottom) {
    total += 1 + ExpressionComplexity(ce->networkTest);
    if (ce->type != PATTERN_CE) continue;
    for (struct lhsParseNode *f = ce->right; f != NULL; f = f->right) {
      if (f->multifieldSlot) {
        // A multifield slot keeps its tests on the subfields chained below it, so those are
        // counted in place of the slot node.
        for (struct lhsParseNode *mf = f->bottom; mf != NULL; mf = mf->right)
          total += ExpressionComplexity(mf->networkTest);
      } else {
        total += ExpressionComplexity(f->networkTest);
      }
    }
  }
  return total;
}

/* Pattern CEs at the top of the disjunct: (logical ...) first, no gaps. */
bool LogicalAnalysis(struct lhsParseNode *ces, int *logicalJoin)
{
  *logicalJoin = 0;
  if (ces == NULL) return false;
  // The count returned through logicalJoin is later compared with join depths. Logical, logical,
  // plain gives 2; plain then logical is the first error, and logical, plain, logical is the
  // second. On an error the count stays 0.
  bool firstLogical = ces->logical;
  bool seenNonLogical = false;
  int count = 0;
  for (struct lhsParseNode *ce = ces; ce != NULL; ce = ce->bottom) {
    // Inside a not-and group, only a pattern that closes the group back to depth 1 passes this
    // check, so a group counts at most once. Test CEs do not count and do not make a gap.
    if ((ce->type != PATTERN_CE) || (ce->endNandDepth != 1)) continue;
    if (ce->logical) {
      if (!firstLogical) {
        PrintErrorMessage("RULEPSR", 1, TRUE, "Logical CEs must be placed first in a rule\n");
        return true;
      }
      if (seenNonLogical) {
        PrintErrorMessage("RULEPSR", 2, TRUE, "Gaps may not exist between logical CEs\n");
        return true;
      }
      count++;
    } else {
      seenNonLogical = true;
    }
  }
  *logicalJoin = count;
  return false;
}

// Searches depth first and stops at the first fuzzy test, whose fuzzy value is its first argument.
// When the result is false, *fv has not been written, so callers must check the result before
// reading it.
bool ContainsFuzzyTest(struct expr *e, struct fuzzyValueHashNode **fv)
{
  for (; e != NULL; e = e->nextArg) {
    if (e->type == FUZZY_PN_TEST) {
      *fv = (struct fuzzyValueHashNode *) e->argList->value;
      return true;
    }
    if (ContainsFuzzyTest(e->argList, fv)) return true;
  }
  return false;
}

/* The position of a pattern's match in the basis: one per pattern CE at
   the top level, negated ones included, one per not-and group, none for a
   test CE. */
void CollectLocators(struct lhsParseNode *ces, struct fzSlotLocator *locators, unsigned n)
{
  unsigned found = 0;
  int position = 0;
  for (struct lhsParseNode *ce = ces; ce != NULL; ce = ce->bottom) {
    // Taken from the depth at which the CE begins, because the CE that closes a group already ends
    // at depth 1. For pattern A, a not-and group of B and C, a test, then D, the positions are A
    // 0, B and C 1, D 2.
    bool inGroup = (ce->beginNandDepth > 1);
    if (ce->type == PATTERN_CE) {
      for (struct lhsParseNode *f = ce->right; f != NULL; f = f->right) {
        if ((f->type != SINGLEFIELD_WILDCARD) && (f->type != SINGLEFIELD_VARIABLE)) continue;
        struct fuzzyValueHashNode *fv;
        if (!ContainsFuzzyTest(f->networkTest, &fv)) continue;
        // The array holds n entries, as counted earlier by FuzzySlotAnalysis. Further matches are
        // counted but not stored, so a disagreement shows up in the check below without writing
        // past the end.
        if (found < n) {
          locators[found].patternNum = (unsigned short) position;
          // Slot numbers start at 1 in the parse nodes and at 0 in the locator, so slot 3 is
          // stored as 2.
          locators[found].slotNum = (unsigned) (f->slotNumber - 1);
          locators[found].fvhnPtr = fv;
        }
        found++;
      }
    }
    /* A pattern at the top takes one entry; a not-and group takes one
       entry once it closes; a test CE takes none. */
    if (inGroup) {
      if (ce->endNandDepth == 1) position++;
    } else if (ce->type == PATTERN_CE) {
      position++;
    }
  }
  if (found != n) {
    PrintVORLA(WERROR, "Internal ERROR *** Fuzzy structures -- routine ProcessRuleLHS\n");
    ExitVORLA(2);
  }
}

// Callback that ReplaceProcVars runs on the nodes of the copied actions. It returns -1 for a bad
// modify or duplicate, 1 when a variable was turned into a fetch from its pattern binding, and 0
// when it left the variable alone, for example because no usable pattern binds it.
int ReplaceRHSVariable(struct expr *list, void *vTheLHS)
{
  struct lhsParseNode *theLHS = (struct lhsParseNode *) vTheLHS;
  if (list->type == FUNCTION_CALL) {
    const char *name = ValueToString(((struct FunctionDefinition *) list->value)->callName);
    if ((strcmp(name, "modify") == 0) || (strcmp(name, "duplicate") == 0)) {
      if (UpdateModifyDuplicate(list, name, theLHS) == FALSE) return -1;
      return 0;
    }
  }
  if ((list->type != SINGLEFIELD_VARIABLE) && (list->type != MULTIFIELD_VARIABLE)) return 0;
  struct lhsParseNode *binding = FindVariable((SYMBOL_HN *) list->value, theLHS);
  if ((binding == NULL) || (binding->patternType == NULL)) return 0;
  (*binding->patternType->replaceJNGetvar)(list, binding);
  return 1;
}

// Takes over the packed actions and ties the record to its last join in both directions. Salience,
// auto-focus and certainty factor come from the globals, so they must still hold this rule's
// declaration when it runs.
struct defrule *MakeDisjunct(struct expr *actions, struct joinNode *lastJoin, unsigned complexity,
                             int logicalJoin, unsigned fuzzySlots, int localVarCnt,
                             SYMBOL_HN *name)
{
  struct defrule *rule = get_struct(defrule);
  rule->header.name = name;
  // Disjuncts share the name symbol, and each record holds its own count on it.
  IncrementSymbolCount(name);
  rule->header.ppForm = NULL;
  rule->header.whichModule = (struct defmoduleItemHeader *) GetDefruleModuleItem(NULL);
  rule->header.bsaveID = 0;
  rule->header.next = NULL;
  rule->salience = GlobalSalience;
  rule->localVarCnt = localVarCnt;
  rule->complexity = complexity;
  rule->afterBreakpoint = FALSE;
  rule->watchActivation = FALSE;
  rule->watchFiring = FALSE;
  rule->autoFocus = GlobalAutoFocus ? TRUE : FALSE;
  rule->executing = FALSE;
  rule->dynamicSalience = NULL;
  rule->actions = actions;
  rule->logicalJoin = NULL;
  rule->lastJoin = lastJoin;
  rule->disjunct = NULL;
  rule->CF = GlobalCF;
  rule->dynamicCF = NULL;
  rule->min_of_maxmins = -1.0;
  rule->lhsRuleType = CRISP_LHS;
  rule->numberOfFuzzySlots = (unsigned short) fuzzySlots;
  // The entries are left unset here; ProcessRuleLHS has CollectLocators fill them once the record
  // exists.
  rule->pattern_fv_arrayPtr =
      (fuzzySlots == 0) ? NULL
                        : (struct fzSlotLocator *) genalloc(sizeof(struct fzSlotLocator) * fuzzySlots);

  lastJoin->ruleToActivate = rule;
  // Climbs from the last join towards the first until the depth equals the number of logical CEs.
  // With logicalJoin 2 and four joins it passes depths 4 and 3 and marks depth 2; with 0 nothing
  // is marked.
  for (struct joinNode *j = lastJoin; j != NULL; j = j->lastLevel) {
    if ((logicalJoin > 0) && ((int) j->depth == logicalJoin)) {
      j->logicalJoin = TRUE;
      rule->logicalJoin = j;
      break;
    }
  }
  return rule;
}

struct defrule *ProcessRuleLHS(struct lhsParseNode *theLHS, struct expr *actions, SYMBOL_HN *name,
                               int *error)
{
  struct defrule *first = NULL, *last = NULL;
  // Must be read before ParseDefrule clears the bind names. The count comes from the shared
  // actions, so it is the same for the disjuncts of one rule.
  int localVarCnt = (int) CountParsedBindNames();
  *error = FALSE;

  // An OR at the top holds the disjuncts on its right, chained through bottom. Without one, the
  // loop runs once on the whole left-hand side.
  struct lhsParseNode *disjunct = (theLHS->type == OR_CE) ? theLHS->right : theLHS;
  for (; disjunct != NULL; disjunct = (theLHS->type == OR_CE) ? disjunct->bottom : NULL) {
    struct lhsParseNode *ces = disjunct->right;

    // Cleared for each disjunct and tested twice, after the pattern analyses and again after the
    // right-hand side variables are replaced, since both steps can raise it.
    FactNetworkOverflow = FALSE;
    if (VariableAnalysis(ces) || PostPatternAnalysis(ces) || FactNetworkOverflow ||
        CheckFactPatternLimits(ces)) {
      *error = TRUE;
      break;
    }
    int positiveFuzzy = 0;
    int fuzzySlots = FuzzySlotAnalysis(ces, &positiveFuzzy);

    int logicalJoin;
    if (LogicalAnalysis(ces, &logicalJoin)) {
      *error = TRUE;
      break;
    }
    if (CheckRHSForConstraintErrors(actions, ces)) {
      *error = TRUE;
      break;
    }

    // Replacement rewrites variable nodes to suit this disjunct's bindings. Working on a copy
    // leaves the parsed actions unchanged for the next disjunct, where the same variable may sit
    // in another pattern or slot.
    struct expr *copy = CopyExpression(actions);
    if (ReplaceProcVars("RHS of defrule", copy, NULL, NULL, ReplaceRHSVariable, ces) ||
        FactNetworkOverflow) {
      ReturnExpression(copy);
      *error = TRUE;
      break;
    }
    // The values are counted while the copy still exists, and the packed array then carries those
    // counts. That is why a later failure deinstalls the packed form before freeing it.
    ExpressionInstall(copy);
    struct expr *packed = PackExpression(copy);
    ReturnExpression(copy);

    struct joinNode *lastJoin = ConstructJoins(logicalJoin, ces);
    if (lastJoin == NULL) {
      ExpressionDeinstall(packed);
      ReturnPackedExpression(packed);
      *error = TRUE;
      break;
    }
    unsigned complexity = RuleComplexity(ces);

    struct defrule *rule =
        MakeDisjunct(packed, lastJoin, complexity, logicalJoin, (unsigned) fuzzySlots, localVarCnt, name);
    // Only the positive count decides the rule type, so a rule can have locators and still be
    // crisp.
    rule->lhsRuleType = (positiveFuzzy > 0) ? FUZZY_LHS : CRISP_LHS;
    if (fuzzySlots > 0) CollectLocators(ces, rule->pattern_fv_arrayPtr, (unsigned) fuzzySlots);

    if (last == NULL) {
      first = rule;
    } else {
      last->disjunct = rule;
    }
    last = rule;
  }

  if (*error) {
    // One bad disjunct rejects the whole rule, so those built before it are given back. None of
    // them is in the module's list yet.
    if (first != NULL) ReturnDefrule(first);
    return NULL;
  }
  return first;
}

/* Appends a new rule to the current module's list; every disjunct of the
   rule before it points to it. */
void AddToDefruleList(struct defrule *rule)
{
  struct defruleModule *dm = GetDefruleModuleItem(NULL);
  // Read before the new rule is added, because adding it changes the last item. The loop then
  // starts at the second disjunct, as the list itself links through the first.
  struct defrule *lastRule = (struct defrule *) dm->header.lastItem;
  AddConstructToModule(rule);
  if (lastRule != NULL) {
    for (struct defrule *d = lastRule->disjunct; d != NULL; d = d->disjunct)
      d->header.next = (struct constructHeader *) rule;
  }
}

}  // namespace

extern "C" {

// Returns TRUE on failure and FALSE once the rule is installed.
int ParseDefrule(const char *readSource)
{
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SavePPBuffer("(defrule ");

  if (Bloaded()) {
    CannotLoadWithBloadMessage("defrule");
    return TRUE;
  }

  // Cleared before the name is read, because that step can delete an existing rule of the same
  // name, and the deletion leaves the old rule's debug settings here.
  DeletedRuleDebugFlags = 0;
  struct token theToken;
  SYMBOL_HN *ruleName = GetConstructNameAndComment(readSource, &theToken, "defrule", FindDefrule,
                                                   (int (*)(void *)) Undefrule, "*", FALSE, TRUE,
                                                   TRUE);
  if (ruleName == NULL) return TRUE;

  struct lhsParseNode *theLHS = ParseRuleLHS(readSource, &theToken, ValueToString(ruleName));
  if (theLHS == NULL) {
    ReleaseDeclarationExpressions();
    return TRUE;
  }

  // Drops names left from earlier parsing, so that the local variable count covers this rule's
  // actions alone.
  ClearParsedBindNames();
  ReturnContext = TRUE;
  SavePPBuffer("\n   ");
  SetIndentDepth(3);
  struct expr *actions = GroupActions(readSource, &theToken, TRUE, NULL);
  if (actions == NULL) {
    ReleaseDeclarationExpressions();
    ReturnLHSParseNodes(theLHS);
    return TRUE;
  }
  // Drops the spacing saved ahead of the closing parenthesis, so that it prints directly after the
  // last action.
  PPBackup();
  PPBackup();
  SavePPBuffer(theToken.printForm);
  if (theToken.type != RIGHT_PAREN) {
    SyntaxErrorMessage("defrule");
    ReturnExpression(actions);
    ReleaseDeclarationExpressions();
    ReturnLHSParseNodes(theLHS);
    return TRUE;
  }

  int error;
  struct defrule *rule = ProcessRuleLHS(theLHS, actions, ruleName, &error);
  // The disjuncts own packed copies, so the parsed actions are freed whether or not the rule was
  // built.
  ReturnExpression(actions);
  ClearParsedBindNames();
  ReturnLHSParseNodes(theLHS);

  if (error) {
    ReleaseDeclarationExpressions();
    return TRUE;
  }

  // A dynamic salience, like a dynamic certainty factor below, is attached to the first disjunct
  // alone; the others keep NULL and the value copied from the globals.
  if (SalienceExpression != NULL) {
    struct expr *packed = PackExpression(SalienceExpression);
    ReturnExpression(SalienceExpression);
    ExpressionInstall(packed);
    rule->dynamicSalience = packed;
  }
  if (CFExpression != NULL) {
    struct expr *packed = PackExpression(CFExpression);
    ReturnExpression(CFExpression);
    ExpressionInstall(packed);
    rule->dynamicCF = packed;
  }
  SalienceExpression = NULL;
  CFExpression = NULL;

  SavePPBuffer("\n");
  rule->header.ppForm = GetConserveMemory() ? NULL : CopyPPBuffer();

  AddToDefruleList(rule);

  // Bit 1 is the breakpoint, 2 watching activations, 4 watching firings. A value of 5 restores the
  // breakpoint and the firing watch, while activations are watched only if the global item is on.
  if (DeletedRuleDebugFlags & 1) SetBreak(rule);
  if ((DeletedRuleDebugFlags & 2) || GetWatchItem("activations") == 1) {
    for (struct defrule *d = rule; d != NULL; d = d->disjunct) d->watchActivation = TRUE;
  }
  if ((DeletedRuleDebugFlags & 4) || GetWatchItem("rules") == 1) {
    for (struct defrule *d = rule; d != NULL; d = d->disjunct) d->watchFiring = TRUE;
  }

  // Comes last, so the rule is already listed and its watch flags are set when existing facts
  // produce activations.
  IncrementalReset(rule);
  return FALSE;
}

// Returns the last binding found, so a variable used in patterns 1 and 3 resolves to pattern 3.
// The result is a CE node for a variable bound to the whole fact, otherwise a field node, or NULL
// when nothing binds the name.
struct lhsParseNode *FindVariable(struct symbolHashNode *name, struct lhsParseNode *theLHS)
{
  struct lhsParseNode *found = NULL;
  for (; theLHS != NULL; theLHS = theLHS->bottom) {
    // Negated patterns and those inside a not-and group leave no single matched fact to take a
    // value from, so they cannot supply a binding.
    if ((theLHS->type != PATTERN_CE) || theLHS->negated || (theLHS->beginNandDepth > 1)) continue;
    // Names are hashed symbols, so comparing addresses is enough.
    if (theLHS->value == (void *) name) found = theLHS;
    for (struct lhsParseNode *f = theLHS->right; f != NULL; f = f->right) {
      if (f->multifieldSlot) {
        for (struct lhsParseNode *mf = f->bottom; mf != NULL; mf = mf->right) {
          if (((mf->type == SINGLEFIELD_VARIABLE) || (mf->type == MULTIFIELD_VARIABLE)) &&
              (mf->value == (void *) name))
            found = mf;
        }
      } else if (((f->type == SINGLEFIELD_VARIABLE) || (f->type == MULTIFIELD_VARIABLE)) &&
                 (f->value == (void *) name)) {
        found = f;
      }
    }
  }
  return found;
}

}  // extern "C"
