/*
 * fuzzypsr.cpp: fuzzy values as they are written. A fuzzy deftemplate
 * gives its universe, optional units and a parenthesised list of primary
 * terms, each a standard shape (S a c), (Z a c), (PI w b), a list of
 * points or a linguistic expression over the terms before it. Facts,
 * patterns and create-fuzzy-value write a value as a linguistic expression
 * (modifiers, AND, OR and [ ] over the terms), a standard set or a set of
 * points; sets whose parameters are all constants are built at once,
 * others become run-time set descriptions. This unit also installs a
 * linguistic variable with its deftemplate and removes it again.
 */
#include "fuzzypsr.h"

#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "constrnt.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "fuzzylv.h"
#include "fuzzymod.h"
#include "fuzzyutl.h"
#include "fuzzyval.h"
#include "memory.h"
#include "pprint.h"
#include "prntutil.h"
#include "scanner.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

/* Room of a point list when it starts. */
constexpr int kTermRoom = 10;

bool IsNumber(const struct token &t) { return (t.type == INTEGER) || (t.type == FLOAT); }

// Call this only after IsNumber has accepted the token: every type other than INTEGER is read as a
// float.
double NumberOf(const struct token &t)
{
  return (t.type == INTEGER) ? (double) ValueToLong(t.value) : ValueToDouble(t.value);
}

// The comparison is exact and takes SYMBOL tokens alone, so a quoted "S" does not match and "s"
// differs from "S". That is why callers of IsOneOf list each spelling they accept.
bool IsSymbol(const struct token &t, const char *text)
{
  return (t.type == SYMBOL) && (strcmp(ValueToString(t.value), text) == 0);
}

bool IsOneOf(const struct token &t, std::initializer_list<const char *> texts)
{
  for (const char *text : texts) {
    if (IsSymbol(t, text)) return true;
  }
  return false;
}

/* Reads the next token and puts a blank before it in the pretty-print
   text, except before a closing parenthesis. */
void ReadSpaced(const char *readSource, struct token *t)
{
  // GetToken has already put the token in the pretty-print text. The backup takes it out so that
  // the blank can go in first, which leaves two entries, the blank and the token.
  // ParseFuzzyTemplate relies on that number when it backs up twice.
  GetToken(readSource, t);
  if ((t->type == RIGHT_PAREN) || (t->type == STOP_TOKEN)) return;
  PPBackup();
  SavePPBuffer(" ");
  // The print form of an instance name comes without its brackets, so they are put back here;
  // otherwise "[cold]" would be printed as "cold".
  if (t->type == INSTANCE_NAME) {
    std::string bracketed = std::string("[") + t->printForm + "]";
    SavePPBuffer(bracketed.c_str());
  } else {
    SavePPBuffer(t->printForm);
  }
}

// Reports and flags the error but frees nothing and does not leave the caller; each caller
// releases what it owns and returns NULL or false itself.
void Fail(int *error, const char *location)
{
  SyntaxErrorMessage(location);
  *error = TRUE;
}

/* The tokens of a linguistic expression. Brackets need not stand apart
   from the words they enclose: "[cold" reads as "[" then "cold", "hot]"
   as "hot" then "]", and a bracketed word "[cold]" as all three. The
   reader also counts how deep the expression is nested. */
class ExpressionReader {
 public:
  // The caller must have read the first token already. It is split at once, so Token() gives a
  // single bracket or a bare word from the start.
  ExpressionReader(const char *readSource, struct token *current) : source_(readSource), token_(current)
  {
    Split();
  }

  struct token &Token() { return *token_; }

  // Moves on to the next piece, taking queued pieces before anything new is read from the source.
  // The caller's token is overwritten in place, so a pointer or type taken from it earlier must be
  // used before this call.
  void Next()
  {
    if (!pending_.empty()) {
      // The text is copied because pop_front destroys the queued string.
      std::string text = pending_.front();
      pending_.pop_front();
      SetSymbol(text);
    } else {
      ReadSpaced(source_, token_);
    }
    Split();
  }

  /* Levels of "[" and of modifiers around the current token. */
  int depth = 0;

 private:
  // Makes the token look as if the scanner had delivered this word. The print form points at the
  // symbol's own text, not at the string passed in, which may be gone soon after.
  void SetSymbol(const std::string &text)
  {
    token_->type = SYMBOL;
    token_->value = AddSymbol(text.c_str());
    token_->printForm = ValueToString(token_->value);
  }

  /* Cuts every leading "[" and every trailing "]" off the current word in
     one pass, so that a word of n brackets costs time and room in n. The
     word keeps a last character even when it is a bracket ("]]" is "]"
     then "]"), and one that is a single character stays whole. */
  void Split()
  {
    // The scanner delivers "[cold]" as one instance name whose value is the text between the
    // brackets. The two pushes go in reverse order, so the queue reads "cold", "]" while "["
    // becomes the current token.
    if (token_->type == INSTANCE_NAME) {
      pending_.push_front("]");
      pending_.push_front(ValueToString(token_->value));
      SetSymbol("[");
      return;
    }
    if (token_->type != SYMBOL) return;
    const char *text = ValueToString(token_->value);
    size_t length = strlen(text);
    if (length < 2) return;
    // Worked through for "[[hot]": opening is 2, end drops from 6 to 5 and closing is 1, giving
    // "[", "[", "hot", "]". The first becomes the current token and the other three are queued.
    size_t opening = 0;
    while ((opening < length) && (text[opening] == '[')) opening++;
    size_t end = length, closing = 0;
    // At least two characters must remain for a "]" to be cut, which is what keeps the last
    // character as a word.
    while ((end - opening >= 2) && (text[end - 1] == ']')) {
      end--;
      closing++;
    }
    if ((opening == 0) && (closing == 0)) return;
    std::deque<std::string> pieces(opening, "[");
    // A word of opening brackets only, such as "[[", leaves nothing between the brackets, and an
    // empty word must not be queued.
    if (end > opening) pieces.emplace_back(text + opening, end - opening);
    pieces.insert(pieces.end(), closing, "]");
    std::string first = pieces.front();
    pieces.pop_front();
    // The pieces go in front of what is already queued, because they were written before it.
    pending_.insert(pending_.begin(), pieces.begin(), pieces.end());
    SetSymbol(first);
  }

  const char *source_;
  struct token *token_;
  std::deque<std::string> pending_;
};

/* Each "[" and each modifier is one level; deeper than this an expression
   is refused before it can exhaust the stack. */
constexpr int kMaxNesting = 1000;

// Finds a term by exact name. The value returned still belongs to the linguistic variable, so a
// caller that wants to change or release it must copy it first. A NULL variable has no terms and
// gives NULL.
struct fuzzy_value *FindTerm(struct fuzzyLv *lv, const char *name)
{
  if (lv == NULL) return NULL;
  for (struct primary_term *term = lv->primary_term_list; term != NULL; term = term->next) {
    struct fuzzy_value *fv = ValueToFuzzyValue(term->fuzzy_value_description);
    if ((fv->name != NULL) && (strcmp(fv->name, name) == 0)) return fv;
  }
  return NULL;
}

// Both operands must still be alive here, since their names are read. An operand without a name
// counts as an empty string.
void NameJoined(struct fuzzy_value *result, const struct fuzzy_value *a, const char *keyword,
                const struct fuzzy_value *b)
{
  std::string name = std::string(a->name != NULL ? a->name : "") + " " + keyword + " " +
                     (b->name != NULL ? b->name : "");
  SetFuzzyValueName(result, name.c_str());
}

struct fuzzy_value *Expression(ExpressionReader &in, struct fuzzyLv *lv, int *error);
struct fuzzy_value *Primary(ExpressionReader &in, struct fuzzyLv *lv, int *error);

/* Parses what a "[" or a modifier encloses, one level deeper. */
struct fuzzy_value *Nested(ExpressionReader &in, struct fuzzyLv *lv, int *error, bool bracketed)
{
  // Primary calls itself, directly or through Expression, by way of this function alone, so this
  // one test bounds the recursion. The depth lives in the reader because the same reader goes down
  // through all levels: with 1000 levels open, the next one is refused.
  if (in.depth >= kMaxNesting) {
    Fail(error, "Fuzzy Expression (linguistic expression nested more than 1000 levels deep)");
    return NULL;
  }
  in.depth++;
  struct fuzzy_value *inner = bracketed ? Expression(in, lv, error) : Primary(in, lv, error);
  in.depth--;
  return inner;
}

// Parses a bracketed expression, a modifier with its operand, or a term, and leaves the reader on
// the token after it. The caller owns the result. NULL means failure, with anything built on the
// way already released.
struct fuzzy_value *Primary(ExpressionReader &in, struct fuzzyLv *lv, int *error)
{
  struct token &t = in.Token();
  if (t.type != SYMBOL) {
    Fail(error, "Fuzzy Expression (expecting modifier, primary term or '[' )");
    return NULL;
  }
  const char *word = ValueToString(t.value);
  if (strcmp(word, "[") == 0) {
    in.Next();
    struct fuzzy_value *inner = Nested(in, lv, error, true);
    if (inner == NULL) return NULL;
    if (!IsSymbol(in.Token(), "]")) {
      rtnFuzzyValue(inner);
      Fail(error, "Fuzzy Expression (expecting ']' )");
      return NULL;
    }
    in.Next();
    // The brackets become part of the name, so that the name still shows the grouping: "not [ cold
    // OR hot ]" differs from "not cold OR hot".
    std::string name = std::string("[ ") + (inner->name != NULL ? inner->name : "") + " ]";
    SetFuzzyValueName(inner, name.c_str());
    return inner;
  }
  // Modifiers are looked up before terms, so a word that is both is read as a modifier. The
  // operand is a Primary, not an Expression: "very cold OR hot" changes cold alone, and "not very
  // cold" applies very first, then not.
  struct fuzzyModifier *modifier = FindModifier(word);
  if (modifier != NULL) {
    in.Next();
    struct fuzzy_value *operand = Nested(in, lv, error, false);
    if (operand == NULL) return NULL;
    if (!ModifyFuzzyValue(modifier, operand)) {
      /* a failing user modifier fails the whole expression */
      rtnFuzzyValue(operand);
      *error = TRUE;
      return NULL;
    }
    return operand;
  }
  struct fuzzy_value *term = FindTerm(lv, word);
  if (term == NULL) {
    Fail(error, "Fuzzy Expression (expecting a Primary Term or Modifier)");
    return NULL;
  }
  in.Next();
  // A copy is needed because modifiers change their operand in place and the callers release what
  // they get; the template's own term must survive both.
  return CopyFuzzyValue(term);
}

// AND is handled one level below OR, so it binds tighter: "a AND b OR c" is (a AND b) OR c. With
// no AND after it, the first operand is passed up unchanged, as is a NULL.
struct fuzzy_value *AndPart(ExpressionReader &in, struct fuzzyLv *lv, int *error)
{
  struct fuzzy_value *left = Primary(in, lv, error);
  if ((left == NULL) || !IsOneOf(in.Token(), {"AND", "and"})) return left;
  in.Next();
  struct fuzzy_value *right = Primary(in, lv, error);
  if (right == NULL) {
    rtnFuzzyValue(left);
    return NULL;
  }
  struct fuzzy_value *result = fintersect(left, right);
  // The result is named before the operands are released, because the name is made from theirs.
  NameJoined(result, left, "AND", right);
  rtnFuzzyValue(left);
  rtnFuzzyValue(right);
  return result;
}

/* OR chains to the right: a OR b OR c is a OR (b OR c), named
   "a OR b OR c". The parts are read in a loop and united from the last
   one back, so a long chain needs no stack, and the name is joined once. */
struct fuzzy_value *Expression(ExpressionReader &in, struct fuzzyLv *lv, int *error)
{
  std::vector<struct fuzzy_value *> parts;
  for (;;) {
    struct fuzzy_value *part = AndPart(in, lv, error);
    if (part == NULL) {
      // The parts read so far are owned here and nowhere else, so a later part that fails must
      // release them.
      for (struct fuzzy_value *done : parts) rtnFuzzyValue(done);
      return NULL;
    }
    parts.push_back(part);
    if (!IsOneOf(in.Token(), {"OR", "or"})) break;
    in.Next();
  }
  if (parts.size() == 1) return parts[0];
  std::string name;
  // The whole name is put together before the unions start, since the loop below releases the
  // parts that hold the names.
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) name += " OR ";
    name += (parts[i]->name != NULL) ? parts[i]->name : "";
  }
  struct fuzzy_value *result = parts.back();
  // With three parts i takes the values 1 and 0: first b is united with c, then a with that
  // result. Each round releases both of its inputs, so exactly one value is left at the end.
  for (size_t i = parts.size() - 1; i-- > 0;) {
    struct fuzzy_value *united = funion(parts[i], result);
    rtnFuzzyValue(parts[i]);
    rtnFuzzyValue(result);
    result = united;
  }
  SetFuzzyValueName(result, name.c_str());
  return result;
}

/* ------------------------------------------------------ fuzzy deftemplate */

void FreeTerms(struct primary_term *term)
{
  // Frees the list nodes alone; the fuzzy values they refer to are not touched. It serves terms
  // that were not installed yet, so there are no counts to give back. Installed terms go through
  // DeinstallFuzzyTemplate.
  while (term != NULL) {
    struct primary_term *next = term->next;
    rtn_struct(primary_term, term);
    term = next;
  }
}

/* A value of the universe, or a bound of a shape: outside by no more than
   the tolerance it is taken back to the universe's end. */
bool InUniverse(double *value, struct fuzzyLv *lv, int *error, const char *tooSmall, const char *tooLarge)
{
  double tolerance = FuzzyRangeTolerance(lv);
  // The tests are written as negations so that a value that is not a number fails them: it
  // compares false with everything and ends up in the error branch instead of slipping through.
  if (!(*value >= lv->from)) {
    if (!(lv->from - *value <= tolerance)) {
      Fail(error, tooSmall);
      return false;
    }
    *value = lv->from;
  }
  if (*value > lv->to) {
    if (*value - lv->to > tolerance) {
      Fail(error, tooLarge);
      return false;
    }
    *value = lv->to;
  }
  return true;
}

/* (x y) pairs; the first x is in t. Ends at the ")" after the last pair,
   which is left in t. */
struct fuzzy_value *TermPoints(const char *readSource, struct token *t, struct fuzzyLv *lv, int *error)
{
  // This value is owned here until the one successful return; every break leads to the release at
  // the end.
  struct fuzzy_value *fv = NewFuzzyValue(NULL, kTermRoom);
  double previous = 0.0;
  bool first = true;
  for (;;) {
    if (!IsNumber(*t)) {
      Fail(error, "Deftemplate (Number expected)");
      break;
    }
    double x = NumberOf(*t);
    if (!InUniverse(&x, lv, error, "Deftemplate (X value out of range (too small))",
                    "Deftemplate (X value out of range (too large))"))
      break;
    // Equal x values are allowed and make a vertical step, as in (10 0) (10 1). An x that falls
    // behind the last one by no more than the tolerance is raised to it, so the stored points do
    // not run backwards.
    if (!first && (x < previous)) {
      if (previous - x > FUZZY_TOLERANCE) {
        Fail(error, "Deftemplate (Singleton x values must be in increasing order)");
        break;
      }
      x = previous;
    }
    ReadSpaced(readSource, t);
    if (!IsNumber(*t)) {
      Fail(error, "Deftemplate (Number expected)");
      break;
    }
    double y = NumberOf(*t);
    // As in InUniverse, the negated comparison also turns away a value that is not a number.
    // Slight overshoot on either side is pulled back to 0 or 1.
    if (!(y >= 0.0)) {
      if (!(y >= -FUZZY_TOLERANCE)) {
        Fail(error, "Deftemplate (Membership value must be >= 0.0)");
        break;
      }
      y = 0.0;
    }
    if (y > 1.0) {
      if (y > 1.0 + FUZZY_TOLERANCE) {
        Fail(error, "Deftemplate (Membership must be <= 1.0)");
        break;
      }
      y = 1.0;
    }
    ReadSpaced(readSource, t);
    if (t->type != RIGHT_PAREN) {
      Fail(error, "Deftemplate ( ')' expected)");
      break;
    }
    StoreTermPoint(fv, x, y);
    previous = x;
    first = false;
    ReadSpaced(readSource, t);
    // The end of the input also leaves the loop here; ParseTerm then rejects it, because it
    // requires a ")".
    if ((t->type == RIGHT_PAREN) || (t->type == STOP_TOKEN)) return fv;
    if (t->type != LEFT_PAREN) {
      Fail(error, "Deftemplate ( '(' expected)");
      break;
    }
    // Steps past the "(" so that the loop starts again with an x in t, just as it did on entry.
    GetToken(readSource, t);
  }
  rtnFuzzyValue(fv);
  return NULL;
}

/* (S a c), (Z a c) or (PI w b); the shape's name is in t. Reads the token
   after the shape's ")". */
struct fuzzy_value *TermShape(const char *readSource, struct token *t, struct fuzzyLv *lv, int *error)
{
  if ((t->type != SYMBOL) && (t->type != STRING)) {
    Fail(error, "Deftemplate (Fuzzy standard function expected)");
    return NULL;
  }
  int kind;
  if (IsOneOf(*t, {"S", "s"})) kind = S_FUNCTION;
  else if (IsOneOf(*t, {"Z", "z"})) kind = Z_FUNCTION;
  else if (IsOneOf(*t, {"PI", "pi"})) kind = PI_FUNCTION;
  else {
    Fail(error, "Deftemplate (Fuzzy standard function name expected)");
    return NULL;
  }
  ReadSpaced(readSource, t);
  if (!IsNumber(*t)) {
    Fail(error, "Deftemplate (Number expected)");
    return NULL;
  }
  double p1 = NumberOf(*t);
  if (kind == PI_FUNCTION) {
    // For PI the first parameter is a width, not a position, so it is checked against zero and not
    // against the universe.
    if (!(p1 >= 0.0)) {
      Fail(error, "Deftemplate (PI function 1st parameter must be >= 0)");
      return NULL;
    }
  } else if (!InUniverse(&p1, lv, error, "Deftemplate (s or z function 1st parameter out of range (too small))",
                         "Deftemplate (s or z function 1st parameter out of range (too large))")) {
    return NULL;
  }
  ReadSpaced(readSource, t);
  if (!IsNumber(*t)) {
    Fail(error, "Deftemplate (Number expected for standard function parameter)");
    return NULL;
  }
  double p2 = NumberOf(*t);
  double tolerance = FuzzyRangeTolerance(lv);
  if (kind == PI_FUNCTION) {
    if (!((p2 >= lv->from) && (p2 <= lv->to))) {
      Fail(error, "Deftemplate (pi function produces x values out of range)");
      return NULL;
    }
    // PI reaches from b - w to b + w and both ends must lie in the universe. In 0 to 100, (PI 20
    // 20) covers 0 to 40, while (PI 30 20) would start at -10. An excess within the tolerance
    // narrows the width; the centre stays. The second cut can only narrow it further, so it does
    // not undo the first.
    if (p2 - p1 < lv->from) {
      if (lv->from - (p2 - p1) > tolerance) {
        Fail(error, "Deftemplate (pi function produces x values too small)");
        return NULL;
      }
      p1 = p2 - lv->from;
    }
    if (p2 + p1 > lv->to) {
      if ((p2 + p1) - lv->to > tolerance) {
        Fail(error, "Deftemplate (pi function produces x values too large)");
        return NULL;
      }
      p1 = lv->to - p2;
    }
  } else {
    // The first parameter is already known to be inside the universe, so once the second is not
    // below it, only the upper end needs a check.
    if (!(p2 >= p1)) {
      Fail(error, "Deftemplate (s or z function 2nd parameter must be >= 1st parameter)");
      return NULL;
    }
    if (p2 > lv->to) {
      if (p2 - lv->to > tolerance) {
        Fail(error, "Deftemplate (S or Z function 2nd parameter out of range (too large))\n");
        return NULL;
      }
      p2 = lv->to;
    }
  }
  GetToken(readSource, t);
  if (t->type != RIGHT_PAREN) {
    Fail(error, "Deftemplate ( ')' expected)");
    return NULL;
  }
  // Goes one token past the shape, so that t holds what should be the term's own ")", the same
  // state in which TermPoints leaves it. The value is built last, so none of the failures above
  // has anything to release.
  GetToken(readSource, t);
  // The PI width goes in the second place and the first is 0; S and Z use the first place and
  // leave the second at 0.
  return (kind == PI_FUNCTION) ? Get_S_Z_or_PI_FuzzyValue(0.0, p1, p2, kind)
                               : Get_S_Z_or_PI_FuzzyValue(p1, 0.0, p2, kind);
}

/* One term: "(" name description ")"; the "(" is in t. */
bool ParseTerm(const char *readSource, struct token *t, struct fuzzyLv *lv, struct primary_term **last,
               int *error)
{
  if (t->type != LEFT_PAREN) {
    Fail(error, "Deftemplate (Expected primary term)");
    return false;
  }
  GetToken(readSource, t);
  if (t->type != SYMBOL) {
    Fail(error, "Deftemplate (Expected primary term name)");
    return false;
  }
  // The name is copied because t is overwritten by the tokens of the description.
  std::string name = ValueToString(t->value);
  if (FindTerm(lv, name.c_str()) != NULL) {
    Fail(error, "Deftemplate (duplicate TERM being defined)");
    return false;
  }
  ReadSpaced(readSource, t);
  struct fuzzy_value *fv = NULL;
  if (t->type == LEFT_PAREN) {
    GetToken(readSource, t);
    // The token after the "(" decides: a number starts a list of points, anything else has to be
    // the name of a shape.
    fv = IsNumber(*t) ? TermPoints(readSource, t, lv, error) : TermShape(readSource, t, lv, error);
  } else if (lv->primary_term_list == NULL) {
    // An expression can refer only to terms defined earlier, so the first term has to be a shape
    // or a list of points.
    Fail(error, "Deftemplate (Expecting linguistic expression and no terms defined");
  } else {
    fv = ParseLinguisticExpr(readSource, t, lv, error);
    if (fv == NULL) Fail(error, "Deftemplate (Fuzzy set description or linguistic expression expected)");
  }
  if (fv == NULL) return false;
  if (t->type != RIGHT_PAREN) {
    rtnFuzzyValue(fv);
    Fail(error, "Deftemplate (expected ')' )");
    return false;
  }
  SetFuzzyValueName(fv, name.c_str());
  struct primary_term *term = get_struct(primary_term);
  term->fuzzy_value_description = AddFuzzyValue(fv);
  term->next = NULL;
  rtnFuzzyValue(fv);
  // Terms are appended, which keeps them in written order, and each is linked at once so that the
  // next term's expression and duplicate check can find it. A NULL tail means the list is still
  // empty.
  if (*last == NULL) lv->primary_term_list = term;
  else (*last)->next = term;
  *last = term;
  return true;
}

/* A set description of a fact or pattern: "(" has been read and the
   token after it is in t. */
struct expr *SetDescription(const char *readSource, struct token *t, int *error, int constantsOnly,
                            struct deftemplate *owner)
{
  int kind = SINGLETON_EXPRESSION;
  if (IsOneOf(*t, {"S", "s"})) kind = S_FUNCTION;
  else if (IsOneOf(*t, {"Z", "z"})) kind = Z_FUNCTION;
  else if (IsOneOf(*t, {"PI", "pi", "Pi"})) kind = PI_FUNCTION;

  // The arguments of the set node are the deftemplate, then either the two shape parameters or the
  // number of pairs followed by the coordinates. The points (0 1) (5 0) give: deftemplate, 2, 0.0,
  // 1.0, 5.0, 0.0.
  struct expr *set = GenConstant(kind, NULL);
  set->argList = GenConstant(DEFTEMPLATE_PTR, owner);
  struct expr *last = set->argList;
  auto append = [&](struct expr *e) {
    last->nextArg = e;
    last = e;
  };
  bool ok = true;
  if (kind != SINGLETON_EXPRESSION) {
    for (int i = 0; ok && (i < 2); i++) {
      ReadSpaced(readSource, t);
      struct expr *parameter = tokenToFloatExpression(readSource, t, error, constantsOnly);
      if (parameter == NULL) ok = false;
      else append(parameter);
    }
    if (ok) {
      GetToken(readSource, t);
      if (t->type != RIGHT_PAREN) {
        Fail(error, "standard set (expecting ')' )");
        ok = false;
      } else {
        GetToken(readSource, t);
      }
    }
  } else {
    // The count stands before the pairs but is known only after them, so a zero holds its place
    // and is replaced below the loop.
    struct expr *countNode = GenConstant(INTEGER, AddLong(0));
    append(countNode);
    long pairs = 0;
    while (ok) {
      struct expr *x = tokenToFloatExpression(readSource, t, error, constantsOnly);
      if (x == NULL) {
        Fail(error, "Singleton specification (Error in parsing Fuzzy Set x coordinate)");
        ok = false;
        break;
      }
      append(x);
      ReadSpaced(readSource, t);
      struct expr *y = tokenToFloatExpression(readSource, t, error, constantsOnly);
      if (y == NULL) {
        Fail(error, "Singleton specification (Error in parsing Fuzzy Set y coordinate)");
        ok = false;
        break;
      }
      append(y);
      GetToken(readSource, t);
      if (t->type != RIGHT_PAREN) {
        Fail(error, "Singleton specification (Expected ')' )");
        ok = false;
        break;
      }
      pairs++;
      ReadSpaced(readSource, t);
      if ((t->type == RIGHT_PAREN) || (t->type == STOP_TOKEN)) break;
      if (t->type != LEFT_PAREN) {
        Fail(error, "Singleton specification (Expected '(' )");
        ok = false;
        break;
      }
      GetToken(readSource, t);
    }
    countNode->value = AddLong((VORLA_INT) pairs);
  }
  // Both forms must end on the ")" that closes the whole value. This also catches input that ran
  // out after a pair.
  if (ok && (t->type != RIGHT_PAREN)) {
    Fail(error, "Fuzzy Expression (expecting ')' to terminate)");
    ok = false;
  }
  if (!ok) {
    *error = TRUE;
    // Releases the node with whatever was appended so far; every parameter is linked in as soon as
    // it is parsed, so none is left over.
    ReturnExpression(set);
    return NULL;
  }

  bool constant = true;
  // Integer parameters were already turned into FLOAT, so any other type means a variable or a
  // call that has to wait for run time. The pair count of a point set is INTEGER by design and is
  // passed over.
  for (struct expr *e = set->argList->nextArg; e != NULL; e = e->nextArg) {
    if ((e->type != FLOAT) && !((kind == SINGLETON_EXPRESSION) && (e == set->argList->nextArg))) constant = false;
  }
  if (!constant) return set;
  // The description has served its purpose once the value is built, so it is returned whether or
  // not that succeeded.
  struct fuzzy_value *fv = getConstantFuzzyValue(set, error);
  ReturnExpression(set);
  if (fv == NULL) {
    *error = TRUE;
    return NULL;
  }
  struct expr *value = GenConstant(FUZZY_VALUE, AddFuzzyValue(fv));
  rtnFuzzyValue(fv);
  return value;
}

}  // namespace

extern "C" {

// The first word must already be in the token. On success the token is left on the closing ")",
// which can only come straight from the source once the reader's queue is empty, so no split piece
// is lost when the reader goes away. The caller owns the value.
struct fuzzy_value *ParseLinguisticExpr(const char *readSource, struct token *token, struct fuzzyLv *lv,
                                        int *error)
{
  ExpressionReader in(readSource, token);
  struct fuzzy_value *fv = Expression(in, lv, error);
  if (fv == NULL) {
    *error = TRUE;
    return NULL;
  }
  if (in.Token().type != RIGHT_PAREN) {
    rtnFuzzyValue(fv);
    Fail(error, "Fuzzy Expression (expecting ')' to terminate)");
    return NULL;
  }
  return fv;
}

struct fuzzy_value *GetFuzzyLHSPattern(const char *readSource, struct token *token, struct fuzzyLv *lv,
                                       int *error)
{
  return ParseLinguisticExpr(readSource, token, lv, error);
}

// On entry the token holds the lower end of the universe, which the caller must have checked to be
// a number. Each failure breaks out of the single-pass loop to one cleanup at the end, so that the
// variable and its terms are freed in one place.
struct fuzzyLv *ParseFuzzyTemplate(const char *readSource, struct token *inputToken, int *error)
{
  struct token *t = inputToken;
  struct fuzzyLv *lv = get_struct(fuzzyLv);
  lv->from = NumberOf(*t);
  lv->units = NULL;
  lv->primary_term_list = NULL;
  struct primary_term *last = NULL;
  bool ok = false;
  do {
    ReadSpaced(readSource, t);
    if (!IsNumber(*t)) {
      Fail(error, "Deftemplate: Number Expected ('to' part of Universe)");
      break;
    }
    lv->to = NumberOf(*t);
    if (!FuzzyUniverseUsable(lv->from, lv->to)) {
      Fail(error, "Deftemplate: Invalid interval for Universe of Discourse");
      break;
    }
    ReadSpaced(readSource, t);
    if ((t->type == SYMBOL) || (t->type == STRING)) {
      // The symbol's count is not raised yet; InstallFuzzyTemplate does that, which is why the
      // cleanup below leaves the units alone.
      lv->units = static_cast<SYMBOL_HN *>(t->value);
      ReadSpaced(readSource, t);
    }
    if (t->type != LEFT_PAREN) {
      Fail(error, "Deftemplate (Expecting Fuzzy Term List)");
      break;
    }
    // Two backups remove the blank and the "(" that ReadSpaced entered, so that the term list can
    // start on a line of its own.
    PPBackup();
    PPBackup();
    SavePPBuffer("\n   (");
    bool termsOk = true;
    for (int count = 0;; count++) {
      GetToken(readSource, t);
      if (t->type == RIGHT_PAREN) break;
      // The first term follows the list's "(" directly. Later ones start a new line with four
      // blanks, which puts their "(" under that of the first.
      if (count > 0) {
        PPBackup();
        SavePPBuffer("\n    (");
      }
      if (!ParseTerm(readSource, t, lv, &last, error)) {
        termsOk = false;
        break;
      }
    }
    // An empty list "()" ends the loop at once with termsOk still true, so it has to be caught
    // here.
    if (lv->primary_term_list == NULL) {
      Fail(error, "Deftemplate (At least one primary term must be defined)");
      break;
    }
    if (!termsOk) break;
    GetToken(readSource, t);
    if (t->type != RIGHT_PAREN) {
      Fail(error, "Deftemplate (Closing ')' for deftemplate expected)");
      break;
    }
    PPBackup();
    SavePPBuffer("\n)\n");
    ok = true;
  } while (false);
  if (!ok) {
    *error = TRUE;
    FreeTerms(lv->primary_term_list);
    rtn_struct(fuzzyLv, lv);
    return NULL;
  }
  return lv;
}

// Must be matched by one DeinstallFuzzyTemplate, which undoes the counts taken here for the units
// and each term.
void InstallFuzzyTemplate(struct deftemplate *theDeftemplate)
{
  struct fuzzyLv *lv = theDeftemplate->fuzzyTemplate;
  if (lv == NULL) return;
  if (lv->units != NULL) IncrementSymbolCount(lv->units);
  for (struct primary_term *term = lv->primary_term_list; term != NULL; term = term->next) {
    // The owner is set before the value is installed, so that the busy count taken back below
    // belongs to this deftemplate.
    ValueToFuzzyValue(term->fuzzy_value_description)->whichDeftemplate = theDeftemplate;
    InstallFuzzyValue(term->fuzzy_value_description);
    /* a deftemplate is not kept busy by its own terms */
    theDeftemplate->busyCount--;
  }
}

void DeinstallFuzzyTemplate(struct fuzzyLv *fzTemplate)
{
  if (fzTemplate == NULL) return;
  if (fzTemplate->units != NULL) DecrementSymbolCount(fzTemplate->units);
  struct primary_term *term = fzTemplate->primary_term_list;
  while (term != NULL) {
    struct primary_term *next = term->next;
    // The owner is read before the value is deinstalled, as the value may not outlive that call.
    // Raising its busy count afterwards mirrors the decrement made at installation, so the two
    // together leave the count where it was.
    struct deftemplate *owner = ValueToFuzzyValue(term->fuzzy_value_description)->whichDeftemplate;
    DeinstallFuzzyValue(term->fuzzy_value_description);
    if (owner != NULL) owner->busyCount++;
    rtn_struct(primary_term, term);
    term = next;
  }
  rtn_struct(fuzzyLv, fzTemplate);
}

// Accepts a variable for the whole value, a set description in parentheses with or without a "#"
// before it, or a linguistic expression. variablesAllowed concerns only the first form; variables
// inside a set description depend on constantsOnly. On success the token is on the ")" after the
// value.
struct expr *ParseAssertFuzzyFact(const char *readSource, struct token *tempToken, int *error,
                                  int constantsOnly, struct deftemplate *theDeftemplate,
                                  int variablesAllowed)
{
  struct token *t = tempToken;
  /* The value follows the template or slot name after a blank, so that the
     pretty-printed construct reads back the same. */
  ReadSpaced(readSource, t);
  if ((t->type == SINGLEFIELD_VARIABLE) || (t->type == GLOBAL_VARIABLE)) {
    if (constantsOnly || !variablesAllowed) {
      Fail(error, "deftemplate pattern (Variables not allowed)");
      return NULL;
    }
    struct expr *variable = GenConstant(t->type, t->value);
    GetToken(readSource, t);
    if (t->type != RIGHT_PAREN) {
      ReturnExpression(variable);
      Fail(error, "Fuzzy Expression (expecting ')' to terminate)");
      return NULL;
    }
    return variable;
  }
  if ((t->type == LEFT_PAREN) || IsSymbol(*t, "#")) {
    if (t->type != LEFT_PAREN) {
      GetToken(readSource, t);
      if (t->type != LEFT_PAREN) {
        Fail(error, "Fuzzy Term (expecting Fuzzy Set description)");
        return NULL;
      }
    }
    GetToken(readSource, t);
    return SetDescription(readSource, t, error, constantsOnly, theDeftemplate);
  }
  struct fuzzy_value *fv = ParseLinguisticExpr(readSource, t, theDeftemplate->fuzzyTemplate, error);
  if (fv == NULL) return NULL;
  // The owner is recorded before AddFuzzyValue, so the value stored in the expression carries it.
  // The working copy is then released.
  fv->whichDeftemplate = theDeftemplate;
  struct expr *value = GenConstant(FUZZY_VALUE, AddFuzzyValue(fv));
  rtnFuzzyValue(fv);
  return value;
}

// Clears *error on entry, so a caller cannot rely on a flag set before the call; SetDescription
// keeps its own ok and sets the flag again when it fails. The caller owns the expression returned,
// and NULL means failure.
struct expr *tokenToFloatExpression(const char *readSource, struct token *tempToken, int *error,
                                    int constantsOnly)
{
  *error = FALSE;
  switch (tempToken->type) {
    case FLOAT:
      return GenConstant(FLOAT, tempToken->value);
    case INTEGER:
      // Turning integers into floats here lets SetDescription recognise a constant by the FLOAT
      // type alone: (S 5 10) yields 5.0 and 10.0.
      return GenConstant(FLOAT, AddDouble((double) ValueToLong(tempToken->value)));
    case SINGLEFIELD_VARIABLE:
    case GLOBAL_VARIABLE:
      if (constantsOnly) {
        *error = TRUE;
        return NULL;
      }
      return GenConstant(tempToken->type, tempToken->value);
    default:
      break;
  }

  int isCall = (tempToken->type == LEFT_PAREN) ||
               ((tempToken->type == SYMBOL) && (strcmp(ValueToString(tempToken->value), "=") == 0));
  if (!isCall) {
    SyntaxErrorMessage("singleton or standard fuzzy set (Numeric expression expected)");
    *error = TRUE;
    return NULL;
  }
  if (constantsOnly) {
    SyntaxErrorMessage("numeric expression (Constants Only Allowed)");
    *error = TRUE;
    return NULL;
  }

  // A "(" in the token means the call's opening parenthesis is already consumed, while after "="
  // it is still to be read; each case needs its own parser entry.
  struct expr *theExpr = (tempToken->type == LEFT_PAREN) ? Function1Parse(readSource)
                                                          : Function0Parse(readSource);
  if (theExpr == NULL) {
    *error = TRUE;
    return NULL;
  }
  // Only direct function calls are checked, and only when static checking is on; a call whose
  // return code is none of these five is released and refused.
  if (GetStaticConstraintChecking() && (theExpr->type == FUNCTION_CALL)) {
    char rt = ExpressionFunctionType(theExpr);
    if ((rt != 'd') && (rt != 'f') && (rt != 'i') && (rt != 'n') && (rt != 'l')) {
      SyntaxErrorMessage("numeric expression (Expected numeric result from function)");
      ReturnExpression(theExpr);
      *error = TRUE;
      return NULL;
    }
  }
  return theExpr;
}

}  // extern "C"
