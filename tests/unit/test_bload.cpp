// Binary images seen from embedding code: the exact bytes of small images,
// damaged images refused with the knowledge base untouched, refusals of the
// save (fields too narrow, writes that fail, constructs an image cannot
// hold) that leave no partial file, and the load's release of an earlier
// image.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bincodec.h"
#include "agenda.h"
#include "bload.h"
#include "bsave.h"
#include "capture_router.h"
#include "classcom.h"
#include "constrct.h"
#include "constrnt.h"
#include "cstrcpsr.h"
#include "dffctdef.h"
#include "dffnxfun.h"
#include "engine.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "genrcfun.h"
#include "globldef.h"
#include "strngfun.h"
#include "factmngr.h"
#include "memory.h"
#include "moduldef.h"
#include "ruledef.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"
#include "tmpltdef.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A damage to an image: bytes written over it at an offset.
struct Damage {
  const char *what;
  // Counted from the start of the file and taken from a walk over the good image. The bytes
  // replace what is there and insert nothing, so the file keeps its length and the other offsets
  // stay valid.
  size_t at;
  Bytes bytes;
};

// Little-endian fields as the image holds them.
Bytes I32(long v) { return Bytes{(unsigned char) v, (unsigned char) (v >> 8), (unsigned char) (v >> 16), (unsigned char) (v >> 24)}; }
Bytes U16(long v) { return Bytes{(unsigned char) v, (unsigned char) (v >> 8)}; }

// Run through StartOnce after the engine has been set up. Besides errors, the output to stdout is
// captured, because some tests judge a loaded image by what its rules print.
void StartImageTests() { capture::Install("capture", 100, {WERROR, WWARNING, WDIALOG, "stdout"}); }

void LoadText(const char *text)
{
  // The text is offered as an input source under a made-up logical name, and the loader reads it
  // like a file. The result of the load is not looked at; a test that depends on a construct has
  // to check that it is there.
  OpenStringSource("image-test-source", text, 0);
  LoadConstructsFromLogicalName("image-test-source");
  CloseStringSource("image-test-source");
}

// A file that cannot be opened gives an empty vector and not a failure, so a missing image shows
// up in the comparison that follows.
Bytes ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const Bytes &bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize) bytes.size());
}

// Little-endian builders for the expected bytes, written from the layout.
void Int32(Bytes &b, long v)
{
  // The cast to unsigned comes before the shift, so a negative value gives its two's complement
  // bytes: -1 becomes FF FF FF FF and 300 becomes 2C 01 00 00. Bits above the 32nd are dropped
  // without notice.
  for (int i = 0; i < 4; i++) b.push_back((unsigned char) (((unsigned long) v >> (8 * i)) & 0xFF));
}
void Int16(Bytes &b, long v)
{
  for (int i = 0; i < 2; i++) b.push_back((unsigned char) (((unsigned long) v >> (8 * i)) & 0xFF));
}
void Text(Bytes &b, const char *text) { b.insert(b.end(), text, text + strlen(text) + 1); }
void Field(Bytes &b, const char *name)
{
  // Item names fill 20 bytes, padded with zeros. The copy is not bounded by the field, so a name
  // may have 20 characters at most; the longest used here, "generic functions", has 17.
  Bytes field(20, 0);
  memcpy(field.data(), name, strlen(name));
  b.insert(b.end(), field.begin(), field.end());
}
void Terminator(Bytes &b)
{
  // Twenty bytes, the width of an item name, so that it can stand where the next name would. Its
  // first byte is 1, which begins no item name, and that is how Walk finds the end of a section.
  const unsigned char prefix[10] = {1, 2, 3, 4, 'V', 'O', 'R', 'L', 'A', 0};
  b.insert(b.end(), prefix, prefix + 10);
  b.insert(b.end(), 10, 0);
}
long ReadInt32(const Bytes &b, size_t at)
{
  unsigned long v = 0;
  for (int i = 0; i < 4; i++) v |= (unsigned long) b[at + i] << (8 * i);
  // The detour through 32-bit types brings the sign back: where long has 64 bits, FF FF FF FF
  // would otherwise read as 4294967295 and not as the -1 that stands for no record.
  return (long) (int32_t) (uint32_t) v;
}

// Offsets of the parts of an image, found by walking its layout.
struct Layout {
  // The offset is that of the block's size field, so the contents begin 4 bytes further on and the
  // name lies 20 bytes before. The damage tables use both distances.
  std::vector<std::pair<std::string, size_t>> storage, data;  // item name, offset of size field
  size_t functions = 0, symbols = 0, expressions = 0, constraints = 0;
};

Layout Walk(const Bytes &b)
{
  Layout layout;
  // The header takes 16 bytes: 10 of prefix and 6 of version. After it come the storage section,
  // the tables of functions, symbols, floats, integers, bit maps and fuzzy values, the
  // expressions, the constraints and the data section. Offsets and sizes are taken from the image
  // without a bounds check, so this is meant for an undamaged image; the tests walk the good one
  // and apply its offsets to the damaged copies.
  size_t p = 16;
  auto section = [&](std::vector<std::pair<std::string, size_t>> &items) {
    while (b[p] != 1) {
      std::string name(reinterpret_cast<const char *>(&b[p]), strnlen((const char *) &b[p], 20));
      items.push_back({name, p + 20});
      p += 24 + (size_t) ReadInt32(b, p + 20);
    }
    p += 20;
  };
  section(layout.storage);
  layout.functions = p;
  p += 8 + (size_t) ReadInt32(b, p + 4);
  layout.symbols = p;
  p += 8 + (size_t) ReadInt32(b, p + 4);
  p += 4 + 8 * (size_t) ReadInt32(b, p);
  p += 4 + 4 * (size_t) ReadInt32(b, p);
  p += 8 + (size_t) ReadInt32(b, p + 4);
  // Fuzzy values: template index, name length and name, point count, points.
  long fuzzyValues = ReadInt32(b, p);
  p += 4;
  for (long v = 0; v < fuzzyValues; v++) {
    p += 4;
    // The two lengths are 16-bit fields. Each step adds the field's own 2 bytes and what it
    // announces: the name's bytes, then 16 bytes for a point.
    p += 2 + (size_t) (b[p] | (b[p + 1] << 8));
    p += 2 + 16 * (size_t) (b[p] | (b[p + 1] << 8));
  }
  layout.expressions = p;
  p += 4 + 14 * (size_t) ReadInt32(b, p);
  layout.constraints = p;
  p += 4 + 23 * (size_t) ReadInt32(b, p);
  section(layout.data);
  // Ending exactly at the last byte shows that the record widths used above agree with the writer.
  // If a record grew by one field, the walk would end elsewhere and the test would fail here.
  EXPECT_EQ(p, b.size());
  return layout;
}

// Answers the offset of the size field, so callers add 4 to reach the first record. An absent
// block is recorded as a failure but the test goes on with offset 0, which is the file's prefix,
// so later differences may just follow from this one.
size_t DataBlock(const Layout &layout, const std::string &name)
{
  for (const auto &item : layout.data)
    if (item.first == name) return item.second;
  ADD_FAILURE() << "no data block " << name;
  return 0;
}

// What a user can see of the knowledge base: modules with their ports,
// deftemplates with slots, deffacts, facts and the load state.
std::string Snapshot()
{
  // The load state stands alone on the first line. Tests that compare the state before a save with
  // the state after a load cut this line off at the first newline, since it has to differ.
  std::string s = Bloaded() ? "loaded\n" : "not loaded\n";
  // The lists of templates and deffacts are those of the current module, so the walk changes it
  // from module to module. It is saved and restored around the walk, or taking a snapshot would
  // itself change the state being compared.
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    s += std::string("module ") + GetDefmoduleName(m) + (m->importList ? " imports" : "") +
         (m->exportList ? " exports" : "") + "\n";
    SetCurrentModule(m);
    for (void *t = GetNextDeftemplate(NULL); t != NULL; t = GetNextDeftemplate(t)) {
      s += std::string("  template ") + GetConstructNameString(t);
      for (struct templateSlot *slot = ((struct deftemplate *) t)->slotList; slot; slot = slot->next)
        s += std::string(" ") + ValueToString(slot->slotName);
      s += "\n";
    }
    for (void *d = GetNextDeffacts(NULL); d != NULL; d = GetNextDeffacts(d))
      s += std::string("  deffacts ") + GetConstructNameString(d) + "\n";
  }
  RestoreCurrentModule();
  for (void *f = GetNextFact(NULL); f != NULL; f = GetNextFact(f)) {
    char buffer[256];
    GetFactPPForm(buffer, sizeof(buffer), f);
    s += std::string("fact ") + buffer + "\n";
  }
  return s;
}

// Small, but with the cases that the record checks need: a module with one export, one with two
// imports, a slot with a type and a fixed default, a multislot, and a slot whose default is a
// nested expression. B's deffacts use a template of A, so the imports must work after a load for
// the facts to appear.
const char *const SmallBase =
    "(defmodule A (export deftemplate ?ALL))"
    "(defmodule B (import A deftemplate ?ALL) (import A deftemplate t))"
    "(deftemplate A::t (slot x (type INTEGER) (default 4)) (multislot y) (slot z (default-dynamic (+ 1 (* 2 3) 4))))"
    "(deffacts B::d (t (x 1)) (t (y p q)))";

class ImageTest : public capture::CleanTest {
 protected:
  static void SetUpTestSuite() { capture::StartOnce({InitializeVORLA, StartImageTests}); }
  void SetUp() override
  {
    capture::CleanTest::SetUp();
    // mkdtemp writes the final name over the X characters, so the pattern has to be a modifiable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/vorla-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // The engine is set up once and shared, so a test may find constructs of the one before it.
    // Clearing brings back the initial constructs, which the test of the empty image takes for
    // granted. The capture is emptied last, after the steps that might print.
    Clear();
    SetDynamicConstraintChecking(FALSE);
    capture::Clear();
  }
  void TearDown() override
  {
    Clear();
    SetDynamicConstraintChecking(FALSE);
    std::string command = "rm -rf " + dir;
    EXPECT_EQ(system(command.c_str()), 0);
    capture::CleanTest::TearDown();
  }
  std::string Path(const char *name) const { return dir + "/" + name; }
  // Writes a damaged image and expects bload to refuse it with an error
  // naming the file.
  void ExpectRefused(const Bytes &bad, const char *what) const
  {
    // The same file name is used for one damaged image after another. The capture is emptied after
    // the write, so the file name found in it was printed by this load. Whether the knowledge base
    // survived is not checked here; the caller compares that itself.
    WriteFile(Path("bad.bin"), bad);
    capture::Clear();
    EXPECT_FALSE(Bload(Path("bad.bin").c_str())) << what;
    EXPECT_NE(capture::Text.find("bad.bin"), std::string::npos) << what << ": " << capture::Text;
  }
  // The base stays loaded when this returns, so a test that wants another starting point has to
  // clear first. A failed save is recorded without ending the test, and the bytes answered may
  // then be empty.
  Bytes SaveImage(const char *base, const char *name = "kb.bin")
  {
    Clear();
    LoadText(base);
    EXPECT_TRUE(Bsave(Path(name).c_str())) << capture::Text;
    return ReadFile(Path(name));
  }
  std::string dir;
};

// The system classes of every knowledge base, in the order of module MAIN:
// the classes of the primitive types first. Each with its direct
// superclasses; INSTANCE-ADDRESS has two.
struct SystemClass {
  const char *name;
  // The order counts: the first superclass is the one from which the precedence list is derived,
  // and the second of INSTANCE-ADDRESS gets a correction of its own.
  std::vector<const char *> superclasses;
};
// A class's place in this list is its index in the image, and links between classes are written as
// such indexes. Inserting or moving an entry therefore changes numbers throughout the expected
// bytes.
const std::vector<SystemClass> SystemClasses = {
    {"FLOAT", {"NUMBER"}},          {"INTEGER", {"NUMBER"}},
    {"SYMBOL", {"LEXEME"}},         {"STRING", {"LEXEME"}},
    {"MULTIFIELD", {"PRIMITIVE"}},  {"EXTERNAL-ADDRESS", {"ADDRESS"}},
    {"FACT-ADDRESS", {"ADDRESS"}},  {"INSTANCE-ADDRESS", {"INSTANCE", "ADDRESS"}},
    {"INSTANCE-NAME", {"INSTANCE"}}, {"FUZZY-VALUE", {"PRIMITIVE"}},
    {"OBJECT", {}},                 {"PRIMITIVE", {"OBJECT"}},
    {"NUMBER", {"PRIMITIVE"}},      {"LEXEME", {"PRIMITIVE"}},
    {"ADDRESS", {"PRIMITIVE"}},     {"INSTANCE", {"PRIMITIVE"}},
    {"USER", {"OBJECT"}},           {"INITIAL-OBJECT", {"USER"}},
};
// The order in which the system classes are made, which is the order of
// every subclass list (INSTANCE-ADDRESS joins ADDRESS's list last).
const std::vector<const char *> MadeOrder = {
    "OBJECT", "PRIMITIVE", "USER", "NUMBER", "INTEGER", "FLOAT", "LEXEME", "SYMBOL", "STRING",
    "MULTIFIELD", "ADDRESS", "EXTERNAL-ADDRESS", "FACT-ADDRESS", "INSTANCE", "INSTANCE-ADDRESS",
    "INSTANCE-NAME", "FUZZY-VALUE", "INITIAL-OBJECT"};
// The handlers of USER: message, function of its body, arguments beside self.
struct SystemHandler {
  const char *message, *function;
  // The image stores parameter counts that include self, so one is added when the record is
  // written: direct-modify has 1 here and 2 in the file.
  int extra;
};
const std::vector<SystemHandler> UserHandlers = {
    {"init", "init-slots", 0},
    {"delete", "delete-instance", 0},
    {"print", "ppinstance", 0},
    {"direct-modify", "(direct-modify)", 1},
    {"message-modify", "(message-modify)", 1},
    {"direct-duplicate", "(direct-duplicate)", 2},
    {"message-duplicate", "(message-duplicate)", 2}};

// The image of a cleared knowledge base: module MAIN, the deftemplate and
// the deffacts initial-fact, the system classes with the handlers of USER
// and the definstances initial-object, no defglobals and no deffunctions;
// with withRule, also the rule (defrule r => (halt)), which matches the
// fact initial-fact through one join entered from the template's single
// pattern node.
void ExpectedImage(bool withRule, Bytes *image)
{
  // Symbols in hash-table order (the names chosen fall in distinct buckets).
  std::vector<std::string> names = {"MAIN", "initial-fact", "initial-object"};
  if (withRule) names.push_back("r");
  for (const SystemClass &c : SystemClasses) names.push_back(c.name);
  for (const SystemHandler &h : UserHandlers) names.push_back(h.message);
  // A symbol is stored as its position in the saved table, and the save goes through the hash
  // table bucket by bucket. Sorting by bucket number gives the same positions without writing them
  // down by hand.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return HashSymbol(a.c_str(), SYMBOL_HASH_SIZE) < HashSymbol(b.c_str(), SYMBOL_HASH_SIZE);
  });
  // The order within one bucket is not modelled, so two names sharing a bucket would leave the
  // expected order open. After the sort, equal buckets are neighbours, so comparing neighbours is
  // enough. ASSERT needs a function that returns nothing, which is why the image is handed back
  // through a pointer.
  for (size_t i = 1; i < names.size(); i++)
    ASSERT_NE(HashSymbol(names[i].c_str(), SYMBOL_HASH_SIZE), HashSymbol(names[i - 1].c_str(), SYMBOL_HASH_SIZE));
  auto atom = [&names](const std::string &name) {
    return (long) (std::find(names.begin(), names.end(), name) - names.begin());
  };
  // Functions in the order of the function list.
  std::vector<std::string> needed = {"assert", "make-instance"};
  if (withRule) needed.insert(needed.end(), {"halt", "progn"});
  for (const SystemHandler &h : UserHandlers) needed.push_back(h.function);
  std::vector<std::string> functions;
  // The system's function list is walked, not the list of needed names, so the positions follow
  // the order in which the image names its functions. The count afterwards shows that none of the
  // needed names was missing from the system.
  for (struct FunctionDefinition *f = GetFunctionList(); f != NULL; f = f->next)
    if (std::find(needed.begin(), needed.end(), ValueToString(f->callName)) != needed.end())
      functions.push_back(ValueToString(f->callName));
  ASSERT_EQ(functions.size(), needed.size());
  auto function = [&functions](const std::string &name) {
    return (long) (std::find(functions.begin(), functions.end(), name) - functions.begin());
  };
  auto classIndex = [](const std::string &name) {
    for (size_t i = 0; i < SystemClasses.size(); i++)
      if (name == SystemClasses[i].name) return (long) i;
    return -1L;
  };
  long classes = (long) SystemClasses.size();
  // Subclass and precedence lists, from the superclasses.
  std::vector<std::vector<long>> supers((size_t) classes), subs((size_t) classes), precedence((size_t) classes);
  for (long c = 0; c < classes; c++)
    for (const char *parent : SystemClasses[(size_t) c].superclasses) supers[(size_t) c].push_back(classIndex(parent));
  // A class joins the list of its first superclass at the moment it is made, so following the
  // order of making gives the order of the list. For PRIMITIVE that is NUMBER, LEXEME, MULTIFIELD,
  // ADDRESS, INSTANCE, FUZZY-VALUE.
  for (const char *made : MadeOrder) {
    long c = classIndex(made);
    if (!supers[(size_t) c].empty()) subs[(size_t) supers[(size_t) c][0]].push_back(c);
  }
  subs[(size_t) classIndex("ADDRESS")].push_back(classIndex("INSTANCE-ADDRESS"));
  // A precedence list is the class followed by the list of its first superclass, as in INTEGER,
  // NUMBER, PRIMITIVE, OBJECT. This works in one pass because a superclass is made before its
  // subclasses, so its list is already complete.
  for (const char *made : MadeOrder) {
    long c = classIndex(made);
    precedence[(size_t) c].push_back(c);
    if (supers[(size_t) c].empty()) continue;
    for (long p : precedence[(size_t) supers[(size_t) c][0]]) precedence[(size_t) c].push_back(p);
  }
  auto &ia = precedence[(size_t) classIndex("INSTANCE-ADDRESS")];
  // With the first superclass alone the list would be INSTANCE-ADDRESS, INSTANCE, PRIMITIVE,
  // OBJECT. ADDRESS has to come after INSTANCE and before PRIMITIVE, which both share, so it goes
  // in at position 2. No class derives from this one, so no other list has to change.
  ia.insert(ia.begin() + 2, classIndex("ADDRESS"));
  // The three lists of a class are kept in one common array of class indexes, and the storage
  // block announces its full length: 18 superclass, 18 subclass and 59 precedence entries make 95.
  long links = 0;
  for (long c = 0; c < classes; c++)
    links += (long) (supers[(size_t) c].size() + subs[(size_t) c].size() + precedence[(size_t) c].size());
  long handlers = (long) UserHandlers.size();
  long user = classIndex("USER");

  long rules = withRule ? 1 : 0;
  // The rule's own expressions come before all others.
  long e = withRule ? 2 : 0;

  Bytes &expected = *image;
  expected = {1, 2, 3, 4, 'V', 'O', 'R', 'L', 'A', 0, 'V', '6', '.', '0', '0', 0};
  // The rules come first: one module, its rules and joins, no locators.
  Field(expected, "defrule");
  // The size field comes before the counts and covers just those: four counts of 4 bytes make 16.
  // The same holds for the other storage blocks, such as 36 for the nine counts of defclass.
  Int32(expected, 16), Int32(expected, 1), Int32(expected, rules), Int32(expected, rules), Int32(expected, 0);
  Field(expected, "defmodule");
  Int32(expected, 8), Int32(expected, 1), Int32(expected, 0);
  Field(expected, "object patterns");
  Int32(expected, 8), Int32(expected, 0), Int32(expected, 0);
  // Modules, classes, links, slot names, slots, template and map entries,
  // handlers, class ids.
  Field(expected, "defclass");
  Int32(expected, 36), Int32(expected, 1), Int32(expected, classes), Int32(expected, links);
  Int32(expected, 0), Int32(expected, 0), Int32(expected, 0), Int32(expected, 0);
  Int32(expected, handlers), Int32(expected, classes);
  Field(expected, "definstances");
  Int32(expected, 8), Int32(expected, 1), Int32(expected, 1);
  Field(expected, "deftemplate");
  Int32(expected, 20), Int32(expected, 1), Int32(expected, 0), Int32(expected, 1);
  Int32(expected, 0), Int32(expected, 0);
  Field(expected, "facts");
  Int32(expected, 4), Int32(expected, rules);
  Field(expected, "defglobal");
  Int32(expected, 8), Int32(expected, 0), Int32(expected, 1);
  Field(expected, "deffunctions");
  Int32(expected, 8), Int32(expected, 1), Int32(expected, 0);
  // One module; no generic functions, methods, restrictions or classes.
  Field(expected, "generic functions");
  Int32(expected, 20), Int32(expected, 1), Int32(expected, 0), Int32(expected, 0);
  Int32(expected, 0), Int32(expected, 0);
  Field(expected, "deffacts");
  Int32(expected, 8), Int32(expected, 1), Int32(expected, 1);
  Terminator(expected);

  // The table announces the number of names and the bytes of their text. The bytes include a
  // terminator for each name, hence the 1 added to its length.
  long total = 0;
  for (const std::string &f : functions) total += (long) f.size() + 1;
  Int32(expected, (long) functions.size()), Int32(expected, total);
  for (const std::string &f : functions) Text(expected, f.c_str());
  total = 0;
  for (const std::string &n : names) total += (long) n.size() + 1;
  Int32(expected, (long) names.size()), Int32(expected, total);
  for (const std::string &n : names) Text(expected, n.c_str());
  // No floats or integers; one bit map (the scope of the system classes:
  // module MAIN); no fuzzy values.
  Int32(expected, 0), Int32(expected, 0);
  Int32(expected, 1), Int32(expected, 2), expected.push_back(1), expected.push_back(1);
  Int32(expected, 0);
  // The rule's actions (progn (halt)), the handlers' bodies, then
  // (make-instance [initial-object] INITIAL-OBJECT), then (assert <initial-fact>).
  Int32(expected, e + handlers + 5);
  if (withRule) {
    // A record holds a type, a value index, the index of its first argument and the index of the
    // next argument beside it. Here progn is record 0 and points to record 1, halt, as its
    // argument; -1 ends a chain.
    Int16(expected, 10), Int32(expected, function("progn")), Int32(expected, 1), Int32(expected, -1);
    Int16(expected, 10), Int32(expected, function("halt")), Int32(expected, -1), Int32(expected, -1);
  }
  for (const SystemHandler &h : UserHandlers)
    Int16(expected, 10), Int32(expected, function(h.function)), Int32(expected, -1), Int32(expected, -1);
  // Indexes are positions in the whole array, after the rule's records and the seven handler
  // bodies. With the rule e is 2, so make-instance is record 9 with arguments 10 and 11, assert is
  // 12 with argument 13, and the array has 14 records. Further down, the definstances refer to e +
  // handlers and the deffacts to e + handlers + 3.
  Int16(expected, 10), Int32(expected, function("make-instance")), Int32(expected, e + handlers + 1), Int32(expected, -1);
  Int16(expected, 8), Int32(expected, atom("initial-object")), Int32(expected, -1), Int32(expected, e + handlers + 2);
  Int16(expected, 57), Int32(expected, classIndex("INITIAL-OBJECT")), Int32(expected, -1), Int32(expected, -1);
  Int16(expected, 10), Int32(expected, function("assert")), Int32(expected, e + handlers + 4), Int32(expected, -1);
  Int16(expected, 35), Int32(expected, 0), Int32(expected, -1), Int32(expected, -1);
  Int32(expected, 0);  // no constraint records

  Field(expected, "defrule");
  if (!withRule) {
    Int32(expected, 12);
    Int32(expected, 0), Int32(expected, -1), Int32(expected, -1);
  } else {
    // The module's header, the rule and its one join.
    Int32(expected, 12 + 66 + 30);
    Int32(expected, 0), Int32(expected, 0), Int32(expected, 0);
    // The fields from here to the locator index must add up to the 66 bytes announced: five
    // indexes of 4 bytes with the three short fields among them, three more indexes, two doubles,
    // and the last short fields and index.
    Int32(expected, atom("r")), Int32(expected, 0), Int32(expected, -1);
    Int16(expected, 0), Int16(expected, 0), Int16(expected, 1);  // salience, locals, complexity 1
    Int32(expected, -1), Int32(expected, 0);                     // no dynamic salience; actions
    Int32(expected, -1), Int32(expected, 0), Int32(expected, -1);  // logical join, last join, disjunct
    // Written out by hand, so the expected bytes do not depend on the codec that the save uses.
    // The two numbers differ in the sign bit alone, which lies in the last byte.
    const unsigned char one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, minusOne[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0xBF};
    expected.insert(expected.end(), one, one + 8);  // CF 1.0
    Int32(expected, -1);
    expected.insert(expected.end(), minusOne, minusOne + 8);  // min of maxmins -1.0
    Int16(expected, 219), Int16(expected, 0), Int32(expected, -1);  // crisp, no fuzzy slots
    // First join at depth 1, activating rule 0.
    Int16(expected, 0x01 | (1 << 7));
    for (int i = 0; i < 6; i++) Int32(expected, -1);
    Int32(expected, 0);
  }
  Field(expected, "defmodule");
  Int32(expected, 20);
  Int32(expected, atom("MAIN")), Int32(expected, -1), Int32(expected, -1), Int32(expected, -1);
  Int32(expected, 0);
  Field(expected, "object patterns");
  Int32(expected, 0);
  Field(expected, "defclass");
  // A module header of 12 bytes, 63 bytes for a class, 4 for a link. The 21 for a handler are its
  // record of 19 bytes and the 2-byte entry in the order list after the records.
  Int32(expected, 12 + 63 * classes + 4 * links + 21 * handlers);
  Int32(expected, 0), Int32(expected, 0), Int32(expected, classes - 1);
  long link = 0;
  // Hands out consecutive stretches of the link array and answers where each begins, or -1 for an
  // empty one, which takes no space. FLOAT gets its superclass at 0, no subclasses and its
  // precedence list at 1, so INTEGER starts at 5. The calls below must come in the same order in
  // which the links are written later, or the starts would point at the wrong lists.
  auto run = [&link](size_t count) {
    long start = (count == 0) ? -1 : link;
    link += (long) count;
    return start;
  };
  for (long c = 0; c < classes; c++) {
    const std::string name = SystemClasses[(size_t) c].name;
    Int32(expected, atom(name)), Int32(expected, 0), Int32(expected, (c + 1 == classes) ? -1 : c + 1);
    // Abstract and system; INITIAL-OBJECT is concrete and reactive.
    expected.push_back((name == "INITIAL-OBJECT") ? 6 : 5);
    Int16(expected, c);
    Int16(expected, (long) supers[(size_t) c].size()), Int32(expected, run(supers[(size_t) c].size()));
    Int16(expected, (long) subs[(size_t) c].size()), Int32(expected, run(subs[(size_t) c].size()));
    Int16(expected, (long) precedence[(size_t) c].size()), Int32(expected, run(precedence[(size_t) c].size()));
    Int16(expected, 0), Int16(expected, 0), Int16(expected, 0), Int16(expected, 0);
    // USER is the one class here with handlers, so its list begins at handler 0 and the other
    // classes have none. A count of 0 goes with an index of -1.
    Int16(expected, (c == user) ? handlers : 0);
    Int32(expected, -1), Int32(expected, -1), Int32(expected, -1);
    Int32(expected, (c == user) ? 0 : -1);
    Int32(expected, 0);
  }
  for (long c = 0; c < classes; c++) {
    for (long l : supers[(size_t) c]) Int32(expected, l);
    for (long l : subs[(size_t) c]) Int32(expected, l);
    for (long l : precedence[(size_t) c]) Int32(expected, l);
  }
  // System primary handlers of USER, each with its body, by the order of
  // their names' buckets.
  for (long h = 0; h < handlers; h++) {
    expected.push_back(1 | (2 << 1));
    // The least and the greatest count are equal, since none of these handlers takes a variable
    // number of arguments.
    Int16(expected, UserHandlers[(size_t) h].extra + 1), Int16(expected, UserHandlers[(size_t) h].extra + 1);
    Int16(expected, 0);
    Int32(expected, atom(UserHandlers[(size_t) h].message)), Int32(expected, user), Int32(expected, e + h);
  }
  // The handler records stay in the order of the table; this list of positions beside them is
  // sorted by the bucket of the message name, so the records do not have to move.
  std::vector<long> order;
  for (long h = 0; h < handlers; h++) order.push_back(h);
  std::sort(order.begin(), order.end(), [](long a, long b) {
    return HashSymbol(UserHandlers[(size_t) a].message, SYMBOL_HASH_SIZE) <
           HashSymbol(UserHandlers[(size_t) b].message, SYMBOL_HASH_SIZE);
  });
  for (long h : order) Int16(expected, h);
  Field(expected, "definstances");
  Int32(expected, 28);
  Int32(expected, 0), Int32(expected, 0), Int32(expected, 0);
  Int32(expected, atom("initial-object")), Int32(expected, 0), Int32(expected, -1), Int32(expected, e + handlers);
  Field(expected, "deftemplate");
  // The module header of 12 bytes and one template record of 27. The template has no slots, so no
  // slot records follow.
  Int32(expected, 39);
  Int32(expected, 0), Int32(expected, 0), Int32(expected, 0);
  Int32(expected, atom("initial-fact")), Int32(expected, 0), Int32(expected, -1);
  // The template's link to its first pattern node is the place where the rule shows in this
  // record: node 0 with the rule, none without it.
  Int32(expected, -1), Int16(expected, 0), Int32(expected, withRule ? 0 : -1), expected.push_back(0);
  Int32(expected, -1);
  Field(expected, "facts");
  if (!withRule) {
    Int32(expected, 0);
  } else {
    // The template's one pattern node: a single-field stop node entering join 0.
    Int32(expected, 28);
    Int32(expected, 0), expected.push_back(0x05), expected.push_back(0), expected.push_back(0);
    expected.push_back(0);
    for (int i = 0; i < 5; i++) Int32(expected, -1);
  }
  Field(expected, "defglobal");
  Int32(expected, 12), Int32(expected, 0), Int32(expected, -1), Int32(expected, -1);
  Field(expected, "deffunctions");
  Int32(expected, 12), Int32(expected, 0), Int32(expected, -1), Int32(expected, -1);
  Field(expected, "generic functions");
  Int32(expected, 12), Int32(expected, 0), Int32(expected, -1), Int32(expected, -1);
  Field(expected, "deffacts");
  // The 28 bytes are the module header and one record of 16: name, module, next construct and the
  // index of its expression.
  Int32(expected, 28);
  Int32(expected, 0), Int32(expected, 0), Int32(expected, 0);
  Int32(expected, atom("initial-fact")), Int32(expected, 0), Int32(expected, -1), Int32(expected, e + handlers + 3);
  Terminator(expected);
}

// Reports the first differing position and stops. One missing byte shifts what follows, and a
// failure for each later byte would bury the place where the images part.
void ExpectSameBytes(const Bytes &actual, const Bytes &expected)
{
  EXPECT_EQ(actual.size(), expected.size());
  for (size_t i = 0; (i < actual.size()) && (i < expected.size()); i++) {
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
  }
}

TEST_F(ImageTest, GoldenBytesOfAClearedKnowledgeBase)
{
  // Nothing is loaded here on purpose: SetUp has just cleared the knowledge base, and the
  // constructs that a clear brings back are what the expected image describes.
  ASSERT_TRUE(Bsave(Path("empty.bin").c_str()));
  Bytes expected;
  ExpectedImage(false, &expected);
  ExpectSameBytes(ReadFile(Path("empty.bin")), expected);
}

TEST_F(ImageTest, GoldenBytesOfAOneRuleKnowledgeBase)
{
  Bytes actual = SaveImage("(defrule r => (halt))", "rule.bin");
  Bytes expected;
  ExpectedImage(true, &expected);
  ExpectSameBytes(actual, expected);
}

// Ports, slots with constraints and defaults, and an expression tree, read
// at their places in the file.
TEST_F(ImageTest, GoldenRecordsOfModulesSlotsAndExpressions)
{
  // SetUp turned checking off. It is turned on before the base is loaded and saved, because the
  // last checks expect the slot x to keep its constraint record.
  SetDynamicConstraintChecking(TRUE);
  Bytes image = SaveImage(SmallBase);
  Layout layout = Walk(image);

  // Modules: MAIN, A (one export item), B (two import items).
  size_t modules = DataBlock(layout, "defmodule");
  EXPECT_EQ(ReadInt32(image, modules), 3 * 20 + 3 * 16);
  // The columns are first import, first export, next module and the module's own number. MAIN has
  // no ports and is followed by module 1; A exports through port 0; B imports from port 1 and ends
  // the list. The name, which comes first in the record, is skipped by the extra 4 in the offset.
  const long moduleFields[3][4] = {{-1, -1, 1, 0}, {-1, 0, 2, 1}, {1, -1, -1, 2}};
  for (int m = 0; m < 3; m++) {
    for (int f = 0; f < 4; f++)
      EXPECT_EQ(ReadInt32(image, modules + 4 + 20 * m + 4 + 4 * f), moduleFields[m][f])
          << "module " << m << " field " << f + 1;
  }
  size_t ports = modules + 4 + 60;
  // Ports 1 and 2 both belong to B, so port 1 leads to port 2 and the chain ends there. Port 0 is
  // A's sole export.
  const long portLinks[3] = {-1, 2, -1};
  for (int p = 0; p < 3; p++) {
    EXPECT_EQ(ReadInt32(image, ports + 16 * p), (p == 0) ? -1 : ReadInt32(image, modules + 4 + 20))
        << "an export names no module, an import names A";
    EXPECT_EQ(ReadInt32(image, ports + 16 * p + 12), portLinks[p]);
  }

  // The default (+ 1 (* 2 3) 4) is six consecutive records.
  size_t counts = 0;
  for (const auto &item : layout.storage)
    if (item.first == "deftemplate") counts = item.second + 4;
  long templateCount = ReadInt32(image, counts), moduleCount = ReadInt32(image, counts + 8);
  ASSERT_EQ(templateCount, 2);
  // Slot records follow the module headers of 12 bytes and the template records of 27. With three
  // modules and two templates, initial-fact and t, they begin 90 bytes into the block. The slots
  // of t are the only ones, so x, y and z are slots 0, 1 and 2.
  size_t slots = DataBlock(layout, "deftemplate") + 4 + 12 * (size_t) moduleCount + 27 * (size_t) templateCount;
  // A slot record has 17 bytes: name at 0, flags at 4, constraint at 5, default at 9. This reads
  // the default of the third slot, which is an index into the expressions.
  long z = ReadInt32(image, slots + 2 * 17 + 9);
  ASSERT_GE(z, 0);
  size_t at = layout.expressions + 4 + 14 * (size_t) z;
  const int types[6] = {10, 1, 10, 1, 1, 1};
  // First argument and next argument, counted from the root. The records stand in reading order, +
  // 1 * 2 3 4: the root's arguments begin at 1, the 1 is followed by * at 2, whose own arguments
  // are 3 and 4, and 4 as the root's last argument is at 5. An argument's subtree thus lies
  // between it and its neighbour.
  const long links[6][2] = {{1, -1}, {-1, 2}, {3, 5}, {-1, 4}, {-1, -1}, {-1, -1}};
  for (int r = 0; r < 6; r++) {
    const unsigned char *record = &image[at + 14 * r];
    EXPECT_EQ(record[0] | (record[1] << 8), types[r]) << "record " << r;
    long argList = ReadInt32(image, at + 14 * r + 6), nextArg = ReadInt32(image, at + 14 * r + 10);
    // The file holds positions in the whole array, so the place of the root is added. A link of -1
    // means none and must stay as it is.
    EXPECT_EQ(argList, (links[r][0] < 0) ? -1 : z + links[r][0]) << "record " << r;
    EXPECT_EQ(nextArg, (links[r][1] < 0) ? -1 : z + links[r][1]) << "record " << r;
  }
  // Slot flags: x has a default, y is a multislot, z a dynamic default.
  const int slotFlags[3] = {4, 1, 8};
  for (int s = 0; s < 3; s++) EXPECT_EQ(image[slots + 17 * s + 4], slotFlags[s]) << "slot " << s;
  EXPECT_GE(ReadInt32(image, slots + 5), 0) << "x keeps its constraint record";
  EXPECT_GT(ReadInt32(image, layout.constraints), 0);
}

TEST_F(ImageTest, RoundTripKeepsModulesTemplatesAndDeffacts)
{
  SetDynamicConstraintChecking(TRUE);
  SaveImage(SmallBase);
  // Facts exist after a reset only, so both sides are reset before their snapshots; the comparison
  // then also covers the facts that the deffacts make.
  Reset();
  std::string before = Snapshot();
  Clear();
  ASSERT_TRUE(Bload(Path("kb.bin").c_str())) << capture::Text;
  Reset();
  EXPECT_EQ(Snapshot(), "loaded\n" + before.substr(before.find('\n') + 1));
  // The constraint came back: x refuses a symbol at run time.
  EXPECT_EQ(AssertString("(A::t (x abc))"), nullptr);
  // A second load replaces the first.
  ASSERT_TRUE(Bload(Path("kb.bin").c_str()));
  EXPECT_EQ(GetNumberOfFacts(), 0);
  Clear();
  EXPECT_FALSE(Bloaded());
  EXPECT_NE(AssertString("(initial-fact)"), nullptr);
}

// A global's value may count on a record of the image (a fuzzy value on its
// deftemplate, also inside a multifield): a second load and a clear let the
// values go before the records they count on are freed.
TEST_F(ImageTest, GlobalValuesAreReleasedBeforeTheImageRecords)
{
  SaveImage("(deftemplate temp 0 100 C ((cold (z 10 30)) (hot (s 60 80))))\n"
            "(defglobal ?*t* = (create-fuzzy-value temp cold)\n"
            "           ?*m* = (create$ a (create-fuzzy-value temp hot)))\n");
  Clear();
  // The first round loads into a cleared knowledge base, the second over an image whose globals
  // already hold fuzzy values. The second is the one that has to release those values before the
  // records; the queries after it use the new ones.
  for (int load = 0; load < 2; load++) {
    ASSERT_TRUE(Bload(Path("kb.bin").c_str())) << capture::Text;
    DATA_OBJECT result;
    ASSERT_TRUE(Eval("(fuzzyvaluep ?*t*)", &result)) << capture::Text;
    EXPECT_EQ(std::string(ValueToString(result.value)), "TRUE") << "load " << load;
    ASSERT_TRUE(Eval("(length$ ?*m*)", &result)) << capture::Text;
    EXPECT_EQ(ValueToInteger(result.value), 2) << "load " << load;
  }
  Clear();
  EXPECT_FALSE(Bloaded());
  DATA_OBJECT result;
  EXPECT_FALSE(Eval("?*t*", &result));
}

// A global's initial value runs while the load finishes: the network it
// asserts into is already whole, and a clear, a reset or another load it
// starts is refused as during a reset, instead of freeing the image under
// the load.
TEST_F(ImageTest, CodeRunByTheLoadCannotReleaseTheImage)
{
  // The global's value loads the very image it is stored in, so the path has to be known before
  // the base is written and becomes part of its text.
  const std::string image = Path("kb.bin");
  const std::string base =
      "(deftemplate p (slot x))\n(deftemplate q (slot x))\n"
      "(defrule r (p (x ?x)) (q (x ?x)) =>)\n"
      "(defglobal ?*g* = (progn (assert (p (x 1)) (q (x 2)) (q (x 1))) (clear) (reset)\n"
      "                         (bload \"" + image + "\") 5))\n";
  SaveImage(base.c_str());
  Clear();
  // SaveImage has loaded the same text, so messages from that pass are dropped. The refusals
  // looked for below must come from the binary load.
  capture::Text.clear();
  ASSERT_TRUE(Bload(image.c_str())) << capture::Text;
  EXPECT_TRUE(Bloaded());
  EXPECT_NE(capture::Text.find("Clear cannot continue"), std::string::npos) << capture::Text;
  EXPECT_NE(capture::Text.find("Binary load cannot continue"), std::string::npos) << capture::Text;
  DATA_OBJECT result;
  ASSERT_TRUE(Eval("?*g*", &result)) << capture::Text;
  // The refused calls do not end the progn: it goes on to its last argument, and that is the
  // global's value.
  EXPECT_EQ(ValueToInteger(result.value), 5);
  // The three facts asserted by the value are still there, which shows that neither the clear nor
  // the reset took effect after them.
  EXPECT_EQ(GetNumberOfFacts(), 3);
  auto agenda = [] {
    std::string text;
    for (void *a = GetNextActivation(NULL); a != NULL; a = GetNextActivation(a)) {
      char buffer[128];
      GetActivationPPForm(buffer, sizeof(buffer), a);
      text += std::string(buffer) + "\n";
    }
    return text;
  };
  // The facts the value asserted were matched through the join's index.
  EXPECT_EQ(agenda(), "0      r: f-0,f-2\n");
  // The facts are f-0 with p 1, f-1 with q 2 and f-2 with q 1, so at first only f-0 and f-2 agree
  // in x. The new f-3 with p 2 must find f-1, which was asserted while the load was finishing.
  ASSERT_NE(AssertString("(p (x 2))"), nullptr);
  EXPECT_EQ(agenda(), "0      r: f-3,f-1\n0      r: f-0,f-2\n");
  Clear();
  EXPECT_FALSE(Bloaded());
}

// Damaged copies of a good image, each refused with what was loaded before
// still in place.
TEST_F(ImageTest, DamagedImagesLeaveTheKnowledgeBaseUnchanged)
{
  Bytes good = SaveImage(SmallBase);
  Layout layout = Walk(good);
  // The damaged image and the loaded base share no user construct, so a load that went even part
  // of the way would show in the snapshot.
  Clear();
  LoadText("(deftemplate before (slot kept)) (deffacts here (before (kept 1)))");
  Reset();
  std::string before = Snapshot();

  // The symbol table's two counts take 8 bytes and its text follows. The byte before this offset
  // is the terminator of the last name, which one of the damages overwrites.
  size_t symbolsEnd = layout.symbols + 8 + (size_t) ReadInt32(good, layout.symbols + 4);
  size_t modules = DataBlock(layout, "defmodule");
  const std::vector<Damage> damages = {
      {"negative storage block size", layout.storage[0].second, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"negative data block size", modules, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"module name out of range", modules + 4, {0xFF, 0xFF, 0x00, 0x00}},
      {"module name of none", modules + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"symbol text without its terminator", symbolsEnd - 1, {'x'}},
      {"function count over the bytes left", layout.functions, {0x00, 0x00, 0x00, 0x10}},
      {"expression argument not following", layout.expressions + 4 + 6, {0x05, 0, 0, 0}},
      {"expression of an unknown type", layout.expressions + 4, {0xFA, 0x00}},
      {"constraint count over the bytes left", layout.constraints, {0, 0, 0, 0x7F}},
      {"missing defmodule item", layout.storage[0].second - 20, {'d', 'e', 'f', 'X'}},
      {"bad version", 10, {'V', '5'}},
      {"bad prefix", 0, {9}},
  };
  for (const Damage &damage : damages) {
    // Each damage goes into a fresh copy, so a refusal is due to that damage alone. The range
    // check comes before the copy because std::copy would write past the vector instead of
    // extending it.
    Bytes bad = good;
    ASSERT_LE(damage.at + damage.bytes.size(), bad.size()) << damage.what;
    std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + (long) damage.at);
    ExpectRefused(bad, damage.what);
    EXPECT_EQ(Snapshot(), before) << damage.what;
  }

  Bytes longer = good;
  longer.push_back(0);
  WriteFile(Path("bad.bin"), longer);
  EXPECT_FALSE(Bload(Path("bad.bin").c_str())) << "a byte after the data terminator";

  // Every truncation, from an empty file to one byte short.
  for (size_t length = 0; length < good.size(); length++) {
    // The loop ends one byte short of the good image, the length at which the load must succeed.
    // It stops at the first length accepted, and the snapshot afterwards covers all the attempts
    // at once.
    WriteFile(Path("bad.bin"), Bytes(good.begin(), good.begin() + (long) length));
    ASSERT_FALSE(Bload(Path("bad.bin").c_str())) << "truncated to " << length;
  }
  EXPECT_EQ(Snapshot(), before);

  // The same image over a loaded one leaves that image loaded.
  WriteFile(Path("good.bin"), good);
  // This load succeeds and replaces the base used so far, so the comparison now is against the
  // loaded image. A refused file has to leave that in place too, not just constructs read from
  // text.
  ASSERT_TRUE(Bload(Path("good.bin").c_str()));
  std::string loaded = Snapshot();
  WriteFile(Path("bad.bin"), Bytes(good.begin(), good.end() - 1));
  EXPECT_FALSE(Bload(Path("bad.bin").c_str()));
  EXPECT_EQ(Snapshot(), loaded);
}

// A universe of discourse is refused in an image as in the construct: a
// NaN bound or a width beyond the largest double.
TEST_F(ImageTest, FuzzyUniverseOfNoFiniteWidthIsRefused)
{
  Bytes good = SaveImage("(deftemplate temp 12345.5 54321.25 ((cold (20000 1) (30000 0))))");
  // The universe's bounds follow each other in the linguistic-variable record.
  size_t at = 0;
  // The record is found by its content and not through the layout. The bounds are uncommon numbers
  // that a double holds exactly, so == is enough to recognise them. The limit is written as a sum
  // because size minus 16 would wrap around for a short image.
  for (size_t i = 0; i + 16 <= good.size(); i++) {
    if ((BinaryDecodeDouble(good.data() + i) == 12345.5) && (BinaryDecodeDouble(good.data() + i + 8) == 54321.25)) {
      at = i;
      break;
    }
  }
  // Offset 0 holds the file's prefix and cannot be the place of a bound, so it can stand for not
  // found.
  ASSERT_NE(at, 0u);
  auto encoded = [](double value) {
    // The bits are taken as an integer and written from the lowest byte up, so the result does not
    // depend on the byte order of the machine.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 8; i++) bytes.push_back((unsigned char) (bits >> (8 * i)));
    return bytes;
  };
  auto both = [&](double from, double to) {
    Bytes bytes = encoded(from), upper = encoded(to);
    bytes.insert(bytes.end(), upper.begin(), upper.end());
    return bytes;
  };
  Clear();
  std::string before = Snapshot();
  // In two rows the bounds are ordinary numbers and the relation between them is at fault: 60000
  // lies above the upper bound 54321.25, and -1e308 to 1e308 has a width of 2e308, which overflows
  // a double to infinity although both ends are finite.
  const std::vector<Damage> damages = {
      {"a NaN lower bound", at, encoded(std::nan(""))},
      {"a NaN upper bound", at + 8, encoded(std::nan(""))},
      {"bounds the wrong way round", at, encoded(60000.0)},
      {"a width beyond the largest double", at, both(-1e308, 1e308)},
  };
  for (const Damage &damage : damages) {
    Bytes bad = good;
    std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + (long) damage.at);
    ExpectRefused(bad, damage.what);
    EXPECT_EQ(Snapshot(), before) << damage.what;
  }
  WriteFile(Path("good.bin"), good);
  EXPECT_TRUE(Bload(Path("good.bin").c_str()));
}

// Deffunctions and defglobals with the value of each defglobal.
std::string ProcedureSnapshot()
{
  std::string s = Snapshot();
  SaveCurrentModule();
  for (void *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (void *f = GetNextDeffunction(NULL); f != NULL; f = GetNextDeffunction(f))
      s += std::string("deffunction ") + GetConstructNameString((struct constructHeader *) f) + "\n";
    // The printed form of a global holds its name and its present value, so a refused load that
    // had reset or released the values would show here as well.
    for (void *g = GetNextDefglobal(NULL); g != NULL; g = GetNextDefglobal(g)) {
      char buffer[256];
      GetDefglobalValueForm(buffer, sizeof(buffer), g);
      s += std::string("defglobal ") + buffer + "\n";
    }
  }
  RestoreCurrentModule();
  return s;
}

// Damage in the deffunction and defglobal blocks, and in expressions that
// point at their records, is refused before anything is released.
TEST_F(ImageTest, DamagedProcedureBlocksLeaveTheKnowledgeBaseUnchanged)
{
  // The function calls itself and reads the global, so the image holds an expression of each kind
  // that points into these blocks. Damage to such a pointer can then be tried as well as damage to
  // the records.
  Bytes good = SaveImage(
      "(defglobal ?*g* = (+ 1 1))"
      "(deffunction f (?x $?rest) (if (> ?x 0) then (f (- ?x 1)) else ?*g*))");
  Layout layout = Walk(good);
  // The size field and the header of the one module, MAIN, come before the first record, hence 4
  // and 12.
  size_t functions = DataBlock(layout, "deffunctions") + 4 + 12;
  size_t globals = DataBlock(layout, "defglobal") + 4 + 12;
  // Zero means not found, since the file's prefix is there. If several records match, the last is
  // kept; one is enough to damage.
  size_t callRecord = 0, globalRecord = 0;
  long expressionCount = ReadInt32(good, layout.expressions);
  for (long i = 0; i < expressionCount; i++) {
    size_t at = layout.expressions + 4 + 14 * (size_t) i;
    int type = good[at] | (good[at + 1] << 8);
    if (type == DEFFUNCTION_CALL) callRecord = at;
    if (type == DEFGLOBAL_PTR) globalRecord = at;
  }
  ASSERT_NE(callRecord, 0u);
  ASSERT_NE(globalRecord, 0u);
  size_t functionStorage = 0, globalStorage = 0;
  // The two blocks order their counts differently: deffunctions give modules first and functions
  // at 8, defglobals give globals first, at 4. The damages below use these distances from the size
  // field.
  for (const auto &item : layout.storage) {
    if (item.first == "deffunctions") functionStorage = item.second;
    if (item.first == "defglobal") globalStorage = item.second;
  }

  Clear();
  LoadText("(deffunction kept () 1) (defglobal ?*kept* = 5)");
  Reset();
  std::string before = ProcedureSnapshot();
  ASSERT_NE(before.find("deffunction kept"), std::string::npos);

  const std::vector<Damage> damages = {
      {"negative deffunction count", functionStorage + 8, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"deffunction count over its block", functionStorage + 8, {0x02, 0, 0, 0}},
      {"negative defglobal count", globalStorage + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"deffunction name out of range", functions, {0xFF, 0xFF, 0, 0}},
      {"negative minimum parameter count", functions + 12, {0xFF, 0xFF}},
      {"maximum parameter count beside the minimum", functions + 14, {0x05, 0}},
      {"negative local variable count", functions + 16, {0xFF, 0xFF}},
      {"deffunction body out of range", functions + 22, {0x00, 0x01, 0, 0}},
      {"defglobal initial value out of range", globals + 12, {0x00, 0x01, 0, 0}},
      {"call of a deffunction out of range", callRecord + 2, {0x01, 0, 0, 0}},
      {"call of no deffunction", callRecord + 2, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"defglobal reference out of range", globalRecord + 2, {0x07, 0, 0, 0}},
  };
  for (const Damage &damage : damages) {
    Bytes bad = good;
    ASSERT_LE(damage.at + damage.bytes.size(), bad.size()) << damage.what;
    std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + (long) damage.at);
    ExpectRefused(bad, damage.what);
    EXPECT_EQ(ProcedureSnapshot(), before) << damage.what;
  }

  // The undamaged image loads, with its defglobal reset and its function
  // reaching it through the loaded records.
  WriteFile(Path("good.bin"), good);
  ASSERT_TRUE(Bload(Path("good.bin").c_str())) << capture::Text;
  std::string loaded = ProcedureSnapshot();
  EXPECT_NE(loaded.find("deffunction f\n"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("defglobal ?*g* = 2\n"), std::string::npos) << loaded;
  DATA_OBJECT result;
  // The recursion counts down from 3, and at 0 the function answers the global, so 2 can come back
  // only if the call and the global reference both reach their loaded records. The arguments a and
  // b go to the wildcard.
  ASSERT_TRUE(Eval("(f 3 a b)", &result)) << capture::Text;
  ASSERT_EQ(result.type, INTEGER);
  EXPECT_EQ(ValueToLong(result.value), 2);
}

// Generic functions with their methods, as a user lists them.
std::string GenericSnapshot()
{
  std::string s = Snapshot();
  for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
    s += std::string("generic ") + GetConstructNameString((struct constructHeader *) g) + "\n";
    // Method indexes begin at 1. Zero therefore serves both to ask for the first method and to say
    // that there are no more.
    for (unsigned i = GetNextDefmethod(g, 0); i != 0; i = GetNextDefmethod(g, i)) {
      char buffer[256];
      GetDefmethodDescription(buffer, sizeof(buffer), g, i);
      s += std::string("  ") + buffer + "\n";
    }
  }
  return s;
}

// Damage in the generic function block (generic, method, restriction and
// class records) and in calls of a generic function is refused before
// anything is released.
TEST_F(ImageTest, DamagedGenericFunctionBlocksAreRefused)
{
  Bytes good = SaveImage(
      "(defmethod g ((?x INTEGER FLOAT) (?y (> ?y 0))) (+ ?x ?y))"
      "(defmethod g ((?x STRING) $?rest) ?x)"
      "(defmethod + ((?a STRING) (?b STRING)) (str-cat ?a ?b))"
      "(deffunction call-g () (g 1 2))");
  // Taken before the clear, as the list to compare with once the good image has been loaded at the
  // end.
  std::string saved = GenericSnapshot();
  Layout layout = Walk(good);
  size_t storage = 0;
  for (const auto &item : layout.storage)
    if (item.first == "generic functions") storage = item.second;
  ASSERT_NE(storage, 0u);
  EXPECT_EQ(ReadInt32(good, storage), 20);
  long modules = ReadInt32(good, storage + 4), generics = ReadInt32(good, storage + 8);
  long methods = ReadInt32(good, storage + 12), restrictions = ReadInt32(good, storage + 16);
  long types = ReadInt32(good, storage + 20);
  // g: two methods; +: its system method and one of its own.
  ASSERT_EQ(generics, 2);
  ASSERT_EQ(methods, 4);
  // The record arrays follow one another without gaps: module headers of 12 bytes, generic
  // functions of 18, methods of 20, restrictions of 10, then the classes. Each start is the one
  // before plus the length of that array, so a wrong width would shift everything behind it.
  size_t genericRecords = DataBlock(layout, "generic functions") + 4 + 12 * (size_t) modules;
  size_t methodRecords = genericRecords + 18 * (size_t) generics;
  size_t restrictionRecords = methodRecords + 20 * (size_t) methods;
  size_t typeRecords = restrictionRecords + 10 * (size_t) restrictions;
  EXPECT_EQ(ReadInt32(good, genericRecords + 12), 0);
  EXPECT_EQ(good[genericRecords + 16], 2);
  EXPECT_EQ(ReadInt32(good, genericRecords + 18 + 12), 2);
  // The system method of + says so and calls + itself.
  size_t systemMethod = 0, plainBody = 0;
  for (long m = 0; m < methods; m++) {
    size_t at = methodRecords + 20 * (size_t) m;
    // The last field of a method record is the index of its body, turned into a file offset here.
    // Two methods are wanted: the one marked as system at offset 10, and a user method whose body
    // is no function call, such as the one answering ?x. Marking the second as system gives a
    // record that contradicts its body.
    long actions = ReadInt32(good, at + 16);
    size_t body = layout.expressions + 4 + 14 * (size_t) actions;
    if (good[at + 10] == 1) systemMethod = at;
    if ((good[at + 10] == 0) && ((good[body] | (good[body + 1] << 8)) != FUNCTION_CALL)) plainBody = at;
  }
  ASSERT_NE(systemMethod, 0u);
  ASSERT_NE(plainBody, 0u);
  size_t callRecord = 0;
  for (long i = 0; i < ReadInt32(good, layout.expressions); i++) {
    size_t at = layout.expressions + 4 + 14 * (size_t) i;
    // The body of call-g supplies this record, a call whose value is an index into the generic
    // functions.
    if ((good[at] | (good[at + 1] << 8)) == GENERIC_CALL) callRecord = at;
  }
  ASSERT_NE(callRecord, 0u);

  Clear();
  LoadText("(defmethod kept ((?x INTEGER)) ?x)");
  std::string before = GenericSnapshot();
  ASSERT_NE(before.find("generic kept"), std::string::npos);

  const std::vector<Damage> damages = {
      {"storage block of another size", storage, I32(16)},
      {"negative generic function count", storage + 8, I32(-1)},
      {"more methods than the block holds", storage + 12, I32(methods + 1)},
      {"negative class count", storage + 20, I32(-1)},
      {"generic function name out of range", genericRecords, I32(0x7FFF)},
      {"methods past the method records", genericRecords + 18 + 12, I32(methods)},
      {"methods without a first method", genericRecords + 12, I32(-1)},
      {"method count over the methods", genericRecords + 16, {0xFF, 0x00}},
      {"method index 0", methodRecords, {0, 0}},
      {"two methods with one index", methodRecords + 20, {good[methodRecords], good[methodRecords + 1]}},
      {"restriction count beside the parameter counts", methodRecords + 2, {0x09, 0}},
      {"negative minimum", methodRecords + 4, {0xFF, 0xFF}},
      {"negative local variable count", methodRecords + 8, {0xFF, 0xFF}},
      {"system flag of 2", methodRecords + 10, {0x02, 0}},
      {"system method whose body is no call", plainBody + 10, {0x01, 0}},
      {"restrictions past their run", methodRecords + 12, I32(1)},
      {"method body out of range", methodRecords + 16, I32(0x10000)},
      {"classes past their run", restrictionRecords, I32(types)},
      {"restriction query out of range", restrictionRecords + 4, I32(0x10000)},
      {"class count over the classes", restrictionRecords + 8, {0xFF, 0xFF}},
      {"class out of range", typeRecords, I32(100000)},
      {"class of none", typeRecords, I32(-1)},
      {"call of a generic function out of range", callRecord + 2, I32(generics)},
      {"call of no generic function", callRecord + 2, I32(-1)},
  };
  for (const Damage &damage : damages) {
    Bytes bad = good;
    ASSERT_LE(damage.at + damage.bytes.size(), bad.size()) << damage.what;
    std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + (long) damage.at);
    // Several damages are computed from the image, and one that happened to equal the bytes
    // already there would change nothing. This makes sure that a copy differs from the good image
    // before its refusal is expected.
    ASSERT_NE(bad, good) << damage.what;
    ExpectRefused(bad, damage.what);
    EXPECT_EQ(GenericSnapshot(), before) << damage.what;
  }

  // The undamaged image loads and dispatches on the classes it names.
  WriteFile(Path("good.bin"), good);
  ASSERT_TRUE(Bload(Path("good.bin").c_str())) << capture::Text;
  EXPECT_EQ(GenericSnapshot(), "loaded\n" + saved.substr(saved.find('\n') + 1));
  EXPECT_NE(saved.find("generic g\n  2  (STRING) $?\n  1  (INTEGER FLOAT) (<qry>)\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("generic +\n  SYS1  (NUMBER) (NUMBER) ($? NUMBER)\n  2  (STRING) (STRING)\n"),
            std::string::npos) << saved;
  DATA_OBJECT result;
  // Both arguments are integers and 2 is above 0, so the method with the query applies and adds
  // them. The two calls of + after it choose between the user's method, for two strings, and the
  // system's, for numbers, where 1 and 2.5 give a float.
  ASSERT_TRUE(Eval("(call-g)", &result)) << capture::Text;
  ASSERT_EQ(result.type, INTEGER);
  EXPECT_EQ(ValueToLong(result.value), 3);
  ASSERT_TRUE(Eval("(+ \"a\" \"b\")", &result)) << capture::Text;
  ASSERT_EQ(result.type, STRING);
  EXPECT_STREQ(ValueToString(result.value), "ab");
  ASSERT_TRUE(Eval("(+ 1 2.5)", &result)) << capture::Text;
  EXPECT_EQ(result.type, FLOAT);
}

// Damaged rule, join, locator and fact pattern records: each refused with
// the rules loaded before still in place.
TEST_F(ImageTest, DamagedRuleNetworksAreRefused)
{
  // The two rules begin with the same pattern and share its join. Only the second has a fuzzy
  // pattern, so the image holds one rule with locators and one without, and each can be given what
  // belongs to the other.
  Bytes good = SaveImage(
      "(deftemplate temp 0 100 C ((hot (S 60 90))))"
      "(deftemplate p (slot a))"
      "(defrule one (p (a 1)) (p (a ?x&~1)) => (printout t ?x crlf))"
      "(defrule two (p (a 1)) (temp hot) => (assert (p (a 3))))");
  Layout layout = Walk(good);
  size_t counts = 0;
  for (const auto &item : layout.storage)
    if (item.first == "defrule") counts = item.second + 4;
  ASSERT_NE(counts, 0u);
  long moduleCount = ReadInt32(good, counts), ruleCount = ReadInt32(good, counts + 4);
  long joinCount = ReadInt32(good, counts + 8), locatorCount = ReadInt32(good, counts + 12);
  ASSERT_EQ(ruleCount, 2);
  ASSERT_EQ(locatorCount, 1);
  ASSERT_GE(joinCount, 3) << "the first join is shared";
  // Rules of 66 bytes, locators of 8 and joins follow the module headers in this order. Offset 62
  // in a rule is its last field, the index of its first locator, so rules + 66 + 62 belongs to the
  // second rule in the file.
  size_t rules = DataBlock(layout, "defrule") + 4 + 12 * (size_t) moduleCount;
  size_t locators = rules + 66 * (size_t) ruleCount;
  size_t joins = locators + 8 * (size_t) locatorCount;
  size_t nodes = DataBlock(layout, "facts") + 4;

  Clear();
  LoadText("(defrule kept (initial-fact) => (printout t kept crlf))");
  const std::vector<Damage> damages = {
      {"negative rule count", counts + 4, I32(-1)},
      {"more joins than the block holds", counts + 8, I32(joinCount + 1)},
      {"rule of a module out of range", rules + 4, I32(moduleCount)},
      {"last join out of range", rules + 30, I32(joinCount)},
      {"disjunct pointing at its own rule", rules + 34, I32(0)},
      {"fuzzy slots without their locators", rules + 66 + 62, I32(-1)},
      {"locators for a rule without fuzzy slots", rules + 62, I32(0)},
      {"locators past the array", rules + 66 + 62, I32(locatorCount)},
      {"locator naming no fuzzy value", locators + 4, I32(-1)},
      {"join above itself", joins + 14, I32(0)},
      {"join entered from the right without a join", joins, {0x04, 0x00}},
      {"join activating a rule out of range", joins + 26, I32(ruleCount)},
      {"join network test out of range", joins + 2, I32(0x7FFFFFFF)},
      {"pattern node entering a join out of range", nodes, I32(joinCount)},
      {"pattern node below itself", nodes + 12, I32(0)},
      {"pattern node whose parent follows it", nodes + 28 + 16, I32(5)},
  };
  for (const Damage &damage : damages) {
    Bytes bad = good;
    ASSERT_LE(damage.at + damage.bytes.size(), bad.size()) << damage.what;
    std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + (long) damage.at);
    ExpectRefused(bad, damage.what);
    // The flag and the two lookups together show that the load was refused before the old rules
    // were released and before any new ones were put in place.
    EXPECT_FALSE(Bloaded()) << damage.what;
    EXPECT_NE(FindDefrule("kept"), nullptr) << damage.what;
    EXPECT_EQ(FindDefrule("one"), nullptr) << damage.what;
  }

  // The undamaged image loads and runs.
  WriteFile(Path("good.bin"), good);
  ASSERT_TRUE(Bload(Path("good.bin").c_str())) << capture::Text;
  Reset();
  // With these facts rule two has both its patterns and asserts (p (a 3)). That gives rule one its
  // second pattern, with 3 for ?x, so the one line printed depends on both rules and on the fuzzy
  // match.
  AssertString("(p (a 1))");
  AssertString("(temp hot)");
  capture::Clear();
  ::Run(-1);
  EXPECT_EQ(capture::Text, "3\n");
}
// Damaged class, object pattern and definstances records: each refused
// with the classes defined before still in place.
TEST_F(ImageTest, DamagedClassesAndObjectPatternsAreRefused)
{
  // B inherits from A, so the template has two slots for A and three for B, five in all, while
  // only three slots are defined. The handler, the instance and the rule on objects bring records
  // into the remaining blocks, and the counts asserted below fix these numbers.
  Bytes good = SaveImage(
      "(defclass A (is-a USER) (role concrete) (pattern-match reactive) (slot x (default 1)) (multislot y))"
      "(defclass B (is-a A) (role concrete) (slot z))"
      "(defmessage-handler A hi () (+ 1 2))"
      "(definstances d (b1 of B (x 5)))"
      "(defrule r (object (is-a B) (x ?x)) => (printout t ?x crlf))");
  Layout layout = Walk(good);
  size_t counts = 0, patternCounts = 0;
  for (const auto &item : layout.storage) {
    if (item.first == "defclass") counts = item.second + 4;
    if (item.first == "object patterns") patternCounts = item.second + 4;
  }
  ASSERT_NE(counts, 0u);
  ASSERT_NE(patternCounts, 0u);
  long modules = ReadInt32(good, counts), classes = ReadInt32(good, counts + 4);
  long links = ReadInt32(good, counts + 8), names = ReadInt32(good, counts + 12);
  long slots = ReadInt32(good, counts + 16), templates = ReadInt32(good, counts + 20);
  long maps = ReadInt32(good, counts + 24), handlers = ReadInt32(good, counts + 28);
  long maxClassID = ReadInt32(good, counts + 32);
  ASSERT_EQ(classes, 20);
  ASSERT_EQ(names, 3);
  ASSERT_EQ(slots, 3);
  ASSERT_EQ(templates, 5);
  size_t classRecords = DataBlock(layout, "defclass") + 4 + 12 * (size_t) modules;
  // The 18 system classes come first, so the two classes defined here are at index 18 and 19.
  size_t classA = classRecords + 63 * 18, classB = classRecords + 63 * 19;
  // The arrays lie one behind the other, and the factors are the widths of their records: 63 for a
  // class, 4 for a link, 12 for a slot name, 22 for a slot, 4 for a template entry, 2 for a map
  // entry, 19 for a handler.
  size_t linkRecords = classRecords + 63 * (size_t) classes;
  size_t nameRecords = linkRecords + 4 * (size_t) links;
  size_t slotRecords = nameRecords + 12 * (size_t) names;
  size_t templateRecords = slotRecords + 22 * (size_t) slots;
  size_t mapRecords = templateRecords + 4 * (size_t) templates;
  size_t handlerRecords = mapRecords + 2 * (size_t) maps;
  size_t orderRecords = handlerRecords + 19 * (size_t) handlers;
  size_t alphas = DataBlock(layout, "object patterns") + 4;
  size_t patterns = alphas + 25 * (size_t) ReadInt32(good, patternCounts);
  size_t definstances = DataBlock(layout, "definstances") + 4 + 12 * (size_t) modules;
  // A class record names its lists by an index into the common link array. This follows such an
  // index in the good image and answers the file offset of the list's first entry.
  auto linkAt = [&](size_t record, size_t field) { return linkRecords + 4 * (size_t) ReadInt32(good, record + field); };

  Clear();
  LoadText("(defclass KEPT (is-a USER) (role concrete))");
  // The refusal is checked in both directions: the class defined before is still found, and the
  // image's class A is not.
  auto Refused = [&](const Bytes &bad, const char *what) {
    ExpectRefused(bad, what);
    EXPECT_FALSE(Bloaded()) << what;
    EXPECT_NE(FindDefclass("KEPT"), nullptr) << what;
    EXPECT_EQ(FindDefclass("A"), nullptr) << what;
  };
  const std::vector<Damage> damages = {
      {"class id at the maximum", classA + 13, U16(maxClassID)},
      {"two classes with one id", classB + 13, {good[classA + 13], good[classA + 14]}},
      {"fewer class ids than classes", counts + 32, I32(classes - 1)},
      {"class ids beyond their field", counts + 32, I32(0x10000)},
      {"fewer classes than the primitive types", counts + 4, I32(9)},
      {"class runs not following one another", classB + 43, I32(0)},
      {"template slot out of range", templateRecords, I32(slots)},
      {"template slot of none", templateRecords, I32(-1)},
      {"slot map naming no template slot", mapRecords, U16(1)},
      {"slot name index out of range", slotRecords + 6, I32(names)},
      {"slot owned by another class", slotRecords + 2, I32(0)},
      {"slot default out of range", slotRecords + 10, I32(0x7FFFFFF)},
      {"static default calling a function", slotRecords + 10,
       I32(ReadInt32(good, handlerRecords + 19 * (size_t) (handlers - 1) + 15))},
      {"slot name with the id of is-a", nameRecords, U16(0)},
      {"slot name bucket outside the table", nameRecords + 2, U16(167)},
      {"handler of another class", handlerRecords + 11, I32(0)},
      {"handler order listing a handler twice", orderRecords + 2, {good[orderRecords], good[orderRecords + 1]}},
      {"class link out of range", linkRecords, I32(classes)},
      {"precedence not starting with its class", linkAt(classA, 29), I32(0)},
      {"superclass not listing the class", linkAt(classA, 17), I32(17)},
      {"missing defclass item", counts - 24, {'X'}},
      {"alpha node class bit map out of range", alphas + 5, I32(0x7FFF)},
      {"alpha node without its pattern node", alphas + 13, I32(-1)},
      {"pattern node below itself", patterns + 9, I32(0)},
      {"definstances call list out of range", definstances + 12, I32(0x7FFFFFF)},
  };
  for (const Damage &damage : damages) {
    Bytes bad = good;
    ASSERT_LE(damage.at + damage.bytes.size(), bad.size()) << damage.what;
    std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + (long) damage.at);
    Refused(bad, damage.what);
  }
  // A class storage block cut to 32 bytes, the file otherwise whole.
  Bytes shortBlock(good.begin(), good.begin() + (long) counts - 4);
  // The new size is 32, and the first 32 bytes of the counts follow. The copy goes on 36 bytes
  // after the start of the old counts, so the last count is left out altogether and the next block
  // still begins where the shortened one ends.
  Int32(shortBlock, 32);
  shortBlock.insert(shortBlock.end(), good.begin() + (long) counts, good.begin() + (long) counts + 32);
  shortBlock.insert(shortBlock.end(), good.begin() + (long) counts + 36, good.end());
  Refused(shortBlock, "short class storage block");

  // The undamaged image loads and runs its definstances and rule.
  WriteFile(Path("good.bin"), good);
  ASSERT_TRUE(Bload(Path("good.bin").c_str())) << capture::Text;
  // The reset makes the instance b1 from the loaded definstances, with 5 for the inherited slot x.
  // The rule matches it and prints that value, so classes, instances and object patterns all have
  // to work together.
  Reset();
  capture::Clear();
  ::Run(-1);
  EXPECT_EQ(capture::Text, "5\n");
}


// Every function the image calls that this system lacks is listed, and
// nothing is loaded.
TEST_F(ImageTest, MissingFunctionsAreAllListed)
{
  Bytes image = SaveImage("(deftemplate t (slot a (default-dynamic (+ (* 2 3) 1))))");
  Layout layout = Walk(image);
  // Built with an explicit length, because the names are separated by zero bytes and a plain C
  // string would end at the first.
  std::string table(reinterpret_cast<const char *>(&image[layout.functions + 8]),
                    (size_t) ReadInt32(image, layout.functions + 4));
  for (size_t at = 0; at < table.size(); at += strlen(&table[at]) + 1) {
    // Two characters are compared, the sign and its terminator, so a longer name beginning with +
    // or * is left alone. Replacing one byte by another keeps the table's length, so the image
    // stays well formed and the missing functions are the only reason to refuse it. Both become ~,
    // hence two lines in the message.
    if ((table.compare(at, 2, std::string("+") + '\0') == 0) ||
        (table.compare(at, 2, std::string("*") + '\0') == 0))
      image[layout.functions + 8 + at] = '~';
  }
  WriteFile(Path("missing.bin"), image);
  Clear();
  LoadText("(deftemplate kept)");
  std::string before = Snapshot();
  capture::Clear();
  EXPECT_FALSE(Bload(Path("missing.bin").c_str()));
  EXPECT_NE(capture::Text.find("[BLOAD6] The following undefined functions are referenced by this "
                               "binary image:\n   ~\n   ~\n"),
            std::string::npos)
      << capture::Text;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ImageTest, SaveRefusalsLeaveNoFileAndKeepTheOldOne)
{
  WriteFile(Path("kb.bin"), Bytes{'o', 'l', 'd'});

  // 8192 slots do not fit the 13-bit slot count.
  std::string big = "(deftemplate big";
  // Thirteen bits hold at most 8191, so 8192 slots are one too many.
  for (int i = 0; i < 8192; i++) big += " (slot s" + std::to_string(i) + ")";
  LoadText((big + ")").c_str());
  ASSERT_NE(FindDeftemplate("big"), nullptr);
  capture::Clear();
  EXPECT_FALSE(Bsave(Path("kb.bin").c_str()));
  EXPECT_NE(capture::Text.find("[BSAVE2]"), std::string::npos) << capture::Text;
  EXPECT_EQ(ReadFile(Path("kb.bin")), (Bytes{'o', 'l', 'd'}));

  // A write that fails part way: the file-size limit stops it.
  Clear();
  LoadText(SmallBase);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  // By default this signal ends the process. With it ignored, a write beyond the limit fails and
  // the save has to handle the error.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  capture::Clear();
  // The save alone runs under the limit, and its answer is kept until the limit and the signal
  // handler are back. Checking earlier could make the test's own output fail. Only the soft limit
  // was lowered, so it may be raised again.
  int saved_ok = Bsave(Path("kb.bin").c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved_ok);
  EXPECT_NE(capture::Text.find("[BSAVE3] Unable to write binary image file"), std::string::npos)
      << capture::Text;
  EXPECT_EQ(ReadFile(Path("kb.bin")), (Bytes{'o', 'l', 'd'}));
  // The directory belongs to this test and should hold kb.bin alone. Another entry would be
  // something that the failed save left behind.
  std::string listing = "ls " + dir + " | wc -l";
  FILE *ls = popen(listing.c_str(), "r");
  int files = 0;
  ASSERT_EQ(fscanf(ls, "%d", &files), 1);
  pclose(ls);
  EXPECT_EQ(files, 1) << "no temporary file is left behind";

  // With the limit lifted the same save goes through, which shows that the limit caused the
  // failure and that the old file can be replaced.
  EXPECT_TRUE(Bsave(Path("kb.bin").c_str()));
  EXPECT_NE(ReadFile(Path("kb.bin")), (Bytes{'o', 'l', 'd'}));
}

// A load that cannot have its memory gives up and leaves a cleared
// knowledge base, never a half-built one.
// Large blocks are refused once the first one (the file) has been had.
int LargeBlocksGranted = -1;
void *(*HeapBefore)(size_t) = NULL;
void *RefusingHeap(size_t size)
{
  // A count of -1 switches the refusal off. From 0 on, the first block of 4096 bytes or more is
  // granted and raises the count to 1; the next such block finds it above 0 and gets NULL. Smaller
  // blocks come from malloc in either case.
  if ((LargeBlocksGranted >= 0) && (size >= 4096) && (LargeBlocksGranted++ > 0)) return NULL;
  return malloc(size);
}

TEST_F(ImageTest, FailedAllocationAbortsTheLoad)
{
  std::string base = "(deftemplate wide";
  // The slot records of 300 slots take 5100 bytes, so the file as a whole exceeds the 4096 from
  // which blocks count as large, and reading it uses up the one that is granted.
  for (int i = 0; i < 300; i++) base += " (slot s" + std::to_string(i) + ")";
  base += ")";
  SaveImage(base.c_str());
  Clear();
  LoadText("(deftemplate kept)");
  // Installed after the old base has been loaded, so that the counting begins with the binary load
  // and not with an allocation made for the text.
  HeapBefore = SetHeapAllocationFunction(RefusingHeap);
  LargeBlocksGranted = 0;
  capture::Clear();
  int loaded = Bload(Path("kb.bin").c_str());
  // The refusal ends and the former allocator returns before the first check, because the checks
  // and the later cleanup need memory as well.
  LargeBlocksGranted = -1;
  SetHeapAllocationFunction(HeapBefore);
  EXPECT_FALSE(loaded);
  EXPECT_NE(capture::Text.find("not enough memory"), std::string::npos) << capture::Text;
  EXPECT_FALSE(Bloaded());
  EXPECT_EQ(FindDeftemplate("wide"), nullptr);
  EXPECT_EQ(FindDeftemplate("kept"), nullptr) << "the knowledge base was released before the build";
  // The failure comes after the old constructs were released, so neither base is there. What
  // remains is the state after a clear, with its initial template and deffacts.
  EXPECT_NE(FindDeftemplate("initial-fact"), nullptr);
  EXPECT_NE(FindDeffacts("initial-fact"), nullptr);
}

}  // namespace
