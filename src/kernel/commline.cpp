/*
 * commline.cpp: the command loop. It owns the command string that the
 * front end and the batch sources fill character by character, the test
 * that decides when the string holds a complete command, and the routing
 * of a complete command: constants echo, global variables show their
 * value, constructs go to the construct loader and any other call is
 * parsed, evaluated and its result printed.
 */
#include "commline.h"

#include <stdio.h>
#include <string.h>

#include "constrct.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "filecom.h"
#include "memory.h"
#include "pprint.h"
#include "prcdrfun.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "utility.h"

extern "C" {
long VORLAInputCount = -1;
int EvaluatingTopLevelCommand = FALSE;
}

namespace {

const char Banner[] = "         Fuzzy VORLA (V6.04B 04/01/2000)\n";
const char Prompt[] = "VORLA> ";
const char CommandSourceName[] = "command";

char *CommandString = NULL;
size_t MaximumCharacters = 0;
int ParsingTopLevelCommand = FALSE;
int (*EventFunction)(void) = DefaultGetNextEvent;
int (*MemoryStatusFunction)(void) = NULL;

// Nesting depth of RouteCommand: a command routed while another is being
// parsed (a construct or batch* evaluated during parsing) reads its own
// string source, never the outer command's text.
int RouteDepth = 0;

// Set when standard input has ended once; the next end ends the program.
bool InputEnded = false;

// A command can only become complete at a line end: appending any other
// character to an incomplete text, or deleting one, leaves it incomplete.
// The loop therefore runs the completeness scan only after a line end was
// added or the text was replaced, which keeps reading a long command linear
// in its length per line instead of per character.
bool CompletionCheckDue = false;

// The current length of the command string; VORLAInputCount is -1 while a
// command is routed, so it cannot serve as the position then.
size_t CommandLength() {
  if (CommandString == NULL) return 0;
  if (VORLAInputCount >= 0) return static_cast<size_t>(VORLAInputCount);
  return strlen(CommandString);
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

size_t SkipBlanks(const char *text, size_t i) {
  while (IsBlank(text[i])) i++;
  return i;
}

}  // namespace

extern "C" {

int ExpandCommandString(int inchar) {
  // A NUL byte would end the text early: everything typed after it would
  // collect unseen and no command could complete again. It is dropped.
  if (static_cast<char>(inchar) == '\0') return FALSE;
  size_t position = CommandLength();
  size_t before = position;
  CommandString = ExpandStringWithChar(inchar, CommandString, &position, &MaximumCharacters,
                                       MaximumCharacters + 80);
  VORLAInputCount = static_cast<long>(position);
  if (inchar == '\n' || inchar == '\r') CompletionCheckDue = true;
  return (position != before) ? TRUE : FALSE;
}

void FlushCommandString(void) {
  if (CommandString != NULL) rm(CommandString, MaximumCharacters);
  CommandString = NULL;
  MaximumCharacters = 0;
  VORLAInputCount = 0;
  CompletionCheckDue = false;
}

void SetCommandString(const char *str) {
  FlushCommandString();
  if (str == NULL) return;
  size_t length = strlen(str);
  CommandString = static_cast<char *>(gm2(length + 1));
  memcpy(CommandString, str, length + 1);
  MaximumCharacters = length + 1;
  VORLAInputCount = static_cast<long>(length);
  CompletionCheckDue = true;
}

void AppendCommandString(const char *str) {
  if (str == NULL) return;
  size_t position = CommandLength();
  char *grown = AppendToString(str, CommandString, &position, &MaximumCharacters);
  if (grown == NULL) return;
  CommandString = grown;
  VORLAInputCount = static_cast<long>(position);
  CompletionCheckDue = true;
}

char *GetCommandString(void) { return CommandString; }

int CompleteCommand(const char *mstring) {
  if (mstring == NULL) return 0;

  long depth = 0;
  bool started = false;
  bool unbalanced = false;
  size_t i = 0;
  char c;

  while ((c = mstring[i++]) != '\0') {
    switch (c) {
      case '\n':
      case '\r':
        if (unbalanced) return -1;
        if (started && depth == 0) return 1;
        i = SkipBlanks(mstring, i);
        break;

      case ' ':
      case '\t':
      case '\f':
        i = SkipBlanks(mstring, i);
        break;

      case '"': {
        bool closed = false;
        while (mstring[i] != '\0') {
          char s = mstring[i++];
          if (s == '\\') {
            if (mstring[i] == '\0') break;
            i++;
          } else if (s == '"') {
            closed = true;
            break;
          }
        }
        if (closed && depth == 0) started = true;
        break;
      }

      case ';':
        while (mstring[i] != '\0' && mstring[i] != '\n' && mstring[i] != '\r') i++;
        if (started && depth == 0 && mstring[i] != '\0') return unbalanced ? -1 : 1;
        if (mstring[i] != '\0') i++;
        break;

      case '(':
        if (depth > 0 || !started) {
          depth++;
          started = true;
        }
        break;

      case ')':
        if (depth > 0) depth--;
        else if (!started) unbalanced = true;
        break;

      default: {
        unsigned char u = static_cast<unsigned char>(c);
        if (depth == 0 && u >= 32 && u <= 126) {
          while ((c = mstring[i++]) != '\0') {
            if (c == '\n' || c == '\r') return unbalanced ? -1 : 1;
          }
          return 0;
        }
        break;
      }
    }
  }
  return 0;
}

void PrintPrompt(void) {
  PrintVORLA(WVORLA, Prompt);
  if (MemoryStatusFunction != NULL) (*MemoryStatusFunction)();
}

void SetMemoryStatusFunction(int (*funptr)(void)) { MemoryStatusFunction = funptr; }

int (*SetEventFunction(int (*theFunction)(void)))(void) {
  int (*previous)(void) = EventFunction;
  EventFunction = theFunction;
  return previous;
}

int TopLevelCommand(void) { return ParsingTopLevelCommand; }

// Reads one character from "stdin" into the command string. At the end of
// input a pending command is completed with a newline once; the next end
// of input ends the program, so that a script or a pipe terminates.
int DefaultGetNextEvent(void) {
  int inchar = GetcVORLA(STDIN);
  if (inchar == EOF) {
    if (!InputEnded && CommandLength() > 0) {
      InputEnded = true;
      ExpandCommandString('\n');
      return TRUE;
    }
    ExitVORLA(0);
    return TRUE;
  }
  InputEnded = false;
  ExpandCommandString(static_cast<char>(inchar));
  return TRUE;
}

void CommandLoop(void) {
  PrintVORLA(WVORLA, Banner);
  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);
  PeriodicCleanup(TRUE, FALSE);
  PrintPrompt();
  VORLAInputCount = 0;

  while (TRUE) {
    if (BatchActive() == TRUE) {
      int inchar = LLGetcBatch(STDIN, TRUE);
      if (inchar == EOF) (*EventFunction)();
      else ExpandCommandString(static_cast<char>(inchar));
    } else {
      (*EventFunction)();
    }

    if (GetHaltExecution() == TRUE) {
      SetHaltExecution(FALSE);
      SetEvaluationError(FALSE);
      FlushCommandString();
      PrintVORLA(WVORLA, "\n");
      PrintPrompt();
    }

    if (!CompletionCheckDue || (VORLAInputCount <= 0)) continue;
    CompletionCheckDue = false;
    if (CompleteCommand(CommandString) == 0) continue;

    FlushPPBuffer();
    SetPPBufferStatus(FALSE);
    VORLAInputCount = -1;
    RouteCommand(CommandString, TRUE);
    FlushPPBuffer();
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
    FlushCommandString();
    FlushBindList();
    PeriodicCleanup(TRUE, FALSE);
    PrintPrompt();
  }
}

int RouteCommand(const char *command, int printResult) {
  if (command == NULL) return FALSE;

  // The outermost command reads the source "command"; a nested one gets a
  // name of its own so that it cannot consume the outer command's text.
  char nestedName[32];
  const char *sourceName = CommandSourceName;
  if (RouteDepth > 0) {
    snprintf(nestedName, sizeof(nestedName), "%s-%d", CommandSourceName, RouteDepth);
    sourceName = nestedName;
  }
  if (OpenStringSource(sourceName, command, 0) == FALSE) {
    PrintErrorID("COMMLINE", 3, FALSE);
    PrintVORLA(WERROR, "Unable to open the command source ");
    PrintVORLA(WERROR, sourceName);
    PrintVORLA(WERROR, ".\n");
    return FALSE;
  }
  RouteDepth++;

  struct token theToken;
  GetToken(sourceName, &theToken);

  switch (theToken.type) {
    case SYMBOL:
    case STRING:
    case FLOAT:
    case INTEGER:
    case INSTANCE_NAME:
      CloseStringSource(sourceName);
      RouteDepth--;
      if (printResult) {
        PrintAtom(STDOUT, theToken.type, theToken.value);
        PrintVORLA(STDOUT, "\n");
      }
      return TRUE;

    case GLOBAL_VARIABLE: {
      CloseStringSource(sourceName);
      RouteDepth--;
      DATA_OBJECT result;
      struct expr *top = GenConstant(theToken.type, theToken.value);
      EvaluateExpression(top, &result);
      ReturnExpression(top);
      if (printResult) {
        PrintDataObject(STDOUT, &result);
        PrintVORLA(STDOUT, "\n");
      }
      return TRUE;
    }

    default:
      break;
  }

  if (theToken.type != LEFT_PAREN) {
    PrintErrorID("COMMLINE", 1, FALSE);
    PrintVORLA(WERROR, "Expected a '(', constant, or global variable\n");
    CloseStringSource(sourceName);
    RouteDepth--;
    return FALSE;
  }

  GetToken(sourceName, &theToken);
  if (theToken.type != SYMBOL) {
    PrintErrorID("COMMLINE", 2, FALSE);
    PrintVORLA(WERROR, "Expected a command.\n");
    CloseStringSource(sourceName);
    RouteDepth--;
    return FALSE;
  }

  const char *commandName = ValueToString(theToken.value);
  int errorFlag = ParseConstruct(commandName, sourceName);
  if (errorFlag != -1) {
    CloseStringSource(sourceName);
    RouteDepth--;
    if (errorFlag == 1) {
      PrintVORLA(WERROR, "\nERROR:\n");
      PrintInChunks(WERROR, GetPPBuffer());
      PrintVORLA(WERROR, "\n");
    }
    DestroyPPBuffer();
    return errorFlag;
  }

  int outerParsing = ParsingTopLevelCommand;
  ParsingTopLevelCommand = TRUE;
  struct expr *top = Function2Parse(sourceName, commandName);
  ParsingTopLevelCommand = outerParsing;
  ClearParsedBindNames();
  CloseStringSource(sourceName);
  RouteDepth--;

  if (top == NULL) return FALSE;

  DATA_OBJECT result;
  int outerEvaluating = EvaluatingTopLevelCommand;
  EvaluatingTopLevelCommand = TRUE;
  ExpressionInstall(top);
  EvaluateExpression(top, &result);
  ExpressionDeinstall(top);
  EvaluatingTopLevelCommand = outerEvaluating;
  ReturnExpression(top);

  if ((result.type != RVOID) && printResult) {
    PrintDataObject(STDOUT, &result);
    PrintVORLA(STDOUT, "\n");
  }
  return TRUE;
}

}  // extern "C"
