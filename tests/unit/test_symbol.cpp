// Atom tables: hash values, interning identity, ephemeral collection by
// evaluation depth, fuzzy value sharing, symbol matching for completion and
// the numbering of atoms for images.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include "evaluatn.h"
#include "fuzzyval.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"
#include "sysdep.h"
}

#include "capture_router.h"

namespace {

// The atom tables are global and outlive a single test, so tests use texts and numbers of their
// own or collect first. Cleanup removes an unheld atom when its creation depth is greater than
// CurrentEvaluationDepth, which makes that one global the lever most tests here work with.
class SymbolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    // StartOnce gets memory before the atom tables, which allocate from it. The WERROR output is
    // passed on to stderr because the death tests at the end match their messages against what the
    // child process writes there.
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("stderr", 200, {WERROR}, capture::PrintToStderr);
  }
  // New atoms take the current depth as their own. Tests leave it at values such as -1 or 1, so it
  // is put back to 0 before and after each one.
  void SetUp() override { CurrentEvaluationDepth = 0; }
  void TearDown() override { CurrentEvaluationDepth = 0; }
};

TEST_F(SymbolTest, HashValuesDoNotDependOnTheHost)
{
  // Read as a little-endian word the first four bytes are 0x04030201, or 67305985, which leaves
  // 142 modulo 167. The fifth byte counts as -1, giving 141, and must do so even where plain char
  // is unsigned.
  const char withHighByte[] = {0x01, 0x02, 0x03, 0x04, (char) 0xff};
  // "ab" hashes to 135 of 167; then the halves of y[0]=0.5, x[0]=1.0,
  // y[1]=1.0 and x[1]=3.0 are added.
  double fx[] = {1.0, 3.0}, fy[] = {0.5, 1.0};
  char fname[] = "ab";
  struct fuzzy_value fuzzy = {NULL, fname, 2, 2, fx, fy};
  // Expected values are written out so that a change in the hash shows. "abcd" is the word
  // 0x64636261, or 1684234849, which leaves 789 modulo 1013; the lone "e" adds 101 and gives 890.
  // Integers hash by magnitude, so -170 lands in 3, and the smallest integer must be negated
  // without overflow. For -0.0 just the sign bit is set: 2147483648 modulo 503 is 95.
  struct Case {
    const char *what;
    size_t actual;
    size_t expected;
  } cases[] = {
      {"symbol abcd", HashSymbol("abcd", 1013), 789},
      {"symbol abcde", HashSymbol("abcde", 1013), 890},
      {"empty symbol", HashSymbol("", 1013), 0},
      {"float 0.0", HashFloat(0.0, 503), 0},
      {"float -0.0", HashFloat(-0.0, 503), 95},
      {"float 1.5", HashFloat(1.5, 503), 1073217536u % 503},
      {"integer -5", HashInteger(-5, 167), 5},
      {"integer 5", HashInteger(5, 167), 5},
      {"integer -170", HashInteger(-170, 167), 3},
      {"integer min", HashInteger(VORLA_INT_MIN, 167), (size_t) (2147483648ull % 167)},
      {"bitmap, trailing byte subtracts", HashBitMap(withHighByte, 5, 167), 141},
      {"bitmap, whole words", HashBitMap(withHighByte, 4, 167), 142},
      {"fuzzy value", HashFuzzyValue(&fuzzy, 167), 118},
      {"integer atom min", AddLong(VORLA_INT_MIN)->bucket, (size_t) (2147483648ull % 167)},
      {"integer atom max", AddLong(VORLA_INT_MAX)->bucket, (size_t) (2147483647ull % 167)},
      {"integer atom -170", AddLong(-170)->bucket, 3},
      {"integer atom -167", AddLong(-167)->bucket, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  // The fuzzy sum runs 135 for the name, then 161, 144, 144 and 35 for the high halves of 0.5,
  // 1.0, 1.0 and 3.0, each modulo 167. The total of 619 leaves 118; the low halves are zero.
  EXPECT_EQ(AddFuzzyValue(&fuzzy)->bucket, 118u) << "the atom sits in its hash bucket";
}

TEST_F(SymbolTest, InterningGivesOneRecordPerValue)
{
  SYMBOL_HN *a = AddSymbol("interned-once");
  EXPECT_EQ(AddSymbol("interned-once"), a);
  EXPECT_EQ(a->count, 0) << "adding does not install";
  EXPECT_STREQ(ValueToString(a), "interned-once");
  EXPECT_NE(AddSymbol("interned-twice"), a);
  EXPECT_EQ(FindSymbol("interned-once"), a);

  EXPECT_EQ(FindSymbol("never-added-text"), nullptr);
  EXPECT_EQ(FindSymbol("never-added-text"), nullptr) << "finding does not add";

  // The two zeros compare equal in C, so a table that compared with == could merge them. Separate
  // records keep the sign.
  FLOAT_HN *zero = AddDouble(0.0);
  FLOAT_HN *negativeZero = AddDouble(-0.0);
  EXPECT_NE(zero, negativeZero) << "0.0 and -0.0 have different bit patterns";
  EXPECT_EQ(zero->bucket, 0u);
  EXPECT_EQ(negativeZero->bucket, 95u);
  EXPECT_EQ(AddDouble(2.25), AddDouble(2.25));

  EXPECT_EQ(AddLong(-5), AddLong(-5));
  EXPECT_EQ(AddLong(-5), FindLong(-5));
  EXPECT_EQ(ValueToLong(AddLong(VORLA_INT_MIN)), VORLA_INT_MIN);
  EXPECT_EQ(FindLong(123456789), nullptr);

  // The bytes contain zeros, so neither storing nor comparing may stop at the first one. The first
  // four bytes of both bitmaps agree, which leaves the size as the sole difference between them.
  const char bytes[] = {'a', 0, 'b', 0, 0};
  BITMAP_HN *five = AddBitMap(bytes, 5);
  EXPECT_EQ(AddBitMap(bytes, 5), five);
  EXPECT_NE(AddBitMap(bytes, 4), five) << "a prefix is another bitmap";
  EXPECT_EQ(five->size, 5);
  EXPECT_EQ(memcmp(ValueToBitMap(five), bytes, 5), 0);
  EXPECT_NE(AddBitMap(bytes, 0), nullptr);
}

TEST_F(SymbolTest, NewRecordsGoToTheEndOfTheirChain)
{
  // Swapping two four-byte groups keeps the word sum, hence the bucket.
  ASSERT_EQ(HashSymbol("chainabcdefgh", 1013), HashSymbol("chainefghabcd", 1013));
  SYMBOL_HN *first = AddSymbol("chainabcdefgh");
  SYMBOL_HN *second = AddSymbol("chainefghabcd");
  ASSERT_NE(first, second);
  // Other symbols may already share the bucket, so the walk goes from the head to the first
  // record. Nothing is added after the second one, so it must follow directly.
  SYMBOL_HN *walk = GetSymbolTable()[first->bucket];
  while (walk != NULL && walk != first) walk = walk->next;
  ASSERT_EQ(walk, first);
  EXPECT_EQ(first->next, second);
}

TEST_F(SymbolTest, PinnedAtomsSurviveEveryCollection)
{
  // Atoms made at depth 0 or deeper are all deeper than -1, so this cleanup takes whatever has no
  // holder. The pinned symbols get through it on their count of 1.
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  struct {
    void *atom;
    const char *text;
  } pinned[] = {{VORLATrueSymbol, "TRUE"},
                {VORLAFalseSymbol, "FALSE"},
                {PositiveInfinity, "+oo"},
                {NegativeInfinity, "-oo"}};
  for (auto &p : pinned) {
    EXPECT_EQ(FindSymbol(p.text), p.atom) << p.text;
    EXPECT_EQ(((SYMBOL_HN *) p.atom)->count, 1) << p.text;
  }
  EXPECT_EQ(FindLong(0), Zero);

  void *oldTrue = VORLATrueSymbol;
  // Just the global pointers are wiped here; the records stay in the tables. The refresh has to
  // find them again by value and must not make second ones, or earlier references would no longer
  // compare equal.
  VORLATrueSymbol = NULL;
  Zero = NULL;
  RefreshSpecialSymbols();
  EXPECT_EQ(VORLATrueSymbol, oldTrue);
  EXPECT_EQ(Zero, FindLong(0));
}

// A symbol made at depth 3, installed and released again, may go only once
// evaluation is shallower than 3.
TEST_F(SymbolTest, CollectionFollowsEvaluationDepth)
{
  // The atom goes when 3 is greater than the depth at cleanup: 3 > 4 and 3 > 3 fail, 3 > 2 and 3 >
  // -1 hold.
  struct Case {
    int depthAtCleanup;
    bool collected;
  } cases[] = {{4, false}, {3, false}, {2, true}, {-1, true}};
  int n = 0;
  for (const Case &c : cases) {
    std::string text = "made-at-depth-three-" + std::to_string(n++);
    CurrentEvaluationDepth = 3;
    SYMBOL_HN *s = AddSymbol(text.c_str());
    EXPECT_EQ(s->depth, 3);
    IncrementSymbolCount(s);
    CurrentEvaluationDepth = 0;
    RemoveEphemeralAtoms();           // installed: leaves its ephemeral list
    EXPECT_FALSE(s->markedEphemeral);
    // The release happens at depth 0, yet the symbol can still be collected at depth 2. It
    // therefore returns to an ephemeral list under its creation depth of 3; had it taken the depth
    // of its release, cleanup at 2 would keep it.
    DecrementSymbolCount(s);
    EXPECT_TRUE(s->markedEphemeral);
    CurrentEvaluationDepth = c.depthAtCleanup;
    RemoveEphemeralAtoms();
    EXPECT_EQ(FindSymbol(text.c_str()) == nullptr, c.collected) << "cleanup at " << c.depthAtCleanup;
    // The cases at 4 and 3 leave their symbol waiting, so a full collection clears it before the
    // next round.
    CurrentEvaluationDepth = -1;
    RemoveEphemeralAtoms();
    EXPECT_EQ(FindSymbol(text.c_str()), nullptr);
  }
}

TEST_F(SymbolTest, EphemeralCountersChargeEachKind)
{
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  CurrentEvaluationDepth = 0;
  // The counters are global, so the test measures differences from a starting point taken after a
  // full collection.
  unsigned long count = EphemeralItemCount;
  unsigned long size = EphemeralItemSize;
  const char bits[] = {7, 7, 7};
  struct fuzzy_value fv = {NULL, NULL, 0, 0, NULL, NULL};
  double x[] = {1.0}, y[] = {0.5};
  fv.x = x;
  fv.y = y;
  fv.n = fv.maxn = 1;
  AddSymbol("charged-symbol");
  // Each new atom is charged once, by kind and contents. The running totals are 34, 62, 86, 116
  // and 180 for five atoms, and collection has to subtract exactly the same amounts or the
  // counters would drift.
  EXPECT_EQ(EphemeralItemSize - size, 34u);
  AddDouble(-1234.5);
  EXPECT_EQ(EphemeralItemSize - size, 34u + 28u);
  AddLong(-1234);
  EXPECT_EQ(EphemeralItemSize - size, 34u + 28u + 24u);
  AddBitMap(bits, 3);
  EXPECT_EQ(EphemeralItemSize - size, 34u + 28u + 24u + 30u);
  AddFuzzyValue(&fv);
  EXPECT_EQ(EphemeralItemSize - size, 34u + 28u + 24u + 30u + 64u);
  EXPECT_EQ(EphemeralItemCount - count, 5u);

  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  EXPECT_EQ(EphemeralItemCount, count);
  EXPECT_EQ(EphemeralItemSize, size);
  EXPECT_EQ(FindSymbol("charged-symbol"), nullptr);
  EXPECT_EQ(FindLong(-1234), nullptr);
}

// Every kind is collected from its own table, contents included (the
// sanitizer reports a leak or a double free otherwise).
TEST_F(SymbolTest, CollectedAtomsLeaveTheirChains)
{
  // Two thousand consecutive numbers put 11 or 12 atoms into each of 167 buckets. Every third is
  // held, 667 in all, so unlinking has to work at the head, in the middle and at the end of chains
  // without losing the neighbours.
  std::vector<INTEGER_HN *> kept;
  CurrentEvaluationDepth = 1;
  for (VORLA_INT i = 0; i < 2000; i++) {
    INTEGER_HN *atom = AddLong(1000000 + i);
    if (i % 3 == 0) {
      IncrementIntegerCount(atom);
      kept.push_back(atom);
    }
  }
  CurrentEvaluationDepth = 0;
  RemoveEphemeralAtoms();
  // The held atoms were stored in order, so number i is at kept[i / 3]; the last one, 1998, is at
  // 666.
  for (VORLA_INT i = 0; i < 2000; i++) {
    INTEGER_HN *found = FindLong(1000000 + i);
    if (i % 3 == 0)
      ASSERT_EQ(found, kept[(size_t) i / 3]);
    else
      ASSERT_EQ(found, nullptr) << i;
  }
  // Once released the atoms are still of depth 1, so the cleanup at depth 0 takes them.
  for (INTEGER_HN *atom : kept) DecrementIntegerCount(atom);
  RemoveEphemeralAtoms();
  EXPECT_EQ(FindLong(1000000), nullptr);
}

// One-character symbols are found without hashing; a collected one must be
// forgotten there too, so that the next request makes a record the table
// holds.
TEST_F(SymbolTest, CollectedOneCharacterSymbolsAreMadeAgain)
{
  // The last word is a single byte above 127, which is negative where char is signed; a direct
  // lookup by character has to cope with that too.
  const char *words[] = {"(", ")", "q", "\xe9"};
  std::vector<SYMBOL_HN *> kept;
  CurrentEvaluationDepth = 1;
  for (const char *word : words) {
    SYMBOL_HN *atom = AddSymbol(word);
    ASSERT_EQ(AddSymbol(word), atom);
    ASSERT_EQ(FindSymbol(word), atom);
  }
  // The counter-case: a held one-character symbol must remain the same record through the cleanup,
  // while the unheld ones around it go.
  SYMBOL_HN *held = AddSymbol("k");
  IncrementSymbolCount(held);
  CurrentEvaluationDepth = 0;
  RemoveEphemeralAtoms();
  EXPECT_EQ(AddSymbol("k"), held);
  for (const char *word : words) {
    SCOPED_TRACE(word);
    if (FindSymbol(word) != nullptr) continue;  // kept by the shell itself
    SYMBOL_HN *again = AddSymbol(word);
    EXPECT_STREQ(again->contents, word);
    EXPECT_EQ(FindSymbol(word), again);
  }
  DecrementSymbolCount(held);
  // The symbols made again in the loop have depth 0, so cleanup at 0 would leave them; -1 reaches
  // them as well as the released "k".
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  EXPECT_EQ(FindSymbol("k"), nullptr);
  EXPECT_EQ(FindSymbol("q"), nullptr);
  CurrentEvaluationDepth = 1;
  EXPECT_STREQ(AddSymbol("k")->contents, "k");
  EXPECT_EQ(FindSymbol("k"), AddSymbol("k"));
  CurrentEvaluationDepth = 0;
  RemoveEphemeralAtoms();
  EXPECT_EQ(FindSymbol("k"), nullptr);
}

// A triangle that rises from 0 to 1 at x = 5 and falls back to 0 at 10. The value points into the
// arrays of its own object, so a fixture must not be copied: the copy would still point at the
// original's points and name.
struct FuzzyFixture {
  double x[3] = {0.0, 5.0, 10.0};
  double y[3] = {0.0, 1.0, 0.0};
  char name[8] = "warm";
  struct fuzzy_value value = {NULL, name, 3, 3, x, y};
};

TEST_F(SymbolTest, FuzzyValuesShareOnlyWithTheirDeftemplate)
{
  // The addresses of two local integers stand for two different deftemplates, since the test needs
  // distinct identities and no contents.
  int templateA = 0, templateB = 0;
  struct deftemplate *a = reinterpret_cast<struct deftemplate *>(&templateA);
  struct deftemplate *b = reinterpret_cast<struct deftemplate *>(&templateB);

  FuzzyFixture one, two;
  one.value.whichDeftemplate = a;
  two.value.whichDeftemplate = a;
  FUZZY_VALUE_HN *shared = AddFuzzyValue(&one.value);
  EXPECT_EQ(AddFuzzyValue(&two.value), shared) << "equal points, name and deftemplate";
  EXPECT_NE(ValueToFuzzyValue(shared), &one.value) << "the atom holds its own copy";
  EXPECT_NE(ValueToFuzzyValue(shared)->x, one.x);
  EXPECT_EQ(ValueToFuzzyValue(shared)->maxn, 3);

  struct Variant {
    const char *what;
    void (*change)(FuzzyFixture &, struct deftemplate *);
  } variants[] = {
      {"other deftemplate", [](FuzzyFixture &f, struct deftemplate *other) {
         f.value.whichDeftemplate = other;
       }},
      {"other name", [](FuzzyFixture &f, struct deftemplate *) { strcpy(f.name, "hot"); }},
      {"other point", [](FuzzyFixture &f, struct deftemplate *) { f.y[1] = 0.9; }},
      {"fewer points", [](FuzzyFixture &f, struct deftemplate *) { f.value.n = 2; }},
  };
  // Each round starts from a fresh fixture equal to the shared value and changes one property, so
  // a failure names the comparison that is absent from the lookup.
  for (const Variant &v : variants) {
    FuzzyFixture other;
    other.value.whichDeftemplate = a;
    v.change(other, b);
    EXPECT_NE(AddFuzzyValue(&other.value), shared) << v.what;
  }

  FuzzyFixture loose1, loose2;
  FUZZY_VALUE_HN *first = AddFuzzyValue(&loose1.value);
  EXPECT_NE(AddFuzzyValue(&loose2.value), first) << "no deftemplate: never shared";
  // Even the very same value added twice gives two atoms when it has no deftemplate.
  EXPECT_NE(AddFuzzyValue(&loose1.value), first);

  // Copies are what the table frees when it collects.
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  EXPECT_STREQ(one.value.name, "warm");
}

TEST_F(SymbolTest, CopyFuzzyValueTrimsToItsPoints)
{
  // There is room for three points but two are in use. The copy must take both its length and its
  // capacity from n, and own its name and points, because rtnFuzzyValue releases them with it.
  FuzzyFixture f;
  f.value.n = 2;
  struct fuzzy_value *copy = CopyFuzzyValue(&f.value);
  EXPECT_EQ(copy->n, 2);
  EXPECT_EQ(copy->maxn, 2);
  EXPECT_STREQ(copy->name, "warm");
  EXPECT_NE(copy->name, f.name);
  EXPECT_EQ(copy->x[1], 5.0);
  EXPECT_EQ(copy->y[1], 1.0);
  rtnFuzzyValue(copy);

  f.value.name = NULL;
  copy = CopyFuzzyValue(&f.value);
  EXPECT_EQ(copy->name, nullptr);
  rtnFuzzyValue(copy);
  rtnFuzzyValue(NULL);
}

// A NULL position starts the search and the previous match continues it, so the loop visits each
// match once until NULL comes back. The texts are copied into strings and stay valid if the
// symbols are collected later.
std::vector<std::string> AllMatches(const char *search, int anywhere)
{
  std::vector<std::string> found;
  size_t prefix = 99;
  for (SYMBOL_HN *m = GetNextSymbolMatch(search, strlen(search), NULL, anywhere, &prefix); m != NULL;
       m = GetNextSymbolMatch(search, strlen(search), m, anywhere, &prefix))
    found.push_back(m->contents);
  return found;
}

TEST_F(SymbolTest, SymbolMatchingOffersOnlyHeldSymbols)
{
  const char *held[] = {"zqdefrule", "zqdeffacts", "zqdexter", "(zqdefparen", "wzqdeftail"};
  // All of these are made at depth 0 and cleanup runs at 0, so "zqdefloose" is still in the table.
  // It is left out of the matches for having no holder, not for being gone.
  for (const char *text : held) IncrementSymbolCount(AddSymbol(text));
  AddSymbol("zqdefloose");   // nothing holds it
  RemoveEphemeralAtoms();    // held symbols leave their ephemeral lists

  std::vector<std::string> prefixed = AllMatches("zqdef", FALSE);
  std::set<std::string> prefixSet(prefixed.begin(), prefixed.end());
  EXPECT_EQ(prefixSet, (std::set<std::string>{"zqdefrule", "zqdeffacts"}));

  // Searching anywhere adds "wzqdeftail", but "(zqdefparen" stays out although it is held and
  // contains the text: a symbol that begins with a parenthesis is not offered.
  std::vector<std::string> anywhere = AllMatches("qdef", TRUE);
  std::set<std::string> anywhereSet(anywhere.begin(), anywhere.end());
  EXPECT_EQ(anywhereSet, (std::set<std::string>{"zqdefrule", "zqdeffacts", "wzqdeftail"}));
  EXPECT_TRUE(AllMatches("", TRUE).empty()) << "an empty text occurs nowhere";

  // Only the first search-length characters of the search text count.
  std::set<std::string> bounded;
  for (SYMBOL_HN *m = GetNextSymbolMatch("deftXXX", 4, NULL, TRUE, NULL); m != NULL;
       m = GetNextSymbolMatch("deftXXX", 4, m, TRUE, NULL))
    bounded.insert(m->contents);
  EXPECT_EQ(bounded.count("wzqdeftail"), 1u);

  // The prefix is the length to which all matches agree, so completion can extend the typed text
  // that far without choosing. The returned list belongs to the caller and goes back through
  // ReturnSymbolMatches.
  size_t count = 0, prefix = 0;
  struct symbolMatch *list = FindSymbolMatches("zqde", &count, &prefix);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(prefix, 4u) << "zqdefrule, zqdeffacts and zqdexter share zqde";
  size_t listed = 0;
  for (struct symbolMatch *m = list; m != NULL; m = m->next) listed++;
  EXPECT_EQ(listed, 3u);
  ReturnSymbolMatches(list);

  list = FindSymbolMatches("zqdef", &count, &prefix);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(prefix, 5u) << "zqdefrule and zqdeffacts part after zqdef";
  ReturnSymbolMatches(list);

  list = FindSymbolMatches("zqdefru", &count, &prefix);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(prefix, strlen("zqdefrule")) << "a single match is its whole length";
  ReturnSymbolMatches(list);

  list = FindSymbolMatches("zqno", &count, &prefix);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(SymbolTest, AtomNumberingCountsNeededAtomsPastFourteenBits)
{
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  CurrentEvaluationDepth = 0;
  std::vector<INTEGER_HN *> held;
  // Fourteen bits number 16384 atoms; 17000 held ones go past that, so a number cut to that width
  // would show up as a duplicate below.
  for (VORLA_INT i = 0; i < 17000; i++) {
    INTEGER_HN *atom = AddLong(-5000000 - i);
    IncrementIntegerCount(atom);
    held.push_back(atom);
  }
  SetAtomicValueIndices(TRUE);
  std::set<unsigned long> numbers;
  unsigned long highest = 0;
  size_t total = 0;
  size_t count;
  INTEGER_HN **atoms = IntegersInTableOrder(&count);
  for (size_t i = 0; i < count; i++) {
    numbers.insert(atoms[i]->atomIndex);
    if (atoms[i]->atomIndex > highest) highest = atoms[i]->atomIndex;
    total++;
  }
  // As many different numbers as atoms, with the highest one less than their count, means the
  // numbering runs from 0 without gaps.
  EXPECT_EQ(numbers.size(), total) << "every atom gets its own number";
  EXPECT_EQ(highest, total - 1);

  // Only the needed atoms are numbered without the set-all flag.
  atoms = IntegersInTableOrder(&count);
  for (size_t i = 0; i < count; i++) atoms[i]->neededSymbol = FALSE;
  held[10]->neededSymbol = TRUE;
  held[20]->neededSymbol = TRUE;
  SetAtomicValueIndices(FALSE);
  // The numbers are read before the buckets are restored. Which of the two atoms gets 0 depends on
  // table order, so they are compared as a set.
  std::set<unsigned long> needed = {held[10]->atomIndex, held[20]->atomIndex};
  EXPECT_EQ(needed, (std::set<unsigned long>{0, 1}));
  // Cleanup unlinks an atom through its bucket field, so the buckets must be right again before
  // the atoms are released and collected.
  RestoreAtomicValueBuckets();
  for (INTEGER_HN *atom : held) {
    ASSERT_EQ(atom->bucket, HashInteger(atom->contents, INTEGER_HASH_SIZE));
    DecrementIntegerCount(atom);
  }
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  EXPECT_EQ(FindLong(-5000000), nullptr);
}

// Tables grow far past their fixed sizes: every atom keeps the bucket of
// the fixed-size table, is found again after each doubling, and walks see
// the atoms by that bucket, oldest first within it, as the fixed-size
// table would hold them. Collection empties the grown tables again.
TEST_F(SymbolTest, GrownTablesKeepBucketsLookupsAndWalkOrder)
{
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  CurrentEvaluationDepth = 0;
  size_t before;
  // This first call fills the count, because the next statement reads it in an expression whose
  // order of evaluation is not fixed. The vector keeps the old walk for comparison after the
  // tables have grown.
  SymbolsInTableOrder(&before);
  std::vector<SYMBOL_HN *> oldSymbols(SymbolsInTableOrder(&before), SymbolsInTableOrder(&before) + before);

  const int many = 40000;
  std::vector<SYMBOL_HN *> symbols;
  std::vector<INTEGER_HN *> integers;
  std::vector<FLOAT_HN *> floats;
  for (int i = 0; i < many; i++) {
    // Texts whose characters only change places hash alike in the fixed
    // table; the grown one must still tell them apart quickly.
    std::string text = "grow" + std::to_string(i) + "x" + std::to_string(many - i);
    symbols.push_back(AddSymbol(text.c_str()));
    integers.push_back(AddLong(1000000 + 7 * i));
    floats.push_back(AddDouble(i + 0.25));
  }
  for (int i = 0; i < many; i++) {
    std::string text = "grow" + std::to_string(i) + "x" + std::to_string(many - i);
    ASSERT_EQ(symbols[i]->bucket, HashSymbol(text.c_str(), SYMBOL_HASH_SIZE)) << text;
    ASSERT_EQ(FindSymbol(text.c_str()), symbols[i]) << text;
    ASSERT_EQ(AddSymbol(text.c_str()), symbols[i]) << text;
    ASSERT_EQ(integers[i]->bucket, HashInteger(1000000 + 7 * i, INTEGER_HASH_SIZE));
    ASSERT_EQ(FindLong(1000000 + 7 * i), integers[i]);
    ASSERT_EQ(floats[i]->bucket, HashFloat(i + 0.25, FLOAT_HASH_SIZE));
    ASSERT_EQ(AddDouble(i + 0.25), floats[i]);
  }
  EXPECT_EQ(FindSymbol("grow-never-made"), nullptr);
  EXPECT_EQ(FindLong(999999), nullptr);

  // The expected walk: the older symbols, then the new ones, each placed by
  // bucket with creation order kept among equal buckets.
  std::vector<SYMBOL_HN *> expected = oldSymbols;
  expected.insert(expected.end(), symbols.begin(), symbols.end());
  std::stable_sort(expected.begin(), expected.end(),
                   [](SYMBOL_HN *a, SYMBOL_HN *b) { return a->bucket < b->bucket; });
  size_t count;
  SYMBOL_HN **walk = SymbolsInTableOrder(&count);
  ASSERT_EQ(count, expected.size());
  for (size_t i = 0; i < count; i++) ASSERT_EQ(walk[i], expected[i]) << "position " << i;
  std::vector<INTEGER_HN *> expectedIntegers = integers;
  std::stable_sort(expectedIntegers.begin(), expectedIntegers.end(),
                   [](INTEGER_HN *a, INTEGER_HN *b) { return a->bucket < b->bucket; });
  INTEGER_HN **integerWalk = IntegersInTableOrder(&count);
  // Numbers below 1000000, such as the pinned zero, are not from this test and are left out of the
  // comparison.
  std::vector<INTEGER_HN *> ours;
  for (size_t i = 0; i < count; i++)
    if (integerWalk[i]->contents >= 1000000) ours.push_back(integerWalk[i]);
  EXPECT_EQ(ours, expectedIntegers);

  // Completion walks the same order; held symbols are offered, in order.
  for (SYMBOL_HN *symbol : symbols) IncrementSymbolCount(symbol);
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  CurrentEvaluationDepth = 0;
  std::vector<SYMBOL_HN *> offered;
  size_t prefix = 0;
  for (SYMBOL_HN *m = GetNextSymbolMatch("grow", 4, NULL, FALSE, &prefix); m != NULL;
       m = GetNextSymbolMatch("grow", 4, m, FALSE, &prefix))
    offered.push_back(m);
  // The pointers in the expected list are still good after the collection: the older symbols
  // survived the one at the start of the test, and the new ones are held now.
  std::vector<SYMBOL_HN *> expectedOffers;
  for (SYMBOL_HN *symbol : expected)
    if (strncmp(symbol->contents, "grow", 4) == 0) expectedOffers.push_back(symbol);
  EXPECT_EQ(offered, expectedOffers);
  EXPECT_EQ(prefix, 4u);

  // Images number the atoms in walk order.
  SetAtomicValueIndices(TRUE);
  walk = SymbolsInTableOrder(&count);
  for (size_t i = 0; i < count; i++) ASSERT_EQ(walk[i]->atomIndex, i);
  RestoreAtomicValueBuckets();
  for (int i = 0; i < many; i++) ASSERT_EQ(symbols[i]->bucket, HashSymbol(symbols[i]->contents, SYMBOL_HASH_SIZE));

  for (SYMBOL_HN *symbol : symbols) DecrementSymbolCount(symbol);
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  CurrentEvaluationDepth = 0;
  EXPECT_EQ(FindSymbol("grow1x39999"), nullptr);
  EXPECT_EQ(FindLong(1000000), nullptr);
  SymbolsInTableOrder(&count);
  EXPECT_EQ(count, before);
}

// An atom made at one depth and left unheld waits while evaluation stays at
// or below that depth, however many collections run, and goes once
// evaluation returns above it.
TEST_F(SymbolTest, WaitingAtomsGoOnceTheirEvaluationReturns)
{
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  CurrentEvaluationDepth = 2;
  AddSymbol("waits-at-two");
  CurrentEvaluationDepth = 3;
  AddSymbol("waits-at-three");
  // At depth 3 neither atom is deeper than the current evaluation, so repeated passes take
  // nothing. Depth 2 then frees the one from 3, depth 4 frees nothing, and depth 1 frees the one
  // from 2.
  for (int pass = 0; pass < 3; pass++) RemoveEphemeralAtoms();
  EXPECT_NE(FindSymbol("waits-at-three"), nullptr);
  CurrentEvaluationDepth = 2;
  RemoveEphemeralAtoms();
  EXPECT_EQ(FindSymbol("waits-at-three"), nullptr);
  EXPECT_NE(FindSymbol("waits-at-two"), nullptr);
  CurrentEvaluationDepth = 4;
  RemoveEphemeralAtoms();
  EXPECT_NE(FindSymbol("waits-at-two"), nullptr);
  CurrentEvaluationDepth = 1;
  RemoveEphemeralAtoms();
  EXPECT_EQ(FindSymbol("waits-at-two"), nullptr);
  EXPECT_EQ(EphemeralItemCount, 0u);
}

// The construct keywords are pinned at start-up, so completion offers them
// although nothing else holds them.
TEST_F(SymbolTest, StartUpKeywordsAreOfferedForCompletion)
{
  // The fixture starts memory and the atom tables alone, so the keywords need the full start-up.
  // The collection after it shows that they are held and not just recently made.
  InitializeVORLA();
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  size_t count = 0, prefix = 0;
  struct symbolMatch *list = FindSymbolMatches("def", &count, &prefix);
  std::set<std::string> found;
  for (struct symbolMatch *m = list; m != NULL; m = m->next) found.insert(m->match->contents);
  ReturnSymbolMatches(list);
  for (const char *keyword : {"defrule", "deffacts", "deftemplate", "defglobal", "deffunction",
                              "defgeneric", "defmethod", "defclass", "definstances", "defmessage-handler"})
    EXPECT_EQ(found.count(keyword), 1u) << keyword;
  // Other held symbols may also begin with "def", so the keywords are checked one by one. An equal
  // count shows that no symbol was listed twice.
  EXPECT_EQ(count, found.size());
  EXPECT_EQ(prefix, 3u);
}

// Googletest runs suites whose names end in DeathTest before the others, hence a class of its own
// that inherits the same set-up.
class SymbolDeathTest : public SymbolTest {};

TEST_F(SymbolDeathTest, InconsistenciesEndTheProgram)
{
  // In this style each expected exit runs the test again in a new process up to its own statement,
  // so what comes before must be repeatable. The damage done inside a statement stays in the
  // child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DecrementSymbolCount(AddSymbol("never-installed")), ::testing::ExitedWithCode(5),
              "ID = SYMBOL4\n");
  EXPECT_EXIT(DecrementFloatCount(AddDouble(99.5)), ::testing::ExitedWithCode(5), "ID = SYMBOL5\n");
  EXPECT_EXIT(DecrementIntegerCount(AddLong(77)), ::testing::ExitedWithCode(5), "ID = SYMBOL6\n");
  const char bits[] = {1};
  EXPECT_EXIT(DecrementBitMapCount(AddBitMap(bits, 1)), ::testing::ExitedWithCode(5),
              "ID = SYMBOL8\n");
  EXPECT_EXIT(AddSymbol(NULL), ::testing::ExitedWithCode(5), "ID = SYMBOL1\n");
  EXPECT_EXIT(AddBitMap(NULL, 3), ::testing::ExitedWithCode(5), "ID = SYMBOL2\n");
  EXPECT_EXIT(AddFuzzyValue(NULL), ::testing::ExitedWithCode(5), "ID = FUZZY VALUE901\n");
  // A count already at zero and a count below zero are reported separately: releasing a symbol
  // that was never installed gives SYMBOL4, a negative count SYMBOL3. Bitmaps and fuzzy values
  // make the same distinction.
  EXPECT_EXIT(
      {
        SYMBOL_HN *s = AddSymbol("negative-count");
        s->count = -1;
        DecrementSymbolCount(s);
      },
      ::testing::ExitedWithCode(5), "ID = SYMBOL3\n");
  EXPECT_EXIT(
      {
        BITMAP_HN *b = AddBitMap("negative", 8);
        b->count = -1;
        DecrementBitMapCount(b);
      },
      ::testing::ExitedWithCode(5), "ID = SYMBOL7\n");

  FuzzyFixture fixture;
  EXPECT_EXIT(DecrementFuzzyValueCount(AddFuzzyValue(&fixture.value)), ::testing::ExitedWithCode(5),
              "ID = FUZZY VALUE904\n");
  EXPECT_EXIT(
      {
        FUZZY_VALUE_HN *f = AddFuzzyValue(&fixture.value);
        f->count = -1;
        DecrementFuzzyValueCount(f);
      },
      ::testing::ExitedWithCode(5), "ID = FUZZY VALUE903\n");

  // A record that is not in the chain its bucket field names cannot be
  // unlinked: the tables are corrupted.
  EXPECT_EXIT(
      {
        SYMBOL_HN *s = AddSymbol("lost-from-its-chain");
        s->bucket = (s->bucket + 1) % SYMBOL_HASH_SIZE;
        CurrentEvaluationDepth = -1;
        RemoveEphemeralAtoms();
      },
      ::testing::ExitedWithCode(5), "ID = SYMBOL9\n");
}

}  // namespace
