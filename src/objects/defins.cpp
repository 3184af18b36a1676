/*
 * defins.cpp: the definstances construct. Each holds one packed chain of
 * make-instance (or active-make-instance) calls, evaluated at every reset
 * after the instances of the previous run have been deleted. Its busy
 * count keeps it from being deleted, redefined or cleared while its calls
 * run.
 */
#include "defins.h"

#include <cstring>

#include "bload.h"
#include "dfinsbin.h"
#include "dfinscmp.h"
#include "conscomp.h"
#include "classcom.h"
#include "classfun.h"
#include "constrct.h"
#include "cstrccom.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "extnfunc.h"
#include "inspsr.h"
#include "memory.h"
#include "miscfun.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "utility.h"

namespace {

// Turns definstances forms into packed expression chains, evaluates those chains at reset, and
// ties both steps into the construct system. The parser collects the calls in a loose chain, then
// NewDefinstances and InstallDefinstances build the construct and link it into its module;
// ReleaseDefinstances undoes that work. The clear action builds its construct through the same two
// helpers without the parser. SetupDefinstances has to run first, because it sets the module index
// and construct pointer that the lookups, commands and reset action read.
void *AllocateDefinstancesModule(void) { return get_struct(definstancesModule); }

void FreeDefinstancesModule(struct defmodule *, void *theItem)
{
  FreeConstructHeaderModule((struct defmoduleItemHeader *) theItem, DefinstancesConstruct);
  rtn_struct(definstancesModule, theItem);
}

// Refuses a clear while a definstances is being evaluated, for example when one of its own
// make-instance calls asks for a clear. The walk over constructs starts from the current module,
// so modules are made current in turn.
int DefinstancesClearReady(void)
{
  int ready = TRUE;
  struct defmodule *saved = (struct defmodule *) GetCurrentModule();
  for (void *mod = GetNextDefmodule(NULL); ready && (mod != NULL); mod = GetNextDefmodule(mod)) {
    SetCurrentModule(mod);
    for (void *d = GetNextDefinstances(NULL); d != NULL; d = GetNextDefinstances(d)) {
      if (((DEFINSTANCES *) d)->busy != 0) {
        ready = FALSE;
        // Leaves the inner loop only; the cleared ready flag stops the outer one, so the saved
        // module is still restored below.
        break;
      }
    }
  }
  SetCurrentModule(saved);
  return ready;
}

void SaveDefinstances(const char *logicalName) { SaveConstruct(logicalName, DefinstancesConstruct); }

// Builds a construct for the current module without linking it in. Zeroing the block gives a busy
// count of 0 and a null ppForm, which stays null for constructs that get no source text.
DEFINSTANCES *NewDefinstances(SYMBOL_HN *name)
{
  DEFINSTANCES *d = get_struct(definstances);
  memset(d, 0, sizeof(*d));
  d->header.name = name;
  d->header.whichModule = (struct defmoduleItemHeader *) GetModuleItem(NULL, DefinstancesModuleIndex);
  return d;
}

// Takes ownership of calls: the chain is packed first, and the loose nodes are then returned, so
// the caller must not use them again. Linking into the module comes last, once the name and
// expressions are counted as in use.
void InstallDefinstances(DEFINSTANCES *d, struct expr *calls)
{
  d->mkinstance = PackExpression(calls);
  ReturnExpression(calls);
  IncrementSymbolCount(d->header.name);
  ExpressionInstall(d->mkinstance);
  AddConstructToModule(&d->header);
}

// Moves the token just read up to the head line, then reads the next one
// and starts it on a line of its own.
void EchoOnHeadLine(const char *readSource, struct token *tok)
{
  // The first backup drops the token's own echo and the second the line break before it. This
  // relies on the two having been saved as separate pieces, as the end of this function does for a
  // following call.
  PPBackup();
  PPBackup();
  SavePPBuffer(" ");
  SavePPBuffer(tok->printForm);
  GetToken(readSource, tok);
  if (tok->type != RIGHT_PAREN) {
    PPBackup();
    SavePPBuffer("\n   ");
    SavePPBuffer(tok->printForm);
  }
}

// The name, an optional "active" keyword and an optional comment.
SYMBOL_HN *ParseDefinstancesHead(const char *readSource, int *active, struct token *tok)
{
  *active = FALSE;
  SYMBOL_HN *name = GetConstructNameAndComment(readSource, tok, "definstances", FindDefinstances,
                                               Undefinstances, "@", TRUE, FALSE, TRUE);
  if (name == NULL) return NULL;
  if ((GetType(*tok) == SYMBOL) && (strcmp(ValueToString(tok->value), "active") == 0)) {
    *active = TRUE;
    EchoOnHeadLine(readSource, tok);
  }
  // The comment is looked for after the keyword, so the order is fixed: with "active" written
  // after the comment, that symbol is left in tok and the caller reports a syntax error.
  if (GetType(*tok) == STRING) EchoOnHeadLine(readSource, tok);
  return name;
}

// Returns TRUE on failure and FALSE on success. The construct is created only after the closing
// parenthesis has been seen, so the error exits have just the loose call chain to give back.
int ParseDefinstancesConstruct(const char *readSource)
{
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(definstances ");
  if (Bloaded()) {
    CannotLoadWithBloadMessage("definstances");
    return TRUE;
  }
  int active;
  struct token tok;
  SYMBOL_HN *name = ParseDefinstancesHead(readSource, &active, &tok);
  if (name == NULL) return TRUE;
  struct FunctionDefinition *mkfn = FindFunction(active ? "active-make-instance" : "make-instance");
  struct expr *calls = NULL;
  struct expr *last = NULL;
  int parsed = 0;
  while (GetType(tok) == LEFT_PAREN) {
    struct expr *call = GenConstant(UNKNOWN_TOKEN, mkfn);
    call = ParseInitializeInstance(call, readSource);
    // The failed call is NULL by now, so only the calls gathered earlier are returned.
    if (call == NULL) {
      ReturnExpression(calls);
      return TRUE;
    }
    if (MisplacedExpansion(call)) {
      ReturnExpression(call);
      ReturnExpression(calls);
      return TRUE;
    }
    // The calls run later, at reset, when no local variables from this form could have values.
    if (ExpressionContainsVariables(call, FALSE)) {
      LocalVariableErrorMessage("definstances");
      ReturnExpression(call);
      ReturnExpression(calls);
      return TRUE;
    }
    // Appending at the tail keeps source order, which is also the order of evaluation at reset.
    if (last == NULL) {
      calls = call;
    } else {
      last->nextArg = call;
    }
    last = call;
    parsed++;
    GetToken(readSource, &tok);
    PPBackup();
    PPCRAndIndent();
    SavePPBuffer(tok.printForm);
  }
  if (GetType(tok) != RIGHT_PAREN) {
    ReturnExpression(calls);
    SyntaxErrorMessage("definstances");
    return TRUE;
  }
  DEFINSTANCES *d = NewDefinstances(name);
  if (!GetConserveMemory()) {
    // After a call, the closing parenthesis was echoed behind a line break, so two pieces must go;
    // with no calls there is just the parenthesis. Either way the text ends with ")" right after
    // the last item.
    if (parsed > 0) PPBackup();
    PPBackup();
    SavePPBuffer(")\n");
    d->header.ppForm = CopyPPBuffer();
  }
  InstallDefinstances(d, calls);
  return FALSE;
}

// Evaluates the calls in order with the construct's own module current, so names resolve there and
// not in the module that was current at reset.
void MakeDefinstancesInstances(void *vd, void *)
{
  DEFINSTANCES *d = (DEFINSTANCES *) vd;
  struct defmodule *saved = (struct defmodule *) GetCurrentModule();
  SetCurrentModule(d->header.whichModule->theModule);
  d->busy++;
  for (struct expr *call = d->mkinstance; call != NULL; call = call->nextArg) {
    DATA_OBJECT result;
    EvaluateExpression(call, &result);
    // A FALSE result or a halt ends the list; break rather than return, so that the busy count and
    // the module are still put back.
    if (HaltExecution || ((GetType(result) == SYMBOL) && (GetValue(result) == VORLAFalseSymbol))) break;
  }
  d->busy--;
  // An instance that could not be made ends this list only.
  if (GetEvaluationError()) {
    SetEvaluationError(FALSE);
    SetHaltExecution(FALSE);
  }
  SetCurrentModule(saved);
}

void MakeAllDefinstancesInstances(void)
{
  DoForAllConstructs(MakeDefinstancesInstances, DefinstancesModuleIndex, TRUE, NULL);
}

}  // namespace

extern "C" {

void CreateInitialObjectDefinstances(void)
{
  DEFCLASS *cls = LookupDefclassInScope("INITIAL-OBJECT");
  // Without the class in scope there is nothing to make, so no construct is added.
  if (cls == NULL) return;
  struct expr *call = GenConstant(FUNCTION_CALL, FindFunction("make-instance"));
  call->argList = GenConstant(INSTANCE_NAME, INITIAL_OBJECT_SYMBOL);
  // The class goes in as a pointer constant, so the call does not look it up by name at reset.
  call->argList->nextArg = GenConstant(DEFCLASS_PTR, cls);
  DEFINSTANCES *d = NewDefinstances(INITIAL_OBJECT_SYMBOL);
  InstallDefinstances(d, call);
}

struct construct *DefinstancesConstruct = NULL;
int DefinstancesModuleIndex = -1;

void SetupDefinstances(void)
{
  DefinstancesModuleIndex = RegisterModuleItem("definstances", AllocateDefinstancesModule,
                                               FreeDefinstancesModule, BloadDefinstancesModuleRef,
                                               DefinstancesCModuleReference, FindDefinstances);
  DefinstancesConstruct =
      AddConstruct("definstances", "definstances", ParseDefinstancesConstruct, FindDefinstances,
                   GetConstructNamePointer, GetConstructPPForm, GetConstructModuleItem, GetNextDefinstances,
                   SetNextConstruct, IsDefinstancesDeletable, Undefinstances, ReleaseDefinstances);
  AddClearReadyFunction("definstances", DefinstancesClearReady, 0);
  SetupDefinstancesCompiler();
  DefineFunction2("undefinstances", 'v', PTIF UndefinstancesCommand, "UndefinstancesCommand", "11w");
  AddSaveFunction("definstances", SaveDefinstances, 0);
  // The low priority places this behind clear actions with higher numbers; it looks up a class,
  // and does nothing if that class is not there yet.
  AddClearFunction("definstances", CreateInitialObjectDefinstances, -1000);
  DefineFunction2("ppdefinstances", 'v', PTIF PPDefinstancesCommand, "PPDefinstancesCommand", "11w");
  DefineFunction2("list-definstances", 'v', PTIF ListDefinstancesCommand, "ListDefinstancesCommand", "01");
  DefineFunction2("get-definstances-list", 'm', PTIF GetDefinstancesListFunction,
                  "GetDefinstancesListFunction", "01");
  DefineFunction2("definstances-module", 'w', PTIF GetDefinstancesModuleCommand,
                  "GetDefinstancesModuleCommand", "11w");
  AddResetFunction("definstances", MakeAllDefinstancesInstances, 0);
  SetupDefinstancesBload();
}

void *GetNextDefinstances(void *d) { return GetNextConstructItem(d, DefinstancesModuleIndex); }

void *FindDefinstances(const char *name) { return FindNamedConstruct(name, DefinstancesConstruct); }

int IsDefinstancesDeletable(void *d)
{
  if (Bloaded() || CompiledConstruct(d)) return FALSE;
  return (((DEFINSTANCES *) d)->busy == 0) ? TRUE : FALSE;
}

int Undefinstances(void *d)
{
  if (Bloaded()) return FALSE;
  return Undefconstruct(d, DefinstancesConstruct);
}

// Deinstalling walks the expression nodes, so it comes before their block is returned; the struct
// itself goes last because both steps read from it.
void ReleaseDefinstances(void *vd)
{
  DEFINSTANCES *d = (DEFINSTANCES *) vd;
  ExpressionDeinstall(d->mkinstance);
  ReturnPackedExpression(d->mkinstance);
  DeinstallConstructHeader(&d->header);
  rtn_struct(definstances, d);
}

void UndefinstancesCommand(void) { UndefconstructCommand("undefinstances", DefinstancesConstruct); }

void PPDefinstancesCommand(void) { PPConstructCommand("ppdefinstances", DefinstancesConstruct); }

void ListDefinstancesCommand(void) { ListConstructCommand("list-definstances", DefinstancesConstruct); }

void ListDefinstances(const char *logicalName, struct defmodule *theModule)
{
  ListConstruct(DefinstancesConstruct, logicalName, theModule);
}

void GetDefinstancesListFunction(DATA_OBJECT *result)
{
  GetConstructListFunction("get-definstances-list", result, DefinstancesConstruct);
}

void GetDefinstancesList(DATA_OBJECT *result, struct defmodule *theModule)
{
  GetConstructList(result, DefinstancesConstruct, theModule);
}

SYMBOL_HN *GetDefinstancesModuleCommand(void)
{
  return GetConstructModuleCommand("definstances-module", DefinstancesConstruct);
}

}  // extern "C"
