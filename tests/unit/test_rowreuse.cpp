// Rows kept across a modify against rows freed and built again: seeded
// random runs of asserts, retractions and modifications of counter facts
// (at the top level and inside rule actions, where the firing rule's own
// row is among the kept ones) over rules that join a counter without a
// test above negated patterns must show the same activations, facts,
// firings, agenda and matches after every step with kept rows as without,
// and the firing rule must go on reading the fact it matched.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture_router.h"
#include "commline.h"
#include "memindex.h"
#include "rowreuse.h"
#include "sysdep.h"

namespace {

const char *const Strategies[] = {"depth", "breadth", "lex", "mea", "random"};

// The rules: a counter joined without a test, then one or two negated
// patterns (keyed on one or two fields, one of them reading nothing); one
// whose counter join is also a rule's last join; one that modifies the
// counter in its action while its own row sits below the counter's join;
// one whose counter join has a test (never kept); one with dynamic
// salience (evaluated again for every activation made); one whose negated
// pattern reads the counters themselves, one whose negated pattern tests
// the counter's value and one whose counter pattern tests the slot a
// modify changes (none of them ever kept).
const char *const Rules[] = {
    "(defrule r1 (a (x ?x) (y ?y)) ?k <- (count (c ?n)) (not (b (x ?x) (y ?y))) (not (b (x ?y))) =>)",
    "(defrule r2 (b (x ?x)) (count) (not (a (x ?x))) (not (c ?x)) =>)",
    "(defrule r3 (a (y ?y)) (count (c ?n)) =>)",
    "(defrule r4 (a (x ?x)) ?k <- (count (c ?n)) (not (b (x ?x) (y 2))) (not (stop))"
    " => (if (>= ?n 25) then (assert (stop))) (modify ?k (c (+ ?n 1))) (printout t \"r4 \" ?x \" \" ?n crlf))",
    "(defrule r10 (a (x ?x)) ?k <- (count (c ?n&:(< ?n 3))) (not (b (y ?x))) =>)",
    "(defrule r5 (b (x ?x) (y ?y)) (count (c ?x)) (not (a (x ?y))) =>)",
    "(defrule r6 (declare (salience (+ 1 ?*g*))) (a (x ?x)) (count) (not (b (y ?x))) =>)",
    "(defrule r7 (c ?z) (other) (not (a (y ?z))) (not (b (x ?z) (y ?z))) =>"
    " (if (< ?z 2) then (assert (c (+ ?z 5)))))",
    "(defrule r8 (a (x ?x)) (count) (not (count (c ?x))) =>)",
    "(defrule r9 (a (x ?x)) (count (c ?n)) (not (b (x ?n) (y ?x))) =>)",
};

std::vector<std::string> RandomProgram(unsigned seed)
{
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return (int) (rng() % (unsigned) n); };
  auto num = [&](int n) { return std::to_string(pick(n)); };
  std::vector<std::string> program = {
      "(seed " + std::to_string(seed) + ")",
      std::string("(set-strategy ") + Strategies[pick(5)] + ")",
      std::string("(set-salience-evaluation ") + (pick(2) ? "every-cycle" : "when-defined") + ")",
      "(defglobal ?*g* = 0)",
      "(deftemplate a (slot x) (slot y))",
      "(deftemplate b (slot x) (slot y))",
      "(deftemplate count (slot c))",
      "(deftemplate other (slot v))"};
  // Each run has a part of the rules, so that each comes to be the one
  // whose rows are kept (one join's at a time).
  std::vector<std::string> names;
  for (size_t r = 0; r < sizeof(Rules) / sizeof(Rules[0]); r++) {
    if (pick(2) && !((r + 1 == sizeof(Rules) / sizeof(Rules[0])) && names.empty())) continue;
    program.push_back(Rules[r]);
    std::string rule = Rules[r];
    size_t from = rule.find(' ') + 1;
    names.push_back(rule.substr(from, rule.find(' ', from) - from));
  }
  program.push_back("(watch activations)");
  program.push_back("(watch facts)");
  program.push_back("(watch rules)");
  program.push_back("(reset)");
  program.push_back("(assert (count (c 0)) (other (v 0)))");
  std::vector<std::string> show = {"(agenda)"};
  for (const std::string &name : names) show.push_back("(matches " + name + ")");
  int steps = 30 + pick(20);
  for (int s = 0; s < steps; s++) {
    std::string step;
    switch (pick(12)) {
      case 0: case 1: step = "(assert (a (x " + num(3) + ") (y " + num(3) + ")))"; break;
      case 2: case 3: step = "(assert (b (x " + num(3) + ") (y " + num(3) + ")))"; break;
      case 4: step = "(assert (c " + num(3) + "))"; break;
      case 5: step = "(retract " + std::to_string(3 + pick(s / 2 + 2)) + ")"; break;
      case 6: case 7: case 8:
        // The counters: the first one, or any fact (a modify of a fact
        // that is no counter keeps nothing, and one that is gone fails).
        step = "(modify " + std::to_string(pick(3) ? 1 : 1 + pick(s / 2 + 3)) + " (" +
               (pick(2) ? "c " : "x ") + num(4) + "))";
        break;
      case 9: step = "(assert (count (c " + num(3) + ")))"; break;
      case 10: step = "(run " + std::to_string(1 + pick(4)) + ")"; break;
      default: step = "(bind ?*g* " + num(3) + ")"; break;
    }
    program.push_back(step);
    program.insert(program.end(), show.begin(), show.end());
  }
  program.push_back("(run)");
  program.insert(program.end(), show.begin(), show.end());
  return program;
}

using RowReuseTest = capture::ComparisonTest;

TEST_F(RowReuseTest, KeptRowsMatchAsRebuiltOnes)
{
  unsigned long long putBack = 0;
  capture::CompareSwitchedRuns(&RowReuseEnabled, &RowsPutBack, 300, RandomProgram, "kept", "rebuilt", &putBack);
  if (HasFatalFailure()) return;
  // The runs do put rows back, so the transcripts compared differ in how
  // they were made.
  EXPECT_GT(putBack, 300u);
}

}  // namespace
