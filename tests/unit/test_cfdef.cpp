// Possibility, necessity and similarity of two fuzzy sets: the measures
// behind the certainty factor of a crisp fact concluded by a fuzzy rule.
#include <gtest/gtest.h>

#include <stdio.h>

#include <random>
#include <utility>
#include <vector>

#include "capture_router.h"
#include "cfdef.h"
#include "fuzzyval.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

class CertaintyMeasures : public capture::CleanTest {
 protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("cfdef-capture", 100, {"out", WERROR});
  }
};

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

struct MeasureCase {
  const char *what;
  Points pattern, fact;
  double possibility, necessity, similarity;
};

// The pattern is a rising line over 0..10; the facts are a spike (where
// necessity equals possibility), a triangle whose complement meets it higher
// than the pattern does, and a set lying where the pattern is 0.
const MeasureCase kMeasureCases[] = {
    {"spike high on the line", {{0, 0}, {10, 1}}, {{8, 0}, {8, 1}, {8, 0}}, 0.8, 0.8, 0.8},
    {"spike at the middle", {{0, 0}, {10, 1}}, {{5, 0}, {5, 1}, {5, 0}}, 0.5, 0.5, 0.5},
    {"spike low on the line", {{0, 0}, {10, 1}}, {{2.5, 0}, {2.5, 1}, {2.5, 0}}, 0.25, 0.25, 0.1875},
    {"triangle across the line", {{0, 0}, {10, 1}}, {{2, 0}, {4, 1}, {6, 0}}, 0.5, 1.0 / 3.0,
     (1.0 / 3.0 + 0.5) * 0.5},
    {"set where the pattern is 0", {{5, 0}, {10, 1}}, {{0, 0}, {2, 1}, {4, 0}}, 0.0, 0.0, 0.0},
};

class MeasureTable : public CertaintyMeasures, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(MeasureTable, MeasuresAndLeavesTheOperandsAlone)
{
  const MeasureCase &c = GetParam();
  struct fuzzy_value *a = Make(c.pattern);
  struct fuzzy_value *b = Make(c.fact);
  EXPECT_NEAR(possibility(a, b), c.possibility, 1e-12) << c.what;
  EXPECT_NEAR(necessity(a, b), c.necessity, 1e-12) << c.what;
  EXPECT_NEAR(similarity(a, b), c.similarity, 1e-12) << c.what;
  // necessity complements a copy: the pattern's set is unchanged.
  for (int i = 0; i < a->n; i++) {
    EXPECT_EQ(a->x[i], c.pattern[(size_t) i].first);
    EXPECT_EQ(a->y[i], c.pattern[(size_t) i].second);
  }
  rtnFuzzyValue(a);
  rtnFuzzyValue(b);
}

INSTANTIATE_TEST_SUITE_P(Sets, MeasureTable, ::testing::ValuesIn(kMeasureCases));

}  // namespace

// A certainty factor prints as printf's " CF %.2f ": rounding ties and
// binary values just either side of them, the ends of the range and a seeded
// sweep of factors.
TEST_F(CertaintyMeasures, FactorPrintsAsPrintfWritesIt)
{
  std::vector<double> factors = {0.0, -0.0, 1.0, 0.5, 0.125, 0.375, 0.005, 0.015, 0.025,
                                 0.995, 0.994999999999, 0.9950000001, 1e-300, 0.3, 0.7,
                                 2.0 / 3.0, 1.0 / 3.0, 0.045, 0.055, 0.665, 0.675};
  for (int k = 0; k <= 2000; k++) factors.push_back(k / 2000.0);
  std::mt19937_64 random(32);
  for (int k = 0; k < 5000; k++) factors.push_back((double) (random() >> 11) / 9007199254740992.0);
  for (double cf : factors) {
    capture::Clear();
    printCF("out", cf);
    char expected[64];
    snprintf(expected, sizeof(expected), " CF %.2f ", cf);
    ASSERT_EQ(capture::ByName["out"], expected) << cf;
  }
}
