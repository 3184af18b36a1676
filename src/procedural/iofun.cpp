/*
 * iofun.cpp: input and output through logical names: printout, read and
 * readline, open and close over the file router, remove and rename. Every
 * device is reached only through the routers, so the terminal, batch and
 * dribble routers, string sources and open files all serve these functions
 * alike.
 */
#include "iofun.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "commline.h"
#include "evaluatn.h"
#include "expressn.h"
#include "fuzzyval.h"
#include "extnfunc.h"
#include "filertr.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"

namespace {

const char ReadErrorText[] = "*** READ ERROR ***";

void IllegalLogicalNameMessage(const char *functionName) {
  PrintErrorID("IOFUN", 1, FALSE);
  PrintVORLA(WERROR, "Illegal logical name used for ");
  PrintVORLA(WERROR, functionName);
  PrintVORLA(WERROR, " function.\n");
}

void SetReadError(DATA_OBJECT_PTR result) {
  SetpType(result, STRING);
  SetpValue(result, AddSymbol(ReadErrorText));
}

void SetEOF(DATA_OBJECT_PTR result) {
  SetpType(result, SYMBOL);
  SetpValue(result, AddSymbol("EOF"));
}

// The logical name of an optional first argument of read and readline,
// "stdin" when there is none; NULL after reporting an unusable name.
const char *ReadSourceName(const char *functionName) {
  if (RtnArgCount() == 0) return STDIN;
  const char *logicalName = GetLogicalName(1, STDIN);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage(functionName);
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return NULL;
  }
  if (QueryRouters(logicalName) == FALSE) {
    UnrecognizedRouterMessage(logicalName);
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return NULL;
  }
  return logicalName;
}

// Collects one line from a logical name; a backspace removes the last
// character. Answers the line (kernel block of *size bytes, possibly NULL
// for an empty line) and whether the end of input came first.
char *CollectLine(const char *logicalName, size_t *size, bool *endOfInput) {
  char *line = NULL;
  size_t position = 0;
  *size = 0;
  *endOfInput = false;
  VORLAInputCount = 0;
  for (;;) {
    int inchar = GetcVORLA(logicalName);
    if (inchar == EOF) {
      *endOfInput = true;
      break;
    }
    if (inchar == '\n' || inchar == '\r') break;
    if (HaltExecution) break;
    line = ExpandStringWithChar(inchar, line, &position, size, *size + 80);
    VORLAInputCount = static_cast<long>(position);
  }
  return line;
}

void ReleaseLine(char *line, size_t size) {
  if (line != NULL) rm(line, size);
}

void TokenToValue(const struct token &theToken, DATA_OBJECT_PTR result) {
  switch (theToken.type) {
    case SYMBOL:
    case STRING:
    case INTEGER:
    case FLOAT:
    case INSTANCE_NAME:
      SetpType(result, theToken.type);
      SetpValue(result, theToken.value);
      break;
    case STOP_TOKEN:
      SetEOF(result);
      break;
    case UNKNOWN_TOKEN:
      SetReadError(result);
      break;
    default:
      SetpType(result, STRING);
      SetpValue(result, AddSymbol(theToken.printForm != NULL ? theToken.printForm : ""));
      break;
  }
}

const char ConversionCharacters[] = "cdefgosuxF";
const size_t MaximumDirectiveLength = 80;
// Widths and precisions are capped so that one directive cannot ask for
// an unbounded piece of text.
const long MaximumWidth = 32767;

// One directive found at a "%": its text after the "%", whether it takes
// an argument (a conversion character ended it), and where scanning resumes.
struct Directive {
  std::string text;
  bool takesArgument;
  char conversion;
  size_t next;
};

Directive ScanDirective(const char *control, size_t percent) {
  Directive d{"", false, '\0', percent + 1};
  // %n, %r, %t, %v and %% stand for one character each.
  static const char InsertNames[] = "nrtv%";
  static const char InsertedCharacters[] = "\n\r\t\v%";
  char first = control[percent + 1];
  const char *insert = first != '\0' ? strchr(InsertNames, first) : NULL;
  if (insert != NULL) {
    d.text.push_back(InsertedCharacters[insert - InsertNames]);
    d.next = percent + 2;
    return d;
  }
  size_t i = percent + 1;
  while (control[i] != '\0' && control[i] != '%' && d.text.size() < MaximumDirectiveLength) {
    char c = control[i++];
    d.text += c;
    if (strchr(ConversionCharacters, c) != NULL) {
      d.takesArgument = true;
      d.conversion = c;
      break;
    }
  }
  d.next = i;
  return d;
}

long CountDirectives(const char *control) {
  long count = 0;
  for (size_t i = 0; control[i] != '\0';) {
    if (control[i] != '%') {
      i++;
      continue;
    }
    Directive d = ScanDirective(control, i);
    if (d.takesArgument) count++;
    i = d.next;
  }
  return count;
}

// A printf conversion rebuilt from the directive's flags, width and
// precision only, so that nothing in the control string can make the
// library read more than the one value given.
std::string SafeSpecification(const std::string &collected, const char *lengthModifier, char conversion) {
  std::string spec = "%";
  size_t i = 0;
  while (i < collected.size() && strchr("-+ #0", collected[i]) != NULL) spec += collected[i++];
  long width = 0;
  bool haveWidth = false;
  while (i < collected.size() && collected[i] >= '0' && collected[i] <= '9') {
    if (width <= MaximumWidth) width = width * 10 + (collected[i] - '0');
    haveWidth = true;
    i++;
  }
  if (haveWidth) spec += std::to_string(width > MaximumWidth ? MaximumWidth : width);
  if (i < collected.size() && collected[i] == '.') {
    i++;
    long precision = 0;
    while (i < collected.size() && collected[i] >= '0' && collected[i] <= '9') {
      if (precision <= MaximumWidth) precision = precision * 10 + (collected[i] - '0');
      i++;
    }
    spec.push_back('.');
    spec += std::to_string(precision > MaximumWidth ? MaximumWidth : precision);
  }
  spec += lengthModifier;
  spec += conversion;
  return spec;
}

template <typename T>
std::string FormatPiece(const std::string &spec, T value) {
  int needed = snprintf(NULL, 0, spec.c_str(), value);
  if (needed <= 0) return "";
  std::string piece(static_cast<size_t>(needed) + 1, '\0');
  snprintf(&piece[0], piece.size(), spec.c_str(), value);
  piece.resize(static_cast<size_t>(needed));
  return piece;
}

// Applies one conversion directive to the argument at position; FALSE
// after the argument's type error.
bool ConvertArgument(const Directive &d, long position, std::string *out) {
  DATA_OBJECT arg;
  std::string collected = d.text.substr(0, d.text.size() - 1);
  switch (d.conversion) {
    case 'd':
    case 'o':
    case 'u':
    case 'x': {
      if (ArgTypeCheck("format", position, INTEGER_OR_FLOAT, &arg) == FALSE) return false;
      VORLA_INT n = (GetType(arg) == FLOAT) ? FloatToVorlaInt(DOToDouble(arg)) : DOToLong(arg);
      if (d.conversion == 'd') *out += FormatPiece(SafeSpecification(collected, "", 'd'), static_cast<int>(n));
      else *out += FormatPiece(SafeSpecification(collected, "", d.conversion), static_cast<unsigned>(static_cast<uint32_t>(n)));
      return true;
    }
    case 'e':
    case 'f':
    case 'g': {
      if (ArgTypeCheck("format", position, INTEGER_OR_FLOAT, &arg) == FALSE) return false;
      double x = (GetType(arg) == FLOAT) ? DOToDouble(arg) : static_cast<double>(DOToLong(arg));
      *out += FormatPiece(SafeSpecification(collected, "", d.conversion), x);
      return true;
    }
    case 'c': {
      if (ArgTypeCheck("format", position, SYMBOL_OR_STRING, &arg) == FALSE) return false;
      *out += FormatPiece(SafeSpecification(collected, "", 'c'), static_cast<int>(static_cast<unsigned char>(DOToString(arg)[0])));
      return true;
    }
    case 's': {
      if (ArgTypeCheck("format", position, SYMBOL_OR_STRING, &arg) == FALSE) return false;
      *out += FormatPiece(SafeSpecification(collected, "", 's'), DOToString(arg));
      return true;
    }
    case 'F': {
      if (ArgTypeCheck("format", position, FUZZY_VALUE, &arg) == FALSE) return false;
      struct fuzzy_value *fv = ValueToFuzzyValue(GetValue(arg));
      const char *name = (fv != NULL && fv->name != NULL) ? fv->name : "???";
      *out += FormatPiece(SafeSpecification(collected, "", 's'), name);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

extern "C" {

void IOFunctionDefinitions(void) {
  DefineFunction2("printout", 'v', PTIF PrintoutFunction, "PrintoutFunction", "1*");
  DefineFunction2("read", 'u', PTIF ReadFunction, "ReadFunction", "*1");
  DefineFunction2("open", 'b', PTIF OpenFunction, "OpenFunction", "23*k");
  DefineFunction2("close", 'b', PTIF CloseFunction, "CloseFunction", "*1");
  DefineFunction2("remove", 'b', PTIF RemoveFunction, "RemoveFunction", "11k");
  DefineFunction2("rename", 'b', PTIF RenameFunction, "RenameFunction", "22k");
  DefineFunction2("format", 's', PTIF FormatFunction, "FormatFunction", "2**us");
  DefineFunction2("readline", 'k', PTIF ReadlineFunction, "ReadlineFunction", "*1");
}

void PrintoutFunction(void) {
  if (ArgCountCheck("printout", AT_LEAST, 1) == -1) return;
  const char *logicalName = GetLogicalName(1, STDOUT);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage("printout");
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return;
  }
  if (QueryRouters(logicalName) == FALSE) {
    UnrecognizedRouterMessage(logicalName);
    return;
  }

  struct expr *arg = CurrentExpression->argList->nextArg;
  for (; arg != NULL; arg = arg->nextArg) {
    if (HaltExecution) break;
    DATA_OBJECT value;
    EvaluateExpression(arg, &value);
    if (HaltExecution) break;
    if (GetType(value) == SYMBOL) {
      const char *text = DOToString(value);
      if (strcmp(text, "crlf") == 0 || strcmp(text, "t") == 0) PrintVORLA(logicalName, "\n");
      else if (strcmp(text, "tab") == 0) PrintVORLA(logicalName, "\t");
      else if (strcmp(text, "vtab") == 0) PrintVORLA(logicalName, "\v");
      else if (strcmp(text, "ff") == 0) PrintVORLA(logicalName, "\f");
      else PrintVORLA(logicalName, text);
    } else if (GetType(value) == STRING) {
      PrintVORLA(logicalName, DOToString(value));
    } else {
      PrintDataObject(logicalName, &value);
    }
  }
}

void ReadFunction(DATA_OBJECT_PTR result) {
  if (ArgCountCheck("read", NO_MORE_THAN, 1) == -1) {
    SetReadError(result);
    return;
  }
  const char *logicalName = ReadSourceName("read");
  if (logicalName == NULL) {
    SetReadError(result);
    return;
  }

  struct token theToken;
  if (strcmp(logicalName, STDIN) == 0) {
    theToken.type = STOP_TOKEN;
    for (;;) {
      size_t size;
      bool endOfInput;
      char *line = CollectLine(STDIN, &size, &endOfInput);
      if (HaltExecution) {
        ReleaseLine(line, size);
        break;
      }
      OpenStringSource("read", (line != NULL) ? line : "", 0);
      GetToken("read", &theToken);
      CloseStringSource("read");
      ReleaseLine(line, size);
      if (theToken.type != STOP_TOKEN || endOfInput) break;
    }
    VORLAInputCount = -1;
    if (HaltExecution) {
      SetReadError(result);
      return;
    }
  } else {
    GetToken(logicalName, &theToken);
    VORLAInputCount = -1;
  }
  TokenToValue(theToken, result);
}

void ReadlineFunction(DATA_OBJECT_PTR result) {
  if (ArgCountCheck("readline", NO_MORE_THAN, 1) == -1) {
    SetReadError(result);
    return;
  }
  const char *logicalName = ReadSourceName("readline");
  if (logicalName == NULL) {
    SetReadError(result);
    return;
  }

  size_t size;
  bool endOfInput;
  char *line = CollectLine(logicalName, &size, &endOfInput);
  VORLAInputCount = -1;
  if (HaltExecution) {
    ReleaseLine(line, size);
    SetReadError(result);
    return;
  }
  if (endOfInput && line == NULL) {
    SetEOF(result);
    return;
  }
  SetpType(result, STRING);
  SetpValue(result, AddSymbol((line != NULL) ? line : ""));
  ReleaseLine(line, size);
}

int OpenFunction(void) {
  long count = ArgRangeCheck("open", 2, 3);
  if (count == -1) return FALSE;
  const char *fileName = GetFileName("open", 1);
  if (fileName == NULL) return FALSE;

  const char *logicalName = GetLogicalName(2, NULL);
  if (logicalName == NULL) {
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    IllegalLogicalNameMessage("open");
    return FALSE;
  }
  static const char *const standardNames[] = {STDIN, STDOUT, WVORLA, WDISPLAY, WDIALOG, WTRACE, WERROR, WWARNING};
  bool inUse = FindFile(logicalName) != FALSE;
  for (const char *name : standardNames) inUse = inUse || (strcmp(logicalName, name) == 0);
  if (inUse) {
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    PrintErrorID("IOFUN", 2, FALSE);
    PrintVORLA(WERROR, "Logical name ");
    PrintVORLA(WERROR, logicalName);
    PrintVORLA(WERROR, " already in use.\n");
    return FALSE;
  }

  const char *mode = "r";
  if (count == 3) {
    DATA_OBJECT arg;
    if (ArgTypeCheck("open", 3, STRING, &arg) == FALSE) return FALSE;
    mode = DOToString(arg);
    if (strcmp(mode, "r") != 0 && strcmp(mode, "r+") != 0 && strcmp(mode, "w") != 0 && strcmp(mode, "a") != 0) {
      SetHaltExecution(TRUE);
      SetEvaluationError(TRUE);
      ExpectedTypeError1("open", 3, "string with value \"r\", \"r+\", \"w\", or \"a\"");
      return FALSE;
    }
  }
  return OpenFile(fileName, mode, logicalName);
}

int CloseFunction(void) {
  long count = ArgCountCheck("close", NO_MORE_THAN, 1);
  if (count == -1) return FALSE;
  if (count == 0) return CloseAllFiles();
  const char *logicalName = GetLogicalName(1, NULL);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage("close");
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return FALSE;
  }
  return CloseFile(logicalName);
}

int RemoveFunction(void) {
  if (ArgCountCheck("remove", EXACTLY, 1) == -1) return FALSE;
  const char *fileName = GetFileName("remove", 1);
  if (fileName == NULL) return FALSE;
  return genremove(fileName);
}

int RenameFunction(void) {
  if (ArgCountCheck("rename", EXACTLY, 2) == -1) return FALSE;
  const char *oldName = GetFileName("rename", 1);
  if (oldName == NULL) return FALSE;
  const char *newName = GetFileName("rename", 2);
  if (newName == NULL) return FALSE;
  return genrename(oldName, newName);
}

void *FormatFunction(void) {
  void *empty = AddSymbol("");
  long count = ArgCountCheck("format", AT_LEAST, 2);
  if (count == -1) return empty;

  const char *logicalName = GetLogicalName(1, STDOUT);
  if (logicalName == NULL) {
    IllegalLogicalNameMessage("format");
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    return empty;
  }
  bool printIt = strcmp(logicalName, "nil") != 0;
  if (printIt && QueryRouters(logicalName) == FALSE) {
    UnrecognizedRouterMessage(logicalName);
    return empty;
  }

  DATA_OBJECT controlArg;
  if (ArgTypeCheck("format", 2, STRING, &controlArg) == FALSE) return empty;
  const char *control = DOToString(controlArg);
  long wanted = CountDirectives(control) + 2;
  if (count != wanted) {
    ExpectedCountError("format", EXACTLY, wanted);
    SetEvaluationError(TRUE);
    return empty;
  }

  std::string built;
  long position = 3;
  for (size_t i = 0; control[i] != '\0';) {
    if (control[i] != '%') {
      built += control[i++];
      continue;
    }
    Directive d = ScanDirective(control, i);
    i = d.next;
    if (!d.takesArgument) {
      built += d.text;
      continue;
    }
    if (!ConvertArgument(d, position, &built)) return empty;
    position++;
  }

  if (built.empty()) return empty;
  if (printIt) PrintVORLA(logicalName, built.c_str());
  return AddSymbol(built.c_str());
}

}  // extern "C"
