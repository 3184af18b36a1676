// The construct commands as typed: undefine, pretty-print, list, get-list,
// module and watch of a kind registered on a running system, with their
// argument errors.
#include "construct_fixture.h"

#include "argacces.h"
#include "commline.h"

using fixture::LoadText;
using fixture::Output;
using fixture::ThingKind;
using fixture::ThingNames;

namespace {

// The flag of the whole watch item: AddThingFunctions hands its address to AddWatchItem. Whether a
// single thing is watched is kept apart from it, in that thing's own watch field.
int WatchThings = FALSE;

void UndefthingCommand() { UndefconstructCommand("undefthing", ThingKind()); }
void PPThingCommand() { PPConstructCommand("ppthing", ThingKind()); }
void ListThingsCommand() { ListConstructCommand("list-things", ThingKind()); }
void GetThingListFunction(DATA_OBJECT *result)
{
  GetConstructListFunction("get-thing-list", result, ThingKind());
}
SYMBOL_HN *ThingModuleCommand() { return GetConstructModuleCommand("thing-module", ThingKind()); }

int GetThingWatch(void *t) { return ((fixture::thing *) t)->watch; }
void SetThingWatch(int state, void *t) { ((fixture::thing *) t)->watch = state; }
// The ignored int is the item's code, the 0 given to AddWatchItem; this function serves a single
// item and has no need to tell codes apart.
int ThingWatchAccess(int, int newState, struct expr *args)
{
  return ConstructSetWatchAccess(ThingKind(), newState, args, GetThingWatch, SetThingWatch);
}
int ThingWatchPrint(const char *logicalName, int, struct expr *args)
{
  return ConstructPrintWatchAccess(ThingKind(), logicalName, args, GetThingWatch, SetThingWatch);
}

void AddThingFunctions()
{
  // The restriction string gives the least and most arguments and then their type: "11w" takes
  // exactly one symbol, "01w" none or one. The argument count errors expected below come from
  // these strings.
  DefineFunction2("undefthing", 'v', PTIF UndefthingCommand, "UndefthingCommand", "11w");
  DefineFunction2("ppthing", 'v', PTIF PPThingCommand, "PPThingCommand", "11w");
  DefineFunction2("list-things", 'v', PTIF ListThingsCommand, "ListThingsCommand", "01w");
  DefineFunction2("get-thing-list", 'm', PTIF GetThingListFunction, "GetThingListFunction", "01w");
  DefineFunction2("thing-module", 'w', PTIF ThingModuleCommand, "ThingModuleCommand", "11w");
  AddWatchItem("things", 0, &WatchThings, 31, ThingWatchAccess, ThingWatchPrint);
}

class CommandTest : public ::testing::Test {
protected:
  // Leaves a and busy1 in MAIN, b in A, and B as the current module because it was defined last. B
  // imports from A alone, so an unqualified b is found from B while a and busy1 are not.
  void SetUp() override
  {
    fixture::InitializeFullSystem(AddThingFunctions);
    Clear();
    ASSERT_EQ(LoadText("(defthing a) (defthing busy1) (defmodule A (export ?ALL)) (defthing b)"
                       "(defmodule B (import A ?ALL))"),
              TRUE);
    Output().clear();
  }

  // Routes one command and answers everything it printed, error text first.
  std::string Run(const char *command)
  {
    Output().clear();
    RouteCommand(command, TRUE);
    // A command that fails can leave these flags set; they are reset so that the next command in
    // the test still runs.
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
    return Output()[WERROR] + Output()[WDISPLAY] + Output()["stdout"];
  }
};

}  // namespace

TEST_F(CommandTest, UndefineOneOrAll)
{
  EXPECT_EQ(Run("(undefthing nothing)"), "[PRNTUTIL1] Unable to find defthing nothing.\n");
  EXPECT_EQ(Run("(undefthing)"),
            "[ARGACCES4] Function undefthing expected exactly 1 argument(s)\n");
  EXPECT_EQ(Run("(undefthing busy1)"), "[PRNTUTIL1] Unable to find defthing busy1.\n");  // B is current
  SetCurrentModule(FindDefmodule("MAIN"));
  EXPECT_EQ(Run("(undefthing busy1)"), "[PRNTUTIL4] Unable to delete defthing busy1.\n");
  // The star covers the current module, here MAIN: a goes, busy1 is refused again, and A::b stays
  // even though it can be deleted, as the next command shows.
  EXPECT_EQ(Run("(undefthing *)"), "[PRNTUTIL4] Unable to delete defthing busy1.\n");
  EXPECT_EQ(ThingNames(), "MAIN::busy1 A::b ");
  EXPECT_EQ(Run("(undefthing A::b)"), "");
  EXPECT_EQ(ThingNames(), "MAIN::busy1 ");
}

TEST_F(CommandTest, PrettyPrintListAndModule)
{
  EXPECT_EQ(Run("(ppthing A::b)"), "(defthing A::b)\n");
  EXPECT_EQ(Run("(ppthing a)"), "[PRNTUTIL1] Unable to find defthing a.\n");

  // B holds no things, so not even a total line is printed.
  EXPECT_EQ(Run("(list-things)"), "");
  EXPECT_EQ(Run("(list-things MAIN)"), "a\nbusy1\nFor a total of 2 defthings.\n");
  EXPECT_EQ(Run("(list-things *)"),
            "MAIN:\n   a\n   busy1\nA:\n   b\nB:\nFor a total of 3 defthings.\n");
  EXPECT_EQ(Run("(list-things FOO)"),
            "[ARGACCES5] Function list-things expected argument #1 to be of type defmodule name\n");
  EXPECT_EQ(Run("(list-things MAIN A)"),
            "[ARGACCES4] Function list-things expected no more than 1 argument(s)\n");

  // With * the names carry their module; for one module they are bare. An unknown module still
  // yields an empty multifield, hence the () after the error text.
  EXPECT_EQ(Run("(get-thing-list *)"), "(MAIN::a MAIN::busy1 A::b)\n");
  EXPECT_EQ(Run("(get-thing-list A)"), "(b)\n");
  EXPECT_EQ(Run("(get-thing-list)"), "()\n");
  EXPECT_EQ(Run("(get-thing-list FOO)"),
            "[ARGACCES5] Function get-thing-list expected argument #1 to be of type defmodule "
            "name\n()\n");

  EXPECT_EQ(Run("(thing-module b)"), "A\n");  // visible from B through its import
  // A qualified name is answered from its module part: zzz does not exist, yet MAIN does. With Q,
  // which is no module, the lookup fails.
  EXPECT_EQ(Run("(thing-module MAIN::zzz)"), "MAIN\n");
  EXPECT_EQ(Run("(thing-module a)"), "[PRNTUTIL1] Unable to find defthing a.\nFALSE\n");
  EXPECT_EQ(Run("(thing-module Q::a)"), "[PRNTUTIL1] Unable to find defthing Q::a.\nFALSE\n");
}

TEST_F(CommandTest, WatchNamedThings)
{
  // The item name counts as argument 1, so missing is argument 3. Arguments are taken in order,
  // and b stays watched although the one after it fails.
  EXPECT_EQ(Run("(watch things b missing)"),
            "[ARGACCES5] Function watch expected argument #3 to be of type defthing\n");
  EXPECT_TRUE(GetThingWatch(FindNamedConstruct("A::b", ThingKind())));
  // Naming things changes their own flags and leaves the item's flag alone, so the listing below
  // shows things off and b on.
  EXPECT_FALSE(WatchThings);

  EXPECT_EQ(Run("(list-watch-items things b)"), "things = off\nb = on\n");
  EXPECT_EQ(Run("(list-watch-items things)"),
            "things = off\nMAIN:\n   a = off\n   busy1 = off\nA:\n   b = on\nB:\n");
  // Without names the command reaches the things of every module, so b is switched off too, though
  // it was switched on by name.
  EXPECT_EQ(Run("(unwatch things)"), "");
  EXPECT_FALSE(GetThingWatch(FindNamedConstruct("A::b", ThingKind())));
  EXPECT_EQ(Run("(watch things)"), "");
  EXPECT_TRUE(GetThingWatch(FindNamedConstruct("MAIN::a", ThingKind())));
}
