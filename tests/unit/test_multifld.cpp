// Tests of multifield values: block sizes and the ephemeral accounting,
// collection by depth and by installation, copying of ranges, printing,
// the two equality tests, splitting a text into atoms and building a
// multifield from argument expressions.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "capture_router.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "fuzzyval.h"
#include "memory.h"
#include "multifld.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

namespace {

// Builds multifields from symbol lists, runs them through creation, collection, copying, printing,
// comparison and parsing, and checks the results mostly as printed text. PrintMultifield writes to
// the logical name "mf-out", the capture router gathers that text in Captured, and Fields clears,
// fills and returns it. Ephemeral multifields hang on ListOfMultifields and go when
// FlushMultifields runs at a lower CurrentEvaluationDepth, while owned ones must be given back
// with ReturnMultifield. The tests therefore share the depth, the list, its counters and the
// evaluation error flag, and set the depth or flag themselves where a result hangs on it.
std::string &Captured = capture::Text;

void NoValue(void) {}

// The 0 it returns carries no meaning; the error flag is the result, and it stays set until
// someone clears it.
int Failing(void)
{
  SetEvaluationError(TRUE);
  return 0;
}

class MultifieldEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables, InitializeDefaultRouters});
    capture::Install("multifld-capture", 1000, {"mf-out", WERROR});
    // The names registered here are the ones Call looks up. Return code 'v' marks a function that
    // yields no value, which is what lets an argument add no field.
    DefineFunction2("no-value", 'v', PTIF NoValue, "NoValue", NULL);
    DefineFunction2("failing", 'b', PTIF Failing, "Failing", NULL);
  }
};

::testing::Environment *const multifieldEnvironment =
    ::testing::AddGlobalTestEnvironment(new MultifieldEnvironment);

class MultifieldTest : public capture::CleanTest {};

// Compares addresses only and never reads through target, so it can be asked about a multifield
// that a flush has already freed.
bool OnEphemeralList(struct multifield *target)
{
  for (struct multifield *mf = ListOfMultifields; mf != NULL; mf = mf->next) {
    if (mf == target) return true;
  }
  return false;
}

void *Sym(const char *text) { return AddSymbol(text); }

// Field indexes start at 0. With ephemeral true the result belongs to the collector; with false
// the caller must return it or hand it over with AddToMultifieldList. The atoms are stored without
// being installed, so their counts do not change here.
struct multifield *SymbolMultifield(std::initializer_list<const char *> words, bool ephemeral)
{
  struct multifield *mf = ephemeral ? CreateMultifield((long) words.size()) : CreateMultifield2((long) words.size());
  long i = 0;
  for (const char *word : words) {
    SetMFType(mf, i, SYMBOL);
    SetMFValue(mf, i, Sym(word));
    i++;
  }
  return mf;
}

// Both bounds are inclusive and count from 0, so the length is end - begin + 1 and an end one
// below begin selects nothing. The value points at mf itself, so mf must outlive it.
DATA_OBJECT Range(struct multifield *mf, long begin, long end)
{
  DATA_OBJECT value;
  value.auxInfo = NULL;
  value.type = MULTIFIELD;
  value.value = mf;
  value.begin = begin;
  value.end = end;
  value.next = NULL;
  return value;
}

// Returns a copy of the text, so a later call that clears Captured does not disturb an earlier
// result.
std::string Fields(struct multifield *mf, long begin, long end)
{
  Captured.clear();
  PrintMultifield("mf-out", mf, begin, end, FALSE);
  return Captured;
}

TEST_F(MultifieldTest, BlocksAreSizedByAtLeastOneFieldAndCounted)
{
  // Taken as a baseline, since the checks are on differences and not on absolute totals.
  unsigned long count = EphemeralItemCount;
  unsigned long size = EphemeralItemSize;

  struct multifield *empty = CreateMultifield(0);
  EXPECT_EQ(GetMFLength(empty), 0);
  EXPECT_EQ(empty->busyCount, 0);
  EXPECT_EQ(EphemeralItemCount, count + 1);
  // struct multifield already contains one field slot, so lengths 0 and 1 cost the same and n
  // fields cost n - 1 extra slots. Three fields below add one header block plus two struct field.
  EXPECT_EQ(EphemeralItemSize, size + sizeof(struct multifield));
  EXPECT_EQ(ListOfMultifields, empty);

  struct multifield *three = CreateMultifield(3);
  EXPECT_EQ(EphemeralItemSize, size + 2 * sizeof(struct multifield) + 2 * sizeof(struct field));

  // An owned multifield of no fields still goes back as a block of one
  // field slot: it lands at the head of the pool list of that size.
  struct multifield *owned = CreateMultifield2(0);
  EXPECT_FALSE(OnEphemeralList(owned));
  ReturnMultifield(owned);
  EXPECT_EQ((void *) MemoryTable[sizeof(struct multifield)], (void *) owned);

  struct multifield *ownedThree = CreateMultifield2(3);
  // MemoryTable is indexed by block size in bytes, so the size must be worked out just as for the
  // allocation: three fields give the structure plus two further slots.
  size_t threeSize = sizeof(struct multifield) + 2 * sizeof(struct field);
  ReturnMultifield(ownedThree);
  EXPECT_EQ((void *) MemoryTable[threeSize], (void *) ownedThree);
  ReturnMultifield(NULL);

  // Only multifields made deeper than the current depth are collected, so -1 lets even those made
  // at depth 0 go.
  CurrentEvaluationDepth = -1;
  FlushMultifields();
  EXPECT_FALSE(OnEphemeralList(empty));
  EXPECT_FALSE(OnEphemeralList(three));
  EXPECT_EQ(EphemeralItemCount, count);
  EXPECT_EQ(EphemeralItemSize, size);
}

TEST_F(MultifieldTest, CollectionKeepsInstalledAndShallowMultifields)
{
  // The depth in force at creation is stamped on each multifield: deep and kept get 2, shallow
  // gets 1.
  CurrentEvaluationDepth = 2;
  struct multifield *deep = SymbolMultifield({"deep"}, true);
  struct multifield *kept = SymbolMultifield({"kept", "value"}, true);
  CurrentEvaluationDepth = 1;
  struct multifield *shallow = SymbolMultifield({"shallow"}, true);

  MultifieldInstall(kept);
  EXPECT_EQ(kept->busyCount, 1);
  // Looking the symbol up again finds the same entry and adds nothing to its count, so the 1 comes
  // from the install alone.
  EXPECT_EQ(((SYMBOL_HN *) Sym("kept"))->count, 1);

  // At depth 1 only what was made deeper and is not installed goes.
  FlushMultifields();
  EXPECT_FALSE(OnEphemeralList(deep));
  EXPECT_TRUE(OnEphemeralList(kept));
  EXPECT_TRUE(OnEphemeralList(shallow));

  // An installed multifield survives however deep the collection runs...
  CurrentEvaluationDepth = -1;
  FlushMultifields();
  EXPECT_TRUE(OnEphemeralList(kept));
  EXPECT_FALSE(OnEphemeralList(shallow));

  // ...and one deinstall later it goes, its atoms released with it.
  MultifieldDeinstall(kept);
  EXPECT_EQ(((SYMBOL_HN *) Sym("kept"))->count, 0);
  // The depth is still -1 from above, so the busy count was the only thing holding kept back.
  FlushMultifields();
  EXPECT_FALSE(OnEphemeralList(kept));
  MultifieldInstall(NULL);
  MultifieldDeinstall(NULL);
}

// The multifield is built at depth 5 but added at depth 2. Had it kept 5, the first flush would
// free it; with 2 it survives a flush at depth 2, because equal is not deeper, and goes at depth
// 1. The collector owns it from then on, so the test does not return it.
TEST_F(MultifieldTest, OwnedMultifieldHandedToCollectorTakesCurrentDepth)
{
  CurrentEvaluationDepth = 5;
  struct multifield *owned = SymbolMultifield({"x"}, false);
  CurrentEvaluationDepth = 2;
  unsigned long count = EphemeralItemCount;
  AddToMultifieldList(owned);
  EXPECT_EQ(owned->depth, 2);
  EXPECT_EQ(EphemeralItemCount, count + 1);
  FlushMultifields();
  EXPECT_TRUE(OnEphemeralList(owned));
  CurrentEvaluationDepth = 1;
  FlushMultifields();
  EXPECT_FALSE(OnEphemeralList(owned));
}

TEST_F(MultifieldTest, CopiesHoldExactlyTheSelectedRange)
{
  struct multifield *source = SymbolMultifield({"a", "b", "c", "d"}, false);

  DATA_OBJECT whole = Range(source, 1, 2);
  DATA_OBJECT copy;
  // The copy is rebased to start at 0: range 1..2 of a b c d becomes 0..1 of a new two-field
  // multifield.
  DuplicateMultifield(&copy, &whole);
  EXPECT_EQ(copy.type, MULTIFIELD);
  EXPECT_EQ(copy.begin, 0);
  EXPECT_EQ(copy.end, 1);
  EXPECT_EQ(GetMFLength(copy.value), 2);
  EXPECT_EQ(Fields((struct multifield *) copy.value, 0, 1), "b c");
  EXPECT_FALSE(OnEphemeralList((struct multifield *) copy.value));

  // The destination may be the source value itself.
  DATA_OBJECT inPlace = Range(source, 2, 3);
  // With one object as both source and destination, the old value, begin and end have to be read
  // before they are overwritten. The source multifield is only dropped from inPlace, not freed,
  // and is returned at the end.
  DuplicateMultifield(&inPlace, &inPlace);
  EXPECT_NE(inPlace.value, (void *) source);
  EXPECT_EQ(Fields((struct multifield *) inPlace.value, inPlace.begin, inPlace.end), "c d");

  DATA_OBJECT emptyRange = Range(source, 2, 1);
  // An empty range gives a real multifield of length 0, whereas a value that is not a multifield
  // gives NULL, as checked below.
  struct multifield *none = DOToMultifield(&emptyRange);
  EXPECT_EQ(GetMFLength(none), 0);

  DATA_OBJECT tail = Range(source, 3, 3);
  struct multifield *last = DOToMultifield(&tail);
  EXPECT_EQ(Fields(last, 0, 0), "d");

  DATA_OBJECT single;
  single.type = SYMBOL;
  single.value = Sym("a");
  EXPECT_EQ(DOToMultifield(&single), nullptr);

  struct multifield *all = CopyMultifield(source);
  EXPECT_EQ(Fields(all, 0, 3), "a b c d");
  EXPECT_TRUE(MultifieldsEqual(all, source));

  // None of these is on the ephemeral list, so each is returned by hand, the one of length 0
  // included.
  for (struct multifield *mf : {(struct multifield *) copy.value, (struct multifield *) inPlace.value, none, last, all, source}) {
    ReturnMultifield(mf);
  }
}

TEST_F(MultifieldTest, PrintsRangesWithOptionalParentheses)
{
  struct multifield *mf = CreateMultifield2(3);
  SetMFType(mf, 0, SYMBOL);
  SetMFValue(mf, 0, Sym("a"));
  SetMFType(mf, 1, STRING);
  SetMFValue(mf, 1, Sym("b c"));
  SetMFType(mf, 2, INTEGER);
  SetMFValue(mf, 2, AddLong(3));

  // Strings come out in quotes and symbols bare. The range 1..0 is empty, so only the parentheses,
  // if asked for, are left.
  struct Case {
    long begin, end;
    int parens;
    const char *expected;
  } cases[] = {
      {0, 2, TRUE, "(a \"b c\" 3)"},
      {0, 2, FALSE, "a \"b c\" 3"},
      {1, 1, TRUE, "(\"b c\")"},
      {1, 0, TRUE, "()"},
      {1, 0, FALSE, ""},
  };
  for (const Case &c : cases) {
    Captured.clear();
    PrintMultifield("mf-out", mf, c.begin, c.end, c.parens);
    EXPECT_EQ(Captured, c.expected) << c.begin << ".." << c.end;
  }
  ReturnMultifield(mf);
}

TEST_F(MultifieldTest, EqualityOfRangesAndOfWholeMultifields)
{
  struct multifield *abc = SymbolMultifield({"a", "b", "c"}, false);
  struct multifield *xbc = SymbolMultifield({"x", "b", "c"}, false);
  struct multifield *bc = SymbolMultifield({"b", "c"}, false);

  // Ranges are matched by relative position, so abc 1..2 equals bc 0..1 although the indexes
  // differ. Two empty ranges are equal wherever they begin: 2..1 starts past the last field of bc.
  struct Case {
    DATA_OBJECT left, right;
    int equal;
  } cases[] = {
      {Range(abc, 1, 2), Range(xbc, 1, 2), TRUE},
      {Range(abc, 1, 2), Range(bc, 0, 1), TRUE},
      {Range(abc, 0, 2), Range(xbc, 0, 2), FALSE},
      {Range(abc, 0, 1), Range(bc, 0, 0), FALSE},
      {Range(abc, 1, 0), Range(bc, 2, 1), TRUE},
  };
  for (Case &c : cases) {
    EXPECT_EQ(MultifieldDOsEqual(&c.left, &c.right), c.equal) << c.left.begin << ".." << c.left.end;
  }

  // A symbol and a string of the same text differ by type.
  struct multifield *asString = SymbolMultifield({"b", "c"}, false);
  // Only the type tag changes; the stored atom is still the one for "b", so comparing values alone
  // would call the two equal.
  SetMFType(asString, 0, STRING);
  EXPECT_FALSE(MultifieldsEqual(bc, asString));
  EXPECT_FALSE(MultifieldsEqual(abc, bc));

  for (struct multifield *mf : {abc, xbc, bc, asString}) ReturnMultifield(mf);
}

TEST_F(MultifieldTest, FuzzyFieldsAlwaysCompareEqualInWholeComparison)
{
  // Serves as a pattern for two table entries. maxn and n are 1, so x and y each hold a single
  // point.
  struct fuzzy_value *low = (struct fuzzy_value *) gm2(sizeof(struct fuzzy_value));
  low->whichDeftemplate = NULL;
  low->name = NULL;
  low->maxn = low->n = 1;
  low->x = FgetArray(1);
  low->y = FgetArray(1);
  low->x[0] = 1.0;
  low->y[0] = 1.0;
  void *first = AddFuzzyValue(low);
  // Reusing low here, and releasing it below, relies on the table holding its own copy of the
  // first value.
  low->x[0] = 9.0;
  void *second = AddFuzzyValue(low);
  rtnFuzzyValue(low);
  ASSERT_NE(first, second);

  // Two facts that differ only in a fuzzy slot are the same fact; the
  // range comparison used by eq keeps comparing fuzzy values by identity.
  struct multifield *one = SymbolMultifield({"temp", "?"}, false);
  struct multifield *two = SymbolMultifield({"temp", "?"}, false);
  SetMFType(one, 1, FUZZY_VALUE);
  SetMFValue(one, 1, first);
  SetMFType(two, 1, FUZZY_VALUE);
  SetMFValue(two, 1, second);
  EXPECT_TRUE(MultifieldsEqual(one, two));
  DATA_OBJECT left = Range(one, 0, 1), right = Range(two, 0, 1);
  EXPECT_FALSE(MultifieldDOsEqual(&left, &right));

  // Nested multifields are compared by the same test.
  struct multifield *outer1 = CreateMultifield2(1);
  struct multifield *outer2 = CreateMultifield2(1);
  SetMFType(outer1, 0, MULTIFIELD);
  SetMFValue(outer1, 0, one);
  SetMFType(outer2, 0, MULTIFIELD);
  SetMFValue(outer2, 0, two);
  // The outer fields hold different pointers, one and two, so equality here needs a descent into
  // the inner multifields. Changing a type inside two is then enough to make the outer ones
  // differ.
  EXPECT_TRUE(MultifieldsEqual(outer1, outer2));
  SetMFType(two, 0, STRING);
  EXPECT_FALSE(MultifieldsEqual(outer1, outer2));

  for (struct multifield *mf : {one, two, outer1, outer2}) ReturnMultifield(mf);
}

TEST_F(MultifieldTest, StringToMultifieldKeepsAtomsAndQuotesTheRest)
{
  // Parentheses are tokens of their own, so the text gives six fields: a, (, b, ), 3 and ?x.
  struct multifield *mf = StringToMultifield("a (b) 3 ?x");
  ASSERT_EQ(GetMFLength(mf), 6);
  EXPECT_TRUE(OnEphemeralList(mf));

  struct Field {
    int type;
    const char *text;
  } expected[] = {
      {SYMBOL, "a"}, {STRING, "("}, {SYMBOL, "b"}, {STRING, ")"}, {INTEGER, NULL}, {STRING, "?x"},
  };
  for (long i = 0; i < 6; i++) {
    EXPECT_EQ(GetMFType(mf, i), expected[i].type) << "field " << i;
    // NULL marks the integer field, whose value is not text; it is checked as a number after the
    // loop.
    if (expected[i].text != NULL) {
      EXPECT_STREQ(ValueToString(GetMFValue(mf, i)), expected[i].text) << "field " << i;
    }
  }
  EXPECT_EQ(ValueToLong(GetMFValue(mf, 4)), 3);

  struct multifield *mixed = StringToMultifield("\"a b\" 2.5 [inst] $?y ~ & |");
  ASSERT_EQ(GetMFLength(mixed), 7);
  EXPECT_EQ(GetMFType(mixed, 0), STRING);
  EXPECT_STREQ(ValueToString(GetMFValue(mixed, 0)), "a b");
  EXPECT_EQ(GetMFType(mixed, 1), FLOAT);
  EXPECT_EQ(GetMFType(mixed, 2), INSTANCE_NAME);
  // The brackets select the INSTANCE_NAME type and are not part of the stored name.
  EXPECT_STREQ(ValueToString(GetMFValue(mixed, 2)), "inst");
  for (long i = 3; i < 7; i++) EXPECT_EQ(GetMFType(mixed, i), STRING) << "field " << i;
  EXPECT_STREQ(ValueToString(GetMFValue(mixed, 3)), "$?y");

  EXPECT_EQ(GetMFLength(StringToMultifield("")), 0);
  EXPECT_EQ(GetMFLength(StringToMultifield("   ")), 0);
}

struct expr *Call(const char *name)
{
  return GenConstant(FUNCTION_CALL, FindFunction(name));
}

// AppendExpressions joins the nodes as successive arguments and accepts the NULL head of the first
// round.
struct expr *Chain(std::initializer_list<struct expr *> nodes)
{
  struct expr *head = NULL;
  for (struct expr *node : nodes) head = AppendExpressions(head, node);
  return head;
}

TEST_F(MultifieldTest, StoreInMultifieldConcatenatesArguments)
{
  struct multifield *bc = SymbolMultifield({"a", "b", "c", "d"}, false);
  // A MULTIFIELD constant in an expression points to a data object and not to the bare multifield,
  // which is how it carries its range. The test keeps ownership of it and frees it after the loop.
  DATA_OBJECT *rangeConstant = get_struct(dataObject);
  *rangeConstant = Range(bc, 1, 2);

  // garbage picks who owns the result: TRUE puts it on the ephemeral list, FALSE leaves it to the
  // caller.
  struct Case {
    const char *name;
    struct expr *arguments;
    int garbage;
    const char *expected;
  } cases[] = {
      {"void call adds nothing", Chain({GenConstant(SYMBOL, Sym("a")), Call("no-value"), GenConstant(SYMBOL, Sym("b"))}), TRUE, "a b"},
      {"multifield range spliced", Chain({GenConstant(INTEGER, AddLong(1)), GenConstant(MULTIFIELD, rangeConstant), GenConstant(INTEGER, AddLong(2))}), FALSE, "1 b c 2"},
      {"no arguments", NULL, TRUE, ""},
      {"error gives empty", Chain({GenConstant(SYMBOL, Sym("a")), Call("failing"), GenConstant(SYMBOL, Sym("b"))}), TRUE, ""},
  };
  for (Case &c : cases) {
    // Without this reset an error left by an earlier case would leak into the next one. The
    // failing case has to stay last, because the check after the loop expects its error still set.
    SetEvaluationError(FALSE);
    DATA_OBJECT result;
    StoreInMultifield(&result, c.arguments, c.garbage);
    EXPECT_EQ(result.type, MULTIFIELD) << c.name;
    EXPECT_EQ(result.begin, 0) << c.name;
    EXPECT_EQ(Fields((struct multifield *) result.value, result.begin, result.end), c.expected) << c.name;
    // The range must cover the whole result. For an empty one begin is 0 and end is -1, giving 0.
    EXPECT_EQ(result.end - result.begin + 1, GetMFLength(result.value)) << c.name;
    EXPECT_EQ(OnEphemeralList((struct multifield *) result.value), c.garbage == TRUE) << c.name;
    if (!c.garbage) ReturnMultifield(result.value);
    ReturnExpression(c.arguments);
  }
  EXPECT_TRUE(GetEvaluationError());
  rtn_struct(dataObject, rangeConstant);
  ReturnMultifield(bc);
}

}  // namespace
