// Class internals that no transcript shows: class ids and their map, slot
// names and their ids, the traversal-id limit, busy classes in deletion and
// redefinition (a static default evaluated while the new definition is read
// may put the old class to use).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "capture_router.h"
#include "classcom.h"
#include "classfun.h"
#include "commline.h"
#include "constrct.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "msgfun.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// A reference, not a copy: the router installed in SetUpTestSuite writes into this string. It
// takes only "werror", so an empty string means that no error was printed, not that nothing was.
std::string &Errors = capture::Text;

// A language function that puts class A to use, as an instance of it would.
int HoldClassA(void)
{
  // The lookup happens at call time, so while a new definition of A is still being read it finds
  // the old class.
  DEFCLASS *cls = FindDefclass("A");
  // Nothing here gives the count back: the test must decrement it, or TearDown sets it to zero.
  if (cls != NULL) IncrementDefclassBusyCount(cls);
  return TRUE;
}

// Walks every bucket instead of calling FindDefclass, which returns a single class and so could
// not reveal a second one of the same name.
int ClassesNamed(const char *name)
{
  int count = 0;
  for (int i = 0; i < CLASS_TABLE_HASH_SIZE; i++) {
    for (DEFCLASS *cls = ClassTable[i]; cls != NULL; cls = cls->nextInBucket) {
      if (strcmp(ValueToString(cls->header.name), name) == 0) count++;
    }
  }
  return count;
}

void Command(const char *command) { RouteCommand(command, FALSE); }

class ClassTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite()
  {
    InitializeVORLA();
    DefineFunction2("hold-class-a", 'b', PTIF HoldClassA, "HoldClassA", "00");
    capture::Install("capture-errors", 100, {"werror"});
  }
  void SetUp() override
  {
    capture::CleanTest::SetUp();
    // The ids expected below start at 18, which holds only if no user class of an earlier test is
    // left.
    Clear();
  }
  void TearDown() override
  {
    // Let go of every hold a test left, so that clear can run.
    for (int i = 0; i < CLASS_TABLE_HASH_SIZE; i++) {
      // Set outright rather than decremented, because a test stopped by a failed ASSERT may leave
      // any number of holds.
      for (DEFCLASS *cls = ClassTable[i]; cls != NULL; cls = cls->nextInBucket) cls->busy = 0;
    }
    capture::CleanTest::TearDown();
  }
};

TEST_F(ClassTest, IdsOfSystemAndUserClasses)
{
  // One past the highest id in use: INITIAL-OBJECT has 17, so the next class gets 18.
  EXPECT_EQ(MaxClassID, 18);
  // The class of a primitive type has the type's own code as its id.
  EXPECT_EQ(FindDefclass("INTEGER")->id, INTEGER);
  EXPECT_EQ(FindDefclass("FUZZY-VALUE")->id, FUZZY_VALUE);
  EXPECT_EQ(FindDefclass("USER")->id, 16);
  EXPECT_EQ(FindDefclass("INITIAL-OBJECT")->id, 17);

  Command("(defclass A (is-a USER) (slot s))");
  Command("(defclass B (is-a USER) (slot s))");
  Command("(defclass C (is-a USER))");
  EXPECT_EQ(FindDefclass("A")->id, 18);
  EXPECT_EQ(FindDefclass("C")->id, 20);
  EXPECT_EQ(FindSlotNameID(AddSymbol("s")), 2);
  // A and B share one entry for the name s, counted once for each class.
  EXPECT_EQ(FindIDSlotNameHash(2)->useCount, 2);

  // A lower id stays taken in the map's order until every id above it goes.
  Command("(undefclass B)");
  // A, B and C had 18, 19 and 20. B's 19 is free, but C still holds 20, so the limit stays at 21.
  EXPECT_EQ(MaxClassID, 21);
  EXPECT_EQ(FindSlotNameID(AddSymbol("s")), 2);
  Command("(undefclass C)");
  // With C gone the limit drops past both free ids, and D below takes 19 again.
  EXPECT_EQ(MaxClassID, 19);
  Command("(defclass D (is-a USER))");
  EXPECT_EQ(FindDefclass("D")->id, 19);
  Command("(undefclass A)");
  Command("(undefclass D)");
  EXPECT_EQ(MaxClassID, 18);
  // A was the last class with a slot s, so the name's entry went with it.
  EXPECT_EQ(FindSlotNameID(AddSymbol("s")), -1);
  EXPECT_EQ(Errors, "");
}

TEST_F(ClassTest, TraversalIdsRunOutAfter128)
{
  for (int i = 0; i < MAX_TRAVERSALS; i++) ASSERT_EQ(GetTraversalID(), i);
  EXPECT_EQ(GetTraversalID(), -1);
  EXPECT_EQ(Errors, "[CLASSFUN2] Maximum number of simultaneous class hierarchy\n"
                    "  traversals exceeded 128.\n");
  // The refused request took no id: 128 releases balance the 128 successful calls, and the next id
  // is 0 again.
  for (int i = 0; i < MAX_TRAVERSALS; i++) ReleaseTraversalID();
  EXPECT_EQ(GetTraversalID(), 0);
  ReleaseTraversalID();
}

TEST_F(ClassTest, BusySubclassStopsDeletionPartway)
{
  Command("(defclass A (is-a USER))");
  Command("(defclass C (is-a A))");
  // C is defined before B so that deletion reaches it first.
  Command("(defclass B (is-a A))");
  IncrementDefclassBusyCount(FindDefclass("B"));

  EXPECT_EQ(DeleteClassUAG(FindDefclass("A")), FALSE);
  EXPECT_EQ(FindDefclass("C"), nullptr);  // handled before the busy one
  ASSERT_NE(FindDefclass("B"), nullptr);
  ASSERT_NE(FindDefclass("A"), nullptr);
  // The refusal does not bring C back; A is left with B alone.
  EXPECT_EQ(FindDefclass("A")->subclasses.count, 1);

  Command("(defclass A (is-a USER) (role concrete))");
  EXPECT_NE(Errors.find("[CLASSPSR3] A class cannot be redefined while\n"
                        "    outstanding references to it still exist.\n"),
            std::string::npos);
  // Still abstract, so the refused definition's concrete role never reached the old class.
  EXPECT_EQ(FindDefclass("A")->abstract, 1);
}

TEST_F(ClassTest, DefaultThatHoldsTheOldClassRefusesRedefinition)
{
  Command("(defclass A (is-a USER) (slot x))");
  DEFCLASS *old = FindDefclass("A");
  // Evaluating the default makes the old A busy after reading of the new definition has begun, so
  // a check made only at the start would miss it.
  Command("(defclass A (is-a USER) (slot y (default (hold-class-a))))");

  EXPECT_NE(Errors.find("[CLASSPSR3] A class cannot be redefined while"), std::string::npos);
  EXPECT_EQ(FindDefclass("A"), old);
  EXPECT_EQ(ClassesNamed("A"), 1);
  EXPECT_EQ(old->slotCount, 1);
  // Both definitions have one slot, so the count above cannot tell them apart. The missing y does,
  // and shows that the abandoned definition gave its slot name back.
  EXPECT_EQ(FindSlotNameID(AddSymbol("y")), -1);
  EXPECT_EQ(FindDefclass("USER")->subclasses.count, 2);  // INITIAL-OBJECT and A

  // One decrement matches the one hold, after which redefinition is accepted.
  DecrementDefclassBusyCount(old);
  Errors.clear();
  Command("(defclass A (is-a USER) (slot y (default 1)))");
  EXPECT_EQ(Errors, "");
  EXPECT_NE(FindDefclass("A"), nullptr);
  EXPECT_EQ(FindDefclass("A")->slotCount, 1);
}

TEST_F(ClassTest, ClassValuesKeepTheClassBusy)
{
  Command("(defclass A (is-a USER))");
  DEFCLASS *cls = FindDefclass("A");
  DATA_OBJECT value;
  SetType(value, DEFCLASS_PTR);
  SetValue(value, cls);
  ValueInstall(&value);
  // Storing the pointer in the value counts nothing; ValueInstall takes the hold and
  // ValueDeinstall returns it.
  EXPECT_EQ(cls->busy, 1);
  EXPECT_EQ(IsDefclassDeletable(cls), FALSE);
  EXPECT_EQ(IsDefclassDeletable(FindDefclass("USER")), FALSE);
  ValueDeinstall(&value);
  EXPECT_EQ(cls->busy, 0);
  EXPECT_EQ(IsDefclassDeletable(cls), TRUE);
}

// A handler as its parser leaves it: one count on the message name and the
// source text as its pretty-print form.
void AddHandlerWithSource(const char *className, const char *message, const char *source)
{
  SYMBOL_HN *name = AddSymbol(message);
  HANDLER *hnd = InsertHandlerHeader(FindDefclass(className), name, MPRIMARY);
  IncrementSymbolCount(name);
  // The one parameter is the instance itself, since the parameter list in the source is empty.
  hnd->minParams = hnd->maxParams = 1;
  // The handler gets a block of its own, with a byte for the closing NUL, instead of a pointer to
  // the caller's literal.
  hnd->ppForm = (char *) genalloc(strlen(source) + 1);
  strcpy(hnd->ppForm, source);
}

TEST_F(ClassTest, SaveWritesHandlersOfSystemClassesAfterEveryClass)
{
  Command("(defclass A (is-a USER))");
  AddHandlerWithSource("USER", "hello", "(defmessage-handler USER hello ())");
  AddHandlerWithSource("A", "greet", "(defmessage-handler A greet ())");
  Command("(defmodule B)");
  Command("(defclass C (is-a USER))");
  // Added after the handler of USER, so the order checked at the end cannot come from the order of
  // creation.
  AddHandlerWithSource("OBJECT", "bye", "(defmessage-handler OBJECT bye ())");

  const char *file = "test_classfun_save.tmp";
  ASSERT_EQ(Save(file), TRUE);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Removed before the checks, so a failed one leaves no file behind.
  remove(file);
  std::string saved = text.str();
  size_t classA = saved.find("(defclass MAIN::A");
  size_t greet = saved.find("(defmessage-handler A greet ())");
  size_t classC = saved.find("(defclass B::C");
  size_t hello = saved.find("(defmessage-handler USER hello ())");
  size_t bye = saved.find("(defmessage-handler OBJECT bye ())");
  ASSERT_NE(classA, std::string::npos);
  // A text that is not found gives npos, the largest size_t, which would pass as the last position
  // in the comparisons below.
  ASSERT_NE(hello, std::string::npos);
  ASSERT_NE(bye, std::string::npos);
  EXPECT_LT(classA, greet);
  EXPECT_LT(greet, classC);
  EXPECT_LT(classC, bye);
  EXPECT_LT(bye, hello);  // in the module's class order: OBJECT before USER
  // Undoes the module change made by the defmodule command, so that later commands work in MAIN.
  Command("(set-current-module MAIN)");
}

}  // namespace
