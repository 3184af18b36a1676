// Fuzzy modifiers: the expansion of a set into short segments, the built-in
// hedges on small sets, the list of modifiers after start-up and its
// lookup, and a user modifier implemented by a language function, with its
// values clamped and its failure reported.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <utility>
#include <vector>

#include "argacces.h"
#include "capture_router.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "fuzzymod.h"
#include "fuzzyval.h"
#include "sysdep.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Writes the arrays directly instead of going through StoreTermPoint, so plateaus and repeated
// points reach the modifier exactly as given. The capacity equals the number of points, and the
// caller releases the set with rtnFuzzyValue.
struct fuzzy_value *Make(const Points &points)
{
  struct fuzzy_value *fv = NewFuzzyValue(NULL, (int) points.size());
  for (auto [x, y] : points) {
    fv->x[fv->n] = x;
    fv->y[fv->n] = y;
    fv->n++;
  }
  return fv;
}

void ExpectPoints(const struct fuzzy_value *fv, const Points &expected, const char *what)
{
  // A wrong count returns from this helper before the loop can index past the end of expected; the
  // calling test itself goes on.
  ASSERT_EQ(fv->n, (int) expected.size()) << what;
  for (int i = 0; i < fv->n; i++) {
    EXPECT_NEAR(fv->x[i], expected[i].first, 1e-12) << what << " x of point " << i;
    EXPECT_NEAR(fv->y[i], expected[i].second, 1e-12) << what << " y of point " << i;
  }
}

// Doubles its argument: results above 1 must be clamped.
double Doubled(void) { return 2.0 * RtnDouble(1); }

// Reports an error for memberships above one half.
double FailsHigh(void)
{
  double y = RtnDouble(1);
  // Only the error flag signals the failure, as the value is still returned.
  if (y > 0.5) SetEvaluationError(TRUE);
  return y;
}

class FuzzyModifiers : public capture::CleanTest {
 protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeVORLA});
    capture::Install("fuzzymod-capture", 100, {WERROR});
    // Both functions must be registered before the user-modifier tests look them up with
    // FindFunction.
    DefineFunction2("test-doubled", 'd', PTIF Doubled, "Doubled", "11n");
    DefineFunction2("test-fails-high", 'd', PTIF FailsHigh, "FailsHigh", "11n");
  }
};

TEST_F(FuzzyModifiers, ExpansionCutsSegmentsIntoTenthsOfMembership)
{
  // The point count is the number of pieces plus one. In the last case the rise of 1 gives ten
  // pieces and the fall of 0.2 gives two, so 13 points. The case one ulp above 0.3 checks that
  // rounding does not add a fourth piece.
  struct {
    const char *what;
    Points set;
    int points;
  } cases[] = {
      {"a full rise gives ten pieces", {{0, 0}, {10, 1}}, 11},
      {"a rise one ulp above 0.3 gives three pieces", {{0, 0}, {3, 0.30000000000000004}}, 4},
      {"a rise of 0.05 is not cut", {{0, 0.5}, {1, 0.55}}, 2},
      {"a vertical step is not cut", {{5, 0}, {5, 1}}, 2},
      {"each segment on its own", {{0, 0}, {5, 1}, {10, 0.8}}, 13},
  };
  for (auto &c : cases) {
    struct fuzzy_value *fv = Make(c.set);
    expandFuzzySet(fv);
    EXPECT_EQ(fv->n, c.points) << c.what;
    EXPECT_EQ(fv->maxn, fv->n) << c.what << ": compacted";
    EXPECT_EQ(fv->x[0], c.set.front().first) << c.what;
    EXPECT_EQ(fv->x[fv->n - 1], c.set.back().first) << c.what;
    for (int i = 1; i < fv->n; i++) {
      EXPECT_LE(fv->x[i - 1], fv->x[i]) << c.what;
      // Vertical steps stay whole whatever their height, so the limit of a tenth holds only
      // between different x values.
      if (fv->x[i] != fv->x[i - 1]) {
        EXPECT_LE(fabs(fv->y[i] - fv->y[i - 1]), 0.1 + 1e-12) << c.what;
      }
    }
    rtnFuzzyValue(fv);
  }
}

TEST_F(FuzzyModifiers, BuiltInHedges)
{
  Points line = {{0, 0}, {10, 1}}, triangle = {{0, 0}, {5, 1}, {10, 0}};
  Points squared, cubed;
  // These hedges expand the set before changing it. The line from (0, 0) to (10, 1) becomes eleven
  // points at x = 0 to 10, and each membership is then squared or cubed, so x = 5 gives 0.25 for
  // very.
  for (int i = 0; i <= 10; i++) {
    squared.emplace_back(i, (i / 10.0) * (i / 10.0));
    cubed.emplace_back(i, pow(i / 10.0, 3.0));
  }
  // Sets with a full rise show whether a hedge expands: not, norm, above and below keep their
  // point count. The intensify and somewhat cases rise by only 0.05, so no points are added and
  // the formula shows alone: 0.3 gives 2 * 0.09 = 0.18, and 0.8 gives 1 - 2 * 0.04 = 0.92. The
  // all-zero set under norm has no peak to divide by and must come back unchanged.
  struct {
    const char *modifier;
    Points set;
    Points expected;
  } cases[] = {
      {"not", line, {{0, 1}, {10, 0}}},
      {"very", line, squared},
      {"extremely", line, cubed},
      {"norm", {{0, 0}, {5, 0.5}, {10, 0.25}}, {{0, 0}, {5, 1}, {10, 0.5}}},
      {"norm", {{0, 0}, {5, 1}, {10, 0}}, {{0, 0}, {5, 1}, {10, 0}}},
      {"norm", {{0, 0}, {10, 0}}, {{0, 0}, {10, 0}}},
      {"above", triangle, {{0, 0}, {5, 0}, {10, 1}}},
      {"below", triangle, {{0, 1}, {5, 0}, {10, 0}}},
      {"above", {{0, 0.2}, {4, 0.6}, {6, 0.6}, {10, 0}}, {{0, 0}, {4, 0}, {6, 0}, {10, 1}}},
      {"intensify", {{0, 0.25}, {1, 0.3}}, {{0, 0.125}, {1, 0.18}}},
      {"intensify", {{0, 0.75}, {1, 0.8}}, {{0, 0.875}, {1, 0.92}}},
      {"somewhat", {{0, 0.25}, {1, 0.3}}, {{0, 0.5}, {1, sqrt(0.3)}}},
  };
  for (auto &c : cases) {
    struct fuzzy_value *fv = Make(c.set);
    struct fuzzyModifier *modifier = FindModifier(c.modifier);
    ASSERT_NE(modifier, nullptr) << c.modifier;
    // The modifier changes fv in place, which is why each case builds a fresh set.
    EXPECT_TRUE(executeModifyFunction(fv, modifier));
    ExpectPoints(fv, c.expected, c.modifier);
    rtnFuzzyValue(fv);
  }
}

TEST_F(FuzzyModifiers, SlightlyKeepsTheSetsNameAndStaysInRange)
{
  struct fuzzy_value *fv = Make({{0, 0}, {5, 1}, {10, 0}});
  SetFuzzyValueName(fv, "warm");
  // The result is put together from other hedges, yet the name has to survive on the set passed
  // in.
  ASSERT_TRUE(executeModifyFunction(fv, FindModifier("slightly")));
  EXPECT_STREQ(fv->name, "warm");
  double top = 0.0;
  for (int i = 0; i < fv->n; i++) {
    EXPECT_GE(fv->y[i], 0.0);
    EXPECT_LE(fv->y[i], 1.0);
    top = fmax(top, fv->y[i]);
  }
  EXPECT_EQ(top, 1.0) << "norm brings the peak of plus AND not very up to 1";
  EXPECT_EQ(fv->y[0], 0.0);
  rtnFuzzyValue(fv);
}

TEST_F(FuzzyModifiers, ListIsSortedAndLookupIgnoresCase)
{
  std::string names;
  for (struct fuzzyModifier *m = FuzzyModifierList; m != NULL; m = m->next) {
    // Counts only modifiers that have a C function, so one implemented by a language function
    // would not alter the expected list.
    if (m->cFunction != NULL) names += std::string(m->name) + " ";
  }
  EXPECT_EQ(names, "above below extremely intensify more-or-less norm not plus slightly somewhat very ");
  // Compares pointers: both spellings must find the same list entry, not an equal copy.
  EXPECT_EQ(FindModifier("VERY"), FindModifier("very"));
  EXPECT_EQ(FindModifier("Very"), FindModifier("very"));
  EXPECT_EQ(FindModifier("veryy"), nullptr);
  RemoveFuzzyModifier("very");
  EXPECT_NE(FindModifier("very"), nullptr) << "built-ins are never removed";
}

TEST_F(FuzzyModifiers, UserModifierNamesAreStoredInLowerCase)
{
  ASSERT_TRUE(AddFuzzyModifier("Twice", NULL, FindFunction("test-doubled"), NULL));
  // Names are compared without regard to case, so this is a duplicate of the entry just added and
  // is refused.
  EXPECT_FALSE(AddFuzzyModifier("TWICE", NULL, FindFunction("test-doubled"), NULL));
  struct fuzzyModifier *m = FindModifier("twice");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "twice");
  struct fuzzy_value *fv = Make({{0, 0}, {10, 1}});
  ASSERT_TRUE(executeModifyFunction(fv, m));
  // User modifiers work on the expanded set as well, so the function is called on points a tenth
  // apart: index 3 holds 0.3 and becomes 0.6, while index 6 would become 1.2.
  EXPECT_EQ(fv->n, 11);
  EXPECT_NEAR(fv->y[3], 0.6, 1e-12);
  EXPECT_EQ(fv->y[6], 1.0) << "values above 1 are clamped";
  rtnFuzzyValue(fv);
  // The modifier list outlives the test, so the entry is taken out again; otherwise adding the
  // name a second time in this process would be refused.
  RemoveFuzzyModifier("TWICE");
  EXPECT_EQ(FindModifier("twice"), nullptr);
}

TEST_F(FuzzyModifiers, AFailingUserModifierReportsFailure)
{
  ASSERT_TRUE(AddFuzzyModifier("fragile", NULL, FindFunction("test-fails-high"), NULL));
  // The rise passes 0.5, so early points succeed and a later one, 0.6 at the latest, sets the
  // error; one failing point is enough to make the whole call return FALSE.
  struct fuzzy_value *fv = Make({{0, 0}, {10, 1}});
  EXPECT_FALSE(executeModifyFunction(fv, FindModifier("fragile")));
  // The set still belongs to the test after a failed call and is released here.
  rtnFuzzyValue(fv);
  RemoveFuzzyModifier("fragile");
}

}  // namespace
