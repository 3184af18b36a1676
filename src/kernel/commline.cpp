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

// A command can only become complete at a line end, and deleting the last
// character of an incomplete text leaves it incomplete. The loop therefore
// asks only after a line end was added or the text was replaced, and the
// scan carries on from where it stopped, so that every character of a long
// command is scanned once.
bool CompletionCheckDue = false;
struct commandScan CommandScan = {0, 0, FALSE, FALSE, 0, 0};

// The current length of the command string; VORLAInputCount is -1 while a
// command is routed, so it cannot serve as the position then.
size_t CommandLength() {
  if (CommandString == NULL) return 0;
  if (VORLAInputCount >= 0) return static_cast<size_t>(VORLAInputCount);
  return strlen(CommandString);
}

inline bool IsLineEnd(char c) { return (c == '\n') || (c == '\r'); }

// Where a completeness scan stands between two characters.
enum ScanPlace { BetweenTokens, InString, AfterBackslash, InComment, InAtom };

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
  // A backspace that takes back a character already scanned starts the
  // scan over.
  if (position < CommandScan.position) ResetCommandScan(&CommandScan);
  if (inchar == '\n' || inchar == '\r') CompletionCheckDue = true;
  return (position != before) ? TRUE : FALSE;
}

void FlushCommandString(void) {
  if (CommandString != NULL) rm(CommandString, MaximumCharacters);
  CommandString = NULL;
  MaximumCharacters = 0;
  VORLAInputCount = 0;
  CompletionCheckDue = false;
  ResetCommandScan(&CommandScan);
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
  struct commandScan scan;
  ResetCommandScan(&scan);
  return CompleteCommandFrom(&scan, mstring);
}

void ResetCommandScan(struct commandScan *scan) {
  scan->position = 0;
  scan->depth = 0;
  scan->started = FALSE;
  scan->unbalanced = FALSE;
  scan->place = BetweenTokens;
  scan->answer = 0;
}

// The scan rules as a machine over one character at a time: what a single
// pass from the start of the text would do, paused at the end of the text
// and resumed when more arrives. A command completes only at a line end;
// the first completion found is the answer, so it is kept.
int CompleteCommandFrom(struct commandScan *scan, const char *mstring) {
  if (mstring == NULL) return 0;
  if (scan->answer != 0) return scan->answer;

  size_t i = scan->position;
  int answer = 0;
  char c;

  while ((answer == 0) && ((c = mstring[i]) != '\0')) {
    i++;
    switch (scan->place) {
      case InString:
        if (c == '\\') {
          scan->place = AfterBackslash;
        } else if (c == '"') {
          scan->place = BetweenTokens;
          if (scan->depth == 0) scan->started = TRUE;
        }
        break;

      case AfterBackslash:
        scan->place = InString;
        break;

      case InComment:
        // The line end is part of the comment: it completes a command
        // before the comment, but an unmatched ")" waits for another line.
        if (IsLineEnd(c)) {
          if (scan->started && (scan->depth == 0)) answer = scan->unbalanced ? -1 : 1;
          scan->place = BetweenTokens;
        }
        break;

      case InAtom:
        if (IsLineEnd(c)) answer = scan->unbalanced ? -1 : 1;
        break;

      default:
        switch (c) {
          case '\n':
          case '\r':
            if (scan->unbalanced) answer = -1;
            else if (scan->started && (scan->depth == 0)) answer = 1;
            break;

          case '"':
            scan->place = InString;
            break;

          case ';':
            scan->place = InComment;
            break;

          case '(':
            // A "(" at depth 0 after a finished command is ignored.
            if ((scan->depth > 0) || !scan->started) {
              scan->depth++;
              scan->started = TRUE;
            }
            break;

          case ')':
            if (scan->depth > 0) scan->depth--;
            else if (!scan->started) scan->unbalanced = TRUE;
            break;

          default: {
            // A printable character at depth 0 begins a top-level atom;
            // blanks and other characters begin nothing.
            unsigned char u = static_cast<unsigned char>(c);
            if ((scan->depth == 0) && (u > 32) && (u <= 126)) scan->place = InAtom;
            break;
          }
        }
        break;
    }
  }

  scan->position = i;
  scan->answer = answer;
  return answer;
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
    if (CompleteCommandFrom(&CommandScan, CommandString) == 0) continue;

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
    PrintErrorMessage("COMMLINE", 3, FALSE, "Unable to open the command source %s.\n", sourceName);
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
    PrintErrorMessage("COMMLINE", 1, FALSE, "Expected a '(', constant, or global variable\n");
    CloseStringSource(sourceName);
    RouteDepth--;
    return FALSE;
  }

  GetToken(sourceName, &theToken);
  if (theToken.type != SYMBOL) {
    PrintErrorMessage("COMMLINE", 2, FALSE, "Expected a command.\n");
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
