// Helpers of the generated-source tests: reading what constructs-to-c
// wrote, and naming an item's array prefixes and files.
#ifndef VORLA_TESTS_CODEGEN_FIXTURE_H
#define VORLA_TESTS_CODEGEN_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "capture_router.h"
#include "commline.h"
#include "conscomp.h"
#include "sysdep.h"

inline std::string Read(const std::string &name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Exists(const std::string &name) { return access(name.c_str(), F_OK) == 0; }

// The prefix the registry handed to array number index of an item.
inline std::string Prefix(const char *item, int index) { return FindCodeGeneratorItem(item)->arrayNames[index]; }

// The file group of an item: 5 for the first item that writes arrays, one
// more for each later one.
inline int Group(const char *item) {
  int group = 5;
  for (struct CodeGeneratorItem *i = CodeItemList; i != NULL; i = i->next) {
    if (i->generateFunction == NULL) continue;
    if (strcmp(i->name, item) == 0) return group;
    group++;
  }
  return -1;
}

// File number of an item's file group.
inline std::string File(const char *item, int number, const char *base = "kb") {
  return base + std::to_string(Group(item)) + "_" + std::to_string(number) + ".c";
}

// Each test runs in a folder of its own, which constructs-to-c writes into,
// with a cleared knowledge base and the output captured.
class CodegenTest : public ::testing::Test {
 protected:
  explicit CodegenTest(const char *tag) : tag(tag) {}
  void SetUp() override {
    capture::StartOnce({InitializeVORLA});
    capture::Install("capture", 100, {WERROR, WWARNING, STDOUT, WDISPLAY, WDIALOG});
    std::string pattern = std::string("/tmp/vorla_") + tag + "_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Command("(clear)");
    capture::Clear();
  }
  void TearDown() override {
    Command("(clear)");
    ASSERT_EQ(chdir(saved), 0);
    std::string remove = "rm -rf " + dir;
    ASSERT_EQ(system(remove.c_str()), 0);
  }
  static void Command(const char *text) { RouteCommand(text, FALSE); }

  std::string dir;
  char saved[4096];

 private:
  const char *tag;
};

#endif
