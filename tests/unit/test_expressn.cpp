// Tests of expression trees: building, copying, comparing, packing,
// printing, combining tests into one "and", the argument check against a
// restriction letter, and the sharing and counting of hashed expressions.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "capture_router.h"
#include "constrnt.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"

namespace {

// The buffer that the capture router fills. All tests share it, so its text means something only
// right after a print that began with an emptied buffer, which is what Printed ensures.
std::string &Captured = capture::Text;
const char *const OUT = "expressn-out";

// Gives DefineFunction2 a function pointer to register. The tests build, compare and print calls
// but do not evaluate them, so the result 0 plays no part.
int Dummy(void) { return 0; }

// Runs once before the first test. Memory and atom tables come first because everything after them
// allocates or interns. The functions are registered before InitExpressionData, since looking up
// the expression pointers is fatal when "and" is not in the registry. GoogleTest takes ownership
// of the object handed to AddGlobalTestEnvironment, so nothing here deletes it.
class ExpressionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("expressn-capture", 1000, {OUT, WERROR});
    // Call finds its function by name in this registry, so a name used in a new test tree has to
    // be added to this list as well.
    for (const char *name : {"and", "or", "eq", "neq", "not", "f", "g", "h", "t1", "t2", "t3"}) {
      DefineFunction2(name, 'b', Dummy, "Dummy", NULL);
    }
    InitializeConstraints();
    InitExpressionData();
  }
};

::testing::Environment *const expressionEnvironment =
    ::testing::AddGlobalTestEnvironment(new ExpressionEnvironment);

// Small builders so that trees read like the code they stand for.
struct expr *Sym(const char *text) { return GenConstant(SYMBOL, AddSymbol(text)); }
// Uses the same kind of atom as Sym, so a symbol and a string with equal text differ only in the
// node's type.
struct expr *Str(const char *text) { return GenConstant(STRING, AddSymbol(text)); }
struct expr *Int(VORLA_INT n) { return GenConstant(INTEGER, AddLong(n)); }
struct expr *Dbl(double d) { return GenConstant(FLOAT, AddDouble(d)); }
// The name is stored without its prefix, which printing adds according to the type: "x" prints as
// ?x for a single-field variable and as $?x for a multifield one.
struct expr *Var(int type, const char *name) { return GenConstant(type, AddSymbol(name)); }

// Links the arguments through nextArg in the order given and hangs the first on argList; an empty
// list leaves argList as GenConstant set it. The call takes over the nodes, so freeing it frees
// them. Pass each node once and as a single node: linking the next argument overwrites nextArg,
// which would cut off the tail of a chain passed before it.
struct expr *Call(const char *name, std::initializer_list<struct expr *> arguments = {})
{
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(name));
  struct expr *last = NULL;
  for (struct expr *argument : arguments) {
    if (last == NULL) {
      call->argList = argument;
    } else {
      last->nextArg = argument;
    }
    last = argument;
  }
  return call;
}

// Makes siblings rather than arguments. The first append has a NULL head and returns the node
// itself; later ones extend that chain in place and return the same head. An empty list gives
// NULL.
struct expr *Chain(std::initializer_list<struct expr *> nodes)
{
  struct expr *head = NULL;
  for (struct expr *node : nodes) {
    head = AppendExpressions(head, node);
  }
  return head;
}

// Empties the shared buffer first so that earlier output cannot leak into the result. It returns a
// copy, which lets one assertion compare two printed trees although both passed through the same
// buffer. A NULL chain gives "".
std::string Printed(struct expr *chain)
{
  Captured.clear();
  PrintExpression(OUT, chain);
  return Captured;
}

// Searches every bucket by address, not by structure, so it finds the entry that owns exactly this
// packed copy. A caller's own tree gives NULL even when an identical copy is in the table.
struct exprHashNode *EntryOf(struct expr *packed)
{
  for (int i = 0; i < EXPRESSION_HASH_SIZE; i++) {
    for (struct exprHashNode *entry = ExpressionHashTable[i]; entry != NULL;
         entry = entry->next) {
      if (entry->exp == packed) {
        return entry;
      }
    }
  }
  return NULL;
}

// Compares by structure over the whole table, not just the bucket the hash would pick. A result of
// 1 shows that identical expressions were merged, and 0 that the entry is gone, without touching a
// packed copy that may have been freed.
long EntriesIdenticalTo(struct expr *original)
{
  long found = 0;
  for (int i = 0; i < EXPRESSION_HASH_SIZE; i++) {
    for (struct exprHashNode *entry = ExpressionHashTable[i]; entry != NULL;
         entry = entry->next) {
      found += IdenticalExpression(entry->exp, original) ? 1 : 0;
    }
  }
  return found;
}

TEST(PrintExpression, CallsVariablesAndAtoms)
{
  struct Case {
    // A builder instead of a finished tree, so each tree is made in the loop turn that uses it and
    // freed in the same turn.
    std::function<struct expr *()> build;
    const char *text;
  } cases[] = {
      {[] { return Call("f"); }, "(f)"},
      {[] { return Call("f", {Int(3), Dbl(2.0), Str("a b")}); }, "(f 3 2.0 \"a b\")"},
      {[] { return Chain({Var(SINGLEFIELD_VARIABLE, "x"), Var(MULTIFIELD_VARIABLE, "y")}); },
       "?x $?y"},
      {[] {
         return Chain({Var(GLOBAL_VARIABLE, "*g*"), Var(MULTIFIELD_GLOBAL_VARIABLE, "*m*")});
       },
       "?*g* $?*m*"},
      {[] { return Call("f", {Call("g", {Sym("a")}), Call("h")}); }, "(f (g a) (h))"},
      {[] { return (struct expr *) NULL; }, ""},
  };
  for (const Case &c : cases) {
    struct expr *e = c.build();
    EXPECT_EQ(Printed(e), c.text);
    ReturnExpression(e);
  }
}

TEST(Expressions, CountSizeAndAppend)
{
  struct expr *e = Chain({Call("f", {Int(1), Call("g", {Int(2), Int(3)})}), Sym("z")});
  // CountArguments counts siblings at one level, here f and z. ExpressionSize also descends into
  // arguments: f, 1, g, 2, 3 and z make 6.
  EXPECT_EQ(CountArguments(e), 2);
  EXPECT_EQ(CountArguments(e->argList), 2);
  EXPECT_EQ(ExpressionSize(e), 6);
  EXPECT_EQ(CountArguments(NULL), 0);
  EXPECT_EQ(ExpressionSize(NULL), 0);

  struct expr *lone = Sym("w");
  // Appending to NULL returns the second chain unchanged. Appending to e modifies e in place, so
  // lone then belongs to e and the single ReturnExpression below frees both.
  EXPECT_EQ(AppendExpressions(NULL, lone), lone);
  EXPECT_EQ(AppendExpressions(e, lone), e);
  EXPECT_EQ(Printed(e), "(f 1 (g 2 3)) z w");
  ReturnExpression(e);
}

TEST(Expressions, CopyIsDeepAndSharesOnlyAtoms)
{
  struct expr *original =
      Chain({Call("f", {Call("g", {Int(1), Str("s")}), Var(SINGLEFIELD_VARIABLE, "x")}),
             Sym("tail")});
  struct expr *copy = CopyExpression(original);
  EXPECT_TRUE(IdenticalExpression(original, copy));
  EXPECT_EQ(Printed(copy), Printed(original));
  EXPECT_NE(copy, original);
  EXPECT_NE(copy->argList, original->argList);
  EXPECT_NE(copy->argList->argList, original->argList->argList);
  // The nodes differ but point to the same interned atom, so the copy duplicates structure and not
  // values.
  EXPECT_EQ(copy->argList->argList->value, original->argList->argList->value);

  // Changing the copy leaves the original alone.
  copy->argList->argList->value = AddLong(99);
  // Only the copy's node was pointed at the atom for 99; the atom for 1 was not altered, so the
  // original still prints 1.
  EXPECT_EQ(Printed(original), "(f (g 1 \"s\") ?x) tail");
  EXPECT_FALSE(IdenticalExpression(original, copy));
  EXPECT_EQ(CopyExpression(NULL), nullptr);
  ReturnExpression(original);
  ReturnExpression(copy);
}

TEST(Expressions, IdenticalComparesWholeChains)
{
  struct Case {
    std::function<struct expr *()> a, b;
    bool identical;
  } cases[] = {
      {[] { return (struct expr *) NULL; }, [] { return (struct expr *) NULL; }, true},
      {[] { return Sym("a"); }, [] { return (struct expr *) NULL; }, false},
      {[] { return Chain({Sym("a"), Sym("b")}); }, [] { return Sym("a"); }, false},
      {[] { return Sym("a"); }, [] { return Str("a"); }, false},
      {[] { return Sym("a"); }, [] { return Sym("b"); }, false},
      {[] { return Call("f", {Int(1)}); }, [] { return Call("f", {Int(1)}); }, true},
      {[] { return Call("f", {Int(1)}); }, [] { return Call("f", {Int(1), Int(2)}); }, false},
      {[] { return Chain({Sym("a"), Call("g", {Sym("b")})}); },
       [] { return Chain({Sym("a"), Call("g", {Sym("c")})}); }, false},
  };
  for (const Case &c : cases) {
    struct expr *a = c.a();
    struct expr *b = c.b();
    EXPECT_EQ(IdenticalExpression(a, b), c.identical ? TRUE : FALSE) << Printed(a) << " | "
                                                                     << Printed(b);
    // Repeated with the sides swapped, because a chain that is a prefix of the other, such as "a"
    // against "a b", must be rejected whichever side runs out first.
    EXPECT_EQ(IdenticalExpression(b, a), c.identical ? TRUE : FALSE);
    ReturnExpression(a);
    ReturnExpression(b);
  }
}

TEST(Expressions, ConstantsAndVariables)
{
  struct Case {
    std::function<struct expr *()> build;
    bool constant;
    bool localVariables;
    bool anyVariables;
  } cases[] = {
      {[] { return Chain({Int(1), Dbl(2.5), Sym("a"), Str("b")}); }, true, false, false},
      {[] { return GenConstant(INSTANCE_NAME, AddSymbol("i")); }, true, false, false},
      {[] { return Chain({Int(1), Var(SINGLEFIELD_VARIABLE, "x")}); }, false, true, true},
      {[] { return Call("f", {Var(MULTIFIELD_VARIABLE, "x")}); }, false, true, true},
      {[] { return Call("f", {Call("g", {Var(GLOBAL_VARIABLE, "*x*")})}); }, false, false, true},
      {[] { return Call("f", {Var(MULTIFIELD_GLOBAL_VARIABLE, "*x*")}); }, false, false, true},
      {[] { return GenConstant(FACT_ADDRESS, NULL); }, false, true, true},
      // Only the chain is looked at for constancy, not the arguments.
      {[] { return Call("f", {Int(1)}); }, false, false, false},
      {[] { return GenConstant(MULTIFIELD_WILDCARD, NULL); }, false, false, false},
  };
  for (const Case &c : cases) {
    struct expr *e = c.build();
    EXPECT_EQ(ConstantExpression(e), c.constant ? TRUE : FALSE) << Printed(e);
    // With FALSE, global variables are ignored; with TRUE they count too. Both modes search nested
    // arguments, as (f (g ?*x*)) shows: FALSE for the first, TRUE for the second. A fact address
    // counts as a variable in both modes, while a multifield wildcard is neither a variable nor a
    // constant.
    EXPECT_EQ(ExpressionContainsVariables(e, FALSE), c.localVariables ? TRUE : FALSE)
        << Printed(e);
    EXPECT_EQ(ExpressionContainsVariables(e, TRUE), c.anyVariables ? TRUE : FALSE)
        << Printed(e);
    ReturnExpression(e);
  }
  // An empty chain has no node that could fail to be constant.
  EXPECT_TRUE(ConstantExpression(NULL));
  for (int type : {FLOAT, INTEGER, SYMBOL, STRING, INSTANCE_ADDRESS, INSTANCE_NAME}) {
    EXPECT_TRUE(ConstantType(type)) << type;
  }
  for (int type : {MULTIFIELD, EXTERNAL_ADDRESS, FACT_ADDRESS, FUZZY_VALUE, FUNCTION_CALL,
                   SINGLEFIELD_VARIABLE, RVOID}) {
    EXPECT_FALSE(ConstantType(type)) << type;
  }
}

TEST(PackExpression, ThreeLevelTreeIsOneBlockInPreOrder)
{
  struct expr *tree = Chain(
      {Call("f", {Call("g", {Call("h", {Int(1), Dbl(2.5)}), Str("str")}),
                  Var(SINGLEFIELD_VARIABLE, "x"), Var(MULTIFIELD_VARIABLE, "y")}),
       Sym("z"), Var(GLOBAL_VARIABLE, "*glob*")});
  long size = ExpressionSize(tree);
  // An assertion that stops the test, because the loop below uses size to index the ten entries of
  // order.
  ASSERT_EQ(size, 10);

  struct expr *packed = PackExpression(tree);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(ExpressionSize(packed), size);
  EXPECT_EQ(Printed(packed), Printed(tree));
  EXPECT_EQ(Printed(packed), "(f (g (h 1 2.5) \"str\") ?x $?y) z ?*glob*");
  EXPECT_TRUE(IdenticalExpression(packed, tree));

  // Every link points inside the block, in pre-order.
  const char *order[] = {"f", "g", "h", "1", "2.5", "\"str\"", "?x", "$?y", "z", "?*glob*"};
  for (long i = 0; i < size; i++) {
    struct expr *node = &packed[i];
    for (struct expr *link : {node->argList, node->nextArg}) {
      if (link != NULL) {
        EXPECT_GE(link, packed);
        EXPECT_LT(link, packed + size);
      }
    }
    // In pre-order the first argument directly follows its parent, so an argList link can only
    // lead to the next node.
    if (node->argList != NULL) {
      EXPECT_EQ(node->argList, node + 1);
    }
    std::string text =
        (node->type == FUNCTION_CALL)
            ? std::string(ValueToString(ExpressionFunctionCallName(node)))
            : [&] {
                // PrintExpression prints a whole chain, so the node is copied to the stack and its
                // sibling link cut, leaving the packed block untouched. Function calls take the
                // other branch, since printing them would bring in their arguments.
                struct expr single = *node;
                single.nextArg = NULL;
                return Printed(&single);
              }();
    EXPECT_EQ(text, order[i]) << "node " << i;
  }
  // The call to f and everything below it fill slots 0 to 7, so its sibling z lands in slot 8 and
  // the global variable in slot 9.
  EXPECT_EQ(packed[0].nextArg, &packed[8]);
  EXPECT_EQ(packed[8].nextArg, &packed[9]);
  EXPECT_EQ(packed[9].nextArg, nullptr);

  // Packing a packed expression gives an equal, separate block.
  struct expr *repacked = PackExpression(packed);
  EXPECT_NE(repacked, packed);
  EXPECT_EQ(Printed(repacked), Printed(tree));

  // A packed expression is one block and is released as a whole, while the tree was allocated node
  // by node. The two release functions are therefore not interchangeable.
  ReturnPackedExpression(repacked);
  ReturnPackedExpression(packed);
  ReturnExpression(tree);
  EXPECT_EQ(PackExpression(NULL), nullptr);
  ReturnPackedExpression(NULL);
}

// The cases fix these rules: NULL or an empty "and" adds nothing, an "and" on either side is
// merged instead of nested, and tests keep their order, first before second. Any other call, "or"
// included, becomes a single argument. An "and" with one test is not unwrapped: (and) with (and
// (t2)) stays (and (t2)).
TEST(CombineExpressions, JoinsTestsIntoOneAnd)
{
  using Build = std::function<struct expr *()>;
  Build none = [] { return (struct expr *) NULL; };
  struct Case {
    Build first, second;
    const char *result;
  } cases[] = {
      {none, none, ""},
      {none, [] { return Call("t1"); }, "(t1)"},
      {[] { return Call("t1"); }, none, "(t1)"},
      {[] { return Call("and"); }, [] { return Call("t1"); }, "(t1)"},
      {[] { return Call("t1"); }, [] { return Call("and"); }, "(t1)"},
      {[] { return Call("and"); }, [] { return Call("and", {Call("t2")}); }, "(and (t2))"},
      {[] { return Call("and", {Call("t1")}); }, [] { return Call("and"); }, "(and (t1))"},
      {[] { return Call("and", {Call("t1"), Call("t2")}); }, [] { return Call("t3"); },
       "(and (t1) (t2) (t3))"},
      {[] { return Call("t1"); }, [] { return Call("and", {Call("t2"), Call("t3")}); },
       "(and (t1) (t2) (t3))"},
      {[] { return Call("and", {Call("t1")}); },
       [] { return Call("and", {Call("t2"), Call("t3")}); }, "(and (t1) (t2) (t3))"},
      {[] { return Call("t1"); }, [] { return Call("t2"); }, "(and (t1) (t2))"},
      {[] { return Call("or", {Call("t1"), Call("t2")}); }, [] { return Call("t3"); },
       "(and (or (t1) (t2)) (t3))"},
      {[] { return Call("and", {Call("t1")}); }, [] { return Call("eq", {Sym("a"), Sym("b")}); },
       "(and (t1) (eq a b))"},
  };
  for (const Case &c : cases) {
    struct expr *first = c.first();
    struct expr *second = c.second();
    // Taken before combining, because CombineExpressions takes over both trees and may relink or
    // free their nodes. For the same reason only the combined result is returned afterwards.
    std::string label = Printed(first) + " + " + Printed(second);
    struct expr *combined = CombineExpressions(first, second);
    EXPECT_EQ(Printed(combined), c.result) << label;
    if (combined != NULL) {
      // The result must be one node with no sibling, otherwise a leftover link would add tests
      // outside the "and".
      EXPECT_EQ(combined->nextArg, nullptr) << label;
    }
    ReturnExpression(combined);
  }
}

// TRUE means that the argument can be ruled out before running. A variable's value is not known
// yet, so ?x is accepted even for 'i', whereas the constant 1.5 is rejected there.
TEST(CheckArgumentAgainstRestriction, TellsImpossibleArguments)
{
  struct Case {
    std::function<struct expr *()> build;
    int letter;
    bool impossible;
  } cases[] = {
      {[] { return Int(3); }, 'n', false},
      {[] { return Dbl(3.5); }, 'n', false},
      {[] { return Sym("abc"); }, 'n', true},
      {[] { return Str("abc"); }, 'k', false},
      {[] { return Str("abc"); }, 'w', true},
      {[] { return Dbl(1.5); }, 'i', true},
      {[] { return Int(1); }, 'u', false},
      {[] { return Int(1); }, 'm', true},
      {[] { return Var(SINGLEFIELD_VARIABLE, "x"); }, 'i', false},
      {[] { return Sym("abc"); }, 'b', true},
  };
  for (const Case &c : cases) {
    struct expr *e = c.build();
    // The letter is held as an int, so the message casts it back to show a character instead of a
    // number.
    EXPECT_EQ(CheckArgumentAgainstRestriction(e, c.letter), c.impossible ? TRUE : FALSE)
        << Printed(e) << " against " << (char) c.letter;
    ReturnExpression(e);
  }
}

TEST(HashedExpressions, IdenticalTestsShareOneCountedCopy)
{
  SYMBOL_HN *atom = AddSymbol("hash-shared-atom");
  // Counts are compared with this starting value, so the test does not depend on whether something
  // else already holds the atom.
  long before = atom->count;
  auto build = [] { return Call("eq", {Var(SINGLEFIELD_VARIABLE, "x"), Sym("hash-shared-atom")}); };

  struct expr *first = build();
  struct expr *second = build();
  struct expr *shared = AddHashedExpression(first);
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared, first);
  EXPECT_EQ(AddHashedExpression(second), shared);

  struct exprHashNode *entry = EntryOf(shared);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->count, 2);
  EXPECT_LT(entry->hashValue, (unsigned) EXPRESSION_HASH_SIZE);
  // A new entry goes to the head of its bucket, and hashValue is the index of that bucket.
  EXPECT_EQ(ExpressionHashTable[entry->hashValue], entry);
  EXPECT_EQ(atom->count, before + 1);  // installed once, for the one copy
  EXPECT_EQ(EntriesIdenticalTo(first), 1);
  EXPECT_EQ(HashedExpressionIndex(shared), 0);
  entry->bsaveID = 42;
  EXPECT_EQ(HashedExpressionIndex(shared), 42);
  // The lookup goes by structure: first is not the stored copy, yet it yields the ID set on the
  // shared entry.
  EXPECT_EQ(HashedExpressionIndex(first), 42);

  // The callers keep and free their own trees.
  ReturnExpression(first);
  ReturnExpression(second);

  // Each add needs its own removal. This one only lowers the count from 2 to 1, so the packed copy
  // and its hold on the atom remain.
  RemoveHashedExpression(shared);
  EXPECT_EQ(EntryOf(shared), entry);
  EXPECT_EQ(entry->count, 1);
  EXPECT_EQ(atom->count, before + 1);

  RemoveHashedExpression(shared);
  // The last removal released the shared copy and both callers' trees are already freed, so a
  // fresh identical tree is needed to search with.
  struct expr *probe = build();
  EXPECT_EQ(EntriesIdenticalTo(probe), 0);
  EXPECT_EQ(HashedExpressionIndex(probe), -1);
  EXPECT_EQ(atom->count, before);
  ReturnExpression(probe);
}

// The hash does not tell (f a (g b)) from (f a (g c)), so equal hash values do not prove equality.
// Only the full comparison keeps the two expressions in separate entries.
TEST(HashedExpressions, SecondSiblingSubtreesShareABucketButNotAnEntry)
{
  auto build = [](const char *inner) {
    return Call("f", {Sym("a"), Call("g", {Sym(inner)})});
  };
  struct expr *withB = build("b");
  struct expr *withC = build("c");
  struct expr *sharedB = AddHashedExpression(withB);
  struct expr *sharedC = AddHashedExpression(withC);
  ASSERT_NE(sharedB, sharedC);

  struct exprHashNode *entryB = EntryOf(sharedB);
  struct exprHashNode *entryC = EntryOf(sharedC);
  ASSERT_NE(entryB, nullptr);
  ASSERT_NE(entryC, nullptr);
  EXPECT_EQ(entryB->hashValue, entryC->hashValue);
  EXPECT_EQ(entryB->count, 1);
  EXPECT_EQ(entryC->count, 1);
  EXPECT_EQ(Printed(sharedB), "(f a (g b))");
  EXPECT_EQ(Printed(sharedC), "(f a (g c))");

  // Removing one leaves the other, even though it is later in the bucket.
  RemoveHashedExpression(sharedC);
  EXPECT_EQ(EntriesIdenticalTo(withC), 0);
  EXPECT_EQ(EntryOf(sharedB), entryB);
  RemoveHashedExpression(sharedB);
  EXPECT_EQ(EntriesIdenticalTo(withB), 0);
  ReturnExpression(withB);
  ReturnExpression(withC);
}

// Far more expressions than a bucket is walked for, all in one bucket (they
// differ only inside a later sibling's subtree): each is found again, counts
// are kept, the bucket keeps newest-first order, and entries removed in any
// order leave the others findable.
TEST(HashedExpressions, ALongBucketKeepsItsOrderAndFindsEveryEntry)
{
  const int count = 2000;
  std::vector<struct expr *> originals, shared;
  for (int i = 0; i < count; i++) {
    originals.push_back(Call("f", {Sym("a"), Call("g", {Int(i)})}));
    shared.push_back(AddHashedExpression(originals.back()));
  }
  // Every entry is expected in this one bucket. The exact order check below also needs the bucket
  // to hold nothing else, so tests that add hashed expressions must remove them again.
  unsigned bucket = EntryOf(shared[0])->hashValue;
  for (int i = 0; i < count; i++) {
    ASSERT_EQ(EntryOf(shared[i])->hashValue, bucket);
    // Adding an expression again returns the existing copy and raises its count to 2. The order
    // check that follows also shows that such a repeat does not move the entry within its bucket.
    ASSERT_EQ(AddHashedExpression(originals[i]), shared[i]) << i;
    ASSERT_EQ(EntryOf(shared[i])->count, 2);
  }
  auto bucketOrder = [bucket]() {
    std::vector<struct expr *> order;
    for (struct exprHashNode *e = ExpressionHashTable[bucket]; e != NULL; e = e->next) order.push_back(e->exp);
    return order;
  };
  std::vector<struct expr *> newestFirst(shared.rbegin(), shared.rend());
  EXPECT_EQ(bucketOrder(), newestFirst);

  std::vector<int> removal;
  // 7919 and 2000 share no factor, so this visits each index exactly once in a scattered order: 0,
  // 1919, 1838 and so on. The largest product, 1999 * 7919, is below 16 million and fits an int.
  for (int i = 0; i < count; i++) removal.push_back((i * 7919) % count);
  for (int k = 0; k < count; k++) {
    int i = removal[k];
    // Removed twice because each expression was added twice; the entry goes away only with the
    // second call.
    RemoveHashedExpression(shared[i]);
    RemoveHashedExpression(shared[i]);
    ASSERT_EQ(EntriesIdenticalTo(originals[i]), 0) << i;
    // Rebuilding the expected list compares each expression with all those removed so far, so it
    // is done only at every 97th step. Filtering newestFirst keeps its order, which the bucket
    // must still match.
    if (k % 97 == 0) {
      std::vector<struct expr *> left;
      for (struct expr *e : newestFirst) {
        bool gone = false;
        for (int j = 0; j <= k; j++) gone = gone || (shared[removal[j]] == e);
        if (!gone) left.push_back(e);
      }
      ASSERT_EQ(bucketOrder(), left) << k;
      for (struct expr *e : left) ASSERT_NE(EntryOf(e), nullptr);
    }
  }
  // Kept until now because EntriesIdenticalTo needs each original after its shared copy is gone.
  for (struct expr *e : originals) ReturnExpression(e);
}

TEST(HashedExpressions, NoneAndExpressionsOutsideTheTable)
{
  EXPECT_EQ(AddHashedExpression(NULL), nullptr);
  EXPECT_EQ(HashedExpressionIndex(NULL), -1);
  RemoveHashedExpression(NULL);

  struct expr *kept = Call("neq", {Int(7), Int(8)});
  struct expr *shared = AddHashedExpression(kept);
  // Differs from the stored expression only in its last constant. It must not be found, and
  // removing it must leave the stored entry's count at 1.
  struct expr *stranger = Call("neq", {Int(7), Int(9)});
  EXPECT_EQ(HashedExpressionIndex(stranger), -1);
  RemoveHashedExpression(stranger);
  EXPECT_EQ(EntryOf(shared)->count, 1);
  RemoveHashedExpression(shared);
  EXPECT_EQ(EntriesIdenticalTo(kept), 0);
  ReturnExpression(kept);
  ReturnExpression(stranger);
}

TEST(InitExpressionPointers, MissingAndIsAFatalSystemError)
{
  // The statement runs in a child process, so the deactivated router and the one-function registry
  // do not affect this process. If InitExpressionPointers returned, the child would not exit with
  // code 4 and the check would fail.
  EXPECT_EXIT(
      {
        // A registry that lacks "and": start-up cannot go on. The message
        // goes to stderr here so that the death test can read it.
        DeactivateRouter("expressn-capture");
        capture::ToStderr("expressn-stderr", 1000);
        static struct FunctionDefinition *everything = GetFunctionList();
        static struct FunctionDefinition onlyOr = *FindFunction("or");
        onlyOr.next = NULL;
        InstallFunctionList(&onlyOr);
        InitExpressionPointers();
        InstallFunctionList(everything);
      },
      ::testing::ExitedWithCode(4), "ID = EXPRESSN1");
  // Checked in the parent process, where the pointers still come from the environment's set-up
  // with the full registry.
  EXPECT_NE(PTR_AND, nullptr);
  EXPECT_EQ(PTR_AND, FindFunction("and"));
  EXPECT_EQ(PTR_NOT, FindFunction("not"));
}

}  // namespace
