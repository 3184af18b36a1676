/*
 * sysdep.cpp: start-up of the whole system, in the one order that fixes
 * every registry's order, and the layer between the kernel and the
 * operating system: the clock behind time, the system call with its three
 * hooks, exit, the random-number source, file removal and renaming, the
 * files the save commands write and the readers open, the single binary
 * input file of the binary loaders and the start-up options.
 */
#include "sysdep.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "argacces.h"
#include "constrct.h"
#include "constrnt.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "expressn.h"
#include "frontend.h"
#include "memory.h"
#include "moduldef.h"
#include "prccode.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"
#include "watch.h"

#include "bmathfun.h"
#include "cfdef.h"
#include "classini.h"
#include "conscomp.h"
#include "dffctdef.h"
#include "dffnxfun.h"
#include "emathfun.h"
#include "filecom.h"
#include "fuzzydef.h"
#include "genrccom.h"
#include "globldef.h"
#include "iofun.h"
#include "miscfun.h"
#include "multifun.h"
#include "prcdrfun.h"
#include "prdctfun.h"
#include "prng.h"
#include "ruledef.h"
#include "strngfun.h"
#include "textpro.h"
#include "tmpltdef.h"

namespace {

int Initialized = FALSE;
FILE *BinaryFile = NULL;
void (*RedrawScreenFunction)(void) = NULL;
void (*PauseEnvFunction)(void) = NULL;
void (*ContinueEnvFunction)(int) = NULL;

// The words command completion always offers; "field" is listed twice, so
// it ends with two counts.
const char *const PinnedKeywords[] = {
    "defrule", "defglobal", "deftemplate", "deffacts", "deffunction", "defmethod",
    "defgeneric", "defclass", "defmessage-handler", "definstances", "depth", "breadth",
    "lex", "mea", "simplicity", "complexity", "random", "when-defined", "when-activated",
    "every-cycle", "field", "multifield", "default", "type", "allowed-symbols",
    "allowed-strings", "allowed-numbers", "allowed-integers", "allowed-floats",
    "allowed-values", "min-number-of-elements", "max-number-of-elements", "NONE",
    "VARIABLE", "declare", "salience", "test", "or", "and", "not", "logical", "cf", "is-a",
    "role", "abstract", "concrete", "pattern-match", "reactive", "non-reactive", "slot",
    "field", "multiple", "single", "storage", "shared", "local", "access", "read", "write",
    "read-only", "read-write", "initialize-only", "propagation", "inherit", "no-inherit",
    "source", "composite", "exclusive", "allowed-lexemes", "allowed-instances", "around",
    "before", "primary", "after", "of", "self", "visibility", "override-message", "private",
    "public", "create-accessor", "compilations", "deffunctions", "globals", "rules",
    "activations", "statistics", "facts", "generic-functions", "methods", "instances",
    "slots", "messages", "message-handlers", "focus"};

static_assert(sizeof(PinnedKeywords) / sizeof(PinnedKeywords[0]) == 95,
              "start-up pins 95 keywords");

void PinKeywords() {
  for (const char *word : PinnedKeywords) IncrementSymbolCount(AddSymbol(word));
}

// A monotonic millisecond clock stands for the tick count of the original
// platform.
unsigned long long MillisecondsSinceStart() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
         static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
}

enum class StartupOption { None, Batch, BatchStar, Load };

const char *OptionText(StartupOption option) {
  switch (option) {
    case StartupOption::Batch: return "-f";
    case StartupOption::BatchStar: return "-f2";
    case StartupOption::Load: return "-l";
    case StartupOption::None: break;
  }
  return "";
}

}  // namespace

extern "C" {

/* The defaults for programs that embed the engine without a front end of
   their own: no application functions, and a system call that runs
   nothing. A front end overrides them by defining the same routines. */
__attribute__((weak)) void UserFunctions(void) {}

__attribute__((weak)) int FrontEndSystem(const char *commandText) {
  (void) commandText;
  return 0;
}

void InitializeVORLA(void) {
  if (Initialized) return;

  InitializeMemory();
  InitializeAtomTables();
  InitializeDefaultRouters();
  /* No system-dependent step is needed on this platform. */

  ProceduralFunctionDefinitions();
  MiscFunctionDefinitions();
  IOFunctionDefinitions();
  PredicateFunctionDefinitions();
  BasicMathFunctionDefinitions();
  FileCommandDefinitions();
  WatchFunctionDefinitions();
  MultifieldFunctionDefinitions();
  StringFunctionDefinitions();
  ExtendedMathFunctionDefinitions();
  HelpFunctionDefinitions();
  ConstructsToCCommandDefinition();

  UserFunctions();

  InitializeConstraints();
  InitExpressionData();
  InitializeConstructs();
  InitializeDefrules();
  InitializeDeffacts();
  SetupGenericFunctions();
  SetupDeffunctions();
  InitializeDefglobals();
  InitializeDeftemplates();
  InitializeFuzzy();
  InitializeCF();
  SetupObjectSystem();
  InitializeDefmodules();
  InstallProcedurePrimitives();

  PinKeywords();

  Clear();

  Initialized = TRUE;
}

void SetRedrawFunction(void (*theFunction)(void)) { RedrawScreenFunction = theFunction; }

void SetPauseEnvFunction(void (*theFunction)(void)) { PauseEnvFunction = theFunction; }

void SetContinueEnvFunction(void (*theFunction)(int)) { ContinueEnvFunction = theFunction; }

double gentime(void) { return static_cast<double>(MillisecondsSinceStart()) / 1000.0; }

void gensystem(void) {
  long numa = ArgCountCheck("system", AT_LEAST, 1);
  if (numa == -1) return;

  char *commandBuffer = NULL;
  size_t bufferPosition = 0, bufferMaximum = 0;

  for (long i = 1; i <= numa; i++) {
    DATA_OBJECT arg;
    RtnUnknown(i, &arg);
    if ((GetType(arg) != STRING) && (GetType(arg) != SYMBOL)) {
      SetHaltExecution(TRUE);
      SetEvaluationError(TRUE);
      ExpectedTypeError2("system", i);
      if (commandBuffer != NULL) rm(commandBuffer, bufferMaximum);
      return;
    }
    char *grown = AppendToString(DOToString(arg), commandBuffer, &bufferPosition, &bufferMaximum);
    if (grown == NULL) {
      if (commandBuffer != NULL) rm(commandBuffer, bufferMaximum);
      return;
    }
    commandBuffer = grown;
  }

  if (commandBuffer == NULL) return;
  if (commandBuffer[0] != '\0') {
    if (PauseEnvFunction != NULL) (*PauseEnvFunction)();
    FrontEndSystem(commandBuffer);
    if (ContinueEnvFunction != NULL) (*ContinueEnvFunction)(TRUE);
    if (RedrawScreenFunction != NULL) (*RedrawScreenFunction)();
  }
  rm(commandBuffer, bufferMaximum);
}

/* The process sees only the low eight bits of the status, so the exit
   function's status -1 ends the program with status 255. */
void genexit(int status) { exit(status); }

/* The engine's own generator, so that its values (0 to 32767) and the
   sequence a seed gives are the same on every platform. */
int genrand(void) { return NextRandomNumber(); }

void genseed(int seed) { SeedRandomGenerator(static_cast<uint32_t>(seed)); }

int genremove(const char *fileName) { return (remove(fileName) == 0) ? TRUE : FALSE; }

int genrename(const char *oldFileName, const char *newFileName) {
  return (rename(oldFileName, newFileName) == 0) ? TRUE : FALSE;
}

namespace {

void ForgetSaveNames(struct SaveFile *save) {
  free(save->temporaryName);
  free(save->targetName);
  save->temporaryName = NULL;
  save->targetName = NULL;
}

/* Written in place: a reader of a FIFO that goes away makes the write fail
   instead of ending the program. */
int OpenInPlace(const char *fileName, const char *mode, struct SaveFile *save) {
  save->stream = fopen(fileName, mode);
  if (save->stream == NULL) return FALSE;
  save->previousPipeHandler = signal(SIGPIPE, SIG_IGN);
  save->pipeSignalIgnored = (save->previousPipeHandler != SIG_ERR);
  return TRUE;
}

/* The temporary file takes the mode of the file it replaces (the mode a new
   file would get when there is none) and its owner where the saver may give
   it; it lives in the target's folder, so that the rename stays on one file
   system. */
FILE *OpenTemporary(const std::string &target, const struct stat *old, const char *mode,
                    std::string *temporaryName) {
  *temporaryName = target + ".XXXXXX";
  int descriptor = mkstemp(temporaryName->data());
  if (descriptor < 0) return NULL;
  if (old != NULL) {
    /* Where the owner may not be given, the group may still be. */
    bool owned = (fchown(descriptor, old->st_uid, old->st_gid) == 0) ||
                 (fchown(descriptor, (uid_t) -1, old->st_gid) == 0);
    (void) owned;
    fchmod(descriptor, old->st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
  }
  FILE *file = fdopen(descriptor, mode);
  if (file == NULL) {
    close(descriptor);
    unlink(temporaryName->c_str());
  }
  return file;
}

}  // namespace

FILE *GenOpenFile(const char *fileName, const char *mode) {
  FILE *file = fopen(fileName, mode);
  if (file == NULL) return NULL;
  struct stat info;
  if ((fstat(fileno(file), &info) == 0) && S_ISDIR(info.st_mode)) {
    fclose(file);
    return NULL;
  }
  return file;
}

int OpenSaveFile(const char *fileName, const char *mode, struct SaveFile *save) {
  save->stream = NULL;
  save->temporaryName = NULL;
  save->targetName = NULL;
  save->pipeSignalIgnored = FALSE;
  save->previousPipeHandler = NULL;

  struct stat old;
  bool exists = (stat(fileName, &old) == 0);
  if (exists && !S_ISREG(old.st_mode)) return OpenInPlace(fileName, mode, save);
  struct stat link;
  if (!exists && (lstat(fileName, &link) == 0)) {
    /* A link to a file not yet made: writing through it makes the file. */
    return OpenInPlace(fileName, mode, save);
  }

  std::string target(fileName);
  if (exists) {
    char *resolved = realpath(fileName, NULL);
    if (resolved != NULL) {
      target = resolved;
      free(resolved);
    }
  }
  std::string temporaryName;
  FILE *file = OpenTemporary(target, exists ? &old : NULL, mode, &temporaryName);
  if (file == NULL) {
    /* A folder the saver may not write to can still hold a file it may:
       that one is written in place. */
    return exists ? OpenInPlace(fileName, mode, save) : FALSE;
  }
  save->stream = file;
  save->temporaryName = strdup(temporaryName.c_str());
  save->targetName = strdup(target.c_str());
  if ((save->temporaryName == NULL) || (save->targetName == NULL)) {
    fclose(file);
    unlink(temporaryName.c_str());
    ForgetSaveNames(save);
    save->stream = NULL;
    return FALSE;
  }
  return TRUE;
}

int CloseSaveFile(struct SaveFile *save, int written) {
  if (save->stream == NULL) return FALSE;
  if ((fflush(save->stream) != 0) || ferror(save->stream)) written = FALSE;
  if (fclose(save->stream) != 0) written = FALSE;
  save->stream = NULL;
  if (save->pipeSignalIgnored) signal(SIGPIPE, save->previousPipeHandler);
  save->pipeSignalIgnored = FALSE;
  if (save->temporaryName != NULL) {
    if (written && (rename(save->temporaryName, save->targetName) != 0)) written = FALSE;
    if (!written) unlink(save->temporaryName);
  }
  ForgetSaveNames(save);
  return written ? TRUE : FALSE;
}

int GenOpen(const char *functionName, const char *fileName) {
  if (BinaryFile != NULL) GenClose();
  BinaryFile = fopen(fileName, "rb");
  if (BinaryFile == NULL) {
    OpenErrorMessage(functionName, fileName);
    return FALSE;
  }
  return TRUE;
}

/* Reads in pieces of at most 32767 bytes. Bytes that a short read or an
   error leaves unread are zeroed, so a truncated file never hands the
   loader stale memory. */
void GenRead(void *dataPtr, unsigned long size) {
  char *where = static_cast<char *>(dataPtr);
  while (size > 0) {
    size_t piece = (size > 32767UL) ? 32767UL : static_cast<size_t>(size);
    size_t got = (BinaryFile != NULL) ? fread(where, 1, piece, BinaryFile) : 0;
    if (got < piece) memset(where + got, 0, piece - got);
    where += piece;
    size -= piece;
  }
}

void GenSeek(long offset) {
  if (BinaryFile != NULL) fseek(BinaryFile, offset, SEEK_CUR);
}

void GenClose(void) {
  if (BinaryFile != NULL) fclose(BinaryFile);
  BinaryFile = NULL;
}

void RerouteStdin(int argc, char *argv[]) {
  if ((argc < 3) || (argv == NULL)) return;

  StartupOption option = StartupOption::None;
  for (int i = 1; i < argc; i++) {
    if (argv[i] == NULL) return;
    if (strcmp(argv[i], "-f") == 0) option = StartupOption::Batch;
    else if (strcmp(argv[i], "-f2") == 0) option = StartupOption::BatchStar;
    else if (strcmp(argv[i], "-l") == 0) option = StartupOption::Load;
    else if (option == StartupOption::None) {
      PrintErrorMessage("SYSDEP", 2, FALSE, "Invalid option\n");
    }

    if (option == StartupOption::None) continue;
    if (i == argc - 1) {
      PrintErrorMessage("SYSDEP", 1, FALSE, "No file found for %s option\n", OptionText(option));
      return;
    }

    i++;
    switch (option) {
      case StartupOption::Batch: OpenBatch(argv[i], TRUE); break;
      case StartupOption::BatchStar: BatchStar(argv[i]); break;
      case StartupOption::Load:
        // Load itself is silent about a file it cannot open (the load
        // command reports it); at start-up nobody else would.
        if (Load(argv[i]) == 0) OpenErrorMessage("load", argv[i]);
        break;
      case StartupOption::None: break;
    }
  }
}

}  // extern "C"
