// Tests of the language-function registry: return-letter and restriction
// validation at registration, lookup by interned name, the flag-changing
// operations and their messages, the reading of restriction strings, and the
// reinstallation of a whole function list.
#include <gtest/gtest.h>

#include <string>

#include "capture_router.h"
#include "extnfunc.h"
#include "memory.h"
#include "router.h"
#include "symbol.h"

namespace {

// Registers small functions, backed by the one routine Dummy, and checks what the registry then
// reports through FindFunction and GetFunctionList. A global environment prepares memory and atom
// tables before the first test and installs a router for WERROR, whose text the flag test reads
// through Captured. The tests share one registry and do not take their records out again, so each
// needs names of its own. InstallFunctionList also looks up names that earlier tests registered,
// so it depends on those having run first.
std::string &Captured = capture::Text;

int Dummy(void) { return 0; }

// GoogleTest takes ownership of the instance handed to AddGlobalTestEnvironment and calls SetUp
// before the first test, so no test has to start the registry itself.
class RegistryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables});
    capture::Install("extnfunc-capture", 1000, {WERROR});
  }
};

::testing::Environment *const registryEnvironment =
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

TEST(DefineFunction2, AcceptsExactlyTheEighteenReturnLetters)
{
  const std::string accepted = "abcdfFijklmnosuvwx";
  // Covers the 7-bit characters except NUL. Letters such as h, q and Z have argument type texts in
  // the last test here, yet they are refused as return types.
  for (int letter = 1; letter < 128; letter++) {
    // A name for each letter keeps a refused one from finding an earlier record: e is 101, so
    // letter-101 must stay unknown.
    std::string name = "letter-" + std::to_string(letter);
    int answer = DefineFunction2(name.c_str(), letter, Dummy, "Dummy", "00");
    bool expected = accepted.find((char) letter) != std::string::npos;
    EXPECT_EQ(answer, expected ? TRUE : FALSE) << "letter " << (char) letter;
    EXPECT_EQ(FindFunction(name.c_str()) != NULL, expected) << "letter " << (char) letter;
  }
  // A function needs a name.
  struct FunctionDefinition *head = GetFunctionList();
  // The head was read just before, so a refused call that still linked a record would show as a
  // changed head.
  EXPECT_FALSE(DefineFunction2(NULL, 'v', Dummy, "Dummy", NULL));
  EXPECT_FALSE(DefineFunction2("", 'v', Dummy, "Dummy", NULL));
  EXPECT_EQ(GetFunctionList(), head);
}

TEST(DefineFunction2, NewRecordDefaultsAndPinnedName)
{
  ASSERT_TRUE(DefineFunction2("pinned-fn", 'l', Dummy, "DummyRoutine", "12*n"));
  struct FunctionDefinition *fd = FindFunction("pinned-fn");
  ASSERT_NE(fd, nullptr);
  EXPECT_EQ(GetFunctionList(), fd);  // newest first
  EXPECT_STREQ(fd->cName, "DummyRoutine");
  EXPECT_EQ(fd->returnType, 'l');
  // The record holds the routine under a general pointer type, so Dummy needs the same cast to be
  // compared.
  EXPECT_EQ(fd->functionPointer, (VORLA_FUNCTION_PTR) Dummy);
  EXPECT_EQ(fd->parser, nullptr);
  EXPECT_TRUE(fd->overloadable);
  EXPECT_TRUE(fd->sequenceUse);
  EXPECT_STREQ(fd->restrictions, "12*n");
  // The name stays interned however often the atoms are collected.
  EXPECT_GE(fd->callName->count, 1);
}

TEST(DefineFunction2, MalformedRestrictionStringsAreDropped)
{
  // The first two characters decide. Kept rows have a digit or a star in both places; the empty
  // string and 2 are too short, and a1, 1a and w11 have a letter there.
  struct Case {
    const char *restrictions;
    bool kept;
  } cases[] = {
      {nullptr, false}, {"", false},    {"2", false},   {"a1", false}, {"1a", false},
      {"w11", false},   {"*1w", true},  {"00", true},   {"**", true},  {"5*ZkkggZ", true},
      {"1*wk", true},   {"9*", true},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string name = "restricted-" + std::to_string(n++);
    // A malformed string does not make registration fail: the function exists, only without
    // restrictions.
    ASSERT_TRUE(DefineFunction2(name.c_str(), 'v', Dummy, "Dummy", c.restrictions));
    struct FunctionDefinition *fd = FindFunction(name.c_str());
    ASSERT_NE(fd, nullptr);
    if (c.kept) {
      EXPECT_STREQ(fd->restrictions, c.restrictions);
    } else {
      EXPECT_EQ(fd->restrictions, nullptr) << (c.restrictions ? c.restrictions : "(none)");
    }
  }
}

TEST(FindFunction, UnknownNameIsNotInterned)
{
  EXPECT_EQ(FindFunction("never-registered-name-xyz"), nullptr);
  // Must follow the lookup above, since it checks that asking for an unknown name left no symbol
  // behind.
  EXPECT_EQ(FindSymbol("never-registered-name-xyz"), nullptr);
  // An interned symbol that names no function is not a function either.
  AddSymbol("interned-but-not-a-function");
  EXPECT_EQ(FindFunction("interned-but-not-a-function"), nullptr);
  EXPECT_EQ(FindFunction(nullptr), nullptr);
}

// Registering a name again does not overwrite the earlier record. The new one goes to the head of
// the list and hides the older one from lookup.
TEST(FindFunction, SecondRegistrationWinsAndBothStayListed)
{
  ASSERT_TRUE(DefineFunction2("twice", 'w', Dummy, "First", NULL));
  struct FunctionDefinition *first = FindFunction("twice");
  ASSERT_TRUE(DefineFunction2("twice", 'w', Dummy, "Second", NULL));
  struct FunctionDefinition *second = FindFunction("twice");
  ASSERT_NE(first, second);
  EXPECT_STREQ(second->cName, "Second");
  EXPECT_EQ(GetFunctionList(), second);
  EXPECT_EQ(second->next, first);
}

TEST(InstallFunctionList, RebuildsTheIndexKeepingTheNewerRecordFirst)
{
  ASSERT_TRUE(DefineFunction2("reinstalled", 'd', Dummy, "Older", NULL));
  ASSERT_TRUE(DefineFunction2("reinstalled", 'd', Dummy, "Newer", "11n"));
  // Keeps the head of the full list so that it can be put back at the end; otherwise later code
  // would find just the two records of the image.
  struct FunctionDefinition *all = GetFunctionList();

  // A list of two records only: everything else disappears from the index.
  static struct FunctionDefinition image[2];
  // Both lookups must come before the install, while the index still covers the full list. The
  // copies bring their old next pointers along, so each is linked anew. The array is static
  // because the registry points into it.
  image[0] = *FindFunction("reinstalled");
  image[0].next = &image[1];
  image[1] = *FindFunction("pinned-fn");
  image[1].next = NULL;
  InstallFunctionList(&image[0]);
  EXPECT_EQ(GetFunctionList(), &image[0]);
  // Compares addresses, not contents: the answer has to be the copy in the image, not the record
  // it was copied from.
  EXPECT_EQ(FindFunction("reinstalled"), &image[0]);
  EXPECT_EQ(FindFunction("pinned-fn"), &image[1]);
  EXPECT_EQ(FindFunction("twice"), nullptr);

  // Putting the full list back finds the newer of two equal names again.
  InstallFunctionList(all);
  // Both records of this name are in the list again, Newer ahead of Older. If a later entry
  // replaced an earlier one during indexing, Older would be found.
  struct FunctionDefinition *found = FindFunction("reinstalled");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->cName, "Newer");
  EXPECT_STREQ(FindFunction("twice")->cName, "Second");
}

TEST(FunctionFlags, ParserRemovalAndSequenceOverloadFlags)
{
  ASSERT_TRUE(DefineFunction2("parsed-fn", 'u', Dummy, "Dummy", "22*Zn"));
  struct FunctionDefinition *fd = FindFunction("parsed-fn");
  auto parser = [](struct expr *node, const char *) { return node; };

  Captured.clear();
  // Attaching a parser also clears the restrictions and the overloadable flag, which a new record
  // starts with set.
  EXPECT_TRUE(AddFunctionParser("parsed-fn", parser));
  EXPECT_EQ(fd->parser, (VORLA_FUNCTION_PARSER) parser);
  EXPECT_EQ(fd->restrictions, nullptr);
  EXPECT_FALSE(fd->overloadable);
  EXPECT_TRUE(RemoveFunctionParser("parsed-fn"));
  EXPECT_EQ(fd->parser, nullptr);

  // Nonzero arguments are stored as TRUE itself: 7 and -3 both become TRUE, hence the exact
  // comparisons.
  EXPECT_TRUE(FuncSeqOvlFlags("parsed-fn", 7, 0));
  EXPECT_EQ(fd->sequenceUse, TRUE);
  EXPECT_EQ(fd->overloadable, FALSE);
  EXPECT_TRUE(FuncSeqOvlFlags("parsed-fn", 0, -3));
  EXPECT_EQ(fd->sequenceUse, FALSE);
  EXPECT_EQ(fd->overloadable, TRUE);
  EXPECT_EQ(Captured, "");

  // The lambdas capture nothing, so they convert to plain function pointers and fit in the table.
  struct Case {
    int (*operation)(void);
    const char *message;
  } cases[] = {
      {[] { return AddFunctionParser("no-such-fn", NULL); },
       "Function parsers can only be added for existing functions.\n"},
      {[] { return RemoveFunctionParser("no-such-fn"); },
       "Function parsers can only be removed from existing functions.\n"},
      {[] { return FuncSeqOvlFlags("no-such-fn", TRUE, TRUE); },
       "Only existing functions can be marked as using sequence expansion "
       "arguments/overloadable or not.\n"},
  };
  for (const Case &c : cases) {
    Captured.clear();
    EXPECT_FALSE(c.operation());
    EXPECT_EQ(Captured, c.message);
  }
}

TEST(GetNthRestriction, ReadsPositionsDefaultsAndStars)
{
  // After the first two characters comes the default letter, then one letter for each position. In
  // 22*Zn the default is a star, position 1 is Z, position 2 is n, and position 3 is past the end
  // and falls back to u. In 1*wk position 1 is k and later ones take the default w.
  struct Case {
    const char *restrictions;
    long position;
    int letter;
  } cases[] = {
      {"22*Zn", 1, 'Z'}, {"22*Zn", 2, 'n'}, {"22*Zn", 3, 'u'},
      {"11k", 1, 'k'},   {"11k", 2, 'k'},   {"11k", 9, 'k'},
      {"1*wk", 1, 'k'},  {"1*wk", 2, 'w'},  {"1*wk", 5, 'w'},
      {"22", 1, 'u'},    {nullptr, 1, 'u'}, {"1**w", 1, 'w'},
      {"1**w", 2, 'u'},
      // A star at the argument's own position stands for the default.
      {"3*w*s", 1, 'w'}, {"3*w*s", 2, 's'}, {"3***s", 1, 'u'},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string name = "nth-" + std::to_string(n++);
    ASSERT_TRUE(DefineFunction2(name.c_str(), 'v', Dummy, "Dummy", c.restrictions));
    // The position is not checked against the leading digits: 11k still answers k for position 9.
    EXPECT_EQ(GetNthRestriction(FindFunction(name.c_str()), c.position), c.letter)
        << (c.restrictions ? c.restrictions : "(none)") << " position " << c.position;
  }
  EXPECT_EQ(GetNthRestriction(NULL, 1), 'u');
}

TEST(GetArgumentTypeName, TextsOfLetters)
{
  // Case matters: f is a float and F a fuzzy value, and z and Z differ too. The letter b is
  // accepted as a return type but has no argument text.
  struct Case {
    int letter;
    const char *text;
  } cases[] = {
      {'d', "float"},
      {'f', "float"},
      {'h', "instance address, instance name, fact address, integer, or symbol"},
      {'l', "integer"},
      {'q', "multifield, symbol, or string"},
      {'u', "non-void return value"},
      {'y', "fact-address"},
      {'z', "fact-address, integer, or symbol"},
      {'Z', "fact address, integer, or fuzzy value"},
      {'F', "fuzzy value"},
      {'*', "unknown argument type"},
      {'b', "unknown argument type"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(GetArgumentTypeName(c.letter), c.text) << (char) c.letter;
  }
}

}  // namespace
