// The packed records of the object pattern tests, byte for byte: images and
// generated C source keep them as they are, so each layout is a format.
// Also the refusal of values the packed fields cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "capture_router.h"
#include "expressn.h"
#include "factgen.h"
#include "objrtgen.h"
#include "reorder.h"
#include "router.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

using Bytes = std::vector<int>;

// The tests build parse nodes by hand and give them straight to the generators, so no class or
// rule has to exist. The fixture owns the nodes; a test releases the expressions made from them
// unless they hang on a node.
class ObjectTestLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    InitializeVORLA();
    capture::Install("capture", 100, {WERROR});
  }
  void SetUp() override
  {
    capture::Clear();
    // Both flags are global and stay set after a refusal, so they are lowered before each test.
    FactNetworkOverflow = FALSE;
    ObjectNetworkOverflow = FALSE;
  }
  void TearDown() override
  {
    for (auto n : nodes) ReturnLHSParseNodes(n);
    nodes.clear();
  }

  // A restriction element: slot id, pattern, and its place in the slot.
  struct lhsParseNode *Node(int type, int slot, int pattern = 1)
  {
    struct lhsParseNode *n = GetLHSParseNode();
    // The remaining fields get the defaults of a restriction that stands for a whole slot: first
    // position, and not inside a multifield slot unless InSlot says so.
    n->type = (short) type;
    n->slotNumber = slot;
    n->pattern = pattern;
    n->index = 1;
    n->value = AddSymbol("red");
    // Registering the node here lets tests create nodes inside a call expression and still have
    // them returned in TearDown.
    nodes.push_back(n);
    return n;
  }
  // Places a node among its neighbours: sb and mb count the single fields and multifields before
  // it, sa and ma those after it. The index counts from 1. It changes the node it is given and
  // returns it, so calls can be nested.
  struct lhsParseNode *InSlot(struct lhsParseNode *n, int sb, int mb, int sa, int ma, int index = 1)
  {
    n->withinMultifieldSlot = TRUE;
    n->singlefieldsBefore = sb;
    n->multifieldsBefore = mb;
    n->singlefieldsAfter = sa;
    n->multifieldsAfter = ma;
    n->index = index;
    return n;
  }

  // Turns the bitmap behind a test into its type and a list of bytes that can be compared and
  // printed. Pass release as false when the expression is still needed, either for its arguments
  // or because it hangs on a parse node.
  static std::pair<int, Bytes> Layout(struct expr *test, bool release = true)
  {
    BITMAP_HN *bits = (BITMAP_HN *) test->value;
    Bytes bytes;
    // Going through unsigned char keeps bytes from 0x80 upwards positive; as plain char they could
    // turn negative and never equal the expected values.
    for (unsigned i = 0; i < bits->size; i++) bytes.push_back((unsigned char) bits->contents[i]);
    // The type is copied out first because the expression may be gone after the next step.
    int type = test->type;
    if (release) ReturnExpression(test);
    return {type, bytes};
  }

  std::vector<struct lhsParseNode *> nodes;
};

// Slot id 300 needs both bytes of its word: a layout that kept only one
// byte, or put a flag in the wrong bit, shows here.
const int S = 300;

// Slot id 300 is 0x012C and appears as 0x2C, 0x01. A position counted from the start turns the
// second byte into 0x81. The stretch with one field before and two after shows both counts, as
// 0x81, 0x81, 0x02.
TEST_F(ObjectTestLayout, Fetches)
{
  struct {
    const char *what;
    int type, sb, mb, sa, ma, index;
    bool within, join;
    std::pair<int, Bytes> expected;
  } cases[] = {
      {"whole single slot, pattern side", SINGLEFIELD_VARIABLE, 0, 0, 0, 0, 1, false, false,
       {OBJ_GET_SLOT_PNVAR1, {0x2C, 0x01, 0x00, 0x00, 0x02}}},
      {"whole single slot, join side", SINGLEFIELD_VARIABLE, 0, 0, 0, 0, 1, false, true,
       {OBJ_GET_SLOT_JNVAR1, {0x2C, 0x01, 0x02, 0x00, 0x02}}},
      {"only multifield of its slot", MULTIFIELD_VARIABLE, 0, 0, 0, 0, 1, true, false,
       {OBJ_GET_SLOT_PNVAR1, {0x2C, 0x01, 0x00, 0x00, 0x02}}},
      {"field after one field", SINGLEFIELD_VARIABLE, 1, 0, 0, 1, 2, true, false,
       {OBJ_GET_SLOT_PNVAR2, {0x2C, 0x81, 0x01, 0x00, 0x00}}},
      {"field after one field, join", SINGLEFIELD_VARIABLE, 1, 0, 0, 1, 2, true, true,
       {OBJ_GET_SLOT_JNVAR2, {0x2C, 0x81, 0x01, 0x00, 0x02}}},
      {"field two from the end", SINGLEFIELD_VARIABLE, 0, 1, 2, 0, 2, true, false,
       {OBJ_GET_SLOT_PNVAR2, {0x2C, 0x01, 0x80, 0x02, 0x00}}},
      {"stretch between fixed fields", MULTIFIELD_VARIABLE, 1, 0, 2, 0, 2, true, false,
       {OBJ_GET_SLOT_PNVAR2, {0x2C, 0x81, 0x81, 0x02, 0x00}}},
      {"field between stretches", SINGLEFIELD_VARIABLE, 0, 1, 0, 1, 3, true, false,
       {OBJ_GET_SLOT_PNVAR1, {0x2C, 0x01, 0x00, 0x03, 0x00}}},
      {"field between stretches, join", SINGLEFIELD_VARIABLE, 0, 1, 0, 1, 3, true, true,
       {OBJ_GET_SLOT_JNVAR1, {0x2C, 0x01, 0x02, 0x03, 0x00}}},
  };
  for (auto &c : cases) {
    // The pattern number is 2 in each row, yet it shows up only in the join-side records; the
    // pattern-side ones must come out without it.
    struct lhsParseNode *n = Node(c.type, S, 2);
    // Rows with within set to false leave the position columns unused.
    if (c.within) InSlot(n, c.sb, c.mb, c.sa, c.ma, c.index);
    EXPECT_EQ(Layout(c.join ? GenGetJNObjectValue(n) : GenGetPNObjectValue(n)), c.expected) << c.what;
  }
  // The pattern itself: the instance address.
  EXPECT_EQ(Layout(GenGetJNObjectValue(Node(SINGLEFIELD_VARIABLE, -1, 3))),
            std::make_pair(OBJ_GET_SLOT_JNVAR1, Bytes{0x00, 0x00, 0x03, 0x00, 0x01}));
}

TEST_F(ObjectTestLayout, ConstantTests)
{
  EXPECT_EQ(Layout(GenObjectPNConstantCompare(Node(SYMBOL, S))),
            std::make_pair(OBJ_PN_CONSTANT, Bytes{0x80, 0x04}));
  // Negation changes both bytes: the top bit of the first goes, and the lowest bit of the second
  // comes in.
  struct lhsParseNode *negated = Node(SYMBOL, S);
  negated->negated = TRUE;
  EXPECT_EQ(Layout(GenObjectPNConstantCompare(negated)), std::make_pair(OBJ_PN_CONSTANT, Bytes{0x00, 0x05}));
  // Two single fields before the element give an offset of 2 from the start; the next case has
  // three after it and is counted from the end instead.
  EXPECT_EQ(Layout(GenObjectPNConstantCompare(InSlot(Node(SYMBOL, S), 2, 0, 0, 1, 3))),
            std::make_pair(OBJ_PN_CONSTANT, Bytes{0x82, 0x04}));
  EXPECT_EQ(Layout(GenObjectPNConstantCompare(InSlot(Node(SYMBOL, S), 0, 1, 3, 0, 2))),
            std::make_pair(OBJ_PN_CONSTANT, Bytes{0x83, 0x00}));

  // General forms: a fetch first, then the constant.
  struct expr *between = GenObjectPNConstantCompare(InSlot(Node(SYMBOL, S), 0, 1, 0, 1, 2));
  // With a multifield on either side the constant has no fixed offset from start or end. The tree
  // is kept here, since its arguments are checked next.
  EXPECT_EQ(Layout(between, false), std::make_pair(OBJ_PN_CONSTANT, Bytes{0x80, 0x02}));
  EXPECT_EQ(Layout(between->argList, false),
            std::make_pair(OBJ_GET_SLOT_PNVAR1, Bytes{0x2C, 0x01, 0x00, 0x02, 0x00}));
  EXPECT_EQ(between->argList->nextArg->type, SYMBOL);
  ReturnExpression(between);
  // Slot id 0 takes the general form too, although the element is a whole single value.
  struct expr *isa = GenObjectPNConstantCompare(Node(SYMBOL, 0));
  EXPECT_EQ(Layout(isa, false), std::make_pair(OBJ_PN_CONSTANT, Bytes{0x80, 0x02}));
  EXPECT_EQ(Layout(isa->argList, false),
            std::make_pair(OBJ_GET_SLOT_PNVAR1, Bytes{0x00, 0x00, 0x00, 0x00, 0x02}));
  ReturnExpression(isa);
}

TEST_F(ObjectTestLayout, ComparisonsOfTwoOccurrences)
{
  auto single = [&](int slot, int pattern) { return Node(SINGLEFIELD_VARIABLE, slot, pattern); };
  EXPECT_EQ(Layout(ObjectPNVariableComparison(single(S, 2), single(7, 2))),
            std::make_pair(OBJ_PN_CMP1, Bytes{0x2C, 0x81, 0x07, 0x00}));
  // Against the case above, the 0x80 moves from the second byte to the fourth when the first
  // occurrence is negated.
  struct lhsParseNode *negated = single(S, 2);
  negated->negated = TRUE;
  EXPECT_EQ(Layout(ObjectPNVariableComparison(negated, single(7, 2))),
            std::make_pair(OBJ_PN_CMP1, Bytes{0x2C, 0x01, 0x07, 0x80}));
  // The join form carries the same four bytes and then the two pattern numbers, 2 and 1.
  EXPECT_EQ(Layout(ObjectJNVariableComparison(single(S, 2), single(7, 1))),
            std::make_pair(OBJ_JN_CMP1, Bytes{0x2C, 0x81, 0x07, 0x00, 0x02, 0x01}));

  // One side in a multifield slot: that side takes the first places.
  EXPECT_EQ(Layout(ObjectPNVariableComparison(InSlot(single(S, 2), 1, 0, 0, 1, 2), single(7, 2))),
            std::make_pair(OBJ_PN_CMP2, Bytes{0x2C, 0x81, 0x07, 0x00, 0x81}));
  // The arguments are swapped but the record must not change: the side with a position inside its
  // slot is put first.
  EXPECT_EQ(Layout(ObjectPNVariableComparison(single(7, 2), InSlot(single(S, 2), 1, 0, 0, 1, 2))),
            std::make_pair(OBJ_PN_CMP2, Bytes{0x2C, 0x81, 0x07, 0x00, 0x81}));
  EXPECT_EQ(Layout(ObjectJNVariableComparison(InSlot(single(S, 2), 1, 0, 0, 1, 2), single(7, 1))),
            std::make_pair(OBJ_JN_CMP2, Bytes{0x2C, 0x81, 0x07, 0x80, 0x02, 0x01, 0x01}));
  struct lhsParseNode *negatedIn = InSlot(single(S, 2), 1, 0, 0, 1, 2);
  negatedIn->negated = TRUE;
  EXPECT_EQ(Layout(ObjectJNVariableComparison(negatedIn, single(7, 1))),
            std::make_pair(OBJ_JN_CMP2, Bytes{0x2C, 0x01, 0x07, 0x80, 0x02, 0x01, 0x81}));

  // Both in multifield slots, one counted from the end.
  EXPECT_EQ(Layout(ObjectPNVariableComparison(InSlot(single(S, 2), 0, 1, 0, 0, 2),
                                              InSlot(single(7, 2), 2, 0, 0, 1, 3))),
            std::make_pair(OBJ_PN_CMP3, Bytes{0x2C, 0x81, 0x07, 0x00, 0x00, 0x82}));
  // The first element has a multifield before it and nothing after it, so it is the last field,
  // offset 0 from the end. The second has two fields before it and is counted from the start,
  // giving 0x82.
  EXPECT_EQ(Layout(ObjectJNVariableComparison(InSlot(single(S, 2), 0, 1, 0, 0, 2),
                                              InSlot(single(7, 1), 2, 0, 0, 1, 3))),
            std::make_pair(OBJ_JN_CMP3, Bytes{0x2C, 0x81, 0x07, 0x00, 0x02, 0x01, 0x00, 0x82}));

  // A stretch has no fixed position: eq over two fetches.
  struct expr *call =
      ObjectPNVariableComparison(InSlot(Node(MULTIFIELD_VARIABLE, S, 2), 0, 0, 0, 0), single(7, 2));
  // The type is asserted before the argument list is read, because the packed forms above have no
  // two fetches to look at.
  ASSERT_EQ(call->type, FUNCTION_CALL);
  EXPECT_EQ(call->value, (void *) PTR_EQ);
  EXPECT_EQ(call->argList->type, OBJ_GET_SLOT_PNVAR1);
  EXPECT_EQ(call->argList->nextArg->type, OBJ_GET_SLOT_PNVAR1);
  ReturnExpression(call);
}

TEST_F(ObjectTestLayout, LengthTests)
{
  // The element is itself one field and two follow, so the slot must hold exactly 3. As a
  // multifield, next, it may be empty and the slot needs at least 2. The 0x80 in the second byte
  // goes with the exact lengths.
  struct lhsParseNode *exact = InSlot(Node(SINGLEFIELD_WILDCARD, S), 0, 0, 2, 0);
  GenObjectLengthTest(exact);
  EXPECT_EQ(Layout(exact->networkTest, false), std::make_pair(OBJ_SLOT_LENGTH, Bytes{0x03, 0x80}));
  struct lhsParseNode *atLeast = InSlot(Node(MULTIFIELD_WILDCARD, S), 0, 0, 2, 0);
  GenObjectLengthTest(atLeast);
  EXPECT_EQ(Layout(atLeast->networkTest, false), std::make_pair(OBJ_SLOT_LENGTH, Bytes{0x02, 0x00}));
  // Two multifields and no single field accept a slot of any length, so no test is made.
  struct lhsParseNode *none = InSlot(Node(MULTIFIELD_WILDCARD, S), 0, 0, 0, 1);
  GenObjectLengthTest(none);
  EXPECT_EQ(none->networkTest, nullptr);
  struct lhsParseNode *empty = Node(SINGLEFIELD_WILDCARD, S);
  GenObjectZeroLengthTest(empty);
  EXPECT_EQ(Layout(empty->networkTest, false), std::make_pair(OBJ_SLOT_LENGTH, Bytes{0x00, 0x80}));
}

// An id shares its word with a flag bit and an offset shares its byte with one, which leaves 15
// and 7 bits: at most 32767 and 127. The values 40000 and 200 would fit the full word and byte but
// not these.
TEST_F(ObjectTestLayout, ValuesThatDoNotFitRefuseTheRule)
{
  struct {
    int slot, sb;
    const char *message;
  } cases[] = {
      {40000, 0, "The slot-name id of an object pattern exceeds the limit of 32767."},
      {S, 200, "The field offset of an object pattern exceeds the limit of 127."},
  };
  for (auto &c : cases) {
    capture::Clear();
    // Lowered again for each row, so that the second refusal has to raise the flag itself.
    FactNetworkOverflow = FALSE;
    struct lhsParseNode *n = InSlot(Node(SINGLEFIELD_VARIABLE, c.slot), c.sb, 0, 0, 1, c.sb + 1);
    // The expression is released unread; the refusal is seen in the flag and the message.
    ReturnExpression(GenGetPNObjectValue(n));
    EXPECT_TRUE(FactNetworkOverflow) << c.message;
    EXPECT_NE(capture::ByName[WERROR].find(c.message), std::string::npos) << capture::ByName[WERROR];
  }
}

}  // namespace
