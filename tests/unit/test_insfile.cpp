// Instance files: every truncation and every damaged byte of a binary
// instance file is refused or loaded without harm to the instances that
// were there; a save that cannot complete keeps the previous file; floats
// survive a text round trip exactly.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capture_router.h"
#include "commline.h"
#include "file_size_limit.h"
#include "constrct.h"
#include "evaluatn.h"
#include "fuzzyval.h"
#include "inscom.h"
#include "insfile.h"
#include "insfun.h"
#include "symbol.h"
#include "tmpltdef.h"
#include "sysdep.h"
#include "utility.h"

namespace {

// Makes a new, uniquely named folder and returns its path; the caller has to remove it, as
// TearDown does. mkdtemp replaces the X characters inside the string's own storage, hence the
// writable pointer.
std::string Scratch()
{
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string((tmp != NULL) ? tmp : "/tmp") + "/vorla-insfile-XXXXXX";
  if (mkdtemp(&pattern[0]) == NULL) abort();
  return pattern;
}

// A file that cannot be opened gives an empty result, the same as an empty file, so callers that
// need content check the size or the save's count first.
std::vector<unsigned char> ReadAll(const std::string &path)
{
  std::vector<unsigned char> bytes;
  FILE *file = fopen(path.c_str(), "rb");
  if (file == NULL) return bytes;
  // An int is needed to tell EOF from the byte 0xFF, which binary instance files may contain.
  int c;
  while ((c = fgetc(file)) != EOF) bytes.push_back((unsigned char) c);
  fclose(file);
  return bytes;
}

// Returns the folder's names in the order ls sorts them, hidden ones included, so a leftover
// temporary file shows up even if its name starts with a dot. The listing is written into the same
// folder and would list itself, so .list is skipped and then deleted.
std::vector<std::string> FolderEntries(const std::string &dir)
{
  std::vector<std::string> names;
  std::string listing = dir + "/.list";
  std::string command = "ls -A '" + dir + "' > '" + listing + "'";
  if (system(command.c_str()) != 0) return names;
  FILE *file = fopen(listing.c_str(), "r");
  char line[512];
  while ((file != NULL) && (fgets(line, sizeof(line), file) != NULL)) {
    std::string name(line);
    if (!name.empty() && (name.back() == '\n')) name.pop_back();
    if (name != ".list") names.push_back(name);
  }
  if (file != NULL) fclose(file);
  unlink(listing.c_str());
  return names;
}

// Each test starts with three instances, a1, a2 and b1, and a scratch folder of its own. The
// counts of 3 expected from saves and loads come from here, so adding an instance to SetUp changes
// them.
class InstanceFileTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite()
  {
    InitializeVORLA();
    capture::Install("capture-insfile", 100, {"werror", "wwarning", "wdisplay", "stdout"});
  }
  void SetUp() override
  {
    capture::CleanTest::SetUp();
    Clear();
    dir = Scratch();
    // The order matters: the fuzzy deftemplate must exist before a1 uses temp, and A before its
    // subclass B.
    Command("(deftemplate temp 0 100 C ((cold (z 10 30)) (hot (s 60 90))))");
    Command("(defclass A (is-a USER) (role concrete) (slot s) (multislot m) (slot f) (slot r))");
    Command("(defclass B (is-a A) (slot extra))");
    // Puts many value types into one instance: a string with an escaped quote, an integer, a
    // float, a symbol, an instance name and a fuzzy value. It also names a2 before that exists. a2
    // in turn has an empty multifield and the address of a1, so it has to be made second.
    Command("(make-instance a1 of A (s \"q\\\"x\") (m 1 2.5 sym \"str\" [a2] (create-fuzzy-value temp hot)) (f 0.1) (r [a2]))");
    Command("(make-instance a2 of A (s sym) (m) (r (instance-address [a1])))");
    Command("(make-instance b1 of B (extra x))");
  }
  void TearDown() override
  {
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    capture::CleanTest::TearDown();
  }
  // Resets the evaluation state afterwards, so an error in a setup command does not show up as an
  // error of the load under test.
  static void Command(const char *text)
  {
    RouteCommand(text, FALSE);
    ResetEvaluation();
  }
  // Deletes every instance, then makes the one every load must leave alone.
  static void OnlyKeep()
  {
    DeleteInstance(NULL);
    // Collects what the deletion left behind before keep is made, so remains of the previous round
    // do not build up over the many loads.
    PeriodicCleanup(TRUE, FALSE);
    Command("(make-instance keep of B (extra kept))");
  }
  // Checks the slot value as well as the instance's presence, so a load that overwrites keep is
  // noticed just like one that deletes it.
  static bool KeepIsIntact()
  {
    INSTANCE_RECORD *keep = FindInstanceBySymbol(AddSymbol("keep"));
    if (keep == NULL) return false;
    DATA_OBJECT value;
    DirectGetSlot(keep, "extra", &value);
    return (GetType(value) == SYMBOL) && (strcmp(DOToString(value), "kept") == 0);
  }
  std::string dir;
};

TEST_F(InstanceFileTest, EveryTruncationIsRefusedAndKeepsTheOtherInstances)
{
  std::string path = dir + "/all.bin";
  ASSERT_EQ(BinarySaveInstances(path.c_str(), LOCAL_SAVE, NULL, FALSE), 3);
  std::vector<unsigned char> bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), 100u);
  OnlyKeep();
  // The complete bytes must load first. Otherwise the refusals below could come from a bad file
  // and not from the cut.
  ASSERT_EQ(BinaryLoadInstancesFromMemory("all.bin", bytes.data(), bytes.size()), 3);
  EXPECT_FALSE(GetEvaluationError());
  for (size_t length = 0; length < bytes.size(); length++) {
    OnlyKeep();
    long made = BinaryLoadInstancesFromMemory("cut.bin", bytes.data(), length);
    EXPECT_LT(made, 3) << "length " << length;
    EXPECT_TRUE(GetEvaluationError()) << "length " << length;
    EXPECT_TRUE(KeepIsIntact()) << "length " << length;
    // A load may return -1 when it refuses the header, so negative results count as zero. The
    // total must be keep plus what the load reported: if it made 2, there are 3 instances.
    EXPECT_EQ(GetGlobalNumberOfInstances(), 1 + ((made > 0) ? made : 0)) << "length " << length;
    ResetEvaluation();
  }
}

// A fuzzy value names its deftemplate by name: it is found again after the
// deftemplate was made anew, and a file naming a deftemplate the knowledge
// base lacks (or one that is not fuzzy) is refused before any instance is
// made.
TEST_F(InstanceFileTest, FuzzyValuesFindTheirDeftemplateByName)
{
  std::string path = dir + "/fuzzy.bin";
  Command("(make-instance z1 of A (f (create-fuzzy-value temp (20 0) (30 1) (40 0))))");
  ASSERT_EQ(BinarySaveInstances(path.c_str(), LOCAL_SAVE, NULL, FALSE), 4);
  std::vector<unsigned char> bytes = ReadAll(path);
  // Gives the value as its deftemplate's name followed by x/y pairs. Failures come back as text
  // too, so a mismatch says what went wrong instead of following a null pointer.
  auto fuzzyText = []() {
    INSTANCE_RECORD *z1 = FindInstanceBySymbol(AddSymbol("z1"));
    if (z1 == NULL) return std::string("no z1");
    DATA_OBJECT value;
    DirectGetSlot(z1, "f", &value);
    if (GetType(value) != FUZZY_VALUE) return std::string("not a fuzzy value");
    struct fuzzy_value *fv = (struct fuzzy_value *) ValueToFuzzyValue(GetValue(value));
    std::string text = ValueToString(fv->whichDeftemplate->header.name);
    for (int i = 0; i < fv->n; i++) text += " " + std::to_string(fv->x[i]) + "/" + std::to_string(fv->y[i]);
    return text;
  };
  std::string saved = fuzzyText();
  EXPECT_EQ(saved, "temp 20.000000/0.000000 30.000000/1.000000 40.000000/0.000000");

  Clear();
  Command("(defclass A (is-a USER) (role concrete) (slot s) (multislot m) (slot f) (slot r))");
  Command("(defclass B (is-a A) (slot extra))");
  OnlyKeep();
  capture::Clear();
  // The result is 0 and not -1: the header is accepted, but the missing deftemplate stops the load
  // before it makes an instance. Only keep remains, hence the total of 1.
  EXPECT_EQ(BinaryLoadInstancesFromMemory("fuzzy.bin", bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(GetEvaluationError());
  EXPECT_NE(capture::Text.find("[INSFILE5] Function bload-instances found no fuzzy deftemplate temp for a "
                               "fuzzy value.\n"),
            std::string::npos) << capture::Text;
  EXPECT_EQ(GetGlobalNumberOfInstances(), 1);
  ResetEvaluation();

  // Now the name exists but belongs to an ordinary deftemplate, so finding the name alone must not
  // be enough.
  Command("(deftemplate temp (slot x))");
  capture::Clear();
  EXPECT_EQ(BinaryLoadInstancesFromMemory("fuzzy.bin", bytes.data(), bytes.size()), 0);
  EXPECT_NE(capture::Text.find("[INSFILE5]"), std::string::npos) << capture::Text;
  EXPECT_EQ(GetGlobalNumberOfInstances(), 1);
  ResetEvaluation();

  Clear();
  Command("(deftemplate temp 0 100 C ((cold (z 10 30)) (hot (s 60 90))))");
  Command("(defclass A (is-a USER) (role concrete) (slot s) (multislot m) (slot f) (slot r))");
  Command("(defclass B (is-a A) (slot extra))");
  OnlyKeep();
  ASSERT_EQ(BinaryLoadInstancesFromMemory("fuzzy.bin", bytes.data(), bytes.size()), 4);
  EXPECT_FALSE(GetEvaluationError());
  EXPECT_EQ(fuzzyText(), saved);
  DATA_OBJECT value;
  DirectGetSlot(FindInstanceBySymbol(AddSymbol("z1")), "f", &value);
  // Equal text would not prove which deftemplate is meant. Comparing pointers shows that the value
  // refers to the one made after Clear.
  EXPECT_EQ(((struct fuzzy_value *) ValueToFuzzyValue(GetValue(value)))->whichDeftemplate, FindDeftemplate("temp"));
}

TEST_F(InstanceFileTest, EveryDamagedByteIsRefusedOrLoadedWithoutHarm)
{
  std::string path = dir + "/all.bin";
  ASSERT_EQ(BinarySaveInstances(path.c_str(), LOCAL_SAVE, NULL, FALSE), 3);
  std::vector<unsigned char> bytes = ReadAll(path);
  for (size_t at = 0; at < bytes.size(); at++) {
    // The four values are the extremes of a byte and the two on either side of its sign bit, which
    // turn lengths, counts and indexes very large, zero or negative.
    for (unsigned char damage : {0x00, 0x7F, 0x80, 0xFF}) {
      std::vector<unsigned char> copy = bytes;
      copy[at] = damage;
      OnlyKeep();
      long made = BinaryLoadInstancesFromMemory("damaged.bin", copy.data(), copy.size());
      // Up to 3 is allowed, unlike in the truncation test: the new value may equal the old byte,
      // or may alter only data that still loads.
      EXPECT_LE(made, 3) << "byte " << at;
      EXPECT_TRUE(KeepIsIntact()) << "byte " << at << " set to " << (int) damage;
      ResetEvaluation();
    }
  }
}

// Loading an instance file makes a text for every number it reads; those
// texts are collected as the instances are made, not left pending until
// the command returns.
TEST_F(InstanceFileTest, LoadingDoesNotPileUpEphemeralAtoms)
{
  std::string file = dir + "/many.ins";
  FILE *out = fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  const int instances = 4000;
  for (int i = 0; i < instances; i++) fprintf(out, "([pile%d] of A (s %d) (f %d.5))\n", i, i, i);
  fclose(out);
  // Clears pending atoms from the setup so they do not count against the limit checked below.
  PeriodicCleanup(TRUE, FALSE);
  EXPECT_EQ(LoadInstances(file.c_str()), instances);
  // The file holds 8000 different numbers, the integers 0 to 3999 and the same plus one half. Left
  // pending they would far exceed the limit of 2000.
  EXPECT_LT(EphemeralItemCount, (unsigned long) instances / 2);
}

// The cases are an empty file, a prefix cut off before its terminating zero, a wrong letter in the
// prefix, and a correct prefix with another version, which gets a message of its own. Each returns
// -1.
TEST_F(InstanceFileTest, HeadersOfOtherFilesAreRefused)
{
  const struct {
    const char *bytes;
    // The length is given separately because the headers contain zero bytes, at which strlen would
    // stop.
    size_t length;
    const char *message;
  } cases[] = {
      {"", 0, "other file is not a binary instances file"},
      {"\x05\x06\x07VORLA", 8, "other file is not a binary instances file"},
      {"\x05\x06\x07VORLX\0V6.00\0", 15, "other file is not a binary instances file"},
      {"\x05\x06\x07VORLA\0V6.01\0", 15, "other file is not a compatible binary instances file"},
  };
  for (const auto &c : cases) {
    capture::Clear();
    EXPECT_EQ(BinaryLoadInstancesFromMemory("other", (const unsigned char *) c.bytes, c.length), -1);
    EXPECT_NE(capture::Text.find(c.message), std::string::npos) << capture::Text;
    ResetEvaluation();
  }
}

TEST_F(InstanceFileTest, AFailedSaveKeepsThePreviousFileAndLeavesNoTemporary)
{
  // A folder cannot be opened for writing.
  std::string target = dir + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  for (auto save : {SaveInstances, BinarySaveInstances}) {
    capture::Clear();
    EXPECT_EQ((*save)(target.c_str(), LOCAL_SAVE, NULL, FALSE), 0);
    EXPECT_NE(capture::Text.find("was unable to open file " + target), std::string::npos)
        << capture::Text;
    struct stat info;
    EXPECT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    ResetEvaluation();
  }
  // Neither the text nor the binary save may leave a temporary file beside the target it failed to
  // open.
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"target"});

  // A write that fails (here beyond the file size limit) keeps the old file.
  std::string old = dir + "/old";
  for (auto save : {SaveInstances, BinarySaveInstances}) {
    ASSERT_GT((*save)(old.c_str(), LOCAL_SAVE, NULL, FALSE), 0);
    std::vector<unsigned char> before = ReadAll(old);
    capture::Clear();
    // Eight bytes is less than either format needs, so the file opens but writing it fails. This
    // reaches a later failure than the folder case above.
    EXPECT_EQ(WithFileSizeLimit(8, [&] { return (*save)(old.c_str(), LOCAL_SAVE, NULL, FALSE); }), 0);
    EXPECT_NE(capture::Text.find("could not completely write file " + old), std::string::npos)
        << capture::Text;
    EXPECT_EQ(ReadAll(old), before);
    ResetEvaluation();
  }
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"old", "target"}));

  std::string text = dir + "/kb.txt";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(SaveInstances(text.c_str(), LOCAL_SAVE, NULL, FALSE), 3);
  // Permissions unlike those a new file usually gets, so that a save which replaces the file
  // without carrying over its mode is caught. The count of 4 after b2 is added proves that the
  // second save really wrote.
  ASSERT_EQ(chmod(text.c_str(), 0640), 0);
  Command("(make-instance b2 of B)");
  ASSERT_EQ(SaveInstances(text.c_str(), LOCAL_SAVE, NULL, FALSE), 4);
  struct stat info;
  ASSERT_EQ(stat(text.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(InstanceFileTest, FloatsSurviveATextRoundTripExactly)
{
  // These values lose something if too few digits are written: 0.1 + 0.2 is 0.30000000000000004,
  // and 15 digits would turn it into 0.3, a different double.
  const char *values[] = {"(+ 0.1 0.2)", "1e-300", "(/ 1.0 3.0)", "123456789.12345679", "-0.0", "1.7976931348623157e308"};
  std::string path = dir + "/floats.txt";
  for (const char *value : values) {
    DeleteInstance(NULL);
    std::string make = std::string("(make-instance x of A (f ") + value + "))";
    Command(make.c_str());
    INSTANCE_RECORD *ins = FindInstanceBySymbol(AddSymbol("x"));
    ASSERT_NE(ins, nullptr) << value;
    DATA_OBJECT before, after;
    DirectGetSlot(ins, "f", &before);
    ASSERT_EQ(GetType(before), FLOAT) << value;
    // Copies the number out now, because the atom that holds it may be collected once the instance
    // is deleted.
    double expected = ValueToDouble(before.value);
    ASSERT_EQ(SaveInstances(path.c_str(), LOCAL_SAVE, NULL, FALSE), 1);
    DeleteInstance(NULL);
    ASSERT_EQ(RestoreInstances(path.c_str()), 1) << value;
    DirectGetSlot(FindInstanceBySymbol(AddSymbol("x")), "f", &after);
    ASSERT_EQ(GetType(after), FLOAT) << value;
    // Compares bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(memcmp(&expected, &((FLOAT_HN *) after.value)->contents, sizeof(double)), 0) << value;
  }
}

}  // namespace
