/*
 * msgcom.cpp: set-up of the message-handler half of the object system: the
 * watch items "messages" and "message-handlers" and the system handlers of
 * USER that every clear makes again. Messages cannot be sent yet; handler
 * definitions and the handler commands come with message dispatch.
 */
#include "msgcom.h"

#include "classini.h"
#include "constrct.h"
#include "msgfun.h"
#include "watch.h"

extern "C" {

void SetupMessageHandlers(void)
{
  AddClearFunction("defclass", MakeUserSystemHandlers, -100);
  AddWatchItem("messages", 0, &WatchMessages, 36, NULL, NULL);
  AddWatchItem("message-handlers", 0, &WatchHandlers, 35, NULL, NULL);
}

long DisplayHandlersInLinks(const char *logicalName, CLASS_LINK_LIST *theList, unsigned theIndex)
{
  long count = 0;
  for (long i = (long) theList->count - 1; i >= (long) theIndex; i--) {
    DEFCLASS *cls = theList->classes[i];
    for (unsigned j = 0; j < cls->handlerCount; j++) {
      PrintHandler(logicalName, &cls->handlers[j], TRUE);
      count++;
    }
  }
  return count;
}

}  // extern "C"
