// The packed argument records of the fact network tests, byte for byte: a
// binary image stores them as they are, so each layout is a format. Also
// the refusal of a value that a packed field cannot hold.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "capture_router.h"
#include "expressn.h"
#include "factgen.h"
#include "factrete.h"
#include "reorder.h"
#include "router.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// Builds pattern nodes by hand, passes them to the test generators and compares the type and
// argument bytes of the expressions that come back. Node makes a node, the test sets the fields
// that describe its position, and Layout reads the bytes and releases the expression. The nodes
// stay with the test, which returns them at its end. Captured text and the overflow flag are
// global, so SetUp resets both before each test.
class FactGenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    InitializeVORLA();
    capture::Install("capture", 100, {WERROR});
  }
  void SetUp() override
  {
    capture::Clear();
    FactNetworkOverflow = FALSE;
  }

  // Every node gets the symbol red as its value, variables included. Position fields not set by
  // the caller stay as GetLHSParseNode left them.
  static struct lhsParseNode *Node(int type, int slotNumber)
  {
    struct lhsParseNode *n = GetLHSParseNode();
    n->type = (short) type;
    n->slotNumber = slotNumber;
    n->value = AddSymbol("red");
    return n;
  }

  // The test's type and the bytes of its argument record.
  static std::pair<int, std::vector<int>> Layout(struct expr *test)
  {
    BITMAP_HN *bits = (BITMAP_HN *) test->value;
    std::vector<int> bytes;
    // The cast through unsigned char keeps bytes of 0x80 and above from turning negative where
    // char is signed.
    for (unsigned i = 0; i < bits->size; i++) bytes.push_back((unsigned char) bits->contents[i]);
    int type = test->type;
    // Type and bytes are copied out first, because the expression is gone after this. A caller
    // must not use or return it again.
    ReturnExpression(test);
    return {type, bytes};
  }
};

using Bytes = std::vector<int>;

TEST_F(FactGenTest, ConstantTestsOfWholeSlotsAndFieldsFixedFromOneEnd)
{
  struct lhsParseNode *slot = Node(SYMBOL, 2);
  EXPECT_EQ(Layout(FactGenPNConstant(slot)), std::make_pair(FACT_PN_CONSTANT1, Bytes{0x03, 0x00}));
  // The same node with only this flag changed: the test type stays and the first byte goes from
  // 0x03 to 0x02.
  slot->negated = TRUE;
  EXPECT_EQ(Layout(FactGenPNConstant(slot)), std::make_pair(FACT_PN_CONSTANT1, Bytes{0x02, 0x00}));

  // (list ? ? red $?): two single fields before it.
  struct lhsParseNode *fromStart = Node(SYMBOL, 1);
  fromStart->withinMultifieldSlot = TRUE;
  // No multifield comes before red, so the count of single fields before it fixes its place,
  // whatever the length of the slot.
  fromStart->singlefieldsBefore = 2;
  fromStart->multifieldsAfter = 1;
  EXPECT_EQ(Layout(FactGenPNConstant(fromStart)),
            std::make_pair(FACT_PN_CONSTANT2, Bytes{0x0B, 0x00, 0x00}));

  // (list $? red ?): counted from the end.
  struct lhsParseNode *fromEnd = Node(SYMBOL, 3);
  fromEnd->withinMultifieldSlot = TRUE;
  fromEnd->multifieldsBefore = 1;
  fromEnd->singlefieldsAfter = 1;
  EXPECT_EQ(Layout(FactGenPNConstant(fromEnd)),
            std::make_pair(FACT_PN_CONSTANT2, Bytes{0x05, 0x00, 0x02}));

  // (list $? red $?): an eq call over a general fetch.
  struct lhsParseNode *between = Node(SYMBOL, 1);
  // With a multifield on both sides neither end fixes the place of red, so no constant test can be
  // used and a function call is generated instead.
  between->withinMultifieldSlot = TRUE;
  between->index = 2;
  between->multifieldsBefore = 1;
  between->multifieldsAfter = 1;
  struct expr *call = FactGenPNConstant(between);
  ASSERT_EQ(call->type, FUNCTION_CALL);
  EXPECT_EQ(call->value, (void *) PTR_EQ);
  // Layout releases what it is given, while the argument list still belongs to the call returned
  // below. Without the copy it would be released twice.
  EXPECT_EQ(Layout(CopyExpression(call->argList)),
            std::make_pair(FACT_PN_VAR1, Bytes{0x04, 0x00, 0x00}));
  ReturnExpression(call);
  for (auto n : {slot, fromStart, fromEnd, between}) ReturnLHSParseNodes(n);
}

TEST_F(FactGenTest, FetchesInThePatternAndJoinNetworks)
{
  struct lhsParseNode *address = Node(SINGLEFIELD_VARIABLE, 0);
  address->pattern = 2;
  EXPECT_EQ(Layout(FactGenGetvar(address)),
            std::make_pair(FACT_JN_VAR1, Bytes{0x05, 0x00, 0x00, 0x00}));

  struct lhsParseNode *whole = Node(SINGLEFIELD_VARIABLE, 4);
  whole->pattern = 3;
  // One node goes through both generators: FactGenGetvar answers a record of two bytes and
  // FactGenGetfield one of a single byte, under different types.
  EXPECT_EQ(Layout(FactGenGetvar(whole)), std::make_pair(FACT_JN_VAR2, Bytes{0x02, 0x03}));
  EXPECT_EQ(Layout(FactGenGetfield(whole)), std::make_pair(FACT_PN_VAR2, Bytes{0x03}));

  struct lhsParseNode *last = Node(SINGLEFIELD_VARIABLE, 1);
  last->withinMultifieldSlot = TRUE;
  last->multifieldsBefore = 1;
  last->singlefieldsAfter = 2;
  EXPECT_EQ(Layout(FactGenGetfield(last)),
            std::make_pair(FACT_PN_VAR3, Bytes{0x02, 0x04, 0x00}));

  // The variable is itself a multifield, with one single field on each side, so it covers what
  // lies between the first and last fields.
  struct lhsParseNode *rest = Node(MULTIFIELD_VARIABLE, 2);
  rest->withinMultifieldSlot = TRUE;
  rest->singlefieldsBefore = 1;
  rest->singlefieldsAfter = 1;
  rest->pattern = 1;
  EXPECT_EQ(Layout(FactGenGetvar(rest)),
            std::make_pair(FACT_JN_VAR3, Bytes{0x07, 0x02, 0x00, 0x01}));
  for (auto n : {address, whole, last, rest}) ReturnLHSParseNodes(n);
}

TEST_F(FactGenTest, ComparisonsAndLengthTests)
{
  struct lhsParseNode *self = Node(SINGLEFIELD_VARIABLE, 2);
  struct lhsParseNode *other = Node(SINGLEFIELD_VARIABLE, 3);
  other->pattern = 1;
  other->index = 0;
  // Both nodes stand for whole slots here, which gives the CMP1 type; the fields inside multifield
  // slots further down give CMP2.
  EXPECT_EQ(Layout(FactJNVariableComparison(self, other)),
            std::make_pair(FACT_JN_CMP1, Bytes{0x05, 0x00, 0x01, 0x02}));
  EXPECT_EQ(Layout(FactPNVariableComparison(self, other)),
            std::make_pair(FACT_PN_CMP1, Bytes{0x05, 0x04}));
  // Negation changes the first byte from 0x05 to 0x06 and leaves the test type and the second byte
  // alone.
  self->negated = TRUE;
  EXPECT_EQ(Layout(FactPNVariableComparison(self, other)),
            std::make_pair(FACT_PN_CMP1, Bytes{0x06, 0x04}));

  // Fields of multifield slots, each fixed from one end.
  struct lhsParseNode *first = Node(SINGLEFIELD_VARIABLE, 1);
  // This field is counted from the start of its slot and the second from the end, so one record
  // has to carry both directions.
  first->withinMultifieldSlot = TRUE;
  first->singlefieldsBefore = 1;
  struct lhsParseNode *second = Node(SINGLEFIELD_VARIABLE, 2);
  second->withinMultifieldSlot = TRUE;
  second->pattern = 2;
  second->index = 4;
  second->multifieldsBefore = 1;
  second->singlefieldsAfter = 3;
  EXPECT_EQ(Layout(FactJNVariableComparison(first, second)),
            std::make_pair(FACT_JN_CMP2, Bytes{0x01, 0x02, 0x01, 0x01, 0x01, 0x03}));

  struct lhsParseNode *lengthNode = Node(SINGLEFIELD_VARIABLE, 3);
  lengthNode->singlefieldsAfter = 1;
  EXPECT_EQ(Layout(FactGenCheckLength(lengthNode)),
            std::make_pair(FACT_SLOT_LENGTH, Bytes{0x02, 0x01, 0x02}));
  lengthNode->type = MULTIFIELD_VARIABLE;
  lengthNode->singlefieldsAfter = 0;
  // A multifield variable with no single fields required around it accepts any length, so there is
  // no test to make. The result is compared directly because Layout would read through the null
  // pointer.
  EXPECT_EQ(FactGenCheckLength(lengthNode), nullptr);
  EXPECT_EQ(Layout(FactGenCheckZeroLength(2)),
            std::make_pair(FACT_SLOT_LENGTH, Bytes{0x00, 0x01, 0x01}));
  for (auto n : {self, other, first, second, lengthNode}) ReturnLHSParseNodes(n);
  // SetUp cleared the flag, so this shows that none of the values above was refused.
  EXPECT_FALSE(FactNetworkOverflow);
}

TEST_F(FactGenTest, AValueTooWideForItsFieldIsRefused)
{
  struct lhsParseNode *slot = Node(SYMBOL, 300);
  // The refusal shows in the flag and the error text, not in the returned expression, which is
  // only released here.
  ReturnExpression(FactGenPNConstant(slot));
  EXPECT_TRUE(FactNetworkOverflow);
  EXPECT_NE(capture::ByName[WERROR].find("exceeds the limit of 255"), std::string::npos);
  ReturnLHSParseNodes(slot);
}

TEST_F(FactGenTest, EqualTestsShareOneBitmapAtom)
{
  struct lhsParseNode *slot = Node(SYMBOL, 2);
  struct expr *a = FactGenPNConstant(slot);
  struct expr *b = FactGenPNConstant(slot);
  // Compares pointers: two separate calls with equal arguments must end at the same atom, not
  // merely at equal bytes.
  EXPECT_EQ(a->value, b->value);
  EXPECT_TRUE(IdenticalExpression(a, b));
  // The atom is shared but the expressions are not, so each one is returned.
  ReturnExpression(a);
  ReturnExpression(b);
  ReturnLHSParseNodes(slot);
}

}  // namespace
