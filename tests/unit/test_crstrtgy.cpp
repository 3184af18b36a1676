// The agenda's placement index against the plain walk from the head: random
// rule programs (salience constant and dynamic, negated patterns, two
// modules with auto-focus, retractions, refresh, refresh-agenda, changes of
// strategy and of the salience evaluation mode while activations are
// pending, instances whose slots change under lex and mea) must fire in the
// same order and list the same agendas either way.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "capture_router.h"
#include "commline.h"
#include "agenda.h"
#include "crstrtgy.h"
#include "sysdep.h"

namespace {

const char *const Strategies[] = {"depth", "breadth", "lex", "mea", "complexity", "simplicity", "random"};
const char *const Modes[] = {"when-defined", "when-activated", "every-cycle"};

// One random program: its rules, then a run of commands.
std::vector<std::string> RandomProgram(unsigned seed)
{
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return (int) (rng() % (unsigned) n); };
  std::vector<std::string> program;
  program.push_back("(seed " + std::to_string(seed) + ")");
  program.push_back("(defglobal MAIN ?*g* = 0)");
  program.push_back("(defmodule MAIN (export ?ALL))");
  program.push_back("(defclass THING (is-a USER) (role concrete) (pattern-match reactive) (slot v (create-accessor read-write)) (slot w))");
  program.push_back(std::string("(set-strategy ") + Strategies[pick(7)] + ")");
  program.push_back(std::string("(set-salience-evaluation ") + Modes[pick(3)] + ")");

  const char *const patterns[] = {"(a ?x)", "(b ?x ?y)", "(c ?y)", "(not (c ?x))", "(a ?y)",
                                  "(object (is-a THING) (v ?x))", "(b ?y ?x)", "(test (> ?x 0))",
                                  "(object (is-a THING) (w ?y))"};
  int rules = 6 + pick(6);
  for (int r = 0; r < rules; r++) {
    std::ostringstream rule;
    rule << "(defrule r" << r;
    int kind = pick(3);
    if (kind == 1) rule << " (declare (salience " << (pick(7) - 3) << "))";
    else if (kind == 2) rule << " (declare (salience (+ ?*g* " << pick(3) << ")))";
    rule << " ?f <- (a ?x)";
    if (pick(2)) rule << " (object (is-a THING) (w ?w))";
    int more = pick(4);
    for (int p = 0; p < more; p++) rule << " " << patterns[pick(9)];
    rule << " => (bind ?*g* (mod (+ ?*g* 1) 4))";
    int action = pick(4);
    if (action == 0) rule << " (retract ?f)";
    else if (action == 1) rule << " (assert (c " << pick(4) << "))";
    rule << ")";
    program.push_back(rule.str());
  }
  program.push_back("(defmodule SIDE (import MAIN ?ALL))");
  program.push_back("(defrule SIDE::s0 (declare (auto-focus TRUE)) (b ?x ?y) (c ?x) =>)");
  program.push_back("(defrule SIDE::s1 (declare (salience 1)) (a ?x) (b ?x ?y) =>)");
  program.push_back("(set-current-module MAIN)");
  program.push_back("(watch rules)");
  program.push_back("(watch activations)");
  program.push_back("(reset)");

  int steps = 40 + pick(30);
  for (int s = 0; s < steps; s++) {
    std::string step;
    switch (pick(18)) {
      case 0: case 1: case 2: step = "(assert (a " + std::to_string(pick(5)) + "))"; break;
      case 3: case 4:
        step = "(assert (b " + std::to_string(pick(4)) + " " + std::to_string(pick(4)) + "))";
        break;
      case 5: step = "(assert (c " + std::to_string(pick(4)) + "))"; break;
      case 6: step = "(retract " + std::to_string(1 + pick(30)) + ")"; break;
      case 7: step = std::string("(set-strategy ") + Strategies[pick(7)] + ")"; break;
      case 8: step = "(refresh r" + std::to_string(pick(rules)) + ")"; break;
      case 9: step = pick(2) ? "(refresh-agenda)" : "(refresh-agenda *)"; break;
      case 10: step = pick(2) ? "(agenda)" : "(agenda *)"; break;
      case 11: step = "(run " + std::to_string(1 + pick(4)) + ")"; break;
      case 12: step = std::string("(set-salience-evaluation ") + Modes[pick(3)] + ")"; break;
      case 13: case 16:
        step = "(make-instance t" + std::to_string(pick(4)) + " of THING (v " + std::to_string(pick(4)) + ") (w " + std::to_string(pick(3)) + "))";
        break;
      case 14: case 17:
      {
        std::string name = "[t" + std::to_string(pick(4)) + "]";
        step = "(if (instance-existp " + name + ") then (send " + name + " put-v " + std::to_string(pick(4)) + "))";
        break;
      }
      default: step = pick(2) ? "(focus SIDE)" : "(bind ?*g* " + std::to_string(pick(4)) + ")"; break;
    }
    program.push_back(step);
  }
  program.push_back("(agenda *)");
  program.push_back("(run)");
  return program;
}

std::string RunProgram(const std::vector<std::string> &program, bool byWalk)
{
  SetPlacementByWalk(byWalk ? TRUE : FALSE);
  RouteCommand("(clear)", FALSE);
  SetStrategy(DEPTH_STRATEGY);
  RouteCommand("(set-salience-evaluation when-defined)", FALSE);
  std::string transcript = capture::Transcript(program);
  SetPlacementByWalk(FALSE);
  return transcript;
}

std::string FirstDifference(const std::string &a, const std::string &b)
{
  return capture::FirstDifference(a, b, "index", "walk");
}

// The first line where the program's transcript with the index differs from
// the one with the walk ("" when they agree).
std::string IndexAgainstWalk(const std::vector<std::string> &program)
{
  std::string byIndex = RunProgram(program, false);
  std::string byWalk = RunProgram(program, true);
  return FirstDifference(byIndex, byWalk);
}

using StrategyIndexTest = capture::ComparisonTest;

TEST_F(StrategyIndexTest, RandomProgramsFireAndListAsTheWalkDoes)
{
  size_t fired = 0;
  for (unsigned seed = 1; seed <= 300; seed++) {
    std::vector<std::string> program = RandomProgram(seed);
    std::string byIndex = RunProgram(program, false);
    std::string byWalk = RunProgram(program, true);
    std::string difference = FirstDifference(byIndex, byWalk);
    ASSERT_EQ(difference, "") << "seed " << seed;
    for (size_t at = byIndex.find("FIRE"); at != std::string::npos; at = byIndex.find("FIRE", at + 1)) fired++;
  }
  // The programs do exercise the agenda: thousands of firings in all.
  EXPECT_GT(fired, 3000u);
}

// Many pending activations of rules of three saliences under every strategy,
// then a change of strategy: the agenda listings agree with the walk's.
TEST_F(StrategyIndexTest, ManyPendingActivationsUnderEveryStrategy)
{
  for (const char *first : Strategies) {
    for (const char *second : Strategies) {
      std::vector<std::string> program = {
          "(seed 1)", std::string("(set-strategy ") + first + ")",
          "(defrule one (declare (salience 1)) (p ?x) =>)",
          "(defrule two (p ?x) (q ?y&:(< ?y ?x)) =>)",
          "(defrule three (declare (salience -1)) (q ?y) (not (p ?y)) =>)",
          "(reset)",
          "(loop-for-count (?i 1 60) (assert (p (mod (* ?i 7) 23))) (assert (q (mod ?i 13))))",
          "(retract 5 17 40 41)",
          std::string("(set-strategy ") + second + ")",
          "(agenda)",
          "(run 50)",
          "(agenda)"};
      ASSERT_EQ(IndexAgainstWalk(program), "") << first << " then " << second;
    }
  }
}

}  // namespace

namespace {

// Under lex an instance whose unmatched slot changes becomes the most recent
// entity of activations already placed: the walk compares with the new time
// tag from then on, and so must every placement after it.
TEST_F(StrategyIndexTest, ChangedInstanceTimeTagUnderLexAndMea)
{
  for (const char *strategy : {"lex", "mea"}) {
    for (const char *changed : {"t1", "t2"}) {
      std::vector<std::string> program = {
          std::string("(set-strategy ") + strategy + ")",
          "(defclass THING (is-a USER) (role concrete) (pattern-match reactive) (slot v (create-accessor read-write)) (slot w))",
          "(defrule R (a ?x) (object (is-a THING) (w ?y)) =>)",
          "(defrule R3 (a ?x) (b ?z) (not (c)) =>)",
          "(defrule R4 (d) (not (e)) =>)",
          "(reset)",
          "(assert (e))",
          "(assert (d))",
          "(make-instance t1 of THING (v 0) (w 0))",
          "(make-instance t2 of THING (v 0) (w 0))",
          "(assert (c))",
          "(assert (b 1))",
          "(assert (a 1))",
          "(retract 1)",
          "(agenda)",
          std::string("(send [") + changed + "] put-v 5)",
          "(retract 2 3)",
          "(agenda)"};
      ASSERT_EQ(IndexAgainstWalk(program), "") << strategy << ", " << changed << " changed";
    }
  }
}

}  // namespace

namespace {

// The front end moves an activation to the top and embedding code sets a
// salience in place; the agenda is then out of its strategy's order, and
// later activations go where the walk over that order puts them.
TEST_F(StrategyIndexTest, MovedToTopAndSalienceSetInPlace)
{
  for (const char *strategy : Strategies) {
    for (int change = 0; change < 2; change++) {
      std::string transcripts[2];
      for (int byWalk = 0; byWalk < 2; byWalk++) {
        RunProgram({"(seed 3)", std::string("(set-strategy ") + strategy + ")",
                    "(defrule one (p ?x) =>)", "(defrule two (p ?x) (q ?x) =>)", "(reset)",
                    "(loop-for-count (?i 1 12) (assert (p ?i)) (assert (q (* 2 ?i))))"},
                   byWalk == 1);
        SetPlacementByWalk(byWalk);
        // The last activation of the agenda, and one in its middle.
        void *last = NULL, *middle = NULL;
        int count = 0;
        for (void *act = GetNextActivation(NULL); act != NULL; act = GetNextActivation(act)) {
          last = act;
          if (++count == 7) middle = act;
        }
        ASSERT_NE(middle, nullptr);
        if (change == 0) MoveActivationToTop(last);
        else SetActivationSalience(middle, 5);
        capture::Clear();
        RouteCommand("(progn (assert (p 40)) (assert (q 20)) (assert (p 13)) (assert (q 26)))", FALSE);
        RouteCommand("(agenda)", FALSE);
        RouteCommand("(run 5)", FALSE);
        RouteCommand("(assert (p 50) (q 50))", FALSE);
        RouteCommand("(agenda)", FALSE);
        transcripts[byWalk] = capture::Text;
        SetPlacementByWalk(FALSE);
      }
      ASSERT_EQ(FirstDifference(transcripts[0], transcripts[1]), "")
          << strategy << (change == 0 ? ", moved to the top" : ", salience set in place");
    }
  }
}

}  // namespace

namespace {

// Activations of one cycle go next to one another (a trigger fact joined
// with many rows, or one row with many facts), and are removed again newest
// first, oldest first or from the middle: every order of removal and every
// later placement agrees with the walk under every strategy.
TEST_F(StrategyIndexTest, RunsPlacedTogetherAndRemovedInEveryOrder)
{
  const char *const removals[] = {
      "(retract 1)",                                          // the trigger: every run at once
      "(loop-for-count (?i 2 41) (retract ?i))",              // oldest rows first
      "(loop-for-count (?i 0 39) (retract (- 41 ?i)))",       // newest rows first
      "(loop-for-count (?i 1 20) (retract (+ 1 (* 2 ?i))))",  // every other row
      "(progn (retract 21) (retract 2) (retract 41) (retract 22) (retract 3))",
  };
  for (const char *strategy : Strategies) {
    for (const char *removal : removals) {
      std::vector<std::string> program = {
          "(seed 5)", std::string("(set-strategy ") + strategy + ")",
          "(defrule wide (go) (row ?x ?y) (not (stop ?x)) =>)",
          "(defrule pair (row ?x ?y) (row ?y ?z) =>)",
          "(defrule low (declare (salience -1)) (go) (row ?x ?) =>)",
          "(reset)",
          "(assert (go))",
          "(loop-for-count (?i 1 40) (assert (row (mod (* ?i 7) 13) (mod (* ?i 3) 11))))",
          "(agenda)",
          removal,
          "(agenda)",
          "(assert (go))",
          "(assert (stop 3) (row 3 4) (row 4 3))",
          "(agenda)",
          "(run 30)",
          "(agenda)"};
      ASSERT_EQ(IndexAgainstWalk(program), "") << strategy << ", " << removal;
    }
  }
}

}  // namespace
