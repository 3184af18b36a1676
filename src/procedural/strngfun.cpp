/*
 * strngfun.cpp: the functions on text: concatenation, length, case,
 * comparison, substring and search, and eval and build, which hand a text
 * to the expression parser and the construct loader at run time.
 */
#include "strngfun.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "cstrcpsr.h"
#include "drive.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "miscfun.h"
#include "pprint.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"

namespace {

// Implements the text functions of the language and runs text as code. The language-level
// functions check their arguments first, then return a plain value or fill a caller's DATA_OBJECT,
// with a fallback result when a check fails. EvalFunction and BuildFunction only unwrap their
// argument; Eval and Build do the work by opening the text as a named input source, parsing from
// that name and closing it again. The counter here is the one piece of state kept between calls:
// it numbers Eval's sources, so each exit from Eval after the increment must decrement it.
int EvalNesting = 0;

// Type and value are set together, so a result never pairs a new type with an old value.
void SetText(DATA_OBJECT_PTR result, int type, const char *text) {
  SetpType(result, type);
  SetpValue(result, AddSymbol(text));
}

// The str-cat and sym-cat walk: the texts of every argument joined, or the
// preset value after the first argument that has no text or fails.
void Concatenate(DATA_OBJECT_PTR result, int type, const char *functionName) {
  // Preset before the first check, so every early return leaves a valid result: an empty string
  // for str-cat, the symbol nil for sym-cat.
  SetText(result, type, (type == STRING) ? "" : "nil");
  long count = ArgCountCheck(functionName, AT_LEAST, 1);
  if (count == -1) return;

  std::string joined;
  char digits[NUMBER_TEXT_SIZE];
  for (long i = 1; i <= count; i++) {
    DATA_OBJECT arg;
    RtnUnknown(i, &arg);
    switch (GetType(arg)) {
      case FLOAT: joined += FormatFloat(DOToDouble(arg), digits); break;
      case INTEGER: joined += FormatLongInteger(DOToLong(arg), digits); break;
      case SYMBOL:
      case STRING:
      case INSTANCE_NAME: joined += DOToString(arg); break;
      default:
        ExpectedTypeError1(functionName, i, "string, instance name, symbol, float, or integer");
        // Raising the error here is what makes the check after the switch leave the loop; the text
        // joined so far is dropped and the preset stays.
        SetEvaluationError(TRUE);
        break;
    }
    if (EvaluationError) return;
  }
  SetText(result, type, joined.c_str());
}

// The one text argument of str-length, upcase and lowcase.
bool SingleText(const char *functionName, DATA_OBJECT *arg) {
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) return false;
  return ArgTypeCheck(functionName, 1, SYMBOL_OR_STRING, arg) != FALSE;
}

// Converts only the ASCII letters a-z and A-Z and leaves other bytes alone. The result keeps the
// argument's type, so a symbol gives a symbol; a failed check gives an empty string.
void ChangeCase(DATA_OBJECT_PTR result, const char *functionName, bool raise) {
  DATA_OBJECT arg;
  if (!SingleText(functionName, &arg)) {
    SetText(result, STRING, "");
    return;
  }
  std::string text = DOToString(arg);
  for (char &c : text) {
    if (raise && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (!raise && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  SetText(result, GetType(arg), text.c_str());
}

}  // namespace

extern "C" {

void StringFunctionDefinitions(void) {
  // The leading characters of the last argument mirror the counts each function checks itself:
  // "1*" is one or more, "11" exactly one, "23" two to three. Keep both in step when changing a
  // signature.
  DefineFunction2("str-cat", 'k', PTIF StrCatFunction, "StrCatFunction", "1*");
  DefineFunction2("sym-cat", 'k', PTIF SymCatFunction, "SymCatFunction", "1*");
  DefineFunction2("str-length", 'l', PTIF StrLengthFunction, "StrLengthFunction", "11j");
  DefineFunction2("str-compare", 'l', PTIF StrCompareFunction, "StrCompareFunction", "23*jji");
  DefineFunction2("upcase", 'j', PTIF UpcaseFunction, "UpcaseFunction", "11j");
  DefineFunction2("lowcase", 'j', PTIF LowcaseFunction, "LowcaseFunction", "11j");
  DefineFunction2("sub-string", 's', PTIF SubStringFunction, "SubStringFunction", "33*iij");
  DefineFunction2("str-index", 'u', PTIF StrIndexFunction, "StrIndexFunction", "22j");
  DefineFunction2("eval", 'u', PTIF EvalFunction, "EvalFunction", "11k");
  DefineFunction2("build", 'b', PTIF BuildFunction, "BuildFunction", "11k");
}

void StrCatFunction(DATA_OBJECT_PTR result) { Concatenate(result, STRING, "str-cat"); }

void SymCatFunction(DATA_OBJECT_PTR result) { Concatenate(result, SYMBOL, "sym-cat"); }

// Counts bytes up to the terminator. Since no text has a negative length, -1 marks a failed check.
VORLA_INT StrLengthFunction(void) {
  DATA_OBJECT arg;
  if (!SingleText("str-length", &arg)) return -1;
  VORLA_INT length;
  if (!CheckTextLength("str-length", strlen(DOToString(arg)), &length)) return -1;
  return length;
}

VORLA_INT StrCompareFunction(void) {
  long count = ArgRangeCheck("str-compare", 2, 3);
  if (count == -1) return 0;
  DATA_OBJECT first, second;
  if (ArgTypeCheck("str-compare", 1, SYMBOL_OR_STRING, &first) == FALSE) return 0;
  if (ArgTypeCheck("str-compare", 2, SYMBOL_OR_STRING, &second) == FALSE) return 0;
  int difference;
  if (count == 3) {
    DATA_OBJECT limit;
    if (ArgTypeCheck("str-compare", 3, INTEGER, &limit) == FALSE) return 0;
    VORLA_INT n = DOToLong(limit);
    // A negative limit means no limit. A limit of 0 compares no characters, so any two texts are
    // equal.
    if (n < 0) difference = strcmp(DOToString(first), DOToString(second));
    else difference = strncmp(DOToString(first), DOToString(second), static_cast<size_t>(n));
  } else {
    difference = strcmp(DOToString(first), DOToString(second));
  }
  // The C library promises only the sign of the difference, so it is reduced to -1, 0 or 1.
  return (difference < 0) ? -1 : ((difference > 0) ? 1 : 0);
}

void UpcaseFunction(DATA_OBJECT_PTR result) { ChangeCase(result, "upcase", true); }

void LowcaseFunction(DATA_OBJECT_PTR result) { ChangeCase(result, "lowcase", false); }

// Positions are 1-based and inclusive: 2 and 4 on "abcde" become offsets 1 and 3, and three
// characters, "bcd", are copied.
void *SubStringFunction(void) {
  if (ArgCountCheck("sub-string", EXACTLY, 3) == -1) return AddSymbol("");
  DATA_OBJECT arg;
  if (ArgTypeCheck("sub-string", 1, INTEGER, &arg) == FALSE) return AddSymbol("");
  long begin = static_cast<long>(DOToLong(arg)) - 1;
  if (ArgTypeCheck("sub-string", 2, INTEGER, &arg) == FALSE) return AddSymbol("");
  long end = static_cast<long>(DOToLong(arg)) - 1;
  if (ArgTypeCheck("sub-string", 3, SYMBOL_OR_STRING, &arg) == FALSE) return AddSymbol("");
  const char *text = DOToString(arg);
  VORLA_INT length;
  if (!CheckTextLength("sub-string", strlen(text), &length)) return AddSymbol("");

  if (begin < 0) begin = 0;
  if (end > length) end = length;
  // Catches a reversed range, a start past the end and an empty text, so the copy below starts
  // inside the text and has at least one character.
  if (end < begin || begin >= length) return AddSymbol("");
  // An end beyond the text is clipped in two steps: for 2 to 10 on "abc", end goes 9, 3, 2, giving
  // "bc".
  if (end >= length) end = length - 1;
  std::string piece(text + begin, static_cast<size_t>(end - begin + 1));
  return AddSymbol(piece.c_str());
}

void StrIndexFunction(DATA_OBJECT_PTR result) {
  SetFalseResult(result);
  if (ArgCountCheck("str-index", EXACTLY, 2) == -1) return;
  DATA_OBJECT needle, haystack;
  if (ArgTypeCheck("str-index", 1, SYMBOL_OR_STRING, &needle) == FALSE) return;
  if (ArgTypeCheck("str-index", 2, SYMBOL_OR_STRING, &haystack) == FALSE) return;
  // The empty needle is found just past the end, a position one more than
  // the length: that position too must be a language integer.
  bool empty = (DOToString(needle)[0] == '\0');
  VORLA_INT length;
  if (!CheckTextLength("str-index", strlen(DOToString(haystack)) + (empty ? 1 : 0), &length)) return;
  if (empty) {
    SetpType(result, INTEGER);
    // The extra one was already added in the length check, so an empty needle in "abc" gives 4.
    SetpValue(result, AddLong(length));
    return;
  }
  const char *where = strstr(DOToString(haystack), DOToString(needle));
  if (where == NULL) return;
  SetpType(result, INTEGER);
  // Offsets become 1-based: "cd" in "abcd" lies at offset 2 and gives 3.
  SetpValue(result, AddLong(static_cast<VORLA_INT>(where - DOToString(haystack)) + 1));
}

void EvalFunction(DATA_OBJECT_PTR returnValue) {
  SetFalseResult(returnValue);
  if (ArgCountCheck("eval", EXACTLY, 1) == -1) return;
  DATA_OBJECT arg;
  if (ArgTypeCheck("eval", 1, SYMBOL_OR_STRING, &arg) == FALSE) return;
  Eval(DOToString(arg), returnValue);
}

int Eval(const char *theString, DATA_OBJECT_PTR returnValue) {
  SetFalseResult(returnValue);

  EvalNesting++;
  char logicalName[32];
  // The source stays open while the expression is evaluated, so an eval inside an eval needs a
  // name of its own: Eval-1, then Eval-2.
  snprintf(logicalName, sizeof(logicalName), "Eval-%d", EvalNesting);
  if (OpenStringSource(logicalName, theString, 0) == FALSE) {
    EvalNesting--;
    return FALSE;
  }

  int ppStatus = GetPPBufferStatus();
  SetPPBufferStatus(FALSE);
  // An eval may run while another parse is under way, so that parse's bind names are set aside and
  // this one starts with none.
  struct parsedBindName *savedBinds = GetParsedBindNames();
  SetParsedBindNames(NULL);

  struct expr *top = ParseAtomOrExpression(logicalName, NULL);

  // Restored before the result is examined, so both the failure and the success path hand back the
  // earlier parser state.
  SetPPBufferStatus(ppStatus);
  ClearParsedBindNames();
  SetParsedBindNames(savedBinds);

  bool failed = false;
  if (top == NULL) {
    failed = true;
  } else if (top->type == MULTIFIELD_VARIABLE || top->type == MULTIFIELD_GLOBAL_VARIABLE) {
    MisplacedExpansionMessage();
    failed = true;
  } else if (ExpressionContainsVariables(top, FALSE)) {
    PrintErrorMessage("STRNGFUN", 2, FALSE, "Some variables could not be accessed by the eval function.\n");
    failed = true;
  }

  if (failed) {
    // A text that fails to parse or is rejected counts as an evaluation error, whereas a source
    // that fails to open only returns FALSE.
    SetEvaluationError(TRUE);
    CloseStringSource(logicalName);
    if (top != NULL) ReturnExpression(top);
    EvalNesting--;
    return FALSE;
  }

  // Install and deinstall must bracket the evaluation, and the expression is released only after
  // both.
  ExpressionInstall(top);
  EvaluateExpression(top, returnValue);
  ExpressionDeinstall(top);
  EvalNesting--;
  ReturnExpression(top);
  CloseStringSource(logicalName);
  return EvaluationError ? FALSE : TRUE;
}

int BuildFunction(void) {
  if (ArgCountCheck("build", EXACTLY, 1) == -1) return FALSE;
  DATA_OBJECT arg;
  if (ArgTypeCheck("build", 1, SYMBOL_OR_STRING, &arg) == FALSE) return FALSE;
  return Build(DOToString(arg));
}

// A construct cannot be defined while pattern matching is running.
int Build(const char *theString) {
  // Refused before anything is opened, so there is nothing to clean up and no message is printed
  // here.
  if (JoinOperationInProgress) return FALSE;
  if (OpenStringSource("build", theString, 0) == FALSE) return FALSE;

  struct token theToken;
  GetToken("build", &theToken);
  // The text must start with a parenthesis and a symbol, the construct's name; ParseConstruct then
  // reads on from the same source.
  if (theToken.type != LEFT_PAREN) {
    CloseStringSource("build");
    return FALSE;
  }
  GetToken("build", &theToken);
  if (theToken.type != SYMBOL) {
    CloseStringSource("build");
    return FALSE;
  }

  int errorFlag = ParseConstruct(ValueToString(theToken.value), "build");
  CloseStringSource("build");
  // Only a flag of 1 prints the buffered text as an error; any other nonzero flag returns FALSE
  // without output from here. The printing has to come before the buffer is destroyed.
  if (errorFlag == 1) {
    PrintVORLA(WERROR, "\nERROR:\n");
    PrintInChunks(WERROR, GetPPBuffer());
    PrintVORLA(WERROR, "\n");
  }
  DestroyPPBuffer();
  return (errorFlag == 0) ? TRUE : FALSE;
}

}  // extern "C"
