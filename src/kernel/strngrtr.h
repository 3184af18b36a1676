/*
 * strngrtr.h: the "string" router: named string sources read by the
 * scanner and string destinations that collect printed text in a
 * caller's buffer, or whole in a string.
 */
#ifndef VORLA_STRNGRTR_H
#define VORLA_STRNGRTR_H

#include "setup.h"

VORLA_BEGIN_C

/* direction: 0 read source, 1 write destination. maximumPosition is the
   end of the readable text, or the size of the destination buffer
   including its terminator. */
struct stringRouter {
  char *name;
  char *text;
  size_t position;
  size_t maximumPosition;
  int direction;
  /* A collecting destination's std::string (NULL for a buffer). */
  void *collected;
  struct stringRouter *next;
};

void InitializeStringRouter(void);
int OpenStringSource(const char *name, const char *str, size_t currentPosition);
int OpenTextSource(const char *name, const char *str, size_t currentPosition,
                   size_t maximumPosition);
int CloseStringSource(const char *name);
int OpenStringDestination(const char *name, char *buffer, size_t maximumPosition);
int CloseStringDestination(const char *name);

VORLA_END_C

#ifdef __cplusplus
#include <string>

/* What print writes to the logical name it is handed (a string
   destination of its own, nested ones too), collected whole: a message
   can then carry the printed form of a value in its one format. */
std::string CollectPrintedText(void (*print)(const char *logicalName, const void *context),
                               const void *context);
template <class Print>
std::string PrintedText(const Print &print)
{
  return CollectPrintedText(
      [](const char *logicalName, const void *context) { (*static_cast<const Print *>(context))(logicalName); },
      &print);
}
#endif

#endif
