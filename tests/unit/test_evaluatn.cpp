// Tests of evaluation: the return letters of language functions, the
// unbound-variable error, primitive types reached through their entity
// records and the internal errors of that table, depth propagation and the
// collection of values returned from nested calls, printing of values,
// installation by type, copying and conversion of values, the atomic hash
// and the external call by name.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "capture_router.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "fuzzyval.h"
#include "memory.h"
#include "multifld.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

namespace {

// Short name for the text the capture router collects. Tests clear it before the output they
// check; its address also serves as a known pointer for Address.
std::string &Captured = capture::Text;

// Language routines, one per return letter.
int Seven(void) { return 7; }
int Zero(void) { return 0; }
int MinusTwo(void) { return -2; }
// 100000 does not fit in 16 bits, so a result cut to a short on the way would show.
VORLA_INT Big(void) { return 100000; }
double Half(void) { return 0.5; }
char Letter(void) { return 'q'; }
void *Word(void) { return AddSymbol("word"); }
// Registered under both 'a' and 'x': the same pointer comes back as an external address or as an
// instance address, depending on the letter alone.
void *Address(void) { return (void *) &Captured; }
void Nothing(void) {}
// A fuzzy routine may answer NULL; the evaluator turns that into a void result.
struct fuzzy_value *NoSet(void) { return NULL; }
// Builds a set with the single point (2, 1). The record and its two arrays belong to whoever calls
// it: the evaluator takes them back after a call through 'F', and a test that calls it directly
// uses rtnFuzzyValue.
struct fuzzy_value *OnePointSet(void)
{
  struct fuzzy_value *fv = (struct fuzzy_value *) gm2(sizeof(struct fuzzy_value));
  fv->whichDeftemplate = NULL;
  fv->name = NULL;
  fv->maxn = fv->n = 1;
  fv->x = FgetArray(1);
  fv->y = FgetArray(1);
  fv->x[0] = 2.0;
  fv->y[0] = 1.0;
  return fv;
}
// Routines registered with 'u' return nothing and write both type and value into the caller's
// record.
void FillTwo(DATA_OBJECT *result)
{
  result->type = INTEGER;
  result->value = AddLong(2);
}

// Makes a new two-field multifield at the current depth, as a multifield
// function does.
void MakePair(DATA_OBJECT *result)
{
  // The unusual values "made-deep" and 424242 can be looked up in the atom tables later to see
  // whether a cleanup removed them. begin and end are inclusive, so 0 and 1 cover both fields.
  struct multifield *mf = CreateMultifield(2);
  SetMFType(mf, 0, SYMBOL);
  SetMFValue(mf, 0, AddSymbol("made-deep"));
  SetMFType(mf, 1, INTEGER);
  SetMFValue(mf, 1, AddLong(424242));
  result->type = MULTIFIELD;
  result->value = mf;
  result->begin = 0;
  result->end = 1;
}

// Runs its argument one level deeper, as a deffunction call does.
void Nested(DATA_OBJECT *result)
{
  // The argument is evaluated at the deeper level, but the depth is restored before returning. The
  // evaluator can then lower the result to the depth of the caller; left raised, each call would
  // shift the depth for everything after it.
  CurrentEvaluationDepth++;
  EvaluateExpression(CurrentExpression->argList, result);
  CurrentEvaluationDepth--;
}

// Calls itself for ever, as a deffunction whose body calls it again.
long RecursionCalls = 0;
// While this routine runs, CurrentExpression is its own call node, so evaluating that node calls
// the routine again. Nothing here ends the recursion; it stops when the evaluator refuses to go
// deeper.
void Recurse(DATA_OBJECT *result)
{
  RecursionCalls++;
  CurrentEvaluationDepth++;
  EvaluateExpression(CurrentExpression, result);
  CurrentEvaluationDepth--;
}

// Adds its two integer arguments (the external call passes constants).
void AddTwo(DATA_OBJECT *result)
{
  // Reads the atoms straight from the argument nodes without evaluating them, so it works only
  // when both arguments are INTEGER constants.
  struct expr *first = CurrentExpression->argList;
  VORLA_INT sum = ValueToLong(first->value) + ValueToLong(first->nextArg->value);
  result->type = INTEGER;
  result->value = AddLong(sum);
}

// Runs once before the first test and registers the routines above, so that tests can call them by
// name.
class EvaluationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    // The memory, the atom tables and the routers are set up before the capture router and the
    // function definitions that build on them. The capture takes "ev-out", the tests' own output
    // name, and the error output.
    capture::StartOnce({InitializeMemory, InitializeAtomTables, InitializeDefaultRouters});
    capture::Install("evaluatn-capture", 1000, {"ev-out", WERROR});
    // The letter decides how the routine is called and what its result becomes, so it has to suit
    // the routine's C return type. One routine may stand under several letters: Word gives a
    // symbol with 'w', a string with 's' and an instance name with 'o'.
    DefineFunction2("seven", 'b', PTIF Seven, "Seven", NULL);
    DefineFunction2("zero", 'b', PTIF Zero, "Zero", NULL);
    DefineFunction2("minus-two", 'i', PTIF MinusTwo, "MinusTwo", NULL);
    DefineFunction2("big", 'l', PTIF Big, "Big", NULL);
    DefineFunction2("half-d", 'd', PTIF Half, "Half", NULL);
    DefineFunction2("half-f", 'f', PTIF Half, "Half", NULL);
    DefineFunction2("letter", 'c', PTIF Letter, "Letter", NULL);
    DefineFunction2("word-w", 'w', PTIF Word, "Word", NULL);
    DefineFunction2("word-s", 's', PTIF Word, "Word", NULL);
    DefineFunction2("word-o", 'o', PTIF Word, "Word", NULL);
    DefineFunction2("address", 'a', PTIF Address, "Address", NULL);
    DefineFunction2("instance", 'x', PTIF Address, "Address", NULL);
    DefineFunction2("nothing", 'v', PTIF Nothing, "Nothing", NULL);
    DefineFunction2("no-set", 'F', PTIF NoSet, "NoSet", NULL);
    DefineFunction2("one-point", 'F', PTIF OnePointSet, "OnePointSet", NULL);
    DefineFunction2("fill-two", 'u', PTIF FillTwo, "FillTwo", NULL);
    DefineFunction2("make-pair", 'm', PTIF MakePair, "MakePair", NULL);
    DefineFunction2("nested", 'u', PTIF Nested, "Nested", NULL);
    DefineFunction2("add-two", 'u', PTIF AddTwo, "AddTwo", NULL);
    DefineFunction2("recurse", 'u', PTIF Recurse, "Recurse", NULL);
  }
};

::testing::Environment *const evaluationEnvironment =
    ::testing::AddGlobalTestEnvironment(new EvaluationEnvironment);

class EvaluationTest : public capture::CleanTest {
 protected:
  void SetUp() override
  {
    // In this style a death test starts the test program afresh for the child and runs the test up
    // to the statement that should exit. Setup done earlier in the same test, such as installing
    // primitives, is therefore repeated in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    capture::CleanTest::SetUp();
  }
};

// Builds a call node with its arguments in order. The function must be registered already. The
// argument nodes become part of the call, so a node must not be used in two calls, and releasing
// the call releases them too.
struct expr *Call(const char *name, std::initializer_list<struct expr *> arguments = {})
{
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction(name));
  for (struct expr *argument : arguments) call->argList = AppendExpressions(call->argList, argument);
  return call;
}

// Evaluates an expression and releases it, so the caller must not use the expression afterwards.
// The error flag that EvaluateExpression returns is dropped; tests ask GetEvaluationError instead.
DATA_OBJECT Evaluate(struct expr *theExpression)
{
  DATA_OBJECT result;
  memset(&result, 0, sizeof(result));
  EvaluateExpression(theExpression, &result);
  ReturnExpression(theExpression);
  return result;
}

// Tells whether a multifield is still waiting for collection. The target is only compared, not
// read, so a pointer that a cleanup has already freed may be passed in.
bool OnEphemeralList(void *target)
{
  for (struct multifield *mf = ListOfMultifields; mf != NULL; mf = mf->next) {
    if (mf == target) return true;
  }
  return false;
}

// Type codes free in the primitive table for these tests' own records.
enum { BUSY_TYPE = 40, BITMAP_TYPE = 41, COPY_TYPE = 42, EVAL_TYPE = 43, EMPTY_TYPE = 44, NO_EVAL_TYPE = 36 };

// Net number of busy calls made through BusyRecord; tests compare it before and after and do not
// rely on its absolute value.
long BusyCount = 0;
void IncrementBusy(void *) { BusyCount++; }
void DecrementBusy(void *) { BusyCount--; }
BOOLEAN EvaluateToNodeValue(void *value, DATA_OBJECT *result)
{
  // The node being evaluated is current while its routine runs.
  result->type = SYMBOL;
  // Reports through the result which case held: "seen-node" if the node that carries this value
  // was current, "lost-node" if not.
  result->value = (CurrentExpression != NULL && CurrentExpression->value == value) ? AddSymbol("seen-node")
                                                                                   : AddSymbol("lost-node");
  return TRUE;
}

// Static storage, so the records live as long as the program that has them installed.
struct entityRecord BusyRecord, BitMapRecord, CopyRecord, EvalRecord, NoEvalRecord;

// Called by each test that needs these types, so a test also works when it is run alone. The
// records are installed just once, since claiming a type code a second time ends the program with
// EVALUATN5.
void InstallTestPrimitives()
{
  static bool installed = false;
  if (installed) return;
  installed = true;
  memset(&BusyRecord, 0, sizeof(BusyRecord));
  BusyRecord.type = BUSY_TYPE;
  BusyRecord.incrementBusyCount = IncrementBusy;
  BusyRecord.decrementBusyCount = DecrementBusy;
  memset(&BitMapRecord, 0, sizeof(BitMapRecord));
  BitMapRecord.type = BITMAP_TYPE;
  BitMapRecord.bitMap = 1;
  // A busy routine next to the bitMap flag: the installation test expects the atom's own count to
  // change and this routine not to run.
  BitMapRecord.incrementBusyCount = IncrementBusy;
  memset(&CopyRecord, 0, sizeof(CopyRecord));
  CopyRecord.type = COPY_TYPE;
  CopyRecord.copyToEvaluate = 1;
  memset(&EvalRecord, 0, sizeof(EvalRecord));
  EvalRecord.type = EVAL_TYPE;
  EvalRecord.evaluateFunction = EvaluateToNodeValue;
  // Installed, but with neither an evaluation routine nor the copy flag, which leads to EVALUATN4.
  // EMPTY_TYPE has no record at all, which leads to EVALUATN3.
  memset(&NoEvalRecord, 0, sizeof(NoEvalRecord));
  NoEvalRecord.type = NO_EVAL_TYPE;
  InstallPrimitive(&BusyRecord, BUSY_TYPE);
  InstallPrimitive(&BitMapRecord, BITMAP_TYPE);
  InstallPrimitive(&CopyRecord, COPY_TYPE);
  InstallPrimitive(&EvalRecord, EVAL_TYPE);
  InstallPrimitive(&NoEvalRecord, NO_EVAL_TYPE);
}

TEST_F(EvaluationTest, NoExpressionIsFalseAndAnswersTheCurrentFlag)
{
  DATA_OBJECT result;
  // Preset to something other than the expected answer, so the checks show that both type and
  // value were written.
  result.type = INTEGER;
  result.value = NULL;
  EXPECT_FALSE(EvaluateExpression(NULL, &result));
  EXPECT_EQ(result.type, SYMBOL);
  EXPECT_EQ(result.value, VORLAFalseSymbol);

  // Setting the error flag raises the halt flag too, as the last check shows. With no expression
  // to evaluate, the function still answers the flag as it stands.
  SetEvaluationError(TRUE);
  EXPECT_TRUE(EvaluateExpression(NULL, &result));
  EXPECT_TRUE(GetHaltExecution());
}

TEST_F(EvaluationTest, ReturnLettersGiveTheirValues)
{
  struct Case {
    const char *function;
    int type;
    const char *printed;
  } cases[] = {
      {"seven", SYMBOL, "TRUE"},
      {"zero", SYMBOL, "FALSE"},
      {"minus-two", INTEGER, "-2"},
      {"big", INTEGER, "100000"},
      {"half-d", FLOAT, "0.5"},
      {"half-f", FLOAT, "0.5"},
      {"letter", SYMBOL, "q"},
      {"word-w", SYMBOL, "word"},
      {"word-s", STRING, "\"word\""},
      {"word-o", INSTANCE_NAME, "[word]"},
      {"fill-two", INTEGER, "2"},
      {"nothing", RVOID, ""},
      {"no-set", RVOID, ""},
  };
  // Each function is checked twice, by the type of its result and by its printed form, which also
  // shows the value. "word" prints bare, in quotes or in brackets according to the letter.
  for (const Case &c : cases) {
    DATA_OBJECT result = Evaluate(Call(c.function));
    EXPECT_EQ(result.type, c.type) << c.function;
    Captured.clear();
    PrintDataObject("ev-out", &result);
    EXPECT_EQ(Captured, c.printed) << c.function;
    EXPECT_FALSE(GetEvaluationError()) << c.function;
  }

  // A void result prints as nothing, yet its value is the FALSE symbol and not NULL.
  DATA_OBJECT voidResult = Evaluate(Call("nothing"));
  EXPECT_EQ(voidResult.value, VORLAFalseSymbol);

  DATA_OBJECT address = Evaluate(Call("address"));
  EXPECT_EQ(address.type, EXTERNAL_ADDRESS);
  EXPECT_EQ(address.value, (void *) &Captured);
  DATA_OBJECT instance = Evaluate(Call("instance"));
  EXPECT_EQ(instance.type, INSTANCE_ADDRESS);

  // A built fuzzy set is interned and the routine's record given back.
  DATA_OBJECT fuzzy = Evaluate(Call("one-point"));
  ASSERT_EQ(fuzzy.type, FUZZY_VALUE);
  struct fuzzy_value *stored = ValueToFuzzyValue(fuzzy.value);
  ASSERT_EQ(stored->n, 1);
  EXPECT_EQ(stored->x[0], 2.0);
}

TEST_F(EvaluationTest, CallNodeIsCurrentOnlyWhileItsRoutineRuns)
{
  InstallTestPrimitives();
  // The arguments are constants because AddTwo reads them without evaluating them.
  struct expr *outer = Call("add-two", {GenConstant(INTEGER, AddLong(2)), GenConstant(INTEGER, AddLong(3))});
  DATA_OBJECT result = Evaluate(outer);
  EXPECT_EQ(ValueToLong(result.value), 5);
  // Evaluate has released the node by now, so a CurrentExpression that still held it would point
  // at freed memory.
  EXPECT_EQ(CurrentExpression, nullptr);

  // Only the address of marker matters; its content is not read.
  int marker;
  DATA_OBJECT seen = Evaluate(GenConstant(EVAL_TYPE, &marker));
  EXPECT_STREQ(ValueToString(seen.value), "seen-node");
  EXPECT_EQ(CurrentExpression, nullptr);

  // A copy-to-evaluate type yields its node unchanged.
  DATA_OBJECT copied = Evaluate(GenConstant(COPY_TYPE, &marker));
  EXPECT_EQ(copied.type, COPY_TYPE);
  EXPECT_EQ(copied.value, (void *) &marker);
}

// A variable typed at the prompt that no bind gave a value, and a $?*name*
// that no argument list expanded (which has no record to evaluate it), are
// errors with the result FALSE.
TEST_F(EvaluationTest, UnboundVariablesAndLooseExpansionsAreErrors)
{
  struct Case {
    int type;
    const char *name;
    const char *message;
  } cases[] = {
      {SINGLEFIELD_VARIABLE, "x", "[EVALUATN1] Variable x is unbound\n"},
      {MULTIFIELD_VARIABLE, "rest", "[EVALUATN1] Variable rest is unbound\n"},
      {MULTIFIELD_GLOBAL_VARIABLE, "g", "[MISCFUN1] expand$ must be used in the argument list of a function call.\n"},
  };
  for (const Case &c : cases) {
    Captured.clear();
    // The case before leaves both flags set, so they are cleared to show that this case raises
    // them itself.
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
    DATA_OBJECT result = Evaluate(GenConstant(c.type, AddSymbol(c.name)));
    EXPECT_EQ(Captured, c.message);
    EXPECT_EQ(result.type, SYMBOL) << c.name;
    EXPECT_EQ(result.value, VORLAFalseSymbol) << c.name;
    EXPECT_TRUE(GetEvaluationError()) << c.name;
    EXPECT_TRUE(GetHaltExecution()) << c.name;
  }
}

// Error output of a dying test program goes to its standard error, where
// the death test can read it.
void ErrorsToStderr() { capture::ToStderr("evaluatn-stderr", 2000); }

TEST_F(EvaluationTest, InternalErrorsOfThePrimitiveTableEndTheProgram)
{
  InstallTestPrimitives();
  int marker;
  // The comma expression first sends errors to standard error and then does the fatal step, all in
  // the child process. The pattern is matched against the child's error output, and this process
  // goes on unharmed. Evaluation errors exit with 5, installation errors with 7.
  EXPECT_EXIT((ErrorsToStderr(), Evaluate(GenConstant(EMPTY_TYPE, &marker))), ::testing::ExitedWithCode(5),
              "VORLA SYSTEM ERROR \\*\\*\\*\nID = EVALUATN3\n");
  EXPECT_EXIT((ErrorsToStderr(), Evaluate(GenConstant(NO_EVAL_TYPE, &marker))), ::testing::ExitedWithCode(5),
              "ID = EVALUATN4\n");
  // The code is already taken by the call at the top of the test. The check after this one uses
  // the first index past the end of the table; both end with the same error.
  EXPECT_EXIT((ErrorsToStderr(), InstallPrimitive(&BusyRecord, BUSY_TYPE)), ::testing::ExitedWithCode(7),
              "ID = EVALUATN5\n");
  EXPECT_EXIT((ErrorsToStderr(), InstallPrimitive(&BusyRecord, MAXIMUM_PRIMITIVES)), ::testing::ExitedWithCode(7),
              "ID = EVALUATN5\n");

  // A function record with a letter outside the table.
  static struct FunctionDefinition badLetter;
  // The remaining fields are zeroed, so only the letter and the routine are set. 'e' is not among
  // the letters registered for these tests.
  memset(&badLetter, 0, sizeof(badLetter));
  badLetter.returnType = 'e';
  badLetter.functionPointer = PTIF Seven;
  EXPECT_EXIT((ErrorsToStderr(), Evaluate(GenConstant(FUNCTION_CALL, &badLetter))), ::testing::ExitedWithCode(5),
              "ID = EVALUATN2\n");
}

TEST_F(EvaluationTest, RunawayRecursionStopsWithAnErrorInsteadOfOverflowingTheStack)
{
  RecursionCalls = 0;
  DATA_OBJECT result = Evaluate(Call("recurse"));
  // The message appears once, although thousands of calls unwind after it.
  EXPECT_EQ(Captured, "[EVALUATN6] Evaluation nested too deeply; the expression was not evaluated.\n");
  EXPECT_TRUE(GetEvaluationError());
  EXPECT_TRUE(GetHaltExecution());
  EXPECT_EQ(result.type, SYMBOL);
  EXPECT_EQ(result.value, VORLAFalseSymbol);
  // A lower bound and not the exact limit: the limit may move, but ordinary deep nesting must not
  // run into it.
  EXPECT_GT(RecursionCalls, 2000);

  // Deep but finite nesting still evaluates, and so does the next command.
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
  Captured.clear();
  struct expr *chain = Call("seven");
  // Each round wraps the chain so far in another call, so the value of seven is passed up through
  // 2000 levels and must still arrive as TRUE.
  for (int i = 0; i < 2000; i++) chain = Call("nested", {chain});
  DATA_OBJECT deep = Evaluate(chain);
  EXPECT_EQ(Captured, "");
  EXPECT_FALSE(GetEvaluationError());
  EXPECT_EQ(deep.value, VORLATrueSymbol);
}

TEST_F(EvaluationTest, ReturnedValuesAreLoweredToTheCallersDepth)
{
  // A multifield made one level down and returned carries the caller's
  // depth: a cleanup at that depth keeps it, the all-depth cleanup after
  // the command frees it since nothing installed it.
  CurrentEvaluationDepth = 1;
  // From depth 1, nested goes to 2, make-pair creates the value there, and the return brings the
  // multifield and its symbol down to 1.
  DATA_OBJECT result = Evaluate(Call("nested", {Call("make-pair")}));
  ASSERT_EQ(result.type, MULTIFIELD);
  struct multifield *pair = (struct multifield *) result.value;
  EXPECT_EQ(pair->depth, 1);
  EXPECT_EQ(((SYMBOL_HN *) GetMFValue(pair, 0))->depth, 1);

  // With FALSE as the first argument only values deeper than the current depth are collected;
  // TRUE, used below, collects at every depth.
  PeriodicCleanup(FALSE, FALSE);
  ASSERT_TRUE(OnEphemeralList(pair));
  EXPECT_NE(FindSymbol("made-deep"), nullptr);

  CurrentEvaluationDepth = 0;
  PeriodicCleanup(TRUE, FALSE);
  EXPECT_FALSE(OnEphemeralList(pair));
  // The contents go with the multifield: neither the symbol nor the integer was installed by
  // anyone, so both leave their tables.
  EXPECT_EQ(FindSymbol("made-deep"), nullptr);
  EXPECT_EQ(FindLong(424242), nullptr);

  // Without the return path the same value stays at the depth it was made
  // at and a cleanup at the caller's depth takes it.
  CurrentEvaluationDepth = 2;
  DATA_OBJECT direct;
  // Called directly and not through the evaluator, so nothing lowers the result from depth 2.
  MakePair(&direct);
  CurrentEvaluationDepth = 1;
  PeriodicCleanup(FALSE, FALSE);
  EXPECT_FALSE(OnEphemeralList(direct.value));
}

TEST_F(EvaluationTest, PropagationLowersOnlyTheSelectedFields)
{
  CurrentEvaluationDepth = 4;
  struct multifield *mf = CreateMultifield(3);
  const char *words[] = {"prop-a", "prop-b", "prop-c"};
  for (long i = 0; i < 3; i++) {
    SetMFType(mf, i, SYMBOL);
    SetMFValue(mf, i, AddSymbol(words[i]));
  }
  DATA_OBJECT value;
  value.type = MULTIFIELD;
  value.value = mf;
  // begin and end are inclusive, so 1 and 1 select only the middle field.
  value.begin = 1;
  value.end = 1;

  CurrentEvaluationDepth = 2;
  PropagateReturnValue(&value);
  // The multifield is lowered to 2 along with the selected field, while fields 0 and 2 keep 4. Its
  // own depth therefore says nothing about whether all of its fields have been lowered.
  EXPECT_EQ(mf->depth, 2);
  EXPECT_EQ(((SYMBOL_HN *) GetMFValue(mf, 0))->depth, 4);
  EXPECT_EQ(((SYMBOL_HN *) GetMFValue(mf, 1))->depth, 2);
  EXPECT_EQ(((SYMBOL_HN *) GetMFValue(mf, 2))->depth, 4);

  // Depths are only ever lowered.
  CurrentEvaluationDepth = 3;
  PropagateReturnValue(&value);
  EXPECT_EQ(mf->depth, 2);

  // A part returned lowers only its fields, so the whole returned later
  // still lowers the rest; once every field is lowered, a return at that
  // depth or below leaves them alone, a shallower one lowers them again.
  value.begin = 0;
  value.end = 2;
  // The current depth is 3 and the multifield already stands at 2, but fields 0 and 2 still have
  // to come down from 4 to 3. Field 1 stays at 2, since a depth is not raised.
  PropagateReturnValue(&value);
  for (long i = 0; i < 3; i++) EXPECT_EQ(((SYMBOL_HN *) GetMFValue(mf, i))->depth, (i == 1) ? 2 : 3) << i;
  CurrentEvaluationDepth = 1;
  PropagateReturnValue(&value);
  for (long i = 0; i < 3; i++) EXPECT_EQ(((SYMBOL_HN *) GetMFValue(mf, i))->depth, 1) << i;
  CurrentEvaluationDepth = 0;
  PropagateReturnValue(&value);
  EXPECT_EQ(mf->depth, 0);
  for (long i = 0; i < 3; i++) EXPECT_EQ(((SYMBOL_HN *) GetMFValue(mf, i))->depth, 0) << i;

  DATA_OBJECT single;
  single.type = FLOAT;
  CurrentEvaluationDepth = 6;
  // Created at depth 6 and returned to depth 1. begin and end are left unset because a single
  // value has no range.
  single.value = AddDouble(123.25);
  CurrentEvaluationDepth = 1;
  PropagateReturnValue(&single);
  EXPECT_EQ(((FLOAT_HN *) single.value)->depth, 1);
}

// Facts and instances lower their own depth through their entity record;
// the records here count the calls instead.
enum { OTHER_DEPTH_TYPE = 38 };
// Calls counted by type code, so a call that reaches the wrong record shows up as well.
long DepthCalls[MAXIMUM_PRIMITIVES];
void *LastDepthValue = NULL;
void CountFactDepth(void *value) { DepthCalls[FACT_ADDRESS]++; LastDepthValue = value; }
void CountInstanceDepth(void *value) { DepthCalls[INSTANCE_ADDRESS]++; LastDepthValue = value; }
void CountOtherDepth(void *value) { DepthCalls[OTHER_DEPTH_TYPE]++; LastDepthValue = value; }
struct entityRecord FactDepthRecord, InstanceDepthRecord, OtherDepthRecord;

// Installs the records once, for the same reason as InstallTestPrimitives. It relies on nothing
// else in this program having claimed the fact and instance codes, since a second claim ends the
// program.
void InstallDepthPrimitives()
{
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct {
    struct entityRecord *record;
    int type;
    void (*propagate)(void *);
  } records[] = {{&FactDepthRecord, FACT_ADDRESS, CountFactDepth},
                 {&InstanceDepthRecord, INSTANCE_ADDRESS, CountInstanceDepth},
                 {&OtherDepthRecord, OTHER_DEPTH_TYPE, CountOtherDepth}};
  for (auto &r : records) {
    memset(r.record, 0, sizeof(*r.record));
    r.record->type = (unsigned) r.type;
    r.record->propagateDepth = r.propagate;
    InstallPrimitive(r.record, r.type);
  }
}

TEST_F(EvaluationTest, PropagationReachesEveryKindWithADepthAndNoOther)
{
  InstallDepthPrimitives();
  int entity;
  // A record shaped like an atom, for the kinds that must not be touched as
  // atoms: if one were, its depth would change.
  struct genericHashNode lookalike;
  memset(&lookalike, 0, sizeof(lookalike));

  CurrentEvaluationDepth = 5;
  struct fuzzy_value *set = OnePointSet();
  void *fuzzy = AddFuzzyValue(set);
  // The set can be released here because AddFuzzyValue's result, which the table below uses, stays
  // valid without it.
  rtnFuzzyValue(set);
  struct Case {
    int type;
    void *value;
    bool lowered;       // the atom's own depth stamp is lowered
    int entityCalls;    // type whose propagateDepth must run, or -1
  } cases[] = {
      {INTEGER, AddLong(918273), true, -1},
      {FLOAT, AddDouble(91.8273), true, -1},
      {SYMBOL, AddSymbol("depth-sym"), true, -1},
      {STRING, AddSymbol("depth-str"), true, -1},
      {INSTANCE_NAME, AddSymbol("depth-ins"), true, -1},
      {FUZZY_VALUE, fuzzy, true, -1},
      {FACT_ADDRESS, &entity, false, FACT_ADDRESS},
      {INSTANCE_ADDRESS, &entity, false, INSTANCE_ADDRESS},
      {EXTERNAL_ADDRESS, &lookalike, false, -1},
      {OTHER_DEPTH_TYPE, &lookalike, false, -1},
      {RVOID, &lookalike, false, -1},
  };

  // The other-type record has a depth routine too, yet it must not be called: only fact and
  // instance addresses are passed on to their records.
  for (const Case &c : cases) {
    lookalike.depth = 5;
    memset(DepthCalls, 0, sizeof(DepthCalls));
    LastDepthValue = NULL;
    // Sets the depth by hand, so each case starts from 5. The cast works because every kind of
    // atom begins with the fields of genericHashNode.
    if (c.lowered) ((struct genericHashNode *) c.value)->depth = 5;

    CurrentEvaluationDepth = 2;
    DATA_OBJECT single = {NULL, (unsigned short) c.type, c.value, 0, 0, NULL};
    PropagateReturnValue(&single);
    if (c.lowered) {
      EXPECT_EQ(((struct genericHashNode *) c.value)->depth, 2) << "type " << c.type;
    }
    EXPECT_EQ(lookalike.depth, 5) << "type " << c.type;
    // All three counters are checked for each case, so both a missing call and a call to the wrong
    // record fail.
    for (int t : {(int) FACT_ADDRESS, (int) INSTANCE_ADDRESS, (int) OTHER_DEPTH_TYPE}) {
      EXPECT_EQ(DepthCalls[t], (t == c.entityCalls) ? 1 : 0) << "type " << c.type << " record " << t;
    }
    if (c.entityCalls >= 0) {
      EXPECT_EQ(LastDepthValue, c.value) << "type " << c.type;
    }
  }

  // The same rule holds for each selected field of a multifield.
  CurrentEvaluationDepth = 5;
  struct multifield *mf = CreateMultifield(4);
  SetMFType(mf, 0, FACT_ADDRESS);
  SetMFValue(mf, 0, &entity);
  SetMFType(mf, 1, EXTERNAL_ADDRESS);
  SetMFValue(mf, 1, &lookalike);
  SetMFType(mf, 2, INTEGER);
  SetMFValue(mf, 2, AddLong(918274));
  SetMFType(mf, 3, INSTANCE_ADDRESS);
  SetMFValue(mf, 3, &entity);
  lookalike.depth = 5;
  memset(DepthCalls, 0, sizeof(DepthCalls));
  CurrentEvaluationDepth = 1;
  // Fields 0 to 2 are selected, which leaves the instance address in field 3 out.
  DATA_OBJECT range = {NULL, MULTIFIELD, mf, 0, 2, NULL};
  PropagateReturnValue(&range);
  EXPECT_EQ(mf->depth, 1);
  EXPECT_EQ(DepthCalls[FACT_ADDRESS], 1);
  EXPECT_EQ(DepthCalls[INSTANCE_ADDRESS], 0);  // outside the range
  EXPECT_EQ(lookalike.depth, 5);
  EXPECT_EQ(((INTEGER_HN *) GetMFValue(mf, 2))->depth, 1);
}

TEST_F(EvaluationTest, PrintsValuesAndRejectsUnknownTypes)
{
  struct multifield *mf = CreateMultifield(3);
  SetMFType(mf, 0, SYMBOL);
  SetMFValue(mf, 0, AddSymbol("a"));
  SetMFType(mf, 1, FLOAT);
  SetMFValue(mf, 1, AddDouble(1.5));
  SetMFType(mf, 2, STRING);
  SetMFValue(mf, 2, AddSymbol("s"));

  // A range whose end lies before its begin is empty: with begin 3 and end 2 the length is 2 - 3 +
  // 1 = 0, and it prints as "()".
  struct Case {
    DATA_OBJECT value;
    const char *printed;
  } cases[] = {
      {{NULL, MULTIFIELD, mf, 0, 2, NULL}, "(a 1.5 \"s\")"},
      {{NULL, MULTIFIELD, mf, 1, 1, NULL}, "(1.5)"},
      {{NULL, MULTIFIELD, mf, 3, 2, NULL}, "()"},
      {{NULL, INTEGER, AddLong(-7), 0, 0, NULL}, "-7"},
      {{NULL, SYMBOL, AddSymbol("sym"), 0, 0, NULL}, "sym"},
  };
  for (Case &c : cases) {
    Captured.clear();
    PrintDataObject("ev-out", &c.value);
    EXPECT_EQ(Captured, c.printed);
  }
  // Printing known types must not raise the halt flag; the unknown types below must.
  EXPECT_FALSE(GetHaltExecution());

  for (int type : {GLOBAL_VARIABLE, DEFGLOBAL_PTR, 104}) {
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
    Captured.clear();
    DATA_OBJECT unknown = {NULL, (unsigned short) type, NULL, 0, 0, NULL};
    PrintDataObject("ev-out", &unknown);
    // The type code is part of the text in decimal, as in "<UnknownPrintType104>", and printing
    // such a value also counts as an evaluation error.
    EXPECT_EQ(Captured, "<UnknownPrintType" + std::to_string(type) + ">");
    EXPECT_TRUE(GetHaltExecution());
    EXPECT_TRUE(GetEvaluationError());
  }
}

TEST_F(EvaluationTest, InstallationFollowsTheType)
{
  InstallTestPrimitives();
  SYMBOL_HN *symbol = AddSymbol("install-me");
  BITMAP_HN *bits = AddBitMap("ab", 2);
  FLOAT_HN *floating = AddDouble(66.25);
  INTEGER_HN *integer = AddLong(6625);
  int marker;

  // count points at the use count that must move, or is NULL for a type without one. busyDelta is
  // the change expected in BusyCount.
  struct Case {
    int type;
    void *value;
    long *count;
    long busyDelta;
  } cases[] = {
      {SYMBOL, symbol, &symbol->count, 0},
      {STRING, symbol, &symbol->count, 0},
      {INSTANCE_NAME, symbol, &symbol->count, 0},
      {GLOBAL_VARIABLE, symbol, &symbol->count, 0},
      {FLOAT, floating, &floating->count, 0},
      {INTEGER, integer, &integer->count, 0},
      {BITMAP_TYPE, bits, &bits->count, 0},
      {BUSY_TYPE, &marker, NULL, 1},
      {EMPTY_TYPE, &marker, NULL, 0},
      {RVOID, NULL, NULL, 0},
  };
  // Each type is installed and then deinstalled, and both counters must return to where they were.
  // Types without a record or a count pass through without effect.
  for (const Case &c : cases) {
    long before = (c.count != NULL) ? *c.count : 0;
    long busyBefore = BusyCount;
    AtomInstall(c.type, c.value);
    if (c.count != NULL) {
      EXPECT_EQ(*c.count, before + 1) << "type " << c.type;
    }
    EXPECT_EQ(BusyCount, busyBefore + c.busyDelta) << "type " << c.type;
    AtomDeinstall(c.type, c.value);
    if (c.count != NULL) {
      EXPECT_EQ(*c.count, before) << "type " << c.type;
    }
    EXPECT_EQ(BusyCount, busyBefore) << "type " << c.type;
  }

  // A multifield value installs the whole multifield, not only its range.
  struct multifield *mf = CreateMultifield(2);
  SetMFType(mf, 0, SYMBOL);
  SetMFValue(mf, 0, symbol);
  SetMFType(mf, 1, INTEGER);
  SetMFValue(mf, 1, AddLong(77));
  DATA_OBJECT range = {NULL, MULTIFIELD, mf, 1, 1, NULL};
  ValueInstall(&range);
  EXPECT_EQ(mf->busyCount, 1);
  // Field 0 lies outside the range 1..1 and is counted all the same. The count is exactly 1
  // because the loop above released everything it installed.
  EXPECT_EQ(symbol->count, 1);
  EXPECT_EQ(((INTEGER_HN *) GetMFValue(mf, 1))->count, 1);
  ValueDeinstall(&range);
  EXPECT_EQ(mf->busyCount, 0);
  EXPECT_EQ(symbol->count, 0);
}

TEST_F(EvaluationTest, ReturnValuesReleasesAChainOfRecords)
{
  SYMBOL_HN *symbol = AddSymbol("chained");
  DATA_OBJECT *first = get_struct(dataObject);
  DATA_OBJECT *second = get_struct(dataObject);
  first->type = SYMBOL;
  first->value = symbol;
  first->next = second;
  second->type = SYMBOL;
  second->value = symbol;
  second->next = NULL;
  ValueInstall(first);
  ValueInstall(second);
  // Both records hold the same symbol and each counts once.
  ASSERT_EQ(symbol->count, 2);
  // Releases the value of every record in the chain along with the records, so first and second
  // must not be used after this. An empty chain, as in the last call, is accepted.
  ReturnValues(first);
  EXPECT_EQ(symbol->count, 0);
  ReturnValues(NULL);
}

TEST_F(EvaluationTest, CopiesAndErrorValues)
{
  // This multifield is not left to the collector; the test gives it back itself at the end.
  struct multifield *mf = CreateMultifield2(3);
  for (long i = 0; i < 3; i++) {
    SetMFType(mf, i, INTEGER);
    SetMFValue(mf, i, AddLong(i + 10));
  }
  DATA_OBJECT source = {NULL, MULTIFIELD, mf, 1, 2, NULL};

  DATA_OBJECT kept, collected;
  // The last argument decides who owns the copy. With FALSE it stays off the collector's list and
  // has to be returned by hand, as kept is below; with TRUE it is collected.
  CopyDataObject(&kept, &source, FALSE);
  CopyDataObject(&collected, &source, TRUE);
  for (DATA_OBJECT *copy : {&kept, &collected}) {
    EXPECT_NE(copy->value, (void *) mf);
    EXPECT_EQ(copy->begin, 0);
    EXPECT_EQ(copy->end, 1);
    EXPECT_EQ(GetMFLength(copy->value), 2);
    // The source holds 10, 11 and 12 and selects fields 1 to 2, so a copy holds 11 and 12,
    // renumbered from 0.
    EXPECT_EQ(ValueToLong(GetMFValue(copy->value, 0)), 11);
  }
  EXPECT_FALSE(OnEphemeralList(kept.value));
  EXPECT_TRUE(OnEphemeralList(collected.value));
  ReturnMultifield(kept.value);

  // The range 5..9 has no meaning for a symbol. The copy shares the atom and makes no new one.
  DATA_OBJECT single = {NULL, SYMBOL, AddSymbol("one"), 5, 9, NULL}, copy;
  CopyDataObject(&copy, &single, TRUE);
  EXPECT_EQ(copy.type, SYMBOL);
  EXPECT_EQ(copy.value, single.value);

  DATA_OBJECT error;
  // The error value is a new multifield without fields, with begin and end set so that the length
  // comes out as 0.
  SetMultifieldErrorValue(&error);
  EXPECT_EQ(error.type, MULTIFIELD);
  EXPECT_EQ(GetMFLength(error.value), 0);
  EXPECT_EQ(error.end - error.begin + 1, 0);
  EXPECT_TRUE(OnEphemeralList(error.value));
  ReturnMultifield(mf);
}

TEST_F(EvaluationTest, ValuesConvertBackToConstants)
{
  struct multifield *mf = CreateMultifield(3);
  const char *words[] = {"c1", "c2", "c3"};
  for (long i = 0; i < 3; i++) {
    SetMFType(mf, i, SYMBOL);
    SetMFValue(mf, i, AddSymbol(words[i]));
  }
  DATA_OBJECT range = {NULL, MULTIFIELD, mf, 1, 2, NULL};
  // Fields 1 to 2 become two constants linked through nextArg, in their order in the multifield.
  struct expr *chain = ConvertValueToExpression(&range);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(CountArguments(chain), 2);
  EXPECT_EQ(chain->type, SYMBOL);
  EXPECT_STREQ(ValueToString(chain->value), "c2");
  EXPECT_STREQ(ValueToString(chain->nextArg->value), "c3");
  ReturnExpression(chain);

  DATA_OBJECT single = {NULL, INTEGER, AddLong(5), 0, 0, NULL};
  struct expr *one = ConvertValueToExpression(&single);
  EXPECT_EQ(one->type, INTEGER);
  // The node refers to the same integer atom as the value.
  EXPECT_EQ(one->value, single.value);
  EXPECT_EQ(one->nextArg, nullptr);
  ReturnExpression(one);

  // An empty multifield becomes a call of create$ without arguments, once
  // that function exists.
  DATA_OBJECT empty = {NULL, MULTIFIELD, mf, 1, 0, NULL};
  // Only the function's record is needed, to compare with the node; the routine behind it is not
  // called.
  if (FindFunction("create$") == NULL) DefineFunction2("create$", 'm', PTIF MakePair, "MakePair", NULL);
  struct expr *call = ConvertValueToExpression(&empty);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->type, FUNCTION_CALL);
  EXPECT_EQ(call->value, (void *) FindFunction("create$"));
  EXPECT_EQ(call->argList, nullptr);
  ReturnExpression(call);
}

TEST_F(EvaluationTest, AtomicHashValues)
{
  double tenth = 0.1;  // bit pattern 0x3FB999999999999A
  SYMBOL_HN *symbol = AddSymbol("hash-me");
  // Position -1 gives the plain hash. From 0 on it is multiplied by 29 plus the position and cut
  // to 16 bits: 70000 becomes 4464, and at position 0 that is 4464 * 29 = 129456, which leaves
  // 63920. Floats use the low 16 bits of their bit pattern, symbols and strings their bucket, and
  // other types their type code.
  struct Case {
    int type;
    void *value;
    int position;
    unsigned expected;
  } cases[] = {
      {INTEGER, AddLong(70000), -1, 70000 & 0xFFFF},
      {INTEGER, AddLong(70000), 0, (unsigned) ((70000 & 0xFFFF) * 29) & 0xFFFF},
      {INTEGER, AddLong(-1), -1, 0xFFFF},
      {FLOAT, AddDouble(tenth), -1, 0x999A},
      {FLOAT, AddDouble(tenth), 3, (0x999Au * 32u) & 0xFFFF},
      {SYMBOL, symbol, -1, symbol->bucket},
      {STRING, symbol, 1, (symbol->bucket * 30u) & 0xFFFF},
      {RVOID, NULL, -1, RVOID},
      {MULTIFIELD, NULL, 2, MULTIFIELD * 31},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetAtomicHashValue(c.type, c.value, c.position), c.expected)
        << "type " << c.type << " position " << c.position;
  }
}

TEST_F(EvaluationTest, ExternalCallByName)
{
  DATA_OBJECT result;
  // The arguments come as text and are parsed into constants. The answer is the error flag, so
  // FALSE means the call succeeded.
  EXPECT_FALSE(VORLAFunctionCall("add-two", "40 2", &result));
  EXPECT_EQ(result.type, INTEGER);
  EXPECT_EQ(ValueToLong(result.value), 42);

  // A halt left from before is cleared at depth 0.
  SetHaltExecution(TRUE);
  EXPECT_FALSE(VORLAFunctionCall("seven", "", &result));
  EXPECT_EQ(result.value, VORLATrueSymbol);
  EXPECT_FALSE(GetHaltExecution());

  Captured.clear();
  // An unknown name answers TRUE with the FALSE symbol as the result. The flags are not reset by
  // hand here, and the next call still answers FALSE.
  EXPECT_TRUE(VORLAFunctionCall("no-such-function", "1", &result));
  EXPECT_EQ(Captured, "[EVALUATN2] No function, generic function or deffunction of name "
                      "no-such-function exists for external call.\n");
  EXPECT_EQ(result.value, VORLAFalseSymbol);

  // Entered from outside any evaluation, the call first collects at every
  // depth; entered while an expression is being evaluated it must not,
  // since the caller's pending values are still in use.
  struct multifield *pending = CreateMultifield(0);
  int marker;
  struct expr *caller = GenConstant(EXTERNAL_ADDRESS, &marker);
  // A current expression makes the next call look like one made from within an evaluation, even at
  // depth 0.
  CurrentExpression = caller;
  EXPECT_FALSE(VORLAFunctionCall("seven", "", &result));
  EXPECT_TRUE(OnEphemeralList(pending));
  // Cleared before the node is released, so that it does not point at freed memory, and so that
  // the next call counts as coming from outside and collects the pending multifield.
  CurrentExpression = NULL;
  ReturnExpression(caller);
  EXPECT_FALSE(VORLAFunctionCall("seven", "", &result));
  EXPECT_FALSE(OnEphemeralList(pending));

  Captured.clear();
  // The arguments must be constants, so the variable ?x is refused while they are parsed. Only the
  // error's id is looked for, which leaves the wording of the message open.
  EXPECT_TRUE(VORLAFunctionCall("add-two", "1 ?x", &result));
  EXPECT_NE(Captured.find("[EXPRNPSR7]"), std::string::npos) << Captured;
}

}  // namespace
