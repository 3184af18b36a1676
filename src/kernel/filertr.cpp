/*
 * filertr.cpp: the "fileio" router. It serves files opened under logical
 * names, and the standard names through the run-time library's standard
 * streams when no higher router (the terminal window) claims them.
 */
#include "filertr.h"

#include <string.h>

#include "memory.h"
#include "router.h"
#include "sysdep.h"
#include "utility.h"

namespace {

struct fileRouterEntry *ListOfFileRouters = NULL;

int FilePrint(const char *logicalName, const char *str)
{
  FILE *fptr = FindFptr(logicalName);
  if (fptr == NULL) return FALSE;
  fputs(str, fptr);
  fflush(fptr);
  return TRUE;
}

int FileGetc(const char *logicalName)
{
  FILE *fptr = FindFptr(logicalName);
  if (fptr == NULL) return -1;
  if (fptr == stdin) {
    int theChar = getc(fptr);
    /* End of input on the console is not final: later reads may go on. */
    if (theChar == EOF) clearerr(stdin);
    return theChar;
  }
  /* A NUL byte in a file is dropped, as at the prompt: read as the
     scanner's stop token it would end the file there. */
  int theChar;
  do {
    if (InputHaltRaised(1)) return EOF;
    theChar = ReadFileByte(fptr);
  } while (theChar == '\0');
  return theChar;
}

int FileUngetc(int ch, const char *logicalName)
{
  FILE *fptr = FindFptr(logicalName);
  if (fptr == NULL) return -1;
  return ungetc(ch, fptr);
}

int FileExit(int)
{
  CloseAllFiles();
  return TRUE;
}

} // namespace

extern "C" {

void InitializeFileRouter(void)
{
  AddRouter("fileio", 0, FindFile, FilePrint, FileGetc, FileUngetc, FileExit);
}

FILE *FindFptr(const char *logicalName)
{
  if (strcmp(logicalName, STDOUT) == 0) return stdout;
  if (strcmp(logicalName, STDIN) == 0) return stdin;
  if ((strcmp(logicalName, WTRACE) == 0) || (strcmp(logicalName, WDIALOG) == 0) ||
      (strcmp(logicalName, WVORLA) == 0) || (strcmp(logicalName, WDISPLAY) == 0) ||
      (strcmp(logicalName, WERROR) == 0) || (strcmp(logicalName, WWARNING) == 0)) {
    return stdout;
  }

  for (struct fileRouterEntry *fptr = ListOfFileRouters; fptr != NULL; fptr = fptr->next) {
    if (strcmp(logicalName, fptr->logicalName) == 0) return fptr->stream;
  }
  return NULL;
}

int FindFile(const char *logicalName)
{
  return (FindFptr(logicalName) != NULL) ? TRUE : FALSE;
}

int OpenFile(const char *fileName, const char *accessMode, const char *logicalName)
{
  FILE *newstream = GenOpenFile(fileName, accessMode);
  if (newstream == NULL) return FALSE;

  size_t length = strlen(logicalName) + 1;
  char *nameCopy = (char *) gm2(length);
  memcpy(nameCopy, logicalName, length);

  struct fileRouterEntry *newRouter = get_struct(fileRouterEntry);
  newRouter->logicalName = nameCopy;
  newRouter->stream = newstream;
  newRouter->next = ListOfFileRouters;
  ListOfFileRouters = newRouter;
  return TRUE;
}

int CloseFile(const char *logicalName)
{
  struct fileRouterEntry *prev = NULL;
  for (struct fileRouterEntry *fptr = ListOfFileRouters; fptr != NULL;
       prev = fptr, fptr = fptr->next) {
    if (strcmp(fptr->logicalName, logicalName) != 0) continue;
    fclose(fptr->stream);
    rm(fptr->logicalName, strlen(fptr->logicalName) + 1);
    if (prev == NULL) ListOfFileRouters = fptr->next;
    else prev->next = fptr->next;
    rtn_struct(fileRouterEntry, fptr);
    return TRUE;
  }
  return FALSE;
}

int CloseAllFiles(void)
{
  if (ListOfFileRouters == NULL) return FALSE;

  while (ListOfFileRouters != NULL) {
    struct fileRouterEntry *fptr = ListOfFileRouters;
    ListOfFileRouters = fptr->next;
    fclose(fptr->stream);
    rm(fptr->logicalName, strlen(fptr->logicalName) + 1);
    rtn_struct(fileRouterEntry, fptr);
  }
  return TRUE;
}

} // extern "C"
