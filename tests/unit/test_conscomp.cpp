// Generated C source: the opening lines of the header and the main file,
// one array of each kind in its exact text, the cutting of arrays at the
// maximum, the refusal while a binary image is loaded and the stop at the
// first file that cannot be created or completely written.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bload.h"
#include "capture_router.h"
#include "codegen_fixture.h"
#include "file_size_limit.h"
#include "commline.h"
#include "conscomp.h"
#include "constrct.h"
#include "constrnt.h"
#include "moduldef.h"
#include "cstrncmp.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

class ConscompTest : public CodegenTest {
 protected:
  ConscompTest() : CodegenTest("conscomp") {}
  void TearDown() override {
    BloadActive = FALSE;
    CodegenTest::TearDown();
  }
};

TEST_F(ConscompTest, HeaderAndMainFileOpenWithTheirFixedLines) {
  Command("(constructs-to-c kb 7)");
  EXPECT_EQ(capture::Text, "");
  std::string header = Read("kb.h");
  EXPECT_EQ(header.substr(0, 220),
            std::string("#ifndef _CONSTRUCT_COMPILER_HEADER_\n"
                        "#define _CONSTRUCT_COMPILER_HEADER_\n\n"
                        "#include <stdio.h>\n"
                        "#include \"setup.h\"\n"
                        "#include \"expressn.h\"\n"
                        "#include \"extnfunc.h\"\n"
                        "#include \"vorla.h\"\n"
                        "#include \"fuzzylv.h\"\n"
                        "#include \"fuzzyval.h\"\n"
                        "\n#define VS (VOID *)\n\n\n"
                        "/************************************/\n"
                        "/* EXTERNAL FUNCTION DEFINITIONS    */\n")
                .substr(0, 220));
  EXPECT_NE(header.find("extern VOID AdditionFunction(DATA_OBJECT_PTR_ARG);\n"), std::string::npos);
  EXPECT_NE(header.find("extern long DivFunction(VOID_ARG);\n"), std::string::npos);
  EXPECT_NE(header.find("\n#endif\n\n/****************************/\n/* EXTERN ARRAY DEFINITIONS */\n"
                        "/****************************/\n\n"),
            std::string::npos);
  EXPECT_NE(header.find("#if ANSI_COMPILER\n   VOID InitCImage_7(void);\n#else\n"
                        "   VOID InitCImage_7();\n#endif\n"),
            std::string::npos);

  std::string main = Read("kb.c");
  std::string modules = Prefix("defmodule", 1);
  EXPECT_EQ(main,
            "#include \"kb.h\"\n\n#include \"utility.h\"\n#include \"generate.h\"\n"
            "#include \"expressn.h\"\n#include \"extnfunc.h\"\n#include \"objrtmch.h\"\n"
            "#include \"rulebld.h\"\n\n\n"
            "/*******************************************/\n"
            "/* CONSTRUCT IMAGE INITIALIZATION FUNCTION */\n"
            "/*******************************************/\n"
            "\nVOID InitCImage_7()\n  {\n   Clear();\n   PeriodicCleanup(VORLA_TRUE,VORLA_FALSE);\n"
            "   SetSymbolTable(sht7);\n   SetFloatTable(fht7);\n   SetIntegerTable(iht7);\n"
            "   SetBitMapTable(bmht7);\n   SetFuzzyValueTable(fvht7);\n   RefreshSpecialSymbols();\n"
            "   InstallFunctionList(P7_1);\n\n   InitExpressionPointers();\n\n"
            "   SetListOfDefmodules((VOID *) " + modules + "7_1);\n"
            "   SetCurrentModule((VOID *) GetNextDefmodule(NULL));\n\n"
            "   SetObjectNetworkPointer(NULL);\n   SetObjectNetworkTerminalPointer(NULL);\n\n"
            "   ObjectsRunTimeInitialize(" + Prefix("objects", 10) + "7_1," + Prefix("objects", 9) +
            "7_1," + Prefix("objects", 11) + "7_1," + Prefix("objects", 12) + "7);\n\n"
            "   ResetDefglobals();\n\n  }\n");
  EXPECT_EQ(Read("kb1_1.c").find("#include \"kb.h\"\n\nstruct symbolHashNode *sht7[1013] = {\n"), 0u);
  // A table without atoms still has its bucket array, NULL in every place.
  std::string fuzzy = Read("kb1_5.c");
  EXPECT_EQ(fuzzy.find("struct fuzzyValueHashNode *fvht7[167] = {\nNULL,\nNULL,"), 17u);
  EXPECT_EQ(fuzzy.find("&"), std::string::npos);
}

// Each item owns its fixed array prefixes whatever order the kinds were
// initialised in, and items of equal priority are written in the fixed order.
TEST_F(ConscompTest, ItemsOwnFixedPrefixesAndOrder) {
  const struct {
    const char *item;
    std::vector<std::string> prefixes;
  } cases[] = {
      {"defrules", {"A", "D", "G", "H"}},
      {"deffacts", {"J", "K"}},
      {"deffunctions", {"T", "U"}},
      {"defglobal", {"Y", "Z"}},
      {"facts", {"A_"}},
      {"deftemplate", {"B_", "C_", "D_", "E_", "F_"}},
      {"defmodule", {"X_", "Y_", "Z_"}},
  };
  for (const auto &c : cases) {
    ASSERT_NE(FindCodeGeneratorItem(c.item), nullptr) << c.item;
    for (size_t i = 0; i < c.prefixes.size(); i++)
      EXPECT_EQ(Prefix(c.item, (int) i), c.prefixes[i]) << c.item << " " << i;
  }
  const char *order[] = {"defmodule", "object-patterns", "objects", "definstances",
                         "deftemplate", "facts", "defglobal", "deffunctions",
                         "generics", "deffacts", "defrules"};
  std::vector<std::string> expected, listed;
  for (const char *name : order)
    if (FindCodeGeneratorItem(name) != nullptr) expected.push_back(name);
  for (struct CodeGeneratorItem *item = CodeItemList; item != nullptr; item = item->next)
    listed.push_back(item->name);
  EXPECT_EQ(listed, expected);
}

TEST_F(ConscompTest, FunctionTableFillsArraysOfTheMaximum) {
  Command("(constructs-to-c kb 1 2)");
  // Function n is element n % 2 of array n / 2 + 1, one array to a file.
  std::string first = Read("kb2_1.c");
  std::regex element(
      "\\{&S1_\\d+\\[\\d+\\],\"(\\w+)\",'(.)',PTIF (\\w+),NULL,(\"[^\"]*\"|NULL),0,0,0,&P1_1\\[1\\]\\},\n"
      "\\{&S1_\\d+\\[\\d+\\],\"\\w+\",'.',PTIF \\w+,NULL,(\"[^\"]*\"|NULL),0,0,0,&P1_2\\[0\\]\\}\\};\n$");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first, m, element)) << first;
  EXPECT_EQ(m[1], m[3]);
  EXPECT_NE(first.find("struct FunctionDefinition P1_1[] = {\n"), std::string::npos);
  EXPECT_NE(Read("kb2_2.c").find("struct FunctionDefinition P1_2[] = {\n"), std::string::npos);
  EXPECT_NE(Read("kb.h").find("extern struct FunctionDefinition P1_2[];\n"), std::string::npos);
  EXPECT_FALSE(Exists("kb2_1000.c"));
}

TEST_F(ConscompTest, ExpressionNodesChainDepthFirst) {
  Command("(deffunction add12 () (+ 1 2))");
  Command("(constructs-to-c kb 1)");
  std::string deffunctions = Read(File("deffunctions", 2));
  std::string u = Prefix("deffunctions", 1), t = Prefix("deffunctions", 0);
  std::regex record("\\{\\{&S1_1\\[\\d+\\],NULL,MIHS &" + t + "1_1\\[0\\],0,NULL\\},0,0,0,&E1_1\\[(\\d+)\\],0,0,0\\}\\};");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(deffunctions, m, record)) << deffunctions;
  int k = std::stoi(m[1]);
  std::string expressions = Read("kb3_1.c");
  std::string nodes = "{10,VS &P1_1\\[\\d+\\],&E1_1\\[" + std::to_string(k + 1) + "\\],NULL},\n"
                      "\\{1,VS &I1_1\\[\\d+\\],NULL,&E1_1\\[" + std::to_string(k + 2) + "\\]\\},\n"
                      "\\{1,VS &I1_1\\[\\d+\\],NULL,NULL\\}";
  EXPECT_TRUE(std::regex_search(expressions, std::regex("\\" + nodes))) << expressions;
  EXPECT_EQ(expressions.find("#include \"kb.h\"\n\nstruct expr E1_1[] = {\n"), 0u);
  EXPECT_EQ(expressions.substr(expressions.size() - 3), "};\n");
}

TEST_F(ConscompTest, AtomLiteralsReadBackExactlyOnAnyHost) {
  Command("(defglobal ?*s* = \"q\\\"b\\\\n??=x\" ?*f* = 0.1 ?*g* = 1e300 ?*i* = -7)");
  Command("(deffunction two (?a ?b) ?b)");
  Command("(constructs-to-c kb 1)");
  std::string symbols = Read("kb1_6.c");
  // A quote and a backslash are escaped, a trigraph is broken.
  EXPECT_NE(symbols.find("\"q\\\"b\\\\n?\\?=x\"}"), std::string::npos) << symbols.substr(0, 400);
  std::string floats = Read("kb1_7.c");
  EXPECT_NE(floats.find(",0.10000000000000001}"), std::string::npos);
  EXPECT_NE(floats.find(",1.0000000000000001e+300}"), std::string::npos);
  EXPECT_NE(Read("kb1_8.c").find(",-7}"), std::string::npos);
  // Parameter references are bitmaps: their bytes are written as bytes.
  std::string bitmaps = Read("kb1_9.c"), bytes = Read("kb1_10.c");
  EXPECT_NE(bitmaps.find("(char *) &L1_1[0],"), std::string::npos);
  EXPECT_EQ(bytes.find("#include \"kb.h\"\n\nunsigned char L1_1[] = {\n0x"), 0u);
  EXPECT_NE(Read("kb.h").find("extern unsigned char L1_1[];\n"), std::string::npos);
}

TEST_F(ConscompTest, ControlAndHighBytesAreOctal) {
  FILE *fp = tmpfile();
  WriteCString(fp, "a\x01" "b\n\xc3\xa9" "7?" "?(");
  rewind(fp);
  char buffer[64] = {};
  fread(buffer, 1, sizeof(buffer) - 1, fp);
  fclose(fp);
  EXPECT_STREQ(buffer, "\"a\\001b\\n\\303\\2517?\\?(\"");
}

TEST_F(ConscompTest, NonFiniteFloatsAreRefused) {
  FILE *fp = tmpfile();
  EXPECT_FALSE(WriteCDouble(fp, 1.0 / 0.0 * 2));
  EXPECT_TRUE(WriteCDouble(fp, 5.0));
  EXPECT_TRUE(WriteCDouble(fp, -0.0));
  rewind(fp);
  char buffer[64] = {};
  fread(buffer, 1, sizeof(buffer) - 1, fp);
  fclose(fp);
  EXPECT_STREQ(buffer, "5.0-0.0");
}

TEST_F(ConscompTest, ModulesTemplatesDeffactsAndGlobals) {
  Command("(defmodule A (export ?ALL))");
  Command("(deftemplate p (slot x (default 4)) (multislot y))");
  Command("(deffacts f (p (x 1)))");
  Command("(defmodule B (import A deftemplate p) (import A defglobal ?ALL))");
  Command("(defglobal B ?*g* = (+ 1 2))");
  Command("(constructs-to-c kb 1 2)");
  std::string x = Prefix("defmodule", 0), y = Prefix("defmodule", 1), z = Prefix("defmodule", 2);
  // MAIN, A and B: the module array is cut after two modules; each module
  // has one item header entry per module item.
  std::string n = std::to_string(GetNumberOfModuleItems()), n2 = std::to_string(2 * GetNumberOfModuleItems());
  std::string modules = Read("kb5_2.c");
  EXPECT_TRUE(std::regex_search(modules, std::regex(
      "struct defmodule " + y + "1_1\\[\\] = \\{\n\\{&S1_\\d+\\[\\d+\\],NULL,&" + x +
      "1_1\\[0\\],NULL,NULL,0,0,&" + y + "1_1\\[1\\]\\},\n\\{&S1_\\d+\\[\\d+\\],NULL,&" + x +
      "1_1\\[" + n + "\\],NULL,&" + z + "1_1\\[0\\],0,1,&" + y + "1_2\\[0\\]\\}\\};\n$"))) << modules;
  std::string third = Read("kb5_3.c");
  EXPECT_TRUE(std::regex_search(third, std::regex(
      "&" + x + "1_1\\[" + n2 + "\\],&" + z + "1_1\\[1\\],NULL,0,2,NULL\\}\\};\n$"))) << third;
  // Port items: A's export, then B's two imports chained.
  std::string ports = Read("kb5_4.c") + Read("kb5_5.c");
  EXPECT_TRUE(std::regex_search(ports, std::regex(
      "\\{NULL,NULL,NULL,NULL\\},\n\\{&S1_\\d+\\[\\d+\\],&S1_\\d+\\[\\d+\\],(NULL|&S1_\\d+\\[\\d+\\]),&" + z +
      "1_2\\[0\\]\\}\\};\n"))) << ports;

  std::string b = Prefix("deftemplate", 0), c = Prefix("deftemplate", 1), d = Prefix("deftemplate", 2);
  std::string templates = Read(File("deftemplate", 2)) + Read(File("deftemplate", 3)) + Read(File("deftemplate", 4)) + Read(File("deftemplate", 5));
  EXPECT_TRUE(std::regex_search(templates, std::regex(
      "\\{\\{&S1_\\d+\\[\\d+\\],NULL,MIHS &" + b + "1_1\\[1\\],0,NULL\\},&" + d +
      "1_1\\[0\\],0,0,0,2,1,NULL,0,NULL\\}"))) << templates;
  std::string slots = Read(File("deftemplate", 3)) + Read(File("deftemplate", 4)) + Read(File("deftemplate", 5)) + Read(File("deftemplate", 6));
  EXPECT_TRUE(std::regex_search(slots, std::regex(
      "\\{&S1_\\d+\\[\\d+\\],0,0,1,0,NULL,&E1_\\d+\\[\\d+\\],&" + d + "1_1\\[1\\]\\},\n"
      "\\{&S1_\\d+\\[\\d+\\],1,0,0,0,NULL,NULL,NULL\\}"))) << slots;

  std::string globals = Read(File("defglobal", 4)) + Read(File("defglobal", 3)) + Read(File("defglobal", 2));
  std::string gm = Prefix("defglobal", 0);
  EXPECT_TRUE(std::regex_search(globals, std::regex(
      "\\{\\{&S1_\\d+\\[\\d+\\],NULL,MIHS &" + gm + "1_2\\[0\\],0,NULL\\},0,0,0,\\{NULL,RVOID\\},&E1_\\d+\\[\\d+\\]\\}"))) << globals;
  std::string deffacts = Read(File("deffacts", 3)) + Read(File("deffacts", 2)) + Read(File("deffacts", 4));
  std::string j = Prefix("deffacts", 0);
  EXPECT_TRUE(std::regex_search(deffacts, std::regex(
      "\\{\\{&S1_\\d+\\[\\d+\\],NULL,MIHS &" + j + "1_1\\[1\\],0,NULL\\},&E1_\\d+\\[\\d+\\]\\}"))) << deffacts;
}

TEST_F(ConscompTest, FuzzyTemplatesAndFuzzyValues) {
  Command("(deftemplate temp 0 100 C ((cold (z 10 30)) (warm (10 0) (20 1) (30 0)) (hot (s 60 90))))");
  Command("(constructs-to-c kb 1)");
  std::string c = Prefix("deftemplate", 1), e = Prefix("deftemplate", 3), f = Prefix("deftemplate", 4);
  std::string templates = Read(File("deftemplate", 2));
  EXPECT_TRUE(std::regex_search(templates, std::regex(
      ",0,0,0,1,0,NULL,1,\\(struct fuzzyLv \\*\\)&" + e + "1_1\\[0\\]\\}"))) << templates;
  // One variable, its three terms on one line.
  std::string variables = Read(File("deftemplate", 3)), terms = Read(File("deftemplate", 4));
  // The fuzzy slot keeps its constraint record even with checking off.
  EXPECT_NE(Read(File("deftemplate", 5)).find(",0,1,0,0,&C1_1[0],NULL,NULL}"), std::string::npos);
  EXPECT_TRUE(Exists("kb4_1.c"));
  EXPECT_TRUE(std::regex_search(variables, std::regex(
      "struct fuzzyLv " + e + "1_1\\[\\] = \\{\n\\{0\\.0, 100\\.0, &S1_1\\[\\d+\\], &" + f +
      "1_1\\[0\\] \\}\\};\n$"))) << variables;
  EXPECT_TRUE(std::regex_search(terms, std::regex(
      "struct primary_term " + f + "1_1\\[\\] = \\{\n\\{&V1_1\\[\\d\\],&" + f + "1_1\\[1\\]\\},"
      "\\{&V1_1\\[\\d\\],&" + f + "1_1\\[2\\]\\},\\{&V1_1\\[\\d\\],NULL\\}\\};\n$"))) << terms;
  // The sets: a node, its record and its points, x values then y values.
  std::string all;
  for (int file = 6; Exists("kb1_" + std::to_string(file) + ".c"); file++) {
    all += Read("kb1_" + std::to_string(file) + ".c");
  }
  EXPECT_NE(all.find("(struct fuzzy_value *) &W1_1[0]}"), std::string::npos);
  EXPECT_TRUE(std::regex_search(all, std::regex(
      "\\{&" + c + "1_1\\[1\\],\"warm\",3,3,\\(double \\*\\)&X1_1\\[(\\d+)\\], "
      "\\(double \\*\\)&X1_1\\[(\\d+)\\]\\}"))) << all;
  EXPECT_NE(all.find("10.0,20.0,30.0,\n0.0,1.0,0.0"), std::string::npos);
}

TEST_F(ConscompTest, ConstraintRecordsWhenChecked) {
  Command("(set-dynamic-constraint-checking TRUE)");
  Command("(deftemplate p (slot x (type INTEGER) (range 1 5)))");
  Command("(constructs-to-c kb 1)");
  Command("(set-dynamic-constraint-checking FALSE)");
  std::string records = Read("kb4_1.c");
  EXPECT_EQ(records.find("#include \"kb.h\"\n\nCONSTRAINT_RECORD C1_1[] = {\n{"), 0u);
  // The integer range: integers allowed and restricted to 1..5.
  EXPECT_TRUE(std::regex_search(records, std::regex(
      "\\{0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,NULL,&E1_\\d+\\[\\d+\\],&E1_\\d+\\[\\d+\\],"
      "&E1_\\d+\\[\\d+\\],&E1_\\d+\\[\\d+\\],NULL,(NULL|&C1_1\\[\\d+\\]),\\d+,\\d+\\}"))) << records;
  std::string slots = Read(File("deftemplate", 3));
  EXPECT_NE(slots.find(",&C1_1["), std::string::npos) << slots;
  // Unchecked, only records that allow fuzzy values are written.
  capture::Clear();
  Command("(constructs-to-c kc 1)");
  EXPECT_EQ(capture::Text,
            "[CSTRNCMP1] WARNING: Constraints are not saved with a constructs-to-c image\n"
            "  when dynamic constraint checking is disabled.\n"
            "  (except Fuzzy Value constraints are always saved)\n");
  EXPECT_FALSE(Exists("kc4_1.c"));
  EXPECT_NE(Read(File("deftemplate", 3, "kc")).find(",0,0,0,0,NULL,NULL,NULL}"), std::string::npos);
}

// With checking off only the records that allow fuzzy values are written,
// and each written record's link names the next written record of its
// bucket, or NULL.
TEST_F(ConscompTest, FilteredConstraintChainsLinkWrittenRecords) {
  struct constraintRecord records[4] = {};
  for (auto &r : records) r.bucket = 0;
  records[0].fuzzyValuesAllowed = 1;
  records[2].fuzzyValuesAllowed = 1;
  records[0].next = &records[1];
  records[1].next = &records[2];
  records[2].next = &records[3];
  struct constraintRecord *buckets[SIZE_CONSTRAINT_HASH] = {};
  buckets[0] = &records[0];
  struct constraintRecord **saved = ConstraintHashtable;
  ConstraintHashtable = buckets;
  FILE *header = tmpfile();
  CodeGenerationFailed = FALSE;
  int next = ConstraintsToCode("kb", 4, header, 1, 10000);
  ConstraintHashtable = saved;
  fclose(header);
  EXPECT_EQ(next, 2);
  EXPECT_EQ(records[1].bsaveIndex, -1);
  EXPECT_EQ(records[3].bsaveIndex, -1);
  std::string text = Read("kb4_1.c");
  EXPECT_TRUE(std::regex_search(text, std::regex(
      "CONSTRAINT_RECORD C1_1\\[\\] = \\{\n\\{[01,]+,0,NULL,NULL,NULL,NULL,NULL,NULL,&C1_1\\[1\\],0,1\\},\n"
      "\\{[01,]+,0,NULL,NULL,NULL,NULL,NULL,NULL,NULL,0,1\\}\\};\n$"))) << text;
  FILE *fp = tmpfile();
  PrintConstraintReference(fp, &records[1], 1, 10000);
  PrintConstraintReference(fp, &records[2], 1, 10000);
  rewind(fp);
  char buffer[64] = {};
  fread(buffer, 1, sizeof(buffer) - 1, fp);
  fclose(fp);
  EXPECT_STREQ(buffer, "NULL&C1_1[1]");
}

// Every data file of one file group, in file order.
std::string ReadGroup(int group) {
  std::string all;
  for (int file = 1; Exists("kb" + std::to_string(group) + "_" + std::to_string(file) + ".c"); file++) {
    all += Read("kb" + std::to_string(group) + "_" + std::to_string(file) + ".c");
  }
  return all;
}

// A generic function with a method restricted to two classes and one
// without parameters: its N element refers to its two methods, the first
// method to its one restriction and that to its two classes.
TEST_F(ConscompTest, GenericFunctionsMethodsRestrictionsAndClasses) {
  Command("(defmethod g ((?x INTEGER FLOAT)) ?x)");
  Command("(defmethod g () 0)");
  Command("(deffunction call () (g))");
  Command("(constructs-to-c kb 1)");
  ASSERT_TRUE(Exists("kb.c")) << capture::Text;
  std::string m = Prefix("generics", 0), n = Prefix("generics", 1), o = Prefix("generics", 2),
              q = Prefix("generics", 3), r = Prefix("generics", 4);
  EXPECT_EQ(m + n + o + q + r, "MNOQR");
  EXPECT_EQ(Read(File("generics", 1)), "#include \"kb.h\"\n\nDEFGENERIC_MODULE M1_1[] = {\n"
                             "{{&" + Prefix("defmodule", 1) + "1_1[0],CHS &N1_1[0],CHS &N1_1[0]}}};\n");
  EXPECT_TRUE(std::regex_match(Read(File("generics", 2)), std::regex(
      "#include \"kb.h\"\n\nDEFGENERIC N1_1\\[\\] = \\{\n"
      "\\{\\{&S1_\\d+\\[\\d+\\],NULL,MIHS &M1_1\\[0\\],0,NULL\\},0,0,&O1_1\\[0\\],2,0\\}\\};\n")))
      << Read(File("generics", 2));
  // The method without parameters comes first; each body is an expression
  // of its own.
  EXPECT_TRUE(std::regex_match(Read(File("generics", 3)), std::regex(
      "#include \"kb.h\"\n\nDEFMETHOD O1_1\\[\\] = \\{\n"
      "\\{2,0,0,0,0,0,0,0,NULL,&E1_1\\[\\d+\\],NULL\\},\n"
      "\\{1,0,1,1,1,0,0,0,&Q1_1\\[0\\],&E1_1\\[\\d+\\],NULL\\}\\};\n")))
      << Read(File("generics", 3));
  EXPECT_EQ(Read(File("generics", 4)), "#include \"kb.h\"\n\nRESTRICTION Q1_1[] = {\n{&R1_1[0],NULL,2}};\n");
  // The classes are those of the class arrays.
  std::string j = Prefix("objects", 1);
  std::smatch refs;
  std::string classes = Read(File("generics", 5));
  ASSERT_TRUE(std::regex_match(classes, refs, std::regex(
      "#include \"kb.h\"\n\nVOID \\* R1_1\\[\\] = \\{\nVS &" + j + "1_(\\d+\\[\\d+\\]),\nVS &" + j +
      "1_(\\d+\\[\\d+\\])\\};\n")))
      << classes;
  EXPECT_NE(refs[1], refs[2]);
  EXPECT_FALSE(Exists(File("generics", 6)));
  // The call of g refers to its N element.
  std::string expressions = ReadGroup(3);
  EXPECT_NE(expressions.find("{11,VS &N1_1[0],NULL,NULL}"), std::string::npos) << expressions;
}

TEST_F(ConscompTest, RulesJoinsAndFactPatternNodes) {
  Command("(deftemplate p (slot a) (slot b))");
  Command("(deftemplate fz 0 10 u ((lo (0 1) (5 0)) (hi (5 0) (10 1))))");
  Command("(defrule r1 (p (a ?x)) (q ?x) => (printout t ?x crlf))");
  Command("(defrule r2 (p (a ?x)) (q ?x) (s) =>)");
  Command("(defrule r3 (declare (salience 5) (CF 0.5)) (or (q 1) (s)) =>)");
  Command("(defrule r4 (fz lo) (p (a ?y) (b ?y)) (fz hi) =>)");
  Command("(defrule r5 (go) (not (and (x) (y))) =>)");
  Command("(set-break r1)");
  Command("(constructs-to-c kb 1)");
  ASSERT_TRUE(Exists("kb.c")) << capture::Text;
  std::string a = Prefix("defrules", 0), d = Prefix("defrules", 1), g = Prefix("defrules", 2),
              h = Prefix("defrules", 3), n = Prefix("facts", 0), c = Prefix("deftemplate", 1);
  std::string rules = ReadGroup(Group("defrules"));
  std::string node = "VS &" + n + "1_1\\[\\d+\\],";
  std::string header = "\\{\\{&S1_1\\[\\d+\\],NULL,MIHS &" + a + "1_1\\[0\\],0,";
  // r1 is written without its breakpoint; r2 shares r1's two joins and
  // writes only its third, which hangs below r1's last join.
  EXPECT_TRUE(std::regex_search(rules, std::regex(
      "struct defrule " + d + "1_1\\[\\] = \\{\n" + header + "CHS &" + d +
      "1_1\\[1\\]\\},0,0,3,0,0,0,0,0,NULL,&E1_1\\[\\d+\\],NULL,&" + g + "1_1\\[0\\],NULL,1\\.0,NULL,"
      "-1\\.0,\\d+,0,NULL\\},\n" + header + "CHS &" + d + "1_1\\[2\\]\\},0,0,4,0,0,0,0,0,NULL,"
      "&E1_1\\[\\d+\\],NULL,&" + g + "1_1\\[2\\],NULL,1\\.0,NULL,-1\\.0,\\d+,0,NULL\\},\n"))) << rules;
  EXPECT_TRUE(std::regex_search(rules, std::regex(
      "struct joinNode " + g + "1_1\\[\\] = \\{\n"
      "\\{0,0,0,0,0,0,0,2,0,NULL,&E1_1\\[\\d+\\]," + node + "&" + g + "1_1\\[2\\],&" + g +
      "1_1\\[1\\],NULL,NULL,&" + d + "1_1\\[0\\]\\},\n"
      "\\{1,0,0,0,0,0,0,1,0,NULL,NULL," + node + "&" + g + "1_1\\[0\\],NULL,NULL,NULL,NULL\\},\n"
      "\\{0,0,0,0,0,0,0,3,0,NULL,NULL," + node + "NULL,&" + g + "1_1\\[0\\],NULL,NULL,&" + d +
      "1_1\\[1\\]\\},\n"))) << rules;
  // An or makes a rule and its disjunct, both with the declared salience
  // and certainty factor.
  EXPECT_TRUE(std::regex_search(rules, std::regex(
      "\\},5,0,2,0,0,0,0,0,NULL,&E1_1\\[\\d+\\],NULL,&" + g + "1_1\\[3\\],&" + d +
      "1_1\\[3\\],0\\.5,&E1_1\\[\\d+\\],-1\\.0,\\d+,0,NULL\\},\n" + header + "CHS &" + d +
      "1_1\\[4\\]\\},5,0,1,0,0,0,0,0,NULL,&E1_1\\[\\d+\\],NULL,&" + g +
      "1_1\\[4\\],NULL,0\\.5,NULL,-1\\.0,\\d+,0,NULL\\},\n"))) << rules;
  // The fuzzy rule's two slot locators, on one line.
  EXPECT_TRUE(std::regex_search(rules, std::regex(
      ",-1\\.0,\\d+,2,&" + h + "1_1\\[0\\]\\},\n"))) << rules;
  EXPECT_TRUE(std::regex_search(rules, std::regex(
      "struct fzSlotLocator " + h + "1_1\\[\\] = \\{\n\\{0, 0, &V1_1\\[\\d+\\]\\},"
      "\\{2, 0, &V1_1\\[\\d+\\]\\}\\};\n"))) << rules;
  // A join entered from the right names the join it comes from.
  EXPECT_TRUE(std::regex_search(rules, std::regex(
      "\\{0,0,1,0,0,0,0,2,0,NULL,NULL,&" + g + "1_1\\[\\d+\\],NULL,&" + g + "1_1\\[\\d+\\],&" + g +
      "1_1\\[\\d+\\],NULL,&" + d + "1_1\\[5\\]\\}"))) << rules;
  EXPECT_NE(rules.find("struct defruleModule " + a + "1_1[] = {\n{{&" + Prefix("defmodule", 1) + "1_1[0],CHS &" + d +
                       "1_1[0],CHS &" + d + "1_1[5]},NULL}};\n"), std::string::npos) << rules;

  // The pattern nodes are written in network order, each naming the join
  // it enters; a template refers to the root of its network.
  std::string nodes = ReadGroup(Group("facts"));
  std::string templates = ReadGroup(Group("deftemplate"));
  std::smatch root;
  ASSERT_TRUE(std::regex_search(templates, root, std::regex(
      "0,0,0,2,\\d+,&" + n + "1_1\\[(\\d+)\\],0,NULL\\}")));
  EXPECT_TRUE(std::regex_search(nodes, std::regex(
      "struct factPatternNode " + n + "1_1\\[\\] = \\{\n"))) << nodes;
  int count = 0;
  for (size_t at = nodes.find("{{NULL,NULL,&" + g + "1_1["); at != std::string::npos;
       at = nodes.find("{{NULL,NULL,", at + 1)) {
    count++;
  }
  EXPECT_GT(count, 0) << nodes;
  EXPECT_EQ(nodes.find("{{NULL,NULL,&J"), std::string::npos) << nodes;
}

TEST_F(ConscompTest, RefusedWhileABinaryImageIsLoaded) {
  BloadActive = TRUE;
  Command("(constructs-to-c kb 1)");
  BloadActive = FALSE;
  EXPECT_EQ(capture::Text,
            "[CONSCOMP6] Cannot perform constructs-to-c while a binary load is in effect.\n");
  EXPECT_FALSE(Exists("kb.h"));
}

TEST_F(ConscompTest, StopsAtTheFirstFileThatCannotBeCreated) {
  Command("(deffunction f () 1)");
  ASSERT_EQ(mkdir("kb2_1.c", 0700), 0);
  Command("(constructs-to-c kb 1)");
  EXPECT_EQ(capture::Text,
            "[ARGACCES2] Function constructs-to-c was unable to open file kb2_1.c.\n"
            "[CONSCOMP7] The C source of the knowledge base was not completed.\n");
  EXPECT_TRUE(Exists("kb1_6.c"));
  EXPECT_FALSE(Exists("kb3_1.c"));
  EXPECT_FALSE(Exists("kb5_1.c"));
  EXPECT_FALSE(Exists("kb.c"));
  // The atoms' buckets carry their hash buckets again.
  SYMBOL_HN *main = FindSymbol("MAIN");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->bucket, HashSymbol("MAIN", SYMBOL_HASH_SIZE));
  // The header itself cannot be created: nothing else is written.
  capture::Clear();
  Command("(constructs-to-c nodir/kb 1)");
  EXPECT_EQ(capture::Text,
            "[CONSCOMP1] WARNING: Base file name exceeds 3 characters.\n"
            "  This may cause files to be overwritten if file name length\n"
            "  is limited on your platform.\n"
            "[ARGACCES2] Function constructs-to-c was unable to open file nodir/kb.h.\n");
}

TEST_F(ConscompTest, StopsAtAFileThatCannotBeWrittenCompletely) {
  Command("(deffunction f () 1)");
  Command("(deftemplate t (slot a) (multislot b))");
  const std::string stop = "[CONSCOMP7] The C source of the knowledge base was not completed.\n";

  // Every file ends at the file size limit: the first one closed fails.
  EXPECT_EQ(WithFileSizeLimit(1024, [] { return WriteConstructImage("kb", 1, 10000); }), FALSE);
  EXPECT_EQ(capture::Text, "[CONSCOMP9] Unable to write file kb1_1.c completely.\n" + stop);
  EXPECT_FALSE(Exists("kb2_1.c"));
  EXPECT_FALSE(Exists("kb.c"));

  // A header that is a full device node: its writes fail, though the file
  // opens.
  capture::Clear();
  if (mknod("kd.h", S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "device nodes cannot be made here";
  Command("(constructs-to-c kd 1)");
  const std::string failed = "[CONSCOMP9] Unable to write file kd.h completely.\n" + stop;
  ASSERT_GE(capture::Text.size(), failed.size());
  EXPECT_EQ(capture::Text.substr(capture::Text.size() - failed.size()), failed) << capture::Text;
}

}  // namespace
