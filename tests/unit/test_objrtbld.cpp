// The shared object pattern network seen from inside: which patterns share
// pattern nodes and alpha nodes, what is pruned, how a level orders its
// nodes, and what is left when rules go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_router.h"
#include "classcom.h"
#include "classfun.h"
#include "commline.h"
#include "objrtbld.h"
#include "objrtgen.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

void StartObjectNetworkTests()
{
  InitializeVORLA();
  capture::Install("shown", 30, {"stdout", "wvorla", "werror", "wwarning", "wdialog", "wdisplay", "wtrace"});
}

// Each test starts from a cleared environment holding two reactive classes. B inherits from A, so
// a pattern on A also covers instances of B; several tests rest on this. TearDown clears again, so
// rules left by one test cannot share nodes with the next.
class ObjectNetwork : public capture::CleanTest {
 protected:
  void SetUp() override
  {
    capture::StartOnce({StartObjectNetworkTests});
    capture::CleanTest::SetUp();
    RouteCommand("(clear)", FALSE);
    Run("(defclass A (is-a USER) (role concrete) (pattern-match reactive) (slot x) (slot y) "
        "(multislot m))");
    Run("(defclass B (is-a A) (role concrete))");
    capture::Text.clear();
  }
  void TearDown() override
  {
    RouteCommand("(clear)", FALSE);
    capture::CleanTest::TearDown();
  }

  static void Run(const std::string &command)
  {
    ResetEvaluation();
    RouteCommand(command.c_str(), TRUE);
  }

  // Follows the terminal chain from its global head, so the vector keeps list order. Comparing two
  // such vectors compares pointers: equal means the very same alpha nodes in the same order, not
  // merely similar ones.
  static std::vector<OBJECT_ALPHA_NODE *> Alphas()
  {
    std::vector<OBJECT_ALPHA_NODE *> all;
    for (OBJECT_ALPHA_NODE *a = ObjectAlphaNodeList; a != NULL; a = a->nxtTerminal) all.push_back(a);
    return all;
  }

  // Walks depth first: a node, then everything below it, then its right neighbour. In a network
  // without siblings the index in the result is therefore the depth of the node.
  static void Collect(OBJECT_PATTERN_NODE *level, std::vector<OBJECT_PATTERN_NODE *> *out)
  {
    for (OBJECT_PATTERN_NODE *n = level; n != NULL; n = n->rightNode) {
      out->push_back(n);
      Collect(n->nextLevel, out);
    }
  }
  static std::vector<OBJECT_PATTERN_NODE *> Nodes()
  {
    std::vector<OBJECT_PATTERN_NODE *> all;
    Collect(ObjectNetworkRoot, &all);
    return all;
  }
};

TEST_F(ObjectNetwork, RulesWithOnePatternShareItsNodesUntilTheLastGoes)
{
  Run("(defrule r1 (object (is-a A) (x 1) (y ?y)) =>)");
  std::vector<OBJECT_PATTERN_NODE *> nodes = Nodes();
  std::vector<OBJECT_ALPHA_NODE *> alphas = Alphas();
  // The is-a test lives in the class bitmap and ?y tests nothing: one node,
  // for x; y is still in the slot bitmap.
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(alphas.size(), 1u);
  EXPECT_EQ(nodes[0]->slotNameID, FindSlotNameID(AddSymbol("x")));
  ASSERT_NE(alphas[0]->slotbmp, nullptr);
  EXPECT_TRUE(BitmapTest(ValueToBitMap(alphas[0]->slotbmp), (unsigned) FindSlotNameID(AddSymbol("y"))));
  // B is in the bitmap although the rule names A alone, because the class set takes in subclasses.
  EXPECT_TRUE(BitmapTest(ValueToBitMap(alphas[0]->classbmp), LookupDefclassInScope("B")->id));

  // Only the variable name differs from r1. Equal pointers before and after show that nothing was
  // rebuilt.
  Run("(defrule r2 (object (is-a A) (x 1) (y ?z)) =>)");
  EXPECT_EQ(Nodes(), nodes);
  EXPECT_EQ(Alphas(), alphas);
  // r1 created these nodes, but r2 still uses them, so removing the creator must leave them in
  // place.
  Run("(undefrule r1)");
  EXPECT_EQ(Nodes(), nodes);
  EXPECT_EQ(Alphas(), alphas);
  Run("(undefrule r2)");
  EXPECT_EQ(ObjectNetworkRoot, nullptr);
  EXPECT_EQ(ObjectAlphaNodeList, nullptr);
}

TEST_F(ObjectNetwork, OtherClassesShareThePatternNodesButNotTheAlphaNode)
{
  Run("(defrule r1 (object (is-a A) (x 1)) =>)");
  Run("(defrule r2 (object (is-a B) (x 1)) =>)");
  std::vector<OBJECT_ALPHA_NODE *> alphas = Alphas();
  ASSERT_EQ(alphas.size(), 2u);
  EXPECT_EQ(alphas[0]->patternNode, alphas[1]->patternNode);
  // The pattern on A covers A and B, the one on B leaves A out, so the class sets differ while the
  // test on x is the same.
  EXPECT_NE(alphas[0]->classbmp, alphas[1]->classbmp);
  EXPECT_EQ(Nodes().size(), 1u);
  Run("(undefrule r2)");
  ASSERT_EQ(Alphas().size(), 1u);
  // The survivor belongs to r1 and stood second in the list, so the later rule's alpha node had
  // been put in front.
  EXPECT_EQ(Alphas()[0], alphas[1]);
}

TEST_F(ObjectNetwork, APatternWithoutRestrictionsIsOneIsaNode)
{
  Run("(defrule r (object) =>)");
  std::vector<OBJECT_PATTERN_NODE *> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->slotNameID, 0);
  // With neither class nor slot restriction there is nothing to evaluate, hence no test expression
  // and, below, no slot bitmap.
  EXPECT_EQ(nodes[0]->networkTest, nullptr);
  ASSERT_EQ(Alphas().size(), 1u);
  EXPECT_EQ(Alphas()[0]->slotbmp, nullptr);
}

TEST_F(ObjectNetwork, PositiveConstantTestsComeLastInTheirGroup)
{
  // Positive constants are added first and third, mixed with the others, so plain insertion order
  // would give 2, 0, 2, 1 and fail the checks.
  Run("(defrule c1 (object (is-a A) (x 1)) =>)");
  Run("(defrule p1 (object (is-a A) (x ?v&:(numberp ?v))) =>)");
  Run("(defrule c2 (object (is-a A) (x 2)) =>)");
  Run("(defrule n1 (object (is-a A) (x ~3)) =>)");
  std::vector<int> kinds;
  // The four tests are on the same slot of the top level, so following rightNode alone reaches
  // them.
  for (OBJECT_PATTERN_NODE *n = ObjectNetworkRoot; n != NULL; n = n->rightNode) {
    const unsigned char *b = (n->networkTest->type == OBJ_PN_CONSTANT)
                                 ? (const unsigned char *) ValueToBitMap(n->networkTest->value)
                                 : NULL;
    // Gives 0 for a test that is no constant comparison, 1 for a negated constant and 2 for a
    // positive one, which has the top bit of its first byte set.
    kinds.push_back((b == NULL) ? 0 : ((b[0] & 0x80) ? 2 : 1));
  }
  // Other tests first (the negated constant, the predicate), then the two
  // positive constants.
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[2], 2);
  EXPECT_EQ(kinds[3], 2);
  EXPECT_NE(kinds[0], 2);
  EXPECT_NE(kinds[1], 2);
}

TEST_F(ObjectNetwork, MultifieldSlotElementsMakeOneLevelEach)
{
  Run("(defrule r (object (is-a A) (m $?a 2 $?b)) =>)");
  std::vector<OBJECT_PATTERN_NODE *> nodes = Nodes();
  // $?a, the constant, and $?b taking the rest of the slot.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_TRUE(nodes[0]->multifieldNode);
  EXPECT_FALSE(nodes[0]->endSlot);
  // One field must stay free behind $?a for the constant 2 to match.
  EXPECT_EQ(nodes[0]->leaveFields, 1u);
  EXPECT_FALSE(nodes[1]->multifieldNode);
  EXPECT_EQ(nodes[1]->whichField, 2u);
  EXPECT_TRUE(nodes[2]->multifieldNode);
  EXPECT_TRUE(nodes[2]->endSlot);
  // The alpha node hangs on the deepest node, the one that finishes the pattern.
  EXPECT_EQ(nodes[2]->alphaNode, ObjectAlphaNodeList);
}

}  // namespace
