// Runs of sibling pattern nodes that test one field for different constants
// are indexed by constant: seeded random programs over many such rules
// (implied and template facts, runs broken by variables, negated constants,
// multifield wildcards and tests after the constant) must show the same
// activations, facts, firings, agenda and matches with the index as with
// every sibling visited.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture_router.h"
#include "commline.h"
#include "factmch.h"

namespace {

const char *const Strategies[] = {"depth", "breadth", "lex", "mea", "simplicity", "complexity", "random"};

std::vector<std::string> RandomProgram(unsigned seed)
{
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return (int) (rng() % (unsigned) n); };
  auto num = [&](int n) { return std::to_string(pick(n)); };
  std::vector<std::string> program = {
      "(seed " + std::to_string(seed) + ")",
      std::string("(set-strategy ") + Strategies[pick(7)] + ")",
      "(deftemplate k (slot v) (slot w))"};
  std::vector<std::string> names;
  int rules = 60 + pick(60);
  for (int r = 0; r < rules; r++) {
    std::string name = "r" + std::to_string(r);
    std::string c = num(40), d = num(40);
    std::string lhs;
    switch (pick(14)) {
      case 0: lhs = "(q ?x " + c + ")"; break;  // the field after a variable
      case 1: lhs = "(q " + c + " ?x)"; break;
      case 2: lhs = "(q ?x ~" + c + ")"; break;  // breaks a run
      case 3: lhs = "(q ?x ?y)"; break;
      case 4: lhs = "(q $? " + c + ")"; break;
      case 5: lhs = "(q ?x " + c + "&:(> " + d + " 3))"; break;
      case 6: lhs = "(k (v " + c + "))"; break;
      case 7: lhs = "(k (v " + c + ") (w " + d + "))"; break;
      case 8: lhs = "(q ?x " + c + ") (k (v ?x))"; break;
      case 9: lhs = "(q ?x " + c + ") (not (k (w " + d + ")))"; break;
      default: lhs = "(q ?x " + c + ")"; break;
    }
    program.push_back("(defrule " + name + " (declare (salience " + num(3) + ")) " + lhs + " =>)");
    names.push_back(name);
  }
  program.push_back("(watch activations)");
  program.push_back("(watch facts)");
  program.push_back("(watch rules)");
  program.push_back("(reset)");
  std::vector<std::string> show = {"(agenda)"};
  for (size_t i = 0; i < names.size(); i += 7) show.push_back("(matches " + names[i] + ")");
  int steps = 30 + pick(30);
  for (int s = 0; s < steps; s++) {
    std::string step;
    switch (pick(9)) {
      case 0: case 1: case 2: step = "(assert (q " + num(40) + " " + num(40) + "))"; break;
      case 3: step = "(assert (q " + num(40) + " " + num(40) + " " + num(40) + "))"; break;
      case 4: case 5: step = "(assert (k (v " + num(40) + ") (w " + num(40) + ")))"; break;
      case 6: step = "(retract " + std::to_string(1 + pick(s + 1)) + ")"; break;
      case 7: step = "(run " + std::to_string(1 + pick(5)) + ")"; break;
      default:
        // A rule added while facts are there, then one taken away.
        step = pick(2) ? "(defrule late" + std::to_string(s) + " (q ?x " + num(40) + ") =>)"
                       : "(undefrule r" + std::to_string(pick(rules)) + ")";
        break;
    }
    program.push_back(step);
    program.insert(program.end(), show.begin(), show.end());
  }
  program.push_back("(run)");
  program.insert(program.end(), show.begin(), show.end());
  return program;
}

using KeyedRunTest = capture::ComparisonTest;

TEST_F(KeyedRunTest, IndexedRunsMatchAsEverySiblingVisited)
{
  unsigned long long indexed = 0;
  capture::CompareSwitchedRuns(&KeyedRunsEnabled, &KeyedRunsIndexed, 150, RandomProgram, "indexed", "walked",
                               &indexed);
  if (HasFatalFailure()) return;
  // The programs do make indexed runs, so the transcripts compared differ
  // in how they were made.
  EXPECT_GT(indexed, 100u);
}

}  // namespace
