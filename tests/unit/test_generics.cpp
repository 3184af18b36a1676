// Generic functions seen from inside: the implicit methods built from
// argument restriction strings that no registered function has, the
// classes each type letter stands for, and the busy counts that keep
// generic functions and the classes of their restrictions alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_router.h"
#include "bload.h"
#include "classcom.h"
#include "commline.h"
#include "expressn.h"
#include "extnfunc.h"
#include "genrcfun.h"
#include "immthpsr.h"
#include "memory.h"
#include "genrcpsr.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// Being a reference to the router's buffer, clearing Shown empties the captured text itself; no
// second copy can get out of step.
std::string &Shown = capture::Text;

void StartGenericTests()
{
  InitializeVORLA();
  capture::Install("shown", 30, {"stdout", "wvorla", "werror", "wwarning", "wdialog", "wdisplay", "wtrace"});
}

// Clears the knowledge base before each test, so names such as down, kept or A carry nothing over
// from an earlier one. The text that clearing may print is dropped as well, which lets a test
// compare whole outputs.
class GenericTest : public capture::CleanTest {
 protected:
  void SetUp() override
  {
    capture::StartOnce({StartGenericTests});
    capture::CleanTest::SetUp();
    RouteCommand("(clear)", FALSE);
    Shown.clear();
  }
  void TearDown() override
  {
    // The flag is global. Resetting it here too means a test that ends early with it set cannot
    // make the next test's constructs be refused.
    BloadActive = FALSE;
    capture::CleanTest::TearDown();
  }

  // Runs one command as the prompt does, which clears the error and halt
  // flags first, and answers what it printed.
  std::string Run(const std::string &command)
  {
    ResetEvaluation();
    Shown.clear();
    // TRUE asks for the command's value to be printed, which is why expected texts hold results
    // such as "(1)" and not just messages. SetUp passes FALSE.
    RouteCommand(command.c_str(), TRUE);
    return Shown;
  }

  // Lists the methods in the order the generic function stores them, which need not follow their
  // numbers: "13nisf" yields SYS3, SYS1, SYS2.
  static std::vector<std::string> Descriptions(DEFGENERIC *generic)
  {
    std::vector<std::string> lines;
    char buffer[256];
    for (unsigned i = 0; i < generic->mcnt; i++) {
      PrintMethod(buffer, sizeof(buffer), &generic->methods[i]);
      lines.push_back(buffer);
    }
    return lines;
  }
};

// A restriction string gives the minimum count, the maximum count (* for no limit), the default
// type letter, then one letter per argument. "13nisf" thus means one to three arguments, INTEGER,
// STRING, FLOAT: SYS3 takes one, SYS1 two, and SYS2 adds a wildcard for the third. A <qry> marks a
// wildcard whose length is limited; "2*n" has no limit and so no query.
TEST_F(GenericTest, ImplicitMethodsFollowTheRestrictionString)
{
  struct Case {
    const char *restrictions;
    std::vector<std::string> methods;
  };
  const Case cases[] = {
      {NULL, {"SYS1  $?"}},
      {"11", {"SYS1  ()"}},
      {"2*n", {"SYS1  (NUMBER) (NUMBER) ($? NUMBER)"}},
      {"13n", {"SYS1  (NUMBER) ($? NUMBER <qry>)"}},
      {"02", {"SYS1  ($? <qry>)"}},
      // The last letter becomes the type of the bounded wildcard.
      {"12nis", {"SYS1  (INTEGER) ($? STRING <qry>)"}},
      {"13nisf", {"SYS3  (INTEGER)", "SYS1  (INTEGER) (STRING)", "SYS2  (INTEGER) (STRING) ($? FLOAT <qry>)"}},
      {"14iis", {"SYS2  (INTEGER)", "SYS1  (INTEGER) (STRING) ($? INTEGER <qry>)"}},
      {"22", {"SYS1  () ()"}},
  };
  int n = 0;
  for (const Case &c : cases) {
    // A fresh name for each case, probe0 to probe8, keeps methods of one string from mixing with
    // those of the next.
    std::string name = "probe" + std::to_string(n++);
    Run("(defgeneric " + name + ")");
    DEFGENERIC *generic = static_cast<DEFGENERIC *>(FindDefgeneric(name.c_str()));
    ASSERT_NE(generic, nullptr);
    struct expr *actions = GenConstant(FUNCTION_CALL, FindFunction("create$"));
    BuildImplicitMethods(generic, c.restrictions, actions);
    ReturnExpression(actions);
    EXPECT_EQ(Descriptions(generic), c.methods) << (c.restrictions ? c.restrictions : "none");
    for (unsigned i = 0; i < generic->mcnt; i++) EXPECT_TRUE(generic->methods[i].system);
  }
}

TEST_F(GenericTest, BoundedWildcardCountsItsValues)
{
  Run("(defgeneric bounded)");
  DEFGENERIC *generic = static_cast<DEFGENERIC *>(FindDefgeneric("bounded"));
  ASSERT_NE(generic, nullptr);
  struct expr *actions = GenConstant(FUNCTION_CALL, FindFunction("create$"));
  BuildImplicitMethods(generic, "13n", actions);
  // The expression is released before the calls below, so the methods must not depend on the
  // caller's copy.
  ReturnExpression(actions);
  // "13n" becomes one NUMBER plus a wildcard of at most two. Three arguments fill it, one leaves
  // it empty, and four would put three values in it, so no method applies. A failed call still
  // prints its value, FALSE, after the error.
  EXPECT_EQ(Run("(bounded 1 2 3)"), "(1 2 3)\n");
  EXPECT_EQ(Run("(bounded 1)"), "(1)\n");
  EXPECT_EQ(Run("(bounded 1 2 3 4)"), "[GENRCEXE1] No applicable methods for bounded.\nFALSE\n");
  EXPECT_EQ(Run("(bounded 1 a)"), "[GENRCEXE1] No applicable methods for bounded.\nFALSE\n");
}

TEST_F(GenericTest, TypeLettersNameTheirClasses)
{
  struct Case {
    int letter;
    std::vector<std::string> classes;
  };
  const Case cases[] = {
      {'u', {}},
      {'*', {}},
      {'n', {"NUMBER"}},
      {'i', {"INTEGER"}},
      {'f', {"FLOAT"}},
      {'s', {"STRING"}},
      {'w', {"SYMBOL"}},
      {'k', {"LEXEME"}},
      {'j', {"INSTANCE-NAME", "LEXEME"}},
      {'e', {"INSTANCE", "SYMBOL"}},
      {'m', {"MULTIFIELD"}},
      {'x', {"INSTANCE-ADDRESS"}},
      {'y', {"FACT-ADDRESS"}},
      {'a', {"EXTERNAL-ADDRESS"}},
      {'q', {"MULTIFIELD", "LEXEME"}},
      {'h', {"FACT-ADDRESS", "INSTANCE", "INTEGER", "SYMBOL"}},
  };
  for (const Case &c : cases) {
    RESTRICTION *rst = RestrictionFromTypeLetter(c.letter);
    std::vector<std::string> names;
    for (unsigned i = 0; i < rst->tcnt; i++) {
      names.push_back(ValueToString(static_cast<DEFCLASS *>(rst->types[i])->header.name));
    }
    EXPECT_EQ(names, c.classes) << (char) c.letter;
    // The restriction belongs to the test. Wrapping it in a one-element parameter list lets the
    // parser's own cleanup routine release it.
    DeleteTempRestricts(NewTempParameter(NULL, rst));
  }
}

TEST_F(GenericTest, OnlyOtherConstructsKeepAGenericFunctionBusy)
{
  Run("(defclass A (is-a USER))");
  Run("(defmethod down ((?n INTEGER) (?a A)) (if (> ?n 0) then (down (- ?n 1) ?a) else done))");
  DEFGENERIC *down = static_cast<DEFGENERIC *>(FindDefgeneric("down"));
  DEFCLASS *a = FindDefclass("A");
  ASSERT_NE(down, nullptr);
  ASSERT_NE(a, nullptr);
  // The method's recursive call does not count; its restriction holds A.
  EXPECT_EQ(down->busy, 0);
  // Kept as a baseline, since the checks below concern changes in the count and not its absolute
  // value.
  long classBusy = a->busy;
  EXPECT_GT(classBusy, 0);

  Run("(deffunction caller () (down 2 1))");
  EXPECT_EQ(down->busy, 1);
  EXPECT_FALSE(IsDefgenericDeletable(down));
  EXPECT_EQ(Run("(undeffunction caller)"), "");
  EXPECT_EQ(down->busy, 0);

  // The same restrictions replace method 1 instead of adding another. The old hold on A must be
  // given up as the new one is taken, leaving the count level; a missed release would later block
  // undefclass.
  Run("(defmethod down ((?n INTEGER) (?a A)) redefined)");
  EXPECT_EQ(a->busy, classBusy);
  EXPECT_EQ(Run("(undefmethod down 1)"), "");
  EXPECT_EQ(a->busy, classBusy - 1);
  EXPECT_EQ(Run("(undefclass A)"), "");
}

}  // namespace

namespace {

TEST_F(GenericTest, NothingChangesWhileAnImageIsLoaded)
{
  Run("(defmethod kept ((?x INTEGER)) ?x)");
  // Only the flag is set and no image is loaded, so kept must be defined beforehand; afterwards
  // its definition would be refused.
  BloadActive = TRUE;
  struct Case {
    const char *command;
    const char *message;
  };
  const Case cases[] = {
      {"(defgeneric fresh)",
       "\n[BLOAD1] Cannot load defgeneric construct with binary load in effect.\n\nERROR:\n(defgeneric \n"},
      {"(defmethod kept ((?x FLOAT)) ?x)",
       "\n[BLOAD1] Cannot load defmethod construct with binary load in effect.\n\nERROR:\n(defmethod \n"},
      {"(undefmethod kept 1)", "[PRNTUTIL4] Unable to delete method kept #1.\n"},
      {"(undefmethod * *)", "[PRNTUTIL4] Unable to delete method *.\n"},
      {"(undefgeneric kept)", "[PRNTUTIL4] Unable to delete defgeneric kept.\n"},
      {"(kept 4)", "4\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.command), c.message) << c.command;
  EXPECT_EQ(FindDefgeneric("fresh"), nullptr);
  EXPECT_EQ(static_cast<DEFGENERIC *>(FindDefgeneric("kept"))->mcnt, 1);
  // With the flag down the same undefgeneric succeeds, which shows that the flag alone caused the
  // refusal above.
  BloadActive = FALSE;
  EXPECT_EQ(Run("(undefgeneric kept)"), "");
}

}  // namespace
