/*
 * msgpsr.cpp: reads a defmessage-handler into a handler of its class: the
 * class, message name and type, the parameters after the implicit ?self,
 * and the body, whose references ?self:slot compile into direct slot reads
 * and writes. The default accessors of slots are made by feeding generated
 * construct text to the same parser.
 */
#include "msgpsr.h"

#include <cstring>
#include <string>

#include "bload.h"
#include "classcom.h"
#include "classfun.h"
#include "classpsr.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "cstrnchk.h"
#include "evaluatn.h"
#include "exprnpsr.h"
#include "insfun.h"
#include "memory.h"
#include "msgcom.h"
#include "msgfun.h"
#include "pprint.h"
#include "prccode.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "strngrtr.h"

namespace {

// Turns the text of a handler into an installed one and replaces nothing until the whole text has
// been accepted. While the body is parsed, the two Replace functions receive the class as user
// data, check each self: name against its slots and rewrite the expression node in place. The
// rewritten node carries only a class id and a slot name id, which msgpass.cpp resolves against
// the actual instance at run time. Generated accessors pass through the same checks as handlers
// written by hand.
const char SELF_SLOT_PREFIX[] = "self:";

// The 5 is the length of the prefix, and ScanSlotName skips the same number of characters. The
// bare name "self:" also matches; the scan then finds nothing after it.
int IsSelfSlotName(const char *name) { return strncmp(name, SELF_SLOT_PREFIX, 5) == 0; }

// Scans the text after "self:" as one token; FALSE when nothing follows.
int ScanSlotName(const char *name, struct token *slotToken)
{
  static const char source[] = "hnd-var";
  // The name is already in the pretty-print buffer as part of the variable. Recording is off
  // during this second scan so that it is not added twice.
  int oldStatus = GetPPBufferStatus();
  SetPPBufferStatus(FALSE);
  OpenStringSource(source, name + 5, 0);
  GetToken(source, slotToken);
  CloseStringSource(source);
  SetPPBufferStatus(oldStatus);
  return slotToken->type != STOP_TOKEN;
}

void SlotAccessViolationError(const char *slotName, DEFCLASS *cls)
{
  PrintErrorMessage("MSGFUN", 3, FALSE, "%s slot in class %s: write access denied.\n", slotName,
                    ClassNameText(cls).c_str());
}

// Reads the optional type and comment after the message name; the current
// token is the one that follows the name.
int ParseHandlerType(const char *readSource, unsigned *mtype)
{
  *mtype = MPRIMARY;
  // The type and the comment are both optional. With an opening parenthesis here the handler is a
  // primary and this token already starts the parameter list.
  if (GetType(ObjectParseToken) == LEFT_PAREN) return TRUE;
  if (GetType(ObjectParseToken) == STRING) {
    SavePPBuffer(" ");
    GetToken(readSource, &ObjectParseToken);
    return TRUE;
  }
  if (GetType(ObjectParseToken) != SYMBOL) {
    SyntaxErrorMessage("defmessage-handler");
    return FALSE;
  }
  *mtype = HandlerType("defmessage-handler", ValueToString(ObjectParseToken.value));
  if (*mtype == MERROR) return FALSE;
  SavePPBuffer(" ");
  GetToken(readSource, &ObjectParseToken);
  if (GetType(ObjectParseToken) == STRING) {
    SavePPBuffer(" ");
    GetToken(readSource, &ObjectParseToken);
  }
  return TRUE;
}

DEFCLASS *CheckHandlerClass(SYMBOL_HN *cname)
{
  DEFCLASS *cls = LookupDefclassByMdlOrScope(ValueToString(cname));
  if (cls == NULL) {
    PrintErrorMessage("MSGPSR", 1, FALSE, "A class must be defined before its message-handlers.\n");
    return NULL;
  }
  // DeliverMessage takes the instance's own class for both names and addresses and does not use
  // these system classes, so handlers cannot be attached to them or to the first superclass they
  // are tested with.
  DEFCLASS *instanceName = PrimitiveClassMap[INSTANCE_NAME];
  if ((cls == instanceName) || (cls == PrimitiveClassMap[INSTANCE_ADDRESS]) ||
      (cls == instanceName->superclasses.classes[0])) {
    PrintErrorMessage("MSGPSR", 8, FALSE, "Message-handlers cannot be attached to the class %s.\n",
                      ClassNameText(cls).c_str());
    return NULL;
  }
  // A redefinition frees the old actions, which must not happen while they are being evaluated.
  if (HandlersExecuting(cls)) {
    PrintErrorMessage("MSGPSR", 2, FALSE, "Cannot (re)define message-handlers during execution of \n  other message-handlers for the same class.\n");
    return NULL;
  }
  return cls;
}

// The text begins after the construct's keyword, where ParseDefmessageHandler expects to start
// reading. For class P and slot x the read accessor is "P get-x () ?self:x)".
void AddAccessor(SLOT_DESC *sd, const char *format, const char *wildcard)
{
  const char *className = ValueToString(sd->owner->header.name);
  const char *slotName = ValueToString(sd->slotName->name);
  // The slot name appears twice in either format. The 80 covers the fixed text: the longer form,
  // put with "$?", needs 37 characters and the terminating zero.
  size_t size = strlen(className) + 2 * strlen(slotName) + 80;
  std::string text(size, '\0');
  if (wildcard == NULL) {
    snprintf(text.data(), size, format, className, slotName, slotName);
  } else {
    snprintf(text.data(), size, format, className, slotName, wildcard, slotName);
  }
  static const char source[] = "*** Default Public Handlers ***";
  OpenStringSource(source, text.c_str(), 0);
  ParseDefmessageHandler(source);
  DestroyPPBuffer();
  CloseStringSource(source);
}

}  // namespace

extern "C" {

void SystemHandlerError(void)
{
  PrintErrorMessage("MSGPSR", 3, FALSE, "System message-handlers may not be modified.\n");
}

// Reads from the class name to the closing parenthesis. TRUE means an error and FALSE success.
// Each error return comes before the old handler is touched, so after a failed redefinition the
// previous one still works.
int ParseDefmessageHandler(const char *readSource)
{
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(defmessage-handler ");
  if (Bloaded()) {
    CannotLoadWithBloadMessage("defmessage-handler");
    return TRUE;
  }
  SYMBOL_HN *cname = GetConstructNameAndComment(readSource, &ObjectParseToken, "defmessage-handler",
                                                NULL, NULL, "~", TRUE, FALSE, TRUE);
  if (cname == NULL) return TRUE;
  DEFCLASS *cls = CheckHandlerClass(cname);
  if (cls == NULL) return TRUE;
  // The handlers of a compiled class are part of the program's static data.
  if (CompiledConstruct(cls)) {
    CompiledConstructMessage("defclass", ValueToString(cls->header.name));
    return TRUE;
  }
  if (GetType(ObjectParseToken) != SYMBOL) {
    SyntaxErrorMessage("defmessage-handler");
    return TRUE;
  }
  SYMBOL_HN *mname = (SYMBOL_HN *) ObjectParseToken.value;
  // Class and message name stand on the first line.
  PPBackup();
  PPBackup();
  SavePPBuffer(" ");
  SavePPBuffer(ObjectParseToken.printForm);
  SavePPBuffer(" ");
  GetToken(readSource, &ObjectParseToken);
  unsigned mtype;
  if (ParseHandlerType(readSource, &mtype) == FALSE) return TRUE;
  if (GetType(ObjectParseToken) != LEFT_PAREN) {
    SyntaxErrorMessage("defmessage-handler");
    return TRUE;
  }
  // The parameter list starts a new line.
  PPBackup();
  PPBackup();
  PPCRAndIndent();
  SavePPBuffer(ObjectParseToken.printForm);

  // The type is part of the key: a before and a primary of the same name are separate handlers,
  // and only the same type is redefined.
  HANDLER *hnd = FindHandlerByAddress(cls, mname, mtype);
  if (GetPrintWhileLoading() && GetCompilationsWatch()) {
    PrintVORLA(WDIALOG, "   Handler ");
    PrintVORLA(WDIALOG, ValueToString(mname));
    PrintVORLA(WDIALOG, " ");
    PrintVORLA(WDIALOG, hndquals[mtype]);
    PrintVORLA(WDIALOG, (hnd == NULL) ? " defined.\n" : " redefined.\n");
  }
  if ((hnd != NULL) && hnd->system) {
    SystemHandlerError();
    return TRUE;
  }

  // ?self heads the parameter list before the written parameters are read, which makes it
  // parameter 0 at run time.
  struct expr *params = GenConstant(SYMBOL, SELF_SYMBOL);
  SYMBOL_HN *wildcard;
  int min;
  int max;
  int error;
  params = ParseProcParameters(readSource, &ObjectParseToken, params, &wildcard, &min, &max, &error,
                               CheckParameterSlotReference);
  if (error) return TRUE;
  PPCRAndIndent();
  ReturnContext = TRUE;
  int localCount;
  // The class given as the last argument reaches the two Replace functions as userData, where the
  // slot references are checked against it.
  struct expr *actions = ParseProcActions("message-handler", readSource, &ObjectParseToken, params,
                                          wildcard, ReplaceSlotReadReference,
                                          ReplaceSlotWriteReference, &localCount, cls);
  if (actions == NULL) {
    ReturnExpression(params);
    return TRUE;
  }
  if (GetType(ObjectParseToken) != RIGHT_PAREN) {
    SyntaxErrorMessage("defmessage-handler");
    ReturnExpression(params);
    ReturnPackedExpression(actions);
    return TRUE;
  }
  PPBackup();
  PPBackup();
  SavePPBuffer(ObjectParseToken.printForm);
  SavePPBuffer("\n");

  // A redefinition reuses the handler record and replaces only its contents. The old actions are
  // deinstalled before they are returned, since deinstalling has to walk the expression.
  if (hnd != NULL) {
    ExpressionDeinstall(hnd->actions);
    ReturnPackedExpression(hnd->actions);
    if (hnd->ppForm != NULL) genfree(hnd->ppForm, strlen(hnd->ppForm) + 1);
  } else {
    hnd = InsertHandlerHeader(cls, mname, (int) mtype);
    // Counted only for a new record; a redefined handler already holds its use of the name.
    IncrementSymbolCount(mname);
  }
  // The parameter list was needed only to compile the body. At run time the handler relies on the
  // counts stored below, where a maxParams of -1 lets CheckHandlerArgCount accept extra arguments.
  ReturnExpression(params);
  hnd->minParams = (short) min;
  hnd->maxParams = (short) max;
  hnd->localVarCount = (short) localCount;
  hnd->actions = actions;
  ExpressionInstall(actions);
  // Without source text the pointer is NULL. This is always so for generated accessors, because
  // CreateGetAndPutHandlers turns memory conservation on around them.
  hnd->ppForm = GetConserveMemory() ? NULL : CopyPPBuffer();
  return FALSE;
}

void CreateGetAndPutHandlers(SLOT_DESC *sd)
{
  if (!sd->createReadAccessor && !sd->createWriteAccessor) return;
  // Turned off so that the parser does not print a "Handler ... defined" line for accessors nobody
  // wrote; both settings are put back at the end.
  int oldLoading = SetPrintWhileLoading(FALSE);
  int oldConserve = SetConserveMemory(TRUE);
  if (sd->createReadAccessor) AddAccessor(sd, "%s get-%s () ?self:%s)", NULL);
  if (sd->createWriteAccessor) {
    // A multifield slot takes any number of values through a wildcard. For class P and slot x this
    // gives "P put-x ($?value) (bind ?self:x ?value))", and for a single-field slot "(?value)".
    AddAccessor(sd, "%s put-%s (%svalue) (bind ?self:%s ?value))", sd->multiple ? "$?" : "?");
  }
  SetPrintWhileLoading(oldLoading);
  SetConserveMemory(oldConserve);
}

// TRUE means that the name is refused: a parameter called self:x would look the same as a slot
// reference in the body.
int CheckParameterSlotReference(const char *pname)
{
  if (!IsSelfSlotName(pname)) return FALSE;
  PrintErrorMessage("MSGPSR", 4, FALSE, "Illegal slot reference in parameter list.\n");
  return TRUE;
}

// Returns 1 when the node was rewritten, 0 when it is not a slot reference and stays an ordinary
// variable, and -1 after an error message.
int ReplaceSlotReadReference(struct expr *theExp, void *userData)
{
  if ((theExp->type != SINGLEFIELD_VARIABLE) && (theExp->type != MULTIFIELD_VARIABLE)) return 0;
  const char *name = ValueToString(theExp->value);
  if (!IsSelfSlotName(name)) return 0;
  struct token slotToken;
  if (!ScanSlotName(name, &slotToken)) return 0;
  SLOT_DESC *sd = CheckSelfSlotReference((DEFCLASS *) userData, slotToken.type, slotToken.value,
                                         FALSE, NULL);
  if (sd == NULL) return -1;
  MakeSlotAccessReference(theExp, HANDLER_GET, sd);
  return 1;
}

// Handles a bind whose first argument is the variable name as a symbol, with the same return
// values as the read version. (bind ?self:x 1 2) becomes a HANDLER_PUT node with the arguments 1
// and 2.
int ReplaceSlotWriteReference(struct expr *theExp, void *userData)
{
  struct expr *variable = theExp->argList;
  if ((variable == NULL) || (variable->type != SYMBOL)) return 0;
  const char *name = ValueToString(variable->value);
  // Rebinding ?self would break the slot references, which take the instance from parameter 0. The
  // prefix test does not catch this case, as plain "self" has no colon.
  if (variable->value == (void *) SELF_SYMBOL) {
    PrintErrorMessage("MSGPSR", 5, FALSE, "Active instance parameter cannot be changed.\n");
    return -1;
  }
  if (!IsSelfSlotName(name)) return 0;
  struct token slotToken;
  if (!ScanSlotName(name, &slotToken)) return 0;
  SLOT_DESC *sd = CheckSelfSlotReference((DEFCLASS *) userData, slotToken.type, slotToken.value,
                                         TRUE, variable->nextArg);
  if (sd == NULL) return -1;
  MakeSlotAccessReference(theExp, HANDLER_PUT, sd);
  // The values move up to the node itself. The variable must be cut off from them before it is
  // returned, or ReturnExpression would free the values with it.
  theExp->argList = variable->nextArg;
  variable->nextArg = NULL;
  ReturnExpression(variable);
  return 1;
}

// Finds the slot for a reference and applies every check that can be made before the handler runs.
// Returns NULL after a message. writeExpr is used only when writeFlag is set.
SLOT_DESC *CheckSelfSlotReference(DEFCLASS *theDefclass, int tokenType, void *slotName,
                                  int writeFlag, struct expr *writeExpr)
{
  // The text after the prefix was scanned as a token, so ?self:12 arrives as a number and is
  // refused here.
  if (tokenType != SYMBOL) {
    PrintErrorMessage("MSGPSR", 7, FALSE, "Illegal value for ?self reference.\n");
    return NULL;
  }
  int position = FindInstanceTemplateSlot(theDefclass, (SYMBOL_HN *) slotName);
  if (position == -1) {
    PrintErrorMessage("MSGPSR", 6, FALSE, "No such slot %s in class %s for ?self reference.\n",
                      ValueToString(slotName), ClassNameText(theDefclass).c_str());
    return NULL;
  }
  SLOT_DESC *sd = theDefclass->instanceTemplate[position];
  // An inherited private slot is refused, since the handler's class is not the one that defines
  // it. VisibleToRunningHandler applies the same rule to dynamic access.
  if (!sd->publicVisibility && (sd->owner != theDefclass)) {
    SlotVisibilityViolationError(sd, theDefclass);
    return NULL;
  }
  if (!writeFlag) return sd;
  // Initialize-only slots are let through, because whether the write is allowed depends on the
  // moment it runs; EvaluateSlotWrite decides then.
  if (sd->noWrite && !sd->initializeOnly) {
    SlotAccessViolationError(ValueToString(slotName), theDefclass);
    return NULL;
  }
  if (GetStaticConstraintChecking()) {
    // Checks the value expressions as far as they are known now, so that a value that breaks the
    // slot's constraint is reported when the handler is defined.
    int violation = ConstraintCheckExpressionChain(writeExpr, sd->constraint);
    if (violation != NO_VIOLATION) {
      std::string slot = SlotText(sd, NULL, "direct slot write");
      PrintErrorMessage("CSTRNCHK", 1, FALSE, "Expression for %s%s", slot.c_str(),
                        ConstraintViolationText(NULL, FALSE, 0, NULL, 0, violation, sd->constraint).c_str());
      return NULL;
    }
  }
  return sd;
}

void MakeSlotAccessReference(struct expr *theExp, int type, SLOT_DESC *sd)
{
  // ReferencedSlot reads the ids back in this order. The class id is that of the slot's owner, not
  // of the handler's class, so that the run can tell an inherited slot from a redefined one.
  unsigned short ids[2] = {sd->owner->id, sd->slotName->id};
  theExp->type = (short) type;
  theExp->value = AddBitMap(ids, sizeof(ids));
}

}  // extern "C"
