// Shared fixture of the construct-framework tests: a kernel brought up
// without the other subsystems, one small construct kind "defthing" that
// lives in modules and can be imported and exported, and a router that
// captures what the kernel prints.
//
//   (defthing name ["comment"] atom...)
//
// A body atom "bad" is a syntax error; a string body atom names a file that
// is loaded while the thing is being parsed (as an initial value that loads
// a file would be) and then echoed again; a thing whose name starts with
// "busy" may not be deleted.
#ifndef VORLA_TEST_CONSTRUCT_FIXTURE_H
#define VORLA_TEST_CONSTRUCT_FIXTURE_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>

#include "capture_router.h"
#include "constrct.h"
#include "cstrccom.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "memory.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "multifld.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"
#include "symbol.h"
#include "sysdep.h"
#include "utility.h"
#include "watch.h"

namespace fixture {

struct thing {
  struct constructHeader header;
  int watch;
};

struct thingModule {
  struct defmoduleItemHeader header;
};

// What the kernel printed, by logical name.
inline std::map<std::string, std::string> &Output() { return capture::ByName; }

inline struct construct *&ThingKind()
{
  static struct construct *kind = NULL;
  return kind;
}

inline int &ThingIndex()
{
  static int index = -1;
  return index;
}

inline void *FindThing(const char *name)
{
  return FindNamedConstruct(name, ThingKind());
}

inline void *NextThing(void *theThing)
{
  return GetNextConstructItem(theThing, ThingIndex());
}

inline int ThingDeletable(void *theThing)
{
  return strncmp(GetConstructNameString(theThing), "busy", 4) != 0;
}

inline int DeleteThing(void *theThing)
{
  return Undefconstruct(theThing, ThingKind());
}

inline void FreeThing(void *theThing)
{
  DeinstallConstructHeader(theThing);
  rtn_struct(thing, theThing);
}

inline void *AllocateThingModule()
{
  return get_struct(thingModule);
}

inline void FreeThingModule(struct defmodule *, void *header)
{
  FreeConstructHeaderModule((struct defmoduleItemHeader *) header, ThingKind());
  rtn_struct(thingModule, header);
}

inline void SaveThings(const char *logicalName)
{
  SaveConstruct(logicalName, ThingKind());
}

// The evaluation state a parser finds when the loader calls it.
struct ParserState {
  int returnContext, breakContext, halt, evaluationError, depth, ppBufferOn;
};

inline ParserState &StateSeenByParser()
{
  static ParserState state;
  return state;
}

inline int ParseThing(const char *source)
{
  struct token theToken;

  StateSeenByParser() = {ReturnContext, BreakContext, GetHaltExecution(), GetEvaluationError(),
                         CurrentEvaluationDepth, GetPPBufferStatus()};

  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SavePPBuffer("(defthing ");

  SYMBOL_HN *name = GetConstructNameAndComment(source, &theToken, "defthing", FindThing,
                                               DeleteThing, "!", TRUE, TRUE, TRUE);
  if (name == NULL) return TRUE;

  int bodyAtoms = 0;
  while (theToken.type != RIGHT_PAREN) {
    bodyAtoms++;
    if ((theToken.type == SYMBOL) && (strcmp(ValueToString(theToken.value), "bad") == 0)) {
      SyntaxErrorMessage("defthing");
      return TRUE;
    }
    if (theToken.type == STOP_TOKEN) {
      SyntaxErrorMessage("defthing");
      return TRUE;
    }
    if (theToken.type == STRING) {
      Load(ValueToString(theToken.value));
      // Parsers may take back the token they have just evaluated and echo
      // it again in their own layout.
      PPBackup();
      SavePPBuffer(theToken.printForm);
    }
    SavePPBuffer(" ");
    GetToken(source, &theToken);
  }
  if (bodyAtoms > 0) {
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
  }
  SavePPBuffer("\n");

  struct thing *newThing = get_struct(thing);
  IncrementSymbolCount(name);
  InitializeConstructHeader("defthing", newThing, name);
  newThing->watch = FALSE;
  SetConstructPPForm(newThing, GetConserveMemory() ? NULL : CopyPPBuffer());
  AddConstructToModule(newThing);
  return FALSE;
}

// Registers the kind: its module item, the construct, its port item and its
// save routine.
inline void AddThingKind()
{
  ThingIndex() = RegisterModuleItem("defthing", AllocateThingModule, FreeThingModule, NULL, NULL,
                                    FindThing);
  ThingKind() = AddConstruct("defthing", "defthings", ParseThing, FindThing,
                             GetConstructNamePointer, GetConstructPPForm, GetConstructModuleItem,
                             NextThing, SetNextConstruct, ThingDeletable, DeleteThing, FreeThing);
  AddPortConstructItem("defthing", SYMBOL);
  AddSaveFunction("defthing", SaveThings, 0);
}

// The names the kernel prints on that the tests read.
inline void CaptureOutput()
{
  capture::Install("capture", 50, {WERROR, WDISPLAY, WDIALOG, WWARNING, WTRACE, "stdout"});
}

// A port item for a kind that has no constructs here, so that port lists may
// name it.
inline void AddGenericPortItem() { AddPortConstructItem("defgeneric", SYMBOL); }

// Brings the kernel up once per test program, in start-up order: the kind
// registers its module item before the defmodules are initialised.
inline void InitializeKernel()
{
  capture::StartOnce({InitializeMemory, InitializeAtomTables, InitializeDefaultRouters,
                      WatchFunctionDefinitions, InitializeConstructs, AddGenericPortItem,
                      AddThingKind, InitializeDefmodules, CaptureOutput});
}

// Brings the whole system up (every start-up unit, MAIN included) and adds
// the kind afterwards, so that the construct commands can be driven as
// typed commands.
inline void InitializeFullSystem(void (*addKindFunctions)(void))
{
  capture::StartOnce({InitializeVORLA, AddThingKind, addKindFunctions, CaptureOutput});
}

// Loads construct text through a string source; answers what the loader
// answers.
inline int LoadText(const std::string &text)
{
  static int sourceNumber = 0;
  std::string name = "fixture-source-" + std::to_string(sourceNumber++);
  OpenStringSource(name.c_str(), text.c_str(), 0);
  int result = LoadConstructsFromLogicalName(name.c_str());
  CloseStringSource(name.c_str());
  return result;
}

inline std::string WriteFile(const std::string &name, const std::string &text)
{
  FILE *file = fopen(name.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  return name;
}

inline std::string ReadFile(const std::string &name)
{
  std::string text;
  FILE *file = fopen(name.c_str(), "r");
  if (file == NULL) return text;
  int c;
  while ((c = fgetc(file)) != EOF) text += (char) c;
  fclose(file);
  return text;
}

inline std::string ThingNames()
{
  std::string names;
  SaveCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (void *t = NextThing(NULL); t != NULL; t = NextThing(t)) {
      names += std::string(GetDefmoduleName(m)) + "::" + GetConstructNameString(t) + " ";
    }
  }
  RestoreCurrentModule();
  return names;
}

class ConstructTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitializeKernel();
    SetPrintWhileLoading(FALSE);
    SetCompilationsWatch(FALSE);
    Clear();
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
    Output().clear();
  }

  std::string Errors() { return Output()[WERROR]; }
  std::string Display() { return Output()[WDISPLAY]; }
  std::string Dialog() { return Output()[WDIALOG]; }
};

}  // namespace fixture

#endif
