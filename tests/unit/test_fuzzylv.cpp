// Linguistic variables: the standard-shape tables, the S, Z and PI sets
// built from them (crisp steps included), and the point store shared by
// point-list terms and run-time sets.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "capture_router.h"
#include "fuzzylv.h"
#include "fuzzyval.h"
#include "memory.h"
#include "symbol.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Copies only the first n entries; maxn is the capacity and may be larger, as in the growth test.
Points PointsOf(const struct fuzzy_value *fv)
{
  Points points;
  for (int i = 0; i < fv->n; i++) points.emplace_back(fv->x[i], fv->y[i]);
  return points;
}

class LinguisticVariables : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() { capture::StartOnce({InitializeMemory, InitializeAtomTables, Init_S_Z_PI_yvalues}); }
};

TEST_F(LinguisticVariables, ShapeTablesHoldTheSampledSFunction)
{
  // With t = i/8 the curve is 2t^2 up to the middle and 1 - 2(1 - t)^2 after it: i = 3 gives 2 *
  // 9/64 = 0.28125, i = 5 gives 0.71875. These are exact binary fractions, so the comparison needs
  // no tolerance.
  const double s[9] = {0, 0.03125, 0.125, 0.28125, 0.5, 0.71875, 0.875, 0.96875, 1};
  // Takes every second S value up to the peak and mirrors them: pi[1] is s[2], pi[3] is s[6].
  const double pi[9] = {0, 0.125, 0.5, 0.875, 1, 0.875, 0.5, 0.125, 0};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(S_array[i], s[i]) << i;
    EXPECT_EQ(Z_array[i], s[8 - i]) << i;
    EXPECT_EQ(PI_array[i], pi[i]) << i;
  }
}

TEST_F(LinguisticVariables, StandardSets)
{
  struct {
    const char *what;
    // S and Z run from alpha to gamma in eight equal steps. PI is centred on gamma with half-width
    // beta, so 50 and 15 give 35 to 65 in steps of 3.75. A zero width leaves two points for S and
    // Z, three for PI.
    double alpha, beta, gamma;
    int kind;
    Points expected;
  } cases[] = {
      {"S", 10, 0, 30, S_FUNCTION,
       {{10, 0}, {12.5, 0.03125}, {15, 0.125}, {17.5, 0.28125}, {20, 0.5}, {22.5, 0.71875}, {25, 0.875},
        {27.5, 0.96875}, {30, 1}}},
      {"Z", 0, 0, 8, Z_FUNCTION,
       {{0, 1}, {1, 0.96875}, {2, 0.875}, {3, 0.71875}, {4, 0.5}, {5, 0.28125}, {6, 0.125}, {7, 0.03125}, {8, 0}}},
      {"PI", 0, 15, 50, PI_FUNCTION,
       {{35, 0}, {38.75, 0.125}, {42.5, 0.5}, {46.25, 0.875}, {50, 1}, {53.75, 0.875}, {57.5, 0.5},
        {61.25, 0.125}, {65, 0}}},
      {"crisp S", 5, 0, 5, S_FUNCTION, {{5, 0}, {5, 1}}},
      {"crisp Z", 5, 0, 5, Z_FUNCTION, {{5, 1}, {5, 0}}},
      {"spike", 0, 0, 5, PI_FUNCTION, {{5, 0}, {5, 1}, {5, 0}}},
  };
  for (auto &c : cases) {
    struct fuzzy_value *fv = Get_S_Z_or_PI_FuzzyValue(c.alpha, c.beta, c.gamma, c.kind);
    EXPECT_EQ(PointsOf(fv), c.expected) << c.what;
    EXPECT_EQ(fv->maxn, fv->n) << c.what;
    EXPECT_STREQ(fv->name, "???") << c.what;
    rtnFuzzyValue(fv);
  }
}

TEST_F(LinguisticVariables, PointStoreKeepsOnlyTheEndsOfRuns)
{
  struct {
    const char *what;
    // Points in the order they are stored, which matters: in the four-point case on x = 2, 0.5
    // takes the place of 0.1, so the run ends as 0.2, 0.9, 0.5.
    Points given;
    Points kept;
  } cases[] = {
      {"a repeated point and a plateau", {{0, 0}, {5, 1}, {5, 1}, {10, 1}}, {{0, 0}, {5, 1}, {10, 1}}},
      {"a leading run keeps its last point", {{0, 1}, {2, 1}, {4, 0}}, {{2, 1}, {4, 0}}},
      {"a long run keeps its ends", {{0, 0}, {1, 0.5}, {2, 0.5}, {3, 0.5}, {4, 0}}, {{0, 0}, {1, 0.5}, {3, 0.5}, {4, 0}}},
      {"a monotone vertical run keeps bottom and top", {{2, 0}, {2, 0.5}, {2, 1}}, {{2, 0}, {2, 1}}},
      {"a vertical spike stays", {{2, 0}, {2, 1}, {2, 0}}, {{2, 0}, {2, 1}, {2, 0}}},
      {"four points on one x", {{1, 0}, {2, 0.2}, {2, 0.9}, {2, 0.1}, {2, 0.5}}, {{1, 0}, {2, 0.2}, {2, 0.9}, {2, 0.5}}},
      {"four points on one x ending where the second was", {{10, 0.75}, {10, 1}, {10, 0.6}, {10, 1}, {30, 0}},
       {{10, 0.75}, {10, 1}, {30, 0}}},
      {"within the tolerance is a repeat", {{0, 0}, {0.000000001, 0.000000001}, {1, 1}}, {{0, 0}, {1, 1}}},
  };
  for (auto &c : cases) {
    // Room for one point only, so the cases that keep more also make the store grow.
    struct fuzzy_value *fv = NewFuzzyValue(NULL, 1);
    for (auto [x, y] : c.given) StoreTermPoint(fv, x, y);
    EXPECT_EQ(PointsOf(fv), c.kept) << c.what;
    rtnFuzzyValue(fv);
  }
}

TEST_F(LinguisticVariables, PointStoreGrowsByTenPoints)
{
  struct fuzzy_value *fv = NewFuzzyValue(NULL, 10);
  // Alternating 0 and 1 leaves no run to merge, so all 25 points stay and the capacity goes from
  // 10 to 20 to 30.
  for (int i = 0; i < 25; i++) StoreTermPoint(fv, i, i % 2);
  EXPECT_EQ(fv->n, 25);
  EXPECT_EQ(fv->maxn, 30);
  rtnFuzzyValue(fv);
}

}  // namespace
