/*
 * strngrtr.cpp: the "string" router. A string source is read byte by byte
 * (the scanner reads commands and texts through it); a string destination
 * collects printed text in a caller's buffer, cut to the buffer's size and
 * always terminated, or whole in a string (CollectPrintedText).
 */
#include "strngrtr.h"

#include <stdio.h>
#include <string.h>

#include "memory.h"
#include "prntutil.h"
#include "router.h"

namespace {

struct stringRouter *ListOfStringRouters = NULL;

/* The scanner reads one name many times in a row: remember the last hit. */
struct stringRouter *LastFound = NULL;

struct stringRouter *FindStringRouter(const char *name)
{
  if ((LastFound != NULL) && ((LastFound->name == name) || (strcmp(LastFound->name, name) == 0)))
    return LastFound;
  for (struct stringRouter *ptr = ListOfStringRouters; ptr != NULL; ptr = ptr->next) {
    if (strcmp(ptr->name, name) == 0) {
      LastFound = ptr;
      return ptr;
    }
  }
  return NULL;
}

int QueryStringCallback(const char *logicalName)
{
  return (FindStringRouter(logicalName) != NULL) ? TRUE : FALSE;
}

void LostStringRouter(int errorID)
{
  VORLASystemFault("ROUTER", errorID, 5);
}

int PrintStringCallback(const char *logicalName, const char *str)
{
  struct stringRouter *head = FindStringRouter(logicalName);
  if (head == NULL) {
    LostStringRouter(3);
    return FALSE;
  }
  if (head->direction == 0) return TRUE;

  size_t length = strlen(str);
  if (head->collected != NULL) {
    static_cast<std::string *>(head->collected)->append(str, length);
    head->position += length;
    return TRUE;
  }
  /* Room is the buffer less the terminator; nothing is written past it. */
  if ((head->maximumPosition > 0) && (head->position < head->maximumPosition - 1)) {
    size_t room = head->maximumPosition - 1 - head->position;
    size_t count = (length < room) ? length : room;
    memcpy(head->text + head->position, str, count);
    head->text[head->position + count] = '\0';
  }
  /* The position counts all that was printed, whether it fitted or not. */
  head->position += length;
  return TRUE;
}

int GetcStringCallback(const char *logicalName)
{
  struct stringRouter *head = FindStringRouter(logicalName);
  if (head == NULL) {
    LostStringRouter(1);
    return -1;
  }
  if (head->direction != 0) return -1;

  /* Past the end the position still moves, so that one push-back after the
     end restores it. */
  if (head->position >= head->maximumPosition) {
    head->position++;
    return -1;
  }
  /* Bytes come out as 0 to 255: a byte 255 is not the end of input. */
  int rv = (unsigned char) head->text[head->position];
  head->position++;
  return rv;
}

int UngetcStringCallback(int, const char *logicalName)
{
  struct stringRouter *head = FindStringRouter(logicalName);
  if (head == NULL) {
    LostStringRouter(2);
    return -1;
  }
  if (head->direction != 0) return 0;
  if (head->position > 0) head->position--;
  return 1;
}

bool CreateStringRouter(const char *name, char *text, size_t position, size_t maximum,
                        int direction)
{
  if (FindStringRouter(name) != NULL) return false;

  size_t length = strlen(name) + 1;
  struct stringRouter *newRouter = get_struct(stringRouter);
  newRouter->name = (char *) gm1(length);
  memcpy(newRouter->name, name, length);
  newRouter->text = text;
  newRouter->position = position;
  newRouter->maximumPosition = maximum;
  newRouter->direction = direction;
  newRouter->collected = NULL;
  newRouter->next = ListOfStringRouters;
  ListOfStringRouters = newRouter;
  return true;
}

bool DestroyStringRouter(const char *name)
{
  struct stringRouter *last = NULL;
  for (struct stringRouter *head = ListOfStringRouters; head != NULL;
       last = head, head = head->next) {
    if (strcmp(head->name, name) != 0) continue;
    if (last == NULL) ListOfStringRouters = head->next;
    else last->next = head->next;
    if (LastFound == head) LastFound = NULL;
    rm(head->name, strlen(head->name) + 1);
    rtn_struct(stringRouter, head);
    return true;
  }
  return false;
}

} // namespace

extern "C" {

void InitializeStringRouter(void)
{
  AddRouter("string", 0, QueryStringCallback, PrintStringCallback, GetcStringCallback,
            UngetcStringCallback, NULL);
}

int OpenStringSource(const char *name, const char *str, size_t currentPosition)
{
  if (str == NULL) return CreateStringRouter(name, NULL, 0, 0, 0) ? TRUE : FALSE;
  return CreateStringRouter(name, (char *) str, currentPosition, strlen(str), 0) ? TRUE : FALSE;
}

int OpenTextSource(const char *name, const char *str, size_t currentPosition,
                   size_t maximumPosition)
{
  if (str == NULL) return CreateStringRouter(name, NULL, 0, 0, 0) ? TRUE : FALSE;
  return CreateStringRouter(name, (char *) str, currentPosition, maximumPosition, 0) ? TRUE
                                                                                      : FALSE;
}

int CloseStringSource(const char *name)
{
  return DestroyStringRouter(name) ? TRUE : FALSE;
}

int OpenStringDestination(const char *name, char *buffer, size_t maximumPosition)
{
  if (buffer == NULL) maximumPosition = 0;
  if (!CreateStringRouter(name, buffer, 0, maximumPosition, 1)) return FALSE;
  /* A destination holds a terminated text from the start. */
  if ((buffer != NULL) && (maximumPosition > 0)) buffer[0] = '\0';
  return TRUE;
}

int CloseStringDestination(const char *name)
{
  return DestroyStringRouter(name) ? TRUE : FALSE;
}

} // extern "C"

std::string CollectPrintedText(void (*print)(const char *logicalName, const void *context),
                               const void *context)
{
  /* Collections nest (a value printed inside a printed value) and close in
     the opposite order, so the depth tells open names apart. */
  static unsigned long depth = 0;
  char name[48];
  snprintf(name, sizeof(name), "***printed-text-%lu***", depth);
  std::string text;
  if (!CreateStringRouter(name, NULL, 0, 0, 1)) return text;
  FindStringRouter(name)->collected = &text;
  depth++;
  (*print)(name, context);
  depth--;
  DestroyStringRouter(name);
  return text;
}
