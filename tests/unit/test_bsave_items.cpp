// A kind of record joins binary images through its item alone: the driver
// writes and finds its blocks by the item's name (a name of the full 20
// characters has no terminator in the file), runs its checks before
// anything is released, and calls its readers and its clear routine.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "capture_router.h"
#include "constrct.h"
#include "sysdep.h"

namespace {

const char *const ItemName = "twenty-character-itm";

long StoredValue = 42;  // what the next save writes in the data block
long LoadedCount = -1, LoadedValue = -1;
int Clears = 0, RefuseRelease = FALSE;

void WriteStorage(FILE *file)
{
  BinaryPutInt32(file, 4);
  BinaryPutInt32(file, 3);
}
void WriteData(FILE *file)
{
  BinaryPutInt32(file, 4);
  BinaryPutInt32(file, StoredValue);
}
int CheckStorage(void) { return BloadCheckBlockSize(4) && (BinaryGetInt32(BloadInput()) == 3); }
int CheckData(void) { return BloadCheckBlockSize(4) && (BinaryGetInt32(BloadInput()) >= 0); }
void ReadStorage(void)
{
  BinaryGetInt32(BloadInput());
  LoadedCount = BinaryGetInt32(BloadInput());
}
void ReadData(void)
{
  BinaryGetInt32(BloadInput());
  LoadedValue = BinaryGetInt32(BloadInput());
}
void ClearItem(void) { Clears++; }
int ReleaseReady(void) { return !RefuseRelease; }

void StartItemTests()
{
  capture::Install("capture", 100, {WERROR, WWARNING, WDIALOG});
  AddBinaryItem(ItemName, 30, NULL, NULL, WriteStorage, WriteData, ReadStorage, ReadData, ClearItem);
  AddBinaryItemChecks(ItemName, CheckStorage, CheckData, FALSE);
  AddClearBloadReadyFunction("test-item", ReleaseReady, 0);
}

std::vector<unsigned char> ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BinaryItemTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() { capture::StartOnce({InitializeVORLA, StartItemTests}); }
  void SetUp() override
  {
    capture::CleanTest::SetUp();
    char pattern[] = "/tmp/vorla-items-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    Clear();
    LoadedCount = LoadedValue = -1;
    Clears = 0;
    RefuseRelease = FALSE;
    StoredValue = 42;
  }
  void TearDown() override
  {
    RefuseRelease = FALSE;
    Clear();
    std::string command = "rm -rf " + dir;
    EXPECT_EQ(system(command.c_str()), 0);
    capture::CleanTest::TearDown();
  }
  std::string dir;
};

TEST_F(BinaryItemTest, ItemBlocksAreWrittenCheckedReadAndCleared)
{
  std::string path = dir + "/kb.bin";
  ASSERT_TRUE(Bsave(path.c_str()));
  std::vector<unsigned char> image = ReadFile(path);
  // Priority 30 puts the item ahead of every kind (the rules have 20): its name
  // field follows the header at once, all 20 bytes used.
  ASSERT_GT(image.size(), 44u);
  EXPECT_EQ(std::string(image.begin() + 16, image.begin() + 36), ItemName);
  EXPECT_EQ(image[36], 4);

  ASSERT_TRUE(Bload(path.c_str())) << capture::Text;
  EXPECT_EQ(LoadedCount, 3);
  EXPECT_EQ(LoadedValue, 42);
  EXPECT_EQ(Clears, 0);

  // The item's clear-bload-ready hook keeps the image loaded, and the clear
  // stops before any of its hooks has run.
  RefuseRelease = TRUE;
  capture::Clear();
  Clear();
  EXPECT_TRUE(Bloaded());
  EXPECT_NE(capture::Text.find("[BLOAD5] Some constructs are still in use by the current binary "
                               "image:\n   test-item\nBinary clear cannot continue.\n"
                               "[CONSTRCT1] Some constructs are still in use. Clear cannot continue.\n"),
            std::string::npos)
      << capture::Text;
  EXPECT_FALSE(Bload(path.c_str()));
  EXPECT_TRUE(Bloaded());
  EXPECT_EQ(Clears, 0);

  RefuseRelease = FALSE;
  Clear();
  EXPECT_FALSE(Bloaded());
  EXPECT_EQ(Clears, 1);
}

TEST_F(BinaryItemTest, TheItemsCheckRefusesItsBlockBeforeAnythingIsReleased)
{
  std::string path = dir + "/kb.bin";
  StoredValue = -5;  // the data check refuses a negative value
  ASSERT_TRUE(Bsave(path.c_str()));
  ASSERT_FALSE(Bload(path.c_str()));
  EXPECT_EQ(LoadedCount, -1) << "no reader ran";
  EXPECT_EQ(Clears, 0);
  EXPECT_FALSE(Bloaded());
}

}  // namespace
