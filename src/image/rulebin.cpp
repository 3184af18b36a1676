/*
 * rulebin.cpp: the rules (one record per disjunct), their fuzzy slot
 * locators and the join network in a binary image. The item comes first in
 * the image, so the joins are read before any pattern node attaches to
 * them. Data block: one module item header per module, the rule records,
 * the locator records, then every join once, in the order of its number.
 */
#include "rulebin.h"

#include <unordered_set>
#include <vector>

#include "agenda.h"
#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "constructbin.h"
#include "engine.h"
#include "expressn.h"
#include "factmngr.h"
#include "exprnbin.h"
#include "atombin.h"
#include "memindex.h"
#include "memory.h"
#include "moduldef.h"
#include "network.h"
#include "pattern.h"
#include "reteutil.h"
#include "ruledef.h"
#include "symbol.h"

/* A defrule record (one per disjunct): the construct header, salience,
   local variable count, complexity with the auto-focus flag above it, the
   expression indexes of the dynamic salience and the actions, the logical
   and last joins, the next disjunct, the certainty factor and its dynamic
   expression, the smallest of the max-mins, the kind of left-hand side,
   and the count and first of its fuzzy slot locators. */
constexpr BinaryField RULE_SALIENCE = BinaryFieldAfter(BSAVE_CONSTRUCT_HEADER_FIELD, BINARY_INT16_WIDTH);
// Each field starts where the one before it ends, so changing one width moves all the later fields
// and changes the image format.
constexpr BinaryField RULE_LOCALS = BinaryFieldAfter(RULE_SALIENCE, BINARY_INT16_WIDTH);
// Complexity takes the low 12 bits and auto-focus bit 12: a complexity of 5 with auto-focus set is
// stored as 0x1005.
constexpr BinaryField RULE_FLAGS = BinaryFieldAfter(RULE_LOCALS, BINARY_INT16_WIDTH);
constexpr BinaryField RULE_DYNAMIC_SALIENCE = BinaryFieldAfter(RULE_FLAGS, BINARY_INT32_WIDTH);
constexpr BinaryField RULE_ACTIONS = BinaryFieldAfter(RULE_DYNAMIC_SALIENCE, BINARY_INT32_WIDTH);
constexpr BinaryField RULE_LOGICAL_JOIN = BinaryFieldAfter(RULE_ACTIONS, BINARY_INT32_WIDTH);
constexpr BinaryField RULE_LAST_JOIN = BinaryFieldAfter(RULE_LOGICAL_JOIN, BINARY_INT32_WIDTH);
constexpr BinaryField RULE_DISJUNCT = BinaryFieldAfter(RULE_LAST_JOIN, BINARY_INT32_WIDTH);
constexpr BinaryField RULE_CF = BinaryFieldAfter(RULE_DISJUNCT, BINARY_DOUBLE_WIDTH);
constexpr BinaryField RULE_DYNAMIC_CF = BinaryFieldAfter(RULE_CF, BINARY_INT32_WIDTH);
constexpr BinaryField RULE_MIN_OF_MAXMINS = BinaryFieldAfter(RULE_DYNAMIC_CF, BINARY_DOUBLE_WIDTH);
constexpr BinaryField RULE_LHS_TYPE = BinaryFieldAfter(RULE_MIN_OF_MAXMINS, BINARY_INT16_WIDTH);
constexpr BinaryField RULE_FUZZY_SLOTS = BinaryFieldAfter(RULE_LHS_TYPE, BINARY_INT16_WIDTH);
constexpr BinaryField RULE_LOCATORS = BinaryFieldAfter(RULE_FUZZY_SLOTS, BINARY_INT32_WIDTH);
constexpr long RULE_RECORD_SIZE = (long) RULE_LOCATORS.End();
// The fields after the construct header add up to 54 bytes, which leaves 12 for the header. The
// assertion stops a change of width from silently changing the layout of the records.
static_assert(RULE_RECORD_SIZE == 66, "the defrule record is 66 bytes");

/* A fuzzy slot locator record: pattern, slot and fuzzy value. */
constexpr BinaryField LOCATOR_PATTERN{0, BINARY_INT16_WIDTH};
constexpr BinaryField LOCATOR_SLOT = BinaryFieldAfter(LOCATOR_PATTERN, BINARY_INT16_WIDTH);
constexpr BinaryField LOCATOR_VALUE = BinaryFieldAfter(LOCATOR_SLOT, BINARY_INT32_WIDTH);
constexpr long LOCATOR_RECORD_SIZE = (long) LOCATOR_VALUE.End();
static_assert(LOCATOR_RECORD_SIZE == 8, "the fuzzy slot locator record is 8 bytes");

/* A join record: its flags with its depth above them, the hashed
   expression index of its test, the join ending the group it takes from
   the right, the joins it passes to, the one on its left, the next joins
   fed by the same drive and match, and the rule it activates (-1 for
   none). */
constexpr BinaryField JOIN_FLAGS{0, BINARY_INT16_WIDTH};
constexpr BinaryField JOIN_TEST = BinaryFieldAfter(JOIN_FLAGS, BINARY_INT32_WIDTH);
constexpr BinaryField JOIN_RIGHT_ENTRY = BinaryFieldAfter(JOIN_TEST, BINARY_INT32_WIDTH);
constexpr BinaryField JOIN_NEXT_LEVEL = BinaryFieldAfter(JOIN_RIGHT_ENTRY, BINARY_INT32_WIDTH);
constexpr BinaryField JOIN_LAST_LEVEL = BinaryFieldAfter(JOIN_NEXT_LEVEL, BINARY_INT32_WIDTH);
constexpr BinaryField JOIN_RIGHT_DRIVE = BinaryFieldAfter(JOIN_LAST_LEVEL, BINARY_INT32_WIDTH);
constexpr BinaryField JOIN_RIGHT_MATCH = BinaryFieldAfter(JOIN_RIGHT_DRIVE, BINARY_INT32_WIDTH);
constexpr BinaryField JOIN_RULE = BinaryFieldAfter(JOIN_RIGHT_MATCH, BINARY_INT32_WIDTH);
constexpr long JOIN_RECORD_SIZE = (long) JOIN_RULE.End();
// Two bytes of flags and seven links of four bytes each make 30. The checks step through raw
// records by this size, so it must equal what PutJoin writes.
static_assert(JOIN_RECORD_SIZE == 30, "the join record is 30 bytes");

namespace {

// The record counts of one image. A default Counts is all zero, which is also the state of having
// nothing loaded.
struct Counts {
  long modules = 0, rules = 0, joins = 0, locators = 0;
};
// Pairs each count with the size of its record, from which the size of the data block follows. The
// counts are listed with joins before locators, while the data block holds the locators before the
// joins.
const StorageCounts<Counts, 4> Storage = {{{&Counts::modules, BSAVE_MODULE_ITEM_HEADER_SIZE},
                                           {&Counts::rules, RULE_RECORD_SIZE},
                                           {&Counts::joins, JOIN_RECORD_SIZE},
                                           {&Counts::locators, LOCATOR_RECORD_SIZE}}};

// One set for each use: Saved is filled by FindDefrules, Checked by CheckStorage and Loaded by
// BloadStorage. They are separate, so checking an image leaves the counts of the loaded one alone,
// which ClearBloadedDefrules still needs.
Counts Saved, Checked, Loaded;
/* The join and rule records of the image being checked, and for each join
   what the pattern entering it holds (BLOAD_NO_PATTERN until a pattern
   network's check names the join). */
const unsigned char *CheckedJoinRecords = NULL;
const unsigned char *CheckedRuleRecords = NULL;
std::vector<long> CheckedJoinPatterns;
// These four arrays are allocated whole by BloadStorage before any record is read, so a record can
// be linked to by address before it is filled. ClearBloadedDefrules frees them and sets them back
// to NULL.
struct defruleModule *ModuleArray = NULL;
struct defrule *RuleArray = NULL;
struct fzSlotLocator *LocatorArray = NULL;
struct joinNode *JoinArray = NULL;
// Made by DefruleBinarySetup. Its checkedCount, set by CheckStorage, bounds the entry joins that
// pattern headers may name.
struct BinaryArray *JoinBinaryArray = NULL;
/* The loaded joins in the order their indexes were made. */
std::vector<struct joinNode *> IndexedJoins;

// Makes each module current before calling action, because the calls inside that pass NULL for the
// module or the rule work from the current module. The module that was current before is restored
// at the end.
template <typename Action>
void ForEachModule(Action action)
{
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    action(m);
  }
  SetCurrentModule(saved);
}

/* Every rule of every module, each followed by its disjuncts. */
template <typename Action>
void ForEachRule(Action action)
{
  // The action is called with the first disjunct only. A caller that needs the others follows the
  // disjunct links from it, as the loops below do.
  ForEachModule([&](struct defmodule *) {
    for (struct defrule *r = (struct defrule *) GetNextDefrule(NULL); r != NULL;
         r = (struct defrule *) GetNextDefrule(r))
      action(r);
  });
}

// One step back towards the start of the network. From a join fed from the right it enters the
// group that feeds it, and since that group branches from the join on the left, the walk still
// comes to that join afterwards.
struct joinNode *PreviousJoin(struct joinNode *j)
{
  return j->joinFromTheRight ? (struct joinNode *) j->rightSideEntryStructure : j->lastLevel;
}

// The index is the bsaveID, which has a meaning only once TagRuleNetwork has numbered the joins.
long JoinIndex(struct joinNode *j) { return (j == NULL) ? -1L : j->bsaveID; }

// First pass of a save: numbers the rules and joins, counts the expressions and locators, and
// marks the atoms the image must contain. The later passes rely on these numbers and marks, so it
// has to run before them.
void FindDefrules(void)
{
  TagRuleNetwork(&Saved.modules, &Saved.rules, &Saved.joins);
  Saved.locators = 0;
  ForEachRule([](struct defrule *r) {
    MarkConstructHeaderNeededItems(&r->header, r->header.bsaveID);
    // The dynamic salience and certainty factor are counted once for the whole rule, from its
    // first disjunct, while actions are counted for each disjunct. BsaveExpressions must write
    // exactly the same set.
    ExpressionCount += ExpressionSize(r->dynamicSalience);
    MarkNeededItems(r->dynamicSalience);
    ExpressionCount += ExpressionSize(r->dynamicCF);
    MarkNeededItems(r->dynamicCF);
    for (struct defrule *d = r; d != NULL; d = d->disjunct) {
      ExpressionCount += ExpressionSize(d->actions);
      MarkNeededItems(d->actions);
      // These are the limits of the record's fields: signed 16 bits for the salience and variable
      // count, 12 bits for the complexity. Without the test a complexity of 4096 would be masked
      // to 0 when written.
      if ((d->salience < -32768) || (d->salience > 32767) || (d->localVarCnt > 32767) ||
          (d->complexity > 0xFFF))
        BsaveValueTooLarge("a rule whose salience, variable count or complexity exceeds its field");
      Saved.locators += d->numberOfFuzzySlots;
      // A locator is saved as the index of its fuzzy value, so the value has to be marked as
      // needed for the image.
      for (int i = 0; (d->pattern_fv_arrayPtr != NULL) && (i < d->numberOfFuzzySlots); i++)
        d->pattern_fv_arrayPtr[i].fvhnPtr->neededFuzzyValue = TRUE;
    }
  });
  // Joins and locators are referred to by signed 32-bit indexes, with -1 kept for none.
  if (Saved.joins > INT32_MAX || Saved.locators > INT32_MAX)
    BsaveValueTooLarge("more joins or fuzzy slots than an image can number");
  MarkRuleNetwork(TRUE);
}

// Visits the expressions in the order FindDefrules counted them: salience, certainty factor, then
// the actions of each disjunct in turn. A change to one of the two walks needs the same change in
// the other.
void BsaveExpressions(FILE *file)
{
  ForEachRule([file](struct defrule *r) {
    BsaveExpression(r->dynamicSalience, file);
    BsaveExpression(r->dynamicCF, file);
    for (struct defrule *d = r; d != NULL; d = d->disjunct) BsaveExpression(d->actions, file);
  });
}

void BsaveStorage(FILE *file) { Storage.Put(file, Saved); }

void PutJoin(FILE *file, struct joinNode *j)
{
  // Bit 0 is the first join, bit 1 the logical join, bit 2 a join from the right, bit 3 negation,
  // bits 4 to 6 the rhsType, and the depth starts at bit 7. A plain first join with rhsType 0 and
  // depth 1 gives 1 + 128 = 129.
  BinaryPutUInt16(file, (long) (j->firstJoin | (j->logicalJoin << 1) | (j->joinFromTheRight << 2) |
                                (j->patternIsNegated << 3) | (j->rhsType << 4) | (j->depth << 7)));
  BinaryPutInt32(file, HashedExpressionIndex(j->networkTest));
  // The right entry is a join only when joinFromTheRight is set; otherwise it is a pattern node,
  // which has no join index. That link is written as -1 and made again by UpdatePatternNodeHeader
  // on loading.
  BinaryPutInt32(file, j->joinFromTheRight ? JoinIndex((struct joinNode *) j->rightSideEntryStructure)
                                           : -1L);
  BinaryPutInt32(file, JoinIndex(j->nextLevel));
  BinaryPutInt32(file, JoinIndex(j->lastLevel));
  BinaryPutInt32(file, JoinIndex(j->rightDriveNode));
  BinaryPutInt32(file, JoinIndex(j->rightMatchNode));
  BinaryPutInt32(file, (j->ruleToActivate == NULL) ? -1L : j->ruleToActivate->header.bsaveID);
}

// Writes the data block in four runs: module headers, rules, locators, joins. CheckDefrules and
// BloadDefrules read the runs in this same order, so the three must change together.
void BsaveDefrules(FILE *file)
{
  // The block starts with its own size, which BloadDefrules reads past before the first record.
  BinaryPutInt32(file, Storage.BlockSize(Saved));
  ForEachModule([file](struct defmodule *) {
    struct bsaveDefmoduleItemHeader image;
    AssignBsaveDefmdlItemHdrVals(
        &image, (struct defmoduleItemHeader *) GetModuleItem(NULL, DefruleModuleIndex));
    BinaryPutDefmoduleItemHeader(file, &image);
  });
  // Index of the next free locator record. It only works because the loop that writes the locators
  // visits rules and disjuncts in the same order as this one.
  long locator = 0;
  ForEachRule([file, &locator](struct defrule *r) {
    // Both indexes are taken from the first disjunct and repeated in the record of each disjunct
    // of the rule, matching the single copy of the expressions that was written.
    long dynamicSalience = BsaveExpressionIndex(r->dynamicSalience);
    long dynamicCF = BsaveExpressionIndex(r->dynamicCF);
    for (struct defrule *d = r; d != NULL; d = d->disjunct) {
      struct bsaveConstructHeader image;
      AssignBsaveConstructHeaderVals(&image, &d->header);
      BinaryPutConstructHeader(file, &image);
      BinaryPutInt16(file, d->salience);
      BinaryPutInt16(file, d->localVarCnt);
      // The mask keeps the complexity out of bit 12, where the auto-focus flag goes.
      BinaryPutUInt16(file, (long) ((d->complexity & 0xFFF) | (d->autoFocus << 12)));
      BinaryPutInt32(file, dynamicSalience);
      BinaryPutInt32(file, BsaveExpressionIndex(d->actions));
      BinaryPutInt32(file, JoinIndex(d->logicalJoin));
      BinaryPutInt32(file, JoinIndex(d->lastJoin));
      BinaryPutInt32(file, (d->disjunct == NULL) ? -1L : d->disjunct->header.bsaveID);
      BinaryPutDouble(file, d->CF);
      BinaryPutInt32(file, dynamicCF);
      BinaryPutDouble(file, d->min_of_maxmins);
      BinaryPutUInt16(file, d->lhsRuleType);
      BinaryPutUInt16(file, d->numberOfFuzzySlots);
      // With disjuncts of 2, 0 and 3 fuzzy slots the first locators are 0, -1 and 2. The checks
      // insist on -1 where the count is zero.
      BinaryPutInt32(file, (d->numberOfFuzzySlots == 0) ? -1L : locator);
      locator += d->numberOfFuzzySlots;
    }
  });
  ForEachRule([file](struct defrule *r) {
    for (struct defrule *d = r; d != NULL; d = d->disjunct) {
      for (int i = 0; i < d->numberOfFuzzySlots; i++) {
        struct fzSlotLocator *l = &d->pattern_fv_arrayPtr[i];
        BinaryPutUInt16(file, l->patternNum);
        // Only the low 13 bits of the slot number are stored, and RefreshLocator applies the same
        // mask.
        BinaryPutUInt16(file, l->slotNum & 0x1FFF);
        BinaryPutInt32(file, (long long) l->fvhnPtr->atomIndex);
      }
    }
  });
  // Sets the marks that the walk below uses up. Joins can be shared between rules, and clearing
  // the mark when a join is written keeps it from being written again by the next rule that
  // reaches it.
  MarkRuleNetwork(TRUE);
  ForEachRule([file](struct defrule *r) {
    for (struct defrule *d = r; d != NULL; d = d->disjunct) {
      // This walk has to meet unwritten joins in the order of their bsaveID, because a link is the
      // position of a record in the array: the join numbered 5 must be the sixth one written.
      for (struct joinNode *j = d->lastJoin; j != NULL; j = PreviousJoin(j)) {
        if (!j->marked) continue;
        j->marked = 0;
        PutJoin(file, j);
      }
    }
  });
}

/* ---- checks ---- */

bool InRange(long index, long count) { return (index >= -1) && (index < count); }

// Reads the counts and rejects impossible combinations: rules need a module, and joins and
// locators need a rule. It also drops what an earlier check left behind, so the pattern networks
// cannot attach to the joins of another image.
int CheckStorage(void)
{
  if (!Storage.Check(&Checked)) return FALSE;
  if ((Checked.modules == 0) && ((Checked.rules != 0) || (Checked.joins != 0) || (Checked.locators != 0)))
    return FALSE;
  if ((Checked.rules == 0) && ((Checked.joins != 0) || (Checked.locators != 0))) return FALSE;
  // Published here so that the checks of the pattern networks can bound the entry joins they name.
  JoinBinaryArray->checkedCount = Checked.joins;
  CheckedJoinRecords = NULL;
  CheckedRuleRecords = NULL;
  CheckedJoinPatterns.clear();
  return TRUE;
}

/* Every chain of joins through next must end: a cycle would hang the
   walks over the network. */
template <typename Next>
bool JoinChainsEnd(const unsigned char *joins, long count, Next next)
{
  // A state of 0 means not visited, 1 on the path being followed, and 2 known to end. The links
  // must already be in range, since they are used as subscripts here without another test.
  std::vector<unsigned char> state((size_t) count, 0);
  for (long start = 0; start < count; start++) {
    std::vector<long> path;
    long j = start;
    while ((j >= 0) && (state[(size_t) j] == 0)) {
      state[(size_t) j] = 1;
      path.push_back(j);
      j = next(joins + j * JOIN_RECORD_SIZE);
    }
    // Coming back to a join of the current path is a cycle: with links 0 to 1 and 1 to 0, the walk
    // from 0 returns to 0 while its state is still 1. Reaching state 2 instead means that the rest
    // of the chain was already followed to its end.
    if ((j >= 0) && (state[(size_t) j] == 1)) return false;
    // Marking the whole path as finished means each join is walked through once, so the time grows
    // with the number of joins and not with its square.
    for (long p : path) state[(size_t) p] = 2;
  }
  return true;
}

/* Each module's rules are consecutive records in module order, each rule
   followed by its disjuncts, and the rules of a module are linked one to
   the next: the walks over a module's rules and over a rule's disjuncts
   then end, and every record is reached once. A disjunct's own link is the
   one of its rule, or none. */
bool RuleChainsEnd(const unsigned char *modules, const unsigned char *rules)
{
  auto field = [rules](long r, BinaryField f) { return BinaryDecodeInt32(rules + r * RULE_RECORD_SIZE, f); };
  // The record where the rules of the next module must start. It moves past the disjuncts of the
  // last rule as well, so a gap or an overlap between modules shows up as a mismatch.
  long running = 0;
  for (long m = 0; m < Checked.modules; m++) {
    const unsigned char *header = modules + m * BSAVE_MODULE_ITEM_HEADER_SIZE;
    long first = BinaryDecodeInt32(header, MODULE_ITEM_FIRST), last = BinaryDecodeInt32(header, MODULE_ITEM_LAST);
    if (first == -1) {
      if (last != -1) return false;
      continue;
    }
    if ((first != running) || (last < first)) return false;
    // Take records 0 and 1 as a rule with two disjuncts and record 2 as a second rule, with first
    // 0 and last 2. At r = 0 the disjunct moves end to 1, the next link must then be 2, and at r =
    // 2 the chain must stop, leaving running at 3.
    for (long r = first;;) {
      if (field(r, CONSTRUCT_HEADER_MODULE) != m) return false;
      long end = r;
      for (long d = field(r, RULE_DISJUNCT); d != -1; d = field(d, RULE_DISJUNCT)) {
        long next = field(d, CONSTRUCT_HEADER_NEXT);
        // Requiring each disjunct to be the record right after the previous one makes the index
        // grow at each step, so this loop ends without a counter.
        if ((d != end + 1) || (field(d, CONSTRUCT_HEADER_MODULE) != m) ||
            ((next != -1) && (next != field(r, CONSTRUCT_HEADER_NEXT))))
          return false;
        end = d;
      }
      long next = field(r, CONSTRUCT_HEADER_NEXT);
      // The last link of a module names the first disjunct of its last rule, not the last record,
      // so the comparison is with r and not with end.
      if (r == last) {
        if (next != -1) return false;
        running = end + 1;
        break;
      }
      if ((next != end + 1) || (next > last)) return false;
      r = next;
    }
  }
  // Records left over after the last module belong to no chain, and the image is refused.
  return running == Checked.rules;
}

/* The flags of each join fit its place in the network: a first join and a
   join taking a group from the right are never negated, a join from the
   right has no test of its own, and a join is a logical one exactly where
   a rule names it as its logical join. */
bool JoinFlagsFit(const unsigned char *rules, const unsigned char *joins)
{
  // Gathers the joins that rules name as logical, so that the flag can be compared in both
  // directions: a flag without a rule fails, and so does a rule whose join lacks the flag.
  std::vector<char> logical((size_t) Checked.joins, 0);
  for (long r = 0; r < Checked.rules; r++) {
    long j = BinaryDecodeInt32(rules + r * RULE_RECORD_SIZE, RULE_LOGICAL_JOIN);
    if (j != -1) logical[(size_t) j] = 1;
  }
  for (long j = 0; j < Checked.joins; j++) {
    const unsigned char *record = joins + j * JOIN_RECORD_SIZE;
    int flags = BinaryDecodeUInt16(record, JOIN_FLAGS);
    bool first = flags & 1, isLogical = (flags >> 1) & 1, fromRight = (flags >> 2) & 1,
         negated = (flags >> 3) & 1;
    if ((first || fromRight) && negated) return false;
    // A join from the right needs a join on its left to branch from, and a first join has none.
    if (first && fromRight) return false;
    if (fromRight && (BinaryDecodeInt32(record, JOIN_TEST) != -1)) return false;
    if (isLogical != (logical[(size_t) j] != 0)) return false;
  }
  return true;
}

// Checks the rules and joins as raw records, before anything is built from them. The order
// matters: index ranges come first, then the proof that the chains end, and only then the tests
// that follow links without bounds or counters of their own.
int CheckDefrules(void)
{
  struct binaryInput *input = BloadInput();
  if (!Storage.CheckBlock(Checked)) return FALSE;
  const unsigned char *modules =
      BinaryGetBytes(input, (size_t) Checked.modules * BSAVE_MODULE_ITEM_HEADER_SIZE);
  const unsigned char *rules = BinaryGetBytes(input, (size_t) Checked.rules * RULE_RECORD_SIZE);
  const unsigned char *locators =
      BinaryGetBytes(input, (size_t) Checked.locators * LOCATOR_RECORD_SIZE);
  const unsigned char *joins = BinaryGetBytes(input, (size_t) Checked.joins * JOIN_RECORD_SIZE);
  // One test serves all four reads, and it has to come before any record is decoded.
  if (input->failed) return FALSE;
  if (Checked.modules != DefmoduleBinaryArray->checkedCount) return FALSE;
  for (long m = 0; m < Checked.modules; m++) {
    const unsigned char *record = modules + m * BSAVE_MODULE_ITEM_HEADER_SIZE;
    // Header m must belong to module m, because loaded headers are found by module index.
    if (BinaryDecodeInt32(record, MODULE_ITEM_MODULE) != m) return FALSE;
    if (!InRange(BinaryDecodeInt32(record, MODULE_ITEM_FIRST), Checked.rules) ||
        !InRange(BinaryDecodeInt32(record, MODULE_ITEM_LAST), Checked.rules))
      return FALSE;
  }
  for (long r = 0; r < Checked.rules; r++) {
    const unsigned char *record = rules + r * RULE_RECORD_SIZE;
    // A rule must have a name, so here, unlike for most links, -1 is not passed as acceptable.
    if (!BloadCheckSymbolIndex(BinaryDecodeInt32(record, CONSTRUCT_HEADER_NAME), FALSE)) return FALSE;
    long module = BinaryDecodeInt32(record, CONSTRUCT_HEADER_MODULE);
    if ((module < 0) || (module >= Checked.modules)) return FALSE;
    if (!InRange(BinaryDecodeInt32(record, CONSTRUCT_HEADER_NEXT), Checked.rules)) return FALSE;
    // The dynamic salience and certainty factor are evaluated without a partial match, so they
    // must not read one. The actions may, and BloadCheckRuleReads looks at those once the patterns
    // are known.
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(record, RULE_DYNAMIC_SALIENCE)) ||
        !BloadCheckExpressionIndex(BinaryDecodeInt32(record, RULE_ACTIONS)) ||
        !BloadCheckExpressionIndex(BinaryDecodeInt32(record, RULE_DYNAMIC_CF)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(record, RULE_DYNAMIC_SALIENCE)) ||
        !BloadCheckExpressionOutsideMatch(BinaryDecodeInt32(record, RULE_DYNAMIC_CF)))
      return FALSE;
    if (!InRange(BinaryDecodeInt32(record, RULE_LOGICAL_JOIN), Checked.joins) ||
        !InRange(BinaryDecodeInt32(record, RULE_LAST_JOIN), Checked.joins))
      return FALSE;
    long disjunct = BinaryDecodeInt32(record, RULE_DISJUNCT);
    // A disjunct may only point forward to a later record. RuleChainsEnd then narrows this to the
    // record immediately after.
    if ((disjunct != -1) && ((disjunct <= r) || (disjunct >= Checked.rules))) return FALSE;
    long fuzzySlots = BinaryDecodeUInt16(record, RULE_FUZZY_SLOTS);
    long first = BinaryDecodeInt32(record, RULE_LOCATORS);
    // The whole run of locators must lie in the array: first 4 with 3 slots needs at least 7
    // locator records.
    if (fuzzySlots == 0) {
      if (first != -1) return FALSE;
    } else if ((first < 0) || (first + fuzzySlots > Checked.locators)) {
      return FALSE;
    }
  }
  if (!RuleChainsEnd(modules, rules)) return FALSE;
  for (long l = 0; l < Checked.locators; l++) {
    long fuzzyValue = BinaryDecodeInt32(locators + l * LOCATOR_RECORD_SIZE, LOCATOR_VALUE);
    if ((fuzzyValue < 0) || !BloadCheckFuzzyValueIndex(fuzzyValue)) return FALSE;
  }
  for (long j = 0; j < Checked.joins; j++) {
    const unsigned char *record = joins + j * JOIN_RECORD_SIZE;
    int flags = BinaryDecodeUInt16(record, JOIN_FLAGS);
    bool fromRight = (flags >> 2) & 1;
    // The rhsType selects the pattern parser whose patterns enter the join, so it must name one
    // that exists. A join from the right is entered by another join and needs no parser.
    if (!fromRight && (GetPatternParser((flags >> 4) & 7) == NULL)) return FALSE;
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(record, JOIN_TEST))) return FALSE;
    long right = BinaryDecodeInt32(record, JOIN_RIGHT_ENTRY);
    // A join from the right must name the join that ends its group; for other joins the field must
    // be -1, as PutJoin writes it.
    if (fromRight ? ((right < 0) || (right >= Checked.joins)) : (right != -1)) return FALSE;
    for (BinaryField link : {JOIN_NEXT_LEVEL, JOIN_LAST_LEVEL, JOIN_RIGHT_DRIVE, JOIN_RIGHT_MATCH})
      if (!InRange(BinaryDecodeInt32(record, link), Checked.joins)) return FALSE;
    if (!InRange(BinaryDecodeInt32(record, JOIN_RULE), Checked.rules)) return FALSE;
    /* A first join has nothing on its left, every other join a join. */
    if (((flags & 1) != 0) != (BinaryDecodeInt32(record, JOIN_LAST_LEVEL) == -1)) return FALSE;
  }
  // Makes the same choice as PreviousJoin, but on raw records, so that the walk used for saving is
  // known to end for this network too.
  auto previous = [](const unsigned char *record) {
    bool fromRight = (BinaryDecodeUInt16(record, JOIN_FLAGS) >> 2) & 1;
    return BinaryDecodeInt32(record, fromRight ? JOIN_RIGHT_ENTRY : JOIN_LAST_LEVEL);
  };
  auto lastLevel = [](const unsigned char *record) { return BinaryDecodeInt32(record, JOIN_LAST_LEVEL); };
  auto rightMatch = [](const unsigned char *record) { return BinaryDecodeInt32(record, JOIN_RIGHT_MATCH); };
  auto rightDrive = [](const unsigned char *record) { return BinaryDecodeInt32(record, JOIN_RIGHT_DRIVE); };
  if (!JoinChainsEnd(joins, Checked.joins, previous) || !JoinChainsEnd(joins, Checked.joins, lastLevel) ||
      !JoinChainsEnd(joins, Checked.joins, rightMatch) || !JoinChainsEnd(joins, Checked.joins, rightDrive))
    return FALSE;
  /* A join is one deeper than the join on its left. */
  for (long j = 0; j < Checked.joins; j++) {
    const unsigned char *record = joins + j * JOIN_RECORD_SIZE;
    long left = lastLevel(record);
    // First joins have depth 1. PartialMatchPatterns sizes its result by the depth, so a wrong
    // value would put patterns in the wrong positions.
    long depth = BinaryDecodeUInt16(record, JOIN_FLAGS) >> 7;
    long expected = (left == -1) ? 1 : (BinaryDecodeUInt16(joins + left * JOIN_RECORD_SIZE, JOIN_FLAGS) >> 7) + 1;
    if (depth != expected) return FALSE;
  }
  /* The joins a join passes its partial matches to: the join that takes a
     group it ends from the right, or else joins one deeper on its left. */
  auto field = [joins](long j, BinaryField f) { return BinaryDecodeInt32(joins + j * JOIN_RECORD_SIZE, f); };
  auto flagsOf = [joins](long j) { return (int) BinaryDecodeUInt16(joins + j * JOIN_RECORD_SIZE, JOIN_FLAGS); };
  for (long j = 0; j < Checked.joins; j++) {
    long next = field(j, JOIN_NEXT_LEVEL);
    // This join ends a group, and its next level is the join that takes the group from the right.
    // It is not on that join's left, so the test below does not apply to it.
    if ((next != -1) && ((flagsOf(next) >> 2) & 1) && (field(next, JOIN_RIGHT_ENTRY) == j)) continue;
    // Joins fed by the same join are chained through rightDriveNode, and each of them must name j
    // as the join on its left.
    for (long k = next, steps = 0; k != -1; k = field(k, JOIN_RIGHT_DRIVE), steps++)
      if ((field(k, JOIN_LAST_LEVEL) != j) || (steps > Checked.joins)) return FALSE;
  }
  /* A group joined from the right ends in a join that passes to it alone,
     and branches from the join on its left. */
  for (long j = 0; j < Checked.joins; j++) {
    if (!((flagsOf(j) >> 2) & 1)) continue;
    long end = field(j, JOIN_RIGHT_ENTRY), left = field(j, JOIN_LAST_LEVEL);
    // The number of joins in the group. If j has depth 2 and its group holds joins of depth 2 and
    // 3, steps is 3 - 2 + 1 = 2, and two steps left from the end must arrive at the join on the
    // left of j.
    long steps = (flagsOf(end) >> 7) - (flagsOf(j) >> 7) + 1;
    if ((field(end, JOIN_NEXT_LEVEL) != j) || (steps < 1)) return FALSE;
    long k = end;
    for (; (k != -1) && (steps > 0); steps--) k = field(k, JOIN_LAST_LEVEL);
    if (k != left) return FALSE;
  }
  /* A rule is activated by its last join, and no join activates another;
     its logical join lies on the way to its last. */
  for (long j = 0; j < Checked.joins; j++) {
    long rule = field(j, JOIN_RULE);
    // Together with the loop over the rules below, this pairs rules and last joins one to one.
    if ((rule != -1) && (BinaryDecodeInt32(rules + rule * RULE_RECORD_SIZE, RULE_LAST_JOIN) != j)) return FALSE;
  }
  for (long r = 0; r < Checked.rules; r++) {
    const unsigned char *record = rules + r * RULE_RECORD_SIZE;
    long lastJoin = BinaryDecodeInt32(record, RULE_LAST_JOIN);
    long logicalJoin = BinaryDecodeInt32(record, RULE_LOGICAL_JOIN);
    // A rule without a last join could never be activated, and one whose last join names a
    // different rule would activate that one instead.
    if ((lastJoin == -1) || (field(lastJoin, JOIN_RULE) != r)) return FALSE;
    if (logicalJoin == -1) continue;
    long k = lastJoin;
    while ((k != -1) && (k != logicalJoin)) k = field(k, JOIN_LAST_LEVEL);
    if (k == -1) return FALSE;
  }
  if (!JoinFlagsFit(rules, joins)) return FALSE;
  // The records are published only after all the tests have passed. BloadNoteJoinPattern treats a
  // NULL pointer here as a failure, so a pattern network cannot enter joins that were not checked.
  CheckedJoinRecords = joins;
  CheckedRuleRecords = rules;
  CheckedJoinPatterns.assign((size_t) Checked.joins, BLOAD_NO_PATTERN);
  return TRUE;
}

/* What the patterns of a join's partial match hold, the last the one the
   join brings in; a negated pattern or a group joined from the right
   leaves nothing to read, except to the tests of its own join. */
std::vector<long> PartialMatchPatterns(long join)
{
  const unsigned char *record = CheckedJoinRecords + join * JOIN_RECORD_SIZE;
  // One position for each level of depth, position 0 being the first pattern. The walk fills them
  // from the last backwards: a join of depth 3 fills position 2, then its left neighbours 1 and 0.
  std::vector<long> positions((size_t) (BinaryDecodeUInt16(record, JOIN_FLAGS) >> 7), BLOAD_NO_PATTERN);
  // True only for the join asked about. Its own test runs while a negated pattern is being
  // matched, so it may read that pattern, whereas the joins further right may not.
  bool own = true;
  for (long j = join, at = (long) positions.size() - 1; (j != -1) && (at >= 0); at--) {
    record = CheckedJoinRecords + j * JOIN_RECORD_SIZE;
    int flags = BinaryDecodeUInt16(record, JOIN_FLAGS);
    bool fromRight = (flags >> 2) & 1, negated = (flags >> 3) & 1;
    if (!fromRight && (own || !negated)) positions[(size_t) at] = CheckedJoinPatterns[(size_t) j];
    own = false;
    // Going left and not into the group means that a group joined from the right takes up a single
    // position, which stays at BLOAD_NO_PATTERN.
    j = BinaryDecodeInt32(record, JOIN_LAST_LEVEL);
  }
  return positions;
}

/* ---- loading ---- */

void BloadStorage(void)
{
  Storage.Load(&Loaded);
  // CheckStorage allows no rules without modules, and no joins or locators without rules, so these
  // early returns skip only arrays that would be empty.
  if (Loaded.modules == 0) return;
  ModuleArray = (struct defruleModule *) BloadAllocate(sizeof(struct defruleModule) *
                                                       (size_t) Loaded.modules);
  if (Loaded.rules == 0) return;
  RuleArray = (struct defrule *) BloadAllocate(sizeof(struct defrule) * (size_t) Loaded.rules);
  LocatorArray = (struct fzSlotLocator *) BloadAllocate(sizeof(struct fzSlotLocator) *
                                                        (size_t) Loaded.locators);
  JoinArray = (struct joinNode *) BloadAllocate(sizeof(struct joinNode) * (size_t) Loaded.joins);
}

// Gives the address of an element whose record may not have been read yet: the rules are refreshed
// before the joins they point to.
struct joinNode *JoinPointer(long index) { return (index < 0) ? NULL : &JoinArray[index]; }
struct defrule *RulePointer(long index) { return (index < 0) ? NULL : &RuleArray[index]; }

void RefreshModule(const unsigned char *record, long index)
{
  RefreshModuleItemHeader(record, ModuleArray, index, RuleArray);
  // The agenda belongs to a run, not to the image, so a loaded module starts with an empty one.
  ModuleArray[index].agenda = NULL;
}

void RefreshRule(const unsigned char *record, long index)
{
  struct defrule *r = &RuleArray[index];
  struct bsaveConstructHeader image;
  BinaryDecodeConstructHeader(record, &image);
  UpdateConstructHeader(&image, &r->header, sizeof(struct defruleModule), ModuleArray,
                        sizeof(struct defrule), RuleArray);
  r->salience = BinaryDecodeInt16(record, RULE_SALIENCE);
  r->localVarCnt = BinaryDecodeInt16(record, RULE_LOCALS);
  int flags = BinaryDecodeUInt16(record, RULE_FLAGS);
  r->complexity = (unsigned int) (flags & 0xFFF);
  r->autoFocus = (flags >> 12) & 1;
  // The breakpoint and executing flags start cleared, and the two watch flags follow the settings
  // in force at loading, because none of the four is stored in the image.
  r->afterBreakpoint = 0;
  r->executing = 0;
  r->watchActivation = WatchActivations ? 1 : 0;
  r->watchFiring = WatchRules ? 1 : 0;
  r->dynamicSalience = BloadExpressionPointer(BinaryDecodeInt32(record, RULE_DYNAMIC_SALIENCE));
  r->actions = BloadExpressionPointer(BinaryDecodeInt32(record, RULE_ACTIONS));
  r->logicalJoin = JoinPointer(BinaryDecodeInt32(record, RULE_LOGICAL_JOIN));
  r->lastJoin = JoinPointer(BinaryDecodeInt32(record, RULE_LAST_JOIN));
  r->disjunct = RulePointer(BinaryDecodeInt32(record, RULE_DISJUNCT));
  r->CF = BinaryDecodeDouble(record, RULE_CF);
  r->dynamicCF = BloadExpressionPointer(BinaryDecodeInt32(record, RULE_DYNAMIC_CF));
  r->min_of_maxmins = BinaryDecodeDouble(record, RULE_MIN_OF_MAXMINS);
  r->lhsRuleType = (unsigned short) BinaryDecodeUInt16(record, RULE_LHS_TYPE);
  r->numberOfFuzzySlots = (unsigned short) BinaryDecodeUInt16(record, RULE_FUZZY_SLOTS);
  long first = BinaryDecodeInt32(record, RULE_LOCATORS);
  // Points into the shared LocatorArray, so the locators of a rule are not a block of their own
  // and are freed only with the whole array.
  r->pattern_fv_arrayPtr = (first < 0) ? NULL : &LocatorArray[first];
}

void RefreshLocator(const unsigned char *record, long index)
{
  struct fzSlotLocator *l = &LocatorArray[index];
  l->patternNum = (unsigned short) BinaryDecodeUInt16(record, LOCATOR_PATTERN);
  l->slotNum = (unsigned int) (BinaryDecodeUInt16(record, LOCATOR_SLOT) & 0x1FFF);
  // Relies on the fuzzy values being loaded already. The index was checked as present, so -1 is
  // not handled here.
  l->fvhnPtr = FuzzyValueArray[BinaryDecodeInt32(record, LOCATOR_VALUE)];
}

void RefreshJoin(const unsigned char *record, long index)
{
  struct joinNode *j = &JoinArray[index];
  int flags = BinaryDecodeUInt16(record, JOIN_FLAGS);
  j->firstJoin = flags & 1;
  j->logicalJoin = (flags >> 1) & 1;
  j->joinFromTheRight = (flags >> 2) & 1;
  j->patternIsNegated = (flags >> 3) & 1;
  j->rhsType = (unsigned int) ((flags >> 4) & 7);
  j->depth = (unsigned int) ((flags >> 7) & 0x7F);
  // The memory, marks and hash indexes are state of the running network. They are cleared here,
  // and RebuildLoadedJoinIndexes makes the indexes once the loading is done.
  j->initialize = 0;
  j->marked = 0;
  j->bsaveID = 0;
  j->beta = NULL;
  j->networkTest = BloadExpressionPointer(BinaryDecodeInt32(record, JOIN_TEST));
  // Stays NULL for a join entered by a pattern until the pattern network is loaded and
  // UpdatePatternNodeHeader sets it to the pattern's header.
  j->rightSideEntryStructure = j->joinFromTheRight ? JoinPointer(BinaryDecodeInt32(record, JOIN_RIGHT_ENTRY)) : NULL;
  j->nextLevel = JoinPointer(BinaryDecodeInt32(record, JOIN_NEXT_LEVEL));
  j->lastLevel = JoinPointer(BinaryDecodeInt32(record, JOIN_LAST_LEVEL));
  j->rightDriveNode = JoinPointer(BinaryDecodeInt32(record, JOIN_RIGHT_DRIVE));
  j->rightMatchNode = JoinPointer(BinaryDecodeInt32(record, JOIN_RIGHT_MATCH));
  j->ruleToActivate = RulePointer(BinaryDecodeInt32(record, JOIN_RULE));
  j->hashIndex = NULL;
  j->betaIndexUsers = NULL;
}

// Reads the runs in the order BsaveDefrules wrote them. Each Refresh function gets a record and
// its index, and fills the array element with the same index.
void BloadDefrules(void)
{
  BinaryGetInt32(BloadInput());
  BloadandRefresh(Loaded.modules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
  BloadandRefresh(Loaded.rules, RULE_RECORD_SIZE, RefreshRule);
  if (Loaded.locators > 0) BloadandRefresh(Loaded.locators, LOCATOR_RECORD_SIZE, RefreshLocator);
  BloadandRefresh(Loaded.joins, JOIN_RECORD_SIZE, RefreshJoin);
}

/* The hashed join indexes are not in the image: each join gets its own
   after the joins above it, whose memories it registers with. */
void RebuildJoin(struct joinNode *j, std::unordered_set<struct joinNode *> &done)
{
  // Joins shared by several rules are reached more than once; the set makes a second visit do
  // nothing, so that no join gets two indexes.
  if ((j == NULL) || !done.insert(j).second) return;
  RebuildJoin(j->lastLevel, done);
  if (j->joinFromTheRight) RebuildJoin((struct joinNode *) j->rightSideEntryStructure, done);
  JoinIndexCreate(j);
  // Records the order of creation, which ClearBloadedDefrules follows backwards.
  IndexedJoins.push_back(j);
}

void RebuildLoadedJoinIndexes(void)
{
  if (JoinArray == NULL) return;
  std::unordered_set<struct joinNode *> done;
  for (long r = 0; r < Loaded.rules; r++)
    for (struct joinNode *j = RuleArray[r].lastJoin; j != NULL; j = j->lastLevel) RebuildJoin(j, done);
}

// Takes the loaded rules down from the outside in: first the facts and instances that fill the
// memories, then activations and focus, then memories and indexes, and the arrays last, since the
// earlier steps still follow pointers into them.
void ClearBloadedDefrules(void)
{
  struct patternParser *parser = NULL;
  struct patternEntity *entity = NULL;
  // Both cursors are reset before each call, so the search starts again from the first entity.
  // Continuing from the previous one would mean stepping on from an entity that has just been
  // deleted.
  while (parser = NULL, entity = NULL, GetNextPatternEntity(&parser, &entity))
    (*entity->theInfo->base.deleteFunction)(entity);
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    // Works on the agenda of the current module, hence the loop over the modules.
    RemoveAllActivations();
  }
  SetCurrentModule(saved);
  ClearFocusStack();
  for (long j = 0; (JoinArray != NULL) && (j < Loaded.joins); j++) {
    FlushAlphaBetaMemory(JoinArray[j].beta);
    JoinArray[j].beta = NULL;
  }
  // An index is registered with the memories above it: those go last.
  for (auto j = IndexedJoins.rbegin(); j != IndexedJoins.rend(); ++j) JoinIndexDestroy(*j);
  IndexedJoins.clear();
  // Undoes the marking of the construct headers while the rule array still exists.
  for (long r = 0; (RuleArray != NULL) && (r < Loaded.rules); r++)
    UnmarkConstructHeader(&RuleArray[r].header);
  BloadFree(ModuleArray, sizeof(struct defruleModule) * (size_t) Loaded.modules);
  BloadFree(RuleArray, sizeof(struct defrule) * (size_t) Loaded.rules);
  BloadFree(LocatorArray, sizeof(struct fzSlotLocator) * (size_t) Loaded.locators);
  BloadFree(JoinArray, sizeof(struct joinNode) * (size_t) Loaded.joins);
  ModuleArray = NULL;
  RuleArray = NULL;
  LocatorArray = NULL;
  JoinArray = NULL;
  // Reset last, because the sizes given to BloadFree are computed from these counts and must equal
  // those that were allocated. With the counts at zero and the arrays NULL, a second call finds no
  // joins or rules to visit.
  Loaded = Counts();
}

void *JoinElement(long index) { return &JoinArray[index]; }

}  // namespace

extern "C" {

// Registers the callbacks for saving, checking, loading and clearing. It must run before an image
// is checked, as CheckStorage writes through JoinBinaryArray.
void DefruleBinarySetup(void)
{
  AddCheckedBinaryItem("defrule", 20, FindDefrules, BsaveExpressions, BsaveStorage, BsaveDefrules,
                       BloadStorage, BloadDefrules, ClearBloadedDefrules, CheckStorage, CheckDefrules,
                       FALSE);
  JoinBinaryArray = AddBinaryArray("joins", JoinElement);
  // Before the defglobals' initial values, whose code may assert facts.
  AddAfterBloadFunction("defrule", RebuildLoadedJoinIndexes, 100);
}

void *BloadDefruleModuleReference(int moduleIndex)
{
  return LoadedModuleItemHeader(ModuleArray, Loaded.modules, moduleIndex);
}

// The entry join is turned into its number, so the joins must have been numbered by FindDefrules
// before a pattern network is written.
void AssignBsavePatternHeaderValues(struct bsavePatternHeader *theBsaveHeader,
                                    struct patternNodeHeader *theHeader)
{
  theBsaveHeader->entryJoin = JoinIndex(theHeader->entryJoin);
  theBsaveHeader->singlefieldNode = theHeader->singlefieldNode;
  theBsaveHeader->multifieldNode = theHeader->multifieldNode;
  theBsaveHeader->stopNode = theHeader->stopNode;
  theBsaveHeader->beginSlot = theHeader->beginSlot;
  theBsaveHeader->endSlot = theHeader->endSlot;
}

void BinaryPutPatternHeader(FILE *file, const struct bsavePatternHeader *h)
{
  BinaryPutInt32(file, h->entryJoin);
  // Bits 0 to 2 and 6 to 7 carry the flags, and bits 3 to 5 are left zero. A single-field node
  // that ends a slot gives 1 + 128 = 129. BinaryDecodePatternHeader must use the same positions.
  BinaryPutByte(file, (long) (h->singlefieldNode | (h->multifieldNode << 1) | (h->stopNode << 2) |
                              (h->beginSlot << 6) | (h->endSlot << 7)));
}

void BinaryDecodePatternHeader(const unsigned char *at, struct bsavePatternHeader *h)
{
  h->entryJoin = BinaryDecodeInt32(at, PATTERN_HEADER_ENTRY_JOIN);
  int flags = BinaryDecodeByte(at, PATTERN_HEADER_FLAGS);
  h->singlefieldNode = flags & 1;
  h->multifieldNode = (flags >> 1) & 1;
  h->stopNode = (flags >> 2) & 1;
  h->beginSlot = (flags >> 6) & 1;
  h->endSlot = (flags >> 7) & 1;
}

// Called by the check of a pattern network, with what the pattern holds, for the first join it
// enters. It notes this for the whole chain of joins fed by the same match, where
// PartialMatchPatterns later finds it.
int BloadNoteJoinPattern(long entryJoin, long holds)
{
  for (long j = entryJoin; j != -1;) {
    if ((CheckedJoinRecords == NULL) || (j < 0) || (j >= JoinBinaryArray->checkedCount)) return FALSE;
    const unsigned char *record = CheckedJoinRecords + j * JOIN_RECORD_SIZE;
    int flags = BinaryDecodeUInt16(record, JOIN_FLAGS);
    // A join from the right takes its input from a group of joins, so no pattern may enter it.
    if ((flags >> 2) & 1) return FALSE;
    // Only one pattern may enter a join. UpdatePatternNodeHeader sets a single right entry, and a
    // second pattern would replace the first.
    if (CheckedJoinPatterns[(size_t) j] != BLOAD_NO_PATTERN) return FALSE;
    struct patternParser *parser = GetPatternParser((flags >> 4) & 7);
    bool factParser = (parser != NULL) && (parser->entity == &FactInfo);
    // The kind of pattern must agree with the parser named by the join: a join of the fact parser
    // takes anything but an object pattern, and a join of another parser takes only an object
    // pattern.
    if (factParser != (holds != BLOAD_OBJECT_PATTERN)) return FALSE;
    CheckedJoinPatterns[(size_t) j] = holds;
    j = BinaryDecodeInt32(record, JOIN_RIGHT_MATCH);
  }
  return TRUE;
}

// Runs after the pattern networks have reported their joins through BloadNoteJoinPattern. With
// that known, it checks that join tests and rule actions read only what their partial match holds.
int BloadCheckRuleReads(void)
{
  if (CheckedJoinRecords == NULL) return TRUE;
  // This pass comes first, since the positions worked out below mean something only when each join
  // entered by a pattern has been given one.
  for (long j = 0; j < Checked.joins; j++) {
    const unsigned char *record = CheckedJoinRecords + j * JOIN_RECORD_SIZE;
    bool fromRight = (BinaryDecodeUInt16(record, JOIN_FLAGS) >> 2) & 1;
    /* A join not joined from the right is entered by a pattern. */
    if (!fromRight && (CheckedJoinPatterns[(size_t) j] == BLOAD_NO_PATTERN)) return FALSE;
  }
  for (long j = 0; j < Checked.joins; j++) {
    const unsigned char *record = CheckedJoinRecords + j * JOIN_RECORD_SIZE;
    std::vector<long> positions = PartialMatchPatterns(j);
    // The positions are passed by pointer, so the vector has to outlive the call that uses them.
    struct bloadReads reads = {BLOAD_READS_JOIN, BLOAD_NO_PATTERN, (long) positions.size(),
                               (BinaryDecodeUInt16(record, JOIN_FLAGS) >> 2) & 1, positions.data()};
    if (!BloadCheckExpressionReads(BinaryDecodeInt32(record, JOIN_TEST), &reads)) return FALSE;
  }
  for (long r = 0; r < Checked.rules; r++) {
    const unsigned char *record = CheckedRuleRecords + r * RULE_RECORD_SIZE;
    long lastJoin = BinaryDecodeInt32(record, RULE_LAST_JOIN);
    std::vector<long> positions;
    if (lastJoin != -1) {
      positions = PartialMatchPatterns(lastJoin);
      /* The actions run on the partial match of the last join: its own
         pattern is readable only when it is not negated. */
      int flags = BinaryDecodeUInt16(CheckedJoinRecords + lastJoin * JOIN_RECORD_SIZE, JOIN_FLAGS);
      // PartialMatchPatterns leaves the last join's own pattern readable for the sake of its test.
      // The actions run after the match, when a negated pattern has matched nothing, so that
      // position is taken away again.
      if ((flags >> 3) & 1) positions.back() = BLOAD_NO_PATTERN;
    }
    struct bloadReads reads = {BLOAD_READS_ACTIONS, BLOAD_NO_PATTERN, (long) positions.size(), FALSE,
                               positions.data()};
    if (!BloadCheckExpressionReads(BinaryDecodeInt32(record, RULE_ACTIONS), &reads)) return FALSE;
  }
  return TRUE;
}

// An entry of -1 is accepted, as it stands for a node that enters no join. What the joins behind a
// valid entry hold is checked separately by BloadNoteJoinPattern.
int BloadCheckPatternHeader(const unsigned char *at)
{
  long entry = BinaryDecodeInt32(at, PATTERN_HEADER_ENTRY_JOIN);
  if (entry == -1) return TRUE;
  if ((entry < 0) || (entry >= JoinBinaryArray->checkedCount)) return FALSE;
  return TRUE;
}

void UpdatePatternNodeHeader(struct patternNodeHeader *theHeader,
                             const struct bsavePatternHeader *h)
{
  theHeader->singlefieldNode = h->singlefieldNode;
  theHeader->multifieldNode = h->multifieldNode;
  theHeader->stopNode = h->stopNode;
  theHeader->beginSlot = h->beginSlot;
  theHeader->endSlot = h->endSlot;
  // The memory, its queue end and the marks belong to a run, so the node starts without any
  // matches.
  theHeader->initialize = 0;
  theHeader->marked = 0;
  theHeader->alphaMemory = NULL;
  theHeader->endOfQueue = NULL;
  // The joins must already be loaded, as their addresses are taken here and written to below.
  theHeader->entryJoin = (h->entryJoin < 0) ? NULL : JoinPointer(h->entryJoin);
  // Completes the links that RefreshJoin left NULL: each join on the match chain gets this header
  // as its right entry. theHeader therefore has to be the node's final address and not a temporary
  // copy.
  for (struct joinNode *j = theHeader->entryJoin; j != NULL; j = j->rightMatchNode)
    j->rightSideEntryStructure = theHeader;
}

}  // extern "C"
