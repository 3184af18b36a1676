/*
 * cstrcpsr.cpp: the construct loader. Frames each construct of a source
 * text, hands it to its kind's parser with the evaluation state set up for
 * parsing, reports stray text once per stretch, echoes the text of a
 * construct that failed and goes on with the next one. Also the first step
 * every construct parser shares: name, module prefix, comment, conflicts
 * and redefinition, and the loading progress.
 */
#include "cstrcpsr.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "conscomp.h"
#include "constrct.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "pprint.h"
#include "prcdrpsr.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"

namespace {

// Loads started while another load is reading; a file that loads itself
// again is stopped here instead of exhausting the stack.
int LoadDepth = 0;
const int MaximumLoadDepth = 32;

/* Reads on from the current token to a "(" followed by a construct keyword.
   Unless errors are being corrected already, the first token skipped is
   reported, once for the whole stretch of skipped text. */
int FindConstructBeginning(const char *readSource, struct token *theToken, int errorCorrection,
                           int *noErrors)
{
  int leftParenthesisFound = FALSE;
  int firstAttempt = TRUE;

  while (theToken->type != STOP_TOKEN) {
    if (theToken->type == LEFT_PAREN) {
      leftParenthesisFound = TRUE;
    } else if (leftParenthesisFound && (theToken->type == SYMBOL) &&
               (FindConstruct(ValueToString(theToken->value)) != NULL)) {
      return TRUE;
    } else {
      if (firstAttempt && !errorCorrection) {
        errorCorrection = TRUE;
        *noErrors = FALSE;
        PrintErrorMessage("CSTRCPSR", 1, TRUE, "Expected the beginning of a construct.\n");
      }
      firstAttempt = FALSE;
      leftParenthesisFound = FALSE;
    }
    GetToken(readSource, theToken);
  }
  return FALSE;
}

void SaveTokenPrintForm(struct token *theToken)
{
  if (theToken->type == INSTANCE_NAME) {
    std::string bracketed = std::string("[") + theToken->printForm + "]";
    SavePPBuffer(bracketed.c_str());
  } else {
    SavePPBuffer(theToken->printForm);
  }
}

/* The pretty-print text of a construct whose parsing started a load, with
   the places its last two pieces begin, so that the outer parser can still
   take back the tokens it read before the load. */
struct OuterPPText {
  char *text;
  size_t length;
  size_t lastPiece;
  size_t pieceBefore;
};

OuterPPText SaveOuterPPText(int status)
{
  OuterPPText outer = {NULL, 0, 0, 0};
  if (!status || (GetPPBuffer() == NULL)) return outer;

  outer.length = strlen(GetPPBuffer());
  outer.text = (char *) gm2(outer.length + 1);
  memcpy(outer.text, GetPPBuffer(), outer.length + 1);

  // Taking the pieces back shows where they begin; the text is written
  // again, piece by piece, when the load is over.
  PPBackup();
  outer.lastPiece = strlen(GetPPBuffer());
  PPBackup();
  outer.pieceBefore = strlen(GetPPBuffer());
  if (outer.lastPiece > outer.length) outer.lastPiece = outer.length;
  if (outer.pieceBefore > outer.lastPiece) outer.pieceBefore = outer.lastPiece;
  return outer;
}

void RestoreOuterPPText(OuterPPText *outer)
{
  if (outer->text == NULL) return;

  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  std::string text(outer->text, outer->length);
  SavePPBuffer(text.substr(0, outer->pieceBefore).c_str());
  SavePPBuffer(text.substr(outer->pieceBefore, outer->lastPiece - outer->pieceBefore).c_str());
  SavePPBuffer(text.substr(outer->lastPiece).c_str());
  rm(outer->text, outer->length + 1);
  outer->text = NULL;
}

}  // namespace

/* A load may start while another is reading (for instance from the initial
   value of a defglobal): the outer fast-load stream and the outer parser's
   pretty-print text and indentation are put back when the inner load ends. */
int Load(const char *fileName)
{
  FILE *theFile = GenOpenFile(fileName, "r");
  if (theFile == NULL) return 0;

  if (LoadDepth >= MaximumLoadDepth) {
    fclose(theFile);
    PrintErrorMessage("CSTRCPSR", 5, TRUE, "Loads are nested too deeply to load file %s.\n",
                      fileName);
    return -1;
  }

  FILE *outerStream = GetFastLoad();
  int outerStatus = GetPPBufferStatus();
  int outerIndent = GetIndentDepth();
  OuterPPText outer = SaveOuterPPText(outerStatus);

  SetFastLoad(theFile);
  LoadDepth++;
  int noErrors = LoadConstructsFromLogicalName(FastLoadName);
  LoadDepth--;
  SetFastLoad(outerStream);
  // A file not read to its end (a stop byte, a halt) was not loaded.
  if (ferror(theFile) || !feof(theFile)) noErrors = FALSE;
  fclose(theFile);

  RestoreOuterPPText(&outer);
  SetPPBufferStatus(outerStatus);
  SetIndentDepth(outerIndent);

  return noErrors ? 1 : -1;
}

int LoadConstructsFromLogicalName(const char *readSource)
{
  struct token theToken;
  int noErrors = TRUE;

  if (CurrentEvaluationDepth == 0) SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);

  GetToken(readSource, &theToken);
  int found = FindConstructBeginning(readSource, &theToken, FALSE, &noErrors);

  while (found) {
    // A halt stops loading before the next construct, and the text was not
    // all loaded.
    if (GetHaltExecution()) {
      noErrors = FALSE;
      break;
    }
    FlushPPBuffer();
    int constructFlag = ParseConstruct(ValueToString(theToken.value), readSource);
    int correcting = FALSE;
    if (constructFlag == TRUE) {
      PrintVORLA(WERROR, "\nERROR:\n");
      PrintInChunks(WERROR, GetPPBuffer());
      PrintVORLA(WERROR, "\n");
      noErrors = FALSE;
      correcting = TRUE;
    }
    // The front end's chance to halt the load (an interrupt at the
    // terminal, its halt command) comes between constructs.
    CallPeriodicFunctions();
    if (GetHaltExecution()) {
      noErrors = FALSE;
      break;
    }
    GetToken(readSource, &theToken);
    found = FindConstructBeginning(readSource, &theToken, correcting, &noErrors);
  }

  if (!GetCompilationsWatch() && GetPrintWhileLoading()) PrintVORLA(WDIALOG, "\n");

  DestroyPPBuffer();
  return noErrors;
}

int ParseConstruct(const char *keyword, const char *readSource)
{
  struct construct *kind = FindConstruct(keyword);
  if (kind == NULL) return -1;

  int outerHalt = GetHaltExecution();
  unsigned long haltsBefore = GetPeriodicHaltCount();
  SetEvaluationError(FALSE);
  SetHaltExecution(FALSE);
  ClearParsedBindNames();
  PushRtnBrkContexts();
  ReturnContext = FALSE;
  BreakContext = FALSE;

  CurrentEvaluationDepth++;
  ConstructsInParse++;
  int result = (*kind->parseFunction)(readSource);
  ConstructsInParse--;
  CurrentEvaluationDepth--;

  PopRtnBrkContexts();
  ClearParsedBindNames();
  SetPPBufferStatus(FALSE);
  // A halt raised by an error in the construct ends with it; one the user
  // asked for while it was parsed (through the front end's periodic
  // functions) stays, so that a load stops after this construct.
  SetHaltExecution((outerHalt || (GetPeriodicHaltCount() != haltsBefore)) ? TRUE : FALSE);
  return result;
}

struct symbolHashNode *GetConstructNameAndComment(const char *readSource, struct token *theToken,
                                                  const char *kindName,
                                                  void *(*findFunction)(const char *),
                                                  int (*deleteFunction)(void *),
                                                  const char *mark, int fullMessageNewLine,
                                                  int getComment, int moduleNameAllowed)
{
  GetToken(readSource, theToken);
  if (theToken->type != SYMBOL) {
    PrintErrorMessage("CSTRCPSR", 2, TRUE, "Missing name for %s construct\n", kindName);
    return NULL;
  }

  SYMBOL_HN *name = (SYMBOL_HN *) theToken->value;
  const char *text = ValueToString(name);
  struct defmodule *theModule;
  size_t separator = FindModuleSeparator(text);

  if (separator != 0) {
    if (!moduleNameAllowed) {
      SyntaxErrorMessage("module specifier");
      return NULL;
    }
    SYMBOL_HN *moduleName = ExtractModuleName(separator, text);
    if (moduleName == NULL) {
      SyntaxErrorMessage("construct name");
      return NULL;
    }
    theModule = FindDefmodule(ValueToString(moduleName));
    if (theModule == NULL) {
      CantFindItemErrorMessage("defmodule", ValueToString(moduleName));
      return NULL;
    }
    SetCurrentModule(theModule);
    name = ExtractConstructName(separator, text);
    if ((name == NULL) || (FindModuleSeparator(ValueToString(name)) != 0)) {
      SyntaxErrorMessage("construct name");
      return NULL;
    }
  } else {
    theModule = GetCurrentModule();
    if (moduleNameAllowed) {
      // Stored pretty-print forms always name the module.
      std::string qualified = std::string(GetDefmoduleName(theModule)) + "::" + text;
      PPBackup();
      SavePPBuffer(qualified.c_str());
    }
  }

  const char *plainName = ValueToString(name);
  if (FindImportExportConflict(kindName, theModule, plainName)) {
    ImportExportConflictMessage(kindName, plainName, NULL, NULL);
    return NULL;
  }

  int redefining = FALSE;
  if (findFunction != NULL) {
    void *existing = (*findFunction)(plainName);
    if (existing != NULL) {
      redefining = TRUE;
      if (CompiledConstruct(existing)) {
        CompiledConstructMessage(kindName, plainName);
        return NULL;
      }
      if ((deleteFunction != NULL) && ((*deleteFunction)(existing) == FALSE)) {
        PrintErrorMessage("CSTRCPSR", 4, TRUE, "Cannot redefine %s %s while it is in use.\n",
                          kindName, plainName);
        return NULL;
      }
    }
  }

  if (GetCompilationsWatch() && GetPrintWhileLoading()) {
    PrintVORLA(WDIALOG, redefining ? "Redefining " : "Defining ");
    PrintVORLA(WDIALOG, kindName);
    PrintVORLA(WDIALOG, ": ");
    PrintVORLA(WDIALOG, plainName);
    PrintVORLA(WDIALOG, fullMessageNewLine ? "\n" : " ");
  } else if (GetPrintWhileLoading()) {
    PrintVORLA(WDIALOG, mark);
  }

  GetToken(readSource, theToken);
  if ((theToken->type == STRING) && getComment) {
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken->printForm);
    GetToken(readSource, theToken);
  }
  if (theToken->type != RIGHT_PAREN) {
    PPBackup();
    SavePPBuffer("\n   ");
    SaveTokenPrintForm(theToken);
  }

  return name;
}

void ImportExportConflictMessage(const char *kindName, const char *name, const char *causeKind,
                                 const char *causeName)
{
  PrintErrorMessage("CSTRCPSR", 3, TRUE, "Cannot define %s %s because of an import/export conflict",
                    kindName, name);
  if (causeKind != NULL) {
    PrintFormatted(WERROR, " caused by the %s %s", causeKind, causeName);
  }
  PrintVORLA(WERROR, ".\n");
}
