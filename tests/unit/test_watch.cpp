// Watch items: registry order, setting by name and for all items, access and
// print routines, the three commands with their errors, and the "wtrace"
// router. The items here are the test's own, so the tests do not depend on
// which subsystems registered theirs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

extern "C" {
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"
#include "watch.h"
}

#include "capture_router.h"

namespace {

// A reference, so clearing it or comparing it acts on the very string the capture holds.
std::string &Output = capture::Text;

// Gamma alone starts on, so that listings and value checks can tell an item that is on from one
// that is off. The registry gets the addresses of these flags, so a test may also set one
// directly.
int AlphaFlag = 0, BetaFlag = 0, GammaFlag = 1, DeltaFlag = 0, EpsilonFlag = 0;

// What the access and print routines were asked: code, state and the names
// of the constructs. A construct named "bad" is not found.
struct AccessCall {
  int code;
  // The 0 or 1 given to the access routine; -1 marks a call of the print routine, which receives
  // no state.
  int state;
  std::vector<std::string> names;
};
// Both fakes append here in the order they are called, so the size counts calls and the index
// gives their order.
std::vector<AccessCall> Calls;

// Follows the nextArg chain and copies each text, so a record stays valid after its expression is
// returned. A NULL list gives an empty vector.
std::vector<std::string> Names(struct expr *args)
{
  std::vector<std::string> names;
  for (; args != NULL; args = args->nextArg) names.push_back(ValueToString(args->value));
  return names;
}

// Records the call before it looks for "bad", so a failing call is counted too.
int FakeAccess(int code, int state, struct expr *args)
{
  Calls.push_back({code, state, Names(args)});
  for (const std::string &n : Calls.back().names)
    if (n == "bad") return FALSE;
  return TRUE;
}

// Prints its line even when it goes on to return FALSE, so a listing with a construct that is not
// found has both output and an error.
int FakePrint(const char *logicalName, int code, struct expr *args)
{
  Calls.push_back({code, -1, Names(args)});
  PrintVORLA(logicalName, "   constructs listed\n");
  for (const std::string &n : Calls.back().names)
    if (n == "bad") return FALSE;
  return TRUE;
}

// Must restore the same values as the initializers. It writes the flags directly, so no access
// routine runs and nothing is added to Calls.
void ResetFlags()
{
  AlphaFlag = BetaFlag = DeltaFlag = EpsilonFlag = 0;
  GammaFlag = 1;
}

// Evaluates (function word...) with symbol arguments, or an integer for "#n".
void Call(const char *function, std::vector<std::string> words)
{
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(function));
  // A fatal assertion only leaves this function, which must return void for it; the calling test
  // carries on.
  ASSERT_NE(call->value, nullptr) << function;
  struct expr *last = NULL;
  for (const std::string &w : words) {
    // "#3" becomes the integer 3, while "r1" stays a symbol.
    struct expr *arg = (w[0] == '#') ? GenConstant(INTEGER, AddLong(atoi(w.c_str() + 1)))
                                     : GenConstant(SYMBOL, AddSymbol(w.c_str()));
    // The first argument hangs from the call itself and each later one from its predecessor, which
    // keeps the order of the words.
    if (last == NULL)
      call->argList = arg;
    else
      last->nextArg = arg;
    last = arg;
  }
  // The result is not looked at: the tests judge a call by the flags, Output, Calls and the
  // evaluation error.
  DATA_OBJECT result;
  EvaluateExpression(call, &result);
  ReturnExpression(call);
}

// The registry is filled once and shared by the tests of the suite, so a test must not leave an
// extra item behind. Only flags, records, output and the error state are reset for each test.
class WatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    // WTRACE is captured so that the router test can see which traces get through; listings arrive
    // on WDISPLAY and messages on WERROR.
    capture::Install("capture", 100, {WDISPLAY, WERROR, WTRACE});
    WatchFunctionDefinitions();
    // Registered out of list order: equal priorities put the newer first.
    ASSERT_TRUE(AddWatchItem("delta", 0, &DeltaFlag, 0, NULL, NULL));
    // Beta is the only item with code 1, so a recorded code tells whether beta or another item was
    // asked. Priorities 80, 40, 30, 0 and 0 give alpha, beta, gamma, epsilon, delta.
    ASSERT_TRUE(AddWatchItem("beta", 1, &BetaFlag, 40, FakeAccess, FakePrint));
    ASSERT_TRUE(AddWatchItem("gamma", 0, &GammaFlag, 30, NULL, NULL));
    ASSERT_TRUE(AddWatchItem("alpha", 0, &AlphaFlag, 80, FakeAccess, FakePrint));
    ASSERT_TRUE(AddWatchItem("epsilon", 0, &EpsilonFlag, 0, NULL, NULL));
  }
  // The error flag is cleared as well because some tests end with it set.
  void SetUp() override
  {
    ResetFlags();
    Calls.clear();
    Output.clear();
    SetEvaluationError(FALSE);
  }
};

TEST_F(WatchTest, ItemsAreListedByPriority)
{
  const char *order[] = {"alpha", "beta", "gamma", "epsilon", "delta"};
  // Positions count from 1, so index 0 of the array is item 1; 0 and 6 lie outside the list and
  // give no name.
  for (int i = 0; i < 5; i++) EXPECT_STREQ(GetNthWatchName(i + 1), order[i]) << i + 1;
  EXPECT_EQ(GetNthWatchName(6), nullptr);
  EXPECT_EQ(GetNthWatchName(0), nullptr);
  EXPECT_EQ(GetNthWatchValue(3), 1);
  EXPECT_EQ(GetNthWatchValue(1), 0);
  // -1 means that there is no such item, which keeps it apart from 0 for an item that is off.
  EXPECT_EQ(GetNthWatchValue(6), -1);
  EXPECT_EQ(GetWatchItem("gamma"), 1);
  EXPECT_EQ(GetWatchItem("no-such-item"), -1);
  // "all" is a word the setting routines understand, not an entry of the registry.
  EXPECT_EQ(GetWatchItem("all"), -1);

  int other = 1;
  // A duplicate name is refused. Had it been accepted, priority 100 would have put beta before
  // alpha and its flag would have made the value 1 instead of 0.
  EXPECT_FALSE(AddWatchItem("beta", 7, &other, 100, NULL, NULL));
  EXPECT_STREQ(GetNthWatchName(1), "alpha") << "a refused item changes nothing";
  EXPECT_EQ(GetWatchItem("beta"), 0);
  EXPECT_EQ(GetNthWatchName(6), nullptr);
}

TEST_F(WatchTest, SetWatchItemByNameAndForAll)
{
  EXPECT_TRUE(SetWatchItem("all", 1, NULL));
  for (int *flag : {&AlphaFlag, &BetaFlag, &GammaFlag, &DeltaFlag, &EpsilonFlag}) EXPECT_EQ(*flag, 1);
  ASSERT_EQ(Calls.size(), 2u) << "only items with an access routine are called";
  // Code 0 is alpha and code 1 is beta: the items are visited in list order.
  EXPECT_EQ(Calls[0].code, 0);
  EXPECT_EQ(Calls[1].code, 1);
  EXPECT_EQ(Calls[1].state, 1);

  EXPECT_TRUE(Unwatch("all"));
  for (int *flag : {&AlphaFlag, &BetaFlag, &GammaFlag, &DeltaFlag, &EpsilonFlag}) EXPECT_EQ(*flag, 0);

  EXPECT_FALSE(SetWatchItem("alpha", 2, NULL)) << "a state other than 0 or 1";
  EXPECT_EQ(AlphaFlag, 0);
  EXPECT_FALSE(Watch("no-such-item"));
  EXPECT_TRUE(Watch("gamma"));
  EXPECT_EQ(GammaFlag, 1);
  // The refused state and the unknown name above are reported by the return value alone, without
  // an evaluation error.
  EXPECT_FALSE(GetEvaluationError());
}

TEST_F(WatchTest, NamedConstructsLeaveTheItemSwitchAlone)
{
  // The test owns this list: it passes it twice and returns it once at the end.
  struct expr *args = GenConstant(SYMBOL, AddSymbol("r1"));
  EXPECT_TRUE(SetWatchItem("beta", 1, args));
  EXPECT_EQ(BetaFlag, 0);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].names, std::vector<std::string>{"r1"});
  EXPECT_EQ(Calls[0].code, 1);
  EXPECT_FALSE(GetEvaluationError());

  // A construct that is not found stops "all" at the first item that fails.
  Calls.clear();
  // The list is now r1, bad. Alpha comes first and has an access routine, so it is the one that
  // fails.
  args->nextArg = GenConstant(SYMBOL, AddSymbol("bad"));
  EXPECT_FALSE(SetWatchItem("all", 1, args));
  EXPECT_TRUE(GetEvaluationError());
  EXPECT_EQ(Calls.size(), 1u) << "beta is not visited after alpha failed";
  EXPECT_EQ(AlphaFlag, 0);
  ReturnExpression(args);
}

TEST_F(WatchTest, WatchAndUnwatchCommands)
{
  Call("watch", {"alpha"});
  EXPECT_EQ(AlphaFlag, 1);
  Call("unwatch", {"alpha"});
  EXPECT_EQ(AlphaFlag, 0);
  Call("watch", {"all"});
  EXPECT_EQ(DeltaFlag, 1);
  Call("unwatch", {"all"});
  EXPECT_EQ(DeltaFlag, 0);
  EXPECT_EQ(Output, "");

  Calls.clear();
  Call("watch", {"beta", "r1", "r2"});
  EXPECT_EQ(BetaFlag, 0);
  ASSERT_EQ(Calls.size(), 1u);
  // The extra parentheses keep the macro from splitting the braces at the comma. The item's own
  // name is not among the constructs passed on.
  EXPECT_EQ(Calls[0].names, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(Calls[0].state, 1);
  EXPECT_FALSE(GetEvaluationError());

  Call("unwatch", {"beta", "bad"});
  EXPECT_TRUE(GetEvaluationError()) << "the access routine did not find a construct";
}

TEST_F(WatchTest, CommandErrors)
{
  // The message is searched for inside the output, so a row may give just its beginning. "all" is
  // refused for list-watch-items although watch and unwatch accept it.
  struct Case {
    const char *function;
    std::vector<std::string> words;
    const char *message;
  } cases[] = {
      {"watch", {"foo"}, "Function watch expected argument #1 to be of type watchable symbol\n"},
      {"unwatch", {"foo"}, "Function unwatch expected argument #1 to be of type watchable symbol\n"},
      {"list-watch-items", {"all"},
       "Function list-watch-items expected argument #1 to be of type watchable symbol\n"},
      {"list-watch-items", {"foo"},
       "Function list-watch-items expected argument #1 to be of type watchable symbol\n"},
      {"list-watch-items", {"#3"},
       "Function list-watch-items expected argument #1 to be of type watchable symbol\n"},
      {"watch", {"all", "foo"}, "Function watch expected exactly 1 argument"},
      {"unwatch", {"gamma", "x"}, "Function unwatch expected exactly 1 argument"},
      {"list-watch-items", {"gamma", "x"}, "Function list-watch-items expected exactly 1 argument"},
      {"watch", {"#3"}, "Function watch expected argument #1 to be of type symbol"},
  };
  for (const Case &c : cases) {
    // SetUp runs once for the whole test, so each row needs its own reset; otherwise an earlier
    // row's message or error could satisfy a later one.
    ResetFlags();
    Calls.clear();
    Output.clear();
    SetEvaluationError(FALSE);
    Call(c.function, c.words);
    std::string what = std::string(c.function) + " " + c.words[0];
    EXPECT_TRUE(GetEvaluationError()) << what;
    EXPECT_NE(Output.find(c.message), std::string::npos) << what << ": " << Output;
    // A bad call must be refused before it reaches an item: no routine is asked and the flags keep
    // their reset values.
    EXPECT_TRUE(Calls.empty()) << what;
    EXPECT_EQ(AlphaFlag + BetaFlag + DeltaFlag + EpsilonFlag, 0) << what;
    EXPECT_EQ(GammaFlag, 1) << what;
  }
}

TEST_F(WatchTest, ListWatchItems)
{
  Call("list-watch-items", {});
  // Without constructs the print routines of alpha and beta are not called, so just the state
  // lines appear.
  EXPECT_EQ(Output, "alpha = off\nbeta = off\ngamma = on\nepsilon = off\ndelta = off\n");

  Output.clear();
  Call("list-watch-items", {"gamma"});
  EXPECT_EQ(Output, "gamma = on\n");

  Output.clear();
  // Set behind the registry's back; the listing reads the current value through the registered
  // address.
  AlphaFlag = 1;
  Call("list-watch-items", {"alpha", "r1"});
  EXPECT_EQ(Output, "alpha = on\n   constructs listed\n");
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].names, std::vector<std::string>{"r1"});
  EXPECT_FALSE(GetEvaluationError());

  Output.clear();
  Call("list-watch-items", {"beta", "bad"});
  // The state line and the routine's own text come out before the failure is raised.
  EXPECT_EQ(Output, "beta = off\n   constructs listed\n");
  EXPECT_TRUE(GetEvaluationError());
}

TEST_F(WatchTest, TraceRouterSwallowsTracesOnlyWhileActive)
{
  PrintVORLA(WTRACE, "shown ");
  // The first trace reached the capture, so the router was inactive until here. It takes WTRACE
  // only, and must be deactivated again or later traces would be lost.
  ActivateRouter("wtrace");
  PrintVORLA(WTRACE, "swallowed ");
  PrintVORLA(WDISPLAY, "other names pass ");
  DeactivateRouter("wtrace");
  PrintVORLA(WTRACE, "shown again");
  EXPECT_EQ(Output, "shown other names pass shown again");
}

}  // namespace
