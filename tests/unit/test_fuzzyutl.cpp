// Fuzzy-set geometry: the sweep behind intersection and union on a table of
// edge cases (touching, disjoint, vertical segments, equal sets, single
// points), the same sweep checked pointwise against the memberships of its
// operands on random sets, the height with and without building the set,
// the level cut, raise and scale, the disjointness pre-test, and the
// printing of fuzzy points.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capture_router.h"
#include "fuzzydef.h"
#include "fuzzyrhs.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

class FuzzyGeometry : public capture::CleanTest {
 protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("fuzzyutl-capture", 100, {"out", WERROR});
  }
};

struct fuzzy_value *Make(const Points &points, const char *name = NULL)
{
  struct fuzzy_value *fv = NewFuzzyValue(NULL, (int) points.size());
  for (auto [x, y] : points) {
    fv->x[fv->n] = x;
    fv->y[fv->n] = y;
    fv->n++;
  }
  if (name != NULL) SetFuzzyValueName(fv, name);
  return fv;
}

Points PointsOf(const struct fuzzy_value *fv)
{
  Points points;
  for (int i = 0; i < fv->n; i++) points.emplace_back(fv->x[i], fv->y[i]);
  return points;
}

std::string Show(const Points &points)
{
  std::string text;
  char buffer[64];
  for (auto [x, y] : points) {
    snprintf(buffer, sizeof(buffer), "(%.17g %.17g) ", x, y);
    text += buffer;
  }
  return text;
}

// Membership of u in a set given by points, computed from the definition:
// constant outside, linear between consecutive points. u must not lie on
// a vertical step.
double Membership(const Points &p, double u)
{
  if (u <= p.front().first) return p.front().second;
  if (u >= p.back().first) return p.back().second;
  for (size_t i = 1; i < p.size(); i++) {
    if (u <= p[i].first) {
      double x0 = p[i - 1].first, y0 = p[i - 1].second, x1 = p[i].first, y1 = p[i].second;
      return y0 + (y1 - y0) * (u - x0) / (x1 - x0);
    }
  }
  return p.back().second;
}

void ExpectNormalForm(const struct fuzzy_value *fv)
{
  ASSERT_GE(fv->n, 1);
  ASSERT_LE(fv->n, fv->maxn);
  for (int i = 0; i < fv->n; i++) {
    EXPECT_GE(fv->y[i], 0.0);
    EXPECT_LE(fv->y[i], 1.0);
    if (i > 0) {
      EXPECT_LE(fv->x[i - 1], fv->x[i]) << "point " << i;
    }
  }
}

enum class Op { Intersection, Union };

struct SweepCase {
  const char *what;
  Points a;
  Points b;
  Op op;
  Points expected;
  double height;  // intersection only
};

const SweepCase kSweepCases[] = {
    {"single points, intersection", {{3, 0.3}}, {{7, 0.7}}, Op::Intersection, {{3, 0.3}}, 0.3},
    {"single points, union", {{3, 0.3}}, {{7, 0.7}}, Op::Union, {{7, 0.7}}, 0},
    {"triangle cut by a constant", {{0, 0}, {5, 1}, {10, 0}}, {{4, 0.5}}, Op::Intersection,
     {{0, 0}, {2.5, 0.5}, {7.5, 0.5}, {10, 0}}, 0.5},
    {"constant raises a triangle", {{4, 0.5}}, {{0, 0}, {5, 1}, {10, 0}}, Op::Union,
     {{2.5, 0.5}, {5, 1}, {7.5, 0.5}}, 0},
    {"constant above a set gives the set", {{4, 0.9}}, {{0, 0}, {5, 0.6}, {10, 0}}, Op::Intersection,
     {{0, 0}, {5, 0.6}, {10, 0}}, 0.6},
    {"overlapping triangles, intersection", {{0, 0}, {5, 1}, {10, 0}}, {{5, 0}, {10, 1}, {15, 0}},
     Op::Intersection, {{5, 0}, {7.5, 0.5}, {10, 0}}, 0.5},
    {"overlapping triangles, union", {{0, 0}, {5, 1}, {10, 0}}, {{5, 0}, {10, 1}, {15, 0}}, Op::Union,
     {{0, 0}, {5, 1}, {7.5, 0.5}, {10, 1}, {15, 0}}, 0},
    {"touching at a zero end, intersection", {{0, 0}, {5, 1}, {10, 0}}, {{10, 0}, {15, 1}, {20, 0}},
     Op::Intersection, {{0, 0}}, 0},
    {"touching at a zero end, union", {{0, 0}, {5, 1}, {10, 0}}, {{10, 0}, {15, 1}, {20, 0}}, Op::Union,
     {{0, 0}, {5, 1}, {10, 0}, {15, 1}, {20, 0}}, 0},
    {"disjoint, second first, union", {{10, 0}, {15, 1}, {20, 0}}, {{0, 0}, {5, 1}, {8, 0}}, Op::Union,
     {{0, 0}, {5, 1}, {8, 0}, {10, 0}, {15, 1}, {20, 0}}, 0},
    {"disjoint, intersection", {{10, 0}, {15, 1}, {20, 0}}, {{0, 0}, {5, 1}, {8, 0}},
     Op::Intersection, {{10, 0}}, 0},
    {"an all-zero set, union gives the other", {{0, 0}, {10, 0}}, {{2, 0}, {4, 1}, {6, 0}}, Op::Union,
     {{2, 0}, {4, 1}, {6, 0}}, 0},
    {"an all-zero set, intersection", {{2, 0}, {4, 1}, {6, 0}}, {{0, 0}, {10, 0}}, Op::Intersection,
     {{2, 0}}, 0},
    {"equal sets, intersection", {{0, 0}, {5, 1}, {10, 0}}, {{0, 0}, {5, 1}, {10, 0}},
     Op::Intersection, {{0, 0}, {5, 1}, {10, 0}}, 1},
    {"equal sets, union", {{0, 0}, {5, 1}, {10, 0}}, {{0, 0}, {5, 1}, {10, 0}}, Op::Union,
     {{0, 0}, {5, 1}, {10, 0}}, 0},
    {"opposite vertical steps on one x, intersection", {{0, 0}, {5, 0.2}, {5, 0.9}, {10, 0}},
     {{0, 0}, {5, 0.8}, {5, 0.1}, {10, 0}}, Op::Intersection,
     {{0, 0}, {5, 0.2}, {5, 0.8}, {5, 0.1}, {10, 0}}, 0.8},
    {"opposite vertical steps on one x, union", {{0, 0}, {5, 0.2}, {5, 0.9}, {10, 0}},
     {{0, 0}, {5, 0.8}, {5, 0.1}, {10, 0}}, Op::Union, {{0, 0}, {5, 0.8}, {5, 0.9}, {10, 0}}, 0},
    {"a run down and up against a falling step, intersection", {{0, 0}, {7, 0.3}, {7, 0}, {7, 0.6}, {12, 0}},
     {{0, 0.5}, {7, 0.8}, {7, 0.2}, {12, 0}}, Op::Intersection,
     {{0, 0}, {7, 0.3}, {7, 0.6}, {7, 0}, {7, 0.2}, {12, 0}}, 0.6},
    {"a run down and up against a falling step, union", {{0, 0}, {7, 0.3}, {7, 0}, {7, 0.6}, {12, 0}},
     {{0, 0.5}, {7, 0.8}, {7, 0.2}, {12, 0}}, Op::Union, {{0, 0.5}, {7, 0.8}, {7, 0.6}, {12, 0}}, 0},
    {"a notch stays where the other set lies below it, union", {{0, 0}, {7, 0.3}, {7, 0}, {7, 0.6}, {12, 0}},
     {{0, 0.1}, {12, 0.1}}, Op::Union,
     {{2.3333333333333339, 0.1}, {7, 0.3}, {7, 0.1}, {7, 0.6}, {11.166666666666666, 0.1}}, 0},
    {"crisp intervals meeting on one x, intersection", {{0, 1}, {5, 1}, {5, 0}}, {{5, 0}, {5, 1}, {10, 1}},
     Op::Intersection, {{5, 0}, {5, 1}, {5, 0}}, 1},
    {"crisp intervals meeting on one x, union", {{0, 1}, {5, 1}, {5, 0}}, {{5, 0}, {5, 1}, {10, 1}}, Op::Union,
     {{10, 1}}, 0},
    {"crisp step against a ramp", {{5, 0}, {5, 1}}, {{0, 0}, {10, 1}}, Op::Intersection,
     {{5, 0}, {5, 0.5}, {10, 1}}, 1},
    {"pieces of both sets on one line", {{1.5, 0.05}, {1.5, 0}, {2.5, 0}, {4, 0}, {6, 0.15}, {7.5, 0}, {8, 0.75}},
     {{3, 0}, {3.5, 0.4}, {6.5, 0.1}, {7.5, 0}}, Op::Intersection, {{4, 0}, {6, 0.15}, {6.5, 0.1}, {7.5, 0}}, 0.15},
    {"crossing on a universe wider than half the largest double", {{-8.9e307, 1}, {8.9e307, 0}},
     {{-8.9e307, 0}, {8.9e307, 1}}, Op::Intersection, {{-8.9e307, 0}, {0, 0.5}, {8.9e307, 0}}, 0.5},
    {"union on a universe wider than half the largest double", {{-8.9e307, 1}, {8.9e307, 0}},
     {{-8.9e307, 0}, {8.9e307, 1}}, Op::Union, {{-8.9e307, 1}, {0, 0.5}, {8.9e307, 1}}, 0},
    {"steps and slopes on a universe up to 1.7e308", {{0, 0}, {1e308, 0}, {1e308, 1}},
     {{0, 1}, {1.7e308, 0}}, Op::Intersection, {{1e308, 0}, {1e308, 0.41176470588235292}, {1.7e308, 0}},
     0.41176470588235292},
    {"sets starting apart, shared tail", {{0, 1}, {4, 0}}, {{2, 1}, {4, 0}}, Op::Union,
     {{2, 1}, {4, 0}}, 0},
};

class SweepTable : public FuzzyGeometry, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTable, BuildsTheExpectedSetAndHeight)
{
  const SweepCase &c = GetParam();
  struct fuzzy_value *a = Make(c.a), *b = Make(c.b);
  struct fuzzy_value *r = (c.op == Op::Intersection) ? fintersect(a, b) : funion(a, b);
  ExpectNormalForm(r);
  EXPECT_EQ(Show(PointsOf(r)), Show(c.expected)) << c.what;
  if (c.op == Op::Intersection) {
    EXPECT_EQ(max_of_min(a, b), c.height) << c.what;
    struct fuzzy_value *built = NULL;
    EXPECT_EQ(maxmin_intersect(a, b, TRUE, &built), c.height) << c.what;
    rtnFuzzyValue(built);
  }
  EXPECT_EQ(Show(PointsOf(a)), Show(c.a)) << "operands stay unchanged";
  rtnFuzzyValue(r);
  rtnFuzzyValue(a);
  rtnFuzzyValue(b);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, SweepTable, ::testing::ValuesIn(kSweepCases));

TEST_F(FuzzyGeometry, EqualSinglePointsChooseTheSecondForIntersectionAndTheFirstForUnion)
{
  struct fuzzy_value *a = Make({{1, 0.4}}, "first"), *b = Make({{2, 0.4}}, "second");
  struct fuzzy_value *i = fintersect(a, b), *u = funion(a, b);
  EXPECT_STREQ(i->name, "second");
  EXPECT_STREQ(u->name, "first");
  for (auto *fv : {i, u, a, b}) rtnFuzzyValue(fv);
}

TEST_F(FuzzyGeometry, SweepResultGrowsPastItsStartingCapacity)
{
  // The union stores more points than (3nA-1)/2 + (3nB-1)/2 + 1 before its
  // end step removes the trailing horizontal point.
  Points a = {{2.41, 0.78}, {3.94, 0.44}}, b = {{0.54, 0.82}, {8.15, 0.0076}};
  struct fuzzy_value *fa = Make(a), *fb = Make(b);
  struct fuzzy_value *u = funion(fa, fb);
  ExpectNormalForm(u);
  Points p = PointsOf(u);
  for (double x = -1.0; x <= 9.5; x += 0.0137)
    EXPECT_NEAR(Membership(p, x), std::max(Membership(a, x), Membership(b, x)), 1e-12) << x;
  for (auto *fv : {u, fa, fb}) rtnFuzzyValue(fv);
}

// Random sets with vertical steps, zero ends and shared x values, checked
// against the memberships of their operands between the vertices.
Points RandomSet(std::mt19937 &random)
{
  std::uniform_int_distribution<int> count(2, 7), grid(0, 20);
  std::uniform_real_distribution<double> level(0.0, 1.0);
  std::vector<double> xs;
  int n = count(random);
  for (int i = 0; i < n; i++) xs.push_back(grid(random) * 0.5);
  std::sort(xs.begin(), xs.end());
  Points p;
  for (double x : xs) {
    double y = (random() % 4 == 0) ? 0.0 : std::round(level(random) * 20.0) / 20.0;
    if (!p.empty() && (p.back().first == x) && (p.size() > 1) && (p[p.size() - 2].first == x)) continue;
    if (!p.empty() && (p.back().first == x) && (p.back().second == y)) continue;
    p.emplace_back(x, y);
  }
  return p;
}

// Both sweeps over two sets given by points, with the height of the
// intersection computed without and with building the set.
struct Sweeps {
  Points intersection;
  Points united;
  double height;
  double builtHeight;
};

Sweeps SweepBoth(const Points &a, const Points &b)
{
  struct fuzzy_value *fa = Make(a), *fb = Make(b);
  struct fuzzy_value *i = fintersect(fa, fb), *u = funion(fa, fb);
  ExpectNormalForm(i);
  ExpectNormalForm(u);
  struct fuzzy_value *built = NULL;
  double height = max_of_min(fa, fb);
  Sweeps sweeps{PointsOf(i), PointsOf(u), height, maxmin_intersect(fa, fb, TRUE, &built)};
  for (auto *fv : {built, i, u, fa, fb}) rtnFuzzyValue(fv);
  return sweeps;
}

TEST_F(FuzzyGeometry, SweepAgreesWithPointwiseMinimumAndMaximum)
{
  std::mt19937 random(20261227);
  for (int round = 0; round < 5000; round++) {
    Points a = RandomSet(random), b = RandomSet(random);
    Sweeps s = SweepBoth(a, b);
    double sampledHeight = 0.0;
    for (double x = -0.73; x < 11.0; x += 0.1) {  // never on the 0.5 grid of the vertices
      double ma = Membership(a, x), mb = Membership(b, x);
      sampledHeight = std::max(sampledHeight, std::min(ma, mb));
      ASSERT_NEAR(Membership(s.intersection, x), std::min(ma, mb), 1e-9)
          << "intersection at " << x << " of " << Show(a) << "and " << Show(b) << "gave " << Show(s.intersection);
      ASSERT_NEAR(Membership(s.united, x), std::max(ma, mb), 1e-9)
          << "union at " << x << " of " << Show(a) << "and " << Show(b) << "gave " << Show(s.united);
    }
    ASSERT_EQ(s.builtHeight, s.height) << Show(a) << "and " << Show(b);
    ASSERT_GE(s.height, sampledHeight - 1e-9) << Show(a) << "and " << Show(b);
  }
}

// Membership of a set just left and just right of u, and the top of what
// it reaches at u, where a vertical run counts with all its points, from
// the definition. A computed crossing may land a rounding error away from
// a vertex, so the sides are sampled a little off u and the top takes the
// points within rounding of u.
constexpr double kSide = 1e-7;
constexpr double kOnX = 1e-9;

double TopAt(const Points &p, double u)
{
  double top = std::max(Membership(p, u - kSide), Membership(p, u + kSide));
  for (auto [x, y] : p) {
    if (fabs(x - u) <= kOnX) top = std::max(top, y);
  }
  return top;
}

// What a set takes at u: the membership arriving from the left and the one
// leaving to the right, and the lowest and highest value of its points on
// u (the two sides when it has no point there). A vertical run takes every
// value between its lowest and its highest point.
struct Reach {
  double left, right, low, high;
  // The run dips below both of its sides: only a run of three or more
  // distinct points on one x can.
  bool Notched() const { return low < std::min(left, right); }
};

Reach ReachAt(const Points &p, double u)
{
  std::vector<double> on;
  for (auto [x, y] : p) {
    if (fabs(x - u) <= kOnX) on.push_back(y);
  }
  if (on.empty()) {
    double m = Membership(p, u);
    return {m, m, m, m};
  }
  return {on.front(), on.back(), *std::min_element(on.begin(), on.end()),
          *std::max_element(on.begin(), on.end())};
}

// The points a result must have on u, in the sweep's order: the left side,
// the top when it lies above both sides, the bottom when it lies below both,
// the right side, with consecutive equal values written once.
//
// The intersection takes at u the minimum of every pair of values the two
// sets take there: its sides are the smaller sides, and it spans from the
// smaller low to the smaller high (opposite steps on one x meet at the top
// of their common span). The union's sides are the larger sides and its top
// the larger high; a plain step takes its upper value at its x, as a crisp
// interval holds its ends (the union of a step down and a step up on one x
// has no notch), and only a run that dips below both of its sides takes its
// lowest point there, so the union's bottom is the larger of the two sets'
// bottoms, a set's bottom being its low when notched and its high else.
// For the intersection the same rule with the smaller bottom gives the same
// span, which is why one model serves both.
std::vector<double> ExpectedRunAt(const Reach &a, const Reach &b, Op op)
{
  bool inter = (op == Op::Intersection);
  auto pick = [&](double s, double t) { return inter ? std::min(s, t) : std::max(s, t); };
  auto bottom = [](const Reach &r) { return r.Notched() ? r.low : r.high; };
  double left = pick(a.left, b.left), right = pick(a.right, b.right);
  double high = pick(a.high, b.high);
  double low = inter ? std::min(a.low, b.low) : std::max(bottom(a), bottom(b));
  std::vector<double> run{left};
  if (high > std::max(left, right) + 1e-8) run.push_back(high);
  if (low < std::min(left, right) - 1e-8) run.push_back(low);
  run.push_back(right);
  auto same = [](double s, double t) { return fabs(s - t) <= 1e-8; };
  run.erase(std::unique(run.begin(), run.end(), same), run.end());
  return run;
}

// The values of a result's points on u, consecutive equal ones (within the
// point tolerance) written once; its membership there when it has none.
std::vector<double> RunAt(const Points &p, double u)
{
  std::vector<double> run;
  for (auto [x, y] : p) {
    if ((fabs(x - u) <= kOnX) && (run.empty() || (fabs(run.back() - y) > 1e-8))) run.push_back(y);
  }
  if (run.empty()) run.push_back(Membership(p, u));
  return run;
}

std::string ShowRun(const std::vector<double> &run)
{
  std::string text;
  for (double y : run) text += std::to_string(y) + " ";
  return text;
}

bool SameRun(const std::vector<double> &got, const std::vector<double> &want)
{
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); i++) {
    if (fabs(got[i] - want[i]) > 1e-6) return false;
  }
  return true;
}

// Whether intersection and union of the two sets come from the sweep rather
// than from a copy, a level cut or raise, or the disjoint-set results; the
// runs and the height are checked on the sweep's results, the sides on all.
bool Swept(const Points &a, const Points &b)
{
  if ((a.size() < 2) || (b.size() < 2)) return false;
  std::vector<double> xa, ya, xb, yb;
  for (auto [x, y] : a) xa.push_back(x), ya.push_back(y);
  for (auto [x, y] : b) xb.push_back(x), yb.push_back(y);
  return !nonintersectiontest(xa.data(), ya.data(), xb.data(), yb.data(), (int) a.size(), (int) b.size());
}

// Random sets as a user may write them or the operations may pass them on:
// rising and falling steps on one x, runs of up to four distinct points on
// one x that go up and down, and exactly repeated points.
Points RandomSetWithRepeats(std::mt19937 &random)
{
  std::uniform_int_distribution<int> count(2, 9), grid(0, 12), repeats(1, 4), run(2, 4);
  std::vector<double> xs;
  int n = count(random);
  for (int i = 0; i < n; i++) xs.push_back(grid(random));
  std::sort(xs.begin(), xs.end());
  Points p;
  for (double x : xs) {
    if (!p.empty() && (p.back().first == x)) continue;
    int distinct = (random() % 3 == 0) ? run(random) : 1;
    for (int d = 0; d < distinct; d++) {
      double y = (random() % 4 == 0) ? 0.0 : (double) (random() % 11) / 10.0;
      if (!p.empty() && (p.back() == std::make_pair(x, y))) continue;
      int times = (random() % 3 == 0) ? repeats(random) : 1;
      for (int t = 0; t < times; t++) p.emplace_back(x, y);
    }
  }
  return p;
}

TEST_F(FuzzyGeometry, SweepMatchesTheBruteForceModelOnStepsAndRepeatedPoints)
{
  std::mt19937 random(33081);
  for (int round = 0; round < 20000; round++) {
    Points a = RandomSetWithRepeats(random), b = RandomSetWithRepeats(random);
    Sweeps s = SweepBoth(a, b);
    bool swept = Swept(a, b);
    auto where = [&](const char *op, double x) {
      return std::string(op) + " at " + std::to_string(x) + " of " + Show(a) + "and " + Show(b) + "gave " +
             Show(op[0] == 'i' ? s.intersection : s.united);
    };
    double height = 0.0;
    for (double x = -1.0; x <= 13.0; x += 0.25) {  // the vertices and between them
      for (double side : {x - kSide, x + kSide}) {
        double ma = Membership(a, side), mb = Membership(b, side);
        ASSERT_NEAR(Membership(s.intersection, side), std::min(ma, mb), 1e-6) << where("intersection", side);
        ASSERT_NEAR(Membership(s.united, side), std::max(ma, mb), 1e-6) << where("union", side);
      }
      if (swept) {
        Reach ra = ReachAt(a, x), rb = ReachAt(b, x);
        std::vector<double> want = ExpectedRunAt(ra, rb, Op::Intersection), got = RunAt(s.intersection, x);
        ASSERT_TRUE(SameRun(got, want)) << where("intersection", x) << "\nwith " << ShowRun(got) << "for "
                                        << ShowRun(want);
        want = ExpectedRunAt(ra, rb, Op::Union);
        got = RunAt(s.united, x);
        ASSERT_TRUE(SameRun(got, want)) << where("union", x) << "\nwith " << ShowRun(got) << "for "
                                        << ShowRun(want);
      }
      height = std::max(height, std::min(TopAt(a, x), TopAt(b, x)));
    }
    ASSERT_EQ(s.builtHeight, s.height) << "height of " << Show(a) << "and " << Show(b);
    if (swept) {
      double top = 0.0;
      for (auto [x, y] : s.intersection) top = std::max(top, y);
      ASSERT_NEAR(s.height, top, 1e-9) << "height of " << Show(a) << "and " << Show(b);
      ASSERT_GE(top, height - 1e-6) << "height of " << Show(a) << "and " << Show(b);
    }
  }
}

struct LevelCase {
  const char *what;
  Points set;
  double level;
  bool raise;
  Points expected;
};

const LevelCase kLevelCases[] = {
    {"cut at 1.0 copies", {{0, 0}, {5, 1}, {10, 0}}, 1.0, false, {{0, 0}, {5, 1}, {10, 0}}},
    {"raise at 0.0 copies", {{0, 0}, {5, 1}, {10, 0}}, 0.0, true, {{0, 0}, {5, 1}, {10, 0}}},
    {"cut a set wholly above the level", {{0, 0.6}, {5, 1}, {10, 0.7}}, 0.5, false, {{0, 0.5}}},
    {"cut a triangle", {{0, 0}, {5, 1}, {10, 0}}, 0.5, false, {{0, 0}, {2.5, 0.5}, {7.5, 0.5}, {10, 0}}},
    {"raise a triangle", {{0, 0}, {5, 1}, {10, 0}}, 0.25, true, {{1.25, 0.25}, {5, 1}, {8.75, 0.25}}},
    {"cut a vertical step", {{2, 0}, {2, 1}, {6, 1}, {6, 0}}, 0.4, false, {{2, 0}, {2, 0.4}, {6, 0.4}, {6, 0}}},
    {"a cut that moves a point onto the one before", {{0, 0}, {2, 0.2}, {2, 0.9}, {2, 0.2}, {4, 0}}, 0.95, false,
     {{0, 0}, {2, 0.2}, {4, 0}}},
    {"raise a set wholly below", {{0, 0}, {5, 0.3}, {10, 0}}, 0.5, true, {{0, 0.5}}},
};

class LevelTable : public FuzzyGeometry, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTable, CutsOrRaisesAtTheLevel)
{
  const LevelCase &c = GetParam();
  struct fuzzy_value *f = Make(c.set);
  struct fuzzy_value *r = c.raise ? horizontal_union(f, c.level) : horizontal_intersection(f, c.level);
  ExpectNormalForm(r);
  EXPECT_EQ(Show(PointsOf(r)), Show(c.expected)) << c.what;
  rtnFuzzyValue(r);
  rtnFuzzyValue(f);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelTable, ::testing::ValuesIn(kLevelCases));

TEST_F(FuzzyGeometry, ScaleBringsTheTopDownAndKeepsTheName)
{
  struct fuzzy_value *f = Make({{0, 0}, {5, 0.8}, {10, 0}}, "warm");
  struct fuzzy_value *low = max_prod_scale(f, 0.4), *high = max_prod_scale(f, 0.9);
  EXPECT_EQ(Show(PointsOf(low)), Show({{0, 0}, {5, 0.4}, {10, 0}}));
  EXPECT_EQ(Show(PointsOf(high)), Show(PointsOf(f)));
  EXPECT_STREQ(low->name, "warm");
  for (auto *fv : {low, high, f}) rtnFuzzyValue(fv);
}

TEST_F(FuzzyGeometry, ComplementWorksInPlace)
{
  struct fuzzy_value *f = Make({{0, 0}, {5, 0.25}, {10, 1}}, "rising");
  fcompliment(f);
  EXPECT_EQ(Show(PointsOf(f)), Show({{0, 1}, {5, 0.75}, {10, 0}}));
  EXPECT_STREQ(f->name, "rising");
  rtnFuzzyValue(f);
}

TEST_F(FuzzyGeometry, DisjointnessPreTest)
{
  struct Case {
    Points a, b;
    int disjoint;
  } cases[] = {
      {{{0, 0}, {5, 1}, {10, 0}}, {{10, 0}, {15, 1}, {20, 0}}, TRUE},   // touch at zero
      {{{10, 0}, {15, 1}, {20, 0}}, {{0, 0}, {5, 1}, {10, 0}}, TRUE},   // the other way round
      {{{0, 0}, {5, 1}, {10, 0}}, {{12, 0}, {15, 1}, {20, 0}}, TRUE},   // apart
      {{{0, 0}, {10, 0}}, {{0, 0}, {5, 1}}, TRUE},                      // no positive membership
      {{{0, 0}, {5, 1}, {10, 0}}, {{8, 0}, {15, 1}, {20, 0}}, FALSE},   // overlap
      {{{0, 0}, {5, 1}, {10, 1}, {10, 0}}, {{10, 0}, {10, 1}, {15, 0}}, FALSE},  // steps meet above 0
      {{{0, 0}, {5, 1}, {10, 1}, {10, 0}}, {{10, 0}, {15, 1}}, TRUE},   // only one side rises there
  };
  for (auto &c : cases) {
    struct fuzzy_value *a = Make(c.a), *b = Make(c.b);
    EXPECT_EQ(nonintersectiontest(a->x, a->y, b->x, b->y, a->n, b->n), c.disjoint)
        << Show(c.a) << "and " << Show(c.b);
    rtnFuzzyValue(a);
    rtnFuzzyValue(b);
  }
}

TEST_F(FuzzyGeometry, PointsPrintAtTheDisplayPrecisionFivePairsALine)
{
  struct {
    double number;
    const char *text;
  } numbers[] = {{0.5, "0.5"}, {2, "2.0"}, {0.00001, "1e-05"}, {1.0 / 3.0, "0.3333"}, {12345.0, "1.234e+04"}};
  for (auto &c : numbers) {
    capture::Clear();
    PrintFloatFuzzy("out", c.number);
    EXPECT_EQ(capture::ByName["out"], c.text);
  }
  Points twelve;
  for (int i = 0; i < 12; i++) twelve.emplace_back(i, i % 2);
  struct fuzzy_value *f = Make(twelve);
  capture::Clear();
  PrintFuzzySet("out", f);
  EXPECT_EQ(capture::ByName["out"],
            "(0.0 0.0) (1.0 1.0) (2.0 0.0) (3.0 1.0) (4.0 0.0) \n\t  "
            "(5.0 1.0) (6.0 0.0) (7.0 1.0) (8.0 0.0) (9.0 1.0) \n\t  "
            "(10.0 0.0) (11.0 1.0) ");
  rtnFuzzyValue(f);
}

TEST_F(FuzzyGeometry, SweepEndsOnSetsHoldingNaN)
{
  // No such set is accepted from outside; should one reach the sweep, the
  // sweep still comes to an end (before the pass bound it stored points
  // without end).
  double nan = std::nan("");
  Points withNaN[] = {{{10, 0}, {nan, 0.5}, {90, 0}}, {{10, 0}, {20, nan}, {90, 0}}, {{nan, nan}, {nan, 1}}};
  Points triangle = {{0, 0}, {50, 1}, {100, 0}};
  for (const Points &p : withNaN) {
    for (bool first : {true, false}) {
      struct fuzzy_value *a = Make(first ? p : triangle), *b = Make(first ? triangle : p);
      struct fuzzy_value *i = fintersect(a, b), *u = funion(a, b);
      max_of_min(a, b);
      EXPECT_GE(i->n, 1);
      EXPECT_GE(u->n, 1);
      for (auto *fv : {i, u, a, b}) rtnFuzzyValue(fv);
    }
  }
}

TEST_F(FuzzyGeometry, AStoreLeftOfTheLastPointWarnsAndIsDropped)
{
  // A set whose x runs backwards is no well-formed operand; the sweep's
  // store reports it and goes on.
  struct fuzzy_value *a = Make({{0, 0}, {6, 1}, {4, 0}}), *b = Make({{0, 0}, {10, 1}});
  struct fuzzy_value *r = funion(a, b);
  EXPECT_NE(capture::ByName[WERROR].find("[FUZZYUTL] Attempt to insert point with smaller x value in "
                                         "'STORE_THE_POINT'\n           WARNING: Possible internal error\n"),
            std::string::npos);
  ExpectNormalForm(r);
  for (auto *fv : {r, a, b}) rtnFuzzyValue(fv);
}

}  // namespace
