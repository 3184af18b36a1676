// Defuzzification: the centre of gravity and the mean of maxima on a
// table of sets over their universe (the constant parts outside the points
// included), the validity flag, and the centre of gravity of random sets
// checked against an independent fuzzy-logic library integrating the same
// membership function at high resolution.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "capture_router.h"
#include "defuzzy.h"
#include "fuzzyval.h"
#include "memory.h"
#include "symbol.h"

#ifdef VORLA_HAVE_FUZZYLITE
#include <fl/Headers.h>
#endif

namespace {

using Points = std::vector<std::pair<double, double>>;

// Builds a fuzzy value from a point list. The count fv->n doubles as the write index, so the loop
// relies on NewFuzzyValue handing back n at 0, and it ends equal to points.size(), the room asked
// for. The caller gives the result back with rtnFuzzyValue.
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

class Defuzzify : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() { capture::StartOnce({InitializeMemory, InitializeAtomTables}); }
};

// moment and momentValid are the expected centre of gravity and the flag after it; maximum is the
// expected mean of maxima.
struct Case {
  const char *what;
  Points set;
  double from, to;
  double moment;
  int momentValid;
  double maximum;
};

const Case kCases[] = {
    {"triangle", {{0, 0}, {5, 1}, {10, 0}}, 0, 10, 5.0, TRUE, 5.0},
    {"plateau", {{2, 0}, {4, 1}, {6, 1}, {8, 0}}, 0, 10, 5.0, TRUE, 5.0},
    {"falling edge, constant on the left", {{5, 1}, {10, 0}}, 0, 10, 35.0 / 9.0, TRUE, 2.5},
    {"rising edge, constant on the right", {{0, 0}, {5, 1}}, 0, 10, 55.0 / 9.0, TRUE, 7.5},
    {"single nonzero point", {{3, 0.5}}, 0, 100, 50.0, TRUE, 50.0},
    {"single zero point", {{3, 0}}, 0, 100, 50.0, FALSE, 50.0},
    {"all zero", {{10, 0}, {20, 0}}, 0, 100, 50.0, FALSE, 50.0},
    {"trapezoid pieces", {{0, 0.2}, {4, 0.6}, {10, 0.6}}, 0, 10, (0.2 * 4 * 2.0 + 0.4 * 2 * (8.0 / 3.0) + 0.6 * 6 * 7.0) / (0.8 + 0.8 + 3.6), TRUE, 7.0},
    {"two peaks", {{0, 0}, {2, 1}, {4, 0}, {6, 1}, {8, 0}}, 0, 10, 4.0, TRUE, 4.0},
    {"crisp step", {{5, 0}, {5, 1}}, 0, 10, 7.5, TRUE, 7.5},
};

TEST_F(Defuzzify, TableOfSets)
{
  for (const Case &c : kCases) {
    struct fuzzy_value *fv = Make(c.set);
    EXPECT_NEAR(MomentDefuzzify(fv, c.from, c.to), c.moment, 1e-12) << c.what;
    // The flag is shared by both methods, so it is read before the next call sets it again.
    EXPECT_EQ(DefuzzifyValueValid, c.momentValid) << c.what;
    EXPECT_NEAR(MaximumDefuzzify(fv, c.from, c.to), c.maximum, 1e-12) << c.what;
    EXPECT_EQ(DefuzzifyValueValid, TRUE) << c.what << ": the mean of maxima is always valid";
    rtnFuzzyValue(fv);
  }
}

TEST_F(Defuzzify, MomentAgreesWithAnIndependentLibrary)
{
#ifndef VORLA_HAVE_FUZZYLITE
  GTEST_SKIP() << "fuzzylite is not installed (Debian: apt-get install fuzzylite libfuzzylite-dev): "
                  "the independent centre-of-gravity check is skipped";
#else
  // A fixed seed gives the same sets on each run, so a failing round can be repeated.
  std::mt19937 random(424242);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> count(2, 9);
  const double from = -20.0, to = 80.0;
  // A million steps over a universe 100 wide are 1e-4 each, which matches the tolerance used
  // below.
  fl::Centroid centroid(1000000);
  for (int round = 0; round < 40; round++) {
    Points set;
    double x = from + unit(random) * 30.0;
    int n = count(random);
    for (int i = 0; i < n; i++) {
      // Points 0, 3 and 6 are zero, so each set starts at zero and may have several peaks.
      set.emplace_back(x, (i % 3 == 0) ? 0.0 : unit(random));
      if (random() % 4 != 0) x += unit(random) * 12.0;  // sometimes a vertical step
      // Eight steps of up to 12 can pass the end of the universe; later points then pile up at 80
      // and x stays in ascending order.
      if (x > to) x = to;
    }
    struct fuzzy_value *fv = Make(set);
    double ours = MomentDefuzzify(fv, from, to);
    rtnFuzzyValue(fv);
    // Without a valid centre of gravity there is nothing to compare.
    if (!DefuzzifyValueValid) continue;
    std::vector<fl::Discrete::Pair> pairs;
    for (auto [px, py] : set) pairs.emplace_back(px, py);
    fl::Discrete term("set", pairs);
    double theirs = centroid.defuzzify(&term, from, to);
    EXPECT_NEAR(ours, theirs, 1e-4) << "round " << round;
  }
#endif
}

}  // namespace
