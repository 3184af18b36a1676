// Atom tables grown far past their fixed sizes, in every form a grown table
// takes: cells with their tags, cells whose tags all collide, cells where
// every record has one home, chains, and chains all in one slot. Records of
// every kind are interned, found, held, released and collected in random
// order, and growth happens while ephemeral records wait; after each step
// the table must hold exactly the records a model says, each with its
// fixed-size bucket, walked in the order the fixed-size table gives them.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
#include "evaluatn.h"
#include "fuzzyval.h"
#include "memory.h"
#include "symbol.h"
}

#include "capture_router.h"

namespace {

class SymbolCellsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("stderr", 200, {WERROR}, capture::PrintToStderr);
  }
  void SetUp() override { CurrentEvaluationDepth = 0; }
  void TearDown() override
  {
    SetAtomHashMask(~0ull);
    SetOpenAtomTables(TRUE);
    CurrentEvaluationDepth = -1;
    RemoveEphemeralAtoms();
    CurrentEvaluationDepth = 0;
  }
};

struct Form {
  const char *what;
  int open;
  unsigned long long mask;
  long many;
};

const Form Forms[] = {
    {"cells", TRUE, ~0ull, 100000},
    {"cells, equal tags", TRUE, ~0xffffull, 30000},
    {"cells, one home", TRUE, 0, 1500},
    {"chains", FALSE, ~0ull, 30000},
    {"chains, one slot", FALSE, 0, 1500},
};

// One kind of atom: value number v stands for one distinct value of the
// kind; Add interns it, Bucket is its bucket in the fixed-size table and
// Holds tells that a record holds it.
struct SymbolKind {
  using Node = SYMBOL_HN;
  static constexpr int index = 0;
  static std::string Text(long v) { return "cell-" + std::to_string(v); }
  static Node *Add(long v) { return AddSymbol(Text(v).c_str()); }
  static Node *Find(long v) { return FindSymbol(Text(v).c_str()); }
  static size_t Bucket(long v) { return HashSymbol(Text(v).c_str(), SYMBOL_HASH_SIZE); }
  static bool Holds(const Node *n, long v) { return Text(v) == n->contents; }
  static Node **Walk(size_t *count) { return SymbolsInTableOrder(count); }
  static void Release(Node *n) { DecrementSymbolCount(n); }
  static void *Slots() { return GetSymbolTable(); }
};

struct FloatKind {
  using Node = FLOAT_HN;
  static constexpr int index = 1;
  static double Value(long v) { return ((v % 2) ? -1.0 : 1.0) * ((double) v + 0.125); }
  static Node *Add(long v) { return AddDouble(Value(v)); }
  static Node *Find(long) { return NULL; }
  static size_t Bucket(long v) { return HashFloat(Value(v), FLOAT_HASH_SIZE); }
  static bool Holds(const Node *n, long v) { return n->contents == Value(v); }
  static Node **Walk(size_t *count) { return FloatsInTableOrder(count); }
  static void Release(Node *n) { DecrementFloatCount(n); }
  static void *Slots() { return GetFloatTable(); }
};

struct IntegerKind {
  using Node = INTEGER_HN;
  static constexpr int index = 2;
  static VORLA_INT Value(long v) { return (VORLA_INT) ((v % 2) ? -v : v); }
  static Node *Add(long v) { return AddLong(Value(v)); }
  static Node *Find(long v) { return FindLong(Value(v)); }
  static size_t Bucket(long v) { return HashInteger(Value(v), INTEGER_HASH_SIZE); }
  static bool Holds(const Node *n, long v) { return n->contents == Value(v); }
  static Node **Walk(size_t *count) { return IntegersInTableOrder(count); }
  static void Release(Node *n) { DecrementIntegerCount(n); }
  static void *Slots() { return GetIntegerTable(); }
};

struct BitMapKind {
  using Node = BITMAP_HN;
  static constexpr int index = 3;
  // Four to eight bytes, the first four the value's own.
  static std::string Bytes(long v)
  {
    std::string bytes(4 + (size_t) (v % 5), '\0');
    for (size_t i = 0; i < 4; i++) bytes[i] = (char) ((v >> (8 * i)) & 0xff);
    return bytes;
  }
  static Node *Add(long v)
  {
    std::string bytes = Bytes(v);
    return AddBitMap(bytes.data(), (unsigned) bytes.size());
  }
  static Node *Find(long) { return NULL; }
  static size_t Bucket(long v)
  {
    std::string bytes = Bytes(v);
    return HashBitMap(bytes.data(), bytes.size(), BITMAP_HASH_SIZE);
  }
  static bool Holds(const Node *n, long v)
  {
    std::string bytes = Bytes(v);
    return (n->size == bytes.size()) && (memcmp(n->contents, bytes.data(), bytes.size()) == 0);
  }
  static Node **Walk(size_t *count) { return BitMapsInTableOrder(count); }
  static void Release(Node *n) { DecrementBitMapCount(n); }
  static void *Slots() { return GetBitMapTable(); }
};

struct FuzzyKind {
  using Node = FUZZY_VALUE_HN;
  static constexpr int index = 4;
  static int owner;  // stands for the deftemplate the values belong to
  struct Value {
    double x[2], y[2];
    char name[8] = "cell";
    struct fuzzy_value fv;
    explicit Value(long v) : x{0.0, (double) v}, y{0.0, 1.0}
    {
      fv = {reinterpret_cast<struct deftemplate *>(&owner), name, 2, 2, x, y};
    }
  };
  static Node *Add(long v)
  {
    Value value(v);
    return AddFuzzyValue(&value.fv);
  }
  static Node *Find(long) { return NULL; }
  static size_t Bucket(long v)
  {
    Value value(v);
    return HashFuzzyValue(&value.fv, FUZZY_VALUE_HASH_SIZE);
  }
  static bool Holds(const Node *n, long v)
  {
    Value value(v);
    return FuzzyValuesShareable(&value.fv, n->contents) != FALSE;
  }
  static Node **Walk(size_t *count) { return FuzzyValuesInTableOrder(count); }
  static void Release(Node *n) { DecrementFuzzyValueCount(n); }
  static void *Slots() { return GetFuzzyValueTable(); }
};
int FuzzyKind::owner = 0;

// What the table should hold of the values this test made: each record,
// the holds the test keeps on it, the depth it was made at, and its place
// in creation order.
template <typename Kind>
class Model {
 public:
  using Node = typename Kind::Node;
  struct Entry {
    Node *node;
    long held;
    int depth;
    unsigned long made;
  };

  explicit Model(const char *form)
      : form_(form)
  {
    // Records from before are all held (the fixture collected the rest):
    // they stay, and come first within their buckets.
    size_t count;
    Node **walk = Kind::Walk(&count);
    prior_.assign(walk, walk + count);
  }

  // Interns value v, checking that a known value gives its record back and
  // a new one a new record that holds it with its fixed bucket.
  Node *Intern(long v)
  {
    Node *node = Kind::Add(v);
    auto it = entries_.find(v);
    if (it != entries_.end()) {
      EXPECT_EQ(node, it->second.node) << form_ << ": value " << v << " found again";
      return node;
    }
    EXPECT_TRUE(Kind::Holds(node, v)) << form_ << ": value " << v;
    EXPECT_EQ(node->bucket, Kind::Bucket(v)) << form_ << ": value " << v;
    entries_[v] = Entry{node, 0, CurrentEvaluationDepth, made_++};
    return node;
  }

  void Hold(long v)
  {
    Entry &e = entries_.at(v);
    e.node->count++;
    e.held++;
  }

  void Release(long v)
  {
    Entry &e = entries_.at(v);
    Kind::Release(e.node);
    e.held--;
  }

  // A collection at the current depth takes every unheld record made
  // deeper than it.
  void Collect()
  {
    RemoveEphemeralAtoms();
    for (auto it = entries_.begin(); it != entries_.end();) {
      if ((it->second.held == 0) && (it->second.depth > CurrentEvaluationDepth))
        it = entries_.erase(it);
      else
        ++it;
    }
  }

  std::vector<long> Values() const
  {
    std::vector<long> values;
    for (const auto &entry : entries_) values.push_back(entry.first);
    std::sort(values.begin(), values.end());
    return values;
  }

  long Held(long v) const { return entries_.at(v).held; }

  // The walk must be what a fixed-size table holds: the records from
  // before and this test's records, by bucket, oldest first within one.
  void CheckWalk(const char *step, long lowest, long highest) const
  {
    std::vector<const Entry *> ours;
    for (const auto &entry : entries_) ours.push_back(&entry.second);
    std::sort(ours.begin(), ours.end(), [](const Entry *a, const Entry *b) { return a->made < b->made; });
    std::vector<Node *> expected = prior_;
    for (const Entry *e : ours) expected.push_back(e->node);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Node *a, const Node *b) { return a->bucket < b->bucket; });
    size_t count;
    Node **walk = Kind::Walk(&count);
    ASSERT_EQ(count, expected.size()) << form_ << ", " << step;
    for (size_t i = 0; i < count; i++)
      ASSERT_EQ(walk[i], expected[i]) << form_ << ", " << step << ": position " << i;
    // Values that are not in the model are not in the table.
    for (long v = lowest; v < highest; v += 97) {
      if ((entries_.count(v) == 0) && (Kind::Find(v) != NULL))
        ADD_FAILURE() << form_ << ", " << step << ": value " << v << " outlived its collection";
    }
  }

 private:
  const char *form_;
  std::vector<Node *> prior_;
  std::unordered_map<long, Entry> entries_;
  unsigned long made_ = 0;
};

template <typename Kind>
void Exercise(const Form &form, long base, std::mt19937 &random)
{
  SCOPED_TRACE(std::string(form.what) + ", kind " + std::to_string(Kind::index));
  CurrentEvaluationDepth = -1;
  RemoveEphemeralAtoms();
  Model<Kind> model(form.what);
  const long many = form.many;
  auto chance = [&](int percent) { return (int) (random() % 100) < percent; };

  // Interned at depth 1 in random order, about half held, with repeats.
  CurrentEvaluationDepth = 1;
  std::vector<long> order;
  for (long i = 0; i < many; i++) order.push_back(base + i);
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i = 0; i < order.size(); i++) {
    model.Intern(order[i]);
    if (chance(50)) model.Hold(order[i]);
    if (chance(25)) model.Intern(order[random() % (i + 1)]);
  }
  ASSERT_GT(AtomTableSlotCount(Kind::index), (size_t) many / 8) << "the table has grown";
  if (form.open)
    EXPECT_EQ(Kind::Slots(), nullptr) << form.what << ": a grown table keeps cells";
  else
    EXPECT_NE(Kind::Slots(), nullptr) << form.what << ": a grown table keeps chains";
  model.CheckWalk("interned", base, base + many);
  if (testing::Test::HasFatalFailure()) return;

  // Two thirds of the held records released in random order, then one
  // collection back at depth 0 takes every unheld record.
  std::vector<long> values = model.Values();
  std::shuffle(values.begin(), values.end(), random);
  for (long v : values) {
    if ((model.Held(v) > 0) && chance(67)) model.Release(v);
  }
  CurrentEvaluationDepth = 0;
  model.Collect();
  model.CheckWalk("released", base, base + many);
  if (testing::Test::HasFatalFailure()) return;
  for (long v : model.Values()) model.Intern(v);

  // New values at depth 2, then more at depth 3 until the table has grown
  // again while all of them wait, unheld; the table is rebuilt once more
  // in between. Collections then take depth 3's, then depth 2's.
  CurrentEvaluationDepth = 2;
  long next = base + many;
  for (long i = 0; i < many / 4; i++) model.Intern(next++);
  size_t slots = AtomTableSlotCount(Kind::index);
  CurrentEvaluationDepth = 3;
  while ((AtomTableSlotCount(Kind::index) == slots) && (next < base + 40 * many)) {
    model.Intern(next++);
    if (next % (many / 4) == 0) SetAtomHashMask(form.mask);
  }
  ASSERT_NE(AtomTableSlotCount(Kind::index), slots) << "grows while records wait";
  for (long i = 0; i < many / 8; i++) model.Intern(next++);
  model.CheckWalk("grown while records wait", base, next);
  if (testing::Test::HasFatalFailure()) return;
  CurrentEvaluationDepth = 2;
  model.Collect();
  model.CheckWalk("depth 3 collected", base, next);
  if (testing::Test::HasFatalFailure()) return;
  CurrentEvaluationDepth = 1;
  model.Collect();
  model.CheckWalk("depth 2 collected", base, next);
  if (testing::Test::HasFatalFailure()) return;

  // The rest released in random order; the table holds what it held
  // before.
  values = model.Values();
  std::shuffle(values.begin(), values.end(), random);
  for (long v : values) {
    while (model.Held(v) > 0) model.Release(v);
  }
  CurrentEvaluationDepth = 0;
  model.Collect();
  EXPECT_TRUE(model.Values().empty());
  model.CheckWalk("all released", base, next);
}

// Each form runs in a child process of its own, so that it starts from
// tables of their fixed sizes (tables never shrink); the child's failures
// are printed as usual and its exit status tells them.
TEST_F(SymbolCellsTest, GrownTablesHoldWhatAFixedSizeTableWould)
{
  for (const Form &form : Forms) {
    fflush(stdout);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
      const int partsBefore = result->total_part_count();
      SetOpenAtomTables(form.open);
      SetAtomHashMask(form.mask);
      const unsigned seed = 20261228u;
      SCOPED_TRACE("seed " + std::to_string(seed));
      std::mt19937 random(seed);
      Exercise<SymbolKind>(form, 1000, random);
      Exercise<FloatKind>(form, 1000, random);
      Exercise<IntegerKind>(form, 1000, random);
      Exercise<BitMapKind>(form, 1000, random);
      Exercise<FuzzyKind>(form, 1000, random);
      bool failed = false;
      for (int i = partsBefore; i < result->total_part_count(); i++)
        failed |= result->GetTestPartResult(i).failed();
      fflush(stdout);
      _exit(failed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0)) << form.what << ": see the failures above";
  }
}

// Values that compare equal but are distinct atoms stay apart however the
// grown table places them; a NaN is never found again, as in the fixed
// table.
TEST_F(SymbolCellsTest, DistinctValuesStayApartWhenTheyShareCells)
{
  for (const Form &form : Forms) {
    SetOpenAtomTables(form.open);
    SetAtomHashMask(form.mask);
    std::vector<FLOAT_HN *> held;
    for (int i = 0; i < 2 * FLOAT_HASH_SIZE; i++) {
      held.push_back(AddDouble(1e6 + i));
      IncrementFloatCount(held.back());
    }
    ASSERT_GT(AtomTableSlotCount(1), (size_t) FLOAT_HASH_SIZE) << form.what;
    FLOAT_HN *zero = AddDouble(0.0);
    FLOAT_HN *negativeZero = AddDouble(-0.0);
    EXPECT_NE(zero, negativeZero) << form.what;
    EXPECT_TRUE(signbit(negativeZero->contents)) << form.what;
    EXPECT_EQ(AddDouble(-0.0), negativeZero) << form.what;
    EXPECT_EQ(AddDouble(0.0), zero) << form.what;
    FLOAT_HN *nan = AddDouble(NAN);
    EXPECT_NE(AddDouble(NAN), nan) << form.what;
    for (FLOAT_HN *atom : held) DecrementFloatCount(atom);
    CurrentEvaluationDepth = -1;
    RemoveEphemeralAtoms();
    CurrentEvaluationDepth = 0;
  }
}

// A grown chain table as full as chains get (a record per slot) changes
// into cells that still leave values room to be looked for and added.
TEST_F(SymbolCellsTest, FullChainsChangeIntoCells)
{
  SetOpenAtomTables(FALSE);
  std::vector<INTEGER_HN *> held;
  size_t count = 0;
  VORLA_INT next = 700000000;
  while ((AtomTableSlotCount(2) == INTEGER_HASH_SIZE) || (count < AtomTableSlotCount(2))) {
    held.push_back(AddLong(next++));
    IncrementIntegerCount(held.back());
    IntegersInTableOrder(&count);
  }
  ASSERT_EQ(count, AtomTableSlotCount(2)) << "one record per slot";
  SetOpenAtomTables(TRUE);
  EXPECT_EQ(GetIntegerTable(), nullptr);
  EXPECT_EQ(FindLong(next), nullptr);
  INTEGER_HN *added = AddLong(next);
  EXPECT_EQ(FindLong(next), added);
  for (INTEGER_HN *atom : held) EXPECT_EQ(FindLong(atom->contents), atom);
  for (INTEGER_HN *atom : held) DecrementIntegerCount(atom);
}

}  // namespace
