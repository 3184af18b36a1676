/*
 * router.h: the I/O router registry and dispatch by logical name, the
 * fast-load and fast-save streams, the orderly exit and the exit function.
 */
#ifndef VORLA_ROUTER_H
#define VORLA_ROUTER_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

/* The standard logical names. */
#define WWARNING "wwarning"
#define WERROR "werror"
#define WTRACE "wtrace"
#define WDIALOG "wdialog"
#define WVORLA "wvorla"
#define WDISPLAY "wdisplay"
#define STDIN "stdin"
#define STDOUT "stdout"

/* One registered router. A router claims a logical name when it is active
   and its query answers exactly TRUE; any routine may be NULL. */
struct router {
  const char *name;
  int active;
  int priority;
  int (*query)(const char *logicalName);
  int (*print)(const char *logicalName, const char *str);
  int (*exit)(int status);
  int (*getc)(const char *logicalName);
  int (*ungetc)(int ch, const char *logicalName);
  struct router *next;
};

/* Logical names that stand for the registered fast-load and fast-save
   streams. They are recognised by identity (the address of these texts),
   never by their text, so a stream is never passed where text is expected.
   A loader that reads while another load is reading saves the outer stream
   with GetFastLoad, registers its own with SetFastLoad, reads through
   FastLoadName, and restores the outer stream afterwards. */
extern const char FastLoadName[];
extern const char FastSaveName[];

void InitializeDefaultRouters(void);
int AddRouter(const char *routerName, int priority,
              int (*queryFunction)(const char *),
              int (*printFunction)(const char *, const char *),
              int (*getcFunction)(const char *),
              int (*ungetcFunction)(int, const char *),
              int (*exitFunction)(int));
int DeleteRouter(const char *routerName);
int ActivateRouter(const char *routerName);
int DeactivateRouter(const char *routerName);
int QueryRouters(const char *logicalName);

int PrintVORLA(const char *logicalName, const char *str);
int GetcVORLA(const char *logicalName);
int UngetcVORLA(int ch, const char *logicalName);

void ExitVORLA(int status);
void AbortExit(void);
void ExitCommand(void);

void SetFastLoad(FILE *stream);
FILE *GetFastLoad(void);
void SetFastSave(FILE *stream);
FILE *GetFastSave(void);

void UnrecognizedRouterMessage(const char *logicalName);

VORLA_END_C

#ifdef __cplusplus
#include "filertr.h"
#include "utility.h"

/* The next character of the fast-load stream, as GetcVORLA reads it: a NUL
   byte in a file is dropped (read as the scanner's stop token it would
   end the file there), a carriage return reads as a newline, and a raised
   interrupt ends the input. A reader of many characters (the scanner)
   calls it on the stream itself rather than through the logical name. */
inline int ReadFastLoadChar(FILE *stream)
{
  int inchar;
  do {
    if (InputHaltRaised(1)) return EOF;
    inchar = ReadFileByte(stream);
  } while (inchar == '\0');
  return (inchar == '\r') ? '\n' : inchar;
}
#endif

#endif
