// What the unit tests share to watch the engine's output: a router that
// claims a few logical names and keeps what is printed on them, the
// once-only start-up of the engine's tables, and a fixture that runs each
// test from the top level with clean evaluation flags.
//
//   capture::StartOnce({InitializeMemory, InitializeAtomTables});
//   capture::Install("capture", 100, {WERROR, WWARNING});
//   ... capture::Text holds every claimed text, capture::ByName per name.
#ifndef VORLA_TEST_CAPTURE_ROUTER_H
#define VORLA_TEST_CAPTURE_ROUTER_H

#include <gtest/gtest.h>

#include <stdio.h>

#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commline.h"
#include "evaluatn.h"
#include "router.h"
#include "sysdep.h"

namespace capture {

// Everything printed on the claimed names, in order, and the same split by
// logical name.
inline std::string Text;
inline std::map<std::string, std::string> ByName;

// The logical names the capture claims.
inline std::vector<std::string> Claimed;

inline int Query(const char *logicalName)
{
  for (const std::string &name : Claimed) {
    if (name == logicalName) return TRUE;
  }
  return FALSE;
}

inline int Print(const char *logicalName, const char *text)
{
  Text += text;
  ByName[logicalName] += text;
  return TRUE;
}

// A dying test program's output is read from its standard error, so a death
// test sends the claimed names there.
inline int PrintToStderr(const char *, const char *text)
{
  fputs(text, stderr);
  return TRUE;
}

inline void Clear()
{
  Text.clear();
  ByName.clear();
}

// Adds the router claiming names; print may replace the routine that keeps
// the text. A router name already installed is not added again, so suites
// that share a program may all ask for it.
inline void Install(const char *routerName, int priority, std::initializer_list<const char *> names,
                    int (*print)(const char *, const char *) = Print)
{
  static std::set<std::string> installed;
  if (!installed.insert(routerName).second) return;
  for (const char *name : names) Claimed.push_back(name);
  AddRouter(routerName, priority, Query, print, NULL, NULL, NULL);
}

// From here on the claimed names go to the standard error, ahead of the
// capture.
inline void ToStderr(const char *routerName, int priority)
{
  AddRouter(routerName, priority, Query, PrintToStderr, NULL, NULL, NULL);
}

// Runs the start-up steps the first time a test program asks and never
// again: the engine's tables may be brought up only once, however many
// suites or environments share the program.
inline void StartOnce(std::initializer_list<void (*)(void)> steps)
{
  static bool started = false;
  if (started) return;
  started = true;
  for (void (*step)(void) : steps) (*step)();
}

// Each test starts at evaluation depth 0 with the error and halt flags
// clear and an empty capture, and leaves the depth and the flags clean.
class CleanTest : public ::testing::Test {
 public:
  static void ResetEvaluation()
  {
    CurrentEvaluationDepth = 0;
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
  }

 protected:
  void SetUp() override
  {
    ResetEvaluation();
    Clear();
  }
  void TearDown() override { ResetEvaluation(); }
};

// Runs the commands one by one from the top level with clean flags: each
// command followed by what it printed on the claimed names.
inline std::string Transcript(const std::vector<std::string> &commands)
{
  std::string transcript;
  for (const std::string &command : commands) {
    CleanTest::ResetEvaluation();
    Clear();
    RouteCommand(command.c_str(), TRUE);
    transcript += command + "\n" + Text;
  }
  return transcript;
}

// The engine as the comparison tests run it: empty, under the depth
// strategy and when-defined salience.
inline void RestoreEngineSettings()
{
  RouteCommand("(clear)", FALSE);
  RouteCommand("(set-strategy depth)", FALSE);
  RouteCommand("(set-salience-evaluation when-defined)", FALSE);
}

// The engine started once with every output name shown, for the tests that
// run random programs twice and compare what they print.
inline void StartComparisonEngine()
{
  InitializeVORLA();
  Install("shown", 30, {"stdout", "wvorla", "werror", "wwarning", "wdisplay", "wtrace"});
}

class ComparisonTest : public CleanTest {
 protected:
  void SetUp() override
  {
    StartOnce({StartComparisonEngine});
    CleanTest::SetUp();
  }
  void TearDown() override
  {
    RestoreEngineSettings();
    CleanTest::TearDown();
  }
};

// The transcript of a program run from a cleared engine under the default
// strategy and salience evaluation, with one of the engine's switches (a
// flag that tests turn off to compare) set for the run and on again after.
inline std::string TranscriptWithSwitch(int *engineSwitch, bool on, const std::vector<std::string> &commands)
{
  *engineSwitch = on ? TRUE : FALSE;
  RestoreEngineSettings();
  std::string transcript = Transcript(commands);
  RouteCommand("(clear)", FALSE);
  *engineSwitch = TRUE;
  return transcript;
}

// The first line where two transcripts part, with its number and each
// side's line under its label; empty when they agree.
inline std::string FirstDifference(const std::string &a, const std::string &b, const char *aLabel,
                                   const char *bLabel)
{
  std::istringstream x(a), y(b);
  std::string lx, ly;
  for (int line = 1;; line++) {
    bool gx = (bool) std::getline(x, lx), gy = (bool) std::getline(y, ly);
    if (!gx && !gy) return "";
    if (!gx || !gy || (lx != ly))
      return "line " + std::to_string(line) + ": " + aLabel + " \"" + lx + "\", " + bLabel + " \"" + ly + "\"";
  }
}

// Runs the program of every seed from 1 to seeds with an engine switch on,
// then off, and expects the same transcripts; the counter of what the
// switch does must stand still with it off. Adds to *movedOn how far the
// counter moved with the switch on, so that a test can show the compared
// runs were made differently.
inline void CompareSwitchedRuns(int *engineSwitch, const unsigned long long *counter, unsigned seeds,
                                std::vector<std::string> (*program)(unsigned), const char *onLabel,
                                const char *offLabel, unsigned long long *movedOn)
{
  for (unsigned seed = 1; seed <= seeds; seed++) {
    std::vector<std::string> commands = program(seed);
    unsigned long long before = *counter;
    std::string on = TranscriptWithSwitch(engineSwitch, true, commands);
    *movedOn += *counter - before;
    before = *counter;
    std::string off = TranscriptWithSwitch(engineSwitch, false, commands);
    ASSERT_EQ(*counter, before) << "the counter moved with the switch off (" << offLabel << "), seed " << seed;
    ASSERT_EQ(FirstDifference(on, off, onLabel, offLabel), "") << "seed " << seed;
  }
}

}  // namespace capture

#endif
