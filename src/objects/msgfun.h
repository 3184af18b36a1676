/*
 * msgfun.h: the message-handler table of each class (handlers in definition
 * order with an order map sorted by message name), the four handler types,
 * the system handlers of USER and the lookups other units use.
 */
#ifndef VORLA_MSGFUN_H
#define VORLA_MSGFUN_H

#include "object.h"

VORLA_BEGIN_C

/* Type names, indexed by handler type. */
extern const char *hndquals[4];

unsigned HandlerType(const char *func, const char *str);
HANDLER *InsertHandlerHeader(DEFCLASS *cls, SYMBOL_HN *mname, int mtype);
int FindHandlerNameGroup(DEFCLASS *cls, SYMBOL_HN *mname);
HANDLER *FindHandlerByAddress(DEFCLASS *cls, SYMBOL_HN *mname, unsigned mtype);
int FindHandlerByIndex(DEFCLASS *cls, SYMBOL_HN *mname, unsigned mtype);
void NewSystemHandler(const char *cname, const char *mname, const char *fname, int extraargs);
/* The primary handlers the system gives class USER: each calls its
   function with ?self and extraArguments more. */
struct systemHandler {
  const char *message;
  const char *function;
  int extraArguments;
};
#define USER_SYSTEM_HANDLERS 7
extern const struct systemHandler UserSystemHandlers[USER_SYSTEM_HANDLERS];
void MakeUserSystemHandlers(void);
void PrintHandler(const char *logicalName, HANDLER *hnd, int crtn);

int HandlersExecuting(DEFCLASS *cls);
int DeleteHandler(DEFCLASS *cls, SYMBOL_HN *mname, int mtype, int indicateMissing);
void DeallocateMarkedHandlers(DEFCLASS *cls);
int DeleteHandlersByName(DEFCLASS *cls, SYMBOL_HN *mname, const char *tname);

const char *GetDefmessageHandlerName(void *cls, unsigned theIndex);
const char *GetDefmessageHandlerType(void *cls, unsigned theIndex);
char *GetDefmessageHandlerPPForm(void *cls, unsigned theIndex);
unsigned GetNextDefmessageHandler(void *cls, unsigned theIndex);
int GetDefmessageHandlerWatch(void *cls, unsigned theIndex);
void SetDefmessageHandlerWatch(int newState, void *cls, unsigned theIndex);
unsigned FindDefmessageHandler(void *cls, const char *hname, const char *htypestr);
int IsDefmessageHandlerDeletable(void *cls, unsigned theIndex);
int UndefmessageHandler(void *cls, unsigned theIndex);

int HandlerParametersCurrent(void);
int CheckCurrentMessage(const char *func, int insp);
void UnboundHandlerErr(void);

/* Errors of the message-handler units. */
void PrintNoHandlerError(const char *msg);
void SlotVisibilityViolationError(SLOT_DESC *sd, DEFCLASS *theDefclass);
void HandlerDeleteError(const char *cname);

VORLA_END_C

#ifdef __cplusplus
#include <string>
/* What PrintHandler prints: "name type in class class-name". */
std::string HandlerText(HANDLER *hnd);
#endif

#endif
