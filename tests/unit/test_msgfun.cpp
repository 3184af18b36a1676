// The handler table of a class: lookup by name through the order map,
// insertion among handlers whose names share an atom-table bucket, deletion
// by name, type and index with the refusals for system and running handlers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "capture_router.h"
#include "classcom.h"
#include "classfun.h"
#include "commline.h"
#include "constrct.h"
#include "msgfun.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// Another name for the capture buffer itself, so clearing it between steps drops the text captured
// so far.
std::string &Errors = capture::Text;

HANDLER *Add(DEFCLASS *cls, SYMBOL_HN *name, int type)
{
  HANDLER *hnd = InsertHandlerHeader(cls, name, type);
  // The handler refers to its name, so the symbol is counted once on its behalf, whichever type it
  // has.
  IncrementSymbolCount(name);
  return hnd;
}

// Two distinct message names that fall into one bucket of the atom table.
std::vector<SYMBOL_HN *> NamesSharingABucket()
{
  // Remembers the first name seen for each bucket and stops at the first repeat. The loop needs no
  // bound, because with finitely many buckets a repeat must come. Every name tried is counted, so
  // it stays in the table while the search goes on.
  std::map<unsigned, SYMBOL_HN *> seen;
  for (int i = 0;; i++) {
    SYMBOL_HN *name = AddSymbol(("msg-" + std::to_string(i)).c_str());
    IncrementSymbolCount(name);
    auto it = seen.find(name->bucket);
    if (it != seen.end()) return {it->second, name};
    seen[name->bucket] = name;
  }
}

class HandlerTableTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite()
  {
    InitializeVORLA();
    capture::Install("capture-errors", 100, {"werror"});
  }
  void SetUp() override
  {
    capture::CleanTest::SetUp();
    // Clearing removes the class A of the test before, so it can be defined afresh. Both class
    // pointers are then looked up again instead of being kept from test to test.
    Clear();
    RouteCommand("(defclass A (is-a USER))", FALSE);
    cls = FindDefclass("A");
    user = FindDefclass("USER");
  }
  DEFCLASS *cls = nullptr;
  DEFCLASS *user = nullptr;
};

TEST_F(HandlerTableTest, NamesSharingABucketAreFoundAndGrouped)
{
  std::vector<SYMBOL_HN *> names = NamesSharingABucket();
  Add(cls, names[0], MPRIMARY);
  Add(cls, names[1], MPRIMARY);
  HANDLER *after = Add(cls, names[0], MAFTER);
  // The array keeps the order of insertion, so the handlers sit at 0, 1 and 2; the sorted view is
  // the separate handlerOrder.
  EXPECT_EQ(FindHandlerByAddress(cls, names[0], MPRIMARY), &cls->handlers[0]);
  EXPECT_EQ(FindHandlerByAddress(cls, names[1], MPRIMARY), &cls->handlers[1]);
  EXPECT_EQ(FindHandlerByAddress(cls, names[0], MAFTER), after);
  // The bucket matches and an after handler exists, but for the other name, so lookup has to
  // compare the name itself and not stop at the bucket.
  EXPECT_EQ(FindHandlerByAddress(cls, names[1], MAFTER), nullptr);
  // The newest handler of a name stands first in its name's group.
  ASSERT_EQ(cls->handlerCount, 3);
  EXPECT_EQ(cls->handlerOrder[0], 2);
  EXPECT_EQ(cls->handlerOrder[1], 0);
  EXPECT_EQ(cls->handlerOrder[2], 1);
}

TEST_F(HandlerTableTest, LookupByText)
{
  // Handler indices count from 1, which leaves 0 free to mean "start" as an argument and "none" as
  // a result.
  EXPECT_EQ(GetNextDefmessageHandler(cls, 0), 0u);
  Add(cls, AddSymbol("ping"), MBEFORE);
  EXPECT_EQ(FindDefmessageHandler(cls, "ping", "before"), 1u);
  // A name that no class uses is an ordinary miss and prints nothing; an unknown type word is a
  // mistake of the caller and is reported.
  EXPECT_EQ(FindDefmessageHandler(cls, "no-such-message-anywhere", "primary"), 0u);
  EXPECT_EQ(Errors, "");
  EXPECT_EQ(FindDefmessageHandler(cls, "ping", "sideways"), 0u);
  EXPECT_EQ(Errors, "[MSGFUN7] Unrecognized message-handler type in handler-lookup.\n");
  EXPECT_EQ(GetNextDefmessageHandler(cls, 0), 1u);
  EXPECT_EQ(GetNextDefmessageHandler(cls, 1), 0u);
}

TEST_F(HandlerTableTest, DeletingTheFirstOfThreeRenumbersTheRest)
{
  SYMBOL_HN *a = AddSymbol("alpha");
  SYMBOL_HN *b = AddSymbol("beta");
  SYMBOL_HN *c = AddSymbol("gamma");
  Add(cls, a, MPRIMARY);
  Add(cls, b, MPRIMARY);
  Add(cls, c, MAROUND);
  // Removing index 1 moves beta from 2 to 1 and gamma from 3 to 2, so an index kept from before a
  // deletion names another handler. The order map must be renumbered as well, or the lookups by
  // name would miss.
  ASSERT_EQ(UndefmessageHandler(cls, 1), TRUE);
  ASSERT_EQ(cls->handlerCount, 2);
  EXPECT_EQ(FindDefmessageHandler(cls, "beta", "primary"), 1u);
  EXPECT_EQ(FindDefmessageHandler(cls, "gamma", "around"), 2u);
  EXPECT_EQ(FindDefmessageHandler(cls, "alpha", "primary"), 0u);
  EXPECT_STREQ(GetDefmessageHandlerName(cls, 2), "gamma");
  EXPECT_STREQ(GetDefmessageHandlerType(cls, 2), "around");
}

TEST_F(HandlerTableTest, DeletionByNameAndType)
{
  unsigned systemCount = user->handlerCount;
  Add(user, AddSymbol("extra"), MAFTER);
  Add(cls, AddSymbol("one"), MPRIMARY);
  Add(cls, AddSymbol("two"), MBEFORE);

  struct Case {
    DEFCLASS *target;
    const char *name;
    // Here -1 stands for every type and "*" for every name; report decides whether a refusal is
    // printed, not whether it happens.
    int type;
    int report;
    int result;
    const char *errors;
  } cases[] = {
      {user, "init", -1, TRUE, FALSE, "[MSGPSR3] System message-handlers may not be modified.\n"},
      {user, "init", MPRIMARY, FALSE, FALSE, ""},
      {user, "not-there", -1, TRUE, TRUE, ""},
      {cls, "not-there", MPRIMARY, TRUE, FALSE,
       "[MSGFUN8] Unable to delete message-handler(s) from class A.\n"},
      {cls, "not-there", MPRIMARY, FALSE, FALSE, ""},
      {cls, "*", MBEFORE, TRUE, TRUE, ""},
      {user, "*", -1, TRUE, TRUE, ""},
  };
  // The cases share one state and run in order: the "*" of type before removes "two", and the last
  // one removes "extra" while passing over the system handlers.
  for (const Case &c : cases) {
    Errors.clear();
    EXPECT_EQ(DeleteHandler(c.target, AddSymbol(c.name), c.type, c.report), c.result) << c.name;
    EXPECT_EQ(Errors, c.errors) << c.name;
  }
  EXPECT_EQ(user->handlerCount, systemCount);  // only "extra" went
  ASSERT_EQ(cls->handlerCount, 1);
  EXPECT_STREQ(GetDefmessageHandlerName(cls, 1), "one");
}

TEST_F(HandlerTableTest, RunningHandlersAndIncompleteSpecificationsRefuse)
{
  Add(cls, AddSymbol("one"), MPRIMARY);
  // A nonzero busy count marks the handler as running. It is set by hand here and put back to 0
  // before the clearing deletion below, which would otherwise be refused.
  cls->handlers[0].busy = 1;
  EXPECT_EQ(IsDefmessageHandlerDeletable(cls, 1), FALSE);
  EXPECT_EQ(UndefmessageHandler(cls, 1), FALSE);
  EXPECT_EQ(Errors, "[MSGFUN8] Unable to delete message-handler(s) from class A.\n");
  cls->handlers[0].busy = 0;
  EXPECT_EQ(IsDefmessageHandlerDeletable(cls, 1), TRUE);
  // Index 1 of USER is a system handler, so it is refused although it is not running.
  EXPECT_EQ(IsDefmessageHandlerDeletable(user, 1), FALSE);

  Errors.clear();
  // Without a class, a particular index has no meaning and is refused; index 0 asks for all
  // handlers of all classes.
  EXPECT_EQ(UndefmessageHandler(NULL, 2), FALSE);
  EXPECT_EQ(Errors, "[MSGCOM1] Incomplete message-handler specification for deletion.\n");
  EXPECT_EQ(UndefmessageHandler(NULL, 0), TRUE);
  EXPECT_EQ(cls->handlerCount, 0);
  // The seven system handlers of USER outlast even the deletion of everything, and the call still
  // counts as a success.
  EXPECT_EQ(user->handlerCount, 7);
}

}  // namespace
