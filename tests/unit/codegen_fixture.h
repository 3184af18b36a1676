// Helpers of the generated-source tests: reading what constructs-to-c
// wrote, and naming an item's array prefixes and files.
#ifndef VORLA_TESTS_CODEGEN_FIXTURE_H
#define VORLA_TESTS_CODEGEN_FIXTURE_H

#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "conscomp.h"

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

#endif
