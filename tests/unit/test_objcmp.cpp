// Generated C source of the object system: one array of each kind of the
// class side (id map, class and slot-name tables, slot-name entries, module
// item headers, classes, class lists, slot descriptors, templates, slot-name
// maps, handlers, handler order), the object pattern network and the
// definstances, in their exact text; the slots of one class sharing one
// descriptor array when the arrays are cut.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "capture_router.h"
#include "codegen_fixture.h"
#include "classcom.h"
#include "classfun.h"
#include "commline.h"
#include "sysdep.h"
#include "conscomp.h"
#include "defins.h"
#include "object.h"
#include "objrtbld.h"

namespace {

// Every file of an item's group, in file order.
std::string ReadGroup(const char *item) {
  std::string all;
  for (int n = 1; Exists(File(item, n)); n++) all += Read(File(item, n));
  return all;
}

// The text of an array from its opening line to its closing "};\n".
std::string ArrayText(const std::string &all, const std::string &opening) {
  size_t at = all.find(opening);
  if (at == std::string::npos) return "";
  size_t end = all.find("};\n", at);
  return all.substr(at, end + 3 - at);
}

std::string J(DEFCLASS *cls) {
  return "&" + Prefix("objects", 1) + "1_1[" + std::to_string(cls->header.bsaveID) + "]";
}

std::string Esc(const std::string &text) {
  return std::regex_replace(text, std::regex(R"([\[\]\{\}\(\)\*\.\+\?\\\|\^\$])"), "\\$&");
}

class ObjcmpTest : public CodegenTest {
 protected:
  ObjcmpTest() : CodegenTest("objcmp") {}
};

TEST_F(ObjcmpTest, ClassesSlotsAndHandlers) {
  Command("(defclass a (is-a USER) (role concrete) (slot x (default 4))"
          " (slot s (storage shared) (default 1)))");
  Command("(defclass b (is-a a) (multislot m))");
  Command("(defmessage-handler a hi () 1)");
  Command("(constructs-to-c kb 1)");
  ASSERT_TRUE(Exists("kb.c")) << capture::Text;
  std::string i = Prefix("objects", 0), j = Prefix("objects", 1), k = Prefix("objects", 2),
              l = Prefix("objects", 3), m = Prefix("objects", 4), n = Prefix("objects", 5),
              o = Prefix("objects", 6), p = Prefix("objects", 7), q = Prefix("objects", 8),
              r = Prefix("objects", 9), s = Prefix("objects", 10), t = Prefix("objects", 11),
              u = Prefix("objects", 12);
  DEFCLASS *a = FindDefclass("a"), *b = FindDefclass("b"), *user = FindDefclass("USER"),
           *object = FindDefclass("OBJECT"), *flt = FindDefclass("FLOAT");
  ASSERT_TRUE(a && b && user && object && flt);
  std::string all = ReadGroup("objects");

  // The id map fills the group's first file, followed by its length.
  std::string ids = "DEFCLASS * " + t + "1_1[] = {\n";
  for (unsigned id = 0; id < MaxClassID; id++) {
    ids += J(ClassIDMap[id]) + ((id + 1 < MaxClassID) ? ",\n" : "};\n\n");
  }
  EXPECT_EQ(Read(File("objects", 1)),
            "#include \"kb.h\"\n\n" + ids + "unsigned " + u + "1 = 20;\n");
  // The two tables of 167 first entries.
  std::string classes = ArrayText(all, "DEFCLASS * " + s + "1_1[] = {\n");
  std::string names = ArrayText(all, "SLOT_NAME * " + r + "1_1[] = {\n");
  // The opening line, then 167 entries on a line each.
  EXPECT_EQ(std::count(classes.begin(), classes.end(), '\n'), 1 + 167) << classes;
  EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 1 + 167) << names;
  EXPECT_NE(classes.find("\n" + J(a) + ",\n"), std::string::npos);

  // The slot-name entry of x: bucket, use count 1, id, name, put- name.
  SLOT_NAME *x = a->slots[0].slotName;
  std::string entries = ArrayText(all, "SLOT_NAME " + q + "1_1[] = {\n");
  EXPECT_TRUE(std::regex_search(entries, std::regex(
      "\\{ " + std::to_string(x->bucket) + ",1," + std::to_string(x->id) +
      ",&S1_1\\[\\d+\\],&S1_1\\[\\d+\\],(NULL|&" + q + "1_1\\[\\d+\\]),0L \\}"))) << entries;
  std::string qx = "&" + q + "1_1[" + std::to_string(x->bsaveIndex) + "]";

  EXPECT_EQ(ArrayText(all, "DEFCLASS_MODULE "),
            "DEFCLASS_MODULE " + i + "1_1[] = {\n{{&" + Prefix("defmodule", 1) + "1_1[0],CHS " +
                J(flt).substr(0) + ",CHS " + J(b) + "}}};\n");

  // A system class without slots or handlers.
  std::string defclasses = ArrayText(all, "DEFCLASS " + j + "1_1[] = {\n");
  EXPECT_TRUE(std::regex_search(defclasses, std::regex(
      "\\{\\{&S1_1\\[\\d+\\],NULL,MIHS &" + i + "1_1\\[0\\],0,CHS &" + j +
      "1_1\\[1\\]\\},1,1,1,0,0,0,0,0," + std::to_string(flt->bucket) + ",\n"
      "   \\{ 1,&" + k + "1_1\\[0\\] \\},\\{ 0,NULL \\},\\{ 4,&" + k + "1_1\\[1\\] \\},\n"
      "   NULL,NULL,NULL,0,0,0,0,NULL,NULL,\n"
      "   NULL,NULL,0,(NULL|&" + j + "1_1\\[\\d+\\]),&B1_1\\[\\d+\\],\"\"\\},\n"))) << defclasses;
  // Class a: one superclass, one subclass, three classes of precedence,
  // two slots, its template and slot-name map, one handler.
  std::smatch found;
  ASSERT_TRUE(std::regex_search(defclasses, found, std::regex(
      "\\{\\{&S1_1\\[\\d+\\],NULL,MIHS &" + i + "1_1\\[0\\],0,CHS " + Esc(J(b)) + "\\},1,0,0," +
      std::to_string(a->reactive) + ",0,0," + std::to_string(a->id) + ",0," + std::to_string(a->bucket) + ",\n"
      "   \\{ 1,&" + k + "1_1\\[(\\d+)\\] \\},\\{ 1,&" + k + "1_1\\[(\\d+)\\] \\},\\{ 3,&" + k +
      "1_1\\[(\\d+)\\] \\},\n"
      "   &" + l + "1_1\\[0\\],&" + m + "1_1\\[0\\],&" + n + "1_1\\[0\\],2,1,2," +
      std::to_string(a->maxSlotNameId) + ",NULL,NULL,\n"
      "   &" + o + "1_1\\[7\\],&" + p + "1_1\\[7\\],1,(NULL|&" + j + "1_1\\[\\d+\\]),&B1_1\\[\\d+\\],\"\"\\}")))
      << defclasses;
  int links = std::stoi(found[1]);
  EXPECT_EQ(std::stoi(found[2]), links + 1);
  EXPECT_EQ(std::stoi(found[3]), links + 2);
  // Its class lists in the order superclasses, subclasses, precedence.
  EXPECT_NE(all.find("\n" + J(user) + "," + J(b) + "," + J(a) + "," + J(user) + "," + J(object) +
                     ",\n"),
            std::string::npos);

  // Its two slots, the shared one naming its own descriptor, and b's own.
  std::string slots = ArrayText(all, "SLOT_DESC " + l + "1_1[] = {\n");
  EXPECT_TRUE(std::regex_search(slots, std::regex(
      "SLOT_DESC " + l + "1_1\\[\\] = \\{\n"
      "\\{ 0,0,0,0,0,0,0,1,0,1,0,0,0,0," + Esc(J(a)) + "," + Esc(qx) + ",\n"
      "   &S1_1\\[\\d+\\],\\(VOID \\*\\) &E1_1\\[\\d+\\],NULL,0,0L,\\{ NULL,0,0,0,NULL \\} \\},\n"
      "\\{ 1,0,0,0,0,0,0,1,0,1,0,0,0,0," + Esc(J(a)) + ",&" + q + "1_1\\[\\d+\\],\n"
      "   &S1_1\\[\\d+\\],\\(VOID \\*\\) &E1_1\\[\\d+\\],NULL,0,0L,\\{ &" + l + "1_1\\[1\\],0,0,0,NULL \\} \\},\n"
      "\\{ 0,1,0,0,0,0,0,0,0,1,0,0,0,0," + Esc(J(b)) + ",&" + q + "1_1\\[\\d+\\],\n"
      "   &S1_1\\[\\d+\\],\\(VOID \\*\\) &E1_1\\[\\d+\\],NULL,0,0L,\\{ NULL,0,0,0,NULL \\} \\}\\};\n")))
      << slots;
  // b's template holds a's descriptors, then its own.
  EXPECT_EQ(ArrayText(all, "SLOT_DESC * "),
            "SLOT_DESC * " + m + "1_1[] = {\n&" + l + "1_1[0],&" + l + "1_1[1],\n&" + l +
                "1_1[0],&" + l + "1_1[1],&" + l + "1_1[2]};\n");
  // The maps are written with their in-memory element type.
  std::string map = "unsigned short " + n + "1_1[] = {\n";
  for (int c = 0; c < 2; c++) {
    DEFCLASS *cls = (c == 0) ? a : b;
    for (unsigned id = 0; id <= cls->maxSlotNameId; id++) {
      map += std::to_string(cls->slotIndexByName[id]) + ((id < cls->maxSlotNameId) ? "," : "");
    }
    map += (c == 0) ? ",\n" : "};\n";
  }
  EXPECT_EQ(ArrayText(all, "unsigned short " + n), map);
  EXPECT_NE(Read("kb.h").find("extern unsigned short " + p + "1_1[];\n"), std::string::npos);

  // USER's seven system handlers, then a's own.
  std::string handlers = ArrayText(all, "HANDLER " + o + "1_1[] = {\n");
  EXPECT_TRUE(std::regex_search(handlers, std::regex(
      "^HANDLER " + o + "1_1\\[\\] = \\{\n\\{ 1,2,0,0,0,&S1_1\\[\\d+\\]," + Esc(J(user)) +
      ",1,1,0,&E1_1\\[\\d+\\],NULL \\},\n"))) << handlers;
  EXPECT_TRUE(std::regex_search(handlers, std::regex(
      ",\n\\{ 0,2,0,0,0,&S1_1\\[\\d+\\]," + Esc(J(a)) + ",1,1,0,&E1_1\\[\\d+\\],NULL \\}\\};\n$")))
      << handlers;
  std::string order = ArrayText(all, "unsigned short " + p);
  std::string userOrder;
  for (unsigned h = 0; h < user->handlerCount; h++) {
    userOrder += std::to_string(user->handlerOrder[h]) + ((h + 1 < user->handlerCount) ? "," : "");
  }
  EXPECT_EQ(order, "unsigned short " + p + "1_1[] = {\n" + userOrder + ",\n0};\n");

  EXPECT_NE(Read("kb.h").find("#include \"classcom.h\"\n#include \"classini.h\"\n"),
            std::string::npos);
  EXPECT_NE(Read("kb.c").find("   ObjectsRunTimeInitialize(" + s + "1_1," + r + "1_1," + t +
                              "1_1," + u + "1);\n"),
            std::string::npos);
}

// The slots of one class stay in one descriptor array, which may then
// exceed the maximum; the next class starts the next array.
TEST_F(ObjcmpTest, SlotsOfOneClassShareAnArray) {
  Command("(defclass c1 (is-a USER) (slot a1) (slot a2))");
  Command("(defclass c2 (is-a USER) (slot b1) (slot b2) (slot b3))");
  Command("(defclass c3 (is-a USER) (slot d1))");
  Command("(constructs-to-c kb 1 3)");
  ASSERT_TRUE(Exists("kb.c")) << capture::Text;
  std::string l = Prefix("objects", 3), j = Prefix("objects", 1);
  std::string all = ReadGroup("objects");
  std::string first = ArrayText(all, "SLOT_DESC " + l + "1_1[] = {\n");
  std::string second = ArrayText(all, "SLOT_DESC " + l + "1_2[] = {\n");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1 + 5 * 2) << first;
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1 + 2) << second;
  EXPECT_EQ(all.find("SLOT_DESC " + l + "1_3[]"), std::string::npos);
  DEFCLASS *c3 = FindDefclass("c3");
  ASSERT_NE(c3, nullptr);
  EXPECT_NE(all.find("   &" + l + "1_2[0],"), std::string::npos) << all;
  // The classes themselves are cut at three to an array: the 21 classes
  // fill seven.
  EXPECT_NE(all.find("DEFCLASS " + j + "1_7[] = {\n"), std::string::npos);
  EXPECT_EQ(all.find("DEFCLASS " + j + "1_8[]"), std::string::npos);
  EXPECT_EQ(c3->header.bsaveID, 20);
  EXPECT_NE(Read("kb.h").find("extern SLOT_DESC " + l + "1_2[];\n"), std::string::npos);
}

TEST_F(ObjcmpTest, ObjectPatternNetworkAndDefinstances) {
  // Without object patterns: no arrays and the two NULL statements.
  Command("(constructs-to-c kb 1)");
  EXPECT_EQ(Read(File("object-patterns", 1)), "");
  EXPECT_EQ(Read("kb.h").find("#include \"objrtmch.h\""), std::string::npos);
  EXPECT_NE(Read("kb.c").find("   SetObjectNetworkPointer(NULL);\n"
                              "   SetObjectNetworkTerminalPointer(NULL);\n"),
            std::string::npos);

  Command("(defclass p (is-a USER) (role concrete) (pattern-match reactive) (slot v) (slot w))");
  Command("(definstances d (i1 of p (v 1)))");
  Command("(defrule r (object (is-a p) (v 1) (w 2)) =>)");
  Command("(constructs-to-c kb 1)");
  ASSERT_TRUE(Exists("kb.c")) << capture::Text;
  std::string v = Prefix("object-patterns", 0), w = Prefix("object-patterns", 1);
  EXPECT_NE(Read("kb.h").find("#include \"objrtmch.h\"\n"), std::string::npos);
  EXPECT_NE(Read("kb.c").find("   SetObjectNetworkPointer(&" + v + "1_1[0]);\n"
                              "   SetObjectNetworkTerminalPointer(&" + w + "1_1[0]);\n"),
            std::string::npos);
  // The nodes from the root in network order: each with its test, links and
  // (at the end of a pattern) its alpha node.
  std::string nodes = Read(File("object-patterns", 1));
  EXPECT_TRUE(std::regex_search(nodes, std::regex(
      "^#include \"kb.h\"\n\nOBJECT_PATTERN_NODE " + v + "1_1\\[\\] = \\{\n"
      "\\{0,0,[01],1,0,0L,\\d+,&E1_1\\[\\d+\\],&" + v + "1_1\\[1\\],NULL,NULL,NULL,NULL,0L\\},\n"
      "\\{0,0,[01],1,0,0L,\\d+,&E1_1\\[\\d+\\],NULL,&" + v + "1_1\\[0\\],NULL,NULL,&" + w +
      "1_1\\[0\\],0L\\}\\};\n$"))) << nodes;
  OBJECT_ALPHA_NODE *alpha = ObjectNetworkTerminalPointer();
  ASSERT_NE(alpha, nullptr);
  std::string alphas = Read(File("object-patterns", 2));
  EXPECT_TRUE(std::regex_search(alphas, std::regex(
      "^#include \"kb.h\"\n\nOBJECT_ALPHA_NODE " + w + "1_1\\[\\] = \\{\n"
      "\\{\\{NULL,NULL,&" + Prefix("defrules", 2) + "1_1\\[\\d+\\],[^\n]*\\},0L,&B1_1\\[\\d+\\],"
      "(NULL|&B1_1\\[\\d+\\]),&" + v + "1_1\\[" + std::to_string(alpha->patternNode->bsaveID) +
      "\\],NULL,NULL,0L\\}\\};\n$"))) << alphas;
  // The join entered from the pattern names the alpha node.
  EXPECT_NE(ReadGroup("defrules").find("VS &" + w + "1_1[0],"), std::string::npos);

  std::string g = Prefix("definstances", 0), h = Prefix("definstances", 1);
  std::string definstances = ReadGroup("definstances");
  EXPECT_TRUE(std::regex_search(definstances, std::regex(
      "DEFINSTANCES_MODULE " + g + "1_1\\[\\] = \\{\n\\{\\{&" + Prefix("defmodule", 1) +
      "1_1\\[0\\],CHS &" + h + "1_1\\[0\\],CHS &" + h + "1_1\\[1\\]\\}\\}\\};\n"))) << definstances;
  // "initial-object" is written like any other.
  EXPECT_TRUE(std::regex_search(definstances, std::regex(
      "DEFINSTANCES " + h + "1_1\\[\\] = \\{\n"
      "\\{\\{&S1_1\\[\\d+\\],NULL,MIHS &" + g + "1_1\\[0\\],0,CHS &" + h + "1_1\\[1\\]\\},0,&E1_\\d+\\[\\d+\\]\\},\n"
      "\\{\\{&S1_1\\[\\d+\\],NULL,MIHS &" + g + "1_1\\[0\\],0,NULL\\},0,&E1_\\d+\\[\\d+\\]\\}\\};\n")))
      << definstances;
  EXPECT_NE(Read("kb.h").find("#include \"defins.h\"\n"), std::string::npos);
}

// A class file that cannot be created stops the run there, with the other
// growing arrays parked.
TEST_F(ObjcmpTest, StopsAtAClassFileThatCannotBeCreated) {
  Command("(defclass a (is-a USER) (slot x))");
  std::string blocked = File("objects", 6);
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  Command("(constructs-to-c kb 1)");
  std::string tail = "[ARGACCES2] Function constructs-to-c was unable to open file " + blocked +
                     ".\n[CONSCOMP7] The C source of the knowledge base was not completed.\n";
  ASSERT_GE(capture::Text.size(), tail.size());
  EXPECT_EQ(capture::Text.substr(capture::Text.size() - tail.size()), tail) << capture::Text;
  EXPECT_TRUE(Exists(File("objects", 5)));
  EXPECT_FALSE(Exists(File("objects", 7)));
  EXPECT_FALSE(Exists(File("definstances", 1)));
  EXPECT_FALSE(Exists("kb.c"));
}

}  // namespace
