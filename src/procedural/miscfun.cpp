/*
 * miscfun.cpp: the functions that belong to no other family: unique
 * symbols, the pseudo-random generator, length$, create$, the memory
 * commands, the build's options report, apropos, the restriction strings of
 * functions, the sequence-operator switch, and the expansion of multifield
 * arguments into separate arguments ("(expansion-call)" and expand$).
 */
#include "miscfun.h"

#include <stdio.h>
#include <string.h>

#include "argacces.h"
#include "dffnxfun.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "memory.h"
#include "multifld.h"
#include "prntutil.h"
#include "prng.h"
#include "router.h"
#include "symbol.h"
#include "sysdep.h"

namespace {

// Shared counter behind gensym, gensym* and setgen. It holds the number the next generated name
// will carry, not the last one used, and it moves on even when gensym* rejects a candidate.
VORLA_INT GensymNumber = 1;

// The text of the next candidate gensym name; consumes one counter value.
void NextGensymText(char *buffer, size_t size) {
  // With a 64-bit long the longest text is "gen", a sign, 19 digits and the terminator, 24 bytes
  // in all, so the callers' 32-byte buffers hold any counter value.
  snprintf(buffer, size, "gen%ld", static_cast<long>(GensymNumber));
  // The addition is done in uint32_t because unsigned arithmetic wraps around, whereas stepping a
  // signed counter past its largest value would be undefined behaviour.
  GensymNumber = static_cast<VORLA_INT>(static_cast<uint32_t>(GensymNumber) + 1U);
}

// One line of the options report. OptionsCommand prints the label and then the value with nothing
// in between, so the label must end in its own space and the value must bring the newline.
struct OptionLine {
  const char *label;
  const char *value;
};

// The machine and compiler this program was built for, named on the first
// line of options.
#if defined(__x86_64__) || defined(_M_X64)
#define VORLA_MACHINE "x86-64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define VORLA_MACHINE "ARM64"
#elif defined(__i386__) || defined(_M_IX86)
#define VORLA_MACHINE "x86"
#elif defined(__arm__)
#define VORLA_MACHINE "ARM"
#elif defined(__riscv)
#define VORLA_MACHINE "RISC-V"
#elif defined(__powerpc64__)
#define VORLA_MACHINE "PowerPC 64"
#else
#define VORLA_MACHINE "Unknown machine"
#endif

#if defined(__linux__)
#define VORLA_SYSTEM "Linux"
#elif defined(__APPLE__)
#define VORLA_SYSTEM "macOS"
#elif defined(_WIN32)
#define VORLA_SYSTEM "Windows"
#elif defined(__FreeBSD__)
#define VORLA_SYSTEM "FreeBSD"
#else
#define VORLA_SYSTEM "POSIX"
#endif

// Two levels are needed because # does not expand its operand. The outer macro expands its
// argument first, so __GNUC__ becomes its number before it is quoted; with one level the text
// would be the macro's name.
#define VORLA_STRINGIFY2(x) #x
#define VORLA_STRINGIFY(x) VORLA_STRINGIFY2(x)
#if defined(__clang__)
// Clang also defines __GNUC__, so it has to be tested before the GCC branch or it would be
// reported as GCC.
#define VORLA_COMPILER "Clang " __clang_version__
#elif defined(__GNUC__)
#define VORLA_COMPILER "GCC " VORLA_STRINGIFY(__GNUC__) "." VORLA_STRINGIFY(__GNUC_MINOR__) "." VORLA_STRINGIFY(__GNUC_PATCHLEVEL__)
#elif defined(_MSC_VER)
#define VORLA_COMPILER "Microsoft C++ " VORLA_STRINGIFY(_MSC_VER)
#else
#define VORLA_COMPILER "C++ compiler"
#endif

// Apart from the machine line, the values are fixed text and not derived from any build setting,
// so a change in what the program supports must be entered here by hand. The order of the entries
// is the order of the printout.
const OptionLine OptionLines[] = {
    {"Machine type: ", VORLA_MACHINE " " VORLA_SYSTEM ", " VORLA_COMPILER "\n"},
    {"ANSI Compiler is ", "ON\n"},
    {"Defrule construct is ", "ON\n"},
    {"  Conflict resolution strategies are ", "ON\n"},
    {"  Dynamic salience is ", "ON\n"},
    {"  Incremental reset is ", "ON\n"},
    {"  Logical dependencies (truth maintenance) are ", "ON\n"},
    {"Defmodule construct is ", "ON\n"},
    {"Deftemplate construct is ", "ON\n"},
    {"  Deffacts construct is ", "ON\n"},
    {"Defglobal construct is ", "ON\n"},
    {"Deffunction construct is ", "ON\n"},
    {"Defgeneric/Defmethod constructs are ", "ON\n"},
    {"  Imperative methods are ", "ON\n"},
    {"Object System is ", "ON\n"},
    {"  Definstances construct is ", "ON\n"},
    {"  Imperative (around/shadowed) message-handlers are ", "ON\n"},
    {"  Auxiliary (before/after) message-handlers are ", "ON\n"},
    {"  Instance-set queries are ", "ON\n"},
    {"  Direct pattern-matching on instances is ", "ON\n"},
    {"  Binary loading of instances is ", "ON\n"},
    {"  Binary saving of instances is ", "ON\n"},
    {"Extended math package is ", "ON\n"},
    {"Text processing package is ", "ON\n"},
    {"Help system is ", "ON\n"},
    {"Bload capability is ", "BLOAD AND BSAVE\n"},
    {"EMACS Editor is ", "OFF\n"},
    {"Construct compiler is ", "ON\n"},
    {"Basic I/O is ", "ON\n"},
    {"Extended I/O is ", "ON\n"},
    {"String function package is ", "ON\n"},
    {"Multifield function package is ", "ON\n"},
    {"Debugging functions are ", "ON\n"},
    {"Block memory is ", "OFF\n"},
    {"Window Interface flag is ", "ON\n"},
    {"Short link names are ", "OFF\n"},
    {"Developer flag is ", "OFF\n"},
    {"Run time module is ", "OFF\n"},
};

// Both pointers are filled in at the end of MiscFunctionDefinitions and stay NULL until then. They
// let the expansion code recognise and build calls by comparing pointers instead of looking names
// up at run time.
struct FunctionDefinition *ExpandFunction = NULL;
struct FunctionDefinition *SetErrorFunction = NULL;

// The NULL test matters before the function pointers are set: without it a call node whose value
// is NULL would count as a match.
bool IsCallOf(struct expr *node, struct FunctionDefinition *function) {
  return node->type == FUNCTION_CALL && function != NULL && node->value == function;
}

// Expands the expand$ arguments of one argument list in place (the list is
// a private copy). A failed expansion is replaced by a call that raises the
// error again when the rebuilt call evaluates it, and ends the walk of
// this list.
struct expr *ExpandArgumentList(struct expr *list, DATA_OBJECT *result) {
  // link is the address of the pointer that leads to the current node, either list itself or the
  // nextArg of the node before it. Replacing or removing a node is therefore the same assignment
  // at the head as anywhere else.
  struct expr **link = &list;
  while (*link != NULL) {
    struct expr *arg = *link;
    if (IsCallOf(arg, ExpandFunction)) {
      // Only the argument of expand$ is evaluated, never the expand$ node itself, whose own
      // function does nothing but raise an error.
      EvaluateExpression(arg->argList, result);
      if (EvaluationError || result->type != MULTIFIELD) {
        // An evaluation that already failed gets no second message; the type error is for a value
        // that was computed but is not a multifield.
        if (!EvaluationError) ExpectedTypeError2("expand$", 1);
        struct expr *substitute = GenConstant(FUNCTION_CALL, SetErrorFunction);
        // The substitute takes over the tail, and arg is cut loose from it before being released,
        // so that the remaining arguments are not released along with arg.
        substitute->nextArg = arg->nextArg;
        arg->nextArg = NULL;
        ReturnExpression(arg);
        *link = substitute;
        // The flags are cleared so that the rebuilt call can still be evaluated. The error is not
        // lost: the substitute sets it again when its turn as an argument comes.
        SetEvaluationError(FALSE);
        SetHaltExecution(FALSE);
        return list;
      }
      // The expand$ node is unlinked before its fields go in. For an empty multifield the loop
      // below inserts nothing, so the argument simply disappears and the walk goes on with the one
      // after it.
      struct expr *after = arg->nextArg;
      arg->nextArg = NULL;
      ReturnExpression(arg);
      *link = after;
      struct multifield *fields = static_cast<struct multifield *>(result->value);
      for (long i = result->begin; i <= result->end; i++) {
        // Each field becomes a constant placed before the remaining tail, and link then moves
        // behind it, which keeps the fields in order. Expanding a multifield (a b) between x and y
        // gives x a y, then x a b y.
        struct expr *constant = GenConstant(GetMFType(fields, i), GetMFValue(fields, i));
        constant->nextArg = *link;
        *link = constant;
        link = &constant->nextArg;
      }
      // link already points at the first argument after the inserted fields, so the advance at the
      // bottom of the loop must be skipped or that argument would be missed.
      continue;
    }
    // Nested calls are expanded too, each in its own list. A failure inside one ends only that
    // inner walk, and the outer list continues with its next argument.
    if (arg->argList != NULL) arg->argList = ExpandArgumentList(arg->argList, result);
    link = &arg->nextArg;
  }
  return list;
}

// The parser rewrites every $?*name* that stands in the argument list of a
// call into an expansion of the global's value; one left as it was is a
// value of its own (a defglobal's initial value, a slot default, a field of
// a deffacts), which has no single value to evaluate to.
bool HoldsLooseExpansion(struct expr *chain) {
  // Searches the whole tree, siblings by the loop and arguments by recursion, and stops at the
  // first hit. An empty chain holds nothing and gives false.
  for (; chain != NULL; chain = chain->nextArg) {
    if ((chain->type == MULTIFIELD_GLOBAL_VARIABLE) || HoldsLooseExpansion(chain->argList)) return true;
  }
  return false;
}

}  // namespace

extern "C" {

// Registers the family under its command names. Some functions appear under two names, such as
// length and length$, and their error messages then use just one of them.
void MiscFunctionDefinitions(void) {
  DefineFunction2("gensym", 'w', PTIF GensymFunction, "GensymFunction", "00");
  DefineFunction2("gensym*", 'w', PTIF GensymStarFunction, "GensymStarFunction", "00");
  DefineFunction2("setgen", 'l', PTIF SetgenFunction, "SetgenFunction", "11i");
  DefineFunction2("system", 'v', PTIF gensystem, "gensystem", "1*k");
  DefineFunction2("length", 'l', PTIF LengthFunction, "LengthFunction", "11q");
  DefineFunction2("length$", 'l', PTIF LengthFunction, "LengthFunction", "11q");
  DefineFunction2("time", 'd', PTIF gentime, "gentime", "00");
  DefineFunction2("random", 'l', PTIF RandomFunction, "RandomFunction", "00");
  DefineFunction2("seed", 'v', PTIF SeedFunction, "SeedFunction", "11i");
  DefineFunction2("conserve-mem", 'v', PTIF ConserveMemCommand, "ConserveMemCommand", "11w");
  DefineFunction2("release-mem", 'l', PTIF ReleaseMemCommand, "ReleaseMemCommand", "00");
  DefineFunction2("mem-used", 'l', PTIF MemUsedCommand, "MemUsedCommand", "00");
  DefineFunction2("mem-requests", 'l', PTIF MemRequestsCommand, "MemRequestsCommand", "00");
  DefineFunction2("options", 'v', PTIF OptionsCommand, "OptionsCommand", "00");
  // No restriction string is given here, since the arguments belong to the wrapped call;
  // ExpandFuncCall checks their number against that call's own definition.
  DefineFunction2("(expansion-call)", 'u', PTIF ExpandFuncCall, "ExpandFuncCall", NULL);
  DefineFunction2("expand$", 'u', PTIF DummyExpandFuncMultifield, "DummyExpandFuncMultifield", "11m");
  FuncSeqOvlFlags("expand$", FALSE, FALSE);
  DefineFunction2("(set-evaluation-error)", 'w', PTIF CauseEvaluationError, "CauseEvaluationError", NULL);
  DefineFunction2("set-sequence-operator-recognition", 'b', PTIF SetSORCommand, "SetSORCommand", "11w");
  DefineFunction2("get-sequence-operator-recognition", 'b', PTIF GetSequenceOperatorRecognition,
                  "GetSequenceOperatorRecognition", "00");
  DefineFunction2("get-function-restrictions", 's', PTIF GetFunctionRestrictions,
                  "GetFunctionRestrictions", "11w");
  DefineFunction2("create$", 'm', PTIF CreateFunction, "CreateFunction", NULL);
  DefineFunction2("mv-append", 'm', PTIF CreateFunction, "CreateFunction", NULL);
  DefineFunction2("apropos", 'v', PTIF AproposCommand, "AproposCommand", "11w");

  // These lookups must follow the definitions above, because they search for the functions just
  // registered.
  ExpandFunction = FindFunction("expand$");
  SetErrorFunction = FindFunction("(set-evaluation-error)");
}

// Takes the next name without checking whether the symbol is already in use, so the result may
// equal an existing symbol; gensym* is the variant that checks.
void *GensymFunction(void) {
  ArgCountCheck("gensym", EXACTLY, 0);
  char text[32];
  NextGensymText(text, sizeof(text));
  return AddSymbol(text);
}

void *GensymStarFunction(void) {
  ArgCountCheck("gensym*", EXACTLY, 0);
  char text[32];
  // Names that already exist are skipped, and each one tried uses up a number. With the counter at
  // 1 and gen1 and gen2 present, the result is gen3 and the counter is left at 4.
  do {
    NextGensymText(text, sizeof(text));
  } while (FindSymbol(text) != NULL);
  return AddSymbol(text);
}

// On success the new value is returned and becomes the number of the very next name: after setgen
// 5, gensym yields gen5. Every failure leaves the counter alone and returns its current value.
VORLA_INT SetgenFunction(void) {
  if (ArgCountCheck("setgen", EXACTLY, 1) == -1) return GensymNumber;
  DATA_OBJECT arg;
  if (ArgTypeCheck("setgen", 1, INTEGER, &arg) == FALSE) return GensymNumber;
  VORLA_INT n = DOToLong(arg);
  if (n < 1) {
    ExpectedTypeError1("setgen", 1, "number (greater than or equal to 1)");
    return GensymNumber;
  }
  GensymNumber = n;
  return n;
}

// Accepts a symbol, a string or a multifield, and returns -1 on every failure. For text the count
// is in bytes, as strlen gives it, so a character encoded in several bytes counts more than once.
VORLA_INT LengthFunction(void) {
  if (ArgCountCheck("length$", EXACTLY, 1) == -1) return -1;
  DATA_OBJECT arg;
  RtnUnknown(1, &arg);
  if (GetType(arg) == SYMBOL || GetType(arg) == STRING) {
    VORLA_INT length;
    if (!CheckTextLength("length$", strlen(DOToString(arg)), &length)) return -1;
    return length;
  }
  if (GetType(arg) == MULTIFIELD) return static_cast<VORLA_INT>(GetDOLength(arg));
  SetEvaluationError(TRUE);
  ExpectedTypeError2("length$", 1);
  return -1;
}

VORLA_INT RandomFunction(void) {
  ArgCountCheck("random", EXACTLY, 0);
  return NextRandomNumber();
}

void SeedFunction(void) {
  if (ArgCountCheck("seed", EXACTLY, 1) == -1) return;
  DATA_OBJECT arg;
  if (ArgTypeCheck("seed", 1, INTEGER, &arg) == FALSE) return;
  // Only the low 16 bits of the seed are used, so seeds that differ by a multiple of 65536 start
  // the same sequence: 65537 acts as 1, and -1 as 65535.
  SeedRandomGenerator(static_cast<uint32_t>(DOToLong(arg)) & 0xFFFFU);
}

void ConserveMemCommand(void) {
  if (ArgCountCheck("conserve-mem", EXACTLY, 1) == -1) return;
  DATA_OBJECT arg;
  if (ArgTypeCheck("conserve-mem", 1, SYMBOL, &arg) == FALSE) return;
  // The match is exact and case-sensitive; any other symbol is reported as an error and leaves the
  // setting unchanged.
  const char *argument = DOToString(arg);
  if (strcmp(argument, "on") == 0) SetConserveMemory(TRUE);
  else if (strcmp(argument, "off") == 0) SetConserveMemory(FALSE);
  else ExpectedTypeError1("conserve-mem", 1, "symbol with value on or off");
}

VORLA_INT ReleaseMemCommand(void) {
  if (ArgCountCheck("release-mem", EXACTLY, 0) == -1) return 0;
  return static_cast<VORLA_INT>(ReleaseMem(-1, FALSE));
}

VORLA_INT MemUsedCommand(void) {
  if (ArgCountCheck("mem-used", EXACTLY, 0) == -1) return 0;
  return static_cast<VORLA_INT>(MemUsed());
}

VORLA_INT MemRequestsCommand(void) {
  if (ArgCountCheck("mem-requests", EXACTLY, 0) == -1) return 0;
  return static_cast<VORLA_INT>(MemRequests());
}

void OptionsCommand(void) {
  if (ArgCountCheck("options", EXACTLY, 0) == -1) return;
  for (const OptionLine &line : OptionLines) {
    PrintVORLA(WDISPLAY, line.label);
    PrintVORLA(WDISPLAY, line.value);
  }
}

// Runs a call whose argument count is known only at run time. The node's single argument is the
// real call; its arguments are copied, expanded and hung on a temporary call node, which is
// checked, evaluated and released.
void ExpandFuncCall(DATA_OBJECT_PTR result) {
  SetFalseResult(result);
  struct expr *prepared = CurrentExpression->argList;
  if (prepared == NULL) return;

  // The expansion edits the list in place, so it works on a copy; otherwise a second evaluation of
  // the same expression would find the first run's values in place of expand$. result serves only
  // as scratch space here and is reset to FALSE below.
  struct expr *arguments = ExpandArgumentList(CopyExpression(prepared->argList), result);
  struct expr *call = GenConstant(prepared->type, prepared->value);
  call->argList = arguments;
  SetFalseResult(result);

  // Counted after expansion, so a multifield of three fields adds three, an empty one none, and a
  // failed expansion one for its substitute. Calls that are neither functions nor deffunctions get
  // no count check here.
  long count = CountArguments(arguments);
  bool countOk = true;
  if (call->type == FUNCTION_CALL) {
    struct FunctionDefinition *function = static_cast<struct FunctionDefinition *>(call->value);
    countOk = CheckFunctionArgCount(ValueToString(function->callName), function->restrictions, count) != FALSE;
  } else if (call->type == DEFFUNCTION_CALL) {
    countOk = CheckDeffunctionCall(static_cast<DEFFUNCTION *>(call->value), static_cast<int>(count)) != FALSE;
    if (!countOk) SetEvaluationError(TRUE);
  }

  if (countOk) {
    // The temporary call is installed for the length of the evaluation so that the values it
    // refers to stay in use, and the deinstall must match it before the nodes are released. If the
    // count was wrong, the call is skipped and the result stays FALSE.
    ExpressionInstall(call);
    EvaluateExpression(call, result);
    ExpressionDeinstall(call);
  }
  ReturnExpression(call);
}

// Reached when an expand$ call is evaluated directly instead of being replaced by
// ExpandArgumentList, which means it stood outside an argument list being expanded.
void DummyExpandFuncMultifield(DATA_OBJECT_PTR result) {
  SetFalseResult(result);
  SetEvaluationError(TRUE);
  MisplacedExpansionMessage();
}

void MisplacedExpansionMessage(void) {
  PrintErrorMessage("MISCFUN", 1, FALSE, "expand$ must be used in the argument list of a function call.\n");
}

// Prints the message itself and returns TRUE when a loose expansion is found, but does not set the
// evaluation error flag; acting on the result is left to the caller.
int MisplacedExpansion(struct expr *chain) {
  if (!HoldsLooseExpansion(chain)) return FALSE;
  MisplacedExpansionMessage();
  return TRUE;
}

// Target of the substitute node that ExpandArgumentList puts in place of a failed expansion. It
// prints nothing, as the failure was reported when it happened.
void *CauseEvaluationError(void) {
  SetEvaluationError(TRUE);
  return VORLAFalseSymbol;
}

int SetSORCommand(void) {
  // Read before the arguments are checked, so that a rejected call can return the setting still in
  // force.
  int current = GetSequenceOperatorRecognition();
  if (ArgCountCheck("set-sequence-operator-recognition", EXACTLY, 1) == -1) return current;
  DATA_OBJECT arg;
  if (ArgTypeCheck("set-sequence-operator-recognition", 1, SYMBOL, &arg) == FALSE) return current;
  // Only the symbol FALSE switches recognition off. Every other symbol switches it on, including
  // one spelled off.
  return SetSequenceOperatorRecognition((GetValue(arg) == VORLAFalseSymbol) ? FALSE : TRUE);
}

void *GetFunctionRestrictions(void) {
  DATA_OBJECT arg;
  if (ArgTypeCheck("get-function-restrictions", 1, SYMBOL, &arg) == FALSE) return AddSymbol("");
  struct FunctionDefinition *function = FindFunction(DOToString(arg));
  if (function == NULL) {
    CantFindItemErrorMessage("function", DOToString(arg));
    SetEvaluationError(TRUE);
    return AddSymbol("");
  }
  // A function defined without a restriction string is reported as "0**". The two error paths
  // above return an empty symbol instead, so callers can tell the cases apart.
  return AddSymbol((function->restrictions != NULL) ? function->restrictions : "0**");
}

// Builds one new multifield of the argument values, multifields spliced in.
void CreateFunction(DATA_OBJECT_PTR returnValue) {
  StoreInMultifield(returnValue, CurrentExpression->argList, TRUE);
}

void AproposCommand(void) {
  if (ArgCountCheck("apropos", EXACTLY, 1) == -1) return;
  DATA_OBJECT arg;
  if (ArgTypeCheck("apropos", 1, SYMBOL, &arg) == FALSE) return;
  const char *text = DOToString(arg);
  size_t length = strlen(text);
  SYMBOL_HN *hashPtr = NULL;
  // Each match is handed back as the starting point for the next search; NULL both starts the scan
  // and ends it. Matches are printed as they are found, and no match prints nothing.
  while ((hashPtr = GetNextSymbolMatch(text, length, hashPtr, TRUE, NULL)) != NULL) {
    PrintVORLA(WDISPLAY, ValueToString(hashPtr));
    PrintVORLA(WDISPLAY, "\n");
  }
}

}  // extern "C"
