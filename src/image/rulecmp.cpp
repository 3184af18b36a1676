/*
 * rulecmp.cpp: the defrules of generated C source: per module its item
 * header (A), its rules with their disjuncts (D), the joins of the network
 * they share (G) and the fuzzy slot locators of rules with fuzzy patterns
 * (H). Rules and joins are numbered before anything is written; each join
 * is written once, with the first rule that reaches it, so its position in
 * the join arrays is its number.
 */
#include "rulecmp.h"

#include <unordered_set>

#include "conscomp.h"
#include "cstrncmp.h"
#include "memindex.h"
#include "moduldef.h"
#include "network.h"
#include "pattern.h"
#include "reteutil.h"
#include "ruledef.h"
#include "symblcmp.h"

namespace {

// Only the numbers left on the rules and joins matter here, so the three totals are dropped. This
// must run before DefruleGenerate, because references are computed from those numbers.
void NumberRules() {
  long modules, rules, joins;
  TagRuleNetwork(&modules, &rules, &joins);
}

// Turns a running number into an array and an element: arrays count from 1, elements from 0. With
// maxIndices 100, imageID 2 and prefix P, id 250 prints as &P2_3[50]. The result is right only if
// records are written in number order.
void Reference(FILE *fp, const char *prefix, long id, int imageID, int maxIndices,
               const char *last) {
  fprintf(fp, "&%s%d_%ld[%ld]%s", prefix, imageID, id / maxIndices + 1, id % maxIndices, last);
}

// A missing join still prints NULL and the closing text, so the initializer keeps its number of
// fields.
void JoinReference(FILE *fp, struct joinNode *join, int imageID, int maxIndices,
                   const char *last) {
  if (join == NULL) fprintf(fp, "NULL%s", last);
  else Reference(fp, DefruleCodeItem->arrayNames[2], join->bsaveID, imageID, maxIndices, last);
}

void RuleReference(FILE *fp, struct defrule *rule, int imageID, int maxIndices,
                   const char *last) {
  if (rule == NULL) fprintf(fp, "NULL%s", last);
  else Reference(fp, DefruleCodeItem->arrayNames[1], rule->header.bsaveID, imageID, maxIndices, last);
}

// The initializer is positional, so the order of the values must follow the fields of struct
// joinNode. The literal zeros and the NULL before the network test are written whatever the join
// holds at the moment.
void JoinToCode(FILE *fp, struct joinNode *j, int imageID, int maxIndices) {
  fprintf(fp, "{%d,%d,%d,%d,0,0,%d,%d,0,", j->firstJoin, j->logicalJoin, j->joinFromTheRight,
          j->patternIsNegated, j->rhsType, j->depth);
  fprintf(fp, "NULL,");
  PrintHashedExpressionReference(fp, j->networkTest, imageID, maxIndices);
  fprintf(fp, ",");
  // The right side is one of three things: nothing, another join when joinFromTheRight is set, or
  // a node of a pattern network. Only the kind of pattern named by rhsType can print a reference
  // to such a node; a kind without a codeReference gives NULL.
  if (j->rightSideEntryStructure == NULL) {
    fprintf(fp, "NULL,");
  } else if (j->joinFromTheRight) {
    JoinReference(fp, (struct joinNode *) j->rightSideEntryStructure, imageID, maxIndices, ",");
  } else {
    struct patternParser *kind = GetPatternParser((int) j->rhsType);
    if ((kind == NULL) || (kind->codeReference == NULL)) {
      fprintf(fp, "NULL,");
    } else {
      fprintf(fp, "VS ");
      kind->codeReference(j->rightSideEntryStructure, fp, imageID, maxIndices);
      fprintf(fp, ",");
    }
  }
  // These neighbours may not have been written yet. That does no harm, since a reference needs
  // only the neighbour's number.
  JoinReference(fp, j->nextLevel, imageID, maxIndices, ",");
  JoinReference(fp, j->lastLevel, imageID, maxIndices, ",");
  JoinReference(fp, j->rightDriveNode, imageID, maxIndices, ",");
  JoinReference(fp, j->rightMatchNode, imageID, maxIndices, ",");
  RuleReference(fp, j->ruleToActivate, imageID, maxIndices, "}");
}

// Fills four series of arrays side by side in one walk over modules, rules and disjuncts. Each
// series has its own file, array number and element count, while fileCount is shared by all of
// them. Answers FALSE when a file cannot be opened or an expression cannot be written.
int DefruleGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                    int maxIndices) {
  char **names = DefruleCodeItem->arrayNames;
  fprintf(headerFP, "#include \"ruledef.h\"\n");
  FILE *moduleFile = NULL, *ruleFile = NULL, *joinFile = NULL, *locatorFile = NULL;
  int fileCount = 1;
  int moduleArray = 1, ruleArray = 1, joinArray = 1, locatorArray = 1;
  int moduleCount = 0, ruleCount = 0, joinCount = 0, locatorCount = 0;
  int ok = TRUE;
  // GetNextDefrule(NULL) starts from the current module, so the walk has to switch modules.
  // Failures leave the loops by break rather than return, so the saved module is restored in that
  // case too.
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    moduleFile = OpenFileIfNeeded(moduleFile, baseName, group, imageID, &fileCount, moduleArray,
                                  headerFP, "struct defruleModule", names[0], FALSE, NULL);
    if (moduleFile == NULL) { ok = FALSE; break; }
    fprintf(moduleFile, "{");
    ConstructModuleToCode(moduleFile, m, imageID, maxIndices, DefruleModuleIndex, names[1]);
    fprintf(moduleFile, ",NULL}");
    // One element is written per module, even one without rules, which lets
    // DefruleCModuleReference find it from the module index alone.
    moduleCount++;
    moduleFile = CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);

    struct defrule *r = (struct defrule *) GetNextDefrule(NULL);
    while ((r != NULL) && ok) {
      ruleFile = OpenFileIfNeeded(ruleFile, baseName, group, imageID, &fileCount, ruleArray,
                                  headerFP, "struct defrule", names[1], FALSE, NULL);
      if (ruleFile == NULL) { ok = FALSE; break; }
      fprintf(ruleFile, "{");
      ConstructHeaderToCode(ruleFile, &r->header, imageID, maxIndices, (int) m->bsaveID, names[0],
                            names[1]);
      // A rule is written as it stands between runs: neither executing nor
      // past a breakpoint.
      fprintf(ruleFile, ",%d,%d,%u,0,%d,%d,%d,0,", r->salience, r->localVarCnt, r->complexity,
              r->watchActivation, r->watchFiring, r->autoFocus);
      // After a failed expression the later ones are skipped, but the record is still finished;
      // the check after the file handling then ends the loop.
      if (ExpressionToCode(ruleFile, r->dynamicSalience) < 0) ok = FALSE;
      fprintf(ruleFile, ",");
      if (ok && (ExpressionToCode(ruleFile, r->actions) < 0)) ok = FALSE;
      fprintf(ruleFile, ",");
      JoinReference(ruleFile, r->logicalJoin, imageID, maxIndices, ",");
      JoinReference(ruleFile, r->lastJoin, imageID, maxIndices, ",");
      RuleReference(ruleFile, r->disjunct, imageID, maxIndices, ",");
      WriteCDouble(ruleFile, r->CF);
      fprintf(ruleFile, ",");
      if (ok && (ExpressionToCode(ruleFile, r->dynamicCF) < 0)) ok = FALSE;
      fprintf(ruleFile, ",-1.0,%d,%d,", r->lhsRuleType, r->numberOfFuzzySlots);
      // The rule points at its first locator before any is written, so locatorArray and
      // locatorCount still name the place that locator will take. With locatorCount 4 and three
      // fuzzy slots, the rule refers to element 4 and its locators fill 4 to 6.
      int locators = (r->numberOfFuzzySlots != 0) && (r->pattern_fv_arrayPtr != NULL);
      if (locators) fprintf(ruleFile, "&%s%d_%d[%d]}", names[3], imageID, locatorArray, locatorCount);
      else fprintf(ruleFile, "NULL}");
      ruleCount++;
      ruleFile = CloseFileIfNeeded(ruleFile, &ruleCount, &ruleArray, maxIndices, NULL, NULL);
      if (!ok) break;

      if (locators) {
        locatorFile = OpenFileIfNeeded(locatorFile, baseName, group, imageID, &fileCount,
                                       locatorArray, headerFP, "struct fzSlotLocator", names[3],
                                       FALSE, NULL);
        if (locatorFile == NULL) { ok = FALSE; break; }
        // The array may be closed only after the whole group, because the rule holds just the
        // address of the first locator and the others must follow it. An array can therefore
        // exceed maxIndices: with a limit of 5, a group of three starting at element 4 makes it 7
        // long.
        for (int i = 0; i < r->numberOfFuzzySlots; i++) {
          struct fzSlotLocator *l = &r->pattern_fv_arrayPtr[i];
          if (i > 0) fprintf(locatorFile, ",");
          fprintf(locatorFile, "{%d, %d, ", l->patternNum, l->slotNum);
          PrintFuzzyValueReference(locatorFile, l->fvhnPtr);
          fprintf(locatorFile, "}");
          locatorCount++;
        }
        locatorFile = CloseFileIfNeeded(locatorFile, &locatorCount, &locatorArray, maxIndices,
                                        NULL, NULL);
      }

      // The joins still marked are this rule's own; a join shared with an
      // earlier rule was written with it and is passed over.
      for (struct joinNode *j = r->lastJoin; j != NULL;
           j = j->joinFromTheRight ? (struct joinNode *) j->rightSideEntryStructure
                                   : j->lastLevel) {
        if (!j->marked) continue;
        // The cleared mark is the only record that this join has been written. Later rules sharing
        // it still walk through it to the joins beyond.
        j->marked = 0;
        joinFile = OpenFileIfNeeded(joinFile, baseName, group, imageID, &fileCount, joinArray,
                                    headerFP, "struct joinNode", names[2], FALSE, NULL);
        // The break leaves only the join loop; ok then stops the rule and module loops.
        if (joinFile == NULL) { ok = FALSE; break; }
        JoinToCode(joinFile, j, imageID, maxIndices);
        joinCount++;
        joinFile = CloseFileIfNeeded(joinFile, &joinCount, &joinArray, maxIndices, NULL, NULL);
      }
      // Disjuncts follow their rule directly, before the next rule. This order has to match the
      // numbering, since a rule's number is its position in the arrays.
      r = (r->disjunct != NULL) ? r->disjunct : (struct defrule *) GetNextDefrule(r);
    }
  }
  SetCurrentModule(saved);
  // Raising the counts to the limit makes partly filled arrays count as full, so the calls below
  // finish whichever files are still open.
  moduleCount = ruleCount = joinCount = locatorCount = maxIndices;
  if (moduleFile != NULL) CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
  if (ruleFile != NULL) CloseFileIfNeeded(ruleFile, &ruleCount, &ruleArray, maxIndices, NULL, NULL);
  if (joinFile != NULL) CloseFileIfNeeded(joinFile, &joinCount, &joinArray, maxIndices, NULL, NULL);
  if (locatorFile != NULL) CloseFileIfNeeded(locatorFile, &locatorCount, &locatorArray, maxIndices, NULL, NULL);
  return ok;
}

// A join's index registers itself with the memory above it, so that join
// gets its own index first.
void RebuildJoin(struct joinNode *j, std::unordered_set<struct joinNode *> &done) {
  // Joins are shared between rules, and the set ensures that each gets its index once. The
  // insertion also comes before the recursion, so a join reached again on the way is not entered
  // twice.
  if ((j == NULL) || !done.insert(j).second) return;
  RebuildJoin(j->lastLevel, done);
  if (j->joinFromTheRight) RebuildJoin((struct joinNode *) j->rightSideEntryStructure, done);
  JoinIndexCreate(j);
}

}  // namespace

extern "C" {

// Set by DefruleCompilerSetup, which must run before any reference is printed, as the array name
// prefixes come from here.
struct CodeGeneratorItem *DefruleCodeItem = NULL;

void DefruleCompilerSetup(void) {
  // The four array names are used by position: 0 for module headers, 1 for rules, 2 for joins and
  // 3 for fuzzy slot locators.
  DefruleCodeItem = AddCodeGeneratorItem("defrules", 0, NumberRules, NULL, DefruleGenerate, 4);
  AddModuleListInstalledFunction(RebuildJoinIndexes);
}

// Uses the same split as the other references: with maxIndices 5, module 7 is element 2 of array
// 2.
void DefruleCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices) {
  fprintf(theFile, "MIHS &%s%d_%d[%d]", DefruleCodeItem->arrayNames[0], imageID,
          moduleIndex / maxIndices + 1, moduleIndex % maxIndices);
}

void RebuildJoinIndexes(void) {
  // Only compiled records come without their indexes.
  if (!CompiledImageInstalled()) return;
  // One set serves all modules, so a join met again under another rule is not indexed a second
  // time.
  std::unordered_set<struct joinNode *> done;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (struct defrule *r = (struct defrule *) GetNextDefrule(NULL); r != NULL;
         r = (struct defrule *) GetNextDefrule(r)) {
      for (struct defrule *d = r; d != NULL; d = d->disjunct) {
        // RebuildJoin already climbs through lastLevel by itself, so after the first round the
        // remaining calls find their joins in the set and return at once.
        for (struct joinNode *j = d->lastJoin; j != NULL; j = j->lastLevel) RebuildJoin(j, done);
      }
    }
  }
  SetCurrentModule(saved);
}

}  // extern "C"
