// Tests of procedure-call support: parameter lists, body parsing with the
// replacement of variables by references, the parameter array and its
// stack, the wildcard parameter, local variables and the run-time errors.
#include <gtest/gtest.h>

#include <string.h>

#include <initializer_list>
#include <string>

#include "capture_router.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "pprint.h"
#include "prccode.h"
#include "prcdrfun.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "utility.h"

namespace {

// Messages and printed values arrive in this one string. Helpers that print for their own purposes
// must therefore put its contents back.
std::string &Captured = capture::Text;
// Values seen by the record function during a run, in order of evaluation and separated by spaces.
std::string Recorded;

// Registered as a function without a return value, so that it can stand where a value is required
// and provoke the error.
void Nothing(void) {}

// Raises the evaluation error without printing, so the messages a test then sees come from the
// code under test.
int Failing(void)
{
  SetEvaluationError(TRUE);
  return 0;
}

// Needs exactly two integer arguments and checks neither number nor type. Reading
// CurrentExpression a second time relies on the first evaluation having left it pointing at this
// call.
void AddTwo(DATA_OBJECT *result)
{
  DATA_OBJECT first, second;
  EvaluateExpression(CurrentExpression->argList, &first);
  EvaluateExpression(CurrentExpression->argList->nextArg, &second);
  result->type = INTEGER;
  result->value = AddLong(ValueToLong(first.value) + ValueToLong(second.value));
}

// Evaluates its argument and appends the printed value to Recorded.
void Record(DATA_OBJECT *result)
{
  // The argument's value is written to the function's own result, so wrapping an expression in
  // record leaves its value unchanged.
  EvaluateExpression(CurrentExpression->argList, result);
  // Printing goes through the same capture as error messages, so what was captured so far is set
  // aside and restored at the end.
  std::string saved = Captured;
  Captured.clear();
  PrintDataObject("pc-out", result);
  if (!Recorded.empty()) Recorded += " ";
  Recorded += Captured;
  Captured = saved;
}

// Stops execution without raising an evaluation error, which keeps the two conditions apart in the
// tests.
void Halt(void) { SetHaltExecution(TRUE); }

// Answers the name of the current module.
void *CurrentModuleName(void) { return GetCurrentModule()->name; }

// Bare module records that only BodiesRunInTheirModule fills in and makes current.
struct defmodule ModuleA, ModuleB;

// Switches to module B, as a body that changes the current module does.
void SwitchToB(void) { SetCurrentModule(&ModuleB); }

class ProcedureEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    capture::StartOnce({InitializeMemory, InitializeAtomTables, InitializeDefaultRouters});
    capture::Install("prccode-capture", 1000, {"pc-out", WERROR});
    ProceduralFunctionDefinitions();
    InstallProcedurePrimitives();
    // The letter states how the result comes back: 'v' for none, 'b' for a truth value, 'w' for a
    // symbol, and 'u' for a value of any type that the function writes into the data object it is
    // given.
    DefineFunction2("nothing", 'v', PTIF Nothing, "Nothing", NULL);
    DefineFunction2("failing", 'b', PTIF Failing, "Failing", NULL);
    DefineFunction2("add-two", 'u', PTIF AddTwo, "AddTwo", NULL);
    DefineFunction2("record", 'u', PTIF Record, "Record", NULL);
    DefineFunction2("halt-now", 'v', PTIF Halt, "Halt", NULL);
    DefineFunction2("module-name", 'w', PTIF CurrentModuleName, "CurrentModuleName", NULL);
    DefineFunction2("switch-to-b", 'v', PTIF SwitchToB, "SwitchToB", NULL);
  }
};

::testing::Environment *const procedureEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcedureEnvironment);

class ProcedureTest : public capture::CleanTest {
 protected:
  void SetUp() override
  {
    capture::CleanTest::SetUp();
    Recorded.clear();
  }
};

struct expr *Int(VORLA_INT n) { return GenConstant(INTEGER, AddLong(n)); }
struct expr *Sym(const char *text) { return GenConstant(SYMBOL, AddSymbol(text)); }

// The name must already be registered, since the lookup result goes into the node unchecked.
// Arguments are appended in the order given and become part of the call, so releasing the call
// releases them.
struct expr *Call(const char *name, std::initializer_list<struct expr *> arguments = {})
{
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(name));
  for (struct expr *argument : arguments) call->argList = AppendExpressions(call->argList, argument);
  return call;
}

// Links nodes through nextArg and returns the first. An empty list gives a null pointer, which
// LocalBind uses for a bind without a value.
struct expr *Chain(std::initializer_list<struct expr *> nodes)
{
  struct expr *head = NULL;
  for (struct expr *node : nodes) head = AppendExpressions(head, node);
  return head;
}

// Evaluates its actions in order and has the value of the last one, so a test body can end in the
// expression whose value it wants back.
struct expr *Progn(std::initializer_list<struct expr *> actions)
{
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction("progn"));
  call->argList = Chain(actions);
  return call;
}

// Positions count from 1, while ProcParamArray is indexed from 0: reference 1 reads element 0.
struct expr *ParamRef(unsigned short position)
{
  return GenConstant(PARAMETER_REFERENCE, AddBitMap(&position, sizeof(position)));
}

// A local-variable reference in the documented two-word layout, with the
// variable's name and an optional alternative expression as arguments.
struct expr *LocalGet(unsigned short index, unsigned short position, bool wildcard, const char *name,
                      struct expr *alternative = NULL)
{
  // Both words are shifted left by one, and the low bit of the second is the wildcard flag. Index
  // 3, position 2 with wildcard gives 6 and 5; index 1, position 1 without it gives 2 and 2.
  // Position 0 is used for a variable that is no parameter.
  unsigned short words[2] = {(unsigned short) (index << 1), (unsigned short) ((position << 1) | (wildcard ? 1 : 0))};
  struct expr *node = GenConstant(LOCAL_VARIABLE_GET, AddBitMap(words, sizeof(words)));
  node->argList = Sym(name);
  // The alternative follows the name as second argument; a null pointer means there is none.
  node->argList->nextArg = alternative;
  return node;
}

// The index is stored as it is, not shifted as in LocalGet. No values means unbind, one value is
// bound as such, and several are joined into a multifield.
struct expr *LocalBind(unsigned short index, std::initializer_list<struct expr *> values)
{
  struct expr *node = GenConstant(LOCAL_VARIABLE_BIND, AddBitMap(&index, sizeof(index)));
  node->argList = Chain(values);
  return node;
}

// Prints through the capture and then restores it, so a check on a value does not disturb a later
// check on messages.
std::string Printed(DATA_OBJECT *value)
{
  std::string saved = Captured;
  Captured.clear();
  PrintDataObject("pc-out", value);
  std::string text = Captured;
  Captured = saved;
  return text;
}

// Runs a body as one call of a procedure with the given arguments, which
// it frees afterwards.
DATA_OBJECT RunCall(struct expr *arguments, struct expr *body, int localCount, void (*reporter)(void) = NULL,
                    void (*printName)(void) = NULL)
{
  DATA_OBJECT result;
  // Gives the result a defined content even if the body fails before it stores one.
  memset(&result, 0, sizeof(result));
  // An empty argument list is passed as a null pointer with count 0.
  PushProcParameters(arguments, (int) CountArguments(arguments), "tester", "deffunction", reporter);
  EXPECT_FALSE(GetEvaluationError());
  // The body runs one level deeper than the caller, as a real call does, so values made in it
  // count as belonging to the inner level.
  CurrentEvaluationDepth++;
  EvaluateProcActions(NULL, body, localCount, &result, printName);
  CurrentEvaluationDepth--;
  PopProcParameters();
  // Must come after the depth is lowered again: it hands a multifield result over to the level
  // that is current now, where a cleanup will keep it.
  PropagateReturnValue(&result);
  // Arguments are freed but the body is not, so one body can be run several times and each test
  // has to release its own.
  ReturnExpression(arguments);
  return result;
}

// Counts instead of answering yes or no, because a multifield entered twice would later be freed
// twice; the tests expect exactly 1.
int OccurrencesOnEphemeralList(void *target)
{
  int count = 0;
  for (struct multifield *mf = ListOfMultifields; mf != NULL; mf = mf->next) {
    if (mf == target) count++;
  }
  return count;
}

void OpenSource(const char *text)
{
  // Closing first lets a test open one text after another under the same name, even when the
  // earlier one was left open.
  CloseStringSource("prc-src");
  ASSERT_TRUE(OpenStringSource("prc-src", text, 0));
}

// A wildcard does not count toward the minimum but is in the list, and it lifts the upper limit,
// shown as -1. So (?a $?rest) gives minimum 1, maximum -1 and two list entries.
TEST_F(ProcedureTest, ParameterLists)
{
  struct Case {
    const char *text;
    bool ok;
    int min, max;
    const char *wildcard;
    long count;
    const char *message;
  } cases[] = {
      {"()", true, 0, 0, NULL, 0, ""},
      {"(?a ?b)", true, 2, 2, NULL, 2, ""},
      {"(?a $?rest)", true, 1, -1, "rest", 2, ""},
      {"($?rest)", true, 0, -1, "rest", 1, ""},
      {"(?a ?a)", false, 0, 0, NULL, 0, "[PRCCODE7] Duplicate parameter names not allowed.\n"},
      {"(?a $?a)", false, 0, 0, NULL, 0, "[PRCCODE7] Duplicate parameter names not allowed.\n"},
      {"($?r ?b)", false, 0, 0, NULL, 0, "[PRCCODE8] No parameters allowed after wildcard parameter.\n"},
      {"($?r $?s)", false, 0, 0, NULL, 0, "[PRCCODE8] No parameters allowed after wildcard parameter.\n"},
      {"(?a 3)", false, 0, 0, NULL, 0, "parameter list"},
      {"?a)", false, 0, 0, NULL, 0, "parameter list"},
  };
  for (const Case &c : cases) {
    Captured.clear();
    OpenSource(c.text);
    struct token tkn;
    // The parser expects its caller to have read the first token. The last row starts without a
    // parenthesis and must be refused on that token alone.
    GetToken("prc-src", &tkn);
    struct symbolHashNode *wildcard = NULL;
    // No list can yield -5, so an output the parser forgot to set fails the comparison.
    int min = -5, max = -5, error = -5;
    struct expr *list = ParseProcParameters("prc-src", &tkn, NULL, &wildcard, &min, &max, &error, NULL);
    // Closed before the checks, since a failing assertion leaves the test at once.
    CloseStringSource("prc-src");
    if (c.ok) {
      EXPECT_FALSE(error) << c.text;
      EXPECT_EQ(min, c.min) << c.text;
      EXPECT_EQ(max, c.max) << c.text;
      EXPECT_EQ(CountArguments(list), c.count) << c.text;
      if (c.wildcard == NULL) {
        EXPECT_EQ(wildcard, nullptr) << c.text;
      } else {
        ASSERT_NE(wildcard, nullptr) << c.text;
        EXPECT_STREQ(ValueToString(wildcard), c.wildcard) << c.text;
      }
      EXPECT_EQ(Captured, "") << c.text;
    } else {
      EXPECT_TRUE(error) << c.text;
      EXPECT_EQ(list, nullptr) << c.text;
      // Searched for rather than compared, because two rows give only a part of the message.
      EXPECT_NE(Captured.find(c.message), std::string::npos) << c.text << ": " << Captured;
    }
    ReturnExpression(list);
  }
}

TEST_F(ProcedureTest, ParameterListsExtendAGivenListAndAskTheNameCheck)
{
  // A given list (as for a handler's implicit self) counts toward the
  // minimum and takes part in the duplicate check.
  struct expr *given = GenConstant(SINGLEFIELD_VARIABLE, AddSymbol("self"));
  // The word after the list shows where reading stops: the last token must be the closing
  // parenthesis, with "next" still unread.
  OpenSource("(?x $?rest) next");
  struct token tkn;
  GetToken("prc-src", &tkn);
  struct symbolHashNode *wildcard;
  int min, max, error;
  struct expr *list = ParseProcParameters("prc-src", &tkn, given, &wildcard, &min, &max, &error, NULL);
  // New parameters are appended behind the given node, which stays the head. The minimum is 2, for
  // self and ?x, and the list has three entries.
  ASSERT_EQ(list, given);
  EXPECT_EQ(min, 2);
  EXPECT_EQ(max, -1);
  EXPECT_EQ(CountArguments(list), 3);
  EXPECT_EQ(tkn.type, RIGHT_PAREN);
  // One release covers the given node and the appended ones, as they form a single chain.
  ReturnExpression(list);

  OpenSource("(?x ?self)");
  GetToken("prc-src", &tkn);
  given = GenConstant(SINGLEFIELD_VARIABLE, AddSymbol("self"));
  // The given list is handed over for good: on an error a null pointer comes back, and the test
  // does not release the list itself.
  EXPECT_EQ(ParseProcParameters("prc-src", &tkn, given, &wildcard, &min, &max, &error, NULL), nullptr);
  EXPECT_TRUE(error);

  // The check is passed as a plain function pointer, so the lambda cannot capture anything and
  // needs a static to write to. It is emptied because statics outlive a run of the test.
  static std::string asked;
  asked.clear();
  auto check = [](const char *name) -> int {
    asked += name;
    asked += ";";
    // A nonzero answer refuses the name and ends the parse, which is why ?never is not asked
    // about.
    return strcmp(name, "bad") == 0;
  };
  OpenSource("(?ok ?bad ?never)");
  GetToken("prc-src", &tkn);
  EXPECT_EQ(ParseProcParameters("prc-src", &tkn, NULL, &wildcard, &min, &max, &error, check), nullptr);
  EXPECT_TRUE(error);
  EXPECT_EQ(asked, "ok;bad;");
  CloseStringSource("prc-src");
}

TEST_F(ProcedureTest, ParameterNamesAreEchoedIntoThePrettyPrintBuffer)
{
  FlushPPBuffer();
  // Echoing has to be on before the first token is read, because the opening parenthesis is taken
  // by the test and not by the parser.
  SetPPBufferStatus(TRUE);
  OpenSource("(?a $?r)");
  struct token tkn;
  GetToken("prc-src", &tkn);
  struct symbolHashNode *wildcard;
  int min, max, error;
  struct expr *list = ParseProcParameters("prc-src", &tkn, NULL, &wildcard, &min, &max, &error, NULL);
  CloseStringSource("prc-src");
  EXPECT_STREQ(GetPPBuffer(), "(?a $?r)");
  // The echo switch is global and would otherwise go on collecting text in later tests.
  SetPPBufferStatus(FALSE);
  FlushPPBuffer();
  ReturnExpression(list);
}

// Parses a body with the parameters (?a $?r).
struct expr *ParseBody(const char *text, int *localCount, int (*alternate)(struct expr *, void *) = NULL,
                       int (*alternateBind)(struct expr *, void *) = NULL)
{
  // The text given to this helper starts after the parameter list and ends with the parenthesis
  // that closes the construct, hence the unmatched one in the test bodies.
  struct expr *params = Chain({GenConstant(SINGLEFIELD_VARIABLE, AddSymbol("a")),
                               GenConstant(MULTIFIELD_VARIABLE, AddSymbol("r"))});
  OpenSource(text);
  struct token tkn;
  struct expr *body = ParseProcActions("deffunction", "prc-src", &tkn, params, AddSymbol("r"), alternate,
                                       alternateBind, localCount, NULL);
  CloseStringSource("prc-src");
  // The parameters can go before the body is used, since the body refers to them by position and
  // not through these nodes.
  ReturnExpression(params);
  return body;
}

TEST_F(ProcedureTest, BodiesAreCompactedAndTheirVariablesReplaced)
{
  int localCount = -1;
  // An empty body still yields an expression, the symbol FALSE, because a null pointer is the sign
  // of an error.
  struct expr *empty = ParseBody(")", &localCount);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->type, SYMBOL);
  EXPECT_EQ(empty->value, VORLAFalseSymbol);
  EXPECT_EQ(localCount, 0);
  // Parsed bodies are packed into one block and need this release. Bodies built by hand from
  // single nodes go through ReturnExpression instead.
  ReturnPackedExpression(empty);

  // One action: no progn wrapper; ?a is parameter 1.
  struct expr *one = ParseBody("(add-two ?a 1))", &localCount);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->type, FUNCTION_CALL);
  EXPECT_EQ(one->value, (void *) FindFunction("add-two"));
  EXPECT_EQ(one->argList->type, PARAMETER_REFERENCE);
  unsigned short position;
  // Copied byte by byte, since the bitmap contents are characters and need not be aligned for a
  // short.
  memcpy(&position, ValueToBitMap(one->argList->value), sizeof(position));
  EXPECT_EQ(position, 1);

  // Parameter 1 is 41 and the constant is 1, giving 42.
  DATA_OBJECT result = RunCall(Int(41), one, localCount);
  EXPECT_EQ(Printed(&result), "42");
  ReturnPackedExpression(one);

  // Two actions keep the progn; the wildcard name gives its reference.
  struct expr *two = ParseBody("(nothing) ?r)", &localCount);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->value, (void *) FindFunction("progn"));
  EXPECT_EQ(two->argList->nextArg->type, WILDCARD_PARAMETER_REFERENCE);
  // Three arguments meet one plain parameter, so the wildcard starts at position 2 and collects 2
  // and 3.
  result = RunCall(Chain({Int(1), Int(2), Int(3)}), two, localCount);
  EXPECT_EQ(Printed(&result), "(2 3)");
  ReturnPackedExpression(two);

  // The wildcard written as $?r, alone or as an argument, is the same
  // reference.
  struct expr *rest = ParseBody("$?r)", &localCount);
  ASSERT_NE(rest, nullptr) << Captured;
  EXPECT_EQ(rest->type, WILDCARD_PARAMETER_REFERENCE);
  result = RunCall(Chain({Int(1), Int(2), Int(3)}), rest, localCount);
  EXPECT_EQ(Printed(&result), "(2 3)");
  ReturnPackedExpression(rest);
}

TEST_F(ProcedureTest, UndefinedVariablesAreOfferedToTheAlternateRoutine)
{
  int localCount;
  // With no routine to ask, a name that is neither parameter nor bound variable ends the parse.
  EXPECT_EQ(ParseBody("(add-two ?zz 1))", &localCount), nullptr);
  EXPECT_EQ(Captured, "\n[PRCCODE3] Undefined variable zz referenced in deffunction.\n");

  // A routine that answers 1 takes the variable over (here it turns it
  // into a constant); one that answers -1 makes it an error without the
  // undefined-variable message.
  auto takeOver = [](struct expr *node, void *) -> int {
    // The type is tested before the name, because other nodes reach this routine too and their
    // value need not be a name. The answer 0 leaves a node as it was.
    if ((node->type == SINGLEFIELD_VARIABLE) && (strcmp(ValueToString(node->value), "slot") == 0)) {
      node->type = INTEGER;
      node->value = AddLong(100);
      return 1;
    }
    return 0;
  };
  Captured.clear();
  struct expr *body = ParseBody("(add-two ?slot ?a))", &localCount, takeOver);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(Captured, "");
  // ?slot has become the constant 100 and ?a is 5.
  DATA_OBJECT result = RunCall(Int(5), body, localCount);
  EXPECT_EQ(Printed(&result), "105");
  ReturnPackedExpression(body);

  // A body the expression parser refuses gives no body.
  Captured.clear();
  EXPECT_EQ(ParseBody("(no-such-function 1))", &localCount), nullptr);
  EXPECT_NE(Captured.find("[EXPRNPSR3]"), std::string::npos) << Captured;

  // A global reference that does not resolve makes the body an error.
  Captured.clear();
  EXPECT_EQ(ParseBody("(add-two ?*g* 1))", &localCount), nullptr);
  EXPECT_NE(Captured.find("[GLOBLPSR1]"), std::string::npos) << Captured;

  // The condition matches a parameter reference, not a variable: the routine is also offered
  // parameters, after they have been replaced.
  auto refuse = [](struct expr *node, void *) -> int { return (node->type == PARAMETER_REFERENCE) ? -1 : 0; };
  Captured.clear();
  EXPECT_EQ(ParseBody("(add-two ?a 1))", &localCount, refuse), nullptr);
  EXPECT_EQ(Captured, "");
}

// Binds handled elsewhere (as slot writes of a handler are) are offered to
// the bind routine innermost first; their names are no local variables.
std::string BindsOffered;

// Rewrites the bind in place, so (bind ?s 5) becomes (record 5) and whatever surrounds it keeps
// pointing at the same node. It returns 1 when it took the bind, 0 to leave it as a local variable
// and -1 for an error.
int HandleBindsOfS(struct expr *bindCall, void *)
{
  const char *name = ValueToString(bindCall->argList->value);
  // Logged before any decision, so that refused and declined names appear as well.
  BindsOffered += name;
  if (strcmp(name, "bad") == 0) return -1;
  if (strcmp(name, "s") != 0) return 0;
  struct expr *nameNode = bindCall->argList;
  bindCall->value = (void *) FindFunction("record");
  bindCall->argList = nameNode->nextArg;
  // Unlinked first, because releasing the name node would otherwise take the value expressions
  // chained behind it along.
  nameNode->nextArg = NULL;
  ReturnExpression(nameNode);
  return 1;
}

TEST_F(ProcedureTest, BindsHandedToTheBindRoutine)
{
  int localCount = -1;
  BindsOffered.clear();
  struct expr *body = ParseBody("(bind ?t (bind ?s 5)) (bind ?u ?t) ?u)", &localCount, NULL, HandleBindsOfS);
  ASSERT_NE(body, nullptr) << Captured;
  // The bind of s is nested in that of t and comes first; u follows as the later action.
  EXPECT_EQ(BindsOffered, "stu");
  // Only t and u need a place in the local array.
  EXPECT_EQ(localCount, 2);
  EXPECT_EQ(body->argList->type, LOCAL_VARIABLE_BIND);
  // The value bound to ?t is now the rewritten call. At run time 5 passes through record into ?t,
  // then ?u, and is the body's value.
  EXPECT_EQ(body->argList->argList->type, FUNCTION_CALL);
  DATA_OBJECT result = RunCall(NULL, body, localCount);
  EXPECT_EQ(Recorded, "5");
  EXPECT_EQ(Printed(&result), "5");
  ReturnPackedExpression(body);

  // A handled name is no local variable: reading it is undefined.
  Captured.clear();
  EXPECT_EQ(ParseBody("(bind ?s 1) ?s)", &localCount, NULL, HandleBindsOfS), nullptr);
  EXPECT_EQ(Captured, "\n[PRCCODE3] Undefined variable s referenced in deffunction.\n");

  // -1 from the routine makes the body an error.
  Captured.clear();
  EXPECT_EQ(ParseBody("(bind ?bad 1))", &localCount, NULL, HandleBindsOfS), nullptr);
  EXPECT_EQ(Captured, "");
}

// A variable that bind assigns and that the variable routine also takes
// over reads the routine's alternative until it is bound.
TEST_F(ProcedureTest, BoundVariablesReadTheAlternativeUntilBound)
{
  auto slotOr = [](struct expr *node, void *) -> int {
    // The comparison covers just the first four characters, so it accepts both slot and slotbad;
    // the next line tells them apart.
    if ((node->type != SINGLEFIELD_VARIABLE) || (strncmp(ValueToString(node->value), "slot", 4) != 0)) return 0;
    if (strcmp(ValueToString(node->value), "slotbad") == 0) return -1;
    node->type = INTEGER;
    node->value = AddLong(100);
    return 1;
  };
  int localCount = -1;
  struct expr *body =
      ParseBody("(record ?slot) (bind ?slot 7) (record ?slot) (bind ?slot) (record ?slot))", &localCount, slotOr);
  ASSERT_NE(body, nullptr) << Captured;
  EXPECT_EQ(localCount, 1);
  RunCall(NULL, body, localCount);
  // The variable reads 100 from the alternative, then its bound 7, then 100 again once the bind
  // without a value has released it.
  EXPECT_EQ(Recorded, "100 7 100");
  EXPECT_EQ(Captured, "");
  ReturnPackedExpression(body);

  Captured.clear();
  EXPECT_EQ(ParseBody("(bind ?slotbad 1) (record ?slotbad))", &localCount, slotOr), nullptr);
  EXPECT_EQ(Captured, "");
}

TEST_F(ProcedureTest, ArgumentErrorsLeaveTheCallerState)
{
  struct expr *outerArgs = Int(7);
  // An outer call is in progress while the inner pushes fail, so there is caller state to be
  // preserved.
  PushProcParameters(outerArgs, 1, "outer", "deffunction", NULL);
  DATA_OBJECT *outerArray = ProcParamArray;

  struct Case {
    struct expr *arguments;
    const char *messages;
  } cases[] = {
      {Chain({Int(1), Call("nothing"), Int(2)}),
       "[PRCCODE2] Functions without a return value are illegal as deffunction arguments.\n"
       "[PRCCODE6] This error occurred while evaluating arguments for the deffunction inner.\n"},
      {Chain({Call("failing")}), "[PRCCODE6] This error occurred while evaluating arguments for the deffunction inner.\n"},
  };
  for (Case &c : cases) {
    Captured.clear();
    SetEvaluationError(FALSE);
    // A push that fails leaves no frame behind, so no pop may follow; the loop relies on this to
    // keep the outer frame on top.
    PushProcParameters(c.arguments, (int) CountArguments(c.arguments), "inner", "deffunction", NULL);
    EXPECT_EQ(Captured, c.messages);
    EXPECT_TRUE(GetEvaluationError());
    EXPECT_EQ(ProcParamArray, outerArray);
    EXPECT_EQ(ProcParamArraySize, 1);
    ReturnExpression(c.arguments);
  }
  SetEvaluationError(FALSE);
  // The single pop belongs to the outer push. Had a failed push left a frame, the array would not
  // be empty afterwards.
  PopProcParameters();
  EXPECT_EQ(ProcParamArray, nullptr);
  EXPECT_EQ(ProcParamArraySize, 0);
  ReturnExpression(outerArgs);
}

TEST_F(ProcedureTest, NestedCallsEvaluateArgumentsInTheCallersFrame)
{
  struct expr *outerArgs = Chain({Int(10), Int(20)});
  PushProcParameters(outerArgs, 2, "outer", "deffunction", NULL);

  // The inner call's arguments refer to the outer parameters.
  struct expr *innerArgs = Chain({ParamRef(2), Call("add-two", {ParamRef(1), ParamRef(2)})});
  // The outer frame must stay current until the inner arguments are evaluated: reference 2 reads
  // 20, and the sum is 10 + 20 = 30. Switching arrays earlier would make the references read the
  // array being filled.
  PushProcParameters(innerArgs, 2, "inner", "deffunction", NULL);
  ASSERT_FALSE(GetEvaluationError());
  EXPECT_EQ(ProcParamArraySize, 2);
  EXPECT_EQ(ValueToLong(ProcParamArray[0].value), 20);
  EXPECT_EQ(ValueToLong(ProcParamArray[1].value), 30);

  Captured.clear();
  PrintProcParamArray("pc-out");
  EXPECT_EQ(Captured, " (20 30)\n");

  PopProcParameters();
  EXPECT_EQ(ValueToLong(ProcParamArray[0].value), 10);
  PopProcParameters();
  // An unbalanced pop changes nothing.
  PopProcParameters();
  EXPECT_EQ(ProcParamArray, nullptr);
  ReturnExpression(outerArgs);
  ReturnExpression(innerArgs);
}

struct multifield *Pair(const char *a, const char *b)
{
  struct multifield *mf = CreateMultifield(2);
  SetMFType(mf, 0, SYMBOL);
  SetMFValue(mf, 0, AddSymbol(a));
  SetMFType(mf, 1, SYMBOL);
  SetMFValue(mf, 1, AddSymbol(b));
  return mf;
}

TEST_F(ProcedureTest, WildcardArgumentsAreSplicedAndBuiltOncePerPosition)
{
  // A multifield constant points to a data object, not to the bare multifield. It is allocated
  // here and returned by the test after the expression is released. Its range includes both ends,
  // so 0 to 1 is two fields.
  DATA_OBJECT *pairConstant = get_struct(dataObject);
  pairConstant->type = MULTIFIELD;
  pairConstant->value = Pair("a", "b");
  pairConstant->begin = 0;
  pairConstant->end = 1;
  struct expr *args = Chain({Int(1), GenConstant(MULTIFIELD, pairConstant), Sym("z")});
  PushProcParameters(args, 3, "wild", "deffunction", NULL);

  DATA_OBJECT first, again, whole, none;
  // Positions count arguments, not fields. Position 2 is the pair, whose two fields are spliced in
  // before z, so the result has three fields and ends at 2.
  GrabProcWildargs(&first, 2);
  EXPECT_EQ(Printed(&first), "(a b z)");
  EXPECT_EQ(first.begin, 0);
  EXPECT_EQ(first.end, 2);
  GrabProcWildargs(&again, 2);
  // Asking for the same position again gives the same multifield, and its busy count stays at 1
  // instead of growing with each request.
  EXPECT_EQ(again.value, first.value);
  EXPECT_EQ(((struct multifield *) first.value)->busyCount, 1);

  // Another position rebuilds; the old multifield goes to the collector.
  GrabProcWildargs(&whole, 1);
  EXPECT_EQ(Printed(&whole), "(1 a b z)");
  EXPECT_EQ(OccurrencesOnEphemeralList(first.value), 1);
  EXPECT_EQ(((struct multifield *) first.value)->busyCount, 0);

  // There are three arguments, so position 4 lies past them and yields an empty multifield, with
  // its end one below its beginning.
  GrabProcWildargs(&none, 4);
  EXPECT_EQ(Printed(&none), "()");
  EXPECT_EQ(none.end, -1);
  EXPECT_EQ(GetMFLength(none.value), 0);

  PopProcParameters();
  // The value can still be examined after the pop, because it was moved to the list of ephemeral
  // multifields and not freed at once.
  EXPECT_EQ(OccurrencesOnEphemeralList(none.value), 1);
  ReturnExpression(args);
  rtn_struct(dataObject, pairConstant);
}

TEST_F(ProcedureTest, CallerWildcardStaysValidAcrossANestedCall)
{
  struct expr *outerArgs = Chain({Int(1), Int(2), Int(3)});
  PushProcParameters(outerArgs, 3, "outer", "deffunction", NULL);
  DATA_OBJECT outerRest;
  GrabProcWildargs(&outerRest, 3);
  EXPECT_EQ(Printed(&outerRest), "(3)");

  struct expr *innerArgs = Chain({Int(7), Int(8)});
  PushProcParameters(innerArgs, 2, "inner", "deffunction", NULL);
  DATA_OBJECT innerRest;
  // The inner call builds its wildcard at position 2, the same position the outer frame asks for
  // next. A stored result matched by position alone could then give the outer call (8).
  GrabProcWildargs(&innerRest, 2);
  EXPECT_EQ(Printed(&innerRest), "(8)");
  PopProcParameters();

  // The outer frame asks for another position than it built: it must get
  // its own arguments from there, not the multifield built at 3.
  DATA_OBJECT outerFromTwo;
  GrabProcWildargs(&outerFromTwo, 2);
  EXPECT_EQ(Printed(&outerFromTwo), "(2 3)");
  DATA_OBJECT outerFromThree;
  // Going back to position 3 must also give the right fields, although another position was built
  // in between.
  GrabProcWildargs(&outerFromThree, 3);
  EXPECT_EQ(Printed(&outerFromThree), "(3)");
  PopProcParameters();
  ReturnExpression(outerArgs);
  ReturnExpression(innerArgs);
}

TEST_F(ProcedureTest, ReturnedWildcardSurvivesTheCall)
{
  unsigned short position = 2;
  struct expr *body = GenConstant(WILDCARD_PARAMETER_REFERENCE, AddBitMap(&position, sizeof(position)));
  struct expr *args = Chain({Int(1), Sym("kept-a"), Sym("kept-b")});
  DATA_OBJECT result = RunCall(args, body, 0);
  ASSERT_EQ(result.type, MULTIFIELD);
  // Listed once, no longer busy and at depth 0: the frame has let go of the value and it now
  // belongs to the caller's level.
  EXPECT_EQ(OccurrencesOnEphemeralList(result.value), 1);
  EXPECT_EQ(((struct multifield *) result.value)->busyCount, 0);
  EXPECT_EQ(((struct multifield *) result.value)->depth, 0);

  // A cleanup at the caller's depth keeps it; the caller can use it.
  PeriodicCleanup(FALSE, FALSE);
  EXPECT_EQ(OccurrencesOnEphemeralList(result.value), 1);
  EXPECT_EQ(Printed(&result), "(kept-a kept-b)");
  ReturnExpression(body);
}

// A body that returns the multifield bound to one of its local variables
// hands the caller a value that outlives the variable's release.
TEST_F(ProcedureTest, ReturnedLocalMultifieldSurvivesTheCall)
{
  struct expr *body = Progn({
      LocalBind(1, {Sym("local-a"), Int(7), Sym("local-b")}),
      LocalGet(1, 0, false, "y"),
  });
  DATA_OBJECT result = RunCall(NULL, body, 1);
  ASSERT_EQ(result.type, MULTIFIELD);
  // The local variable held a count on the multifield while it was bound; releasing the variables
  // must take it back.
  EXPECT_EQ(((struct multifield *) result.value)->busyCount, 0);
  EXPECT_EQ(OccurrencesOnEphemeralList(result.value), 1);
  PeriodicCleanup(FALSE, FALSE);
  EXPECT_EQ(OccurrencesOnEphemeralList(result.value), 1);
  EXPECT_EQ(Printed(&result), "(local-a 7 local-b)");
  ReturnExpression(body);
}

TEST_F(ProcedureTest, LocalVariablesShadowParametersUntilReleased)
{
  // ?x is parameter 1 and local 1: the parameter until the first bind, the
  // bound value after it, the parameter again after a bind without value.
  struct expr *body = Progn({
      Call("record", {LocalGet(1, 1, false, "x")}),
      Call("record", {LocalBind(1, {Int(5)})}),
      Call("record", {LocalGet(1, 1, false, "x")}),
      Call("record", {LocalBind(1, {})}),
      Call("record", {LocalGet(1, 1, false, "x")}),
      Call("record", {LocalBind(2, {Sym("m1"), Int(2), Sym("m3")})}),
      Call("record", {LocalGet(2, 0, false, "y")}),
      Call("record", {LocalGet(3, 2, true, "rest")}),
  });
  struct expr *args = Chain({Int(1), Sym("w1"), Sym("w2")});
  // The body uses local indexes 1 to 3, so the array needs three places. ?rest is never bound and
  // falls back to the wildcard at position 2.
  DATA_OBJECT result = RunCall(args, body, 3);
  // A bind has a value of its own, which explains the doubled entries: 5 from the bind and 5 from
  // the read, FALSE from the bind without a value, and the new multifield twice.
  EXPECT_EQ(Recorded, "1 5 5 FALSE 1 (m1 2 m3) (m1 2 m3) (w1 w2)");
  EXPECT_EQ(Captured, "");
  EXPECT_EQ(Printed(&result), "(w1 w2)");

  // Bound values are released when the body ends.
  SYMBOL_HN *m1 = FindSymbol("m1");
  ASSERT_NE(m1, nullptr);
  // The count is 0 although the body still mentions m1, since nodes made by these helpers do not
  // count their atoms. Any remainder would come from a local variable that was not released.
  EXPECT_EQ(m1->count, 0);
  ReturnExpression(body);
}

// The second bind assigns the variable to itself. The new value has to be counted before the old
// one is released, or the symbol's count would touch 0 while it is still in use.
TEST_F(ProcedureTest, RebindingKeepsValuesCounted)
{
  SYMBOL_HN *value = AddSymbol("rebound");
  struct expr *body = Progn({
      LocalBind(1, {Sym("rebound")}),
      LocalBind(1, {LocalGet(1, 0, false, "v")}),
      Call("record", {LocalGet(1, 0, false, "v")}),
  });
  RunCall(NULL, body, 1);
  EXPECT_EQ(Recorded, "rebound");
  // After the run neither bind may leave a count behind.
  EXPECT_EQ(value->count, 0);
  ReturnExpression(body);
}

// Supplies the end of the message: with a reporter the text goes on with "in" and this name,
// without one it stops after "unbound".
void ReportConstruct(void) { PrintVORLA(WERROR, "deffunction tester.\n"); }

TEST_F(ProcedureTest, UnboundLocalVariables)
{
  struct Case {
    struct expr *body;
    void (*reporter)(void);
    const char *messages;
    const char *value;
  } cases[] = {
      {LocalGet(1, 0, false, "y"), NULL, "[PRCCODE5] Variable y unbound.\n", "FALSE"},
      {LocalGet(1, 0, false, "y"), ReportConstruct, "[PRCCODE5] Variable y unbound in deffunction tester.\n", "FALSE"},
      {LocalGet(1, 0, false, "y", Sym("alternative")), NULL, "", "alternative"},
  };
  for (Case &c : cases) {
    Captured.clear();
    SetEvaluationError(FALSE);
    // An unbound variable leaves error and halt flags that would spoil the next case, so both are
    // lowered before the call.
    SetHaltExecution(FALSE);
    DATA_OBJECT result = RunCall(NULL, c.body, 1, c.reporter);
    EXPECT_EQ(Captured, c.messages);
    EXPECT_EQ(Printed(&result), c.value);
    // An error is expected exactly where a message is; the case with an alternative must raise
    // neither.
    EXPECT_EQ(GetEvaluationError(), c.messages[0] != '\0');
    ReturnExpression(c.body);
  }
}

TEST_F(ProcedureTest, HaltDuringTheActionsIsReported)
{
  // Static because the lambda is passed as a plain function pointer and cannot capture; set to 0
  // separately so that a repeated run starts fresh.
  static int printed = 0;
  printed = 0;
  auto name = []() {
    printed++;
    PrintVORLA(WERROR, "deffunction tester.\n");
  };
  struct expr *body = Progn({Call("halt-now"), Int(3)});
  DATA_OBJECT result = RunCall(NULL, body, 0, NULL, name);
  EXPECT_EQ(Captured, "[PRCCODE4] Execution halted during the actions of deffunction tester.\n");
  EXPECT_EQ(printed, 1);

  // Without a name routine nothing is printed.
  Captured.clear();
  // The first run left the halt flag raised, and the same body is about to run again.
  SetHaltExecution(FALSE);
  result = RunCall(NULL, body, 0);
  EXPECT_EQ(Captured, "");

  // An evaluation error makes the result FALSE.
  struct expr *failing = Progn({Int(1), Call("failing")});
  // Lowered once more, so the FALSE below can be traced to the evaluation error and not to the
  // earlier halt.
  SetHaltExecution(FALSE);
  result = RunCall(NULL, failing, 0);
  EXPECT_EQ(result.value, VORLAFalseSymbol);
  ReturnExpression(body);
  ReturnExpression(failing);
}

TEST_F(ProcedureTest, ParameterExpressionsMirrorTheArray)
{
  // With no call in progress there are no parameters to mirror.
  EXPECT_EQ(GetProcParamExpressions(), nullptr);

  DATA_OBJECT *pairConstant = get_struct(dataObject);
  pairConstant->type = MULTIFIELD;
  pairConstant->value = Pair("p", "q");
  // Begin and end both at 1 select the second field alone, so a mirror that lost the range would
  // print (p q).
  pairConstant->begin = 1;
  pairConstant->end = 1;
  struct expr *args = Chain({Sym("s"), GenConstant(MULTIFIELD, pairConstant)});
  PushProcParameters(args, 2, "mirror", "method", NULL);

  struct expr *chain = GetProcParamExpressions();
  ASSERT_NE(chain, nullptr);
  // The chain is built once per frame and handed out again, so callers must not release it.
  EXPECT_EQ(GetProcParamExpressions(), chain);
  EXPECT_EQ(chain->type, SYMBOL);
  EXPECT_EQ(chain->value, ProcParamArray[0].value);
  ASSERT_NE(chain->nextArg, nullptr);
  EXPECT_EQ(chain->nextArg->type, MULTIFIELD);
  // The node points into the parameter array itself, so the mirror is usable only while this frame
  // exists.
  EXPECT_EQ(chain->nextArg->value, (void *) &ProcParamArray[1]);
  EXPECT_EQ(chain->nextArg->nextArg, nullptr);

  // Evaluating the mirror gives the parameters back, range included.
  DATA_OBJECT value;
  EvaluateExpression(chain->nextArg, &value);
  EXPECT_EQ(Printed(&value), "(q)");

  Captured.clear();
  PrintProcParamArray("pc-out");
  EXPECT_EQ(Captured, " (s (q))\n");
  PopProcParameters();
  ReturnExpression(args);
  rtn_struct(dataObject, pairConstant);
}

TEST_F(ProcedureTest, WildcardReferenceForImplicitMethods)
{
  struct expr *reference = GenProcWildcardReference(2);
  // The generated node has the same type as a parsed wildcard reference and runs as a complete
  // body.
  EXPECT_EQ(reference->type, WILDCARD_PARAMETER_REFERENCE);
  struct expr *args = Chain({Int(1), Int(2), Int(3)});
  DATA_OBJECT result = RunCall(args, reference, 0);
  EXPECT_EQ(Printed(&result), "(2 3)");
  ReturnExpression(reference);
}

TEST_F(ProcedureTest, BodiesRunInTheirModule)
{
  // Zeroed and named by hand; the evaluation under test needs them only as current module.
  memset(&ModuleA, 0, sizeof(ModuleA));
  memset(&ModuleB, 0, sizeof(ModuleB));
  ModuleA.name = AddSymbol("A");
  ModuleB.name = AddSymbol("B");
  struct defmodule *previous = SetCurrentModule(&ModuleB);

  DATA_OBJECT result;
  struct expr *body = Call("record", {Call("module-name")});
  // Called directly and not through RunCall, which passes no module. B is current before the call,
  // A during it, and B again afterwards.
  EvaluateProcActions(&ModuleA, body, 0, &result, NULL);
  EXPECT_EQ(Recorded, "A");
  EXPECT_EQ(GetCurrentModule(), &ModuleB);

  // A body that changes the module itself is brought back as well, also
  // when it already runs in the caller's module.
  struct expr *switching = Call("switch-to-b");
  SetCurrentModule(&ModuleA);
  EvaluateProcActions(&ModuleA, switching, 0, &result, NULL);
  // Caller and body share module A here, so restoring only when the two differ at the start would
  // leave B current.
  EXPECT_EQ(GetCurrentModule(), &ModuleA);

  // Puts the real module back, so that later tests do not run with one of the two bare records.
  SetCurrentModule(previous);
  ReturnExpression(body);
  ReturnExpression(switching);
}

TEST_F(ProcedureTest, ReferencesOutsideTheArraysAreErrorsNotReads)
{
  // An announced count larger than the argument list gives an array as
  // long as the list.
  struct expr *args = Chain({Int(1), Int(2)});
  PushProcParameters(args, 5, "short", "deffunction", NULL);
  ASSERT_FALSE(GetEvaluationError());
  EXPECT_EQ(ProcParamArraySize, 2);
  DATA_OBJECT value;
  // Position 4 lies within the announced count of 5 but past the two real elements, so the check
  // has to use the actual array size.
  struct expr *beyond = ParamRef(4);
  EvaluateExpression(beyond, &value);
  EXPECT_EQ(value.value, VORLAFalseSymbol);
  EXPECT_TRUE(GetEvaluationError());
  PopProcParameters();
  ReturnExpression(args);
  ReturnExpression(beyond);

  // A local index past the body's array.
  SetEvaluationError(FALSE);
  // The reference above raised the error on purpose; RunCall expects a clean state after its push.
  SetHaltExecution(FALSE);
  struct expr *body = Progn({LocalBind(3, {Int(9)})});
  // The array has room for one local variable and the bind names the third.
  DATA_OBJECT result = RunCall(NULL, body, 1);
  EXPECT_EQ(result.value, VORLAFalseSymbol);
  EXPECT_TRUE(GetEvaluationError());
  ReturnExpression(body);
}

}  // namespace
