// Tests of constraint records: sharing through the constraint table,
// intersection and union, checking values against records and the
// violation message, the attribute parser with its conflict messages, the
// static check of function calls, and the derivation and parsing of slot
// defaults. Records are mostly built by parsing slot attributes and
// compared through a one-line description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vorla.h"
#include "capture_router.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "expressn.h"
#include "fuzzyval.h"
#include "memory.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "strngrtr.h"
#include "moduldef.h"
#include "pprint.h"
#include "scanner.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// A reference to the capture router's own text, so clearing it here empties the router's buffer
// itself. SetUp installs the router on WERROR, and text from all earlier tests piles up until
// someone clears it. ParseAttributes and ParseDefaultText clear it on entry. A test that drives
// the engine directly must clear it just before the call whose message it compares, since the
// comparisons are of the whole text.
std::string &Captured = capture::Text;

// Body shared by the cstrn-ret- functions and by cstrn-number. The tests look at the declared
// return letter or the argument restriction of these functions, not at the value 0. A test that
// wants to evaluate a call needs a body that fits its return letter, as Seven does for 'l' and
// TwoFields for 'u'.
int NoResult(void) { return 0; }
// Has a recognisable value, so a test can tell an evaluated default from a kept one: "(default
// (cstrn-seven))" yields the constant 7, while "(default-dynamic (cstrn-seven))" keeps the call
// itself.
VORLA_INT Seven(void) { return 7; }
// Hands back its value through the DATA_OBJECT instead of a return value, which is how a function
// declared with letter 'u' answers. It yields two symbols x, so as a default for a multifield slot
// it is spliced into its surroundings: "(default (cstrn-two-fields) 3)" becomes the chain x x 3,
// and the same call is refused for a single field slot.
void TwoFields(DATA_OBJECT *result)
{
  struct multifield *mf = CreateMultifield(2);
  for (long i = 0; i < 2; i++) {
    SetMFType(mf, i, SYMBOL);
    SetMFValue(mf, i, AddSymbol("x"));
  }
  SetpType(result, MULTIFIELD);
  SetpValue(result, mf);
  // begin and end are zero-based and both inclusive, so 0 and 1 select two fields. An empty
  // selection has end one below begin, as in 0 and -1.
  result->begin = 0;
  result->end = 1;
}

// Sets the engine up before the first test runs. The tests then share one engine: the symbol
// table, the constraint table, the two checking switches and the error flags carry over from one
// test to the next. A test that changes a switch or provokes an error therefore has to put the
// state back before it returns.
class ConstraintEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    InitializeVORLA();
    capture::Install("cstrn-capture", 1000, {WERROR});
    // One function per return letter the checks distinguish, and one that
    // wants a single number.
    static std::vector<std::string> names;
    // The names are all in place before the first c_str() is handed out. push_back may move the
    // strings, and a short string carries its characters inside itself, so a pointer taken earlier
    // could dangle. The vector is static so that the characters outlive SetUp.
    for (char letter : std::string("abcdfFijklmnosuvwx")) names.push_back(std::string("cstrn-ret-") + letter);
    // The last character of the name doubles as the return letter: "cstrn-ret-k" is declared with
    // 'k'. Returning rebuilds the name the same way, so a test that needs a further letter has to
    // have it added to the string above first.
    for (const std::string &name : names)
      DefineFunction2(name.c_str(), name.back(), PTIF NoResult, "NoResult", NULL);
    DefineFunction2("cstrn-seven", 'l', PTIF Seven, "Seven", "00");
    DefineFunction2("cstrn-two-fields", 'u', PTIF TwoFields, "TwoFields", "00");
    // The restriction "11n" asks for exactly one argument of letter 'n', which admits floats and
    // integers. This makes it the call that the static checker accepts as (cstrn-number 3) and
    // refuses as (cstrn-number abc).
    DefineFunction2("cstrn-number", 'v', PTIF NoResult, "NoResult", "11n");
  }
};

::testing::Environment *const constraintEnvironment =
    ::testing::AddGlobalTestEnvironment(new ConstraintEnvironment);

// ---------------------------------------------------------------------------
// Describing records and values

std::string AtomText(int type, void *value)
{
  char buffer[64];
  switch (type) {
    case INTEGER:
      return std::to_string(ValueToLong(value));
    case FLOAT: {
      double d = ValueToDouble(value);
      // A whole float is printed with one decimal so that it can't be mistaken for an integer: 3.0
      // gives "3.0", while the integer 3 gives "3". The limit of 1e15 keeps the digits few enough
      // for the buffer. Other values, infinities included, go through %g, so 4.5 gives "4.5" and
      // 1e20 gives "1e+20".
      if (d == std::floor(d) && std::fabs(d) < 1e15)
        snprintf(buffer, sizeof buffer, "%.1f", d);
      else
        snprintf(buffer, sizeof buffer, "%g", d);
      return buffer;
    }
    // Symbols, strings and instance names all hold the same kind of atom, made by AddSymbol, so
    // the type alone tells them apart. The quotes and brackets put that type into the text: a, "a"
    // and [a] are three different values in an expected record.
    case SYMBOL:
      return ValueToString(value);
    case STRING:
      return std::string("\"") + ValueToString(value) + "\"";
    case INSTANCE_NAME:
      return std::string("[") + ValueToString(value) + "]";
    // The pointer is not followed, because the tests put the address of a plain int here. The text
    // is therefore the same for TemplateA and TemplateB, and a test that cares which one is meant
    // has to compare the value pointer as well.
    case DEFTEMPLATE_PTR:
      return "<template>";
    case FUNCTION_CALL:
      return std::string("(") + ValueToString(((struct FunctionDefinition *) value)->callName) + ")";
    // Shows just the type number and leaves the value untouched, so that NULL or a made-up address
    // is fine for types such as MULTIFIELD or FACT_ADDRESS. The table of derived defaults relies
    // on this form for an external address.
    default:
      return "<type " + std::to_string(type) + ">";
  }
}

// Follows nextArg alone, so a call appears without its arguments: (cstrn-number 3) would read
// "(cstrn-number)". An empty list gives an empty text, which callers that must tell "no list"
// apart have to handle themselves.
std::string ListText(struct expr *list)
{
  std::string text;
  for (; list != NULL; list = list->nextArg) {
    if (!text.empty()) text += " ";
    text += AtomText(list->type, list->value);
  }
  return text;
}

// Bounds are kept as two parallel lists, where the first minimum belongs to the first maximum and
// so on. Minimums 1, 10 with maximums 5, 20 read "1..5,10..20". If one list is longer, the surplus
// is reported: minimums 1, 10 with the single maximum 5 read "1..5 (unpaired)", so a lopsided
// record can't match an expected text by accident.
std::string PairsText(struct expr *mins, struct expr *maxs)
{
  std::string text;
  for (; mins != NULL && maxs != NULL; mins = mins->nextArg, maxs = maxs->nextArg) {
    if (!text.empty()) text += ",";
    text += AtomText(mins->type, mins->value) + ".." + AtomText(maxs->type, maxs->value);
  }
  if (mins != NULL || maxs != NULL) text += " (unpaired)";
  return text;
}

// "T[...] R[...] V[...] range card fields", leaving out empty R and V.
std::string Describe(CONSTRAINT_RECORD *c)
{
  // NULL is a legal record that stands for no constraint, and several tables pass it, so it needs
  // a text of its own.
  if (c == NULL) return "none";
  std::string types;
  // Appends a name when its flag is on. The order of the calls below fixes the order in the text,
  // whatever order the attributes were written in: (type STRING SYMBOL) also reads "T[sym,str]".
  // Moving a call would break the expected texts.
  auto add = [](std::string &s, bool on, const char *name) {
    if (!on) return;
    if (!s.empty()) s += ",";
    s += name;
  };
  add(types, c->anyAllowed, "any");
  add(types, c->symbolsAllowed, "sym");
  add(types, c->stringsAllowed, "str");
  add(types, c->floatsAllowed, "flt");
  add(types, c->integersAllowed, "int");
  add(types, c->instanceNamesAllowed, "iname");
  add(types, c->instanceAddressesAllowed, "iaddr");
  add(types, c->externalAddressesAllowed, "eaddr");
  add(types, c->factAddressesAllowed, "faddr");
  add(types, c->fuzzyValuesAllowed, "fuzzy");
  std::string restrictions;
  add(restrictions, c->anyRestriction, "any");
  add(restrictions, c->symbolRestriction, "sym");
  add(restrictions, c->stringRestriction, "str");
  add(restrictions, c->floatRestriction, "flt");
  add(restrictions, c->integerRestriction, "int");
  add(restrictions, c->instanceNameRestriction, "iname");
  add(restrictions, c->fuzzyValueRestriction, "fuzzy");
  std::string fields;
  add(fields, c->singlefieldsAllowed, "sf");
  add(fields, c->multifieldsAllowed, "mf");
  std::string text = "T[" + types + "]";
  if (!restrictions.empty()) text += " R[" + restrictions + "]";
  // The values keep the order of the list, and the tables depend on it, since intersection and
  // union build their lists in reverse order of discovery. They are shown even when no restriction
  // flag is on.
  if (c->restrictionList != NULL) text += " V[" + ListText(c->restrictionList) + "]";
  // The value range comes first and the field count second, so a fresh record ends in "-oo..+oo
  // 0..+oo sf". The multifield part of the record does not appear at all: two records that differ
  // just there have the same description, and tests about that part describe c->multifield
  // separately.
  text += " " + PairsText(c->minValue, c->maxValue);
  text += " " + PairsText(c->minFields, c->maxFields);
  text += " " + (fields.empty() ? std::string("nofields") : fields);
  return text;
}

// ---------------------------------------------------------------------------
// Building records

struct ParseResult {
  // Belongs to the caller, who must release it with RemoveConstraint even when ok is false, since
  // a refused attribute leaves a partly filled record behind.
  CONSTRAINT_RECORD *record;
  bool ok;
  // The captured error output, preceded by "<not an attribute>" when the helper itself turned a
  // keyword down.
  std::string errors;
  // What the pretty-print buffer held after parsing, which shows how the parser rewrote the
  // source. Two attributes come out with no space between them, as in "(type INTEGER)(range 1 5)".
  std::string echo;
};

// Parses a sequence of attributes "(type ...) (range ...)" the way a slot
// parser does, then checks the finished record for conflicts.
ParseResult ParseAttributes(const std::string &text, bool multifield)
{
  ParseResult result{GetConstraintRecord(), true, "", ""};
  CONSTRAINT_PARSE_RECORD seen;
  // One seen record serves the whole sequence. It is how the parser knows in "(type SYMBOL) (type
  // STRING)" that the second type is a repeat, and which attributes can't go together.
  InitializeConstraintParseRecord(&seen);
  Captured.clear();
  OpenStringSource("cstrn-src", text.c_str(), 0);
  // Recording has to be on before the first token is read, or the echo would miss it, and the
  // flush drops what an earlier parse left in the buffer.
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  struct token tok;
  // Each round reads the opening parenthesis and the keyword, and ParseStandardConstraint reads on
  // through the closing parenthesis. A token that isn't an opening parenthesis ends the loop
  // without an error, be it the end of the text or something stray, so ok doesn't prove that the
  // whole text was used.
  for (GetToken("cstrn-src", &tok); tok.type == LEFT_PAREN; GetToken("cstrn-src", &tok)) {
    GetToken("cstrn-src", &tok);
    if (tok.type != SYMBOL || !StandardConstraint(ValueToString(tok.value))) {
      result.ok = false;
      result.errors += "<not an attribute>";
      break;
    }
    if (!ParseStandardConstraint("cstrn-src", ValueToString(tok.value), result.record, &seen,
                                 multifield ? TRUE : FALSE)) {
      result.ok = false;
      break;
    }
  }
  // Contradictions between attributes show up when all of them are known: in "(allowed-symbols x)
  // (type STRING)" each attribute is fine on its own. The check is skipped after a parse failure
  // so that errors holds the first failure's message alone.
  if (result.ok && !CheckConstraintParseConflicts(result.record)) result.ok = false;
  const char *pp = GetPPBuffer();
  result.echo = pp ? pp : "";
  SetPPBufferStatus(FALSE);
  FlushPPBuffer();
  CloseStringSource("cstrn-src");
  result.errors += Captured;
  // A refused attribute may leave the evaluation error and halt flags set. They are engine-wide,
  // so they are cleared here lest they disturb the next evaluation in this or a later test.
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
  return result;
}

// Builds a record that the test expects to be valid. A refusal is reported as a failure but the
// record is still returned, so the caller owns one either way. The multifield argument just tells
// the parser what kind of slot it is in, which permits the cardinality attribute. It does not
// allow multifields in the record: Rec("(cardinality 2 5)", true) still reads "sf", which is why
// MultifieldOnly exists.
CONSTRAINT_RECORD *Rec(const std::string &text, bool multifield = false)
{
  ParseResult r = ParseAttributes(text, multifield);
  EXPECT_TRUE(r.ok) << text << ": " << r.errors;
  return r.record;
}

// The text chooses the type: "-oo" and "+oo" give the engine's own infinity symbols, a decimal
// point gives a float, and the rest is read as an integer. "4.5" is the float 4.5 and "4" the
// integer 4. Write floats with a point: "1e5" has none, and std::stol would stop at the 1. Text
// that isn't a number throws.
struct expr *Bound(const std::string &text)
{
  if (text == "-oo") return GenConstant(SYMBOL, NegativeInfinity);
  if (text == "+oo") return GenConstant(SYMBOL, PositiveInfinity);
  if (text.find('.') != std::string::npos) return GenConstant(FLOAT, AddDouble(std::stod(text)));
  return GenConstant(INTEGER, AddLong((VORLA_INT) std::stol(text)));
}

// Replaces both bound lists of a record through the addresses of their heads. The lists always
// come out equally long, since each pair adds one node to either, and no pairs at all leaves both
// NULL. Nothing here sorts or checks the pairs, so the caller writes them in ascending order and
// without overlap.
void SetPairs(struct expr **mins, struct expr **maxs,
              std::initializer_list<std::pair<const char *, const char *>> pairs)
{
  // Releases the old bounds first, or they would leak. This suits a private record, whose
  // expressions are its own. A record returned by AddConstraint holds hashed expressions shared
  // with others and must not be passed in.
  ReturnExpression(*mins);
  ReturnExpression(*maxs);
  *mins = NULL;
  *maxs = NULL;
  // The tails are kept so that new nodes are appended and the lists keep the order in which the
  // pairs were written.
  struct expr *lastMin = NULL, *lastMax = NULL;
  for (const auto &p : pairs) {
    struct expr *lo = Bound(p.first), *hi = Bound(p.second);
    if (lastMin == NULL) {
      *mins = lo;
      *maxs = hi;
    } else {
      lastMin->nextArg = lo;
      lastMax->nextArg = hi;
    }
    lastMin = lo;
    lastMax = hi;
  }
}

// Sets ranges that attributes can't express, above all several at once: {{"1", "5"}, {"10", "20"}}
// gives "1..5,10..20". It also bypasses the conflict check, so a FLOAT record can get the integer
// bounds 3 and 9, which the parser would refuse. The same record is returned, so the call can wrap
// Rec inside a table.
CONSTRAINT_RECORD *WithRanges(CONSTRAINT_RECORD *c,
                              std::initializer_list<std::pair<const char *, const char *>> pairs)
{
  SetPairs(&c->minValue, &c->maxValue, pairs);
  return c;
}

// Does for field counts what WithRanges does for values. It can also set a count that the
// cardinality attribute refuses, such as the minimum -3 used with derived defaults.
CONSTRAINT_RECORD *WithCounts(CONSTRAINT_RECORD *c,
                              std::initializer_list<std::pair<const char *, const char *>> pairs)
{
  SetPairs(&c->minFields, &c->maxFields, pairs);
  return c;
}

// Adds a type that has no simple attribute, such as FUZZY_VALUE. Naming a specific type switches
// "any" off, while UNKNOWN_TOKEN switches it on and leaves the rest, so the order of nested calls
// counts: FUZZY_VALUE and then UNKNOWN_TOKEN gives both, the other way round gives fuzzy values
// alone.
CONSTRAINT_RECORD *Allowing(CONSTRAINT_RECORD *c, int type)
{
  SetConstraintType(type, c);
  return c;
}

// Parsed records admit single fields even when they were parsed for a multifield slot, so both
// flags have to be switched by hand.
CONSTRAINT_RECORD *MultifieldOnly(CONSTRAINT_RECORD *c)
{
  c->singlefieldsAllowed = FALSE;
  c->multifieldsAllowed = TRUE;
  return c;
}

// Two plain ints whose addresses are cast to deftemplate pointers. Just the addresses count, and
// they differ from each other. Code that reads a field through them would read past an int. The
// address of TemplateB also fills in where a test needs some non-null fact or instance address.
int TemplateA, TemplateB;  // stand-ins for two fuzzy deftemplates

// Builds a fuzzy value atom that belongs to the given template, with two points: (0, 1) and (10,
// 0). The template pointer is what the constraint checks compare, and the shape and the name
// "cold" play no part in the expected results.
void *FuzzyAtom(void *theTemplate)
{
  struct fuzzy_value fv;
  static char name[] = "cold";
  fv.whichDeftemplate = (struct deftemplate *) theTemplate;
  fv.name = name;
  // maxn is the room in the arrays and n the number of points in use. Both have to agree with the
  // size passed to FgetArray below, and FrtnArray gets that same size back.
  fv.maxn = 2;
  fv.n = 2;
  fv.x = FgetArray(2);
  fv.y = FgetArray(2);
  fv.x[0] = 0.0; fv.y[0] = 1.0;
  fv.x[1] = 10.0; fv.y[1] = 0.0;
  void *atom = AddFuzzyValue(&fv);
  FrtnArray(fv.x, 2);
  FrtnArray(fv.y, 2);
  return atom;
}

// Assembles by hand the record that "(type FUZZY-VALUE temp)" gives, because the attribute needs a
// deftemplate that can be found by name. "Any" must go off, or the record would admit other types
// too. The restriction list holds the template rather than a value: a fuzzy value passes if it
// belongs to that template, otherwise it is an allowed-values violation.
CONSTRAINT_RECORD *FuzzyOf(void *theTemplate)
{
  CONSTRAINT_RECORD *c = GetConstraintRecord();
  c->anyAllowed = FALSE;
  c->fuzzyValuesAllowed = TRUE;
  c->fuzzyValueRestriction = TRUE;
  c->restrictionList = GenConstant(DEFTEMPLATE_PTR, theTemplate);
  return c;
}

// Looks up the function that SetUp declared with this return letter. A letter that isn't in
// SetUp's list has no such function, so the result must be checked for NULL where the letter comes
// from a table.
struct FunctionDefinition *Returning(char letter)
{
  std::string name = std::string("cstrn-ret-") + letter;
  return FindFunction(name.c_str());
}

// ---------------------------------------------------------------------------
// Records, the table and the switches

TEST(ConstraintRecord, NewRecordAdmitsAnySingleField)
{
  CONSTRAINT_RECORD *c = GetConstraintRecord();
  EXPECT_EQ(Describe(c), "T[any] -oo..+oo 0..+oo sf");
  // A bucket of -1 marks a private record that isn't in the constraint table, and its count stays
  // 0. RemoveConstraint frees such a record at once instead of counting down owners.
  EXPECT_EQ(c->bucket, -1);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->multifield, nullptr);
  EXPECT_EQ(c->minFields->value, Zero);
  RemoveConstraint(c);
}

// Two records are parsed separately and come back from AddConstraint as one pointer with a count
// of 2. The table has taken over both arguments by then, so a caller must go on with the returned
// pointer and not with the one it passed in.
TEST(ConstraintRecord, EqualRecordsAreSharedAndFreedWithTheLastOwner)
{
  const char *attrs = "(type INTEGER SYMBOL) (range 1 99)";
  CONSTRAINT_RECORD *first = AddConstraint(Rec(attrs));
  CONSTRAINT_RECORD *second = AddConstraint(Rec(attrs));
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->count, 2);
  ASSERT_GE(first->bucket, 0);
  EXPECT_EQ((unsigned) first->bucket, HashConstraint(first));
  // Shared records hold hashed expressions.
  EXPECT_NE(HashedExpressionIndex(first->minValue), -1);
  EXPECT_NE(HashedExpressionIndex(first->maxFields), -1);

  CONSTRAINT_RECORD *other = AddConstraint(Rec("(type INTEGER SYMBOL) (range 1 98)"));
  EXPECT_NE(other, first);
  EXPECT_EQ(other->count, 1);

  // Compares addresses along the chain and never looks inside c, so it can be asked about a record
  // that has already been released.
  auto inTable = [](CONSTRAINT_RECORD *c, int bucket) {
    for (CONSTRAINT_RECORD *t = ConstraintHashtable[bucket]; t != NULL; t = t->next)
      if (t == c) return true;
    return false;
  };
  // The bucket number is saved now because the record can't be read after its last release. first
  // and second are the same pointer: the first RemoveConstraint takes the count from 2 to 1 and
  // leaves the record in its chain, the second unlinks it.
  int bucket = first->bucket;
  RemoveConstraint(first);
  EXPECT_TRUE(inTable(first, bucket));
  EXPECT_EQ(first->count, 1);
  RemoveConstraint(second);
  EXPECT_FALSE(inTable(first, bucket));
  int otherBucket = other->bucket;
  RemoveConstraint(other);
  EXPECT_FALSE(inTable(other, otherBucket));
  RemoveConstraint(NULL);

  // A record that claims a bucket but is not in its chain is left alone.
  CONSTRAINT_RECORD *stray = Rec("(type STRING)");
  // The bucket matches the record's hash and the count claims an owner, yet the record was never
  // added. RemoveConstraint searches the chain, doesn't find it and changes nothing. Setting the
  // bucket back to -1 afterwards makes the record private again, so that the last call frees it.
  stray->bucket = (short) HashConstraint(stray);
  stray->count = 1;
  RemoveConstraint(stray);
  EXPECT_EQ(stray->count, 1);
  EXPECT_FALSE(inTable(stray, stray->bucket));
  stray->bucket = -1;
  RemoveConstraint(stray);
}

// Memory in use (outside the free pools) once ephemeral atoms are gone.
long MemoryInUse()
{
  PeriodicCleanup(TRUE, FALSE);
  // Released records go back to the free pools, and MemUsed still counts those. Subtracting the
  // pools makes a released block look released, so that equal readings before and after mean that
  // nothing was kept.
  return MemUsed() - PoolSize();
}

// Sharing, copying, intersecting and uniting records with multifield parts,
// then letting every owner go, gives back every record, expression and
// hashed expression.
void ShareAndRelease()
{
  // Takes a record with a multifield part through its whole life. The shared record gets one owner
  // from the first AddConstraint and a second when the equal copy is added. meet and join are
  // private results built from it. The four releases go in reverse order, and since again and
  // shared are the same pointer, the last two take the count from 2 to 0.
  CONSTRAINT_RECORD *a = Rec("(type INTEGER SYMBOL) (range 1 99) (allowed-symbols x y)", true);
  a->multifieldsAllowed = TRUE;
  a->multifield = Rec("(type INTEGER) (range 0 5)");
  CONSTRAINT_RECORD *shared = AddConstraint(a);
  CONSTRAINT_RECORD *again = AddConstraint(CopyConstraintRecord(shared));
  EXPECT_EQ(again, shared);
  CONSTRAINT_RECORD *meet = IntersectConstraints(shared, again);
  CONSTRAINT_RECORD *join = UnionConstraints(meet, shared);
  RemoveConstraint(join);
  RemoveConstraint(meet);
  RemoveConstraint(again);
  RemoveConstraint(shared);
}

// The total use count of the hashed-expression table.
long HashedExpressionUses()
{
  // Sums the use counts instead of counting nodes. If one owner fails to release an expression
  // that others still use, the node count would stay the same but this sum would be higher.
  long uses = 0;
  for (int i = 0; i < EXPRESSION_HASH_SIZE; i++)
    for (struct exprHashNode *e = ExpressionHashTable[i]; e != NULL; e = e->next) uses += e->count;
  return uses;
}

// The first round creates atoms and fills pools that stay, so the readings start after it. The
// second round then needs nothing new that lasts, and both memory and hashed-expression uses must
// return exactly to where they were.
TEST(ConstraintRecord, TheLastOwnerGivesEverythingBack)
{
  ShareAndRelease();  // creates the atoms once
  long before = MemoryInUse();
  long uses = HashedExpressionUses();
  ShareAndRelease();
  EXPECT_EQ(MemoryInUse(), before);
  EXPECT_EQ(HashedExpressionUses(), uses);
}

// The two records have the same description at the top level, so only a comparison that goes into
// the multifield part can keep them apart. Changing b->multifield is possible without touching a
// because the copy has a part of its own.
TEST(ConstraintRecord, RecordsDifferingOnlyInTheMultifieldPartAreNotShared)
{
  CONSTRAINT_RECORD *a = Rec("(type SYMBOL)", true);
  a->multifieldsAllowed = TRUE;
  a->multifield = Rec("(type INTEGER)");
  CONSTRAINT_RECORD *b = CopyConstraintRecord(a);
  b->multifield->integersAllowed = FALSE;
  b->multifield->floatsAllowed = TRUE;
  CONSTRAINT_RECORD *sa = AddConstraint(a);
  CONSTRAINT_RECORD *sb = AddConstraint(b);
  EXPECT_NE(sa, sb);
  EXPECT_EQ(Describe(sb->multifield), "T[flt] -oo..+oo 0..+oo sf");
  RemoveConstraint(sa);
  RemoveConstraint(sb);
}

// The source has a bucket and an owner, yet the copy starts with bucket -1 and count 0, so it can
// be altered and released on its own. The restriction lists must be different nodes: if they were
// shared, releasing the copy would take the list away from the table's record. Copying NULL gives
// NULL.
TEST(ConstraintRecord, CopyIsDeepAndPrivate)
{
  CONSTRAINT_RECORD *shared = AddConstraint(Rec("(allowed-symbols a b) (type SYMBOL)"));
  CONSTRAINT_RECORD *copy = CopyConstraintRecord(shared);
  EXPECT_EQ(Describe(copy), Describe(shared));
  EXPECT_EQ(copy->bucket, -1);
  EXPECT_EQ(copy->count, 0);
  EXPECT_NE(copy->restrictionList, shared->restrictionList);
  RemoveConstraint(copy);
  RemoveConstraint(shared);
  EXPECT_EQ(CopyConstraintRecord(NULL), nullptr);
}

// The answer tells whether the type was allowed before the call. For a group code one member is
// enough: NUMBER_TYPE on a FLOAT record answers TRUE although integers are new. Naming a type
// switches "any" off, even with the unknown code 42, which leaves "T[]". UNKNOWN_TOKEN works the
// other way: it adds "any" and keeps what was there.
TEST(ConstraintRecord, SetConstraintTypeReportsWhatWasAllowed)
{
  struct Case {
    const char *before;  // attributes of the starting record
    int code;
    int answer;
    const char *after;
  } cases[] = {
      {"", FLOAT, FALSE, "T[flt] -oo..+oo 0..+oo sf"},
      {"(type FLOAT)", NUMBER_TYPE, TRUE, "T[flt,int] -oo..+oo 0..+oo sf"},
      {"(type STRING)", LEXEME_TYPE, TRUE, "T[sym,str] -oo..+oo 0..+oo sf"},
      {"(type SYMBOL)", STRING, FALSE, "T[sym,str] -oo..+oo 0..+oo sf"},
      {"", INSTANCE_TYPE, FALSE, "T[iname,iaddr] -oo..+oo 0..+oo sf"},
      {"(type INSTANCE-NAME)", INSTANCE_ADDRESS, FALSE, "T[iname,iaddr] -oo..+oo 0..+oo sf"},
      {"", MULTIFIELD, FALSE, "T[] -oo..+oo 0..+oo sf,mf"},
      {"", FUZZY_VALUE, FALSE, "T[fuzzy] -oo..+oo 0..+oo sf"},
      {"(type SYMBOL)", UNKNOWN_TOKEN, FALSE, "T[any,sym] -oo..+oo 0..+oo sf"},
      {"", UNKNOWN_TOKEN, TRUE, "T[any] -oo..+oo 0..+oo sf"},
      {"", 42, TRUE, "T[] -oo..+oo 0..+oo sf"},
  };
  for (const Case &k : cases) {
    CONSTRAINT_RECORD *c = Rec(k.before);
    EXPECT_EQ(SetConstraintType(k.code, c), k.answer) << k.before << " + " << k.code;
    EXPECT_EQ(Describe(c), k.after) << k.before << " + " << k.code;
    RemoveConstraint(c);
  }
}

// The infinities are symbols that rank below and above all numbers, and each equals itself.
// Integers and floats compare by value, so 5 equals 5.0. The pair of smallest and largest integer
// guards against comparing by subtraction, which would overflow. If either side is neither a
// number nor an infinity, the answer is -1, as for the symbol a against 2.
TEST(ConstraintRecord, CompareNumbers)
{
  struct Case {
    int type1;
    void *value1;
    int type2;
    void *value2;
    int expected;
  } cases[] = {
      {INTEGER, AddLong(5), FLOAT, AddDouble(5.0), EQUAL},
      {SYMBOL, NegativeInfinity, SYMBOL, NegativeInfinity, EQUAL},
      {SYMBOL, PositiveInfinity, SYMBOL, PositiveInfinity, EQUAL},
      {SYMBOL, PositiveInfinity, INTEGER, AddLong(VORLA_INT_MAX), GREATER_THAN},
      {SYMBOL, NegativeInfinity, SYMBOL, PositiveInfinity, LESS_THAN},
      {INTEGER, AddLong(3), SYMBOL, PositiveInfinity, LESS_THAN},
      {FLOAT, AddDouble(-1e300), SYMBOL, NegativeInfinity, GREATER_THAN},
      {INTEGER, AddLong(-2), INTEGER, AddLong(1), LESS_THAN},
      {INTEGER, AddLong(VORLA_INT_MIN), INTEGER, AddLong(VORLA_INT_MAX), LESS_THAN},
      {FLOAT, AddDouble(2.5), INTEGER, AddLong(2), GREATER_THAN},
      {FLOAT, AddDouble(2.5), FLOAT, AddDouble(2.25), GREATER_THAN},
      {SYMBOL, AddSymbol("a"), INTEGER, AddLong(2), -1},
      {INTEGER, AddLong(2), STRING, AddSymbol("b"), -1},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(CompareNumbers(k.type1, k.value1, k.type2, k.value2), k.expected)
        << AtomText(k.type1, k.value1) << " vs " << AtomText(k.type2, k.value2);
  }
}

TEST(ConstraintRecord, SwitchFunctionsTakeOnlyTheSymbolFalseAsOff)
{
  DATA_OBJECT result;
  // The steps below build on static checking being on and dynamic checking being off. If another
  // test left a switch changed, this stops here instead of giving confusing failures further down.
  ASSERT_TRUE(GetStaticConstraintChecking());
  ASSERT_FALSE(GetDynamicConstraintChecking());

  // A string "FALSE" turns checking on; the answer is the previous state.
  ASSERT_FALSE(VORLAFunctionCall("set-dynamic-constraint-checking", "\"FALSE\"", &result));
  EXPECT_EQ(result.value, VORLAFalseSymbol);
  EXPECT_TRUE(GetDynamicConstraintChecking());
  ASSERT_FALSE(VORLAFunctionCall("get-dynamic-constraint-checking", NULL, &result));
  EXPECT_EQ(result.value, VORLATrueSymbol);

  ASSERT_FALSE(VORLAFunctionCall("set-dynamic-constraint-checking", "FALSE", &result));
  EXPECT_EQ(result.value, VORLATrueSymbol);
  EXPECT_FALSE(GetDynamicConstraintChecking());

  ASSERT_FALSE(VORLAFunctionCall("set-static-constraint-checking", "FALSE", &result));
  EXPECT_EQ(result.value, VORLATrueSymbol);
  EXPECT_FALSE(GetStaticConstraintChecking());
  // The integer 0 is not the symbol FALSE, so it turns checking on, as the string "FALSE" did
  // above. The next call then sets TRUE over TRUE and answers TRUE, which leaves static checking
  // on for the tests that follow.
  ASSERT_FALSE(VORLAFunctionCall("set-static-constraint-checking", "0", &result));
  EXPECT_TRUE(GetStaticConstraintChecking());
  EXPECT_EQ(SetStaticConstraintChecking(TRUE), TRUE);

  // A wrong argument count changes nothing and is reported.
  Captured.clear();
  VORLAFunctionCall("set-static-constraint-checking", "FALSE TRUE", &result);
  EXPECT_TRUE(GetStaticConstraintChecking());
  EXPECT_NE(Captured.find("set-static-constraint-checking"), std::string::npos) << Captured;
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
}

// ---------------------------------------------------------------------------
// Records of expressions, return letters and restriction letters

TEST(DerivedRecords, ReturnAndRestrictionLetters)
{
  struct Case {
    char letter;
    // NULL where SetUp declares no function with the letter, which skips that half of the case.
    // The two columns differ on purpose: 'b' as a return letter gives a symbol but as a
    // restriction letter admits nothing, and 'F' returns a fuzzy value but accepts symbols and
    // numbers too.
    const char *returned;    // FunctionCallToConstraintRecord
    const char *restricted;  // ArgumentTypeToConstraintRecord
  } cases[] = {
      {'F', "T[fuzzy] sf", "T[sym,flt,int,fuzzy] sf"},
      {'Z', NULL, "T[sym,int,faddr,fuzzy] sf"},
      {'a', "T[eaddr] sf", "T[eaddr] sf"},
      {'b', "T[sym] sf", "T[] sf"},
      {'c', "T[sym] sf", "T[] sf"},
      {'d', "T[flt] sf", "T[flt] sf"},
      {'e', NULL, "T[sym,iname,iaddr] sf"},
      {'g', NULL, "T[sym,flt,int] sf"},
      {'h', NULL, "T[sym,int,iname,iaddr,faddr] sf"},
      {'i', "T[int] sf", "T[int] sf"},
      {'j', "T[sym,str,iname] sf", "T[sym,str,iname] sf"},
      {'k', "T[sym,str] sf", "T[sym,str] sf"},
      {'l', "T[int] sf", "T[int] sf"},
      {'m', "T[] mf", "T[] mf"},
      {'n', "T[flt,int] sf", "T[flt,int] sf"},
      {'o', "T[iname] sf", "T[iname] sf"},
      {'p', NULL, "T[sym,iname] sf"},
      {'q', NULL, "T[sym,str] sf,mf"},
      {'s', "T[str] sf", "T[str] sf"},
      {'u', "T[any] sf,mf", "T[any] sf,mf"},
      {'v', "T[] sf", "T[] sf"},
      {'w', "T[sym] sf", "T[sym] sf"},
      {'x', "T[iaddr] sf", "T[iaddr] sf"},
      {'y', NULL, "T[faddr] sf"},
      {'z', NULL, "T[sym,int,faddr] sf"},
  };
  // Cuts the unrestricted range and field count out of a description to keep the table short:
  // "T[int] -oo..+oo 0..+oo sf" becomes "T[int] sf". If a record had other bounds, the text would
  // stay whole and the comparison would fail, so nothing is hidden.
  auto brief = [](CONSTRAINT_RECORD *c) {
    std::string d = Describe(c);
    std::string tail = " -oo..+oo 0..+oo ";
    size_t at = d.find(tail);
    return at == std::string::npos ? d : d.substr(0, at) + " " + d.substr(at + tail.size());
  };
  for (const Case &k : cases) {
    if (k.returned != NULL) {
      struct FunctionDefinition *fd = Returning(k.letter);
      ASSERT_NE(fd, nullptr) << k.letter;
      CONSTRAINT_RECORD *c = FunctionCallToConstraintRecord(fd);
      EXPECT_EQ(brief(c), k.returned) << "return letter " << k.letter;
      RemoveConstraint(c);
    }
    CONSTRAINT_RECORD *c = ArgumentTypeToConstraintRecord(k.letter);
    EXPECT_EQ(brief(c), k.restricted) << "restriction letter " << k.letter;
    RemoveConstraint(c);
  }
}

// A constant gives a record that admits just its own type and value, a call gives the record of
// its return letter, and a variable admits anything, single or multifield, because its value isn't
// known yet. No expression at all gives an empty type list. The fuzzy case compares the template's
// address too, since the description reads the same for either template.
TEST(DerivedRecords, ExpressionRecords)
{
  void *fuzzy = FuzzyAtom(&TemplateA);
  struct Case {
    struct expr *e;
    const char *expected;
  } cases[] = {
      {NULL, "T[] -oo..+oo 0..+oo sf"},
      {GenConstant(INTEGER, AddLong(4)), "T[int] R[int] V[4] -oo..+oo 0..+oo sf"},
      {GenConstant(FLOAT, AddDouble(4.5)), "T[flt] R[flt] V[4.5] -oo..+oo 0..+oo sf"},
      {GenConstant(SYMBOL, AddSymbol("a")), "T[sym] R[sym] V[a] -oo..+oo 0..+oo sf"},
      {GenConstant(STRING, AddSymbol("s")), "T[str] R[str] V[\"s\"] -oo..+oo 0..+oo sf"},
      {GenConstant(INSTANCE_NAME, AddSymbol("i")),
       "T[iname] R[iname] V[[i]] -oo..+oo 0..+oo sf"},
      {GenConstant(FUZZY_VALUE, fuzzy), "T[fuzzy] R[fuzzy] V[<template>] -oo..+oo 0..+oo sf"},
      {GenConstant(INSTANCE_ADDRESS, &TemplateB), "T[iaddr] -oo..+oo 0..+oo sf"},
      {GenConstant(FACT_ADDRESS, &TemplateB), "T[] -oo..+oo 0..+oo sf"},
      {GenConstant(SINGLEFIELD_VARIABLE, AddSymbol("x")), "T[any] -oo..+oo 0..+oo sf,mf"},
      {GenConstant(MULTIFIELD_GLOBAL_VARIABLE, AddSymbol("g")), "T[any] -oo..+oo 0..+oo sf,mf"},
      {GenConstant(DEFFUNCTION_CALL, &TemplateB), "T[any] -oo..+oo 0..+oo sf,mf"},
      {GenConstant(FUNCTION_CALL, Returning('k')), "T[sym,str] -oo..+oo 0..+oo sf"},
  };
  for (const Case &k : cases) {
    CONSTRAINT_RECORD *c = ExpressionToConstraintRecord(k.e);
    EXPECT_EQ(Describe(c), k.expected) << (k.e ? AtomText(k.e->type, k.e->value) : "none");
    if (k.e && k.e->type == FUZZY_VALUE) {
      EXPECT_EQ(c->restrictionList->value, &TemplateA);
    }
    RemoveConstraint(c);
    ReturnExpression(k.e);
  }
}

// An argument is refused when its possible values and the letter's have nothing in common; an
// overlap is enough to pass. A variable might hold a number, so it passes for 'n'. A call
// returning 'm' is refused for 'n', which wants a single field, but passes for 'q', which takes
// multifields as well. A call returning 'v' has no value and fails even for 'u'.
TEST(DerivedRecords, StaticArgumentCheck)
{
  struct Case {
    struct expr *argument;
    int letter;
    int refused;
  } cases[] = {
      {GenConstant(STRING, AddSymbol("abc")), 'n', TRUE},
      {GenConstant(INTEGER, AddLong(3)), 'n', FALSE},
      {GenConstant(SYMBOL, AddSymbol("a")), 'F', FALSE},
      {GenConstant(FLOAT, AddDouble(1.5)), 'Z', TRUE},
      {GenConstant(SINGLEFIELD_VARIABLE, AddSymbol("x")), 'n', FALSE},
      {GenConstant(SINGLEFIELD_VARIABLE, AddSymbol("x")), 'm', FALSE},
      {GenConstant(FUNCTION_CALL, Returning('m')), 'n', TRUE},
      {GenConstant(FUNCTION_CALL, Returning('m')), 'q', FALSE},
      {GenConstant(FUNCTION_CALL, Returning('m')), 'u', FALSE},
      {GenConstant(FUNCTION_CALL, Returning('s')), 'k', FALSE},
      {GenConstant(FUNCTION_CALL, Returning('s')), 'w', TRUE},
      {GenConstant(FUNCTION_CALL, Returning('v')), 'u', TRUE},
      {GenConstant(FUNCTION_CALL, Returning('u')), 'i', FALSE},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(CheckArgumentAgainstRestriction(k.argument, k.letter), k.refused)
        << AtomText(k.argument->type, k.argument->value) << " as " << (char) k.letter;
    ReturnExpression(k.argument);
  }
}

TEST(DerivedRecords, ParsedCallsAreCheckedWhileStaticCheckingIsOn)
{
  struct Case {
    const char *call;
    bool parsesWhenOn;
  } cases[] = {
      {"(cstrn-number \"abc\")", false},
      {"(cstrn-number abc)", false},
      {"(cstrn-number (cstrn-ret-m))", false},
      {"(cstrn-number 3)", true},
      {"(cstrn-number 3.5)", true},
      {"(cstrn-number (cstrn-ret-n))", true},
      {"(cstrn-number (cstrn-ret-u))", true},
  };
  // Runs the table once with static checking on and once with it off. When it is off, all calls
  // must parse, even (cstrn-number abc). A call whose argument is of open type, such as
  // (cstrn-ret-u), parses both times. The switch is set back to on after the loop.
  for (int on = TRUE; on >= FALSE; on--) {
    SetStaticConstraintChecking(on);
    for (const Case &k : cases) {
      OpenStringSource("cstrn-call", k.call, 0);
      Captured.clear();
      struct expr *e = Function0Parse("cstrn-call");
      CloseStringSource("cstrn-call");
      bool expected = on ? k.parsesWhenOn : true;
      EXPECT_EQ(e != NULL, expected) << k.call << " static " << on << ": " << Captured;
      ReturnExpression(e);
      SetEvaluationError(FALSE);
      SetHaltExecution(FALSE);
    }
  }
  SetStaticConstraintChecking(TRUE);
}

// ---------------------------------------------------------------------------
// Intersection and union

struct OpCase {
  const char *name;
  // Either record may be NULL, meaning no constraint. Both belong to the case and are released
  // once it has run, so a record may appear in one case only; a second use needs a copy.
  CONSTRAINT_RECORD *c1;
  CONSTRAINT_RECORD *c2;
  const char *expected;
};

// Runs one table for either operation. The descriptions are taken before the call and again after
// it, because the operation widens its arguments for a while and must leave them as they were. The
// result has to be private, with bucket -1, so that RemoveConstraint frees it at once.
void RunOperation(CONSTRAINT_RECORD *(*op)(CONSTRAINT_RECORD *, CONSTRAINT_RECORD *),
                  std::vector<OpCase> cases)
{
  for (OpCase &k : cases) {
    std::string before1 = Describe(k.c1), before2 = Describe(k.c2);
    CONSTRAINT_RECORD *r = (*op)(k.c1, k.c2);
    EXPECT_EQ(Describe(r), k.expected) << k.name;
    // The arguments, widened for the duration of the call, are set back.
    EXPECT_EQ(Describe(k.c1), before1) << k.name;
    EXPECT_EQ(Describe(k.c2), before2) << k.name;
    EXPECT_EQ(r->bucket, -1) << k.name;
    RemoveConstraint(r);
    RemoveConstraint(k.c1);
    RemoveConstraint(k.c2);
  }
}

// Types and ranges must be admitted by both sides. The ranges 1..5 and 10..20 against 4..12 leave
// 4..5 and 10..12. Where the ranges don't meet, the numeric types go and the others stay. A
// missing record counts as admitting everything, single and multifield. Common values come out
// reversed, so a b c against b c d gives "V[c b]".
TEST(IntersectConstraints, Table)
{
  // withPart serves two cases. The later one uses a copy, and that copy is made while the table is
  // being built, before RunOperation releases the original.
  CONSTRAINT_RECORD *withPart = MultifieldOnly(Rec("", true));
  withPart->multifield = Rec("(type INTEGER)");
  CONSTRAINT_RECORD *otherPart = MultifieldOnly(Rec("", true));
  otherPart->multifield = Rec("(type SYMBOL)");
  RunOperation(IntersectConstraints, {
      {"both none", NULL, NULL, "T[any] -oo..+oo 0..+oo sf,mf"},
      {"one none", Rec("(type SYMBOL)"), NULL, "T[sym] -oo..+oo 0..+oo sf"},
      {"types are and-ed", Rec("(type SYMBOL STRING INTEGER)"), Rec("(type NUMBER STRING)"),
       "T[str,int] -oo..+oo 0..+oo sf"},
      {"any widened for the other's types", Rec(""), Allowing(Rec("(type FLOAT)"), FUZZY_VALUE),
       "T[flt,fuzzy] -oo..+oo 0..+oo sf"},
      {"an argument with any and fuzzy values keeps both",
       Allowing(Allowing(Rec(""), FUZZY_VALUE), UNKNOWN_TOKEN), Rec("(type INTEGER FLOAT)"),
       "T[flt,int] -oo..+oo 0..+oo sf"},
      {"any widened lets fuzzy values through", Rec(""), FuzzyOf(&TemplateA),
       "T[fuzzy] R[fuzzy] V[<template>] -oo..+oo 0..+oo sf"},
      {"disjoint integer ranges drop the numbers", Rec("(type INTEGER) (range 1 5)"),
       Rec("(type INTEGER) (range 10 20)"), "T[] -oo..+oo 0..+oo sf"},
      {"disjoint ranges of any types widen to everything else",
       Rec("(range 1 5)"), Rec("(range 10 20)"),
       "T[sym,str,iname,iaddr,eaddr,faddr,fuzzy] -oo..+oo 0..+oo sf"},
      {"two ranges against one", WithRanges(Rec("(type INTEGER)"), {{"1", "5"}, {"10", "20"}}),
       Rec("(type INTEGER) (range 4 12)"), "T[int] 4..5,10..12 0..+oo sf"},
      {"a tie takes the second record's bound", Rec("(type NUMBER) (range 1 5)"),
       Rec("(type NUMBER) (range 1.0 5.0)"), "T[flt,int] 1.0..5.0 0..+oo sf"},
      {"infinite ends", Rec("(range ?VARIABLE 7)"), Rec("(range 2.5 ?VARIABLE)"),
       "T[any] 2.5..7 0..+oo sf"},
      {"single only and multifield only admit nothing", Rec(""), MultifieldOnly(Rec("", true)),
       "T[] -oo..+oo 0..+oo sf"},
      {"field counts overlap", Rec("(cardinality 2 5)", true), Rec("(cardinality 3 ?VARIABLE)", true),
       "T[any] -oo..+oo 3..5 sf"},
      {"disjoint field counts admit nothing", Rec("(cardinality 2 5)", true),
       Rec("(cardinality 7 9)", true), "T[] -oo..+oo 0..+oo nofields"},
      {"values admitted by both, in reverse order of discovery",
       Rec("(allowed-symbols a b c)"), Rec("(allowed-symbols b c d)"),
       "T[any] R[sym] V[c b] -oo..+oo 0..+oo sf"},
      {"restrictions are or-ed and values of unrestricted types kept",
       Rec("(allowed-symbols a b)"), Rec("(allowed-strings \"x\")"),
       "T[any] R[sym,str] V[\"x\" b a] -oo..+oo 0..+oo sf"},
      {"a restricted type without values goes", Rec("(type SYMBOL INTEGER) (allowed-symbols a)"),
       Rec("(type SYMBOL INTEGER) (allowed-symbols b)"), "T[int] R[sym] -oo..+oo 0..+oo sf"},
      {"allowed-values with nothing in common admit nothing", Rec("(allowed-values a 1)"),
       Rec("(allowed-values b 2)"), "T[] R[any] -oo..+oo 0..+oo sf"},
      {"allowed-values filter the other's list", Rec("(allowed-values a 1 2.5)"),
       Rec("(allowed-integers 1 2)"), "T[any] R[any] V[2.5 1 a] -oo..+oo 0..+oo sf"},
      {"fuzzy restriction of different templates", FuzzyOf(&TemplateA), FuzzyOf(&TemplateB),
       "T[fuzzy] R[fuzzy] V[<template> <template>] -oo..+oo 0..+oo sf"},
      {"multifield parts are intersected", withPart, MultifieldOnly(Rec("", true)),
       "T[any] -oo..+oo 0..+oo mf"},
      {"unmatchable multifield parts drop multifields", CopyConstraintRecord(withPart),
       otherPart, "T[any] -oo..+oo 0..+oo nofields"},
  });
}

// The table can't see multifield parts because Describe leaves them out, so they are looked at
// here. INTEGER SYMBOL against INTEGER FLOAT within 0..9 leaves integers from 0 to 9. n, the
// intersection of two missing records, puts no limit on the part, so meeting it with a gives a's
// part unchanged.
TEST(IntersectConstraints, MultifieldPartsMeet)
{
  CONSTRAINT_RECORD *a = MultifieldOnly(Rec("", true));
  a->multifield = Rec("(type INTEGER SYMBOL)");
  CONSTRAINT_RECORD *b = MultifieldOnly(Rec("", true));
  b->multifield = Rec("(type INTEGER FLOAT) (range 0 9)");
  CONSTRAINT_RECORD *r = IntersectConstraints(a, b);
  ASSERT_NE(r->multifield, nullptr);
  EXPECT_EQ(Describe(r->multifield), "T[int] 0..9 0..+oo sf");
  CONSTRAINT_RECORD *n = IntersectConstraints(NULL, NULL);
  CONSTRAINT_RECORD *m = IntersectConstraints(n, a);
  ASSERT_NE(m->multifield, nullptr);
  EXPECT_EQ(Describe(m->multifield), "T[sym,int] -oo..+oo 0..+oo sf");
  for (CONSTRAINT_RECORD *c : {a, b, r, n, m}) RemoveConstraint(c);
}

// Ranges are kept sorted and joined where they meet. Adding 4..12 to 1..5 and 10..20 bridges the
// gap and gives 1..20; adding 3..8 widens the first pair to 1..8; adding 7..8 stays separate.
// Values survive just for types restricted on both sides, since the other side admits all values
// of the type. Unlike in the intersection, two missing records give single fields only.
TEST(UnionConstraints, Table)
{
  CONSTRAINT_RECORD *anyValues = Rec("(allowed-values a 1)");
  RunOperation(UnionConstraints, {
      {"both none", NULL, NULL, "T[any] -oo..+oo 0..+oo sf"},
      {"one none", NULL, Rec("(type STRING)"), "T[str] -oo..+oo 0..+oo sf"},
      {"types are or-ed", Rec("(type SYMBOL)"), Allowing(Rec("(type INTEGER)"), FUZZY_VALUE),
       "T[sym,int,fuzzy] -oo..+oo 0..+oo sf"},
      {"any wins", Rec("(type SYMBOL)"), Rec(""), "T[any] -oo..+oo 0..+oo sf"},
      {"multifields from either", Rec(""), MultifieldOnly(Rec("", true)),
       "T[any] -oo..+oo 0..+oo sf,mf"},
      {"separate ranges in ascending order", Rec("(range 10 20)"), Rec("(range 1 5)"),
       "T[any] 1..5,10..20 0..+oo sf"},
      {"a bridging range joins both", WithRanges(Rec(""), {{"1", "5"}, {"10", "20"}}),
       Rec("(range 4 12)"), "T[any] 1..20 0..+oo sf"},
      {"an overlapping range widens one pair", WithRanges(Rec(""), {{"1", "5"}, {"10", "20"}}),
       Rec("(range 3 8)"), "T[any] 1..8,10..20 0..+oo sf"},
      {"a range between two pairs", WithRanges(Rec(""), {{"1", "5"}, {"10", "20"}}),
       Rec("(range 7 8)"), "T[any] 1..5,7..8,10..20 0..+oo sf"},
      {"a covered range changes nothing", Rec("(range 1 20)"), Rec("(range 4.5 12)"),
       "T[any] 1..20 0..+oo sf"},
      {"touching ranges join", Rec("(range 1 5)"), Rec("(range 5 9)"), "T[any] 1..9 0..+oo sf"},
      {"infinite ends", Rec("(range ?VARIABLE 5)"), Rec("(range 3 ?VARIABLE)"),
       "T[any] -oo..+oo 0..+oo sf"},
      {"field counts", Rec("(cardinality 0 2)", true), Rec("(cardinality 5 ?VARIABLE)", true),
       "T[any] -oo..+oo 0..2,5..+oo sf"},
      {"values kept only for types restricted in both",
       Rec("(allowed-symbols a b) (allowed-integers 1)"), Rec("(allowed-symbols c)"),
       "T[any] R[sym] V[c b a] -oo..+oo 0..+oo sf"},
      {"allowed-values widened against a specific restriction", anyValues,
       Rec("(allowed-symbols a b)"), "T[any] R[sym] V[b a] -oo..+oo 0..+oo sf"},
      {"an argument with allowed-values and a symbol restriction keeps both",
       [] {
         CONSTRAINT_RECORD *c = Rec("(allowed-values a 1)");
         // The parser refuses allowed-values together with allowed-symbols, so a record with both
         // restrictions has to be made by setting the flag by hand.
         c->symbolRestriction = TRUE;
         return c;
       }(),
       Rec("(allowed-symbols b)"), "T[any] R[sym] V[b a] -oo..+oo 0..+oo sf"},
      {"both allowed-values", Rec("(allowed-values a 1)"), Rec("(allowed-values 1 \"s\")"),
       "T[any] R[any] V[\"s\" 1 a] -oo..+oo 0..+oo sf"},
      {"fuzzy restrictions", FuzzyOf(&TemplateA), FuzzyOf(&TemplateB),
       "T[fuzzy] R[fuzzy] V[<template> <template>] -oo..+oo 0..+oo sf"},
  });
}

// Removing a takes both copies of it from a b a 3. Removing b then leaves symbols restricted with
// no value to match, so the symbol type goes while the restriction flag stays. Removing 4, which
// isn't listed, changes nothing. With allowed-values, taking the last value away leaves a record
// that nothing can match.
TEST(RemoveConstantFromConstraint, ReconcilesTypesWithTheRemainingValues)
{
  CONSTRAINT_RECORD *c = Rec("(type SYMBOL INTEGER) (allowed-symbols a b a) (allowed-integers 3)");
  RemoveConstantFromConstraint(SYMBOL, AddSymbol("a"), c);
  EXPECT_EQ(Describe(c), "T[sym,int] R[sym,int] V[b 3] -oo..+oo 0..+oo sf");
  RemoveConstantFromConstraint(SYMBOL, AddSymbol("b"), c);
  EXPECT_EQ(Describe(c), "T[int] R[sym,int] V[3] -oo..+oo 0..+oo sf");
  RemoveConstantFromConstraint(INTEGER, AddLong(4), c);
  EXPECT_EQ(Describe(c), "T[int] R[sym,int] V[3] -oo..+oo 0..+oo sf");
  RemoveConstraint(c);

  CONSTRAINT_RECORD *v = Rec("(allowed-values x)");
  RemoveConstantFromConstraint(SYMBOL, AddSymbol("x"), v);
  EXPECT_TRUE(UnmatchableConstraint(v));
  RemoveConstraint(v);
}

// ---------------------------------------------------------------------------
// Checking

struct multifield *Fields(std::initializer_list<std::pair<int, void *>> fields)
{
  // The length is fixed at creation, and the fields are then filled in by zero-based index, as in
  // TwoFields.
  struct multifield *mf = CreateMultifield((long) fields.size());
  long i = 0;
  for (const auto &f : fields) {
    SetMFType(mf, i, f.first);
    SetMFValue(mf, i, f.second);
    i++;
  }
  return mf;
}

TEST(ConstraintCheck, Values)
{
  void *fuzzyA = FuzzyAtom(&TemplateA);
  CONSTRAINT_RECORD *anyRestricted = Rec("");
  // Restricts all values while the list is empty, so a plain symbol that passes the type check
  // still ends as an allowed-values violation.
  anyRestricted->anyRestriction = TRUE;
  struct Case {
    CONSTRAINT_RECORD *c;
    int type;
    void *value;
    int expected;
  } cases[] = {
      {NULL, SYMBOL, AddSymbol("a"), NO_VIOLATION},
      {NULL, RVOID, VORLAFalseSymbol, TYPE_VIOLATION},
      {Rec(""), RVOID, VORLAFalseSymbol, TYPE_VIOLATION},
      {Rec(""), FUZZY_VALUE, fuzzyA, TYPE_VIOLATION},
      {FuzzyOf(&TemplateA), FUZZY_VALUE, fuzzyA, NO_VIOLATION},
      {FuzzyOf(&TemplateB), FUZZY_VALUE, fuzzyA, ALLOWED_VALUES_VIOLATION},
      {Rec("(type INTEGER)"), SYMBOL, AddSymbol("a"), TYPE_VIOLATION},
      {Rec("(type INTEGER)"), MULTIFIELD, NULL, NO_VIOLATION},
      {Rec("(type INTEGER)"), FACT_ADDRESS, &TemplateB, TYPE_VIOLATION},
      {Rec("(type FACT-ADDRESS)"), FACT_ADDRESS, &TemplateB, NO_VIOLATION},
      {anyRestricted, SYMBOL, AddSymbol("a"), ALLOWED_VALUES_VIOLATION},
      {Rec("(allowed-symbols a b)"), SYMBOL, AddSymbol("b"), NO_VIOLATION},
      {Rec("(allowed-symbols a b)"), SYMBOL, AddSymbol("c"), ALLOWED_VALUES_VIOLATION},
      {Rec("(allowed-symbols a b)"), STRING, AddSymbol("c"), NO_VIOLATION},
      {Rec("(allowed-symbols a b)"), STRING, AddSymbol("a"), NO_VIOLATION},
      {Rec("(allowed-values a 2)"), INTEGER, AddLong(2), NO_VIOLATION},
      {Rec("(allowed-values a 2)"), FLOAT, AddDouble(2.0), ALLOWED_VALUES_VIOLATION},
      {Rec("(allowed-values a 2)"), INSTANCE_NAME, AddSymbol("a"), ALLOWED_VALUES_VIOLATION},
      {WithRanges(Rec(""), {{"1", "3"}, {"4", "6"}}), INTEGER, AddLong(5), NO_VIOLATION},
      {WithRanges(Rec(""), {{"1", "3"}, {"4", "6"}}), FLOAT, AddDouble(3.5), RANGE_VIOLATION},
      {Rec("(range 1 3)"), INTEGER, AddLong(5), RANGE_VIOLATION},
      {Rec("(range 1 3)"), FLOAT, AddDouble(3.0), NO_VIOLATION},
      {Rec("(range 1 3)"), SYMBOL, AddSymbol("x"), NO_VIOLATION},
      {Rec("(type INTEGER) (range 1 3)"), FLOAT, AddDouble(9.0), TYPE_VIOLATION},
      {Rec("(type SYMBOL)"), FUNCTION_CALL, Returning('w'), NO_VIOLATION},
      {Rec("(type SYMBOL)"), FUNCTION_CALL, Returning('n'), FUNCTION_RETURN_TYPE_VIOLATION},
      {Rec(""), FUNCTION_CALL, Returning('n'), NO_VIOLATION},
      {Rec(""), FUNCTION_CALL, Returning('F'), FUNCTION_RETURN_TYPE_VIOLATION},
      {NULL, FUNCTION_CALL, Returning('v'), NO_VIOLATION},
      {Rec("(type SYMBOL)"), FUNCTION_CALL, Returning('v'), FUNCTION_RETURN_TYPE_VIOLATION},
      {Rec("(type SYMBOL)"), FUNCTION_CALL, Returning('u'), NO_VIOLATION},
      {Rec("(type SYMBOL)"), FUNCTION_CALL, Returning('m'), FUNCTION_RETURN_TYPE_VIOLATION},
      {Rec("(type SYMBOL)", true), FUNCTION_CALL, Returning('m'), FUNCTION_RETURN_TYPE_VIOLATION},
      {Rec("(type STRING)"), FUNCTION_CALL, Returning('j'), NO_VIOLATION},
      {Rec("(type INSTANCE-NAME)"), FUNCTION_CALL, Returning('k'), FUNCTION_RETURN_TYPE_VIOLATION},
  };
  // The type is judged first: 9.0 against INTEGER within 1..3 is a type violation, not a range
  // one. Listed values must match in type as well, so 2.0 is not the allowed 2, and a list of
  // symbols doesn't limit strings. Ranges compare by value, so 3.0 fits 1..3 but 3.5 falls between
  // 1..3 and 4..6. "Any" covers neither fuzzy values nor RVOID. Calls are judged by their return
  // letter.
  for (const Case &k : cases) {
    EXPECT_EQ(ConstraintCheckValue(k.type, k.value, k.c), k.expected)
        << Describe(k.c) << " <- " << AtomText(k.type, k.value);
    RemoveConstraint(k.c);
  }
}

TEST(ConstraintCheck, DataObjects)
{
  struct multifield *two = Fields({{INTEGER, AddLong(1)}, {INTEGER, AddLong(2)}});
  struct multifield *mixed = Fields({{INTEGER, AddLong(1)}, {SYMBOL, AddSymbol("a")},
                                     {INTEGER, AddLong(99)}});
  struct Case {
    CONSTRAINT_RECORD *c;
    // The initialisers give type, value, begin and end in the second to fifth places. The field
    // count is end - begin + 1: 0 and 1 select two fields, and 1 and 0 select none, which
    // satisfies (cardinality 0 0). A value that isn't a multifield counts as one field, so a lone
    // symbol fails (cardinality 2 3).
    DATA_OBJECT d;
    int expected;
  } cases[] = {
      // The field count is tested before any field.
      {Rec("(type SYMBOL) (cardinality 3 ?VARIABLE)", true), {NULL, MULTIFIELD, two, 0, 1, NULL},
       CARDINALITY_VIOLATION},
      {Rec("(type SYMBOL)", true), {NULL, MULTIFIELD, two, 0, 1, NULL}, TYPE_VIOLATION},
      {Rec("(type INTEGER)", true), {NULL, MULTIFIELD, two, 0, 1, NULL}, NO_VIOLATION},
      // Only the selected fields count.
      {Rec("(type INTEGER) (cardinality 1 1)", true), {NULL, MULTIFIELD, mixed, 0, 0, NULL},
       NO_VIOLATION},
      {Rec("(type INTEGER) (range 0 9)", true), {NULL, MULTIFIELD, mixed, 2, 2, NULL},
       RANGE_VIOLATION},
      {Rec("(type INTEGER)", true), {NULL, MULTIFIELD, mixed, 0, 2, NULL}, TYPE_VIOLATION},
      {Rec("(cardinality 0 0)", true), {NULL, MULTIFIELD, mixed, 1, 0, NULL}, NO_VIOLATION},
      {Rec("(cardinality 2 3)", true), {NULL, SYMBOL, AddSymbol("a"), 0, 0, NULL},
       CARDINALITY_VIOLATION},
      {Rec("(type STRING)"), {NULL, SYMBOL, AddSymbol("a"), 0, 0, NULL}, TYPE_VIOLATION},
      {NULL, {NULL, RVOID, VORLAFalseSymbol, 0, 0, NULL}, NO_VIOLATION},
  };
  for (Case &k : cases) {
    EXPECT_EQ(ConstraintCheckDataObject(&k.d, k.c), k.expected) << Describe(k.c);
    RemoveConstraint(k.c);
  }
  EXPECT_TRUE(CheckCardinalityConstraint(5, NULL));
}

// Links single nodes through nextArg in the order given and takes them over: ReturnExpression on
// the result releases the whole chain. No nodes give NULL. Each node should be unlinked on entry,
// since the link to its old sibling is overwritten for all but the last.
struct expr *Chain(std::initializer_list<struct expr *> nodes)
{
  struct expr *head = NULL, *last = NULL;
  for (struct expr *n : nodes) {
    if (last == NULL) head = n;
    else last->nextArg = n;
    last = n;
  }
  return head;
}

// Constants and single-field calls add one to both ends of the possible field count; variables and
// calls returning 'm' or 'u' leave the upper end open. So 1 and a variable can still reach a
// minimum of 3, but two constants can't. With (cardinality 0 1), the chain 1, (cstrn-ret-i), ?x
// has at least two fields and fails.
TEST(ConstraintCheck, ExpressionChainsAndTrees)
{
  auto call = [](char letter) { return GenConstant(FUNCTION_CALL, Returning(letter)); };
  auto integer = [](VORLA_INT n) { return GenConstant(INTEGER, AddLong(n)); };
  auto variable = []() { return GenConstant(SINGLEFIELD_VARIABLE, AddSymbol("x")); };
  struct Case {
    const char *name;
    CONSTRAINT_RECORD *c;
    struct expr *chain;
    int expected;
  } cases[] = {
      {"one m call meets any cardinality", Rec("(cardinality 3 5)", true), Chain({call('m')}),
       NO_VIOLATION},
      {"a u call too", Rec("(cardinality 3 5)", true), Chain({integer(1), call('u')}),
       NO_VIOLATION},
      {"two constants are too few", Rec("(cardinality 3 ?VARIABLE)", true),
       Chain({integer(1), integer(2)}), CARDINALITY_VIOLATION},
      {"a variable leaves the maximum open", Rec("(cardinality 3 ?VARIABLE)", true),
       Chain({integer(1), variable()}), NO_VIOLATION},
      {"constants and single calls count to the minimum", Rec("(cardinality 0 1)", true),
       Chain({integer(1), call('i'), variable()}), CARDINALITY_VIOLATION},
      {"within the count, each node is checked", Rec("(type INTEGER) (cardinality 0 3)", true),
       Chain({integer(1), call('s')}), FUNCTION_RETURN_TYPE_VIOLATION},
      {"empty chain against a minimum", Rec("(cardinality 1 2)", true), NULL,
       CARDINALITY_VIOLATION},
      {"no record", NULL, Chain({integer(1), integer(2)}), NO_VIOLATION},
  };
  for (Case &k : cases) {
    EXPECT_EQ(ConstraintCheckExpressionChain(k.chain, k.c), k.expected) << k.name;
    RemoveConstraint(k.c);
    ReturnExpression(k.chain);
  }

  // A tree is checked node, arguments, then the next sibling.
  struct expr *tree = Chain({call('n'), GenConstant(SYMBOL, AddSymbol("a"))});
  tree->argList = Chain({integer(50)});
  CONSTRAINT_RECORD *numbers = Rec("(type NUMBER) (range 0 10)");
  // The tree has two faults for this record: the argument 50 is out of range and the sibling a
  // isn't a number. The range violation comes first because arguments are visited before siblings.
  // With the argument changed to 5, the check gets as far as the symbol and reports its type.
  EXPECT_EQ(ConstraintCheckExpression(tree, numbers), RANGE_VIOLATION);
  tree->argList->value = AddLong(5);
  EXPECT_EQ(ConstraintCheckExpression(tree, numbers), TYPE_VIOLATION);
  EXPECT_EQ(ConstraintCheckExpression(tree, NULL), NO_VIOLATION);
  RemoveConstraint(numbers);
  ReturnExpression(tree);
}

// Switches one permission at a time on the same record. Without any type it can't be matched, but
// allowing multifields or fuzzy values alone is enough to make it matchable again. A missing
// record is never unmatchable.
TEST(ConstraintCheck, Unmatchable)
{
  EXPECT_FALSE(UnmatchableConstraint(NULL));
  CONSTRAINT_RECORD *c = Rec("");
  EXPECT_FALSE(UnmatchableConstraint(c));
  c->anyAllowed = FALSE;
  EXPECT_TRUE(UnmatchableConstraint(c));
  c->multifieldsAllowed = TRUE;
  EXPECT_FALSE(UnmatchableConstraint(c));
  c->multifieldsAllowed = FALSE;
  c->fuzzyValuesAllowed = TRUE;
  EXPECT_FALSE(UnmatchableConstraint(c));
  RemoveConstraint(c);
}

TEST(ConstraintCheck, ViolationMessages)
{
  CONSTRAINT_RECORD *one = Rec("(range 1 3)");
  CONSTRAINT_RECORD *two = WithRanges(Rec(""), {{"1", "3"}, {"4.5", "6"}});
  CONSTRAINT_RECORD *open = Rec("(range ?VARIABLE 3)");
  struct Case {
    // what names the kind of value and place says where it was found. With what as NULL the
    // opening line is left out, and with a function return violation the fixed words "The function
    // return value" replace it.
    const char *what, *place;
    // command tells whether place is a command name, which turns "assert" into "the assert
    // command" instead of using it as it stands. A pattern above zero names a condition by number,
    // as in "CE #2".
    int command, pattern;
    const char *slot;
    // A zero field and a NULL slot are left out of the message; otherwise it ends with "for field
    // #3" or "for slot age".
    int field, code;
    CONSTRAINT_RECORD *c;
    // FALSE leaves out the opening line with the message code, so that just the reason is printed.
    int prelude;
    const char *expected;
  } cases[] = {
      {"A literal slot value", "assert", TRUE, 0, "age", 0, RANGE_VIOLATION, one, TRUE,
       "\n[CSTRNCHK1] A literal slot value found in the assert command\n"
       "does not fall in the allowed range 1 to 3 for slot age.\n"},
      {"A literal restriction value", NULL, FALSE, 2, NULL, 3, RANGE_VIOLATION, two, TRUE,
       "\n[CSTRNCHK1] A literal restriction value found in CE #2\n"
       "does not fall in the allowed range 1 4.5 to 3 6 for field #3.\n"},
      {"Value", "deftemplate x", FALSE, 0, "s", 0, RANGE_VIOLATION, open, TRUE,
       "\n[CSTRNCHK1] Value found in deftemplate x\n"
       "does not fall in the allowed range -oo to 3 for slot s.\n"},
      {"ignored", NULL, FALSE, 0, NULL, 0, FUNCTION_RETURN_TYPE_VIOLATION, one, TRUE,
       "\n[CSTRNCHK1] The function return value \ndoes not match the allowed types.\n"},
      {NULL, NULL, FALSE, 0, "s", 0, TYPE_VIOLATION, one, TRUE,
       "\ndoes not match the allowed types for slot s.\n"},
      {"X", NULL, FALSE, 0, NULL, 0, ALLOWED_VALUES_VIOLATION, one, FALSE,
       "\ndoes not match the allowed values.\n"},
      {"X", NULL, FALSE, 0, NULL, 1, CARDINALITY_VIOLATION, one, TRUE,
       "\n[CSTRNCHK1] X \ndoes not satisfy the cardinality restrictions for field #1.\n"},
  };
  // With several ranges, the message lists all minimums and then all maximums: 1..3 and 4.5..6
  // read "1 4.5 to 3 6". The three records are used by more than one case, so they are released
  // after the loop and not inside it.
  for (const Case &k : cases) {
    Captured.clear();
    ConstraintViolationErrorMessage(k.what, k.place, k.command, k.pattern, k.slot, k.field,
                                    k.code, k.c, k.prelude);
    EXPECT_EQ(Captured, k.expected);
  }
  for (CONSTRAINT_RECORD *c : {one, two, open}) RemoveConstraint(c);
}

// ---------------------------------------------------------------------------
// Attribute parsing

struct DefaultResult {
  // Owned by the caller, who returns it with ReturnExpression. NULL means there are no default
  // expressions, which is an error only if the error field says so.
  struct expr *chain;
  int error, none, derive;
  std::string errors, echo;
};

// Declared here because a parsing test below uses it before the definition. The default for
// evaluate may be given in just one place, so the definition doesn't repeat it.
DefaultResult ParseDefaultText(const char *text, bool multifield, bool evaluate = true);

// The place goes in word for word. For the fuzzy cases it carries its own line break in the
// middle, which is part of the expected text.
std::string Syntax(const char *place)
{
  return std::string("\n[PRNTUTIL2] Syntax Error:  Check appropriate syntax for ") + place + ".\n";
}

// Used for the check of the finished record. The order of the names doesn't follow the source:
// "type" comes first even in "(allowed-symbols x) (type STRING)".
std::string Conflict(const char *a, const char *b)
{
  return std::string("\n[CSTRNPSR1] The ") + a + " attribute conflicts with the " + b +
         " attribute.\n";
}

// Here the order does carry meaning: a is the attribute being refused and b the one already
// accepted. "(range 1 2) (allowed-values 1)" names allowed-values first, and the reverse source
// names range first.
std::string CannotCombine(const char *a, const char *b)
{
  return std::string("\n[CSTRNPSR3] The ") + a + " attribute cannot be used\n" +
         "in conjunction with the " + b + " attribute.\n";
}

std::string WrongValue(const char *keyword)
{
  return std::string("\n[CSTRNPSR4] Value does not match the expected type for the ") + keyword +
         " attribute\n";
}

// The group names spread out: LEXEME gives symbols and strings, INSTANCE gives names and
// addresses. An allowed-... list leaves the types at "any" and adds a restriction, so other types
// still pass; ?VARIABLE in its place restricts nothing. The error text has to be empty as well,
// since a parser could accept an attribute and still complain. An echo of NULL isn't compared.
TEST(ParseStandardConstraint, AcceptedAttributes)
{
  struct Case {
    const char *text;
    bool multifield;
    const char *record;
    const char *echo;
  } cases[] = {
      {"(type SYMBOL STRING)", false, "T[sym,str] -oo..+oo 0..+oo sf", "(type SYMBOL STRING)"},
      {"(type LEXEME INSTANCE)", false, "T[sym,str,iname,iaddr] -oo..+oo 0..+oo sf", NULL},
      {"(type EXTERNAL-ADDRESS FACT-ADDRESS INSTANCE-ADDRESS)", false,
       "T[iaddr,eaddr,faddr] -oo..+oo 0..+oo sf", NULL},
      {"(type ?VARIABLE)", false, "T[any] -oo..+oo 0..+oo sf", "(type ?VARIABLE)"},
      {"(range 1 ?VARIABLE)", false, "T[any] 1..+oo 0..+oo sf", "(range 1 ?VARIABLE)"},
      {"(range 1.5 2)", false, "T[any] 1.5..2 0..+oo sf", NULL},
      {"(range ?VARIABLE ?VARIABLE)", false, "T[any] -oo..+oo 0..+oo sf", NULL},
      {"(cardinality 2 ?VARIABLE)", true, "T[any] -oo..+oo 2..+oo sf", "(cardinality 2 ?VARIABLE)"},
      {"(cardinality 0 0)", true, "T[any] -oo..+oo 0..0 sf", NULL},
      {"(allowed-symbols red green) (allowed-strings \"x\")", false,
       "T[any] R[sym,str] V[red green \"x\"] -oo..+oo 0..+oo sf",
       "(allowed-symbols red green)(allowed-strings \"x\")"},
      {"(allowed-values a 1 2.5 \"s\" [i])", false,
       "T[any] R[any] V[a 1 2.5 \"s\" [i]] -oo..+oo 0..+oo sf", NULL},
      {"(allowed-lexemes a \"b\")", false, "T[any] R[sym,str] V[a \"b\"] -oo..+oo 0..+oo sf", NULL},
      {"(allowed-numbers 1 2.0)", false, "T[any] R[flt,int] V[1 2.0] -oo..+oo 0..+oo sf", NULL},
      {"(allowed-instance-names [a])", false, "T[any] R[iname] V[[a]] -oo..+oo 0..+oo sf", NULL},
      {"(allowed-symbols ?VARIABLE)", false, "T[any] -oo..+oo 0..+oo sf",
       "(allowed-symbols ?VARIABLE)"},
      {"(type INTEGER) (allowed-integers 1 2)", false, "T[int] R[int] V[1 2] -oo..+oo 0..+oo sf",
       NULL},
      {"(type INTEGER) (range 1 5)", false, "T[int] 1..5 0..+oo sf", NULL},
      {"(allowed-integers 4) (allowed-floats 1.5)", false,
       "T[any] R[flt,int] V[4 1.5] -oo..+oo 0..+oo sf", NULL},
  };
  for (const Case &k : cases) {
    ParseResult r = ParseAttributes(k.text, k.multifield);
    EXPECT_TRUE(r.ok) << k.text << ": " << r.errors;
    EXPECT_EQ(r.errors, "") << k.text;
    EXPECT_EQ(Describe(r.record), k.record) << k.text;
    if (k.echo != NULL) {
      EXPECT_EQ(r.echo, k.echo) << k.text;
    }
    RemoveConstraint(r.record);
  }
}

// The whole error text is compared, so a second message would fail a case too. Parsing stops at
// the first refusal: in "(allowed-floats 1.0) (allowed-values 2) (range 1 2)" the range is never
// read. When several earlier attributes clash, the one named follows a fixed order of checks and
// not the source: after allowed-integers and allowed-floats, allowed-numbers is said to clash with
// allowed-floats.
TEST(ParseStandardConstraint, RefusedAttributes)
{
  struct Case {
    const char *text;
    bool multifield;
    std::string errors;
  } cases[] = {
      {"(type INTEGER INTEGER)", false, Syntax("type attribute")},
      {"(type NUMBER INTEGER)", false, Syntax("type attribute")},
      {"(type INSTANCE INSTANCE-NAME)", false, Syntax("type attribute")},
      {"(type LEXEME SYMBOL)", false, Syntax("type attribute")},
      {"(type)", false, Syntax("type attribute")},
      {"(type SYMBOL ?VARIABLE)", false, Syntax("type attribute")},
      {"(type ?VARIABLE SYMBOL)", false, Syntax("type attribute")},
      {"(type ?VARIABLE ?VARIABLE)", false, Syntax("type attribute")},
      {"(type ?x)", false, Syntax("type attribute")},
      {"(type symbol)", false, Syntax("type attribute")},
      {"(type 1)", false, Syntax("type attribute")},
      {"(range 5 1)", false,
       "\n[CSTRNPSR2] Minimum range value must be less than\nor equal to the maximum range value\n"},
      {"(range 5.5 5)", false,
       "\n[CSTRNPSR2] Minimum range value must be less than\nor equal to the maximum range value\n"},
      {"(cardinality 3 1)", true,
       "\n[CSTRNPSR2] Minimum cardinality value must be less than\n"
       "or equal to the maximum cardinality value\n"},
      {"(cardinality 1.5 2)", true, Syntax("cardinality attribute")},
      {"(cardinality -1 2)", true, Syntax("cardinality attribute")},
      {"(cardinality 0 -2)", true, Syntax("cardinality attribute")},
      {"(cardinality 1 2)", false,
       "\n[CSTRNPSR5] The cardinality attribute can only be used with multifield slots.\n"},
      {"(range abc 2)", false, Syntax("range attribute")},
      {"(range 1 ?x)", false, Syntax("range attribute")},
      {"(range 1 2 3)", false, Syntax("range attribute")},
      {"(cardinality 1 2 3)", true, Syntax("range attribute")},
      {"(type SYMBOL) (type STRING)", false,
       "\n[PRNTUTIL5] The type attribute has already been parsed.\n"},
      {"(allowed-instance-names [a]) (allowed-instance-names [b])", false,
       "\n[PRNTUTIL5] The allowed-instance-names attribute has already been parsed.\n"},
      {"(allowed-integers 1 2.5)", false, WrongValue("allowed-integers")},
      {"(allowed-symbols \"s\")", false, WrongValue("allowed-symbols")},
      {"(allowed-instance-names a)", false, WrongValue("allowed-instance-names")},
      {"(allowed-symbols a ?VARIABLE)", false, Syntax("allowed-symbols attribute")},
      {"(allowed-floats ?VARIABLE 1.5)", false, Syntax("allowed-floats attribute")},
      {"(allowed-strings)", false, Syntax("allowed-strings attribute")},
      {"(allowed-values ?x)", false, Syntax("allowed-values attribute")},
      {"(allowed-values (a))", false, Syntax("allowed-values attribute")},
      {"(allowed-symbols a) (allowed-values b)", false, CannotCombine("allowed-values", "allowed-symbols")},
      {"(allowed-floats 1.0) (allowed-instance-names [i]) (allowed-values b)", false,
       CannotCombine("allowed-values", "allowed-floats")},
      {"(range 1 2) (allowed-values 1)", false, CannotCombine("allowed-values", "range")},
      {"(range 1 2) (allowed-integers 1)", false, CannotCombine("allowed-integers", "range")},
      {"(allowed-numbers 1) (range 1 2)", false, CannotCombine("range", "allowed-numbers")},
      {"(allowed-floats 1.0) (allowed-values 2) (range 1 2)", false,
       CannotCombine("allowed-values", "allowed-floats")},
      {"(allowed-values 1) (range 1 2)", false, CannotCombine("range", "allowed-values")},
      {"(allowed-values a) (allowed-symbols a)", false, CannotCombine("allowed-symbols", "allowed-values")},
      {"(allowed-integers 1) (allowed-numbers 1)", false,
       CannotCombine("allowed-numbers", "allowed-integers")},
      {"(allowed-integers 1) (allowed-floats 1.0) (allowed-numbers 1)", false,
       CannotCombine("allowed-numbers", "allowed-floats")},
      {"(allowed-numbers 1) (allowed-integers 2)", false,
       CannotCombine("allowed-integers", "allowed-number")},
      {"(allowed-numbers 1) (allowed-floats 2.0)", false,
       CannotCombine("allowed-floats", "allowed-number")},
      {"(allowed-strings \"s\") (allowed-lexemes b)", false,
       CannotCombine("allowed-lexemes", "allowed-strings")},
      {"(allowed-strings \"s\") (allowed-symbols a) (allowed-lexemes b)", false,
       CannotCombine("allowed-lexemes", "allowed-symbols")},
      {"(allowed-lexemes a) (allowed-strings \"b\")", false,
       CannotCombine("allowed-strings", "allowed-lexemes")},
      // The finished record is checked for contradictions.
      {"(type SYMBOL) (allowed-strings \"x\")", false, Conflict("type", "allowed-strings")},
      {"(allowed-symbols x) (type STRING)", false, Conflict("type", "allowed-symbols")},
      {"(type FLOAT) (allowed-integers 1)", false, Conflict("type", "allowed-integers/numbers")},
      {"(type INTEGER) (allowed-numbers 1.5)", false, Conflict("type", "allowed-floats/numbers")},
      {"(type SYMBOL) (allowed-instance-names [i])", false,
       Conflict("type", "allowed-instance-names")},
      {"(type STRING) (allowed-values \"a\" b)", false, Conflict("type", "allowed-values")},
      {"(type INTEGER) (range 1.0 5.0)", false, Conflict("type", "range")},
      {"(type FLOAT) (range 1.0 5)", false, Conflict("type", "range")},
      {"(type SYMBOL) (range 1.0 ?VARIABLE)", false, Conflict("type", "range")},
      // FUZZY-VALUE stands alone, in single-field slots, naming a deftemplate.
      {"(type FUZZY-VALUE temp)", true, Syntax("type FUZZY-VALUE (not allowed in multifield)")},
      {"(range 1 2) (type FUZZY-VALUE temp)", false,
       Syntax("The 'type FUZZY-VALUE' attribute cannot be used \nwith any other attribute")},
      {"(allowed-values a) (type FUZZY-VALUE temp)", false,
       Syntax("The 'type FUZZY-VALUE' attribute cannot be used \nwith any other attribute")},
      {"(type SYMBOL FUZZY-VALUE temp)", false,
       Syntax("'type FUZZY-VALUE' \n(attribute cannot be used with any other attribute")},
      {"(type FUZZY-VALUE)", false, Syntax("type attribute \n(expecting fuzzy deftemplate name)")},
      {"(type FUZZY-VALUE 12)", false, Syntax("type attribute \n(expecting fuzzy deftemplate name)")},
      {"(type FUZZY-VALUE no-such-template)", false,
       Syntax("type attribute \n(expecting fuzzy deftemplate name)")},
      {"(type FUZZY-VALUE MAIN::no-such-template)", false,
       Syntax("type attribute \n(expecting fuzzy deftemplate name)")},
  };
  for (const Case &k : cases) {
    ParseResult r = ParseAttributes(k.text, k.multifield);
    EXPECT_FALSE(r.ok) << k.text;
    EXPECT_EQ(r.errors, k.errors) << k.text;
    RemoveConstraint(r.record);
  }
}

TEST(ParseStandardConstraint, InputEndingInsideAnAttribute)
{
  struct Case {
    const char *text;
    bool multifield;
    std::string errors;
  } cases[] = {
      {"(type SYMBOL", false, Syntax("type attribute")},
      {"(range 1", false, Syntax("range attribute")},
      {"(range 1 2", false, Syntax("range attribute")},
      {"(cardinality 1", true, Syntax("cardinality attribute")},
      {"(allowed-symbols a", false, Syntax("allowed-symbols attribute")},
      {"(allowed-values", false, Syntax("allowed-values attribute")},
  };
  for (const Case &k : cases) {
    ParseResult r = ParseAttributes(k.text, k.multifield);
    EXPECT_FALSE(r.ok) << k.text;
    EXPECT_EQ(r.errors, k.errors) << k.text;
    RemoveConstraint(r.record);
  }
  // A default that breaks off must set the error, print a message and return no chain, whether it
  // stops after a value, after ?NONE or after a complete call. Nothing is released here, because
  // the chain is expected to be NULL.
  for (const char *text : {"(default 1", "(default ?NONE", "(default-dynamic (cstrn-seven)"}) {
    DefaultResult r = ParseDefaultText(text, true);
    EXPECT_TRUE(r.error) << text;
    EXPECT_EQ(r.chain, nullptr) << text;
    EXPECT_NE(r.errors, "") << text;
  }
}

TEST(ParseStandardConstraint, FuzzyValueExcludesRangesAndValues)
{
  // A record that already admits fuzzy values (as after type FUZZY-VALUE).
  struct Case {
    const char *text;
    std::string errors;
  } cases[] = {
      {"(range 1 2)", CannotCombine("range/cardinality", "type FUZZY-VALUE")},
      {"(cardinality 1 2)", CannotCombine("range/cardinality", "type FUZZY-VALUE")},
      {"(allowed-symbols a)", CannotCombine("allowed-symbols", "type FUZZY-VALUE")},
  };
  for (const Case &k : cases) {
    CONSTRAINT_RECORD *c = FuzzyOf(&TemplateA);
    CONSTRAINT_PARSE_RECORD seen;
    InitializeConstraintParseRecord(&seen);
    // The record and the seen flag together mimic the state after a type FUZZY-VALUE attribute, so
    // the range and list parsers meet it without a deftemplate being needed.
    seen.type = TRUE;
    Captured.clear();
    OpenStringSource("cstrn-src", k.text, 0);
    struct token tok;
    // Two reads are needed because ParseStandardConstraint expects the opening parenthesis and the
    // keyword to be consumed already; the second token is the keyword passed to it. The slot
    // counts as multifield so that cardinality is refused for the fuzzy type and not for being
    // used in a single field slot.
    GetToken("cstrn-src", &tok);
    GetToken("cstrn-src", &tok);
    EXPECT_FALSE(ParseStandardConstraint("cstrn-src", ValueToString(tok.value), c, &seen, TRUE));
    CloseStringSource("cstrn-src");
    EXPECT_EQ(Captured, k.errors) << k.text;
    RemoveConstraint(c);
  }
  // Without a separate fuzzy-value permission the restriction is a conflict.
  CONSTRAINT_RECORD *c = FuzzyOf(&TemplateA);
  // Leaves a fuzzy restriction on a record that admits symbols but no fuzzy values. The
  // restriction could then never apply, and the final check must report that.
  c->fuzzyValuesAllowed = FALSE;
  c->symbolsAllowed = TRUE;
  Captured.clear();
  EXPECT_FALSE(CheckConstraintParseConflicts(c));
  EXPECT_EQ(Captured, Conflict("FUZZY VALUE type", "FUZZY VALUE Restriction"));
  RemoveConstraint(c);
}

// A stand-in deftemplate kind with one construct, "temp" in MAIN, so that
// FUZZY-VALUE can name a deftemplate.
struct constructHeader FakeTemplate;
struct defmoduleItemHeader FakeTemplateItem;

// Answers to the plain name and to the name with its module, as both forms appear in the cases.
// Other names give NULL.
void *FindFakeTemplate(const char *name)
{
  if (strcmp(name, "temp") == 0 || strcmp(name, "MAIN::temp") == 0) return &FakeTemplate;
  return NULL;
}

TEST(ParseStandardConstraint, FuzzyValueNamesADeftemplate)
{
  // With the deftemplate kind built in, "temp" is a real deftemplate.
  void *temp = &FakeTemplate;
  // The engine may have been built with or without the deftemplate kind. With it, "temp" is looked
  // up and loaded if it isn't there yet. Without it, a small kind is registered by hand. Either
  // way temp ends up as the pointer that the parsed record must hold.
  if (FindConstruct("deftemplate") != NULL) {
    temp = (*FindConstruct("deftemplate")->findFunction)("temp");
    if (temp == NULL) {
      OpenStringSource("temp-source", "(deftemplate temp)", 0);
      LoadConstructsFromLogicalName("temp-source");
      CloseStringSource("temp-source");
      temp = (*FindConstruct("deftemplate")->findFunction)("temp");
    }
    ASSERT_NE(temp, nullptr);
  } else {
    // The construct reaches its module through whichModule and then theModule. The echo depends on
    // this chain, because it writes the name with its module as MAIN::temp even when the source
    // says just temp.
    FakeTemplateItem.theModule = GetCurrentModule();
    FakeTemplate.name = (struct symbolHashNode *) AddSymbol("temp");
    // The header is a global and outlives this test, so it counts as a user of the symbol.
    // Otherwise a cleanup, such as the one in MemoryInUse, could discard the symbol while the
    // header still points to it.
    IncrementSymbolCount(FakeTemplate.name);
    FakeTemplate.whichModule = &FakeTemplateItem;
    RegisterModuleItem("deftemplate", NULL, NULL, NULL, NULL, FindFakeTemplate);
    AddConstruct("deftemplate", "deftemplates", NULL, FindFakeTemplate, NULL, NULL, NULL, NULL,
                 NULL, NULL, NULL, NULL);
  }
  struct Case {
    const char *text;
    bool ok;
    std::string errors;
    const char *echo;
  } cases[] = {
      {"(type FUZZY-VALUE temp)", true, "", "(type FUZZY-VALUE MAIN::temp)"},
      {"(type FUZZY-VALUE MAIN::temp)", true, "", "(type FUZZY-VALUE MAIN::temp)"},
      {"(type FUZZY-VALUE temp other)", false,
       Syntax("type attribute \n(expecting ')' after fuzzy deftemplate name)"), NULL},
      {"(type FUZZY-VALUE temp) (range 1 2)", false,
       CannotCombine("range/cardinality", "type FUZZY-VALUE"), NULL},
      {"(type FUZZY-VALUE temp) (allowed-values a)", false,
       CannotCombine("allowed-values", "type FUZZY-VALUE"), NULL},
  };
  for (const Case &k : cases) {
    ParseResult r = ParseAttributes(k.text, false);
    EXPECT_EQ(r.ok, k.ok) << k.text;
    EXPECT_EQ(r.errors, k.errors) << k.text;
    if (k.echo != NULL) {
      EXPECT_EQ(r.echo, k.echo) << k.text;
    }
    if (k.ok) {
      EXPECT_EQ(Describe(r.record), "T[fuzzy] R[fuzzy] V[<template>] -oo..+oo 0..+oo sf");
      // The description shows the same text for whatever template was found, so the pointer itself
      // is compared.
      EXPECT_EQ(r.record->restrictionList->value, temp);
    }
    RemoveConstraint(r.record);
  }
}

// Keywords must match exactly, in case and in full: "Type", "allowed-" and "allowed-number" are
// refused. Overlaying adds the flags set in the second record to the first and clears none, so the
// range flag of a survives although b doesn't have it.
TEST(ParseStandardConstraint, KeywordsAndSeenRecords)
{
  for (const char *word : {"type", "range", "cardinality", "allowed-symbols", "allowed-strings",
                           "allowed-lexemes", "allowed-integers", "allowed-floats",
                           "allowed-numbers", "allowed-instance-names", "allowed-values"})
    EXPECT_TRUE(StandardConstraint(word)) << word;
  for (const char *word : {"default", "allowed-", "Type", "allowed-number", ""})
    EXPECT_FALSE(StandardConstraint(word)) << word;

  CONSTRAINT_PARSE_RECORD a, b;
  InitializeConstraintParseRecord(&a);
  InitializeConstraintParseRecord(&b);
  a.range = TRUE;
  b.type = TRUE;
  b.allowedLexemes = TRUE;
  b.cardinality = TRUE;
  OverlayConstraintParseRecord(&a, &b);
  EXPECT_TRUE(a.range && a.type && a.allowedLexemes && a.cardinality);
  EXPECT_FALSE(a.allowedValues || a.allowedSymbols || a.allowedNumbers);
}

// What the slot states itself wins, and the rest comes from the inherited record. The slot's
// (allowed-integers 7) replaces the inherited integer 1, while the inherited symbol a and string
// "s" are put in front, giving "V["s" a 7]". A slot with allowed-values takes over no inherited
// list, since that attribute already speaks for all types.
TEST(OverlayConstraint, InheritsWhatTheSlotDoesNotGive)
{
  struct Case {
    const char *slot;
    const char *inherited;
    const char *expected;
  } cases[] = {
      {"", "(type SYMBOL INTEGER) (allowed-symbols a b) (range 1 2)",
       "T[sym,int] R[sym] V[a b] 1..2 0..+oo sf"},
      {"(type INTEGER)", "(type SYMBOL INTEGER) (range 1 2)", "T[int] 1..2 0..+oo sf"},
      {"(range 3 4)", "(type INTEGER) (range 1 2)", "T[int] 3..4 0..+oo sf"},
      {"(allowed-values x)", "(allowed-symbols a)", "T[any] R[any] V[x] -oo..+oo 0..+oo sf"},
      {"(allowed-integers 7)", "(allowed-symbols a) (allowed-strings \"s\") (allowed-integers 1)",
       "T[any] R[sym,str,int] V[\"s\" a 7] -oo..+oo 0..+oo sf"},
      {"(allowed-symbols q)", "(allowed-numbers 1 2.5)",
       "T[any] R[sym,flt,int] V[2.5 1 q] -oo..+oo 0..+oo sf"},
  };
  for (const Case &k : cases) {
    CONSTRAINT_RECORD *src = Rec(k.inherited);
    CONSTRAINT_PARSE_RECORD seen;
    InitializeConstraintParseRecord(&seen);
    CONSTRAINT_RECORD *dst = GetConstraintRecord();
    OpenStringSource("cstrn-src", k.slot, 0);
    struct token tok;
    // The same loop as in ParseAttributes, repeated here because OverlayConstraint needs the seen
    // record, which that helper keeps to itself. The final conflict check is left out.
    for (GetToken("cstrn-src", &tok); tok.type == LEFT_PAREN; GetToken("cstrn-src", &tok)) {
      GetToken("cstrn-src", &tok);
      ASSERT_TRUE(ParseStandardConstraint("cstrn-src", ValueToString(tok.value), dst, &seen, TRUE));
    }
    CloseStringSource("cstrn-src");
    OverlayConstraint(&seen, dst, src);
    EXPECT_EQ(Describe(dst), k.expected) << k.slot << " over " << k.inherited;
    RemoveConstraint(src);
    RemoveConstraint(dst);
  }

  // Field counts come from the inherited slot unless the slot gives them.
  CONSTRAINT_RECORD *src = Rec("(cardinality 2 4)", true);
  CONSTRAINT_RECORD *dst = GetConstraintRecord();
  CONSTRAINT_PARSE_RECORD seen;
  InitializeConstraintParseRecord(&seen);
  OverlayConstraint(&seen, dst, src);
  EXPECT_EQ(PairsText(dst->minFields, dst->maxFields), "2..4");
  // The flag alone decides: with it set, the slot's own count of 1..1 stays, although the
  // inherited record still says 2..4.
  seen.cardinality = TRUE;
  WithCounts(dst, {{"1", "1"}});
  OverlayConstraint(&seen, dst, src);
  EXPECT_EQ(PairsText(dst->minFields, dst->maxFields), "1..1");
  RemoveConstraint(src);
  RemoveConstraint(dst);
}

// ---------------------------------------------------------------------------
// Slot defaults

std::string ValueText(DATA_OBJECT &d)
{
  if (d.type != MULTIFIELD) return AtomText(d.type, d.value);
  std::string text = "(";
  // end is inclusive, so an empty multifield with begin 0 and end -1 skips the loop and reads
  // "()".
  for (long i = d.begin; i <= d.end; i++) {
    if (i > d.begin) text += " ";
    text += AtomText(GetMFType(d.value, i), GetMFValue(d.value, i));
  }
  return text + ")";
}

TEST(DeriveDefaultFromConstraints, Table)
{
  // The cardinality attribute refuses a negative count, so the record is made with WithCounts. Its
  // derived default is simply empty. It is left out of the round-trip check below.
  CONSTRAINT_RECORD *negativeCount = WithCounts(Rec("(type SYMBOL)", true), {{"-3", "+oo"}});
  struct Case {
    CONSTRAINT_RECORD *c;
    bool multifield;
    const char *expected;
  } cases[] = {
      {NULL, false, "nil"},
      {NULL, true, "()"},
      {Rec(""), false, "nil"},
      {Rec("(type SYMBOL) (allowed-symbols b a)"), false, "b"},
      {Rec("(allowed-values 3 b)"), false, "b"},
      // nil is no allowed value here: the first listed one is taken.
      {Rec("(allowed-values 3 \"s\")"), false, "3"},
      {Rec("(allowed-values 2.5 4)", true), true, "()"},
      {Rec("(allowed-values [i] 4) (cardinality 1 2)", true), true, "([i])"},
      {Rec("(type SYMBOL STRING) (allowed-values \"a\" \"b\")"), false, "\"a\""},
      {Rec("(type SYMBOL INTEGER) (allowed-values 3)"), false, "3"},
      {Rec("(type SYMBOL FLOAT) (allowed-values 2.5 x)"), false, "x"},
      {Rec("(type STRING FLOAT) (allowed-values 2.5)"), false, "2.5"},
      {Rec("(type STRING INSTANCE-NAME) (allowed-values [j])"), false, "[j]"},
      {Rec("(type STRING SYMBOL)"), false, "nil"},
      {Rec("(type STRING)"), false, "\"\""},
      {Rec("(type STRING) (allowed-strings \"x\" \"y\")"), false, "\"x\""},
      {Rec("(type INTEGER)"), false, "0"},
      {Rec("(type INTEGER) (range 5 10)"), false, "5"},
      {Rec("(type INTEGER) (range ?VARIABLE -4)"), false, "-4"},
      {Rec("(type INTEGER) (allowed-integers 4 7)"), false, "4"},
      {Rec("(type NUMBER) (range ?VARIABLE 7.9)"), false, "7"},
      // A whole number taken from a float bound lies inside the range.
      {Rec("(type NUMBER) (range 2.5 ?VARIABLE)"), false, "3"},
      {Rec("(type NUMBER) (range ?VARIABLE -2.5)"), false, "-3"},
      {Rec("(type NUMBER) (range -2.5 -1)"), false, "-2"},
      {Rec("(type NUMBER) (range 0.5 0.75)"), false, "0.5"},
      {Rec("(type NUMBER) (range 1e20 ?VARIABLE)"), false, "1e+20"},
      {Rec("(type FLOAT)"), false, "0.0"},
      {WithRanges(Rec("(type FLOAT)"), {{"3", "9"}}), false, "3.0"},
      {WithRanges(Rec("(type FLOAT)"), {{"-oo", "-4"}}), false, "-4.0"},
      {Rec("(type FLOAT) (range ?VARIABLE 9.5)"), false, "9.5"},
      {Rec("(type FLOAT) (allowed-floats 2.5)"), false, "2.5"},
      {Rec("(type INSTANCE-NAME)"), false, "[nil]"},
      {Rec("(type INSTANCE-NAME) (allowed-instance-names [i])"), false, "[i]"},
      {Rec("(type EXTERNAL-ADDRESS)"), false, "<type 5>"},
      {Rec("(type STRING) (cardinality 2 ?VARIABLE)", true), true, "(\"\" \"\")"},
      {Rec("(type INTEGER) (range 3 4) (cardinality 3 5)", true), true, "(3 3 3)"},
      {Rec("(type SYMBOL)", true), true, "()"},
      {negativeCount, true, "()"},
  };
  // The lower bound is the first choice, then the upper. A whole number is sought inside the
  // range: 2.5 and up gives 3, up to 7.9 gives 7, up to -2.5 gives -3. Between 0.5 and 0.75 there
  // is none, so 0.5 itself is taken. A multifield default repeats the value up to the minimum
  // count: 3..4 with cardinality 3 to 5 gives (3 3 3).
  for (const Case &k : cases) {
    DATA_OBJECT d;
    DeriveDefaultFromConstraints(k.c, &d, k.multifield ? TRUE : FALSE);
    EXPECT_EQ(ValueText(d), k.expected) << Describe(k.c);
    if (k.multifield) {
      EXPECT_EQ(d.type, MULTIFIELD);
      EXPECT_EQ(d.begin, 0);
      // end is -1 for an empty multifield, the lowest value that agrees with begin 0. A negative
      // count carried straight into end would fall below it.
      EXPECT_GE(d.end, -1);
    }
    // A derived default satisfies the record it came from.
    if (k.c != NULL && k.c != negativeCount && d.type != EXTERNAL_ADDRESS) {
      EXPECT_EQ(ConstraintCheckDataObject(&d, k.c), NO_VIOLATION) << Describe(k.c);
    }
    RemoveConstraint(k.c);
  }

  CONSTRAINT_RECORD *addresses = Rec("(type INSTANCE-ADDRESS)");
  DATA_OBJECT d;
  DeriveDefaultFromConstraints(addresses, &d, FALSE);
  EXPECT_EQ(d.type, INSTANCE_ADDRESS);
  RemoveConstraint(addresses);
  CONSTRAINT_RECORD *facts = Rec("(type FACT-ADDRESS)");
  DeriveDefaultFromConstraints(facts, &d, FALSE);
  EXPECT_EQ(d.type, FACT_ADDRESS);
  RemoveConstraint(facts);
}

// Parses one default attribute and gathers all that ParseDefault reports: the chain, the three
// flags, the error text and the echo. The pretty-print buffer and the error flags are set back
// before returning, so that one case can't affect the next. The chain passes to the caller.
DefaultResult ParseDefaultText(const char *text, bool multifield, bool evaluate)
{
  DefaultResult r{NULL, FALSE, FALSE, FALSE, "", ""};
  Captured.clear();
  OpenStringSource("cstrn-default", text, 0);
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  struct token tok;
  GetToken("cstrn-default", &tok);
  // The second token is the keyword. ParseDefault is called after it has been read and is told
  // through dynamic which of the two attributes it was.
  GetToken("cstrn-default", &tok);
  int dynamic = strcmp(ValueToString(tok.value), "default-dynamic") == 0;
  // 99 is neither TRUE nor FALSE, so if ParseDefault left one of these flags unset, the comparison
  // would show it.
  r.none = r.derive = 99;
  r.chain = ParseDefault("cstrn-default", multifield ? TRUE : FALSE, dynamic,
                         evaluate ? TRUE : FALSE, &r.none, &r.derive, &r.error);
  const char *pp = GetPPBuffer();
  r.echo = pp ? pp : "";
  SetPPBufferStatus(FALSE);
  FlushPPBuffer();
  CloseStringSource("cstrn-default");
  r.errors = Captured;
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
  return r;
}

TEST(ParseDefault, Table)
{
  const std::string single =
      "\n[DEFAULT1] The default value for a single field slot must be a single field value\n";
  struct Case {
    const char *text;
    bool multifield;
    bool error;
    const char *chain;  // the returned expressions, or NULL for none
    // ?NONE and ?DERIVE return no expressions, so these flags are what sets them apart from an
    // empty default: "(default)" on a multifield slot has no chain, no error and both flags FALSE.
    // none can be TRUE together with an error, as in "(default ?NONE 3)".
    int none, derive;
    std::string errors;
    const char *echo;
  } cases[] = {
      {"(default ?NONE)", false, false, NULL, TRUE, FALSE, "", "(default ?NONE)"},
      {"(default ?DERIVE)", true, false, NULL, FALSE, TRUE, "", "(default ?DERIVE)"},
      {"(default ?NONE 3)", false, true, NULL, TRUE, FALSE, Syntax("default attribute"),
       "(default ?NONE 3"},
      {"(default-dynamic ?DERIVE)", false, true, NULL, FALSE, FALSE,
       Syntax("default-dynamic attribute"), NULL},
      {"(default 1 ?NONE)", true, true, NULL, FALSE, FALSE, Syntax("default attribute"), NULL},
      {"(default $?NONE)", true, true, NULL, FALSE, FALSE, Syntax("default attribute"), NULL},
      {"(default ?x)", false, true, NULL, FALSE, FALSE, Syntax("default attribute"), NULL},
      {"(default (cstrn-number ?x))", false, true, NULL, FALSE, FALSE,
       Syntax("default attribute"), NULL},
      {"(default-dynamic (cstrn-number ?x))", false, true, NULL, FALSE, FALSE,
       Syntax("default-dynamic attribute"), NULL},
      {"(default 1 2)", false, true, NULL, FALSE, FALSE, single, NULL},
      {"(default 1 2)", true, false, "1 2", FALSE, FALSE, "", "(default 1 2)"},
      {"(default)", false, true, NULL, FALSE, FALSE, single, NULL},
      {"(default)", true, false, NULL, FALSE, FALSE, "", "(default)"},
      {"(default (cstrn-ret-m))", false, true, NULL, FALSE, FALSE, single, NULL},
      {"(default abc)", false, false, "abc", FALSE, FALSE, "", "(default abc)"},
      {"(default (cstrn-seven))", false, false, "7", FALSE, FALSE, "", "(default (cstrn-seven))"},
      {"(default-dynamic (cstrn-seven))", false, false, "(cstrn-seven)", FALSE, FALSE, "", NULL},
      {"(default (cstrn-two-fields) 3)", true, false, "x x 3", FALSE, FALSE, "", NULL},
      {"(default (cstrn-two-fields))", false, true, NULL, FALSE, FALSE, single, NULL},
  };
  // A static default is evaluated while it is parsed, so (cstrn-seven) comes back as 7; a dynamic
  // one keeps the call for later. For a single field slot the number of values matters after
  // evaluation too: (cstrn-two-fields) is one expression but yields two values and is refused, as
  // is a call returning 'm'.
  for (const Case &k : cases) {
    DefaultResult r = ParseDefaultText(k.text, k.multifield);
    EXPECT_EQ(r.error, k.error ? TRUE : FALSE) << k.text;
    // An absent chain is spelled "none" on both sides, since ListText gives an empty text for NULL
    // and a failure message would otherwise show nothing.
    EXPECT_EQ(k.chain == NULL ? std::string("none") : std::string(k.chain),
              r.chain == NULL ? std::string("none") : ListText(r.chain))
        << k.text;
    EXPECT_EQ(r.none, k.none) << k.text;
    EXPECT_EQ(r.derive, k.derive) << k.text;
    EXPECT_EQ(r.errors, k.errors) << k.text;
    if (k.echo != NULL) {
      EXPECT_EQ(r.echo, k.echo) << k.text;
    }
    ReturnExpression(r.chain);
  }

  // Without evaluation a static default keeps its expressions.
  DefaultResult r = ParseDefaultText("(default (cstrn-seven))", false, false);
  // With evaluate off, even the static attribute returns the call unevaluated, which is the one
  // visible difference from the same text in the table.
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.chain == NULL ? "none" : ListText(r.chain), "(cstrn-seven)");
  ReturnExpression(r.chain);
}

}  // namespace
