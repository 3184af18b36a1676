// The join indexes against whole-memory scans: seeded random runs of
// asserts, retractions, modifications and instance changes over a few rule
// shapes (keyed joins on one and two fields, not, exists, instance slot
// keys, a group fed from the right) under several strategies must list the
// same agenda and the same matches after every step, and fire in the same
// order, with the indexes as without them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture_router.h"
#include "commline.h"
#include "crstrtgy.h"
#include "memindex.h"
#include "sysdep.h"

namespace {

// The rule texts are not opaque to the test: RandomProgram cuts each name out between the first
// and second blank, so a rule must begin "(defrule name " with single blanks.
struct Shape {
  const char *name;
  std::vector<std::string> rules;
};

const Shape Shapes[] = {
    {"one key", {"(defrule k1 (a (x ?x) (y ?y)) (b (x ?x) (y ?z)) =>)",
                 "(defrule k1c (a (x ?x)) (b (x ?x) (y ?z)) (c ?z) =>)"}},
    {"two keys", {"(defrule k2 (a (x ?x) (y ?y)) (b (x ?x) (y ?y)) =>)",
                  "(defrule k2t (a (x ?x) (y ?y)) (b (x ?x) (y ?y&:(> ?y 0))) (c ?x) =>)"}},
    {"not", {"(defrule n1 (a (x ?x) (y ?y)) (not (b (x ?x) (y ?y))) =>)",
             "(defrule n2 (c ?z) (not (a (x ?z))) (b (y ?z)) =>)"}},
    {"exists", {"(defrule e1 (a (x ?x) (y ?y)) (exists (b (x ?x))) (c ?y) =>)",
                "(defrule e2 (c ?z) (exists (a (y ?z)) (b (x ?z))) =>)"}},
    {"object keys", {"(defrule o1 (a (x ?x)) (object (is-a T) (k ?x) (v ?v)) =>)",
                     "(defrule o2 (object (is-a T) (k ?k) (name ?n)) (object (is-a T) (k ?k) (name ~?n)) =>)",
                     "(defrule o3 (object (is-a T) (v ?v)) (not (b (x ?v))) =>)"}},
    {"right-fed group", {"(defrule g1 (a (x ?x) (y ?y)) (not (and (b (x ?x) (y ?z)) (c ?z))) =>)",
                         "(defrule g2 (c ?y) (exists (a (x ?y)) (b (x ?y))) (b (y ?y)) =>)"}},
    {"retract in action", {"(defrule d1 ?f <- (a (x ?x)) (b (x ?x) (y ?y)) => (retract ?f))",
                           "(defrule d2 (b (x ?x) (y ?y)) ?g <- (c ?y) => (retract ?g) (assert (c (+ ?y 1))))"}},
};

// RandomProgram picks with pick(5), so a strategy added here is not drawn until both of those
// calls change too.
const char *const Strategies[] = {"depth", "breadth", "lex", "mea", "random"};

// One program over a shape: the rules, then random steps, each followed by
// the agenda and the matches of every rule.
std::vector<std::string> RandomProgram(const Shape &shape, unsigned seed)
{
  // The seed fixes every draw below, so a failing program can be built again from the seed in the
  // failure message.
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return (int) (rng() % (unsigned) n); };
  // With n = 3 the values are only 0, 1 and 2, so joins hit often and keys repeat.
  auto num = [&](int n) { return std::to_string(pick(n)); };
  // The seed command comes first so that the random strategy starts alike in both runs; the
  // templates and the class must precede the rules that name them.
  std::vector<std::string> program = {
      "(seed " + std::to_string(seed) + ")",
      std::string("(set-strategy ") + Strategies[pick(5)] + ")",
      "(deftemplate a (slot x) (slot y))",
      "(deftemplate b (slot x) (slot y))",
      "(defclass T (is-a USER) (role concrete) (pattern-match reactive)"
      " (slot k (create-accessor read-write)) (slot v (create-accessor read-write)))"};
  for (const std::string &rule : shape.rules) program.push_back(rule);
  // This prints the FIRE lines, which put the firing order into the transcript and which the test
  // counts.
  program.push_back("(watch rules)");
  program.push_back("(reset)");
  std::vector<std::string> show = {"(agenda)"};
  for (const std::string &rule : shape.rules) {
    // For "(defrule k1 (a ..." the first blank is at 8, so from is 9, the next blank is at 11, and
    // the two characters between give "(matches k1)".
    size_t from = rule.find(' ') + 1;
    show.push_back("(matches " + rule.substr(from, rule.find(' ', from) - from) + ")");
  }
  int steps = 30 + pick(20);
  for (int s = 0; s < steps; s++) {
    std::string step;
    switch (pick(14)) {
      case 0: case 1: step = "(assert (a (x " + num(3) + ") (y " + num(3) + ")))"; break;
      case 2: case 3: step = "(assert (b (x " + num(3) + ") (y " + num(3) + ")))"; break;
      case 4: step = "(assert (c " + num(3) + "))"; break;
      // The index range grows with the steps: at s = 10 it is 0 to 6. The number may name a fact
      // already gone, but both runs get the same command.
      case 5: case 6: step = "(retract " + std::to_string(pick(s / 2 + 2)) + ")"; break;
      case 7: case 8:
        step = "(modify " + std::to_string(pick(s / 2 + 2)) + " (" + (pick(2) ? "x " : "y ") + num(3) + "))";
        break;
      case 9: step = "(make-instance t" + num(3) + " of T (k " + num(3) + ") (v " + num(3) + "))"; break;
      case 10:
      {
        // The name is drawn once, so the existence test and the send speak of the same instance.
        std::string name = "[t" + num(3) + "]";
        step = "(if (instance-existp " + name + ") then (send " + name + (pick(2) ? " put-k " : " put-v ") +
               num(3) + "))";
        break;
      }
      case 11:
      {
        std::string name = "[t" + num(3) + "]";
        step = "(if (instance-existp " + name + ") then (unmake-instance " + name + "))";
        break;
      }
      // At most three firings leave activations on the agenda for later steps to disturb.
      case 12: step = "(run " + std::to_string(1 + pick(3)) + ")"; break;
      default: step = std::string("(set-strategy ") + Strategies[pick(5)] + ")"; break;
    }
    program.push_back(step);
    program.insert(program.end(), show.begin(), show.end());
  }
  // This run has no limit but ends: d2 raises c by one each time, and no b has a y above 2, so (c
  // 3) matches nothing.
  program.push_back("(run)");
  program.insert(program.end(), show.begin(), show.end());
  return program;
}

std::string RunProgram(const std::vector<std::string> &program, bool indexed)
{
  return capture::TranscriptWithSwitch(&JoinIndexesEnabled, indexed, program);
}

std::string FirstDifference(const std::string &a, const std::string &b)
{
  // An empty result means the transcripts agree; the test relies on that.
  return capture::FirstDifference(a, b, "indexed", "scanned");
}

using JoinIndexTest = capture::ComparisonTest;

TEST_F(JoinIndexTest, RandomChangesMatchAsTheScansDo)
{
  for (const Shape &shape : Shapes) {
    size_t fired = 0;
    for (unsigned seed = 1; seed <= 100; seed++) {
      std::vector<std::string> program = RandomProgram(shape, seed);
      // Both runs take the same program, so only the switch differs.
      std::string indexed = RunProgram(program, true);
      std::string scanned = RunProgram(program, false);
      ASSERT_EQ(FirstDifference(indexed, scanned), "") << shape.name << ", seed " << seed;
      // Counting one transcript is enough, since the assertion above has shown the other to be
      // equal.
      for (size_t at = indexed.find("FIRE"); at != std::string::npos; at = indexed.find("FIRE", at + 1)) fired++;
    }
    // Every shape's rules do fire, so the orders compared are not empty.
    EXPECT_GT(fired, 100u) << shape.name;
  }
}

}  // namespace
